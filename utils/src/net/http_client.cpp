/*
 * Performs single GET requests on a shared engine and reports each through a callback. get builds
 * a Transfer, configures its libcurl handle and gives it to the engine; from then on the callbacks
 * run on the engine's thread and record in the Transfer what they saw. When the transfer ends,
 * finish passes that record and curl's code to result_of, which decides between a response and an
 * error. Redirects are reported to the caller, not followed.
 */
#include <varkel_utils/net/http_client.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

#include "net/engine.hpp"
#include <varkel_utils/net/request_rules.hpp>

namespace varkel_utils::net::http_client {

namespace {

constexpr long kConnectTimeoutMs = 10'000;
// Covers the whole transfer, connecting included, so a slow connect leaves less time for the body.
constexpr long kRequestTimeoutMs = 30'000;
constexpr long kIdleSeconds = 10;
// Idle connections the pool keeps for reuse; open ones are not limited, so no fetch waits
// for another to finish (its time limit runs from when it is sent).
constexpr long kIdleConnections = 8;

// libcurl keeps raw pointers to this object and to its error buffer, so it must stay at one
// address until the transfer ends. It lives behind a unique_ptr, and passing that on does not move
// it.
struct Transfer final : engine::Job {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{curl_easy_init(), curl_easy_cleanup};
  Limits limits;
  std::function<void(TransferResult)> done;
  std::vector<std::uint8_t> body;
  bool head_complete = false;
  bool stopped_for_status = false;
  std::optional<TransferError> refused_address;
  std::optional<TransferError> refused_body;
  char error_buffer[CURL_ERROR_SIZE] = {};

  CURL* easy() override { return handle.get(); }
  void finish(CURLcode code) override;
};

long status_of(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

TransferError body_too_large(const Limits& limits) {
  return {Stage::Body, true, {fmt::format("the body is larger than the {} bytes an asset may have", limits.max_body_bytes), {}}};
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Interim 1xx heads come first; the blank line of the final head completes it.
  if (line.starts_with("HTTP/")) transfer->head_complete = false;
  // After a 103 head the blank line leaves the flag false; after the following 200 head it sets
  // it. result_of uses the flag to tell a failed body from a failed request.
  if (line == "\r\n" || line == "\n") transfer->head_complete = status_of(transfer->handle.get()) >= 200;
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const long status = status_of(transfer->handle.get());
  if (status < 200 || status > 299) {
    // The status is the answer; an error page is not worth downloading.
    transfer->stopped_for_status = true;
    // This makes curl end with a write error; `stopped_for_status` lets result_of still treat it
    // as an answer.
    return CURL_WRITEFUNC_ERROR;
  }
  // The body never exceeds the limit, so the subtraction cannot wrap, while adding `n` to the size
  // might. With a limit of 100 and 90 bytes held, 10 more are accepted and 11 are refused.
  if (n > transfer->limits.max_body_bytes - transfer->body.size()) {
    transfer->refused_body = body_too_large(transfer->limits);
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.insert(transfer->body.end(), data, data + n);
  return n;
}

std::string address_text(const curl_sockaddr& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.family == AF_INET) {
    sockaddr_in v4{};
    // Copied into a typed struct instead of casting the pointer, which avoids aliasing and
    // alignment trouble.
    std::memcpy(&v4, &address.addr, sizeof v4);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (address.family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address.addr, sizeof v6);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  }
  return text;
}

// Every connection passes here with the address it will really use, after any DNS
// answer: a name that resolves to an internal address is caught as well as a literal one.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->limits.allow_internal_addresses && request_rules::is_internal_address(address->addr)) {
    transfer->refused_address = TransferError{
        Stage::Send, true,
        {fmt::format("refused to connect to {}: a loopback, private or link-local address is reached only "
                     "at the asset base",
                     address_text(*address)),
         {}}};
    // Tells curl that no socket could be opened, so nothing is sent to this address. The recorded
    // reason is used later if the transfer as a whole fails.
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

// The order of the tests matters. Success or a stop for the status comes first, then our own
// refusals, because curl's code for those would be a vague write or connect error. What is left is
// reported with curl's texts and not marked as refused, so the caller may retry it.
TransferResult result_of(Transfer& transfer, CURLcode code) {
  CURL* easy = transfer.handle.get();
  if (code == CURLE_OK || transfer.stopped_for_status) {
    Response response{status_of(easy), {}, {}};
    if (response.status >= 200 && response.status <= 299) response.body = std::move(transfer.body);
    char* location = nullptr;
    // The target is already absolute, even when the Location header was relative. The string
    // belongs to the handle, so it is copied.
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      response.redirect_url = location;
    }
    return response;
  }
  if (transfer.refused_body) return std::unexpected(*transfer.refused_body);
  // Raised when the server announces a length above the limit; on_body covers bodies whose length
  // is not announced.
  if (code == CURLE_FILESIZE_EXCEEDED) return std::unexpected(body_too_large(transfer.limits));
  if (transfer.refused_address) return std::unexpected(*transfer.refused_address);
  ClientError error{curl_easy_strerror(code), {}};
  if (transfer.error_buffer[0] != '\0') error.causes.emplace_back(transfer.error_buffer);
  return std::unexpected(TransferError{transfer.head_complete ? Stage::Body : Stage::Send, false, std::move(error)});
}

// The settings of one transfer. A setting the library refuses is left at its default.
void configure(Transfer& transfer, const std::string& url) {
  CURL* easy = transfer.handle.get();
  // libcurl copies string options, so `url` need not outlive this call.
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Each redirect has to go back to the caller, which checks its target and decides anew about
  // internal addresses.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for timeouts, which are unsuitable in a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds);
  // A proxy would hide the address a request really reaches from the address rule.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limits.max_body_bytes));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error_buffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
}

void Transfer::finish(CURLcode code) {
  // The engine uses this code for a job it could not add. A status of 0 confirms that no response
  // had arrived; otherwise result_of decides.
  if (code == CURLE_FAILED_INIT && status_of(handle.get()) == 0) {
    done(std::unexpected(TransferError{Stage::Send, false, {"the transfer could not be started", {}}}));
    return;
  }
  done(result_of(*this, code));
}

}  // namespace

std::string describe_err(const ClientError& error) {
  std::string text = error.text;
  for (const std::string& cause : error.causes) fmt::format_to(std::back_inserter(text), " -> {}", cause);
  return text;
}

struct HttpClient::Impl {
  engine::Engine engine{kIdleConnections};
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() = default;

// `done` normally runs on the engine's thread and should be brief, as it holds up the other
// transfers. If no handle can be made, it runs on the caller's thread before get returns.
void HttpClient::get(std::string url, Limits limits, std::function<void(TransferResult)> done) {
  auto transfer = std::make_unique<Transfer>();
  if (!transfer->handle) {
    done(std::unexpected(TransferError{Stage::Send, false, {"the transfer could not be made", {}}}));
    return;
  }
  transfer->limits = limits;
  transfer->done = std::move(done);
  // Must follow the assignment of the limits, since it passes the body limit on to curl.
  configure(*transfer, url);
  impl_->engine.start(std::move(transfer));
}

// Made on the first call, which C++ guarantees to be thread-safe; its users share one engine and
// so one connection pool.
HttpClient& http_client() {
  static HttpClient client;
  return client;
}

}  // namespace varkel_utils::net::http_client
