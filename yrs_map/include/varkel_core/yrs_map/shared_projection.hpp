#pragma once
// The canonical projection of the whole document as the authority replica keeps it: moved
// forward entity by entity as transactions touch them, and handed to every consumer as
// one shared, immutable version. Versions share the chunks of entities they have in
// common, so a new version after a small edit costs the edit, not the board.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/entity_index.hpp>

namespace varkel_core::yrs_map::shared_projection {

using entity_index::EntityIndex;
using varkel_base::json::Json;

class SharedProjection {
 public:
  // Every entity of the index.
  [[nodiscard]] static SharedProjection from_index(const EntityIndex& index);

  // A new version in which each of the ids takes its entry of the index, or is gone when
  // the index has none.
  [[nodiscard]] SharedProjection with_entities(const EntityIndex& index, const std::set<std::uint64_t>& ids) const;

  [[nodiscard]] std::size_t size() const;
  // {"components": [record, ...], "id": id}; none for an id the projection lacks.
  [[nodiscard]] const Json* find(std::uint64_t id) const;
  // {"entities": [...]} in ascending id order, as the document projects.
  [[nodiscard]] Json to_json() const;

 private:
  struct Entry {
    std::uint64_t id = 0;
    std::shared_ptr<const Json> entity;
  };
  using Chunk = std::vector<Entry>;
  // Non-empty chunks in ascending id order.
  std::vector<std::shared_ptr<const Chunk>> chunks_;
};

using Projection = std::shared_ptr<const SharedProjection>;

}  // namespace varkel_core::yrs_map::shared_projection
