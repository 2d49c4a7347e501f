#pragma once
// The texts that media cards (video, audio) hang under themselves: a title taken from the
// file, a time in minutes and seconds, and the child text entity kept in step with what the
// card wants, written only where it differs so that a board at rest stays at rest.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <varkel_core/components/z_index.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_image_element::card_text {

// The file name when it is not blank (kept untrimmed), else the URL's last "/" segment cut
// before any "?".
[[nodiscard]] std::string title(std::string_view filename, std::string_view url);
// "MM:SS" of the whole seconds (NaN and negatives as 0, beyond 32 bits saturated); minutes
// past 99 in full.
[[nodiscard]] std::string fmt_time(float seconds);

// One text of a card, in the card's local units.
struct CardText {
  std::string text;
  float font_size = 0.0f;
  float text_width = 0.0f;
  varkel_core::Vec2 at;
  std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
};

// The child's Transform (at, unscaled, unturned), z index, text run (rebuilt when its text,
// its size beyond 0.05 or its width beyond 0.5 moved; the colour alone never rebuilds it) and
// box (text width × 1.4 font size, centred), each written only when it differs.
void ensure_text(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId child, const CardText& wanted,
                 varkel_core::components::ZIndex z);

// z + by, saturated, on `layer`.
[[nodiscard]] varkel_core::components::ZIndex raised(std::int32_t z, std::int32_t by, std::uint8_t layer);

}  // namespace varkel_plugin_image_element::card_text
