#pragma once
// Entities by world box, for culling and hit candidates. Queries count touching boxes.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::spatial::index {

using components::BoundingBox;
using entity::EntityId;

class SpatialIndex {
 public:
  SpatialIndex();
  ~SpatialIndex();
  SpatialIndex(SpatialIndex&&) noexcept;
  SpatialIndex& operator=(SpatialIndex&&) noexcept;

  // Replaces the entity's box. A box holding NaN is not indexed (the entity is dropped).
  void insert(EntityId entity, const BoundingBox& box);
  void remove(EntityId entity);
  // Replaces everything with these entities at their boxes, packed in one pass: much faster
  // than inserting them one by one, and a tree that answers queries faster too.
  void assign(const std::vector<std::pair<EntityId, BoundingBox>>& boxes);
  // Entities whose boxes meet the query box, edges included; corners in either order.
  [[nodiscard]] std::vector<EntityId> query_aabb(float x0, float y0, float x1, float y1) const;
  [[nodiscard]] std::size_t size() const;

 private:
  // The R-tree and the boxes it holds, kept out of this header: the geometry library is the
  // heaviest header of the build, and the renderer's headers include this one.
  struct Tree;
  std::unique_ptr<Tree> tree_;
};

}  // namespace varkel_core::spatial::index
