#pragma once
// The pure parts of the views' shared controls: colours from their texts, the tooltips of the
// tool-bar icons, the display names of fonts and the settings page's result lines.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_shell/icon.hpp>
#include <varkel_shell/records.hpp>

namespace varkel_shell::kit {

// An opaque colour, each channel in 0..1.
struct Rgba {
  float r = 0.0F;
  float g = 0.0F;
  float b = 0.0F;
  float a = 1.0F;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// "#RRGGBB" with any number of leading "#"s; a missing pair reads as 0, and so does a pair that
// is not hexadecimal. Characters after the sixth are ignored.
[[nodiscard]] Rgba color_from_hex(std::string_view text);

// The tooltip of a tool-bar icon; empty for an icon that has none.
[[nodiscard]] std::string_view tb_tip(Icon icon);

// The display name of a font id, compared exactly; "Roboto" for any id not listed.
[[nodiscard]] std::string_view font_label(std::string_view id);

// A result line of the settings page as it is shown; none when there is none.
[[nodiscard]] std::optional<std::string> account_text(const std::optional<AccountMessage>& message);

}  // namespace varkel_shell::kit
