#pragma once
// One WebSocket connection to the board service: ws, or wss with the peer's certificate and
// host name verified (SNI sent). Pings are answered with the same bytes; a connection quiet
// for half the idle limit is pinged, and one without any frame for the whole limit fails.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace varkel_client::realtime {

struct WsSettings {
  std::chrono::milliseconds handshake_timeout{10'000};
  std::chrono::milliseconds idle_timeout{30'000};
  std::size_t max_message_bytes = std::size_t{64} << 20;
  std::string extra_ca_file;  // trusted besides the system's authorities
};

struct WsError {
  enum class Kind : std::uint8_t {
    Request,  // the URL is not a ws or wss URL: "ws request: ..."
    Header,   // the token cannot be a header value: "invalid auth header"
    Connect,  // resolving, TCP, TLS or the opening handshake failed: "connect: ..."
    Refused,  // the service answered the opening request with `status`: "connect: HTTP ..."
    Closed,   // the service closed the connection or the stream ended
    Read,     // "ws read: ..."
    Write,    // "ws write: ..."
  };
  Kind kind = Kind::Connect;
  std::string text;
  long status = 0;
};
[[nodiscard]] inline const std::string& message(const WsError& error) { return error.text; }

struct WsFrame {
  bool binary = false;
  std::string data;
};

class WsConnection {
 public:
  virtual ~WsConnection() = default;
  // Waits for the next whole text or binary message; control frames are handled inside.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<WsFrame, WsError>> read() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, WsError>> write(bool binary,
                                                                                  std::span<const std::uint8_t> data) = 0;
  // Ends the connection at once, without a closing handshake; a pending read fails.
  virtual void drop() = 0;
};

// "Authorization: Bearer <token>" only when there is a token; no subprotocol, no Origin.
[[nodiscard]] boost::asio::awaitable<std::expected<std::shared_ptr<WsConnection>, WsError>> ws_connect(
    boost::asio::any_io_executor executor, std::string url, std::optional<std::string> token, WsSettings settings);

}  // namespace varkel_client::realtime
