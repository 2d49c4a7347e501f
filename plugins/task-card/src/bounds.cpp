/*
 * Turns handle drags and title edits into card fields, then derives the card's shape and box from
 * them. A drag along one axis is computed here from the title's last layout, while a corner drag
 * has its scale folded in by bake_card_scale when the gesture ends. Title edits pass through the
 * text box first, then into the card's title, and end in recompute_bounds.
 */
#include <varkel_plugin_task_card/bounds.hpp>

#include <algorithm>

#include <varkel_core/components/bounds.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_task_card/components.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/sync.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card::bounds {
namespace {

using components::TaskCard;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;

// Without a font manager nothing is laid out, and the height computed next still rests on the
// previous layout.
void lay_out_title(VoskWorld& world, EntityId entity) {
  if (auto* fonts = text_rules::font_manager(world)) (void)varkel_plugin_text::system::sync_textbox(entity, world, *fonts);
}

}  // namespace

bool TaskCardBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                                         EntityId entity) const {
  auto* card = world.get_mut<TaskCard>(entity);
  if (card == nullptr) return false;
  const float W = bounds.max.x - bounds.min.x, H = bounds.max.y - bounds.min.y;
  const float fs = renderer::effective_font_size(*card);
  const float f = std::max(fs, 1.0f);
  const float chips = card->tags.empty() ? 0.0f : 1.3f * f;
  const float meta = renderer::card_has_chips(*card) ? 1.4f * f : 0.0f;
  const auto* box = world.get<TextBoxContent>(entity);
  const float title = box != nullptr ? renderer::title_text_height(*box) : 0.0f;
  const float gap = box != nullptr ? box->padding : 8.0f;
  const float natural = renderer::natural_height(fs, title, gap, meta, chips);
  // Both axes start from the natural height, so a width drag also ends a collapse.
  float width = card->width, height = natural;
  bool collapsed = false;
  if (axis == ResizeAxis::Width) {
    // 12 font sizes of title, the padding on both sides and the stripe.
    width = std::max(std::max(W, 1.0f), 13.6f * f);
  } else if (axis == ResizeAxis::Height) {
    const float h = std::max(H, 1.0f);
    if (h < natural - 1.0f) {
      // With font size 17, padding 8, no rows and a title 60 high, natural is 99.8 and the floor
      // 56.8: a drag to 40 gives 56.8, one to 99 counts as natural. The inner min keeps rounding
      // from lifting the floor above natural, which std::clamp does not allow.
      height = std::clamp(h, std::min(chips + meta + 2.0f * gap + fs + 1.4f * fs, natural), natural);
      collapsed = true;
    }
  }
  card->width = width;
  card->height = height;
  card->collapsedHeight = collapsed ? std::optional(height) : std::nullopt;
  // Fixes a size that was derived from the width: a card 400 wide keeps its 20 when widened later.
  card->titleFontSize = fs;
  world.dirty.mark_component_changed<TaskCard>(entity);
  world.put(entity, Geometry::sized(ShapeKind::RoundedRect, width, height, renderer::card_corner_radius(width, height)));
  world.put(entity, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
  return true;
}

std::optional<ComponentTypes> TaskCardBoundsProvider::transform_snapshot_components(
    TransformGesture /*gesture*/) const {
  return ComponentTypes{std::string(components::kTaskCardType)};
}

void TaskCardBoundsProvider::finish_transform(VoskWorld& world, EntityId entity, TransformGesture gesture) const {
  if (gesture == TransformGesture::Resize) renderer::bake_card_scale(world, entity);
}

void TaskCardTitleText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  // The base class needs a box to edit. The bounds come last because target_height disregards a
  // collapsed height during editing.
  renderer::sync_title(world, entity);
  TextBoxInlineText::enter_interactive(world, entity, local);
  renderer::recompute_bounds(world, entity);
}

void TaskCardTitleText::exit_interactive(VoskWorld& world, EntityId entity) const {
  TextBoxInlineText::exit_interactive(world, entity);
  renderer::sync_title_into_card(world, entity);
  renderer::recompute_bounds(world, entity);
}

bool TaskCardTitleText::handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const {
  if (!TextBoxInlineText::handle_key_input(world, entity, key)) return false;
  renderer::sync_title_into_card(world, entity);
  // title_text_height reads the last layout, so without this step the card's height would lag
  // behind the typed text.
  lay_out_title(world, entity);
  renderer::recompute_bounds(world, entity);
  return true;
}

}  // namespace varkel_plugin_task_card::bounds
