#pragma once
// The one HTTP client of the process, shared by every board: connect timeout 10 s, whole
// request 30 s from when it is sent, at most 8 idle connections kept for reuse, each closed
// after 10 s idle. Transfers run on the client's own thread; each reports once, on that
// thread, through its callback.
// Redirects are not followed here: the caller sees them and decides.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varkel_utils::net::http_client {

// An error of the client: its own text and its chain of causes, outermost first.
struct ClientError {
  std::string text;
  std::vector<std::string> causes;
};

// The text, then " -> " and each cause in turn.
[[nodiscard]] std::string describe_err(const ClientError& error);

// What one transfer may do.
struct Limits {
  // Loopback, private and link-local addresses (see request_rules::is_internal_address).
  bool allow_internal_addresses = false;
  // A larger body ends the transfer with a Body error that is refused.
  std::size_t max_body_bytes = 0;
};

struct Response {
  long status = 0;
  std::vector<std::uint8_t> body;   // only for a status in 200 to 299
  std::string redirect_url;         // absolute; empty without a Location
};

enum class Stage {
  Send,  // no complete response head arrived
  Body,  // the head arrived, the body did not
};

struct TransferError {
  Stage stage = Stage::Send;
  // One of the client's own rules refused the transfer (an address, the body size):
  // trying again cannot help.
  bool refused = false;
  ClientError error;
};

using TransferResult = std::expected<Response, TransferError>;

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET of the URL; `done` is called exactly once, on the client's thread. No
  // header beyond the protocol's own is sent: no credentials, no cookies.
  void get(std::string url, Limits limits, std::function<void(TransferResult)> done);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The process-wide client, made on first use.
[[nodiscard]] HttpClient& http_client();

}  // namespace varkel_utils::net::http_client
