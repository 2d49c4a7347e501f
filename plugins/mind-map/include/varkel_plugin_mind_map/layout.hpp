#pragma once
// The two-sided tree layout of automatic maps, the set of nodes hidden under collapsed
// ancestors, a node's font scale and the transform it is drawn under. Nothing here keeps
// state between calls.
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_mind_map/components.hpp>

namespace varkel_plugin_mind_map::layout {

using components::EntityId;
using varkel_core::world::VoskWorld;

// Gaps of the layout at scale 1: from a parent's edge to its children's along the primary
// axis, and between neighbouring subtrees along the secondary axis.
inline constexpr float kLevelGap = 150.0f;
inline constexpr float kSiblingGap = 30.0f;
inline constexpr float kMinLayoutScale = 0.01f;

using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

struct LayoutNode {
  std::vector<std::size_t> children;  // indices, in display order
  EntityId entity;
  std::pair<float, float> size;  // width, height
  bool collapsed = false;
  std::optional<components::Side> side;
};

struct Placement {
  EntityId entity;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// One placement per node in index order, in world coordinates of the node centres. Nodes
// never placed (under a collapsed node, or not reachable from the root) stay at (0, 0).
// Works without recursion and computes each subtree's extent once, so a chain of any depth
// lays out in linear time.
[[nodiscard]] std::vector<Placement> layout_tree_scaled(const std::vector<LayoutNode>& nodes, std::size_t root,
                                                        components::LayoutDirection direction, float rx, float ry,
                                                        float scale);

// Lays out every map whose root is automatic and writes the positions that moved by more
// than 0.5 (marking Transform); hidden nodes and nodes whose label is edited stay.
void run_layout(VoskWorld& world);
// The same for the maps of these roots only, with the hidden set known to the caller.
void run_layout_of(VoskWorld& world, const EntitySet& roots, const EntitySet& hidden);

// The nodes that have a collapsed ancestor. A parent chain that loops ends its walk.
[[nodiscard]] EntitySet compute_hidden(const VoskWorld& world);

// The node's font size when it is above 0 and finite, else 18; within 6..4096.
[[nodiscard]] float node_font_size(const VoskWorld& world, EntityId entity);
[[nodiscard]] float node_scale(const VoskWorld& world, EntityId entity);
// The scale a map is laid out at from its root's font size: within 1/3..4096/18.
[[nodiscard]] float map_scale(float root_font_size);

// The preview's transform of the entity while one is active, else its Transform, else the
// identity.
[[nodiscard]] varkel_core::components::Transform node_visual_transform(const VoskWorld& world,
                                                                       const varkel_core::preview::PreviewState* preview,
                                                                       EntityId entity);

}  // namespace varkel_plugin_mind_map::layout
