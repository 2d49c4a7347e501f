#pragma once
// The task that loads one icon atlas through the asset fetcher and hands the result to the
// icon plugin through its two queues, which the plugin drains when it prepares a frame.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_plugin_svg/atlas.hpp>

namespace varkel_plugin_svg {

// Shared single-threaded cells: the task only appends, the plugin only drains.
using LoadedQueue = std::shared_ptr<std::vector<std::pair<std::string, SvgAtlas>>>;
using FailedQueue = std::shared_ptr<std::vector<std::pair<std::string, std::string>>>;

// Fetches the URL's bytes (disk cache first) and reads them; pushes exactly once onto one
// queue under the URL as given. A failure is logged "[SVG] Atlas load failed: {} - {}", and
// bytes that do not read are dropped from the disk cache so that a later load fetches anew.
[[nodiscard]] boost::asio::awaitable<void> fetch_atlas(std::string url, LoadedQueue loaded, FailedQueue failed);

// fetch_atlas on the current thread's local task set.
void spawn_fetch(std::string url, LoadedQueue loaded, FailedQueue failed);

}  // namespace varkel_plugin_svg
