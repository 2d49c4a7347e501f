#pragma once
// While the pointer is on a note (or, with a selection, inside its widened box), the note is
// active: a trigger button for adding a reaction stands after its badges, its reaction
// entities are raised above everything, the badge and the trigger under the pointer are
// tinted, and hovering a badge tells the application who reacted ("reaction_badge_hover",
// {"hide": true} once when the hover ends). Runs the badge pass first, once per frame.
#include <cstdint>
#include <optional>
#include <string>

#include <varkel_core/systems/world_system.hpp>

namespace varkel_plugin_sticker::reaction {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The trigger's look, in design pixels.
inline constexpr float kTriggerIconSize = 22.0f * 0.7f;
inline constexpr std::string_view kTriggerIcon = "mood-smile";

// The trigger after the note's badges, unless the note has one or none fits.
void spawn_trigger_button(VoskWorld& world, EntityId sticker, float zoom);
void despawn_trigger_button(VoskWorld& world, EntityId sticker);
// Grey under the pointer, white elsewhere; only a fill that differs is written.
void update_entity_hover(VoskWorld& world, EntityId entity, float x, float y);

class StickerReactionSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, varkel_core::preview::PreviewState& preview) override;

  [[nodiscard]] std::optional<EntityId> active() const { return active_; }

 private:
  // The note whose badge was last reported hovered, and that badge's emoji.
  std::optional<EntityId> hovered_sticker_;
  std::optional<std::string> hovered_emoji_;
  std::optional<EntityId> active_;
  // The world's change count and the zoom at which the last badge pass left every badge in
  // step: while both hold and no preview moves a note, now or in that pass, the next pass
  // would change nothing.
  std::optional<std::uint64_t> badges_settled_at_;
  float badges_zoom_ = 0.0f;
  bool badges_previewed_ = false;
};

}  // namespace varkel_plugin_sticker::reaction
