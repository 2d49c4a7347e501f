#include <varkel_core/spatial/index.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

#include <boost/geometry.hpp>
#include <boost/iterator/function_output_iterator.hpp>

namespace varkel_core::spatial::index {

namespace bgi = boost::geometry::index;

void SpatialIndex::insert(EntityId entity, const BoundingBox& box) {
  remove(entity);
  const float xs[] = {box.min.x, box.min.y, box.max.x, box.max.y};
  if (std::any_of(std::begin(xs), std::end(xs), [](float v) { return std::isnan(v); })) return;
  // The envelope spanned by the two corners, whichever way round they are.
  const Box envelope(Point(std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)),
                     Point(std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)));
  entries_.emplace(entity, envelope);
  tree_.insert(SpatialEntry(envelope, entity));
}

void SpatialIndex::remove(EntityId entity) {
  auto it = entries_.find(entity);
  if (it == entries_.end()) return;
  tree_.remove(SpatialEntry(it->second, entity));
  entries_.erase(it);
}

std::vector<EntityId> SpatialIndex::query_aabb(float x0, float y0, float x1, float y1) const {
  std::vector<EntityId> found;
  if (tree_.empty()) return found;
  const Box query(Point(std::min(x0, x1), std::min(y0, y1)), Point(std::max(x0, x1), std::max(y0, y1)));
  tree_.query(bgi::intersects(query),
              boost::make_function_output_iterator([&](const SpatialEntry& e) { found.push_back(e.second); }));
  return found;
}

}  // namespace varkel_core::spatial::index
