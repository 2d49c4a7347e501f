#pragma once
// A favicon from its URL to 8-bit RGBA pixels: fetched through the asset fetcher (its disk
// cache, else up to three GETs), decoded by the shared image decoder under limits fit for an
// icon, and shrunk to the little it is drawn at. The results wait in two queues that the
// render plugin empties on its next frame.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_base/context.hpp>
#include <varkel_utils/image/decoded.hpp>
#include <varkel_utils/image/rgba.hpp>

namespace varkel_plugin_link::favicon {

// A header declaring more is refused before any pixel is allocated: a few kilobytes of PNG
// may claim 30,000 pixels a side.
inline constexpr std::uint32_t kMaxSide = 4096;
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{16} << 20;
// Drawn at 14 pixels; more would only take GPU memory.
inline constexpr std::uint32_t kMaxTextureSide = 64;

// The pixels of one favicon, straight alpha, rows top down.
struct PendingFavicon {
  std::string url;  // as the link gives it
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Shared single-threaded cells: a fetch only appends, the plugin only drains.
using PendingQueue = std::shared_ptr<std::vector<PendingFavicon>>;
using FailureQueue = std::shared_ptr<std::vector<std::pair<std::string, std::string>>>;

[[nodiscard]] varkel_utils::image::DecodeLimits favicon_limits();

// Why a fetched icon shows nothing: the decoder's error, read as "Decode error: {}".
using FaviconError = varkel_base::Context<varkel_utils::image::DecodeError>;

// The first frame of an animation, the largest picture of an icon file, shrunk with its
// aspect until no side exceeds kMaxTextureSide.
[[nodiscard]] std::expected<varkel_utils::image::RgbaImage, FaviconError> decode_favicon(
    std::span<const std::uint8_t> bytes);

// One load ending with exactly one push: the pixels, or (url, the fetcher's or decoder's
// error). A task of the current thread's local task set.
[[nodiscard]] boost::asio::awaitable<void> fetch_favicon(std::string url, PendingQueue pending, FailureQueue failures);

}  // namespace varkel_plugin_link::favicon
