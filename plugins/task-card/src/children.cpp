/*
 * Keeps a card's child entities in step with its data. The row functions take their sizes from
 * measures_of, walk a cursor from the left edge and hand each piece to render_chip, upsert_shape
 * or keep_text, which find or spawn the child through the index and write only what differs. Slots
 * a row no longer uses are despawned in the same pass. The index has to match the world when a
 * pass begins; spawning and despawning here keep it so.
 */
#include <varkel_plugin_task_card/children.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <utf8proc.h>

#include <varkel_core/board_members.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_task_card/set_if_changed.hpp>
#include <varkel_plugin_task_card/size.hpp>
#include <varkel_plugin_text/components.hpp>

#include "text_rules.hpp"

namespace varkel_plugin_task_card::renderer {
namespace {

using components::TaskCard;
using text_rules::is_blank;
using text_rules::trimmed;
using components::TaskCardOwned;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_image_element::components::ImageSource;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::Rgba;
using varkel_plugin_text::text_box::TextAlignment;
using varkel_plugin_text::text_box::VerticalAlign;

constexpr ShapeColor kFallbackColor{0.3f, 0.44f, 1.0f, 1.0f};
constexpr ShapeColor kDarkText{0.1f, 0.12f, 0.16f, 1.0f};
constexpr ShapeColor kLightText{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ShapeColor kDateFill{0.9f, 0.91f, 0.94f, 1.0f};
constexpr ShapeColor kDateInk{0.3f, 0.33f, 0.39f, 1.0f};
// Kept as text so that they pass through the same parsing and contrast rule as a card's own
// colour: the status grey has luminance 0.63 and gets dark text, the avatar's 0.45 and gets white.
// They stand in for an absent colour only; an unreadable one becomes kFallbackColor.
constexpr std::string_view kStatusFallback = "#94A3B8";
constexpr std::string_view kAvatarFallback = "#64748B";
// Text boxes of chips are rewritten only past this much, so rounding never wakes a rebuild.
constexpr float kChipTolerance = 0.5f;

Rgba rgba(ShapeColor c) { return {c.r, c.g, c.b, c.a}; }

// The child of (card, slot), made with its marks (and the card as parent unless told not to)
// when the index has none.
EntityId get_child(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t slot, std::uint32_t local_z) {
  // A standing child is returned as it is: local_z counts only for one spawned below. upsert_shape
  // corrects it afterwards, while chips and avatar contents pass the same constant each time.
  if (const auto found = index.find({card, slot}); found != index.end()) return found->second;
  const EntityId child = world.spawn(TaskCardOwned{card, slot}, Parent{card}, NonSelectable{}, LocalZ{local_z});
  // Recorded at once, or a second request for this slot in the same pass would spawn a twin.
  index.emplace(std::pair{card, slot}, child);
  return child;
}

// The position is the child's centre in card coordinates. The rest of the Transform is default, so
// any other rotation or scale on the child is reset.
void place(VoskWorld& world, EntityId child, float x, float y) {
  Transform at;
  at.position = {x, y};
  set_if_changed(world, child, at);
}

void box_of(VoskWorld& world, EntityId child, float width, float height) {
  set_if_changed(world, child, BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
}

// set_if_changed has no overload for LocalZ, so the comparison is made here.
void set_local_z(VoskWorld& world, EntityId child, std::uint32_t local_z) {
  const auto* current = world.get<LocalZ>(child);
  if (current == nullptr || current->value != local_z) world.put(child, LocalZ{local_z});
}

// One line of chip text, or the avatar's initials, as its box should read.
struct TextLook {
  // Borrowed, so the string behind it must live until keep_text returns.
  std::string_view text;
  float width = 0.0f;
  float height = 0.0f;
  float font_size = 0.0f;
  ShapeColor color;
  TextAlignment alignment = TextAlignment::Center;
  bool single_line = true;
};

// The comparison is with what the box holds, not with the last request, so slow drift adds up and
// is written once it passes the tolerance: from 14.0, a request of 14.4 is left alone and 14.6 is
// written.
bool far(float a, float b) { return std::fabs(a - b) > kChipTolerance; }

TextBoxContent new_text_box(const TextLook& look) {
  TextBoxContent box = TextBoxContent(look.width).with_text(look.text);
  box.fontSize = box.baseFontSize = look.font_size;
  box.color = rgba(look.color);
  box.height = look.height;
  // A tenth of the font size, at least 1; keep_text uses the same formula, and if the two
  // differed, a fresh box would be rewritten on the next pass.
  box.padding = std::max(0.1f * look.font_size, 1.0f);
  box.centered = true;
  box.alignment = look.alignment;
  box.verticalAlign = VerticalAlign::Center;
  box.singleLine = look.single_line;
  box.needsLayout = true;
  return box;
}

// The text box of a chip or of the initials, made or brought up to date; marked changed only
// when something differs.
void keep_text(VoskWorld& world, EntityId child, const TextLook& look) {
  auto* box = world.get_mut<TextBoxContent>(child);
  if (box == nullptr) {
    world.put(child, new_text_box(look));
    return;
  }
  bool changed = false;
  if (box->content.to_plain_text() != look.text) box->set_text(look.text), changed = true;
  if (far(box->fontSize, look.font_size) || far(box->baseFontSize, look.font_size)) {
    box->fontSize = box->baseFontSize = look.font_size;
    changed = true;
  }
  if (far(box->width, look.width)) box->width = look.width, changed = true;
  if (!box->height || far(*box->height, look.height)) box->height = look.height, changed = true;
  if (box->color != rgba(look.color)) box->color = rgba(look.color), changed = true;
  if (box->alignment != look.alignment) box->alignment = look.alignment, changed = true;
  // The flag is only ever switched on: a look that is not single-line leaves the box as it stands.
  if (look.single_line && !box->singleLine) box->singleLine = true, changed = true;
  if (box->verticalAlign != VerticalAlign::Center) box->verticalAlign = VerticalAlign::Center, changed = true;
  const float padding = std::max(0.1f * look.font_size, 1.0f);
  if (box->padding != padding) box->padding = padding, changed = true;
  // TextBoxContent is among the components that make the plugin's update due, so marking an
  // unchanged box would call for another rebuild each time.
  if (!changed) return;
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(child);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A pair of hexadecimal digits, or a plus sign and one digit, as the usual number reader takes it.
std::optional<float> channel(char first, char second) {
  // "4C" gives 4 × 16 + 12 = 76, so 76 / 255, about 0.3. The second character has to be a digit in
  // either form, so a plus sign in a three-digit colour, where it is passed twice, is refused.
  const int low = hex_digit(second);
  if (low < 0) return std::nullopt;
  if (first == '+') return static_cast<float>(low) / 255.0f;
  const int high = hex_digit(first);
  if (high < 0) return std::nullopt;
  return static_cast<float>(high * 16 + low) / 255.0f;
}

// Full upper case of one character: the few whose upper case is longer than one character
// first, then the simple mapping.
std::string upper_of(utf8proc_int32_t c) {
  switch (c) {
    case 0x00DF: return "SS";
    case 0xFB00: return "FF";
    case 0xFB01: return "FI";
    case 0xFB02: return "FL";
    case 0xFB03: return "FFI";
    case 0xFB04: return "FFL";
    case 0xFB05:
    case 0xFB06: return "ST";
    case 0x0149: return "\u02BCN";
    default: break;
  }
  // UTF-8 needs at most four bytes for a code point. No terminator is written, so the length goes
  // along with the bytes.
  utf8proc_uint8_t bytes[4];
  const auto n = utf8proc_encode_char(utf8proc_toupper(c), bytes);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

// The luminance weights of the contrast rule.
float luminance(ShapeColor c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

}  // namespace

std::int32_t z_above(std::int32_t z, std::int32_t n) {
  // Added in 64 bits because overflow of a signed 32-bit sum is undefined. At the upper limit z +
  // 1 equals z, and a text then shares its background's value.
  const std::int64_t sum = static_cast<std::int64_t>(z) + n;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

ChildIndex build_child_index(const VoskWorld& world) {
  ChildIndex index;
  // If two children carry the same card and slot, the one visited last is kept in the index.
  world.each<TaskCardOwned>([&](EntityId child, const TaskCardOwned& owned) { index[{owned.card, owned.slot}] = child; });
  return index;
}

ChildIndex build_child_index(const VoskWorld& world, std::span<const EntityId> sorted_cards) {
  ChildIndex index;
  world.each<TaskCardOwned>([&](EntityId child, const TaskCardOwned& owned) {
    // Binary search needs the cards in ascending order; in an unsorted list a card can be missed,
    // and its children would then be spawned a second time.
    if (std::ranges::binary_search(sorted_cards, owned.card)) index[{owned.card, owned.slot}] = child;
  });
  return index;
}

void despawn_child(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t slot) {
  const auto found = index.find({card, slot});
  if (found == index.end()) return;
  // Copied before the erase, which invalidates the iterator.
  const EntityId child = found->second;
  index.erase(found);
  varkel_core::entity_utils::despawn_with_children(world, child);
}

// Each component is compared before it is written, so repeating a call with the same finite values
// marks nothing as changed. Geometry and bounding box take the same width and height and have to
// stay equal.
void upsert_shape(VoskWorld& world, ChildIndex& index, EntityId card, std::uint8_t slot, const ShapeSpec& shape) {
  const EntityId child = get_child(world, index, card, slot, shape.local_z);
  place(world, child, shape.x, shape.y);
  set_if_changed(world, child, Geometry::sized(ShapeKind::RoundedRect, shape.width, shape.height, shape.radius));
  set_if_changed(world, child, Fill::solid(shape.fill));
  box_of(world, child, shape.width, shape.height);
  set_local_z(world, child, shape.local_z);
  set_if_changed(world, child, ZIndex{shape.z});
}

void render_chip(VoskWorld& world, ChildIndex& index, EntityId card, const ChipSpec& chip) {
  const EntityId background = get_child(world, index, card, chip.background_slot, 2);
  place(world, background, chip.x, chip.y);
  set_if_changed(world, background,
                 Geometry::sized(ShapeKind::RoundedRect, chip.width, chip.height,
                                 std::min(0.28f * chip.height, chip.width / 2.0f)));
  set_if_changed(world, background, Fill::solid(chip.fill));
  box_of(world, background, chip.width, chip.height);
  set_if_changed(world, background, ZIndex{chip.z});

  // The text area is what remains to the right of the offset, and its centre moves right by half
  // of it. A chip 60 wide with offset 14 has text 46 wide, centred 7 right of the chip's centre
  // and ending at its right edge.
  const float tw = std::max(chip.width - chip.offset, 1.0f);
  const EntityId text = get_child(world, index, card, chip.text_slot, 3);
  keep_text(world, text,
            {chip.text, tw, chip.height, chip.font_size, chip.text_color,
             chip.centred ? TextAlignment::Center : TextAlignment::Left, true});
  place(world, text, chip.x + chip.offset / 2.0f, chip.y);
  box_of(world, text, tw, chip.height);
  set_if_changed(world, text, ZIndex{z_above(chip.z, 1)});
}

ShapeColor parse_shape_color(std::string_view text) {
  std::string_view hex = trimmed(text);
  while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  // The sizes below count bytes, so anything beyond ASCII is turned away before it can pass for
  // digits by its length.
  if (std::ranges::any_of(hex, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return kFallbackColor;
  std::optional<float> r, g, b;
  if (hex.size() == 6) {
    r = channel(hex[0], hex[1]), g = channel(hex[2], hex[3]), b = channel(hex[4], hex[5]);
  } else if (hex.size() == 3) {
    // Each digit is doubled: "#F80" reads as FF, 88, 00. One unreadable channel discards the whole
    // colour.
    r = channel(hex[0], hex[0]), g = channel(hex[1], hex[1]), b = channel(hex[2], hex[2]);
  }
  if (!r || !g || !b) return kFallbackColor;
  return {*r, *g, *b, 1.0f};
}

ShapeColor contrast_text_color(std::string_view text) {
  // An unreadable colour is judged as the fallback it will be drawn in, whose luminance of about
  // 0.46 gives white text.
  return luminance(parse_shape_color(text)) > 0.6f ? kDarkText : kLightText;
}

float estimate_text_width(std::string_view text, float font_size) {
  // A scalar starts at every byte that is not a continuation byte.
  const auto scalars = std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; });
  // Four characters at size 9.35 come to 4 × 9.35 × 0.55, about 20.6. An accented letter of two
  // bytes counts once, but a separate combining mark counts as a character of its own.
  return static_cast<float>(scalars) * font_size * 0.55f;
}

// Only separators end a word, so "Anna-Maria Berg" gives "AB" and "anna maria berg" gives "AM". A
// letter such as "ß" can add two characters.
std::string initials_of(std::string_view name) {
  std::string out;
  int words = 0;
  bool in_word = false;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(name.size());
  while (left > 0 && words < 2) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes, left, &c);
    if (n <= 0) break;  // not UTF-8 past here: the initials found so far
    bytes += n;
    left -= n;
    const auto category = utf8proc_category(c);
    // The range check comes before the cast to a byte: U+0120 would otherwise be cut to 0x20 and
    // taken for a blank. Separators beyond ASCII, such as the no-break space, are recognised by
    // category.
    const bool space = (c < 0x80 && is_blank(static_cast<unsigned char>(c))) || category == UTF8PROC_CATEGORY_ZS ||
                       category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
    if (space) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
      out += upper_of(c);
    }
  }
  return out;
}

void meta_row(VoskWorld& world, ChildIndex& index, EntityId card, const TaskCard& data, std::int32_t z) {
  const CardMeasures m = measures_of(data);
  const float C = 0.55f * m.F;
  // With F at 17 and M at 23.8 the chip font C is 9.35 and the chip height is max(14.76, 14.03) =
  // 14.76. The cursor below holds the left edge of the next chip, while y and the positions passed
  // on are centres.
  const float CH = std::max(0.62f * m.M, 1.5f * C);
  const float y = data.height / 2.0f - m.P - m.M / 2.0f;
  float cursor = -data.width / 2.0f + m.stripe + m.P;

  // A status without a label draws no chip though it still gives the card its meta row; the cursor
  // then stays put and the date chip starts at the left.
  if (data.status && data.statusLabel && m.M > 0.0f) {
    const std::string_view colour = data.statusColor ? std::string_view(*data.statusColor) : kStatusFallback;
    // "Done" at C 9.35 needs 20.6 plus 10.3 of room, about 30.9. The other bound keeps a very
    // short label's chip wider than it is high.
    const float CW = std::max(estimate_text_width(*data.statusLabel, C) + 1.1f * C, 1.1f * CH);
    render_chip(world, index, card,
                {slot::kStatusChip, slot::kStatusText, cursor + CW / 2.0f, y, CW, CH, C, 0.0f, *data.statusLabel,
                 parse_shape_color(colour), contrast_text_color(colour), z, true});
    cursor += CW + 0.5f * C;
  } else {
    despawn_child(world, index, card, slot::kStatusChip);
    despawn_child(world, index, card, slot::kStatusText);
  }

  const auto dates = components::format_date_range(data.startDate, data.endDate);
  if (m.M > 0.0f && dates && !dates->empty()) {
    const float I = 0.6f * CH, IW = 0.92f * I, q = 0.55f * C;
    const float CW = std::max(estimate_text_width(*dates, C) + IW + 0.18f * C + 2.0f * q, 1.1f * CH);
    render_chip(world, index, card,
                {slot::kDateChip, slot::kDateText, cursor + CW / 2.0f, y, CW, CH, C, q + IW + 0.18f * C, *dates,
                 kDateFill, kDateInk, z, false});
    const float ix = cursor + q + IW / 2.0f, t = 0.12f * IW;
    upsert_shape(world, index, card, slot::kCalendarBody, {kDateInk, ix, y, IW, I, 0.18f * IW, z, 3});
    upsert_shape(world, index, card, slot::kCalendarPage,
                 {kDateFill, ix, y + (0.3f * I - t) / 2.0f, std::max(IW - 2.0f * t, 1.0f), std::max(0.7f * I - t, 1.0f),
                  0.06f * IW, z, 4});
    for (const auto& [ring, side] : {std::pair{slot::kCalendarRingLeft, -1.0f}, std::pair{slot::kCalendarRingRight, 1.0f}}) {
      // Centred on the body's top edge, so half of each ring stands out above it.
      upsert_shape(world, index, card, ring,
                   {kDateInk, ix + side * 0.22f * IW, y - I / 2.0f, 0.1f * IW, 0.26f * I, 0.05f * IW, z, 4});
    }
  } else {
    // Relies on the date chip, its text and the four calendar parts having consecutive slot
    // numbers; a slot added between them would be removed here too. The avatar loop below depends
    // on the same.
    for (std::uint8_t s = slot::kDateChip; s <= slot::kCalendarRingRight; ++s) despawn_child(world, index, card, s);
  }

  const std::string_view name = data.assigneeName ? trimmed(*data.assigneeName) : std::string_view{};
  // A blank name counts as none, even when the card has an assignee. Returning is fine because the
  // avatar is the last piece of the row.
  if (m.M <= 0.0f || name.empty()) {
    for (std::uint8_t s = slot::kAvatarCircle; s <= slot::kAvatarPicture; ++s) despawn_child(world, index, card, s);
    return;
  }
  const float D = std::max(0.62f * m.M, m.P);
  const float x = data.width / 2.0f - m.P - D / 2.0f;
  const std::string_view colour = data.assigneeColor ? std::string_view(*data.assigneeColor) : kAvatarFallback;
  std::string_view picture;
  if (const auto* members = world.resource<varkel_core::board_members::BoardMembers>(); members != nullptr && data.assignee) {
    if (const auto found = members->names.find(*data.assignee); found != members->names.end()) picture = found->second;
  }
  // The picture and the circle with initials exclude each other: each branch removes the other's
  // children, so a change of assignee leaves nothing behind.
  if (!picture.empty()) {
    despawn_child(world, index, card, slot::kAvatarCircle);
    despawn_child(world, index, card, slot::kAvatarInitials);
    const EntityId child = get_child(world, index, card, slot::kAvatarPicture, 4);
    place(world, child, x, y);
    box_of(world, child, D, D);
    set_if_changed(world, child, ZIndex{z_above(z, 2)});
    const auto* image = world.get<ImageSource>(child);
    // Put again only for a different url or a diameter more than 0.5 off, so an unchanged avatar
    // stays untouched.
    if (image == nullptr || image->url != picture || far(image->width, D)) {
      world.put(child, ImageSource{std::string(picture), {}, {}, D, D, D / 2.0f});
    }
    return;
  }
  upsert_shape(world, index, card, slot::kAvatarCircle, {parse_shape_color(colour), x, y, D, D, D / 2.0f, z, 2});
  const float IF = 0.42f * D;
  const EntityId initials = get_child(world, index, card, slot::kAvatarInitials, 3);
  // The temporary string from initials_of lives until this call ends, which is long enough because
  // keep_text does not hold on to the view.
  keep_text(world, initials, {initials_of(name), D, D, IF, contrast_text_color(colour), TextAlignment::Center, false});
  place(world, initials, x, y);
  box_of(world, initials, D, D);
  set_if_changed(world, initials, ZIndex{z_above(z, 1)});
  despawn_child(world, index, card, slot::kAvatarPicture);
}

void tag_row(VoskWorld& world, ChildIndex& index, EntityId card, const TaskCard& data, std::int32_t z) {
  const CardMeasures m = measures_of(data);
  const float TC = 0.5f * m.F;
  const float TH = std::max(0.62f * m.T, 1.4f * TC);
  // M is 0 without chips, so the tags then move down into the place of the meta row.
  const float y = data.height / 2.0f - m.P - m.M - m.T / 2.0f;
  const float right = data.width / 2.0f - m.P;
  float cursor = -data.width / 2.0f + m.stripe + m.P;
  std::uint8_t drawn = 0;
  if (m.T > 0.0f) {
    for (const auto& tag : data.tags) {
      if (drawn == slot::kMaxTags) break;
      const float CW = std::max(estimate_text_width(tag.label, TC) + TC, 1.1f * TH);
      // The first tag is drawn even when it is wider than the card. After that the row ends at the
      // first tag that does not fit; shorter ones further on are not tried.
      if (drawn > 0 && cursor + CW > right) break;
      // Slots follow the position in the row, not the tag's id: the third chip uses 44 and 45
      // whatever tag it shows, so reordering tags rewrites chips instead of respawning them.
      const auto background = static_cast<std::uint8_t>(slot::kFirstTag + 2 * drawn);
      render_chip(world, index, card,
                  {background, static_cast<std::uint8_t>(background + 1), cursor + CW / 2.0f, y, CW, TH, TC, 0.0f,
                   tag.label, parse_shape_color(tag.color), contrast_text_color(tag.color), z, true});
      cursor += CW + 0.4f * TC;
      ++drawn;
    }
  }
  // Clears the pairs of tags that were removed or no longer fit; without a tag row drawn is 0 and
  // all eight pairs go.
  for (std::uint8_t i = drawn; i < slot::kMaxTags; ++i) {
    const auto background = static_cast<std::uint8_t>(slot::kFirstTag + 2 * i);
    despawn_child(world, index, card, background);
    despawn_child(world, index, card, static_cast<std::uint8_t>(background + 1));
  }
}

}  // namespace varkel_plugin_task_card::renderer
