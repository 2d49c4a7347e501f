#pragma once
// Requests of any method to a service the user chose: headers, a body streamed to the
// connection in 64 KiB chunks with its length declared and progress reported, multipart
// forms, the answer's status with its headers in the order received, and a body capped
// (an error page is read only so far). Each Session keeps its own cookies in memory for as
// long as it lives; nothing is written to disk. TLS is always verified against the system's
// trust store, and an extra authority only when the settings name one. Redirects are not
// followed: the caller sees them.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <varkel_base/file.hpp>

namespace varkel_utils::net::request {

using Bytes = std::vector<std::uint8_t>;

struct Header {
  std::string name;
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};

// The size of the pieces a body is handed to the connection in.
inline constexpr std::size_t kChunkBytes = 65536;

// (bytes handed to the connection so far, total bytes); called as each chunk is taken.
using Progress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// A body held whole in memory and streamed from there.
struct Body {
  std::shared_ptr<const Bytes> bytes{};
  std::string content_type{};
};

// One part of a multipart form: text or file bytes, streamed like a body.
struct Part {
  std::string name;
  std::shared_ptr<const Bytes> bytes{};
  std::optional<std::string> file_name{};
  std::optional<std::string> content_type{};
  // When set, the part's bytes instead: the file's stated size, read as the connection takes
  // them (a file that shrinks meanwhile fails the transfer), never held whole in memory.
  std::shared_ptr<const varkel_base::file::ReadableFile> file{};
};

struct Request {
  std::string method = "GET";
  std::string url{};
  std::vector<Header> headers{};
  std::variant<std::monostate, Body, std::vector<Part>> body{};
  // Counts the bytes of the body, or of a form's parts, as they are taken.
  Progress progress{};
};

struct Response {
  long status = 0;
  // The final head's headers, repeated ones included, in the order received.
  std::vector<Header> headers{};
  // The whole body for a status from 200 to 299; for any other the first
  // Settings::max_error_body_bytes only.
  Bytes body{};

  // The first header of that name (ASCII letter case ignored).
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
  // Every header of that name, in order.
  [[nodiscard]] std::vector<std::string_view> headers_named(std::string_view name) const;
  [[nodiscard]] bool success() const { return status >= 200 && status <= 299; }
};

struct Settings {
  long connect_timeout_ms = 10'000;
  // A transfer moving fewer than this many bytes a second for low_speed_seconds in a row is
  // abandoned; there is no cap on a whole request, so a slow large upload goes on.
  long low_speed_bytes_per_second = 1;
  long low_speed_seconds = 30;
  // A PEM file of one more certificate authority trusted beside the system's; none when empty.
  std::string extra_ca_file{};
  // Loopback, private and link-local addresses; refused unless set.
  bool allow_internal_addresses = false;
  std::size_t max_body_bytes = std::size_t{512} << 20;
  std::size_t max_error_body_bytes = std::size_t{64} << 10;
};

struct RequestError {
  enum class Kind : std::uint8_t {
    Build,     // the request cannot be made as given (a header value with a line break)
    Part,      // a multipart part was refused
    Transport, // no answer: connection, TLS, a refused address, the stream broke
    TimedOut,  // the connection was not made in time, or the transfer stalled
    TooLarge,  // a successful answer's body exceeds Settings::max_body_bytes
  };
  Kind kind = Kind::Transport;
  std::string text;
  friend bool operator==(const RequestError&, const RequestError&) = default;
};

// The error's text; a timed-out transfer says so first ("timed out: ...").
[[nodiscard]] std::string message(const RequestError& error);

using Result = std::expected<Response, RequestError>;

// "404 Not Found"; a code without a standard phrase as "599 <unknown status code>".
[[nodiscard]] std::string status_text(long status);

// Whether every byte is visible ASCII or a blank (a header value worth reading).
[[nodiscard]] bool visible_ascii(std::string_view text);

struct SessionState;

class Session {
 public:
  explicit Session(Settings settings = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] const Settings& settings() const;

  // Starts the request; `done` is called exactly once, on the transfer thread.
  void start(Request request, std::function<void(Result)> done);

  // The request as an awaitable, resumed on the awaiting coroutine's executor.
  [[nodiscard]] boost::asio::awaitable<Result> send(Request request);

 private:
  std::shared_ptr<SessionState> state_;
};

inline boost::asio::awaitable<Result> Session::send(Request request) {
  namespace asio = boost::asio;
  const auto executor = co_await asio::this_coro::executor;
  // GCC 12 destroys a capturing lambda written inside a co_await expression twice, and with
  // it this copy of the executor: the initiation is a named local.
  auto initiation = [this, &request, executor](auto handler) {
    using Handler = decltype(handler);
    // Once resumed, the awaiting coroutine may finish and its execution context be
    // destroyed at once, while the transfer thread is still on its way out of the post.
    // A last reference to a strand dropped there would write into the destroyed context,
    // so the transfer thread hands the handler and every copy of the executor over with
    // the post, and the handler waits to run until that thread has let go of them all.
    struct Handover {
      std::optional<Handler> handler;
      std::optional<asio::executor_work_guard<asio::any_io_executor>> work;
      std::mutex mutex;
      std::condition_variable released_cv;
      bool released = false;
    };
    auto handover = std::make_shared<Handover>();
    handover->handler.emplace(std::move(handler));
    handover->work.emplace(executor);
    start(std::move(request), [handover](Result result) {
      {
        auto work = std::move(*handover->work);
        handover->work.reset();
        auto target = work.get_executor();
        asio::post(target, [handler = std::move(*handover->handler), work = std::move(work), handover,
                            result = std::move(result)]() mutable {
          {
            std::unique_lock lock(handover->mutex);
            handover->released_cv.wait(lock, [&] { return handover->released; });
          }
          work.reset();
          std::move(handler)(std::move(result));
        });
        handover->handler.reset();
      }
      {
        const std::lock_guard lock(handover->mutex);
        handover->released = true;
      }
      handover->released_cv.notify_all();
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(std::move(initiation),
                                                                                     asio::use_awaitable);
}

}  // namespace varkel_utils::net::request
