/*
 * Arranges the items of each layout container and writes the resulting positions and scales into
 * their transforms. An update first repairs container links, then gathers the containers affected
 * by dirty components, previewed transforms or a moved drag target, and queues them from the
 * outermost inwards. For each queued container in grid mode it collects and sorts the items,
 * leaves out the dragged one, opens a gap at the drop target and hands the list to the flow or the
 * fixed grid arrangement. Both end in apply_layout_result, which writes only real changes.
 * Membership is cached between updates and refreshed from the dirty lists before items are read.
 */
#include <varkel_plugin_layout/system.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <utf8proc.h>

#include <varkel_core/component_type.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_layout/drag.hpp>
#include <varkel_plugin_layout/drag_state.hpp>
#include <varkel_plugin_layout/factory.hpp>

namespace varkel_plugin_layout::system {
namespace {

using components::LayoutContainer;
using components::LayoutMode;
using drag_state::LayoutDragState;
using varkel_core::component_type::key_of;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::layout_sort::LayoutSortMetadata;
using varkel_core::components::layout_sort::NonLayoutItem;
using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

// Serves as a squared distance in moved, and in apply_layout_result as the smallest usable local
// size and the smallest scale.
constexpr float kTiny = 0.0001f;

// Compares the squared distance with the threshold, which saves a square root. The effective limit
// is a distance of 0.01, so a shift of 0.005 does not count as a move.
bool moved(varkel_core::Vec2 a, varkel_core::Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy > kTiny;
}

// Lowercases one code point at a time, without regard to locale, so that text sort values compare
// without case.
std::string lower(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t codepoint = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(p, left, &codepoint);
    // Dropping a single byte and trying again guarantees progress on malformed text; without it
    // the loop would never end.
    if (used <= 0 || codepoint < 0) {  // a stray byte stays as it is
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    // A code point takes at most four bytes in UTF-8.
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t size = utf8proc_encode_char(utf8proc_tolower(codepoint), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
    p += used;
    left -= used;
  }
  return out;
}

// Numbers before texts before booleans; a comparison with a NaN counts as equal.
int compare_values(const LayoutSortValue& a, const LayoutSortValue& b) {
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return *x < y ? -1 : (*x > y ? 1 : 0);
  }
  if (const auto* x = std::get_if<std::string>(&a)) {
    // The lowered strings are compared byte by byte, so the order follows code points and not the
    // rules of a language.
    const auto ordering = lower(*x) <=> lower(std::get<std::string>(b));
    return ordering < 0 ? -1 : (ordering > 0 ? 1 : 0);
  }
  const bool x = std::get<bool>(a), y = std::get<bool>(b);
  // False sorts before true.
  return x == y ? 0 : (x ? 1 : -1);
}

// The entity id settles equal order numbers, so the result does not depend on the sequence in
// which the membership cache lists the items.
bool base_less(const LayoutEntityNode& a, const LayoutEntityNode& b) {
  if (a.item.order != b.item.order) return a.item.order < b.item.order;
  return a.entity.to_bits() < b.entity.to_bits();
}

// A container item whose chain of containers comes back to it: laying it out would move the
// box it is laid out in, for ever. Plain items move no box and never loop.
bool in_container_cycle(const VoskWorld& world, EntityId item) {
  if (world.get<LayoutContainer>(item) == nullptr) return false;
  // Remembers the containers already passed, so the walk also ends when it runs into a loop that
  // the item itself is not part of.
  EntitySet seen{item};
  EntityId at = item;
  while (const auto* link = world.get<LayoutItem>(at)) {
    at = link->container;
    // With A in B and B in A, both report a cycle. A container C placed in A does not: its walk
    // goes to A, B and A again, and stops at the repeat.
    if (at == item) return true;
    if (world.get<LayoutContainer>(at) == nullptr || !seen.insert(at).second) return false;
  }
  return false;
}

// How many containers hold the container, one inside the other; a loop counts as none.
std::size_t nesting_depth(const VoskWorld& world, EntityId container) {
  if (in_container_cycle(world, container)) return 0;
  std::size_t depth = 0;
  EntitySet seen{container};
  // With C inside B inside A, C gets 2, B gets 1 and A gets 0. The seen set ends the walk if an
  // outer container turns out to be in a loop.
  for (const auto* link = world.get<LayoutItem>(container); link != nullptr; link = world.get<LayoutItem>(link->container)) {
    if (world.get<LayoutContainer>(link->container) == nullptr || !seen.insert(link->container).second) break;
    ++depth;
  }
  return depth;
}

using ItemNode = LayoutSystem::ItemNode;

// A node of the arrangement: an item, or the gap a drag holds open.
struct Node {
  std::optional<ItemNode> item;
  // The measured size for an item, the dragged element's size for a gap.
  varkel_core::Vec2 size;
};

// The item fills the box it is given, centred on it.
void place_item(VoskWorld& world, const ItemNode& item, float width, float height, float left, float top) {
  // The current scale goes along only so that its sign, which mirrors the item, can be kept.
  // Transforms are positioned by their centre, hence the half width and half height.
  apply_layout_result(world, item.entity, item.local.x, item.local.y, item.scale.x, item.scale.y, width, height,
                      left + width / 2.0f, top + height / 2.0f);
}

// The outer box and the padded area inside it, in the same units as the transform's position. The
// inner sizes are at least 1, so they can be divided by.
struct ContentBox {
  float corner_x, corner_y, width, height;
  components::Padding padding;  // each side at least 0
  float left, top, inner_width, inner_height;
};

ContentBox content_box(const Transform& transform, const BoundingBox& box, const LayoutContainer& settings) {
  ContentBox c{};
  // The absolute scale keeps the size positive for a mirrored container. A box from -50 to 50 at
  // scale 2 is 200 wide; at position 300 its left edge is 200, and paddings of 24 leave an inner
  // area that starts at 224 and is 152 wide.
  c.width = std::fabs(transform.scale.x) * (box.max.x - box.min.x);
  c.height = std::fabs(transform.scale.y) * (box.max.y - box.min.y);
  c.corner_x = transform.position.x - c.width / 2.0f;
  c.corner_y = transform.position.y - c.height / 2.0f;
  const auto& p = settings.padding;
  c.padding = {std::max(p.top, 0.0f), std::max(p.right, 0.0f), std::max(p.bottom, 0.0f), std::max(p.left, 0.0f)};
  c.left = c.corner_x + c.padding.left;
  c.top = c.corner_y + c.padding.top;
  c.inner_width = std::max(c.width - c.padding.left - c.padding.right, 1.0f);
  c.inner_height = std::max(c.height - c.padding.top - c.padding.bottom, 1.0f);
  return c;
}

// Places the items in a grid where at least one of the track counts is set. Nodes, leaves and
// boxes share their indexes, so a gap takes a leaf of its own although nothing is placed in it.
void lay_out_grid(VoskWorld& world, const LayoutContainer& s, const ContentBox& c, const std::vector<Node>& nodes) {
  // Counted as at least one, so an empty container still gives valid clamp limits and no division
  // by zero.
  const auto n = static_cast<float>(std::max<std::size_t>(nodes.size(), 1));
  std::uint32_t columns = std::min(s.grid_columns, components::kMaxTracks);
  if (columns == 0) {
    // Picks a column count that makes cells roughly square. Six nodes in 300 by 200 give the
    // square root of 6 * 300 / 200 = 9, so 3 columns and, with no fixed rows, 2 rows.
    const float guess = std::round(std::sqrt(n * c.inner_width / std::max(c.inner_height, 1.0f)));
    columns = static_cast<std::uint32_t>(std::clamp(guess, 1.0f, n));
  }
  const std::uint32_t explicit_rows = std::min(s.grid_rows, components::kMaxTracks);
  const float rows = explicit_rows != 0 ? static_cast<float>(explicit_rows) : std::ceil(n / static_cast<float>(columns));
  // What is left after the gaps, shared among the tracks: 300 wide with 3 columns and gaps of 10
  // gives (300 - 20) / 3, about 93.3.
  const float cell_w = (c.inner_width - std::max(static_cast<float>(columns) - 1.0f, 0.0f) * s.gap_x) /
                       static_cast<float>(columns);
  const float cell_h = (c.inner_height - std::max(rows - 1.0f, 0.0f) * s.gap_y) / rows;

  std::vector<arrange::Leaf> leaves;
  leaves.reserve(nodes.size());
  for (const Node& node : nodes) {
    if (node.item) {
      leaves.push_back({dimension_from_length(node.item->item.width, std::max(node.item->measured.x, 1.0f),
                                              c.inner_width),
                        dimension_from_length(node.item->item.height, std::max(node.item->measured.y, 1.0f),
                                              c.inner_height)});
    } else {
      leaves.push_back({{std::min(c.inner_width, std::max(node.size.x, 1.0f))},
                        {std::min(c.inner_height, std::max(node.size.y, 1.0f))}});
    }
  }
  arrange::Grid grid;
  grid.width = c.width;
  grid.height = c.height;
  grid.padding = c.padding;
  grid.gap_x = std::max(s.gap_x, 0.0f);
  grid.gap_y = std::max(s.gap_y, 0.0f);
  grid.columns = columns;
  // Passed on as 0 when no row count was set; the derived count above serves only the cell height.
  grid.rows = explicit_rows;
  grid.justify = s.justify;
  grid.align = s.align;
  grid.align_content = s.align_content;
  const auto boxes = arrange::layout_grid(grid, leaves);
  const float right = c.left + c.inner_width, bottom = c.top + c.inner_height;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].item) continue;
    const float w = std::min(boxes[i].width, cell_w), h = std::min(boxes[i].height, cell_h);
    // The grid's boxes are relative to the container's corner, so the corner is added first. The
    // item is then kept inside the padded area; the inner max holds the upper limit at or above
    // the lower one, as std::clamp requires.
    const float x = std::clamp(c.corner_x + boxes[i].x, c.left, std::max(right - w, c.left));
    const float y = std::clamp(c.corner_y + boxes[i].y, c.top, std::max(bottom - h, c.top));
    place_item(world, *nodes[i].item, w, h, x, y);
  }
}

// Used when neither columns nor rows are set. Nodes go in at their measured sizes, the width and
// height settings of the items are not consulted, and one common scale is worked out for the whole
// container.
void lay_out_flow(VoskWorld& world, const LayoutContainer& s, const ContentBox& c, const std::vector<Node>& nodes) {
  const float gx = std::max(s.gap_x, 0.0f), gy = std::max(s.gap_y, 0.0f);
  std::vector<arrange::FlowNode> flow;
  flow.reserve(nodes.size());
  for (const Node& node : nodes) flow.push_back({node.size.x, node.size.y});
  const float scale = arrange::flow_scale(flow, c.inner_width, c.inner_height, gx, gy);
  // These boxes start from the padded corner passed in, so unlike the grid's they need no offset
  // before placing.
  const auto boxes = arrange::flow_boxes(flow, scale, c.left, c.top, c.inner_width, gx, gy);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].item) place_item(world, *nodes[i].item, boxes[i].width, boxes[i].height, boxes[i].x, boxes[i].y);
  }
}

}  // namespace

// Returns the value of the first field with the key. An entity without metadata or without that
// field has no value, which the sort handles as a case of its own.
std::optional<LayoutSortValue> sort_value_for_entity(const VoskWorld& world, EntityId entity, std::string_view key) {
  const auto* metadata = world.get<LayoutSortMetadata>(entity);
  if (metadata == nullptr) return std::nullopt;
  for (const auto& field : metadata->fields) {
    if (field.key == key) return field.value;
  }
  return std::nullopt;
}

// Sorts in place: by order number without a rule, by order number in the chosen direction for
// "added_to_layout", and by metadata value for other keys. Ties end at the entity id, ascending in
// both directions.
void sort_layout_items(std::vector<LayoutEntityNode>& items, const std::optional<LayoutSortRule>& rule,
                       const VoskWorld& world) {
  if (!rule) {
    std::ranges::stable_sort(items, base_less);
    return;
  }
  const bool descending = rule->descending;
  if (rule->key == "added_to_layout") {
    std::ranges::stable_sort(items, [&](const LayoutEntityNode& a, const LayoutEntityNode& b) {
      if (a.item.order != b.item.order) return descending ? a.item.order > b.item.order : a.item.order < b.item.order;
      return base_less(a, b);
    });
    return;
  }
  std::vector<std::pair<LayoutEntityNode, std::optional<LayoutSortValue>>> keyed;
  keyed.reserve(items.size());
  // Values are looked up once per item here instead of in each comparison.
  for (const auto& item : items) keyed.emplace_back(item, sort_value_for_entity(world, item.entity, rule->key));
  std::ranges::stable_sort(keyed, [&](const auto& a, const auto& b) {
    int order = 0;
    if (a.second && b.second) {
      order = compare_values(*a.second, *b.second);
    } else if (a.second || b.second) {
      // In ascending order an item with a value comes before one without; descending reverses this
      // along with the rest.
      order = a.second ? -1 : 1;
    }
    if (descending) order = -order;
    if (order != 0) return order < 0;
    // Reached after the direction was applied, so tied items keep their ascending order even when
    // the rule is descending.
    return base_less(a.first, b.first);
  });
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].first;
}

// Gives either a length between 1 and the content size or, with the flag set, a fraction of the
// space. In a content width of 152, 500 px becomes 152, while 150 percent becomes the fraction 1.
arrange::LeafLength dimension_from_length(const LayoutLength& length, float measured, float content) {
  switch (length.kind) {
    case LayoutLength::Kind::Px: return {std::min(content, std::max(length.value, 1.0f)), false};
    case LayoutLength::Kind::Percent: return {std::clamp(length.value / 100.0f, 0.0f, 1.0f), true};
    case LayoutLength::Kind::Auto: break;
  }
  return {std::min(content, std::max(measured, 1.0f)), false};
}

// Moves an entity to the centre of its target and scales it so that its local box fills the target
// size. An entity without a transform is left alone.
void apply_layout_result(VoskWorld& world, EntityId entity, float local_width, float local_height, float scale_x,
                         float scale_y, float target_width, float target_height, float centre_x, float centre_y) {
  auto* transform = world.get_mut<Transform>(entity);
  if (transform == nullptr) return;
  const varkel_core::Vec2 centre{centre_x, centre_y};
  bool changed = false;
  // A nested container is moved but never rescaled here. A local box with next to no width or
  // height is skipped as well, since the target is divided by both.
  if (world.get<LayoutContainer>(entity) == nullptr && std::fabs(local_width) > kTiny &&
      std::fabs(local_height) > kTiny) {
    // The size comes from the target and the sign from the old scale: a target of 100 over a local
    // width of 50 gives 2, or -2 if the item was mirrored.
    const varkel_core::Vec2 scale{std::max(target_width / std::fabs(local_width), kTiny) * (scale_x < 0 ? -1.0f : 1.0f),
                                  std::max(target_height / std::fabs(local_height), kTiny) * (scale_y < 0 ? -1.0f : 1.0f)};
    if (moved(scale, transform->scale)) {
      transform->scale = scale;
      changed = true;
    }
  }
  if (moved(centre, transform->position)) {
    transform->position = centre;
    changed = true;
  }
  // Changed transforms feed the next choice of containers in update, so marking an unmoved item
  // would keep a settled layout busy.
  if (changed) world.dirty.mark_component_changed<Transform>(entity);
}

// Keeps two views of the same links: the items of each container, and the container each item is
// filed under. The second is needed to find the old list once an item has moved.
void LayoutSystem::refresh_members(VoskWorld& world) {
  const auto file = [&](EntityId entity) {
    // Unfiling first makes the step repeatable, so an entity that appears in several of the dirty
    // lists below is still listed once.
    if (const auto it = container_of_.find(entity); it != container_of_.end()) {
      std::erase(members_[it->second], entity);
      container_of_.erase(it);
    }
    // A despawned entity, or one that lost its item component, is only unfiled.
    if (const auto* item = world.get<LayoutItem>(entity); item != nullptr && world.contains(entity)) {
      members_[item->container].push_back(entity);
      container_of_.emplace(entity, item->container);
    }
  };
  // Individual marks cannot be relied on when everything is flagged as changed, and on the first
  // use there is no cache to amend, so both cases rebuild from the world.
  if (!members_known_ || world.dirty.all_changed) {
    members_.clear();
    container_of_.clear();
    world.each<LayoutItem>([&](EntityId entity, const LayoutItem&) { file(entity); });
    members_known_ = true;
    return;
  }
  for (const EntityId entity : world.dirty.entities_for_components({key_of<LayoutItem>()})) file(entity);
  for (const EntityId entity : world.dirty.created) file(entity);
  for (const EntityId entity : world.dirty.despawned) file(entity);
}

// Collects the members that can be arranged. Those without a box or transform, those marked as
// non-layout and those of the "line" kind are passed over.
std::vector<LayoutSystem::ItemNode> LayoutSystem::items_of(const VoskWorld& world, EntityId container) const {
  std::vector<ItemNode> items;
  const auto found = members_.find(container);
  if (found == members_.end()) return items;
  for (const EntityId entity : found->second) {
    const auto* item = world.get<LayoutItem>(entity);
    const auto* box = world.get<BoundingBox>(entity);
    const auto* transform = world.get<Transform>(entity);
    if (item == nullptr || box == nullptr || transform == nullptr || world.get<NonLayoutItem>(entity) != nullptr) continue;
    if (const auto* type = world.get<EntityType>(entity); type != nullptr && type->kind == "line") continue;
    const varkel_core::Vec2 local{box->max.x - box->min.x, box->max.y - box->min.y};
    // Measured is the size as currently scaled, local the unscaled box. Both are needed: one feeds
    // the arrangement, the other turns the target size back into a scale.
    items.push_back({entity, *item, {std::fabs(transform->scale.x) * local.x, std::fabs(transform->scale.y) * local.y},
                     local, transform->scale});
  }
  return items;
}

void LayoutSystem::update(VoskWorld& world, PreviewState& preview) {
  if (world.dirty.all_changed || !world.dirty.despawned.empty() ||
      !world.dirty.entities_for_components({key_of<LayoutContainer>(), key_of<LayoutItem>()}).empty()) {
    // Runs before any container link is read below, so the choice of containers works on the
    // repaired links.
    drag::repair_layout_item_container_refs(world);
  }
  const auto* drag = preview.get_custom<LayoutDragState>(drag_state::kLayoutDragKey);
  DragTarget target;
  if (drag != nullptr) target = {true, drag->target_container, drag->insert_index};
  // A new drop container or insert index moves the gap without touching any component, so it has
  // to trigger a full pass by itself.
  const bool drag_changed = !(target == last_drag_target_);
  last_drag_target_ = target;

  const auto changed = world.dirty.entities_for_components({key_of<LayoutContainer>(), key_of<LayoutItem>(),
                                                            key_of<BoundingBox>(), key_of<Transform>(),
                                                            key_of<LayoutSortMetadata>()});
  const bool full = world.dirty.all_changed || drag_changed;
  if (!full && preview.transforms.empty() && changed.empty() && world.dirty.despawned.empty()) return;

  EntitySet touched = changed;
  // The dragged element is out of its container's arrangement: its own placement moves nothing.
  for (const auto& [entity, placed] : preview.transforms) {
    if (drag == nullptr || entity != drag->dragged) touched.insert(entity);
  }
  EntitySet containers;
  for (const EntityId entity : touched) {
    // A changed item affects its siblings, so the container around it is queued and not just the
    // item.
    if (const auto* item = world.get<LayoutItem>(entity)) containers.insert(item->container);
  }

  std::vector<EntityId> queue;
  world.each<LayoutContainer, BoundingBox, Transform>(
      [&](EntityId entity, const LayoutContainer&, const BoundingBox&, const Transform&) {
        if (full || touched.contains(entity) || containers.contains(entity)) queue.push_back(entity);
      });
  if (queue.empty()) return;
  // Outer containers first: a nested container is laid out where its parent has just put it.
  std::ranges::stable_sort(queue, {}, [&](EntityId c) { return nesting_depth(world, c); });

  refresh_members(world);
  // Mirrors the queue, so a container found again as an item is not added twice.
  EntitySet queued(queue.begin(), queue.end());
  // Goes by index because the loop body appends to the queue, which can invalidate iterators.
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const EntityId c = queue[next];
    factory::ensure_layout_z_index(world, c);
    const LayoutContainer settings = *world.get<LayoutContainer>(c);
    if (settings.mode != LayoutMode::Grid) continue;
    const Transform& stored = *world.get<Transform>(c);
    // A container that is being previewed is laid out where the preview shows it, falling back to
    // the stored transform if that cannot be resolved.
    const Transform placed =
        preview.transforms.contains(c) ? preview.resolve_world_transform(world, c).value_or(stored) : stored;
    const ContentBox box = content_box(placed, *world.get<BoundingBox>(c), settings);
    // Written as a negated comparison so that a NaN size is skipped together with zero.
    if (!(box.width > 0.0f) || !(box.height > 0.0f)) continue;

    std::vector<ItemNode> items = items_of(world, c);
    std::vector<LayoutEntityNode> order;
    // Points into items, which must not grow or be reordered while this map is in use.
    boost::unordered_flat_map<EntityId, const ItemNode*, std::hash<EntityId>> by_entity;
    for (const ItemNode& item : items) {
      if (in_container_cycle(world, item.entity)) continue;
      order.push_back({item.entity, item.item});
      by_entity.emplace(item.entity, &item);
    }
    sort_layout_items(order, settings.sort, world);
    std::vector<Node> nodes;
    nodes.reserve(order.size() + 1);
    for (const LayoutEntityNode& entry : order) {
      if (drag != nullptr && drag->source_container == c && entry.entity == drag->dragged) continue;
      const ItemNode& item = *by_entity.at(entry.entity);
      nodes.push_back({item, item.measured});
      // A nested container moved by this pass is laid out in its new place in the same pass.
      if (world.get<LayoutContainer>(item.entity) != nullptr && queued.insert(item.entity).second) {
        queue.push_back(item.entity);
      }
    }
    if (drag != nullptr && drag->target_container == c) {
      // The index counts nodes without the dragged one, which was left out above. Dragging A
      // within A, B, C to index 1 gives B, gap, C; an index past the end puts the gap last.
      nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(std::min(drag->insert_index, nodes.size())),
                   Node{std::nullopt, drag->dragged_size});
    }
    if (settings.grid_columns == 0 && settings.grid_rows == 0) {
      lay_out_flow(world, settings, box, nodes);
    } else {
      lay_out_grid(world, settings, box, nodes);
    }
  }
}

}  // namespace varkel_plugin_layout::system
