#pragma once
// What the board's undo history records of each step: the selections around it, its
// group key, and the paths of the document it touched.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace varkel_core::yrs_map::history {

// Ordered by variant (Entity, Component, Field), then entity, component, field.
struct HistoryPath {
  struct Entity {
    std::uint64_t entity = 0;
    auto operator<=>(const Entity&) const = default;
  };
  // One component; every change inside the structural text component is recorded so.
  struct Component {
    std::uint64_t entity = 0;
    std::string component;
    auto operator<=>(const Component&) const = default;
  };
  // One field of a "field_lww" component.
  struct Field {
    std::uint64_t entity = 0;
    std::string component;
    std::string field;
    auto operator<=>(const Field&) const = default;
  };
  std::variant<Entity, Component, Field> value;
  auto operator<=>(const HistoryPath&) const = default;
};

using HistoryPaths = std::set<HistoryPath>;

struct HistoryContext {
  std::vector<std::uint64_t> selection_before;
  std::vector<std::uint64_t> selection_after;
  std::optional<std::string> group;
  bool operator==(const HistoryContext&) const = default;
};

struct HistoryMeta {
  HistoryContext context;
  HistoryPaths paths;
  bool operator==(const HistoryMeta&) const = default;
};

// A tracked change merged into the step before it: the step keeps its selection before,
// takes the change's selection after and group, and unites the paths.
void merge_into(HistoryMeta& step, const HistoryMeta& change);

// The metas of the undo history's steps, each decoded once. A stack item carries only the
// number of its step ({"step": n}), which the item an undo or redo pushes copies; reading
// every item's meta again would cost as much as the history is long.
class StepMetas {
 public:
  // Starts a step with the meta; returns what its stack item carries.
  [[nodiscard]] nlohmann::json add(HistoryMeta meta);
  // A change merged into the item's step.
  void grow(const nlohmann::json& item_meta, const HistoryMeta& change);
  // The item's meta; empty for an item that carries no step of these.
  [[nodiscard]] const HistoryMeta& of(const nlohmann::json& item_meta) const;
  // Forgets every step that none of the items carries.
  void keep_only(std::span<const nlohmann::json* const> item_metas);
  [[nodiscard]] std::size_t size() const { return steps_.size(); }

 private:
  std::unordered_map<std::uint64_t, HistoryMeta> steps_;
  std::uint64_t next_ = 0;
};

}  // namespace varkel_core::yrs_map::history
