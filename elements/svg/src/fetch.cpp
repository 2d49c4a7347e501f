/*
 * Loads one atlas as a local task and reports through two shared queues: a parsed atlas goes to
 * loaded, a download or parse error to failed. SvgPlugin::prepare drains both.
 */
#include <varkel_plugin_svg/fetch.hpp>

#include <varkel_base/log.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/fetch.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_plugin_svg {

boost::asio::awaitable<void> fetch_atlas(std::string url, LoadedQueue loaded, FailedQueue failed) {
  namespace fetch = varkel_utils::net::fetch;
  auto bytes = co_await fetch::fetch_bytes(url);
  std::string failure;
  if (!bytes) {
    failure = fetch::message(bytes.error());
  } else if (auto atlas = read_atlas(*bytes)) {
    loaded->emplace_back(std::move(url), std::move(*atlas));
    co_return;
  } else {
    // Bytes that arrived but did not parse are dropped from the cache, so a later request does not
    // get the same bad data from it.
    varkel_utils::net::asset_cache::forget(url);
    failure = message(atlas.error());
  }
  varkel_base::log::logger("varkel_plugin_svg::plugin")->error("[SVG] Atlas load failed: {} - {}", url, failure);
  failed->emplace_back(std::move(url), std::move(failure));
}

void spawn_fetch(std::string url, LoadedQueue loaded, FailedQueue failed) {
  varkel_utils::net::local_tasks::spawn_local_task(fetch_atlas(std::move(url), std::move(loaded), std::move(failed)));
}

}  // namespace varkel_plugin_svg
