/*
 * Receives a browser's sign-in redirect on a local TCP port and extracts the code from it.
 * Listener::open has to succeed first, as it picks the port; wait_for_code then serves connections
 * one at a time, passing each through read_head and parse_redirect. A request for another path
 * gets a 404 and the wait goes on, while one for "/" ends it with the code or an error. The
 * sockets never block, so pauses for input go through timing.wait, and one deadline covers the
 * whole wait.
 */
#include <varkel_client/loopback.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include <varkel_base/utf8.hpp>
#include <varkel_client/platform.hpp>

namespace varkel_client::loopback {

namespace {

// The most of a request head that is read; a redirect's head is far shorter.
constexpr std::size_t kHeadBytes = 4096;

// Leaves the body element open; each page adds its content and the closing tag.
constexpr std::string_view kBodyStart =
    "<!doctype html><meta charset=utf-8><body style=\"font-family:-apple-system,sans-serif;padding:48px;"
    "text-align:center;color:#333\">";

// Content-Length counts bytes, which is what size() gives: the six letters of "Готово" take twelve
// bytes in UTF-8, and a count of letters would cut the page short.
std::string answer(std::string_view status, std::string_view page) {
  return fmt::format("HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                     status, page.size(), page);
}

std::string system_text(int error) { return std::system_category().message(error); }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Owns one accepted connection and closes it on every way out of the loop body in wait_for_code.
// Copying is deleted because two owners would close the same descriptor twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

// Rounds up so that 0.4 ms left becomes 1 ms; rounding down to 0 would make the caller spin.
// Negative times become 0, since poll takes a negative timeout as no limit. The result is not
// needed: callers simply retry their accept or recv.
void poll_readable(int fd, double ms) {
  pollfd entry{fd, POLLIN, 0};
  ::poll(&entry, 1, static_cast<int>(std::ceil(std::max(ms, 0.0))));
}

// Writes all it can; a browser that went away is not the run's concern.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it the SIGPIPE
    // signal would by default end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full send buffer gets up to a second to drain, after which the rest of the page is
    // dropped.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd entry{fd, POLLOUT, 0};
      if (::poll(&entry, 1, 1000) > 0) continue;
    }
    return;
  }
}

// The head of the request, up to its blank line or kHeadBytes; none when the peer closed or
// stayed silent until the limit.
std::optional<std::string> read_head(int fd, double limit_at, const varkel_base::clock::Clock& clock,
                                     const Timing& timing) {
  std::string head;
  std::array<char, kHeadBytes> buffer{};
  for (;;) {
    // The space asked for is never zero, because a full head has already returned below. A
    // zero-length recv would return 0 and look like a closed connection.
    const ssize_t n = ::recv(fd, buffer.data(), kHeadBytes - head.size(), 0);
    if (n > 0) {
      head.append(buffer.data(), static_cast<std::size_t>(n));
      // Searches everything gathered so far, not just the new bytes, so a blank line split between
      // two reads is still found.
      if (head.size() >= kHeadBytes || head.find("\r\n\r\n") != std::string::npos ||
          head.find("\n\n") != std::string::npos)
        return head;
      continue;
    }
    // A peer that closes after sending something still gets its partial head parsed; only a close
    // with no bytes gives none.
    if (n == 0) return head.empty() ? std::nullopt : std::optional(head);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::nullopt;
    const double now = clock.now_ms();
    if (now >= limit_at) return std::nullopt;
    timing.wait(fd, std::min(timing.poll_ms, limit_at - now));
  }
}

// The failure the last system call left in errno.
ClientError system_failure() { return {ClientError::Kind::Transport, system_text(errno)}; }

}  // namespace

// For "GET /?code=abc&state=x HTTP/1.1" the target is "/?code=abc&state=x", giving path "/", code
// "abc" and state "x". A line without a second word gives an empty path, which wait_for_code
// answers with a 404.
RedirectRequest parse_redirect(std::string_view head) {
  // The views below point into this string, so it must stay alive until the results are copied
  // into request.
  const std::string text = varkel_base::utf8::lossy(head);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The second run of non-blank characters.
  std::string_view target;
  for (int run = 0; run < 2 && !line.empty(); ++run) {
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && !blank(line[end])) ++end;
    if (run == 1) target = line.substr(0, end);
    line.remove_prefix(end);
  }
  RedirectRequest request;
  const auto question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question == std::string_view::npos) return request;
  std::string_view query = target.substr(question + 1);
  // Names are compared as written, and only values are decoded. If a name repeats, the last one
  // wins; a name without "=" gets an empty value.
  for (;;) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    if (name == "code") request.code = platform::percent_decode(value);
    if (name == "state") request.state = platform::percent_decode(value);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return request;
}

std::string done_answer() {
  return answer("200 OK", fmt::format("{}<h3>Готово</h3><p>Можно вернуться в приложение и закрыть эту вкладку.</p></body>",
                                      kBodyStart));
}

// Also sent as 200: the page tells the person, and the error returned by wait_for_code tells the
// program.
std::string failed_answer() {
  return answer("200 OK",
                fmt::format("{}<h3>Не удалось войти</h3><p>Вернитесь в приложение и попробуйте ещё раз.</p></body>",
                            kBodyStart));
}

std::string not_found_answer() { return answer("404 Not Found", fmt::format("{}<h3>404</h3></body>", kBodyStart)); }

Outcome<Listener> Listener::open() {
  // Non-blocking, so that accept4 returns at once when nobody is there and wait_for_code can check
  // its deadline.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(system_failure());
  // The listener owns fd from here, so each early return closes it. The error is built from errno
  // before that close can change it.
  Listener listener(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one, in network
  // byte order.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0)
    return std::unexpected(system_failure());
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::unexpected(system_failure());
  listener.port_ = ntohs(address.sin_port);
  return listener;
}

// Leaves -1 behind so that the moved-from object does not close the descriptor. open relies on
// this when it moves its listener into the result.
Listener::Listener(Listener&& other) noexcept : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

Outcome<std::string> Listener::wait_for_code(std::string_view expected_state,
                                                               const Timing& given) const {
  static const varkel_base::clock::SteadyClock steady;
  // Works on a copy so that a missing clock or wait function can be filled in with the real ones.
  Timing timing = given;
  if (timing.clock == nullptr) timing.clock = &steady;
  if (!timing.wait) timing.wait = poll_readable;
  const varkel_base::clock::Clock& clock = *timing.clock;
  const double deadline = clock.now_ms() + timing.deadline_ms;
  for (;;) {
    const int accepted = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) {
      // An interrupted call or a client that gave up before being accepted says nothing about the
      // listener, so the wait goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(system_failure());
      const double now = clock.now_ms();
      if (now >= deadline) return std::unexpected(ClientError{ClientError::Kind::Transport, std::string(kTimedOut)});
      timing.wait(fd_, std::min(timing.poll_ms, deadline - now));
      continue;
    }
    const Socket connection(accepted);
    // A silent connection holds up the queue for at most head_limit_ms, and never past the
    // deadline: with a limit of 2000 ms and 500 ms left, it gets 500.
    const auto head = read_head(connection.fd(), std::min(clock.now_ms() + timing.head_limit_ms, deadline), clock, timing);
    if (!head) continue;  // closed or silent: not the browser's redirect
    const RedirectRequest request = parse_redirect(*head);
    // Browsers may ask for things like /favicon.ico on their own; those must not end the wait.
    if (request.path != "/") {
      send_all(connection.fd(), not_found_answer());
      continue;
    }
    // The state is compared before the code is looked at, so a code that arrives with another
    // state is never returned. A mismatch ends the wait instead of leaving it open for another
    // try.
    if (request.state != expected_state) {
      send_all(connection.fd(), failed_answer());
      return std::unexpected(ClientError{ClientError::Kind::Decode, std::string(kStateMismatch)});
    }
    if (!request.code) {
      send_all(connection.fd(), failed_answer());
      return std::unexpected(ClientError{ClientError::Kind::Decode, std::string(kNoCode)});
    }
    send_all(connection.fd(), done_answer());
    return *request.code;
  }
}

}  // namespace varkel_client::loopback
