/*
 * Keeps the drawn layers of sticker stacks in step with their notes and with the pointer. In a
 * frame, hovered_stack names the stack under the pointer, scan_animations collects the stacks
 * whose curl has not settled, and visit_stack handles one of them with the time from frame_step. A
 * visit lays out the title if needed, moves the curl and rebuilds the layers when the curl, size
 * or colour differs enough from what was last applied. That last applied state is kept in the
 * stack's animation component.
 */
#include "stack_upkeep.hpp"

#include <algorithm>
#include <cmath>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_sticker/bounds.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_sticker/upkeep.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>

#include "inserts.hpp"

namespace varkel_plugin_sticker::stack_upkeep {
namespace {

using components::StickerStack;
using components::StickerStackAnimation;
using components::StickerStackMarker;
using components::StickerStackVisualLink;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;

constexpr float kMovingLow = 0.001f;
constexpr float kMovingHigh = 0.999f;
constexpr float kAwayFromTarget = 0.002f;
// Smaller than kMovingLow and kAwayFromTarget, so a curl this close to its target has already
// dropped out of both tests.
constexpr float kSnap = 0.0005f;
constexpr float kUnchanged = 0.001f;

constexpr ShapeColor kCardColour{1.0f, 1.0f, 1.0f, 0.98f};
constexpr ShapeColor kCardEdge{0.86f, 0.87f, 0.9f, 1.0f};
constexpr ShapeColor kStripColour{0.25f, 0.19f, 0.04f, 0.0f};
constexpr ShapeColor kBodyShade{0.58f, 0.46f, 0.1f, 1.0f};
constexpr ShapeColor kBandShade{0.48f, 0.38f, 0.08f, 1.0f};
constexpr float kCardStroke = 1.4f;

Transform placed_at(float y) {
  Transform transform;
  transform.position = {0.0f, y};
  return transform;
}

// The curl moved one frame toward the pointer's side; whether the layers must follow.
bool step_animation(VoskWorld& world, EntityId stack, bool hovered, float dt, float w, float h,
                    const std::string& colour) {
  auto* animation = world.get_mut<StickerStackAnimation>(stack);
  // Without an animation component there is no applied state to compare with, so the layers are
  // rebuilt on each visit.
  if (animation == nullptr) return true;
  const float target = hovered ? 1.0f : 0.0f;
  const float rate = hovered ? kHoverRate : kLeaveRate;
  // An exponential approach, which makes the motion depend on elapsed time rather than on the
  // number of frames. Where rate * dt is 0.1 and kMaxStep does not cut in, the curl goes from 0 to
  // 0.095 and then 0.181, the same as one step of 0.2.
  const float step = std::fmin(1.0f - std::exp(-rate * dt), kMaxStep);
  const float before = animation->progress;
  animation->progress += step * (target - animation->progress);
  // Each step closes only a share of the gap, so without this snap the curl would creep on and
  // scan_animations would keep listing the stack.
  if (std::fabs(target - animation->progress) <= kSnap) animation->progress = target;
  // The sheet's curl is read by prepare: a moved curl must reach it.
  if (animation->progress != before) world.dirty.mark_component_changed<StickerStackAnimation>(stack);
  // The comparison is with the last applied values, not the last frame's, so steps too small to
  // count alone add up until they cause a rebuild.
  if (std::fabs(animation->progress - animation->applied_progress) <= kUnchanged &&
      std::fabs(w - animation->applied_width) <= kUnchanged && std::fabs(h - animation->applied_height) <= kUnchanged &&
      colour == animation->applied_color) {
    return false;
  }
  // Recorded only when returning true, on which visit_stack rebuilds; storing them otherwise would
  // lose pending changes.
  animation->applied_progress = animation->progress;
  animation->applied_width = w;
  animation->applied_height = h;
  animation->applied_color = colour;
  return true;
}

// The top sheet is drawn by the sheet shader alone: no shape of its own.
void update_sheet(VoskWorld& world, EntityId sheet, EntityId stack) {
  inserts::insert_quietly(world, sheet, Parent{stack});
  inserts::insert_quietly(world, sheet, placed_at(0.0f));
  // Between the body at 2 and the band at 4.
  inserts::insert_quietly(world, sheet, LocalZ{3});
  inserts::remove_if_present<Geometry>(world, sheet);
  inserts::remove_if_present<Fill>(world, sheet);
  inserts::remove_if_present<Shadow>(world, sheet);
  inserts::remove_if_present<BoundingBox>(world, sheet);
  inserts::remove_if_present<Stroke>(world, sheet);
}

void rebuild(VoskWorld& world, EntityId stack, float w, float h, const std::string& colour) {
  std::array<EntityId, 5> visuals{};
  for (std::size_t k = 0; k < visuals.size(); ++k) visuals[k] = upkeep::ensure_stack_visual_child(world, stack, k);
  const ShapeColor base = colors::parse_hex_color(colour);
  const ShapeColor body = colors::mix_shape_color(base, kBodyShade, 0.3f);
  const ShapeColor band = colors::mix_shape_color(base, kBandShade, 0.34f);
  const float card_height = h + 0.11f * h + 0.3f * h + 0.14f * h;
  // The same card as in the bounds code, here relative to the note's centre: for h = 200 it is 310
  // tall and centred at -27, so it runs from -182 to 128. If the two disagree, clicks and
  // selection no longer match what is drawn.
  upkeep::update_stack_visual_child(world, visuals[0], stack,
                                    Geometry::sized(ShapeKind::RoundedRect, 1.28f * w, card_height, std::fmin(w, h) * 0.1f),
                                    -(0.11f * h + 0.3f * h - 0.14f * h) / 2.0f, kCardColour, std::nullopt, 0);
  inserts::insert_quietly(world, visuals[0], Stroke{kCardEdge, kCardStroke});
  // Centred at 0.495 h and 0.04 h tall, it reaches to 0.515 h, a little past the note's lower edge
  // at 0.5 h.
  upkeep::update_stack_visual_child(world, visuals[1], stack, Geometry::sized(ShapeKind::Rect, 0.66f * w, 0.04f * h),
                                    0.495f * h, kStripColour, std::nullopt, 1);
  upkeep::update_stack_visual_child(world, visuals[2], stack, Geometry::sized(ShapeKind::Rect, w, 0.84f * h), 0.5f,
                                    body, std::nullopt, 2);
  update_sheet(world, visuals[3], stack);
  // Covers 0.38 h to 0.48 h, overlapping the lower end of the body, which stops near 0.42 h.
  upkeep::update_stack_visual_child(world, visuals[4], stack, Geometry::sized(ShapeKind::Rect, w, 0.1f * h), 0.43f * h,
                                    band, std::nullopt, 4);
  inserts::remove_if_present<varkel_core::click_action::ClickAction>(world, stack);
}

}  // namespace

std::optional<EntityId> hovered_stack(const VoskWorld& world) {
  const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>();
  if (hovered == nullptr || !hovered->entity || world.get<StickerStackMarker>(*hovered->entity) == nullptr) {
    return std::nullopt;
  }
  return hovered->entity;
}

// Adds to visits without duplicates, so entries already put there by the caller are kept and not
// repeated. The result tells whether any curl is still clearly away from its target.
bool scan_animations(const VoskWorld& world, std::optional<EntityId> hovered, std::vector<EntityId>& visits) {
  if (hovered && std::ranges::find(visits, *hovered) == visits.end()) visits.push_back(*hovered);
  bool animating = false;
  world.each<StickerStackMarker, StickerStackAnimation>(
      [&](EntityId stack, const StickerStackMarker&, const StickerStackAnimation& animation) {
        // With nothing hovered the comparison is false for each stack, so all of them head for 0.
        const float target = stack == hovered ? 1.0f : 0.0f;
        // A sheet left fully curled is not in motion, yet must flatten: every sheet away from
        // its target is visited until it settles there.
        const bool moving = animation.progress > kMovingLow && animation.progress < kMovingHigh;
        if ((moving || animation.progress != target) && std::ranges::find(visits, stack) == visits.end()) {
          visits.push_back(stack);
        }
        // A looser test than the one for visiting: a curl at 0.0015 heading for 0 is still
        // visited, but does not count as animating.
        animating = animating || std::fabs(animation.progress - target) > kAwayFromTarget;
      });
  return animating;
}

float frame_step(const VoskWorld& world) {
  const auto* delta = world.resource<varkel_core::components::runtime_resources::FrameDeltaSeconds>();
  // A frame of half a second counts as 1/45, so a stall does not make the curl jump, and a delta
  // of zero still moves it by 1/240. Without the resource, 1/60 is assumed.
  return std::clamp(delta != nullptr ? delta->value : 1.0f / 60.0f, 1.0f / 240.0f, 1.0f / 45.0f);
}

void visit_stack(VoskWorld& world, EntityId stack, std::optional<EntityId> hovered, float dt,
                 varkel_plugin_text_element::font_manager::FontManager* fonts) {
  // Without fonts the title is skipped, and its needsLayout flag stays set for a later visit.
  if (const auto title = bounds::find_stack_title_child(world, stack); title && fonts != nullptr) {
    if (const auto* box = world.get<TextBoxContent>(*title); box != nullptr && box->needsLayout) {
      (void)varkel_plugin_text::system::sync_textbox(*title, world, *fonts);
    }
  }
  const auto* note = world.get<StickerStack>(stack);
  if (note == nullptr) return;
  // The floor affects only what is drawn; the size stored in the note stays as it is.
  const float w = std::fmax(note->width, components::kMinStackDrawSize);
  const float h = std::fmax(note->height, components::kMinStackDrawSize);
  // Taken as a copy because rebuild changes the world while still using the colour.
  const std::string colour = note->color;
  if (step_animation(world, stack, stack == hovered, dt, w, h, colour)) rebuild(world, stack, w, h, colour);
}

}  // namespace varkel_plugin_sticker::stack_upkeep
