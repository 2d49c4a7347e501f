#pragma once
// The edits the map's controls ask for, worked out from the world and returned as commands:
// nothing here changes the world, the caller applies the commands as one commit and lays
// the map out again.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_mind_map/components.hpp>

namespace varkel_plugin_mind_map::actions {

// The click actions of a map's controls.
namespace kind {
inline constexpr std::string_view kMindmapToggleCollapse = "mindmap_toggle_collapse";
inline constexpr std::string_view kMindmapAddChild = "mindmap_add_child";
inline constexpr std::string_view kMindmapAddSibling = "mindmap_add_sibling";
inline constexpr std::string_view kMindmapAddBranch = "mindmap_add_branch";
}  // namespace kind

using components::EntityId;
using components::MindMapNode;
using varkel_base::json::Json;
using varkel_core::world::VoskWorld;
using varkel_core::world_command::WorldCommand;

// Every node's children in query order, built once for a pass that asks about many nodes.
using ChildIndex = boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>>;
[[nodiscard]] ChildIndex child_index(const VoskWorld& world);

// The nodes whose parent is `node`, in query order, each with a copy of its MindMapNode.
[[nodiscard]] std::vector<std::pair<EntityId, MindMapNode>> children_of(const VoskWorld& world, EntityId node);

// How many nodes lie below `node` at any depth. Each node is counted once, so a parent chain
// that loops back on itself ends.
[[nodiscard]] std::size_t descendant_count(const ChildIndex& index, EntityId node);
[[nodiscard]] std::size_t descendant_count(const VoskWorld& world, EntityId node);

// The node's "mindmap.node" record with its own title, (0, 0) without a Transform and no
// "zIndex"; none without a MindMapNode.
[[nodiscard]] std::optional<Json> node_json(const VoskWorld& world, EntityId node);

// One "spawn" command of a new child of `node` (nothing when `node` is no map node): on the
// requested side only under a root, at `order` when `explicit_order` is set (the caller
// shifts the later siblings), placed where the layout will put it in an automatic map.
[[nodiscard]] std::vector<WorldCommand> spawn_child_under(const VoskWorld& world, EntityId node,
                                                          std::optional<components::Side> side, bool explicit_order,
                                                          std::int32_t order);

// The commands of one control's click action on `node` ("mindmap_add_child",
// "mindmap_add_sibling", "mindmap_add_branch", "mindmap_toggle_collapse"; `side` is the
// payload's); empty when the action asks for nothing or the kind is none of these.
[[nodiscard]] std::vector<WorldCommand> click_commands(const VoskWorld& world, std::string_view kind, EntityId node,
                                                       std::optional<components::Side> side);

}  // namespace varkel_plugin_mind_map::actions
