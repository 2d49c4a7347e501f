#pragma once
// The one-time listener on the loopback interface that receives the browser's redirect after
// a sign-in at the identity provider. It answers every connection, keeps accepting until the
// redirect with the run's state arrives or the deadline passes, and never waits on a silent
// browser for long: a request head must arrive within its own limit.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/clock.hpp>
#include <varkel_client/board_client.hpp>

namespace varkel_client::loopback {

// What one request head says: its path and the "code" and "state" of its query, decoded.
struct RedirectRequest {
  std::string path;
  std::optional<std::string> code;
  std::optional<std::string> state;
  friend bool operator==(const RedirectRequest&, const RedirectRequest&) = default;
};

// Reads the request line of the bytes received (UTF-8 with bad sequences replaced): its
// second run of non-blank characters is the target; a later "code" or "state" replaces an
// earlier one. Never fails: missing parts are empty.
[[nodiscard]] RedirectRequest parse_redirect(std::string_view head);

// The pages the browser is shown, as whole HTTP answers.
[[nodiscard]] std::string done_answer();
[[nodiscard]] std::string failed_answer();
[[nodiscard]] std::string not_found_answer();

struct Timing {
  const varkel_base::clock::Clock* clock = nullptr;  // the steady clock when none
  double deadline_ms = 180'000;
  double head_limit_ms = 10'000;
  double poll_ms = 120;
  // Waits until the descriptor is readable or the milliseconds have passed; the default polls it.
  std::function<void(int fd, double ms)> wait{};
};

// Fixed English texts; the sign-in flow shows them.
inline constexpr std::string_view kTimedOut = "Время ожидания входа истекло";
inline constexpr std::string_view kStateMismatch = "OAuth state mismatch";
inline constexpr std::string_view kNoCode = "no code in redirect";

class Listener {
 public:
  // Binds 127.0.0.1 on a port the system picks; a Transport error with the system's text.
  [[nodiscard]] static Outcome<Listener> open();
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&&) = delete;
  Listener(const Listener&) = delete;
  ~Listener();

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // Accepts connections until the deadline. A request for another path than "/" is answered
  // 404 and a connection that sends no head in time is dropped; both leave the run going. The
  // redirect ends it: the code when its state is the expected one and it carries a code
  // (the browser sees the done page), else a Decode error kStateMismatch or kNoCode (an error
  // page). The deadline and the system's failures are Transport errors.
  [[nodiscard]] Outcome<std::string> wait_for_code(std::string_view expected_state, const Timing& timing) const;

 private:
  Listener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace varkel_client::loopback
