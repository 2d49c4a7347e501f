/*
 * Opens a WebSocket client connection over plain TCP or TLS and returns it as a WsConnection that
 * reads and writes whole messages. ws_connect parses the URL, checks the token, resolves the host
 * and connects; for wss it adds a TLS handshake, and both routes end in the same WebSocket
 * handshake. Network failures come back as a WsError whose kind tells the stages apart.
 */
#include <varkel_client/realtime/websocket.hpp>

#include <charconv>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "realtime/as_tuple.hpp"

namespace varkel_client::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// After a successful parse, an IPv6 host is held without its brackets, port is never empty and
// path starts with a slash.
struct Target {
  bool tls = false;
  std::string host;
  std::string port;
  std::string path;  // path and query
};

std::expected<Target, WsError> parse_url(std::string_view url) {
  const auto fail = [&](std::string_view why) {
    return std::unexpected(WsError{WsError::Kind::Request, fmt::format("ws request: {}", why), 0});
  };
  Target target;
  if (url.starts_with("wss://")) {
    target.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return fail(fmt::format("URL scheme is not ws or wss: {}", url));
  }
  const auto slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  target.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (!target.path.starts_with('/')) target.path.insert(0, "/");
  if (authority.find('@') != std::string_view::npos) return fail("credentials in the URL");
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 address");
    // In [::1]:8443 the bracket closes at index 4, so the three characters from index 1 are the
    // host.
    target.host = std::string(authority.substr(1, close - 1));
    const auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return fail("bad authority");
      port = rest.substr(1);
    }
  } else {
    const auto colon = authority.rfind(':');
    target.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (target.host.empty()) return fail("no host");
  if (port.empty()) {
    target.port = target.tls ? "443" : "80";
  } else {
    unsigned value = 0;
    // from_chars stops at the first non-digit without an error, so 80a is caught only by comparing
    // end with the end of the text. 0 and 65536 parse but fail the range check.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) return fail("bad port");
    target.port = std::string(port);
  }
  return target;
}

// A header value is visible ASCII, spaces and tabs: nothing that could end the line.
bool valid_header_value(std::string_view value) {
  for (const unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

WsError connect_error(const beast::error_code& ec) {
  return WsError{WsError::Kind::Connect, fmt::format("connect: {}", ec.message()), 0};
}

// Stream is the transport below the WebSocket, plain TCP or TLS. Pending operations use ws_ and
// buffer_ in place, so the object must outlive them. Beast allows one read and one write to be
// pending together, but not two of the same kind.
template <class Stream>
class SocketConnection final : public WsConnection {
 public:
  template <class... Args>
  explicit SocketConnection(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  websocket::stream<Stream>& ws() { return ws_; }

  asio::awaitable<std::expected<WsFrame, WsError>> read() override {
    // async_read appends to the buffer, so the previous message has to go first. Frames already
    // returned hold their own copy.
    buffer_.clear();
    const auto [ec, size] = co_await ws_.async_read(buffer_, kTuple);
    // A close handshake, a bare end of the TCP stream and a TLS stream cut short all count as
    // Closed, so callers need not tell them apart.
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
      co_return std::unexpected(WsError{WsError::Kind::Closed, "connection closed", 0});
    }
    if (ec) co_return std::unexpected(WsError{WsError::Kind::Read, fmt::format("ws read: {}", ec.message()), 0});
    WsFrame frame{ws_.got_binary(), beast::buffers_to_string(buffer_.data())};
    co_return frame;
  }

  asio::awaitable<std::expected<void, WsError>> write(bool binary, std::span<const std::uint8_t> data) override {
    // The message type is stream state that applies to the next message, so it is set before the
    // write starts. data is only a view: the caller keeps the bytes alive until the write
    // completes.
    ws_.binary(binary);
    const auto [ec, size] = co_await ws_.async_write(asio::buffer(data.data(), data.size()), kTuple);
    if (ec) co_return std::unexpected(WsError{WsError::Kind::Write, fmt::format("ws write: {}", ec.message()), 0});
    co_return std::expected<void, WsError>{};
  }

  // Ends the connection at the socket, with no WebSocket close frame or TLS shutdown, so there is
  // nothing to await. Pending operations then complete with an error.
  void drop() override {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
};

template <class Stream>
asio::awaitable<std::expected<void, WsError>> handshake(websocket::stream<Stream>& ws, const Target& target,
                                                        const std::optional<std::string>& token,
                                                        const WsSettings& settings) {
  // Clears the deadline left from connecting. The WebSocket layer runs its own timers, and the old
  // deadline would otherwise cut off the open connection.
  beast::get_lowest_layer(ws).expires_never();
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = settings.handshake_timeout;
  timeout.idle_timeout = settings.idle_timeout;
  // Pings make a quiet but live peer answer within idle_timeout, so silence alone does not end the
  // connection.
  timeout.keep_alive_pings = true;
  ws.set_option(timeout);
  ws.read_message_max(settings.max_message_bytes);
  // The stream stores this function and calls it when it builds the upgrade request, so it
  // captures its own copy of token.
  ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
    request.erase(http::field::user_agent);
    if (token) request.set(http::field::authorization, fmt::format("Bearer {}", *token));
  }));
  const bool default_port = target.port == (target.tls ? "443" : "80");
  // Puts back the brackets that parse_url removed, so that the colons of the address cannot be
  // confused with the one before the port: ::1 with port 8443 becomes [::1]:8443. The scheme's
  // default port is left out.
  const std::string host = target.host.find(':') != std::string::npos ? fmt::format("[{}]", target.host) : target.host;
  const std::string host_header = default_port ? host : fmt::format("{}:{}", host, target.port);
  websocket::response_type response;
  const auto [ec] = co_await ws.async_handshake(response, host_header, target.path, kTuple);
  if (ec) {
    // An ordinary HTTP reply instead of an upgrade becomes Refused and carries its status, for
    // example 401. A reply with status 101 that still fails the upgrade checks is reported as a
    // connect error.
    if (ec == websocket::error::upgrade_declined && response.result_int() != 101) {
      const long status = static_cast<long>(response.result_int());
      co_return std::unexpected(WsError{WsError::Kind::Refused,
                                        fmt::format("connect: HTTP {} {}", status, std::string(response.reason())),
                                        status});
    }
    co_return std::unexpected(connect_error(ec));
  }
  co_return std::expected<void, WsError>{};
}

}  // namespace

// Arguments are taken by value because the coroutine keeps using them after it suspends. The URL
// and token are checked before any network work begins.
asio::awaitable<std::expected<std::shared_ptr<WsConnection>, WsError>> ws_connect(asio::any_io_executor executor,
                                                                                  std::string url,
                                                                                  std::optional<std::string> token,
                                                                                  WsSettings settings) {
  const auto target = parse_url(url);
  if (!target) co_return std::unexpected(target.error());
  if (token && !valid_header_value(*token)) {
    co_return std::unexpected(WsError{WsError::Kind::Header, "invalid auth header", 0});
  }
  tcp::resolver resolver(executor);
  const auto [resolve_ec, endpoints] = co_await resolver.async_resolve(target->host, target->port, kTuple);
  if (resolve_ec) co_return std::unexpected(connect_error(resolve_ec));

  if (!target->tls) {
    auto connection = std::make_shared<SocketConnection<beast::tcp_stream>>(executor);
    auto& ws = connection->ws();
    beast::get_lowest_layer(ws).expires_after(settings.handshake_timeout);
    const auto [ec, endpoint] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, kTuple);
    if (ec) co_return std::unexpected(connect_error(ec));
    if (auto done = co_await handshake(ws, *target, token, settings); !done) co_return std::unexpected(done.error());
    co_return connection;
  }

  // The context lives as long as the connection: its streams keep a reference to it.
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  beast::error_code ec;
  context->set_default_verify_paths(ec);
  if (!settings.extra_ca_file.empty()) context->load_verify_file(settings.extra_ca_file, ec);
  if (ec) co_return std::unexpected(connect_error(ec));
  context->set_verify_mode(asio::ssl::verify_peer);

  // Members are built in declaration order and destroyed in reverse, so the context exists before
  // the stream that refers to it and outlives it. Swapping them would break both.
  struct TlsConnection {
    TlsConnection(asio::any_io_executor executor, std::shared_ptr<asio::ssl::context> ctx)
        : context(std::move(ctx)), connection(std::move(executor), *context) {}
    std::shared_ptr<asio::ssl::context> context;
    // Asio's stream: Beast's wrapper does not compile with clang 16 in C++20 and later.
    SocketConnection<asio::ssl::stream<beast::tcp_stream>> connection;
  };
  auto holder = std::make_shared<TlsConnection>(executor, context);
  auto& ws = holder->connection.ws();
  auto& tls = ws.next_layer();
  // verify_peer checks the certificate chain; this callback also requires the certificate to match
  // the host. It must be installed before the TLS handshake.
  tls.set_verify_callback(asio::ssl::host_name_verification(target->host));
  // Names the host in the TLS greeting, so a server with several sites can choose the matching
  // certificate.
  if (SSL_set_tlsext_host_name(tls.native_handle(), target->host.c_str()) != 1) {
    co_return std::unexpected(WsError{WsError::Kind::Connect, "connect: the host name cannot be sent", 0});
  }
  // This one deadline spans both the TCP connect and the TLS handshake, as it is not renewed in
  // between.
  beast::get_lowest_layer(ws).expires_after(settings.handshake_timeout);
  const auto [connect_ec, endpoint] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, kTuple);
  if (connect_ec) co_return std::unexpected(connect_error(connect_ec));
  const auto [tls_ec] = co_await tls.async_handshake(asio::ssl::stream_base::client, kTuple);
  if (tls_ec) co_return std::unexpected(connect_error(tls_ec));
  if (auto done = co_await handshake(ws, *target, token, settings); !done) co_return std::unexpected(done.error());
  // The connection shares the holder's life, and with it the context's.
  co_return std::shared_ptr<WsConnection>(holder, &holder->connection);
}

}  // namespace varkel_client::realtime
