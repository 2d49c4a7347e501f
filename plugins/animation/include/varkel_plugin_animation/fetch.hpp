#pragma once
// Lottie files fetched once per path through the asset fetcher and read on a worker thread,
// handed to the animation plugin through two single-threaded queues, and the process-wide
// table of composition sizes that hit tests read.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_plugin_animation/lottie/parser.hpp>

namespace varkel_plugin_animation::fetch {

struct PendingAnimation {
  std::string path;
  std::expected<lottie::Composition, lottie::LoadError> composition;
};

// Shared cells between the plugin and its tasks, on one thread: tasks append, the plugin drains.
using PendingQueue = std::shared_ptr<std::vector<PendingAnimation>>;
using FailedQueue = std::shared_ptr<std::vector<std::string>>;  // file paths

// "/assets/lottie/" and the path's "/"-separated segments, each percent-encoded (unreserved
// characters kept), so that a path from another client's record names a file in the folder and
// nothing else. None for an empty, "." or ".." segment, or a control character.
[[nodiscard]] std::optional<std::string> lottie_url(std::string_view file_path);

// Fetches the file's text, reads it on a worker thread and appends what it read to `pending`,
// or appends the path to `failed` and logs "Failed to load animation {}: {}". A path without a
// URL fails without a request.
[[nodiscard]] boost::asio::awaitable<void> fetch_animation(std::string file_path, PendingQueue pending,
                                                           FailedQueue failed);

// fetch_animation on the current thread's local task set; its handle is not kept.
void spawn_fetch(std::string file_path, PendingQueue pending, FailedQueue failed);

// The composition's (width, height) under its file path, shared by every board of the process.
void store_composition_dimensions(std::string_view file_path, float width, float height);
[[nodiscard]] std::optional<std::pair<float, float>> get_composition_dimensions(std::string_view file_path);

}  // namespace varkel_plugin_animation::fetch
