/*
 * Fetches an animation's JSON from the Lottie folder, parses it off the calling thread and hands
 * the result back through queues. spawn_fetch starts the task, which puts the path on the failed
 * queue when its URL or download fails and otherwise puts the parse result on the pending queue.
 * Apart from that, a process-wide cache keeps composition sizes by path.
 */
#include <varkel_plugin_animation/fetch.hpp>

#include <map>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_utils/net/fetch.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/off_thread.hpp>

namespace varkel_plugin_animation::fetch {
namespace {

constexpr std::string_view kLottieFolder = "/assets/lottie/";

auto logger() { return varkel_base::log::logger("varkel_plugin_animation::plugin"); }

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

struct CompositionCache {
  // Guards sizes: shared for lookups, exclusive for a store.
  std::shared_mutex lock;
  // std::less<> lets get_composition_dimensions look up a string_view without building a string.
  std::map<std::string, std::pair<float, float>, std::less<>> sizes;
};

CompositionCache& composition_cache() {
  static CompositionCache cache;
  return cache;
}

}  // namespace

// Checks and escapes the path one segment at a time: "a b/c.json" becomes
// "/assets/lottie/a%20b/c.json". An empty path, a doubled or trailing slash, a dot segment or a
// control character gives nullopt.
std::optional<std::string> lottie_url(std::string_view file_path) {
  std::string url(kLottieFolder);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = file_path.find('/', start);
    const std::string_view segment = file_path.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    for (const char ch : segment) {
      // Bytes above 0x7F would be negative where char is signed and fail the control test; as
      // unsigned, each is escaped.
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F) return std::nullopt;
      if (unreserved(c)) {
        url += ch;
      } else {
        url += fmt::format("%{:02X}", c);
      }
    }
    if (end == std::string_view::npos) return url;
    url += '/';
    start = end + 1;
  }
}

// The parameters are taken by value so that they live in the coroutine frame across each co_await.
boost::asio::awaitable<void> fetch_animation(std::string file_path, PendingQueue pending, FailedQueue failed) {
  namespace net_fetch = varkel_utils::net::fetch;
  const auto url = lottie_url(file_path);
  if (!url) {
    logger()->error("Failed to load animation {}: invalid file path", file_path);
    failed->push_back(std::move(file_path));
    co_return;
  }
  auto text = co_await net_fetch::fetch_text(*url);
  if (!text) {
    logger()->error("Failed to load animation {}: {}", file_path, net_fetch::message(text.error()));
    failed->push_back(std::move(file_path));
    co_return;
  }
  logger()->info("Loaded Lottie JSON: {}", file_path);
  // A file near the reader's limits takes seconds to read: the board keeps drawing meanwhile.
  auto read = [body = std::move(*text)] { return lottie::LottieParser::load(body); };
  auto composition = co_await varkel_utils::net::off_thread::run(std::move(read));
  // A parse error is queued here too, not on failed: the outcome is passed on unchecked.
  pending->push_back({std::move(file_path), std::move(composition)});
}

void spawn_fetch(std::string file_path, PendingQueue pending, FailedQueue failed) {
  varkel_utils::net::local_tasks::spawn_local_task(
      fetch_animation(std::move(file_path), std::move(pending), std::move(failed)));
}

void store_composition_dimensions(std::string_view file_path, float width, float height) {
  CompositionCache& cache = composition_cache();
  const std::unique_lock write(cache.lock);
  cache.sizes.insert_or_assign(std::string(file_path), std::pair{width, height});
}

std::optional<std::pair<float, float>> get_composition_dimensions(std::string_view file_path) {
  CompositionCache& cache = composition_cache();
  const std::shared_lock read(cache.lock);
  const auto found = cache.sizes.find(file_path);
  if (found == cache.sizes.end()) return std::nullopt;
  return found->second;
}

}  // namespace varkel_plugin_animation::fetch
