#pragma once
// Page documents loaded: the text of a page's URL through the asset fetcher, and the task
// that parses it and leaves the outcome for the render plugin to drain.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <varkel_plugin_pdf/document/types.hpp>
#include <varkel_utils/net/fetch.hpp>

namespace varkel_plugin_pdf::loader {

// (URL, page document or nothing when it failed), appended by each task exactly once and
// drained by the render plugin, both on the board's thread.
using Completed = std::shared_ptr<std::vector<std::pair<std::string, std::optional<document::SvgDocument>>>>;

// The URL's bytes (disk cache first) as strict UTF-8.
[[nodiscard]] boost::asio::awaitable<varkel_utils::net::fetch::TextResult> load_svg_text(std::string url);

// Loads the page and parses it on a worker thread, so that a large page never holds up the
// board's frames; a load failure, and a page refused for its size, are logged as
// a warning "[pdf] failed to load page {url}: {why}". Appends (URL, outcome) to `completed`.
[[nodiscard]] boost::asio::awaitable<void> load_page(std::string url, Completed completed);

// load_page on the current thread's local task set.
void spawn_load_page(std::string url, Completed completed);

}  // namespace varkel_plugin_pdf::loader
