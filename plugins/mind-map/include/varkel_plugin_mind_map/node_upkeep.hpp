#pragma once
// What a node entity carries beside its MindMapNode and keeps in step with it: its label (the
// entity's own text box), its tinted body (shape-element primitives), its box and the
// Follower link to its parent. Each operation stops quietly when the node has lost its
// MindMapNode; every write compares first, so a settled node records no change.
#include <array>
#include <string_view>

#include <varkel_core/world.hpp>
#include <varkel_plugin_mind_map/components.hpp>

namespace varkel_plugin_mind_map::node_upkeep {

using components::EntityId;
using varkel_core::world::VoskWorld;

// The label's colour when it is made.
inline constexpr std::array<float, 4> kLabelColor{0.1f, 0.12f, 0.16f, 1.0f};
// The label box sits this far inside the node on each side at scale 1 (44 in all), and
// leaves this much of the height to the body.
inline constexpr float kLabelInset = 22.0f;
inline constexpr float kExtraHeight = 20.0f;

// Three channels in 0..1 from "#abc", "abc", "#aabbcc" (blanks around and any number of
// leading "#" allowed); any other text gives (0.49, 0.36, 1.0) as a whole.
[[nodiscard]] std::array<float, 3> parse_rgb(std::string_view text);

// Creates or updates the label: the title as text (unless it is edited), the box from the
// node's size, the font size from the node's scale, centred; spans lose their own sizes.
void sync_label(VoskWorld& world, EntityId node);
// Whether the label's content changed since the last call; the first call only records it.
bool label_content_changed(VoskWorld& world, EntityId node);
// The body: a rounded rectangle of the node's size with the shape's corner radius, a pale
// tint of the branch colour and an outline in it; transparent for "none" and while the
// label is edited in the overlay.
void sync_node_body(VoskWorld& world, EntityId node);
// Despawns the pieces the label's layout made; the label stays.
void hide_node_text(VoskWorld& world, EntityId node);
// A child follows its parent; a root follows nothing.
void sync_follower(VoskWorld& world, EntityId node);

}  // namespace varkel_plugin_mind_map::node_upkeep
