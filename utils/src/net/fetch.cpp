/*
 * Fetches assets over HTTP for coroutines, with URL rules, a disk cache, redirects and retries.
 * The public functions resolve the URL and go through fetch_bytes_inner, which checks it, tries
 * the cache and then calls get up to kAttempts times. get follows redirects itself, one transfer
 * per hop, and each transfer crosses to the HTTP client's thread and back through the task set's
 * inbox.
 */
#include <varkel_utils/net/fetch.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/status.hpp>
#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/http_client.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/request_rules.hpp>

namespace varkel_utils::net::fetch {

namespace {

namespace asio = boost::asio;
using http_client::TransferResult;

constexpr const char* kTarget = "varkel_utils::net";

// A failed GET, and whether another attempt could do better.
struct Failure {
  FetchError error;
  bool retry = false;
};

// One transfer of the shared client, awaited by a task of the current local task set. The
// result comes back from the client's thread through the set's inbox, so the task resumes
// on the set's own thread; a set that is gone by then drops it.
asio::awaitable<TransferResult> transfer(std::string url, http_client::Limits limits) {
  local_tasks::LocalTaskSet* set = local_tasks::LocalTaskSet::current();
  VARKEL_CHECK(set != nullptr, "a fetch runs as a task of a local task set");
  using Channel = asio::experimental::channel<void(boost::system::error_code, TransferResult)>;
  // Room for one result lets try_send succeed even if the task is not waiting yet. The coroutine
  // holds the channel and the callback has just a weak pointer, so a result for a task that has
  // been destroyed is dropped.
  auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
  http_client::http_client().get(
      std::move(url), limits, [inbox = set->inbox(), receiver = std::weak_ptr(channel)](TransferResult result) {
        inbox.post([receiver, result = std::move(result)]() mutable {
          if (const auto open = receiver.lock()) (void)open->try_send(boost::system::error_code(), std::move(result));
        });
      });
  co_return co_await channel->async_receive(asio::use_awaitable);
}

std::string status_text(long status) {
  namespace http = boost::beast::http;
  const http::status known = http::int_to_status(static_cast<unsigned>(status));
  if (known == http::status::unknown) return std::to_string(status);
  return fmt::format("{} {}", status, std::string_view(http::obsolete_reason(known)));
}

// One GET with its redirects. Each hop may reach internal addresses only when it goes to
// the asset base's origin.
asio::awaitable<std::expected<Bytes, Failure>> get(std::string url) {
  const auto base = request_rules::origin_of(asset_cache::asset_base());
  const std::string first = url;
  for (int hop = 0;; ++hop) {
    const auto origin = request_rules::origin_of(url);
    // Judged anew on every hop, so a redirect that leaves the asset base's origin loses the
    // permission. If either origin cannot be determined, it is not given.
    const http_client::Limits limits{base && origin && *base == *origin, kMaxBodyBytes};
    auto result = co_await transfer(url, limits);
    if (!result) {
      const auto& error = result.error();
      // The stage tells whether the response head had arrived, which separates a broken body from
      // a request that failed earlier.
      const auto kind = error.stage == http_client::Stage::Body ? FetchError::Kind::BodyRead : FetchError::Kind::Fetch;
      // A refusal by our own rules would come out the same again, so it is not retried; other
      // transfer errors are.
      co_return std::unexpected(Failure{{kind, http_client::describe_err(error.error)}, !error.refused});
    }
    const long status = result->status;
    // A 3xx without a redirect target, such as 304, falls through and is reported as an HTTP
    // error.
    if (status >= 300 && status <= 399 && !result->redirect_url.empty()) {
      // `hop` counts the redirects already followed. With a limit of 3, four requests are made,
      // and a redirect in the fourth answer fails.
      if (hop == kMaxRedirects) {
        co_return std::unexpected(Failure{
            {FetchError::Kind::Fetch,
             fmt::format("more than {} redirects from {}", kMaxRedirects, request_rules::redact(first))}});
      }
      // Checked against the URL that sent it, before `url` is overwritten.
      if (auto allowed = request_rules::check_redirect(url, result->redirect_url); !allowed) {
        co_return std::unexpected(Failure{{FetchError::Kind::Fetch, request_rules::message(allowed.error())}});
      }
      url = std::move(result->redirect_url);
      continue;
    }
    // `retry` keeps its default of false, so a 404 or a 503 ends the fetch on the first attempt.
    if (status < 200 || status > 299) co_return std::unexpected(Failure{{FetchError::Kind::Http, status_text(status)}});
    co_return std::move(result->body);
  }
}

// The cached body; none when the file is missing, unreadable, or larger than a body may be.
std::optional<Bytes> read_cached(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<Bytes> bytes;
  struct stat info {};
  // Asking the open descriptor, not the path, ties the checks to the very file that is read, even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= kMaxBodyBytes) {
    bytes.emplace(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
      // Ends on an error as well as on a file that has become shorter than its size said; the
      // incomplete body is dropped below and counts as a miss.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done != bytes->size()) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::string message(const FetchError& error) {
  switch (error.kind) {
    case FetchError::Kind::Fetch:
    case FetchError::Kind::Refused: return fmt::format("Fetch error: {}", error.detail);
    case FetchError::Kind::BodyRead: return fmt::format("Body read error: {}", error.detail);
    case FetchError::Kind::Http: return fmt::format("HTTP error: {}", error.detail);
    case FetchError::Kind::Utf8Decode: return fmt::format("UTF-8 decode error: {}", error.detail);
  }
  // Reached when `kind` holds a value outside the enumerators above.
  return fmt::format("Fetch error: {}", error.detail);
}

asio::awaitable<BytesResult> fetch_bytes(std::string url) {
  co_return co_await fetch_bytes_inner(asset_cache::resolve_asset_url(url), true);
}

// Neither reads nor writes the cache, so an entry stored earlier stays as it was.
asio::awaitable<BytesResult> fetch_bytes_uncached(std::string url) {
  co_return co_await fetch_bytes_inner(asset_cache::resolve_asset_url(url), false);
}

asio::awaitable<TextResult> fetch_text(std::string url) {
  auto bytes = co_await fetch_bytes(std::move(url));
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  // The whole body must be valid; the error names the offset of the first bad byte and no partial
  // text is returned.
  if (const auto bad = varkel_base::utf8::first_invalid(text)) {
    co_return std::unexpected(FetchError{FetchError::Kind::Utf8Decode, fmt::format("invalid UTF-8 at byte {}", *bad)});
  }
  co_return text;
}

// Takes a URL that is already resolved; a relative one is not joined to the asset base here.
asio::awaitable<BytesResult> fetch_bytes_inner(std::string url, bool use_cache) {
  // Comes before the cache lookup, so a refused URL is not answered from disk either.
  if (auto allowed = request_rules::check_url(url); !allowed) {
    co_return std::unexpected(FetchError{FetchError::Kind::Refused, request_rules::message(allowed.error())});
  }
  const auto path = use_cache ? asset_cache::cache_path_for(url) : std::nullopt;
  if (path) {
    if (auto cached = read_cached(*path)) co_return std::move(*cached);
  }
  FetchError last_error;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // Gets a copy of the URL, so each attempt starts again from the first address and not from
    // where a redirect led.
    auto fetched = co_await get(url);
    if (fetched) {
      // Stored under the requested URL, not the one a redirect ended at, so the next request finds
      // it without following the redirects.
      if (path) asset_cache::write_cache(*path, *fetched);
      co_return std::move(*fetched);
    }
    if (!fetched.error().retry) co_return std::unexpected(std::move(fetched.error().error));
    last_error = std::move(fetched.error().error);
    // The last failure is returned, not logged: with three attempts there are at most two
    // warnings.
    if (attempt < kAttempts) {
      const auto log = varkel_base::log::logger(kTarget);
      if (log->should_log(spdlog::level::warn)) {
        log->warn("fetch retry {}/{} for {}: {}", attempt, kAttempts, request_rules::redact(url), message(last_error));
      }
    }
  }
  co_return std::unexpected(std::move(last_error));
}

}  // namespace varkel_utils::net::fetch
