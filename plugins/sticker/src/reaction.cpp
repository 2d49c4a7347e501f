/*
 * Works out where a note's reaction row stands and how it is stacked, for the badge pass and the
 * trigger button alike. Sizes are chosen in screen pixels: ui_scale_for_row shrinks the row to fit
 * the note, and scale / zoom then turns pixels into world units for layout_badges,
 * trigger_position_after_badges and badge_content_layout. Those three must get the same scale and
 * zoom, or the parts drift apart. sync_reaction_z finds the badges and the trigger through the
 * note's StickerReactionLink.
 */
#include <varkel_plugin_sticker/reaction.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_sticker::reaction {
namespace {

using components::StickerReactionLink;
using components::StickerReactions;
using varkel_core::components::OverlayLayer;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;

constexpr float kMinZoom = 0.01f;
constexpr float kReserveTolerance = 0.1f;

// At least 0.01; a value that is not a number becomes 0.01.
float zoom_floor(float zoom) { return std::isnan(zoom) ? kMinZoom : std::fmax(zoom, kMinZoom); }

// Added as unsigned, since overflow of a signed sum is undefined: the largest value plus 1 becomes
// the smallest.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::vector<std::string> users_for_emoji(const VoskWorld& world, EntityId sticker, std::string_view emoji) {
  std::vector<std::string> users;
  const auto* reactions = world.get<StickerReactions>(sticker);
  if (reactions == nullptr) return users;
  for (const auto& entry : reactions->entries) {
    // One name per matching entry, in the entries' order; the user id stands in where the display
    // name is empty.
    if (entry.emoji == emoji) users.push_back(entry.displayName.empty() ? entry.userId : entry.displayName);
  }
  return users;
}

float current_zoom(const VoskWorld& world) {
  // The camera's own zoom comes before the one stored with the hovered entity; with neither, the
  // zoom is 1.
  if (const auto* camera = world.resource<varkel_core::components::runtime_resources::CameraZoom>()) {
    return zoom_floor(camera->value);
  }
  if (const auto* hovered = world.resource<varkel_core::hovered::HoveredEntity>()) return zoom_floor(hovered->zoom);
  return 1.0f;
}

std::optional<EffectiveDims> sticker_effective_dims(const VoskWorld& world, EntityId sticker,
                                                    const varkel_core::preview::PreviewState* preview) {
  using varkel_plugin_shape_element::components::Geometry;
  using varkel_plugin_shape_element::components::ShapeKind;
  const auto* geometry = world.get<Geometry>(sticker);
  if (geometry == nullptr || geometry->kind != ShapeKind::Rect) return std::nullopt;
  // A previewed transform replaces the entity's own one, and with neither the default transform is
  // used. The scale's sign is dropped: a rectangle 200 wide at scale -1.5 counts as 300 wide.
  std::optional<Transform> placed = preview != nullptr ? preview->get_transform(sticker) : std::nullopt;
  if (!placed) {
    if (const auto* own = world.get<Transform>(sticker)) placed = *own;
  }
  const Transform t = placed.value_or(Transform{});
  return EffectiveDims{geometry->a * std::fabs(t.scale.x), geometry->b * std::fabs(t.scale.y), t.position.x,
                       t.position.y};
}

bool is_compact(float width, float height, float zoom) { return std::fmin(width, height) * zoom < kCompactThreshold; }

float badge_width(std::size_t count, bool compact) {
  if (compact) return kCompactBadgeWidth;
  // Two digits need the wider badge: 9 takes the normal one, 10 the wide one.
  return count < 10 ? kBadgeWidth : kWideBadgeWidth;
}

float ui_scale_for_row(const Counts& counts, bool compact, float width, float height, float zoom) {
  // The row's width in pixels at scale 1: the trigger, the badges and one gap per badge, which
  // also covers the gap before the trigger.
  float row = kTriggerWidth;
  for (const auto& [emoji, count] : counts) row += badge_width(count, compact);
  row += kGap * static_cast<float>(counts.size());
  const float avail = std::fmax(width * zoom - kEdgeAllowance, 0.0f);
  const float by_height = std::fmin(std::fmin(height * zoom, avail) / kRowHeightReference, kMaxRowScale);
  const float s = std::fmin(std::fmin(avail / row, by_height), kMaxRowScale);
  // Zero means that no row fits; callers then show neither badges nor trigger. A NaN or an
  // infinite result ends here as well.
  return std::isfinite(s) && s > 0.0f ? s : 0.0f;
}

std::vector<BadgeLayout> layout_badges(const Counts& counts, bool compact, float width, float height, float zoom,
                                       float scale) {
  // World units per row pixel: scale 1 at zoom 2 gives 0.5.
  const float u = scale / zoom;
  const float x0 = -width / 2.0f + kInnerPadding * u;
  const float usable = width - 2.0f * kInnerPadding * u;
  const float y0 = height / 2.0f + kFirstRowOffset * u;
  const float step = (kItemHeight + kGap) * u;
  float cursor = 0.0f;
  float row = 0.0f;
  std::vector<BadgeLayout> out;
  out.reserve(counts.size());
  for (const auto& [emoji, count] : counts) {
    const float w = badge_width(count, compact) * u;
    // A badge wraps only when something already stands in its row, so one wider than the usable
    // width keeps its row instead of leaving an empty one.
    if (cursor > 0.0f && cursor + w > usable) {
      row += step;
      cursor = 0.0f;
    }
    out.push_back({x0 + cursor + w / 2.0f, y0 + row, w, kItemHeight * u});
    cursor += w + kGap * u;
  }
  return out;
}

std::array<float, 2> trigger_position_after_badges(const std::vector<BadgeLayout>& badges, float width, float height,
                                                   float zoom, float scale) {
  const float u = scale / zoom;
  const float x0 = -width / 2.0f + kInnerPadding * u;
  const float half = kTriggerWidth / 2.0f * u;
  if (badges.empty()) return {x0 + half, height / 2.0f + kFirstRowOffset * u};
  const BadgeLayout& last = badges.back();
  // The trigger stays in the last badge's row while its right edge keeps the inner padding;
  // otherwise it opens a row below, at the left.
  const float right = last.x + last.width / 2.0f + kGap * u;
  if (right + kTriggerWidth * u <= width / 2.0f - kInnerPadding * u) return {right + half, last.y};
  return {x0 + half, last.y + last.height / 2.0f + kGap * u + half};
}

BadgeContentLayout badge_content_layout(std::string_view text, bool compact, float icon_size, float font_size,
                                        float zoom, float scale) {
  const float u = scale / zoom;
  // The width is an estimate from the byte count: "12" at font size 10 gives 2 * 10 * 0.62 = 12.4.
  // The box is at least one font size wide, so "5" with 6.2 gets 10.
  const float tw = static_cast<float>(text.size()) * font_size * 0.62f;
  const float box_width = std::isnan(std::fmax(tw, font_size)) ? tw : std::fmax(tw, font_size);
  BadgeContentLayout out{0.0f, 0.0f, 0.0f, 0.0f, box_width, 1.2f * font_size};
  if (compact || text.empty()) return out;
  // Icon, gap and text are centred as one group around the badge's middle; without text the icon
  // alone sits at zero.
  const float left = -(icon_size + kIconTextGap * u + tw) / 2.0f;
  out.icon_x = left + icon_size / 2.0f;
  out.text_x = left + icon_size + kIconTextGap * u;
  out.text_y = 0.36f * font_size;
  return out;
}

std::pair<std::int32_t, std::uint8_t> sticker_z(const VoskWorld& world, EntityId sticker) {
  if (const auto* z = world.get<ZIndex>(sticker)) return {z->value, z->layer};
  return {1, varkel_core::components::z_index::kNormalLayer};
}

void sync_reaction_z(VoskWorld& world, EntityId sticker, bool raised) {
  const auto* link = world.get<StickerReactionLink>(sticker);
  if (link == nullptr) return;
  const auto [z, layer] = sticker_z(world, sticker);
  const ZIndex target = raised ? ZIndex{wrapping_add(z, kRaisedZOffset), kRaisedLayer}
                               : ZIndex{wrapping_add(z, kBadgeZOffset), layer};
  // The ids are gathered before the first insert or removal, so the link is not read while
  // components change.
  std::vector<EntityId> entities;
  for (const auto& [emoji, badge] : link->badges) entities.push_back(badge);
  if (link->trigger_button) entities.push_back(*link->trigger_button);
  // The layer of a z value is re-derived from the layer markers, so a raised badge carries the
  // overlay marker: without it the raised z would land among the board's elements, and every
  // element made while the note is hovered would be stacked above it.
  // The link's ids may name badges already gone: those have nothing to layer.
  for (const EntityId entity : entities) {
    const bool marked = world.get<OverlayLayer>(entity) != nullptr;
    if (raised && !marked) {
      (void)world.insert(entity, OverlayLayer{});
    } else if (!raised && marked) {
      (void)world.remove<OverlayLayer>(entity);
    }
    const auto* current = world.get<ZIndex>(entity);
    if (current == nullptr || *current != target) (void)world.insert(entity, target);
  }
}

void sync_reaction_text_reserve(VoskWorld& world, EntityId sticker) {
  auto* link = world.get_mut<StickerReactionLink>(sticker);
  if (link == nullptr) return;
  link->reaction_text_reserve = 0.0f;
  const float wanted = std::fmax(link->author_text_reserve, 0.0f);
  auto* box = world.get_mut<varkel_plugin_text::components::TextBoxContent>(sticker);
  // Only the author's reserve takes room at the bottom of the text; a new layout is asked for when
  // that room differs by more than the tolerance.
  if (box == nullptr || std::fabs(box->reservedBottom - wanted) <= kReserveTolerance) return;
  box->reservedBottom = wanted;
  box->needsLayout = true;
  world.dirty.mark_component_changed<varkel_plugin_text::components::TextBoxContent>(sticker);
}

void despawn_entity_with_children(VoskWorld& world, EntityId entity) {
  varkel_core::entity_utils::despawn_children(world, entity);
  (void)world.despawn(entity);
}

}  // namespace varkel_plugin_sticker::reaction
