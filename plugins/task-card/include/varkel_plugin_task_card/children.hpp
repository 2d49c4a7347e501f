#pragma once
// A task card is drawn with child entities of other kinds: rounded rectangles, text boxes and
// one picture, each marked with its card and slot. This is how they are found, made, kept up
// to date and removed, the colour rules of the chips, and the two chip rows at the bottom of a
// card: the meta row (status, dates, assignee) and the tag row.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/world.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_task_card/components.hpp>

namespace varkel_plugin_task_card::renderer {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_shape_element::components::ShapeColor;

namespace slot {
inline constexpr std::uint8_t kPanel = 20;
inline constexpr std::uint8_t kStatusChip = 21;
inline constexpr std::uint8_t kStatusText = 22;
inline constexpr std::uint8_t kAvatarCircle = 23;
inline constexpr std::uint8_t kAvatarInitials = 24;
inline constexpr std::uint8_t kAvatarPicture = 25;
inline constexpr std::uint8_t kDateChip = 26;
inline constexpr std::uint8_t kDateText = 27;
inline constexpr std::uint8_t kCalendarBody = 28;
inline constexpr std::uint8_t kCalendarPage = 29;
inline constexpr std::uint8_t kCalendarRingLeft = 30;
inline constexpr std::uint8_t kCalendarRingRight = 31;
inline constexpr std::uint8_t kScrollUpArrow = 32;
inline constexpr std::uint8_t kScrollDownArrow = 33;
inline constexpr std::uint8_t kScrollUpButton = 34;
inline constexpr std::uint8_t kScrollDownButton = 35;
inline constexpr std::uint8_t kFirstTag = 40;  // background 40 + 2i, text 41 + 2i
inline constexpr std::uint8_t kMaxTags = 8;
}  // namespace slot

struct ChildKeyHash {
  std::size_t operator()(const std::pair<EntityId, std::uint8_t>& key) const {
    return std::hash<EntityId>{}(key.first) * 31u + key.second;
  }
};
// (card, slot) to the child.
using ChildIndex = boost::unordered_flat_map<std::pair<EntityId, std::uint8_t>, EntityId, ChildKeyHash>;

// z + n, held at the 32-bit limits: a record may carry any z.
[[nodiscard]] std::int32_t z_above(std::int32_t z, std::int32_t n);

// Every TaskCardOwned of the world.
[[nodiscard]] ChildIndex build_child_index(const VoskWorld& world);
// The children of the given cards only (sorted), for an update that visits a few cards.
[[nodiscard]] ChildIndex build_child_index(const VoskWorld& world, std::span<const EntityId> sorted_cards);

// The child of that slot, with its descendants; nothing when there is none.
void despawn_child(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t slot);

// A rounded rectangle centred at (x, y) in the card.
struct ShapeSpec {
  ShapeColor fill;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float radius = 0.0f;
  std::int32_t z = 0;
  std::uint32_t local_z = 0;
};
void upsert_shape(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t slot, const ShapeSpec& shape);

// A chip: its background and its one-line text, the text area starting `offset` from the
// chip's left edge.
struct ChipSpec {
  std::uint8_t background_slot = 0;
  std::uint8_t text_slot = 0;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;
  float offset = 0.0f;
  std::string_view text;
  ShapeColor fill;
  ShapeColor text_color;
  std::int32_t z = 0;
  bool centred = true;
};
void render_chip(VoskWorld& world, ChildIndex& index, EntityId card, const ChipSpec& chip);

// A hexadecimal colour of three or six digits after blanks and leading "#"s, opaque; anything
// else (eight digits, names, other characters) the fallback (0.3, 0.44, 1.0).
[[nodiscard]] ShapeColor parse_shape_color(std::string_view text);
// Dark text on a light colour (luminance above 0.6), white on any other.
[[nodiscard]] ShapeColor contrast_text_color(std::string_view text);
// Unicode scalars × font size × 0.55: chips never wait for fonts.
[[nodiscard]] float estimate_text_width(std::string_view text, float font_size);
// The first character, in upper case, of each of the first two words.
[[nodiscard]] std::string initials_of(std::string_view name);

// The status chip, the date chip with its calendar icon and the assignee's avatar along the
// bottom of the card; z is the card's own z value.
void meta_row(VoskWorld& world, ChildIndex& index, EntityId card, const components::TaskCard& data, std::int32_t z);
// Up to eight tag chips just above the meta row, as many as fit after the first.
void tag_row(VoskWorld& world, ChildIndex& index, EntityId card, const components::TaskCard& data, std::int32_t z);

}  // namespace varkel_plugin_task_card::renderer
