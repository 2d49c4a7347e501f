/*
 * Prepares the texts shown on a card: picks a title, formats a time and keeps a text entity in
 * step with what is wanted. ensure_text compares each component with the one the entity already
 * holds, so repeated calls with the same CardText do not lay the text out again. raised gives z
 * values that stop at the ends of the 32-bit range instead of wrapping.
 */
#include <varkel_plugin_image_element/card_text.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_image_element/card_children.hpp>
#include <varkel_plugin_text_element/components.hpp>

namespace varkel_plugin_image_element::card_text {
namespace {

using card_children::write_if_differs;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_text_element::components::TextContent;

// Below these a text is drawn as it was: a title re-wrapped for a shift nobody sees costs a
// layout.
constexpr float kFontSizeTolerance = 0.05f;
constexpr float kWidthTolerance = 0.5f;

}  // namespace

std::string title(std::string_view filename, std::string_view url) {
  // all_of holds for an empty range, so an empty or blank filename falls through to the url.
  // "a/b/cat.png?v=2" then gives "cat.png".
  if (!std::ranges::all_of(filename, [](unsigned char c) { return std::isspace(c) != 0; })) return std::string(filename);
  const std::size_t slash = url.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
  return std::string(segment.substr(0, segment.find('?')));
}

std::string fmt_time(float seconds) {
  const float clamped = std::isnan(seconds) ? 0.0f : std::max(seconds, 0.0f);
  // The float 2147483647.0f rounds up to 2^31, the first value an int32 cannot hold, so the cast
  // below it is always defined.
  const std::int32_t whole =
      clamped >= 2147483647.0f ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(clamped);
  // Minutes are not folded into hours: 75.9 gives "01:15" and 3600 gives "60:00".
  return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

void ensure_text(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId child, const CardText& wanted,
                 ZIndex z) {
  const Transform placed{wanted.at, {1.0f, 1.0f}, 0.0f, 0.0f};
  const auto* transform = world.get<Transform>(child);
  write_if_differs(world, child, placed, transform == nullptr || !(*transform == placed));
  const auto* current_z = world.get<ZIndex>(child);
  write_if_differs(world, child, z, current_z == nullptr || !(*current_z == z));
  const auto* run = world.get<TextContent>(child);
  // A run with no max_width counts as different. A font size going from 14 to 14.04 keeps the old
  // layout, while 14.1 makes a new one.
  const bool rewrap = run == nullptr || run->text != wanted.text ||
                      std::fabs(run->font_size - wanted.font_size) > kFontSizeTolerance || !run->max_width ||
                      std::fabs(*run->max_width - wanted.text_width) > kWidthTolerance;
  if (rewrap) {
    TextContent made = TextContent::make(wanted.text, wanted.font_size);
    made.color = {wanted.colour[0], wanted.colour[1], wanted.colour[2], wanted.colour[3]};
    made.max_width = wanted.text_width;
    world.put(child, std::move(made));
  }
  // Centred on the entity's own origin, with the height taken from the font size alone: width 200
  // at size 20 spans -100 to 100 by -14 to 14.
  const BoundingBox box{{-wanted.text_width / 2.0f, -0.7f * wanted.font_size},
                        {wanted.text_width / 2.0f, 0.7f * wanted.font_size}};
  const auto* current_box = world.get<BoundingBox>(child);
  write_if_differs(world, child, box, current_box == nullptr || !(*current_box == box));
}

ZIndex raised(std::int32_t z, std::int32_t by, std::uint8_t layer) {
  // Added in 64 bits, since the sum may not fit in 32: 2147483647 raised by 1 stays 2147483647.
  const std::int64_t sum = std::int64_t{z} + by;
  return ZIndex{static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                                   std::numeric_limits<std::int32_t>::max())),
                layer};
}

}  // namespace varkel_plugin_image_element::card_text
