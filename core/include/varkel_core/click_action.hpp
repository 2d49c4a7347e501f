#pragma once
// A ready-made host event that an element (or its click target: a button, a badge, a
// scroll arrow) raises when clicked, and the text scroll that a scroll click turns into.
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::click_action {

using entity::EntityId;
using ui_event::UIEvent;

// Component. Plugins replace it whenever they rebuild the target; it is never stored.
struct ClickAction {
  UIEvent event;
};

// Component: scroll the text element it sits on by delta; the text plugin applies and
// removes it on its next update.
struct TextScrollRequest {
  float delta = 0.0f;
};

// The names of the click actions that elements carry.
namespace kind {
inline constexpr std::string_view kVideoPlay = "video_play";
inline constexpr std::string_view kAudioPlay = "audio_play";
inline constexpr std::string_view kAudioSeek = "audio_seek";
inline constexpr std::string_view kPluginSelectionUpdate = "plugin_selection_update";
// Never raised: the select tool applies it with apply_text_scroll.
inline constexpr std::string_view kTextScroll = "textScroll";
}  // namespace kind

// The event a click on a read-only board raises: a copy of the action's event whose
// payload, when it has one, also carries the pointer in board coordinates ("worldX",
// "worldY") and the entity's Transform origin on screen ("screenX", "screenY"; the pointer
// itself when the entity has no Transform). The component stays, so it can fire again.
[[nodiscard]] UIEvent read_only_click_event(const world::VoskWorld& world, EntityId entity,
                                            const ClickAction& action, Vec2 pointer_world,
                                            Vec2 pointer_screen, float zoom);

// Carries out a "textScroll" action: puts a TextScrollRequest with the payload's "delta"
// (0 when absent or not a number) on the entity its "entity" names. Answers false and
// changes nothing when "entity" is missing, not an id or names no live entity.
bool apply_text_scroll(world::VoskWorld& world, const UIEvent& action);

}  // namespace varkel_core::click_action
