#pragma once
// A reaction toggled on a sticky note for the signed-in user: as the application answers a
// pressed reaction badge, and as it toggles an emoji picked for the note.
#include <cstdint>
#include <expected>
#include <string_view>

#include <varkel_editor/host/click_answers.hpp>
#include <varkel_editor/host/render_host.hpp>

namespace varkel_plugin_sticker::answers {

inline constexpr std::string_view kReactionClick = "reaction_click";
inline constexpr std::string_view kReactionBadgeClick = "reaction_badge_click";

// The emoji taken away from the user's reactions on the note of the wire id, or added: one
// commit of the note's record, then a frame. Refused (and nothing changes) without a user id,
// so that signed-out clients never share one anonymous reaction.
[[nodiscard]] std::expected<void, varkel_editor::host::click_answers::AnswerError> toggle_reaction(
    varkel_editor::host::RenderHost& host, std::uint64_t sticker, std::string_view emoji,
    const varkel_editor::host::click_answers::Asker& asker);

// The answer to a pressed badge: its "sticker_id" and "emoji" toggled for the asker.
void register_into(varkel_editor::host::click_answers::ClickAnswers& answers);

}  // namespace varkel_plugin_sticker::answers
