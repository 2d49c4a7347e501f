#pragma once
// The attribute values the page parser reads besides transforms and colours, and the
// embedded images.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_pdf/document/element.hpp>
#include <varkel_utils/image/rgba.hpp>

namespace varkel_plugin_pdf::document {

// The largest embedded image a page decodes, checked from its header before any pixel is
// allocated; a larger one is skipped as undecodable.
inline constexpr std::uint32_t kMaxImageSide = 16'384;
inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

// The leading digits, signs and dots read as a 32-bit float: units, percent signs and
// exponents are cut off ("612pt" is 612).
[[nodiscard]] std::optional<float> parse_length(std::optional<std::string_view> value);
// The pieces between commas and whitespace that read as 32-bit floats, in order.
[[nodiscard]] std::vector<float> parse_view_box(std::string_view text);
// "stroke-width" as a length, else the default.
[[nodiscard]] float attr_number(const Element& element, float fallback);
// "fill-opacity" × "opacity", each clamped to 0..1 (1 when absent or unreadable).
[[nodiscard]] float attr_opacity(const Element& element);
// The id inside url(...), without double quotes and leading "#".
[[nodiscard]] std::optional<std::string> parse_url_id(std::optional<std::string_view> value);
// The first attribute whose local name is "href", in any namespace.
[[nodiscard]] std::optional<std::string_view> href(const Element& element);
// The base64 data URI of the element's href, decoded to RGBA; nothing when absent, not
// base64, over the size limits or not a picture.
[[nodiscard]] std::optional<varkel_utils::image::RgbaImage> decode_image(const Element& element);
// The mask's red channel, nearest-sampled to the image's size, scales the image's alpha.
void apply_mask_alpha(varkel_utils::image::RgbaImage& image, const varkel_utils::image::RgbaImage& mask);

}  // namespace varkel_plugin_pdf::document
