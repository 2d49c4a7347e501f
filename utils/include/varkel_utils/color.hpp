#pragma once
// The one reader of colours as they come in records and plugin settings: hex texts, a few
// names, 0xRRGGBB numbers and {"r", "g", "b", "a"} objects.
#include <array>
#include <expected>
#include <string>

#include <varkel_base/json.hpp>

namespace varkel_utils {

// Red, green, blue, alpha; normally in 0..1 (object channels are taken unscaled).
using Rgba = std::array<float, 4>;

// An absent value is opaque black. Errors are full texts quoting the input, such as
// "Invalid hex color: #GG0000"; nothing is logged, the caller picks its fallback.
[[nodiscard]] std::expected<Rgba, std::string> parse_color(const varkel_base::json::Json* value);

}  // namespace varkel_utils
