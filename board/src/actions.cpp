#include <varkel_board/actions.hpp>

#include <fmt/format.h>

#include <varkel_plugin_sticker/components.hpp>
#include <varkel_renderer/host/id_translation.hpp>

namespace varkel_board::actions {

std::string message(const ActionError& error) {
  switch (error.kind) {
    case ActionError::Kind::NoUser: return "nobody is signed in: a reaction needs a user";
    case ActionError::Kind::NoSticker: return fmt::format("no sticky note {} on this board", error.detail);
    case ActionError::Kind::UnknownKind: return fmt::format("no action answers the click action \"{}\"", error.detail);
  }
  return error.detail;
}

std::expected<void, ActionError> toggle_reaction(varkel_renderer::host::RenderHost& host, std::uint64_t sticker,
                                                 std::string_view emoji, std::string_view user_id,
                                                 std::string_view display_name) {
  using varkel_plugin_sticker::components::StickerMarker;
  using varkel_plugin_sticker::components::StickerReactions;
  if (user_id.empty()) return std::unexpected(ActionError{ActionError::Kind::NoUser, {}});
  const auto entity = varkel_renderer::host::id_translation::local_of_wire(host.world, sticker);
  if (!entity || host.world.get<StickerMarker>(*entity) == nullptr) {
    return std::unexpected(ActionError{ActionError::Kind::NoSticker, std::to_string(sticker)});
  }
  const auto before = host.commits.snapshot_entity(*entity);
  if (host.world.get<StickerReactions>(*entity) == nullptr) (void)host.world.insert(*entity, StickerReactions{});
  host.world.get_mut<StickerReactions>(*entity)->toggle_with_name(emoji, user_id, display_name);
  host.world.dirty.mark_component_changed<StickerReactions>(*entity);
  host.commits.commit_entity_change(*entity, before);
  host.request_render();
  return {};
}

std::expected<void, ActionError> apply_click_action(varkel_renderer::host::RenderHost& /*host*/, std::string_view kind,
                                                    const varkel_base::json::Json& /*payload*/) {
  // The table and mind-map kinds add their answers here.
  return std::unexpected(ActionError{ActionError::Kind::UnknownKind, std::string(kind)});
}

}  // namespace varkel_board::actions
