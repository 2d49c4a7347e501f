/*
 * Works out a card's measures from its font size and applies them to the card's height, outline
 * and title box. measures_of is the common source: natural_height and target_height build the
 * height from it, and sync_title the box. Heights depend on the title's layout, so the title must
 * be laid out before target_height gives a true result. The world functions write to the card, its
 * box and its transform, and mark title and scale changes dirty.
 */
#include <varkel_plugin_task_card/size.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_task_card/set_if_changed.hpp>

namespace varkel_plugin_task_card::renderer {
namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::OwnerManagedTextBoxHeight;
using varkel_plugin_text::text_box::VerticalAlign;

constexpr float kTitleTolerance = 0.01f;
constexpr float kHeightTolerance = 0.5f;
constexpr varkel_plugin_text::text_box::Rgba kTitleColor{0.1f, 0.12f, 0.16f, 1.0f};

void write_card_shape(VoskWorld& world, EntityId card, float width, float height) {
  set_if_changed(world, card, Geometry::sized(ShapeKind::RoundedRect, width, height, card_corner_radius(width, height)));
  set_if_changed(world, card, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
}

// Whether |a − b| is more than the tolerance, so the write is worth it.
bool off(float a, float b) { return std::fabs(a - b) > kTitleTolerance; }

}  // namespace

// A size of 0.5 or less means automatic, 5% of the width: 17 for a card 340 wide.
float effective_font_size(const TaskCard& card) {
  return card.titleFontSize > 0.5f ? card.titleFontSize : 0.05f * card.width;
}

bool card_has_chips(const TaskCard& card) {
  return card.status || card.assignee || card.startDate || card.endDate;
}

// At font size 17, P is 11.9, stripe 3.4 and title_padding 1.36, while M is 23.8 with chips and T
// is 22.1 with tags. s never falls below 1, so the rows keep some height under a tiny font.
CardMeasures measures_of(const TaskCard& card) {
  CardMeasures m;
  m.F = effective_font_size(card);
  m.s = std::max(m.F, 1.0f);
  m.P = 0.7f * m.F;
  m.stripe = 0.2f * m.F;
  m.M = card_has_chips(card) ? 1.4f * m.s : 0.0f;
  m.T = card.tags.empty() ? 0.0f : 1.3f * m.s;
  m.title_padding = 0.08f * m.F;
  return m;
}

// 1.4 F is the margin P above and below. An empty or unmeasured title counts as one line of height
// F.
float natural_height(float F, float h, float pad, float M, float T) {
  return std::max(h, std::max(F, 1.0f)) + 2.0f * pad + 1.4f * F + M + T;
}

// 0 stands for a missing layout as well as for an empty one.
float title_text_height(const TextBoxContent& box) {
  if (!box.layoutCache) return 0.0f;
  return std::max(box.layoutCache->content_height - 2.0f * box.padding, 0.0f);
}

TitleState title_state(const TextBoxContent* box) {
  if (box == nullptr) return {};
  return {box->padding, box->isEditing, title_text_height(*box)};
}

float target_height(const TaskCard& card, const TitleState& title) {
  const CardMeasures m = measures_of(card);
  const float natural = natural_height(m.F, title.text_height, title.padding, m.M, m.T);
  if (card.collapsedHeight && !title.editing) {
    // The floor leaves room for one line, the margins and both rows. At font size 17 with padding
    // 1.36 and no rows it is 43.52, so a collapsed height of 10 becomes 43.52 and one of 50 stays.
    return std::max(*card.collapsedHeight, 2.0f * title.padding + 2.4f * m.F + m.M + m.T);
  }
  return natural;
}

float card_corner_radius(float width, float height) { return 0.08f * std::min(width, height); }

// Fits the title box to the card but leaves the text of an existing box alone; height_step and
// show_record_title carry text across.
void sync_title(VoskWorld& world, EntityId card) {
  if (world.get<TaskCard>(card) == nullptr) return;
  if (world.get<OwnerManagedTextBoxHeight>(card) == nullptr) world.put(card, OwnerManagedTextBoxHeight{});
  // Fetched only after the put above, which may move the storage.
  const TaskCard* data = world.get<TaskCard>(card);
  const CardMeasures m = measures_of(*data);
  const float bw = std::max(data->width - m.stripe - 2.0f * m.P, 1.0f);
  const float bh = std::max(data->height - m.M - m.T - 2.0f * m.P, 1.0f);
  // The rows lie along the bottom, so the title moves up by half their height, and right by half
  // the stripe. With font size 17 and both rows the offset is (1.7, -22.95).
  const std::pair<float, float> offset{m.stripe / 2.0f, -(m.M + m.T) / 2.0f};
  auto* box = world.get_mut<TextBoxContent>(card);
  if (box == nullptr) {
    TextBoxContent fresh = TextBoxContent(bw).with_text(data->title);
    fresh.fontSize = fresh.baseFontSize = m.F;
    fresh.color = kTitleColor;
    fresh.height = bh;
    fresh.contentOffset = offset;
    fresh.padding = m.title_padding;
    fresh.centered = true;
    fresh.verticalAlign = VerticalAlign::Center;
    fresh.needsLayout = true;
    world.put(card, std::move(fresh));
    return;
  }
  bool changed = false;
  if (box->verticalAlign != VerticalAlign::Center) box->verticalAlign = VerticalAlign::Center, changed = true;
  // The tolerance stops rounding noise from asking for a new layout on every rebuild.
  if (off(box->fontSize, m.F) || off(box->baseFontSize, m.F)) box->fontSize = box->baseFontSize = m.F, changed = true;
  if (off(box->padding, m.title_padding)) box->padding = m.title_padding, changed = true;
  if (off(box->width, bw)) box->width = bw, changed = true;
  if (!box->height || off(*box->height, bh)) box->height = bh, changed = true;
  if (std::hypot(box->contentOffset.first - offset.first, box->contentOffset.second - offset.second) > kTitleTolerance) {
    box->contentOffset = offset;
    changed = true;
  }
  if (!changed) return;
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(card);
}

void sync_title_into_card(VoskWorld& world, EntityId card) {
  auto* data = world.get_mut<TaskCard>(card);
  const auto* box = world.get<TextBoxContent>(card);
  if (data == nullptr || box == nullptr) return;
  std::string text = box->content.to_plain_text();
  if (text != data->title) data->title = std::move(text);
}

void recompute_bounds(VoskWorld& world, EntityId card) {
  auto* data = world.get_mut<TaskCard>(card);
  if (data == nullptr || data->width <= 0.0f) return;
  const float target = target_height(*data, title_state(world.get<TextBoxContent>(card)));
  // Small differences are kept out of the stored height, while the outline takes the exact target.
  if (std::fabs(data->height - target) > kHeightTolerance) data->height = target;
  write_card_shape(world, card, data->width, target);
}

void bake_card_scale(VoskWorld& world, EntityId card) {
  auto* transform = world.get_mut<Transform>(card);
  if (transform == nullptr) return;
  const float sx = transform->scale.x, sy = transform->scale.y;
  // This is a squared distance, so scales within 0.001 of 1 are left as they are.
  if ((sx - 1.0f) * (sx - 1.0f) + (sy - 1.0f) * (sy - 1.0f) < 0.000001f) return;
  // A mirrored card keeps a positive size, and a scale of 0 cannot shrink it to nothing.
  const float ax = std::max(std::fabs(sx), 0.001f), ay = std::max(std::fabs(sy), 0.001f);
  if (auto* data = world.get_mut<TaskCard>(card)) {
    // An automatic size is taken at the width it followed, then scaled once by the mean.
    const float t = effective_font_size(*data);
    data->width *= ax;
    data->height *= ay;
    // The size is now explicit and no longer follows the width: 17 under a scale of (2, 1) becomes
    // 25.5.
    data->titleFontSize = t * (ax + ay) / 2.0f;
    if (data->collapsedHeight) *data->collapsedHeight *= ay;
    write_card_shape(world, card, data->width, data->height);
  }
  // The write above may have moved the storage: look the transform up again.
  world.get_mut<Transform>(card)->scale = {1.0f, 1.0f};
  world.dirty.mark_component_changed<Transform>(card);
  world.dirty.mark_component_changed<TaskCard>(card);
}

// Returns true only if the box's text was replaced. A box being edited is left alone, so typing is
// not lost.
bool show_record_title(VoskWorld& world, EntityId card) {
  const auto* data = world.get<TaskCard>(card);
  auto* box = world.get_mut<TextBoxContent>(card);
  if (data == nullptr || box == nullptr || box->isEditing || box->content.to_plain_text() == data->title) return false;
  box->set_text(data->title);
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(card);
  return true;
}

}  // namespace varkel_plugin_task_card::renderer
