#pragma once
// A node is as large as its label: as wide as its widest line (within 60 to 360 at scale 1)
// and as high as its laid-out text, plus the body's insets. While the label is edited the
// node does not shrink by a few units at a time, and in a horizontal map it keeps the edge
// that faces its parent in place.
#include <varkel_core/world.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_mind_map::sizing {

using components::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text_element::font_manager::FontManager;

inline constexpr float kMinWidth = 60.0f;
inline constexpr float kMaxWidth = 360.0f;
inline constexpr float kExtraWidth = 2.0f;
// A shrink this small is ignored while the label is edited.
inline constexpr float kEditShrinkSlack = 3.0f;
// A size change this small is not written back.
inline constexpr float kWriteTolerance = 0.5f;

// The world's font manager; none in worlds without one.
[[nodiscard]] FontManager* font_manager(const VoskWorld& world);

// The height from the label's laid-out content (no change mark: the callers mark).
void recompute_height(VoskWorld& world, EntityId node);
// Width from the label's widest line, then the height; lays the label out.
void recompute_size(VoskWorld& world, EntityId node, FontManager& fonts);
// recompute_size with a font manager, else recompute_height; then the body.
void recompute_bounds(VoskWorld& world, EntityId node);

}  // namespace varkel_plugin_mind_map::sizing
