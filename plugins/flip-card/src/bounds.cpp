/*
 * Resizes a card by writing new side lengths into its FlipCard, and passes in-place editing on
 * from the card to its text child. Each editing call looks up the child, shifts a local point into
 * the child's frame and lets TextBoxInlineText act there. Starting an edit first stores the card
 * as FlipCardCommitted; ending it, or a key the text box takes, copies the child's text back into
 * the card.
 */
#include <varkel_plugin_flip_card/bounds.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_flip_card/components.hpp>
#include <varkel_plugin_flip_card/handover.hpp>
#include <varkel_plugin_flip_card/factory.hpp>
#include <varkel_plugin_flip_card/render_plugin.hpp>

namespace varkel_plugin_flip_card::bounds {
namespace {

using components::FlipCard;
using components::FlipCardCommitted;

// A point in the card's frame moved into its text child's.
std::optional<Vec2> in_child(const VoskWorld& world, EntityId card, std::optional<Vec2> point) {
  if (!point) return std::nullopt;
  // Only an offset is taken off: with the child at (0, 40), the card point (10, 50) becomes (10,
  // 10). Without a known position the point passes unchanged.
  const Vec2 offset = handover::text_local_position(world, card).value_or(Vec2{0.0f, 0.0f});
  return Vec2{point->x - offset.x, point->y - offset.y};
}

// Editing begins: what a text commit starts from until the next one.
void remember_committed(VoskWorld& world, EntityId card) {
  // Runs before the text box opens, so the copy predates the first typed key.
  if (const auto* value = world.get<FlipCard>(card)) world.put(card, FlipCardCommitted{*value});
}

}  // namespace

bool FlipCardBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis /*axis*/,
                                                         VoskWorld& world, EntityId entity) const {
  auto* card = world.get_mut<FlipCard>(entity);
  if (card == nullptr) return false;
  // Clamped before the comparison below: a 120 wide card dragged to 90 gives 120 again, which
  // counts as no change in width.
  const float width = std::max(bounds.max.x - bounds.min.x, kMinResize);
  const float height = std::max(bounds.max.y - bounds.min.y, kMinResize);
  if (std::fabs(width - card->width) <= 0.1f && std::fabs(height - card->height) <= 0.1f) return false;
  card->width = width;
  card->height = height;
  world.dirty.mark_component_changed<FlipCard>(entity);
  // Centred on the card's origin, whatever the place of `bounds`: 300 by 420 gives (-150, -210) to
  // (150, 210).
  world.put(entity, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
  return true;
}

std::optional<ComponentTypes> FlipCardBoundsProvider::transform_snapshot_components(TransformGesture gesture) const {
  // An empty list rather than nullopt; the other gestures name the card's record, which holds the
  // width and height.
  if (gesture == TransformGesture::MoveOrRotate) return ComponentTypes{};
  return ComponentTypes{std::string(components::kFlipCardType)};
}

void FaceText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  const auto child = renderer::ensure_text_child(world, entity);
  // A cover face ends here, before any committed copy is stored.
  if (!child) return;
  remember_committed(world, entity);
  TextBoxInlineText::enter_interactive(world, *child, in_child(world, entity, local));
}

void FaceText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                   std::optional<Vec2> world_point) const {
  const auto child = renderer::ensure_text_child(world, entity);
  if (!child) return;
  remember_committed(world, entity);
  TextBoxInlineText::handle_double_click(world, *child, in_child(world, entity, local), world_point);
}

void FaceText::exit_interactive(VoskWorld& world, EntityId entity) const {
  const auto child = handover::owned_child(world, entity);
  if (!child) return;
  // The text box finishes first, so the copy into the card takes the child as that leaves it.
  TextBoxInlineText::exit_interactive(world, *child);
  handover::sync_active_text_into_card(world, entity);
}

bool FaceText::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  const auto child = handover::owned_child(world, entity);
  // A key the text box refuses returns false and leaves the card untouched.
  if (!child || !TextBoxInlineText::handle_key_input(world, *child, key)) return false;
  handover::sync_active_text_into_card(world, entity);
  return true;
}

void FaceText::start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  if (const auto child = handover::owned_child(world, entity)) {
    // The dereference holds because in_child returns nothing only when given no point.
    TextBoxInlineText::start_drag_selection(world, *child, *in_child(world, entity, point));
  }
}

void FaceText::update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  if (const auto child = handover::owned_child(world, entity)) {
    TextBoxInlineText::update_drag_selection(world, *child, *in_child(world, entity, point));
  }
}

void FaceText::end_drag_selection(VoskWorld& world, EntityId entity) const {
  if (const auto child = handover::owned_child(world, entity)) TextBoxInlineText::end_drag_selection(world, *child);
}

}  // namespace varkel_plugin_flip_card::bounds
