/*
 * Answers reaction clicks on sticky notes. A badge click's payload is checked and reduced to a
 * note id and an emoji, which go on to the toggle; that finds the local note, flips the asker's
 * reaction and commits the change. Refusals come back as errors before the world is changed.
 */
#include <varkel_plugin_sticker/answers.hpp>

#include <string>

#include <varkel_plugin_sticker/components.hpp>
#include <varkel_editor/host/id_translation.hpp>

namespace varkel_plugin_sticker::answers {

namespace click_answers = varkel_editor::host::click_answers;
using click_answers::AnswerError;

std::expected<void, AnswerError> toggle_reaction(varkel_editor::host::RenderHost& host, std::uint64_t sticker,
                                                 std::string_view emoji, const click_answers::Asker& asker) {
  using components::StickerMarker;
  using components::StickerReactions;
  // Reactions are kept per user id, so an asker without one is refused before the note is even
  // looked up.
  if (asker.user_id.empty()) return std::unexpected(AnswerError{AnswerError::Kind::NoUser, std::string(kReactionClick), {}});
  const auto entity = varkel_editor::host::id_translation::local_of_wire(host.world, sticker);
  if (!entity || host.world.get<StickerMarker>(*entity) == nullptr) {
    return std::unexpected(AnswerError{AnswerError::Kind::NoTarget, std::string(kReactionClick),
                                       "sticky note " + std::to_string(sticker)});
  }
  // The snapshot has to come before the insert below: taken later, it would already hold the empty
  // reactions component and the commit would compare against the wrong state.
  const auto before = host.commits.snapshot_entity(*entity);
  if (host.world.get<StickerReactions>(*entity) == nullptr) (void)host.world.insert(*entity, StickerReactions{});
  host.world.get_mut<StickerReactions>(*entity)->toggle_with_name(emoji, asker.user_id, asker.display_name);
  host.world.dirty.mark_component_changed<StickerReactions>(*entity);
  host.commits.commit_entity_change(*entity, before);
  host.request_render();
  return {};
}

void register_into(click_answers::ClickAnswers& answers) {
  answers.add(kReactionBadgeClick,
              [](varkel_editor::host::RenderHost& host, const varkel_base::json::Json& payload,
                 const click_answers::Asker& asker) -> std::expected<void, AnswerError> {
                // A payload that is not an object yields end() for both keys, so the test below
                // refuses it without dereferencing anything. An id of -3 or "12" is refused too.
                const auto id = payload.is_object() ? payload.find("sticker_id") : payload.end();
                const auto emoji = payload.is_object() ? payload.find("emoji") : payload.end();
                if (id == payload.end() || !id->is_number_unsigned() || emoji == payload.end() || !emoji->is_string()) {
                  return std::unexpected(
                      AnswerError{AnswerError::Kind::NoTarget, std::string(kReactionBadgeClick), "sticky note"});
                }
                return toggle_reaction(host, id->get<std::uint64_t>(), emoji->get<std::string>(), asker);
              });
}

}  // namespace varkel_plugin_sticker::answers
