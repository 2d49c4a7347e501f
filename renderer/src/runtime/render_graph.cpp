/*
 * Turns render items into batches that share a plugin, batch key, pass and layer, without moving
 * an item past another batch's item that it overlaps. Items are sorted by layer, z, sub-order and
 * entity, packed into batches with the help of a spatial index, and the batches are then merged
 * where nothing lies between them. A key over the items can be updated piece by piece, and the
 * filters split a finished graph by entity for cached drawing.
 */
#include <varkel_renderer/runtime/render_graph.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <varkel_core/components/z_index.hpp>

namespace varkel_renderer::runtime {
namespace {

using varkel_core::components::z_index::kOverlayLayer;

// One round of a multiply-xorshift mixer per word: cheap and spreads every input bit.
struct Hasher {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  void add(std::uint64_t word) {
    state ^= word + 0x9E3779B97F4A7C15ull + (state << 6) + (state >> 2);
    state *= 0xBF58476D1CE4E5B9ull;
    state ^= state >> 31;
  }
};

bool same_plugin_batch(const RenderBatch& batch, const RenderItem& item) {
  return batch.plugin_id == item.plugin_id && batch.batch_key == item.batch_key && batch.pass == item.pass;
}

bool all_zero(const BoundingBox& box) {
  return box.min.x == 0.0f && box.min.y == 0.0f && box.max.x == 0.0f && box.max.y == 0.0f;
}

// The entity comes last to give items with equal z and sub-order a fixed order.
bool item_before(const RenderItem& a, const RenderItem& b) {
  if (a.z != b.z) return a.z < b.z;
  if (a.sub_order != b.sub_order) return a.sub_order < b.sub_order;
  return a.entity < b.entity;
}

// Needs at least one item. While the bounds so far are all zero, the next box replaces them:
// (0,0)-(0,0) followed by (5,5)-(6,6) gives (5,5)-(6,6), not a box stretched to the origin.
BoundingBox items_bounds(const std::vector<RenderItem>& items) {
  BoundingBox bounds = items.front().bounds;
  for (std::size_t i = 1; i < items.size(); ++i)
    bounds = all_zero(bounds) ? items[i].bounds : bounds.union_with(items[i].bounds);
  return bounds;
}

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

// A box the index holds as the boxes' own test sees it: finite sides in order.
bool indexable(const BoundingBox& box) {
  return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) && std::isfinite(box.max.y) &&
         box.min.x <= box.max.x && box.min.y <= box.max.y;
}

// A batch being filled, with its items' boxes indexed: whether an item may join an earlier
// batch asks every batch after it, and a board's batches hold thousands of items.
struct Building {
  RenderBatch batch;
  BoundingBox bounds;
  bgi::rtree<Box, bgi::quadratic<16>> boxes;
  // Boxes the index cannot hold, asked one by one.
  std::vector<BoundingBox> odd_boxes;

  // Does not touch bounds: open_batch sets them and batch_sorted_items widens them after each
  // call.
  void hold(const RenderItem& item) {
    batch.items.push_back(item);
    if (indexable(item.bounds)) {
      boxes.insert(Box({item.bounds.min.x, item.bounds.min.y}, {item.bounds.max.x, item.bounds.max.y}));
    } else {
      odd_boxes.push_back(item.bounds);
    }
  }
};

Building open_batch(const RenderItem& item) {
  Building building;
  building.batch = RenderBatch{{}, item.plugin_id, item.z, item.batch_key, item.pass, item.sub_order, item.layer};
  building.bounds = item.bounds;
  building.hold(item);
  return building;
}

// The joint bounds rule out most work first, so they must cover each held item. An item whose own
// box cannot serve as a query is compared with the held items one by one.
bool overlaps_item(const Building& other, const RenderItem& item) {
  if (!other.bounds.intersects(item.bounds)) return false;
  if (std::ranges::any_of(other.odd_boxes, [&](const BoundingBox& held) { return held.intersects(item.bounds); }))
    return true;
  // The index's test counts touching sides as meeting, as the boxes' own does.
  if (!indexable(item.bounds)) {
    return std::ranges::any_of(other.batch.items, [&](const RenderItem& held) { return held.bounds.intersects(item.bounds); });
  }
  const Box query({item.bounds.min.x, item.bounds.min.y}, {item.bounds.max.x, item.bounds.max.y});
  return other.boxes.qbegin(bgi::intersects(query)) != other.boxes.qend();
}

}  // namespace

// Floats are hashed by their bits, so 0.0 and -0.0 give different results. std::hash is fixed only
// within one run of the program, so the value is not fit for storing.
std::uint64_t item_hash(const RenderItem& item) {
  Hasher h;
  h.add(item.entity.to_bits());
  h.add(std::hash<std::string_view>{}(item.plugin_id));
  h.add(item.layer);
  const auto z = static_cast<std::uint64_t>(item.z);
  h.add(z & 0xFFFFFFFFu);
  h.add(z >> 32);
  h.add(item.sub_order);
  h.add(item.batch_key);
  h.add(item.pass);
  for (const float f : {item.bounds.min.x, item.bounds.min.y, item.bounds.max.x, item.bounds.max.y})
    h.add(std::bit_cast<std::uint32_t>(f));
  return h.state;
}

GraphKey graph_key(std::span<const RenderItem> items) {
  GraphKey key;
  update_graph_key(key, items, 1);
  return key;
}

// Neither sum nor xor depends on the order of the items, and xor undoes itself, so it needs no
// sign. Replacing an item means one call with the old item and -1 and one with the new and 1,
// which gives the same key as graph_key over the new list.
void update_graph_key(GraphKey& key, std::span<const RenderItem> items, int sign) {
  for (const RenderItem& item : items) {
    const std::uint64_t hash = item_hash(item);
    key.sum = sign > 0 ? key.sum + hash : key.sum - hash;
    key.xor_ ^= hash;
  }
  key.count = sign > 0 ? key.count + items.size() : key.count - items.size();
}

bool batch_order_before(const RenderItem& a, const RenderItem& b) {
  if (a.layer != b.layer) return a.layer < b.layer;
  return item_before(a, b);
}

RenderGraph build_render_graph(std::vector<RenderItem> items) {
  // Stable, so items equal in all four fields keep their input order.
  std::ranges::stable_sort(items, batch_order_before);
  return batch_sorted_items(items);
}

// Expects items in batch_order_before order. The first pass adds each item to an earlier batch
// where it can; the second moves whole batches back to a later one of the same kind.
RenderGraph batch_sorted_items(std::span<const RenderItem> items) {
  std::vector<Building> batches;
  for (const RenderItem& item : items) {
    // Searches from the newest batch, so the nearest match is found. If that one is blocked, older
    // matches need no test, because reaching them means passing the same batches.
    auto found = std::find_if(batches.rbegin(), batches.rend(), [&](const Building& b) {
      return same_plugin_batch(b.batch, item) && b.batch.layer == item.layer;
    });
    bool blocked = found == batches.rend();
    if (!blocked) {
      // base() of a reverse iterator points just past its element, so this starts at the batch
      // after the match. Joining would draw the item before these batches, which would change what
      // lies on top if one of them overlaps it.
      for (auto later = found.base(); later != batches.end() && later->batch.layer == found->batch.layer; ++later) {
        if (overlaps_item(*later, item)) {
          blocked = true;
          break;
        }
      }
    }
    if (blocked) {
      batches.push_back(open_batch(item));
    } else {
      found->hold(item);
      found->bounds = found->bounds.union_with(item.bounds);
    }
  }

  // A batch holds one layer and took its items in drawing order, so they are already in
  // (z, sub-order, entity) order; only the bounds are recomputed.
  for (Building& b : batches) b.bounds = items_bounds(b.batch.items);

  // Take A1, B, A2, where A2 overlaps B but A1 does not. The first pass leaves three batches
  // because A2 cannot move ahead of B; here A1 is put off and joins A2, leaving B, A2.
  for (std::size_t i = 0; i < batches.size();) {
    std::size_t j = i + 1;
    while (j < batches.size() && batches[j].batch.layer == batches[i].batch.layer &&
           !same_plugin_batch(batches[j].batch, batches[i].batch.items.front()))
      ++j;
    const bool found = j < batches.size() && batches[j].batch.layer == batches[i].batch.layer;
    const bool clear = found && std::none_of(batches.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                             batches.begin() + static_cast<std::ptrdiff_t>(j),
                                             [&](const Building& between) {
                                               return between.bounds.intersects(batches[i].bounds);
                                             });
    if (!clear) {
      ++i;
      continue;
    }
    std::vector<RenderItem> merged;
    merged.reserve(batches[i].batch.items.size() + batches[j].batch.items.size());
    // Both lists are already sorted by item_before, so a linear merge keeps the order. On a tie
    // the earlier batch's items come first.
    std::ranges::merge(batches[i].batch.items, batches[j].batch.items, std::back_inserter(merged), item_before);
    batches[j].batch.items = std::move(merged);
    batches[j].bounds = items_bounds(batches[j].batch.items);
    // The index stays put: the erase moves the next batch into this slot, and the merged batch is
    // visited later and may merge again.
    batches.erase(batches.begin() + static_cast<std::ptrdiff_t>(i));
  }

  RenderGraph graph;
  graph.reserve(batches.size());
  for (Building& b : batches) graph.push_back(std::move(b.batch));
  return graph;
}

// Two calls with the same set and opposite keep values place each item in exactly one of the
// results, overlay items on the keep side. Batches left empty are dropped and the order stays.
RenderGraph filter_graph(std::span<const RenderBatch> batches, const EntitySet& entities, bool keep) {
  RenderGraph out;
  for (const RenderBatch& batch : batches) {
    RenderBatch kept = batch;
    kept.items.clear();
    for (const RenderItem& item : batch.items) {
      const bool passes = item.layer == kOverlayLayer ? keep : entities.contains(item.entity) == keep;
      if (passes) kept.items.push_back(item);
    }
    if (!kept.items.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// Unlike filter_graph with keep set, this drops overlay items even for listed entities, so a
// snapshot holds none. Only the batches of the returned frame are filled.
RenderFrame moving_elements_graph(const RenderFrame& frame, const EntitySet& moving) {
  RenderFrame out;
  for (const RenderBatch& batch : frame.batches) {
    RenderBatch kept = batch;
    std::erase_if(kept.items, [&](const RenderItem& item) {
      return item.layer == kOverlayLayer || !moving.contains(item.entity);
    });
    if (!kept.items.empty()) out.batches.push_back(std::move(kept));
  }
  return out;
}

}  // namespace varkel_renderer::runtime
