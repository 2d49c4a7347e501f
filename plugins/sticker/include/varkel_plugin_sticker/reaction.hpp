#pragma once
// What is drawn for a note's reactions and how it is placed: who reacted with an emoji, the
// zoom and the note's size as drawn, the scale of the row of badges under the note, each
// badge's place, the trigger button's place after them, and the layout inside a badge; the
// z order of the reaction entities and the room the note's text keeps free at its bottom.
// Sizes are design pixels turned into world units by u = s / zoom, s the row scale.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>

namespace varkel_plugin_sticker::reaction {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using Counts = std::vector<std::pair<std::string, std::size_t>>;

inline constexpr float kItemHeight = 40.0f;
inline constexpr float kTriggerWidth = 40.0f;
inline constexpr float kCompactBadgeWidth = 40.0f;
inline constexpr float kBadgeWidth = 62.0f;
inline constexpr float kWideBadgeWidth = 70.0f;  // counts of 10 and more
inline constexpr float kCornerRadius = 10.0f;
inline constexpr float kGap = 8.0f;
inline constexpr float kInnerPadding = 6.0f;
inline constexpr float kFirstRowOffset = 10.0f;
inline constexpr float kIconSize = 32.0f * 0.92f;
inline constexpr float kCountFontSize = 20.0f;
inline constexpr float kIconTextGap = 4.0f;
inline constexpr float kCompactThreshold = 200.0f;  // screen pixels
inline constexpr float kMaxRowScale = 0.8f;
inline constexpr float kRowHeightReference = 96.0f;  // screen pixels
inline constexpr float kEdgeAllowance = 12.0f;       // screen pixels
inline constexpr std::int32_t kBadgeZOffset = 2;
inline constexpr std::int32_t kRaisedZOffset = 10000;
inline constexpr std::uint8_t kRaisedLayer = 2;
// A badge's own fill, which the hover tint replaces while its note is active.
inline constexpr varkel_plugin_shape_element::components::ShapeColor kBadgeFill{0.94f, 0.95f, 1.0f, 1.0f};

// Who reacted with the emoji, in entry order: each display name, or the user id without one.
[[nodiscard]] std::vector<std::string> users_for_emoji(const VoskWorld& world, EntityId sticker, std::string_view emoji);

// The camera's zoom, else the hover's, at least 0.01; 1 without either.
[[nodiscard]] float current_zoom(const VoskWorld& world);

// A note's size as drawn (its rectangle under the preview's or its own scale) and centre.
struct EffectiveDims {
  float width = 0.0f;
  float height = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const EffectiveDims&, const EffectiveDims&) = default;
};
// None without a rectangle geometry.
[[nodiscard]] std::optional<EffectiveDims> sticker_effective_dims(const VoskWorld& world, EntityId sticker,
                                                                  const varkel_core::preview::PreviewState* preview);

// A note is compact when its shorter side is below 200 screen pixels: its badges show the
// emoji only.
[[nodiscard]] bool is_compact(float width, float height, float zoom);
// A badge's width in design pixels.
[[nodiscard]] float badge_width(std::size_t count, bool compact);
// The row scale: the badges and the trigger fit in one row inside the note's width, no
// higher than the note allows, at most 0.8; 0 when nothing fits.
[[nodiscard]] float ui_scale_for_row(const Counts& counts, bool compact, float width, float height, float zoom);

// A badge's centre relative to the note's centre, and its size, in world units.
struct BadgeLayout {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const BadgeLayout&, const BadgeLayout&) = default;
};
[[nodiscard]] std::vector<BadgeLayout> layout_badges(const Counts& counts, bool compact, float width, float height,
                                                     float zoom, float scale);
// The trigger button's centre relative to the note's centre: after the last badge, or at
// the start of a new row when that row is full.
[[nodiscard]] std::array<float, 2> trigger_position_after_badges(const std::vector<BadgeLayout>& badges, float width,
                                                                 float height, float zoom, float scale);

// Inside a badge, relative to its centre: the icon's place, the count text's start on its
// baseline, and the text's box.
struct BadgeContentLayout {
  float icon_x = 0.0f;
  float icon_y = 0.0f;
  float text_x = 0.0f;
  float text_y = 0.0f;
  float text_width = 0.0f;
  float text_height = 0.0f;
  friend bool operator==(const BadgeContentLayout&, const BadgeContentLayout&) = default;
};
[[nodiscard]] BadgeContentLayout badge_content_layout(std::string_view text, bool compact, float icon_size,
                                                      float font_size, float zoom, float scale);

// The entries' fingerprint: each emoji, user id and display name, in order.
[[nodiscard]] std::uint64_t reactions_fingerprint(const components::StickerReactions& reactions);

// One badge per distinct emoji under every note with reactions, showing the emoji and its
// count, clickable ("reaction_badge_click"); rebuilt when a note moved, the zoom changed or
// its entries changed, and removed with the note. Runs once per frame.
void sync_all_persistent_badges(VoskWorld& world, const varkel_core::preview::PreviewState* preview, float zoom);

// The note's z value and layer; (1, the normal layer) without a ZIndex.
[[nodiscard]] std::pair<std::int32_t, std::uint8_t> sticker_z(const VoskWorld& world, EntityId sticker);
// The badges and the trigger just above the note, or raised above everything (layer 2) while
// the note is active; only what differs is written.
void sync_reaction_z(VoskWorld& world, EntityId sticker, bool raised);
// Reactions take no room from the text: the text box keeps free only what the author label
// asks for.
void sync_reaction_text_reserve(VoskWorld& world, EntityId sticker);
// The entity's direct children, then the entity.
void despawn_entity_with_children(VoskWorld& world, EntityId entity);

}  // namespace varkel_plugin_sticker::reaction
