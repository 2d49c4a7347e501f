/*
 * Finds a card's text child and copies its content back into the card. Card and text box each hold
 * the text; sync_active_text_into_card brings the card up to date and marks it changed only when
 * something differed. A card without a text child gives no position or transform.
 */
#include <varkel_plugin_flip_card/handover.hpp>

#include <cmath>

#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_flip_card/components.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_flip_card::handover {
namespace {

using components::FlipCard;
using components::FlipCardFace;
using components::FlipCardOwned;
using components::FlipCardTextFace;
using components::Side;
using varkel_base::json::Json;
using varkel_core::components::Transform;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::AutoFitMode;

// The card's font size follows the text box's only past this much.
constexpr float kFontTolerance = 0.1f;

}  // namespace

// Walks all owned children in the world and keeps the first match, so the cost grows with the
// number of cards.
std::optional<EntityId> owned_child(const VoskWorld& world, EntityId card) {
  std::optional<EntityId> found;
  world.each<FlipCardOwned>([&](EntityId child, const FlipCardOwned& owned) {
    if (!found && owned.card == card && owned.role == components::role::kText) found = child;
  });
  return found;
}

void sync_active_text_into_card(VoskWorld& world, EntityId card) {
  const auto child = owned_child(world, card);
  if (!child) return;
  const auto* box = world.get<TextBoxContent>(*child);
  if (box == nullptr) return;
  Json blocks = varkel_plugin_text::blocks_json::serialize_blocks(box->content.blocks);
  const bool fit = box->autoFit == AutoFitMode::ShrinkToFit;
  const float size = box->fontSize;
  const auto* tag = world.get<FlipCardTextFace>(*child);
  auto* value = world.get_mut<FlipCard>(card);
  if (value == nullptr) return;
  // During a flip activeSide already names the new face while the child still holds the old one's
  // text. Without the tag, front text would land on the back.
  const Side side = tag != nullptr ? tag->side : value->activeSide;
  bool changed = false;
  FlipCardFace& face = value->face(side);
  if (!varkel_base::json::strict_equal(face.blocks, blocks)) face.blocks = std::move(blocks), changed = true;
  if (value->autoFit != fit) value->autoFit = fit, changed = true;
  // Checked after autoFit is updated, because a fitted size must not replace the card's own. From
  // 24, a box size of 24.05 is ignored and 25 is taken.
  if (!value->autoFit && std::fabs(value->fontSize - size) > kFontTolerance) value->fontSize = size, changed = true;
  if (changed) world.dirty.mark_component_changed<FlipCard>(card);
}

std::optional<Vec2> text_local_position(const VoskWorld& world, EntityId card) {
  const auto child = owned_child(world, card);
  if (!child) return std::nullopt;
  const auto* transform = world.get<Transform>(*child);
  if (transform == nullptr) return std::nullopt;
  return transform->position;
}

std::optional<Transform> text_world_transform(const VoskWorld& world, EntityId card) {
  const auto child = owned_child(world, card);
  if (!child) return std::nullopt;
  return varkel_core::world_transform::resolve_world_transform(world, *child);
}

}  // namespace varkel_plugin_flip_card::handover
