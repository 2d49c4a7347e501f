/*
 * Finds entities by rectangle, using an R-tree for the search and a map from entity to stored box
 * alongside it. Both hold the same entries: each insertion, bulk load or removal updates the two
 * together. The map is what makes removal by entity possible, since the tree can only find an
 * entry by its full value.
 */
#include <varkel_core/spatial/index.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

namespace varkel_core::spatial::index {

namespace bgi = boost::geometry::index;

namespace {
using Point = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
using Box = boost::geometry::model::box<Point>;
using SpatialEntry = std::pair<Box, EntityId>;
}  // namespace

struct SpatialIndex::Tree {
  bgi::rtree<SpatialEntry, bgi::quadratic<16>> tree;
  boost::unordered_flat_map<EntityId, Box, std::hash<EntityId>> entries;
};

SpatialIndex::SpatialIndex() : tree_(std::make_unique<Tree>()) {}
// Defaulted here, where Tree is a complete type, as deleting it through the unique_ptr requires.
// After a move the source has no tree and may only be destroyed or assigned to.
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(SpatialIndex&&) noexcept = default;
SpatialIndex& SpatialIndex::operator=(SpatialIndex&&) noexcept = default;

std::size_t SpatialIndex::size() const { return tree_->entries.size(); }

namespace {

// The envelope spanned by the two corners, whichever way round they are; none for a box
// holding NaN, which is not indexed.
std::optional<Box> envelope_of(const BoundingBox& box) {
  const float xs[] = {box.min.x, box.min.y, box.max.x, box.max.y};
  if (std::any_of(std::begin(xs), std::end(xs), [](float v) { return std::isnan(v); })) return std::nullopt;
  return Box(Point(std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)),
             Point(std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)));
}

}  // namespace

void SpatialIndex::insert(EntityId entity, const BoundingBox& box) {
  // The tree would accept a second entry for the same entity, so the old one goes first. A box
  // holding NaN therefore also takes the entity out of the index.
  remove(entity);
  const auto envelope = envelope_of(box);
  if (!envelope) return;
  tree_->entries.emplace(entity, *envelope);
  tree_->tree.insert(SpatialEntry(*envelope, entity));
}

void SpatialIndex::assign(const std::vector<std::pair<EntityId, BoundingBox>>& boxes) {
  tree_->entries.clear();
  std::vector<SpatialEntry> packed;
  packed.reserve(boxes.size());
  for (const auto& [entity, box] : boxes) {
    const auto envelope = envelope_of(box);
    if (!envelope) continue;
    // The last box of an entity named twice wins, as inserting them in turn would give.
    if (auto [it, added] = tree_->entries.insert_or_assign(entity, *envelope); !added) {
      // Scans the whole list, a cost paid only when an entity is repeated.
      std::erase_if(packed, [&](const SpatialEntry& entry) { return entry.second == entity; });
    }
    packed.emplace_back(*envelope, entity);
  }
  // Building from a range lets the R-tree pack its nodes in bulk instead of inserting entries one
  // at a time. This also discards the former contents.
  tree_->tree = decltype(tree_->tree)(packed.begin(), packed.end());
}

void SpatialIndex::remove(EntityId entity) {
  auto it = tree_->entries.find(entity);
  if (it == tree_->entries.end()) return;
  // Needs the exact box that was stored, so it has to run before the map entry is erased.
  tree_->tree.remove(SpatialEntry(it->second, entity));
  tree_->entries.erase(it);
}

// The corners may come in either order. Boxes that merely touch the query's edge are included, and
// the results have no particular order.
std::vector<EntityId> SpatialIndex::query_aabb(float x0, float y0, float x1, float y1) const {
  std::vector<EntityId> found;
  if (tree_->tree.empty()) return found;
  const Box query(Point(std::min(x0, x1), std::min(y0, y1)), Point(std::max(x0, x1), std::max(y0, y1)));
  tree_->tree.query(bgi::intersects(query),
                    boost::make_function_output_iterator([&](const SpatialEntry& e) { found.push_back(e.second); }));
  return found;
}

}  // namespace varkel_core::spatial::index
