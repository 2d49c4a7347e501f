/*
 * Turns a click on a map control into the commands that carry it out, and answers questions about
 * the tree that those clicks and their callers need. click_commands picks the action; a new child
 * or branch goes through spawn_child_under, and a sibling first renumbers the nodes after it and
 * then takes the same path. The world is read but its components are not written here: a change
 * takes effect when the returned commands are applied, so positions are worked out as if they
 * already had been. Parent links are stored on the children, which is why finding children means a
 * scan over the nodes.
 */
#include <varkel_plugin_mind_map/actions.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_mind_map/factory.hpp>
#include <varkel_plugin_mind_map/layout.hpp>

namespace varkel_plugin_mind_map::actions {
namespace {

using components::LayoutDirection;
using components::Side;
using varkel_core::components::Transform;
using varkel_core::world_command::SetComponent;
using varkel_core::world_command::Spawn;

// How far from its parent the fallback places a new node, and the step between siblings.
constexpr float kSpawnDistance = 230.0f;
constexpr float kSiblingStep = 90.0f;

// Positive is right or down, the way coordinates grow; every direction other than Horizontal uses
// the vertical pair.
Side positive_side(LayoutDirection direction) {
  return direction == LayoutDirection::Horizontal ? Side::Right : Side::Down;
}
Side negative_side(LayoutDirection direction) {
  return direction == LayoutDirection::Horizontal ? Side::Left : Side::Up;
}

// A root balances its branches: the negative side only while the positive one has more.
Side branch_side(const MindMapNode& root, const std::vector<std::pair<EntityId, MindMapNode>>& children) {
  const auto negative = std::ranges::count_if(children, [](const auto& c) {
    return c.second.side && components::is_negative(*c.second.side);
  });
  // Children without a side count as positive. With three children and one of them negative, 2 > 1
  // sends the next to the negative side; at 2 against 2 it goes to the positive one.
  const auto positive = static_cast<std::ptrdiff_t>(children.size()) - negative;
  return positive > negative ? negative_side(root.direction) : positive_side(root.direction);
}

// A node's centre in world coordinates.
struct Spot {
  float x = 0.0f;
  float y = 0.0f;
};

// Steps away from the parent on the primary axis and along the other by order. In a horizontal
// map, a parent at (100, 50), side Left and order 2 give (100 - 230, 50 + 2 * 90) = (-130, 230). A
// parent without a Transform counts as standing at the origin.
Spot fallback_position(const VoskWorld& world, EntityId parent, const MindMapNode& node, Side side,
                       std::int32_t order) {
  const auto* transform = world.get<Transform>(parent);
  Spot at = transform != nullptr ? Spot{transform->position.x, transform->position.y} : Spot{};
  const float away = components::is_negative(side) ? -kSpawnDistance : kSpawnDistance;
  const float along = static_cast<float>(order) * kSiblingStep;
  if (node.direction == LayoutDirection::Horizontal) {
    at.x += away;
    at.y += along;
  } else {
    at.x += along;
    at.y += away;
  }
  return at;
}

// Where the layout will put the new node: the map laid out with it among its members, the
// later siblings shifted as the caller shifts them.
std::optional<Spot> auto_layout_spawn_position(const VoskWorld& world, EntityId parent, const MindMapNode& fresh,
                                               EntityId fresh_id, bool explicit_order) {
  // Gives nothing when the map is not laid out automatically or its root cannot be read; the
  // caller then uses fallback_position.
  const auto* root = world.get<MindMapNode>(fresh.root);
  const auto* root_transform = world.get<Transform>(fresh.root);
  if (root == nullptr || !root->auto_layout || root_transform == nullptr) return std::nullopt;

  std::vector<layout::LayoutNode> nodes;
  std::vector<std::tuple<EntityId, std::optional<EntityId>, std::int32_t, std::optional<Side>>> members;
  boost::unordered_flat_map<EntityId, std::size_t, std::hash<EntityId>> local;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    if (node.root != fresh.root) return;
    local.emplace(entity, nodes.size());
    nodes.push_back({{}, entity, {node.width, node.height}, node.collapsed, node.side});
    members.emplace_back(entity, node.parent, node.order, node.side);
  });
  const auto root_index = local.find(fresh.root);
  const auto parent_index = local.find(parent);
  if (root_index == local.end() || parent_index == local.end()) return std::nullopt;
  // `nodes` and `members` run in parallel up to here. The new node goes into `nodes` alone, so its
  // index lies past every member's and its key is added separately below.
  const std::size_t fresh_index = nodes.size();
  nodes.push_back({{}, fresh_id, {fresh.width, fresh.height}, false, fresh.side});

  std::vector<std::tuple<std::size_t, std::int32_t, std::size_t>> keys;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& [entity, member_parent, order, side] = members[i];
    if (!member_parent) continue;
    const auto found = local.find(*member_parent);
    if (found == local.end()) continue;
    // The order shifts from add_sibling are still unapplied commands, so they are imitated here.
    // Inserting at order 1 among 0, 1, 2 makes the old 1 and 2 count as 2 and 3; without this the
    // new node would tie with the old 1 and be placed after it.
    const bool shifted = explicit_order && *member_parent == parent && side == fresh.side && order >= fresh.order;
    keys.emplace_back(found->second, shifted ? order + 1 : order, i);
  }
  keys.emplace_back(parent_index->second, fresh.order, fresh_index);
  // Sorts by parent, then order, then index, so each parent receives its children in display order
  // and equal orders keep the order in which the world listed them.
  std::ranges::sort(keys);
  for (const auto& [p, order, member] : keys) nodes[p].children.push_back(member);

  const auto placements =
      layout::layout_tree_scaled(nodes, root_index->second, root->direction, root_transform->position.x,
                                 root_transform->position.y, layout::map_scale(root->font_size));
  const auto placed = std::ranges::find(placements, fresh_id, &layout::Placement::entity);
  if (placed == placements.end()) return std::nullopt;
  return Spot{placed->x, placed->y};
}

// Sends the node's whole record back with `change` applied to it, not just the changed key; gives
// nothing when the entity is no longer a node.
std::optional<WorldCommand> set_node(const VoskWorld& world, EntityId node, auto&& change) {
  auto record = node_json(world, node);
  if (!record) return std::nullopt;
  change(*record);
  return WorldCommand{SetComponent{node, std::move(*record)}};
}

// Inserts right after `node`: its order plus one, with later siblings on its side moved up by one
// to make room. A root has no siblings, so the click gives it a child instead.
std::vector<WorldCommand> add_sibling(const VoskWorld& world, EntityId node, std::optional<Side> side) {
  const auto* own = world.get<MindMapNode>(node);
  if (own == nullptr) return {};
  if (!own->parent) return spawn_child_under(world, node, std::nullopt, false, 0);
  const std::int32_t order = own->order + 1;
  std::vector<WorldCommand> out;
  for (const auto& [sibling, record] : children_of(world, *own->parent)) {
    if (sibling == node || record.side != own->side || record.order < order) continue;
    if (auto shift = set_node(world, sibling, [](Json& r) { r["order"] = r["order"].get<std::int32_t>() + 1; })) {
      out.push_back(std::move(*shift));
    }
  }
  auto spawn = spawn_child_under(world, *own->parent, side ? side : own->side, true, order);
  std::ranges::move(spawn, std::back_inserter(out));
  return out;
}

}  // namespace

// One pass over the nodes, for callers that ask about many of them. Nodes without children have no
// entry.
ChildIndex child_index(const VoskWorld& world) {
  ChildIndex index;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    if (node.parent) index[*node.parent].push_back(entity);
  });
  return index;
}

// Copies the records, in the world's order and not sorted by `order`.
std::vector<std::pair<EntityId, MindMapNode>> children_of(const VoskWorld& world, EntityId node) {
  std::vector<std::pair<EntityId, MindMapNode>> out;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& record) {
    if (record.parent == node) out.emplace_back(entity, record);
  });
  return out;
}

std::size_t descendant_count(const ChildIndex& index, EntityId node) {
  // Starting with the node itself as visited keeps it out of its own count and ends the walk when
  // parent links form a loop.
  layout::EntitySet visited{node};
  std::vector<EntityId> pending{node};
  std::size_t count = 0;
  while (!pending.empty()) {
    const EntityId at = pending.back();
    pending.pop_back();
    const auto children = index.find(at);
    if (children == index.end()) continue;
    for (const EntityId child : children->second) {
      if (!visited.insert(child).second) continue;
      ++count;
      pending.push_back(child);
    }
  }
  return count;
}

// Builds the index for a single count; to count several nodes, build it once and use the other
// overload.
std::size_t descendant_count(const VoskWorld& world, EntityId node) {
  return descendant_count(child_index(world), node);
}

std::optional<Json> node_json(const VoskWorld& world, EntityId node) {
  const auto* record = world.get<MindMapNode>(node);
  if (record == nullptr) return std::nullopt;
  const auto* transform = world.get<Transform>(node);
  // A z of 0 leaves "zIndex" out of the record.
  return factory::write_node(*record, transform != nullptr ? transform->position.x : 0.0f,
                             transform != nullptr ? transform->position.y : 0.0f, 0);
}

// `side` matters only when `node` is a root; deeper nodes pass on their own side and colour, so a
// branch stays on one side in one colour. `order` is read only with `explicit_order`; otherwise
// the new node's order is the number of children already on its side, so a third child there gets
// 2.
std::vector<WorldCommand> spawn_child_under(const VoskWorld& world, EntityId node, std::optional<Side> side,
                                            bool explicit_order, std::int32_t order) {
  const auto* parent = world.get<MindMapNode>(node);
  if (parent == nullptr) return {};
  const auto children = children_of(world, node);

  MindMapNode fresh;
  fresh.root = parent->root;
  fresh.parent = node;
  if (parent->parent) {
    fresh.side = parent->side.value_or(Side::Right);
    fresh.branch_color = parent->branch_color;
  } else {
    fresh.side = side ? *side : branch_side(*parent, children);
    // The palette is walked by child count and starts over when it runs out.
    fresh.branch_color = std::string(components::kBranchPalette[children.size() % components::kBranchPalette.size()]);
  }
  fresh.order = explicit_order ? order
                               : static_cast<std::int32_t>(std::ranges::count_if(
                                     children, [&](const auto& c) { return c.second.side == fresh.side; }));
  fresh.shape = parent->shape;
  fresh.connector_style = parent->connector_style;
  fresh.font_size = layout::node_font_size(world, node);
  // The default box grows with the font: at twice kBaseFontSize it is twice as wide and high.
  fresh.width = components::kDefaultWidth * fresh.font_size / components::kBaseFontSize;
  fresh.height = components::kDefaultHeight * fresh.font_size / components::kBaseFontSize;

  // Reserved before the spawn so that the trial layout can find the new node by the same id that
  // the command will use.
  const EntityId id = world.reserve_entity();
  const Spot at = auto_layout_spawn_position(world, node, fresh, id, explicit_order)
                      .value_or(fallback_position(world, node, *parent, *fresh.side, fresh.order));
  Json record = factory::write_node(fresh, at.x, at.y, 1);
  // Direction and automatic layout count only on a root.
  record.erase("direction");
  record.erase("auto");
  Json kind{{"type", "entity_type"}, {"entity_type", components::kEntityKind}};
  std::vector<WorldCommand> out;
  out.push_back(WorldCommand{Spawn{id, {std::move(kind), std::move(record)}}});
  return out;
}

// The parameter does not hide the namespace `kind` in the alias below, because an alias definition
// looks up namespace names only. An unknown kind gives no commands.
std::vector<WorldCommand> click_commands(const VoskWorld& world, std::string_view kind, EntityId node,
                                         std::optional<Side> side) {
  namespace action_kind = kind;
  if (kind == action_kind::kMindmapAddChild) return spawn_child_under(world, node, std::nullopt, false, 0);
  if (kind == action_kind::kMindmapAddBranch) return spawn_child_under(world, node, side, false, 0);
  if (kind == action_kind::kMindmapAddSibling) return add_sibling(world, node, side);
  if (kind == action_kind::kMindmapToggleCollapse) {
    const auto* own = world.get<MindMapNode>(node);
    // A node without children has nothing to fold, so its toggle does nothing.
    if (own == nullptr || children_of(world, node).empty()) return {};
    auto toggle = set_node(world, node, [&](Json& r) { r["collapsed"] = !own->collapsed; });
    return toggle ? std::vector<WorldCommand>{std::move(*toggle)} : std::vector<WorldCommand>{};
  }
  return {};
}

}  // namespace varkel_plugin_mind_map::actions
