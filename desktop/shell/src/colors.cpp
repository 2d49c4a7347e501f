#include <varkel_shell/colors.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include <varkel_shell/kit.hpp>

namespace varkel_shell {

std::optional<std::string> normalize_hex(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  while (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6 || !std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
    return std::nullopt;
  std::string out = "#";
  for (const char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Hsv> hex_to_hsv(std::string_view text) {
  const auto hex = normalize_hex(text);
  if (!hex) return std::nullopt;
  const auto rgba = hex_to_rgba01(*hex);
  const float r = rgba[0], g = rgba[1], b = rgba[2];
  const float max = std::max({r, g, b});
  const float d = max - std::min({r, g, b});
  float h = 0.0F;
  if (d != 0.0F) {
    if (max == r)
      h = 60.0F * std::fmod((g - b) / d, 6.0F);
    else if (max == g)
      h = 60.0F * ((b - r) / d + 2.0F);
    else
      h = 60.0F * ((r - g) / d + 4.0F);
  }
  if (h < 0.0F) h += 360.0F;
  return Hsv{h, max == 0.0F ? 0.0F : d / max, max};
}

std::array<std::uint8_t, 3> hsv_to_rgb(float h, float s, float v) {
  const float hp = std::fmod(std::fmod(h, 360.0F) + 360.0F, 360.0F) / 60.0F;
  const float c = s * v;
  const float x = c * (1.0F - std::fabs((hp - 2.0F * std::trunc(hp / 2.0F)) - 1.0F));
  const float m = v - c;
  const int sector = std::isnan(hp) ? 0 : static_cast<int>(std::clamp(hp, 0.0F, 5.0F));
  static constexpr std::array<std::array<int, 3>, 6> kOrder{{{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}}};
  const std::array<float, 3> parts{c, x, 0.0F};
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float channel = std::round((parts[static_cast<std::size_t>(kOrder[static_cast<std::size_t>(sector)][i])] + m) * 255.0F);
    rgb[i] = static_cast<std::uint8_t>(std::isnan(channel) ? 0.0F : std::clamp(channel, 0.0F, 255.0F));
  }
  return rgb;
}

std::string hsv_to_hex(float h, float s, float v) {
  const auto [r, g, b] = hsv_to_rgb(h, s, v);
  return fmt::format("#{:02X}{:02X}{:02X}", r, g, b);
}

std::array<float, 4> hex_to_rgba01(std::string_view text) {
  const auto colour = kit::color_from_hex(text);
  return {colour.r, colour.g, colour.b, 1.0F};
}

}  // namespace varkel_shell
