/*
 * Arranges mind-map nodes as trees around their roots and writes the resulting positions into the
 * nodes' Transforms. Both run functions go through layout_maps, which groups nodes by root, turns
 * each chosen map into an index-based list of LayoutNode, and hands it to layout_tree_scaled. That
 * function works on plain data and never touches the world, so positions are computed first and
 * patched in afterwards. Nodes below a collapsed one are found by compute_hidden and are left
 * unmoved. The helpers at the end derive font size, scale and displayed transform for a single
 * entity.
 */
#include <varkel_plugin_mind_map/layout.hpp>

#include <algorithm>
#include <cmath>
#include <span>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_mind_map::layout {
namespace {

using components::LayoutDirection;
using components::MindMapNode;
using varkel_core::components::Transform;

// In position units, and the limit itself counts as no move: an offset of (0.3, 0.3), about 0.42,
// leaves the node alone, while (0.4, 0.4), about 0.57, moves it.
constexpr float kMoveTolerance = 0.5f;

// The main axis is the one along which levels follow each other, so a horizontal map measures
// width here and height in cross_size.
float main_size(const LayoutNode& node, LayoutDirection direction) {
  return direction == LayoutDirection::Horizontal ? node.size.first : node.size.second;
}
float cross_size(const LayoutNode& node, LayoutDirection direction) {
  return direction == LayoutDirection::Horizontal ? node.size.second : node.size.first;
}

// The breadth of a block of subtrees: the sum of their extents, plus one gap between each
// pair of neighbours.
float block_extent(std::span<const std::size_t> members, const std::vector<float>& extent, float gap) {
  float total = 0.0f;
  for (const std::size_t m : members) total += extent[m];
  // Extents 40 and 60 with a gap of 10 give 110. The size check also keeps the unsigned
  // subtraction from wrapping on an empty block, which yields 0.
  if (members.size() > 1) total += gap * static_cast<float>(members.size() - 1);
  return total;
}

}  // namespace

// Returns one placement per input node, in input order, so callers can match them by index.
// Coordinates are node centres, with the root's centre at (rx, ry). Nodes that are not reached
// from the root, and all nodes when the root index is out of range, keep (0, 0).
std::vector<Placement> layout_tree_scaled(const std::vector<LayoutNode>& nodes, std::size_t root,
                                          LayoutDirection direction, float rx, float ry, float scale) {
  std::vector<Placement> out;
  out.reserve(nodes.size());
  for (const LayoutNode& node : nodes) out.push_back({node.entity, 0.0f, 0.0f});
  if (root >= nodes.size()) return out;
  // fmax returns the other operand when one is NaN, so a NaN scale also ends up at the minimum.
  const float s = std::fmax(scale, kMinLayoutScale);
  const float level_gap = kLevelGap * s;
  const float gap = kSiblingGap * s;
  const bool horizontal = direction == LayoutDirection::Horizontal;

  // Every node reachable from the root, parents before their children; a collapsed node's
  // children are not reached (the root's always are).
  std::vector<std::size_t> reached;
  std::vector<char> seen(nodes.size(), 0);
  std::vector<std::size_t> stack{root};
  seen[root] = 1;
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    reached.push_back(i);
    if (i != root && nodes[i].collapsed) continue;
    // Pushed in reverse so that the first child is popped first. Marking a node as seen when it is
    // pushed, not when popped, keeps repeated children and loops from entering the stack twice.
    for (auto c = nodes[i].children.rbegin(); c != nodes[i].children.rend(); ++c) {
      if (*c < nodes.size() && seen[*c] == 0) {
        seen[*c] = 1;
        stack.push_back(*c);
      }
    }
  }
  // The children actually laid out under each node: a child index seen twice, or out of
  // range, is left out, as is every child of a collapsed node.
  // In one array, each node's run from kid_start[i] to kid_start[i + 1]: a list per node costs
  // more to allocate than the layout.
  std::vector<std::size_t> kid_list;
  std::vector<std::size_t> kid_start(nodes.size() + 1, 0);
  {
    std::vector<std::pair<std::size_t, std::size_t>> claims;  // (parent, child) in claiming order
    std::vector<char> claimed(nodes.size(), 0);
    // The root is claimed up front, so a loop leading back to it cannot make it someone's child.
    claimed[root] = 1;
    for (const std::size_t i : reached) {
      if (i != root && nodes[i].collapsed) continue;
      for (const std::size_t c : nodes[i].children) {
        if (c < nodes.size() && claimed[c] == 0) {
          claimed[c] = 1;
          claims.emplace_back(i, c);
          ++kid_start[i + 1];
        }
      }
    }
    // Turns the counts into offsets. With four nodes, two children under node 0 and one under node
    // 1, the counts 0, 2, 1, 0, 0 become 0, 2, 3, 3, 3, so node 1 owns the run from 2 to 3.
    for (std::size_t i = 0; i < nodes.size(); ++i) kid_start[i + 1] += kid_start[i];
    kid_list.resize(claims.size());
    // A write cursor per parent. Claims are read in order, so siblings keep the order of their
    // parent's children list.
    std::vector<std::size_t> next(kid_start.begin(), kid_start.end() - 1);
    for (const auto& [parent, child] : claims) kid_list[next[parent]++] = child;
  }
  const auto kids = [&](std::size_t i) {
    return std::span<const std::size_t>(kid_list.data() + kid_start[i], kid_start[i + 1] - kid_start[i]);
  };

  // Extents bottom-up, once each.
  std::vector<float> extent(nodes.size(), 0.0f);
  // Walking the reached list backwards guarantees that the children's extents are ready. With a
  // gap of 20, two children of extent 40 need 100: a parent of cross size 50 gets 100, one of 120
  // keeps 120.
  for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
    const std::size_t i = *it;
    const float cross = cross_size(nodes[i], direction);
    extent[i] = kids(i).empty() ? cross : std::fmax(cross, block_extent(kids(i), extent, gap));
  }

  // Top-down: each node's primary position, band start and sign, given by its parent.
  std::vector<float> primary(nodes.size(), 0.0f);
  std::vector<float> secondary(nodes.size(), 0.0f);
  std::vector<float> band(nodes.size(), 0.0f);
  std::vector<float> sign(nodes.size(), 1.0f);
  std::vector<char> placed(nodes.size(), 0);
  primary[root] = horizontal ? rx : ry;
  secondary[root] = horizontal ? ry : rx;
  placed[root] = 1;
  // Sets children side by side from `start`, each in a band as broad as its whole subtree, so
  // neighbouring bands do not overlap. Along the main axis the distance runs from centre to
  // centre: a parent of 100, a level gap of 80 and a child of 60 put them 50 + 80 + 30 = 160
  // apart. A side of -1 mirrors that.
  const auto place_block = [&](std::size_t parent, std::span<const std::size_t> block, float start, float side) {
    float cursor = start;
    for (const std::size_t c : block) {
      primary[c] = primary[parent] +
                   side * (main_size(nodes[parent], direction) / 2.0f + level_gap + main_size(nodes[c], direction) / 2.0f);
      band[c] = cursor;
      sign[c] = side;
      placed[c] = 1;
      cursor += extent[c] + gap;
    }
  };
  std::vector<std::size_t> positive;
  std::vector<std::size_t> negative;
  // Only the root's children choose a side, and one without a side goes to the positive block.
  for (const std::size_t c : kids(root)) {
    (nodes[c].side && components::is_negative(*nodes[c].side) ? negative : positive).push_back(c);
  }
  // Each side is centred on the root by itself, so a long block on one side does not shift the
  // other. A block of 60 around a root at 100 starts at 70.
  place_block(root, positive, secondary[root] - block_extent(positive, extent, gap) / 2.0f, 1.0f);
  place_block(root, negative, secondary[root] - block_extent(negative, extent, gap) / 2.0f, -1.0f);
  for (const std::size_t i : reached) {
    if (i == root || kids(i).empty()) continue;
    // Parents come first in the reached list, so band, sign and primary of `i` are already set. A
    // node broader than its children centres them in its band: extent 120 and block 100 start the
    // block 10 in. Passing the sign on keeps a whole branch on one side of the root.
    place_block(i, kids(i), band[i] + (extent[i] - block_extent(kids(i), extent, gap)) / 2.0f, sign[i]);
  }
  // Bottom-up: a leaf (or collapsed node) is centred in its band, a parent between its first
  // and last child.
  for (auto it = reached.rbegin(); it != reached.rend(); ++it) {
    const std::size_t i = *it;
    // The root stays at the given position, since the blocks were already arranged around it.
    if (i == root) continue;
    // Only the outermost children count: with children at 10, 15 and 50 the parent sits at 30.
    secondary[i] = kids(i).empty() ? band[i] + extent[i] / 2.0f
                                   : (secondary[kids(i).front()] + secondary[kids(i).back()]) / 2.0f;
  }

  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (placed[i] == 0) continue;
    out[i].x = horizontal ? primary[i] : secondary[i];
    out[i].y = horizontal ? secondary[i] : primary[i];
  }
  return out;
}

// Climbs from each node to the nearest settled ancestor, the top or a loop, then settles the
// climbed path from the top down. With A collapsed, B under A and C under B, a start at C settles
// A as visible, then hides B because A is collapsed and C because B is hidden.
EntitySet compute_hidden(const VoskWorld& world) {
  struct Info {
    EntityId entity;
    std::optional<EntityId> parent;
    bool collapsed = false;
  };
  std::vector<Info> infos;
  boost::unordered_flat_map<EntityId, std::size_t, std::hash<EntityId>> index;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    index.emplace(entity, infos.size());
    infos.push_back({entity, node.parent, node.collapsed});
  });
  // A node is hidden when its parent is collapsed or hidden itself; each node is settled once.
  enum : char { kUnknown, kOnPath, kSettled };
  std::vector<char> state(infos.size(), kUnknown);
  std::vector<char> hidden(infos.size(), 0);
  const auto parent_of = [&](std::size_t i) -> std::optional<std::size_t> {
    if (!infos[i].parent) return std::nullopt;
    const auto found = index.find(*infos[i].parent);
    // A parent that is not a mind-map node in this world counts as no parent, so the node is
    // treated as a top and stays visible.
    if (found == index.end()) return std::nullopt;
    return found->second;
  };
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < infos.size(); ++start) {
    path.clear();
    std::size_t j = start;
    while (state[j] != kSettled) {
      if (state[j] == kOnPath) {
        // A loop: every member is an ancestor of every other and of itself, so one collapsed
        // member hides them all.
        const auto first = std::ranges::find(path, j);
        bool any = false;
        for (auto it = first; it != path.end(); ++it) any = any || infos[*it].collapsed;
        for (auto it = first; it != path.end(); ++it) hidden[*it] = any ? 1 : 0, state[*it] = kSettled;
        // Nodes before `first` lead into the loop without belonging to it. They stay on the path
        // and are settled below from the loop member they hang from.
        path.erase(first, path.end());
        break;
      }
      state[j] = kOnPath;
      const auto parent = parent_of(j);
      if (!parent) {
        // A top is settled without joining the path, so every node on the path has a parent and
        // the dereference below is valid.
        state[j] = kSettled;
        break;
      }
      path.push_back(j);
      j = *parent;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const std::size_t parent = *parent_of(*it);
      // The node's own collapsed flag plays no part: it hides descendants, not the node itself.
      hidden[*it] = infos[parent].collapsed || hidden[parent] != 0 ? 1 : 0;
      state[*it] = kSettled;
    }
  }
  EntitySet out;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (hidden[i] != 0) out.insert(infos[i].entity);
  }
  return out;
}

namespace {

// Lays out the automatic maps whose root `wanted` accepts.
// The hidden set is computed only when some map is laid out.
template <class Wanted, class Hidden>
void layout_maps(VoskWorld& world, Wanted&& wanted, Hidden&& hidden_set) {
  std::vector<std::pair<EntityId, const MindMapNode*>> collected;
  boost::unordered_flat_map<EntityId, std::vector<std::size_t>, std::hash<EntityId>> members_of;
  world.each<MindMapNode>([&](EntityId entity, const MindMapNode& node) {
    // Must come before the emplace_back, because the current size is the index the node is about
    // to get.
    members_of[node.root].push_back(collected.size());
    collected.emplace_back(entity, &node);
  });
  const bool any_automatic = std::ranges::any_of(collected, [&](const auto& entry) {
    return entry.second->is_root() && entry.second->auto_layout && wanted(entry.first);
  });
  if (!any_automatic) return;
  const EntitySet& hidden = hidden_set();

  struct Move {
    EntityId entity;
    float x;
    float y;
  };
  // Moves are gathered across all maps and written at the end, so no Transform changes while
  // positions are still being read.
  std::vector<Move> moves;
  for (const auto& [root_entity, root_node] : collected) {
    if (!root_node->is_root() || !root_node->auto_layout || !wanted(root_entity)) continue;
    const auto* root_transform = world.get<Transform>(root_entity);
    // Without a transform the root gives no anchor to lay the map out around.
    if (root_transform == nullptr) continue;
    const auto found = members_of.find(root_entity);
    if (found == members_of.end()) continue;
    const std::vector<std::size_t>& members = found->second;

    std::vector<LayoutNode> nodes;
    nodes.reserve(members.size());
    boost::unordered_flat_map<EntityId, std::size_t, std::hash<EntityId>> local;
    local.reserve(members.size());
    std::optional<std::size_t> root_index;
    for (const std::size_t m : members) {
      const auto& [entity, node] = collected[m];
      if (entity == root_entity) root_index = nodes.size();
      // Local indices follow the order of `members`, so index `i` names the same node in
      // `members`, `nodes` and `placements`.
      local.emplace(entity, nodes.size());
      nodes.push_back({{}, entity, {node->width, node->height}, node->collapsed, node->side});
    }
    if (!root_index) continue;
    // Parent, order, own index: sorting groups siblings, orders them, and breaks ties by index so
    // that equal orders still have a definite sequence. Keys (0, 2, 1), (0, 1, 3), (0, 1, 2) give
    // node 0 the children 2, 3, 1.
    std::vector<std::tuple<std::size_t, std::int32_t, std::size_t>> keys;
    keys.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      const MindMapNode& node = *collected[members[i]].second;
      if (!node.parent) continue;
      const auto parent = local.find(*node.parent);
      if (parent != local.end()) keys.emplace_back(parent->second, node.order, i);
    }
    std::ranges::sort(keys);
    // A parent's children are one run of the sorted keys: each list is allocated once.
    for (auto run = keys.begin(); run != keys.end();) {
      const std::size_t parent = std::get<0>(*run);
      const auto end = std::find_if(run, keys.end(), [&](const auto& key) { return std::get<0>(key) != parent; });
      auto& children = nodes[parent].children;
      children.reserve(children.size() + static_cast<std::size_t>(end - run));
      for (; run != end; ++run) children.push_back(std::get<2>(*run));
    }

    const auto placements = layout_tree_scaled(nodes, *root_index, root_node->direction, root_transform->position.x,
                                               root_transform->position.y, map_scale(root_node->font_size));
    for (std::size_t i = 0; i < placements.size(); ++i) {
      if (i == *root_index) continue;
      const Placement& p = placements[i];
      // Most nodes stay where they are: the cheap test first.
      const auto* transform = world.get<Transform>(p.entity);
      // The negated comparison also skips the node when the distance is NaN, which a plain "less
      // or equal" test would let through.
      if (transform == nullptr || !(std::hypot(transform->position.x - p.x, transform->position.y - p.y) > kMoveTolerance)) {
        continue;
      }
      // Nodes below a collapsed node come back from the layout at (0, 0), so writing them would
      // throw them onto the origin. This is why the hidden set has to match the current collapsed
      // flags.
      if (hidden.contains(p.entity)) continue;
      // A node whose label is being edited is not moved under the user, though its siblings are
      // still spaced as if it were in its computed place.
      if (const auto* label = world.get<varkel_plugin_text::components::TextBoxContent>(p.entity);
          label != nullptr && label->isEditing) {
        continue;
      }
      moves.push_back({p.entity, p.x, p.y});
    }
  }
  for (const Move& move : moves) {
    (void)world.patch<Transform>(move.entity, [&](Transform& t) { t.position = {move.x, move.y}; });
  }
}

}  // namespace

void run_layout(VoskWorld& world) {
  // Declared outside the lambda because layout_maps holds on to the returned reference while it
  // works.
  EntitySet hidden;
  layout_maps(world, [](EntityId) { return true; }, [&]() -> const EntitySet& { return hidden = compute_hidden(world); });
}

// Restricts the layout to the given roots and uses the caller's hidden set as it is, without
// recomputing it.
void run_layout_of(VoskWorld& world, const EntitySet& roots, const EntitySet& hidden) {
  if (roots.empty()) return;
  layout_maps(world, [&](EntityId root) { return roots.contains(root); }, [&]() -> const EntitySet& { return hidden; });
}

float node_font_size(const VoskWorld& world, EntityId entity) {
  const auto* node = world.get<MindMapNode>(entity);
  // A missing node, or a size that is zero, negative, NaN or infinite, falls back to the base
  // size. Infinity is therefore not clamped to the maximum.
  const float size = node != nullptr && node->font_size > 0.0f && std::isfinite(node->font_size)
                         ? node->font_size
                         : components::kBaseFontSize;
  return std::clamp(size, components::kMinFontSize, components::kMaxFontSize);
}

float node_scale(const VoskWorld& world, EntityId entity) {
  return node_font_size(world, entity) / components::kBaseFontSize;
}

float map_scale(float root_font_size) {
  // Takes the raw size without the fallback of node_font_size, so a font size of 0 gives the lower
  // bound of one third.
  return std::clamp(root_font_size / components::kBaseFontSize, 1.0f / 3.0f,
                    components::kMaxFontSize / components::kBaseFontSize);
}

// A transform resolved by the preview wins over the stored one. An entity with neither gets a
// default Transform, so callers always receive a value.
Transform node_visual_transform(const VoskWorld& world, const varkel_core::preview::PreviewState* preview,
                                EntityId entity) {
  if (preview != nullptr) {
    if (auto resolved = preview->resolve_world_transform(world, entity)) return *resolved;
  }
  if (const auto* transform = world.get<Transform>(entity)) return *transform;
  return Transform{};
}

}  // namespace varkel_plugin_mind_map::layout
