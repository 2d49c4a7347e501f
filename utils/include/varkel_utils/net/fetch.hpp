#pragma once
// The asset fetcher: GET requests through the process-wide client, three attempts, the
// disk cache, and the rules of what an asset request may reach (request_rules). Every
// operation is a task of the current thread's local task set and progresses only while
// that set is driven.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace varkel_utils::net::fetch {

using Bytes = std::vector<std::uint8_t>;

// Why a fetch gave no asset: the stage that failed, and the failure's own words (the
// client's text with its causes joined by " -> ", a rule's refusal, the status).
struct FetchError {
  enum class Kind : std::uint8_t {
    Fetch,       // no response: a transport failure, a refused redirect, too many redirects
    Refused,     // the request rules refuse the URL itself: asking again is refused again
    BodyRead,    // the response head arrived, the body did not
    Http,        // a status outside 200 to 299
    Utf8Decode,  // fetch_text: the body is not UTF-8
  };
  Kind kind = Kind::Fetch;
  std::string detail;
  friend bool operator==(const FetchError&, const FetchError&) = default;
};

// "Fetch error: {}" (a refusal too), "Body read error: {}", "HTTP error: {}", "UTF-8 decode
// error: {}".
[[nodiscard]] std::string message(const FetchError& error);

using BytesResult = std::expected<Bytes, FetchError>;
using TextResult = std::expected<std::string, FetchError>;

inline constexpr int kAttempts = 3;
// Redirects followed for one fetch; each target passes the same rules as the first URL.
inline constexpr int kMaxRedirects = 5;
// The largest body an asset may have; a cached file is read up to the same size.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;

// resolve_asset_url, then a fetch that reads and writes the disk cache.
[[nodiscard]] boost::asio::awaitable<BytesResult> fetch_bytes(std::string url);

// resolve_asset_url, then a fetch that neither reads nor writes the cache.
[[nodiscard]] boost::asio::awaitable<BytesResult> fetch_bytes_uncached(std::string url);

// fetch_bytes, then the bytes as UTF-8 text; invalid UTF-8 is refused.
[[nodiscard]] boost::asio::awaitable<TextResult> fetch_text(std::string url);

// The fetch itself, on a resolved URL: a cached copy when use_cache is set and one can be
// read (no request, its age not looked at), else up to three attempts. A status outside
// 200 to 299 and a refusal by the request rules end it at once; a transport or body
// failure is retried at once, with a warning "fetch retry {}/{} for {}: {}" after
// attempts 1 and 2. A body that arrives is cached when use_cache is set.
[[nodiscard]] boost::asio::awaitable<BytesResult> fetch_bytes_inner(std::string url, bool use_cache);

}  // namespace varkel_utils::net::fetch
