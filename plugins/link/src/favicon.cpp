/*
 * Fetches a favicon and decodes it to RGBA pixels small enough for a texture. The coroutine does
 * no GPU work: it leaves its outcome on one of two queues, which the render plugin empties later
 * when it has a device at hand.
 */
#include <varkel_plugin_link/favicon.hpp>

#include <variant>

#include <fmt/format.h>

#include <varkel_utils/image/decode.hpp>
#include <varkel_utils/net/fetch.hpp>

namespace varkel_plugin_link::favicon {

namespace image = varkel_utils::image;

image::DecodeLimits favicon_limits() {
  image::DecodeLimits limits;
  limits.max_side = kMaxSide;
  // Four bytes for each RGBA pixel.
  limits.max_bytes = static_cast<std::size_t>(kMaxPixels * 4);
  // Only the first frame is shown: a longer animation is not worth decoding whole.
  limits.max_animation_pixels = kMaxPixels;
  return limits;
}

std::expected<image::RgbaImage, FaviconError> decode_favicon(std::span<const std::uint8_t> bytes) {
  auto decoded = image::decode_image(bytes, favicon_limits());
  if (!decoded) return std::unexpected(varkel_base::with_context("Decode error")(std::move(decoded.error())));
  // A still image is taken as it is and an animation gives up its first frame, which relies on the
  // decoder returning at least one.
  image::RgbaImage first = std::visit(
      [](auto& value) -> image::RgbaImage {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, image::Static>) {
          return std::move(value.image);
        } else {
          return std::move(value.frames.front());
        }
      },
      *decoded);
  return image::fit_within(std::move(first), kMaxTextureSide);
}

// The parameters are taken by value because the coroutine can outlive the call that started it.
// Each of its three ways out puts one entry with the url on a queue, and the renderer needs that
// entry to free the slot the fetch holds.
boost::asio::awaitable<void> fetch_favicon(std::string url, PendingQueue pending, FailureQueue failures) {
  namespace fetch = varkel_utils::net::fetch;
  const auto bytes = co_await fetch::fetch_bytes(url);
  if (!bytes) {
    failures->emplace_back(std::move(url), fetch::message(bytes.error()));
    co_return;
  }
  auto decoded = decode_favicon(*bytes);
  if (!decoded) {
    failures->emplace_back(std::move(url), message(decoded.error()));
    co_return;
  }
  pending->push_back(PendingFavicon{std::move(url), std::move(decoded->pixels), decoded->width, decoded->height});
}

}  // namespace varkel_plugin_link::favicon
