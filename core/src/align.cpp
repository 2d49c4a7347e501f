/*
 * Turns a selection of boxes into the offsets that line them up on a shared edge or centre, or
 * space them evenly along one axis. Both ways measure against the box around the whole selection,
 * taken once from the given positions, so no offset depends on another item's move. Items already
 * in place get no entry, so the result can be shorter than the input.
 */
#include <varkel_core/align.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace varkel_core::align {

namespace {

// Compared with a squared length, so a move counts only when it is longer than 0.01.
constexpr float kMinMoveSquared = 0.0001f;

// The smallest box holding every item's box.
BoundingBox selection_box(std::span<const Item> items) {
  // front() needs at least one item; both callers return early on an empty selection.
  BoundingBox box = items.front().box;
  for (const Item& item : items.subspan(1)) box = box.union_with(item.box);
  return box;
}

float lo(const BoundingBox& b, bool horizontal) { return horizontal ? b.min.x : b.min.y; }
float hi(const BoundingBox& b, bool horizontal) { return horizontal ? b.max.x : b.max.y; }
float mid(const BoundingBox& b, bool horizontal) { return (lo(b, horizontal) + hi(b, horizontal)) * 0.5f; }

}  // namespace

std::optional<AlignMode> parse_mode(std::string_view name) {
  static constexpr std::pair<std::string_view, AlignMode> kNames[] = {
      {"left", AlignMode::Left},         {"center-h", AlignMode::CenterH},
      {"right", AlignMode::Right},       {"top", AlignMode::Top},
      {"center-v", AlignMode::CenterV},  {"bottom", AlignMode::Bottom},
      {"distribute-h", AlignMode::DistributeH}, {"distribute-v", AlignMode::DistributeV},
  };
  for (const auto& [text, mode] : kNames) {
    if (text == name) return mode;
  }
  return std::nullopt;
}

// An offset with a NaN part fails the comparison and is dropped as well.
void push(std::vector<Move>& moves, EntityId entity, float dx, float dy) {
  if (dx * dx + dy * dy > kMinMoveSquared) moves.push_back({entity, dx, dy});
}

// Lays the items end to end from the selection's low edge with equal gaps. Widths 10, 20 and 10 in
// a selection from 0 to 100 leave a gap of (100 - 40) / 2 = 30, so the boxes start at 0, 40 and 90
// and the last ends at 100. When the extents add up to more than the span, the gap is negative and
// the boxes overlap evenly.
std::vector<Move> distribute(std::span<const Item> items, bool horizontal) {
  std::vector<Move> moves;
  // Also keeps the divisor of the gap, size - 1, from being zero.
  if (items.size() < 2) return moves;

  // The sort key is the centre along the axis. A NaN centre has no place in a strict weak
  // order, so it sorts after every number, keeping the given order among such items.
  const auto key = [horizontal](const Item& item) {
    const float c = mid(item.box, horizontal);
    return std::isnan(c) ? std::numeric_limits<float>::infinity() : c;
  };
  std::vector<std::pair<float, const Item*>> sorted;
  sorted.reserve(items.size());
  for (const Item& item : items) sorted.emplace_back(key(item), &item);
  std::ranges::stable_sort(sorted, {}, &std::pair<float, const Item*>::first);

  const BoundingBox selection = selection_box(items);
  float extents = 0.0f;
  for (const Item& item : items) extents += hi(item.box, horizontal) - lo(item.box, horizontal);
  const float gap = (hi(selection, horizontal) - lo(selection, horizontal) - extents) /
                    static_cast<float>(items.size() - 1);

  float cursor = lo(selection, horizontal);
  for (const auto& [_, item] : sorted) {
    const float delta = cursor - lo(item->box, horizontal);
    push(moves, item->entity, horizontal ? delta : 0.0f, horizontal ? 0.0f : delta);
    cursor += (hi(item->box, horizontal) - lo(item->box, horizontal)) + gap;
  }
  return moves;
}

std::vector<Move> align(std::span<const Item> items, AlignMode mode) {
  if (mode == AlignMode::DistributeH || mode == AlignMode::DistributeV) {
    return distribute(items, mode == AlignMode::DistributeH);
  }
  std::vector<Move> moves;
  if (items.empty()) return moves;
  const BoundingBox selection = selection_box(items);
  for (const Item& item : items) {
    const BoundingBox& b = item.box;
    switch (mode) {
      case AlignMode::Left: push(moves, item.entity, selection.min.x - b.min.x, 0.0f); break;
      case AlignMode::CenterH: push(moves, item.entity, mid(selection, true) - mid(b, true), 0.0f); break;
      case AlignMode::Right: push(moves, item.entity, selection.max.x - b.max.x, 0.0f); break;
      case AlignMode::Top: push(moves, item.entity, 0.0f, selection.min.y - b.min.y); break;
      case AlignMode::CenterV: push(moves, item.entity, 0.0f, mid(selection, false) - mid(b, false)); break;
      case AlignMode::Bottom: push(moves, item.entity, 0.0f, selection.max.y - b.max.y); break;
      // Both were handled before the loop; they are listed so that the switch names every mode.
      case AlignMode::DistributeH:
      case AlignMode::DistributeV: break;
    }
  }
  return moves;
}

}  // namespace varkel_core::align
