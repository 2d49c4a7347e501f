#pragma once
// Getting a picture's file and decoding it without holding up the board: the bytes come
// through the shared asset fetcher, the pixels from the image decoder on the kept worker
// threads. Both are tasks of the current thread's local task set. Video posters load the
// same way.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_utils/image/decode.hpp>
#include <varkel_utils/net/fetch.hpp>

namespace varkel_plugin_image_element::loader {

using Bytes = std::vector<std::uint8_t>;

// Why a picture has no pixels: the stage that failed with its own error, the fetch of its
// file or the decode of its bytes.
struct LoadError {
  std::variant<varkel_utils::net::fetch::FetchError, varkel_utils::image::DecodeError> cause;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

// The fetcher's text ("HTTP error: 404 Not Found"), or "Decode error: " and the decoder's.
[[nodiscard]] std::string message(const LoadError& error);

// What a load started with no local task set current fails with: a fetch that cannot run.
[[nodiscard]] LoadError no_task_set();

// The file through the asset fetcher: the disk cache, else up to three GETs of a body of at
// most 64 MiB.
[[nodiscard]] boost::asio::awaitable<std::expected<Bytes, LoadError>> load_image_bytes(std::string url);

// How many files decode at once: more would only take cores from the boards that draw.
inline constexpr int kDecodesAtOnce = 2;

// The file decoded on a worker thread under the limits: at the size it is drawn at and no side
// past the device's largest texture, as the caller sets them. The task resumes on its own
// thread; a set that is gone by then drops the result.
[[nodiscard]] boost::asio::awaitable<std::expected<varkel_utils::image::DecodedImage, LoadError>> decode_off_thread(
    Bytes bytes, varkel_utils::image::DecodeLimits limits);

}  // namespace varkel_plugin_image_element::loader
