#pragma once
// Entities by world box, for culling and hit candidates. Queries count touching boxes.
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_core::spatial::index {

using components::BoundingBox;
using entity::EntityId;

class SpatialIndex {
 public:
  // Replaces the entity's box. A box holding NaN is not indexed (the entity is dropped).
  void insert(EntityId entity, const BoundingBox& box);
  void remove(EntityId entity);
  // Entities whose boxes meet the query box, edges included; corners in either order.
  [[nodiscard]] std::vector<EntityId> query_aabb(float x0, float y0, float x1, float y1) const;
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
  using Box = boost::geometry::model::box<Point>;
  using SpatialEntry = std::pair<Box, EntityId>;

  boost::geometry::index::rtree<SpatialEntry, boost::geometry::index::quadratic<16>> tree_;
  boost::unordered_flat_map<EntityId, Box, std::hash<EntityId>> entries_;
};

}  // namespace varkel_core::spatial::index
