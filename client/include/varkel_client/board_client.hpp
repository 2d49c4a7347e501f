#pragma once
// The one REST client of the board service. Every call follows one pattern: a URL under
// the API base, the bearer token when there is one, success only for 200 to 299, and
// errors that start with the call's label ("board request: ...", "board failed: HTTP 404
// Not Found", "board json: ..."). Each client keeps its own cookies in memory while it lives.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include <varkel_base/url.hpp>
#include <varkel_base/json.hpp>
#include <varkel_utils/net/request.hpp>

namespace varkel_client {

namespace request = varkel_utils::net::request;
using Json = varkel_base::json::Json;

struct ClientError {
  enum class Kind : std::uint8_t {
    Build,        // the client cannot be made, or its API base is refused
    Transport,    // no answer: "<label> request: ..."
    Status,       // an answer outside 200 to 299; `status` holds it
    Decode,       // the answer does not read: JSON, bytes, a header, a missing member
    Rebootstrap,  // the canonical stream is gone: the board must be loaded from scratch
    Input,        // what the caller gave cannot be sent (a file, the environment)
  };
  Kind kind = Kind::Transport;
  std::string text;
  long status = 0;
  // Status: the service's own words on it (service_reason), for whoever shows the failure to
  // a person; the text keeps its fixed form without them.
  std::string reason{};
  friend bool operator==(const ClientError&, const ClientError&) = default;
};

[[nodiscard]] inline const std::string& message(const ClientError& error) { return error.text; }

template <class T>
using Outcome = std::expected<T, ClientError>;

// The error text of a refused canonical page; callers compare it.
inline constexpr std::string_view kRebootstrapRequired = "REBOOTSTRAP_REQUIRED";

// Settings of every client: time-outs, the extra authority of VARKEL_CA_FILE when set, and
// the API base reachable on the loopback interface and private networks (the user chose it).
[[nodiscard]] request::Settings default_settings();

[[nodiscard]] bool is_loopback_host(std::string_view host);

// An API base the sign-in token may be sent to: http or https, and plain http only on the
// loopback interface unless VARKEL_ALLOW_INSECURE_HTTP=1. A Build error says why not.
[[nodiscard]] Outcome<void> check_api_base(std::string_view api_base);

class BoardClient {
 public:
  // Trailing "/" characters of the base are removed. An http base that is not the loopback
  // interface is refused unless VARKEL_ALLOW_INSECURE_HTTP=1: the token would travel in clear.
  [[nodiscard]] static Outcome<BoardClient> create(std::string_view api_base, std::optional<std::string> token = {},
                                                   request::Settings settings = default_settings());

  [[nodiscard]] const std::string& api_base() const { return api_base_; }
  [[nodiscard]] const std::optional<std::string>& token() const { return token_; }
  void set_token(std::optional<std::string> token) { token_ = std::move(token); }

  // Adds "Authorization: Bearer <token>" when there is a token.
  void authed(request::Request& request) const;

  // The API base followed by the path; each segment percent-encoded, so an id never reaches
  // another path ("../x" stays one segment).
  [[nodiscard]] std::string url(std::initializer_list<std::string_view> segments, std::string_view query = {}) const;

  // Labels are literals: a coroutine keeps the view.
  // Sends the request (authed) and keeps only answers from 200 to 299: otherwise
  // "<label> request: ..." or "<label> failed: HTTP <status>".
  [[nodiscard]] boost::asio::awaitable<Outcome<request::Response>> call(request::Request request, std::string_view label);
  // Sends the request (authed) and returns any answer; only a missing answer fails.
  [[nodiscard]] boost::asio::awaitable<Outcome<request::Response>> send(request::Request request, std::string_view label);
  // call, then the body as JSON: "<label> json: ...".
  [[nodiscard]] boost::asio::awaitable<Outcome<Json>> call_json(request::Request request, std::string_view label);

 private:
  BoardClient(std::string api_base, std::optional<std::string> token, request::Settings settings);

  std::string api_base_;
  std::optional<std::string> token_;
  std::unique_ptr<request::Session> session_;
};

// A request with a JSON body.
[[nodiscard]] request::Request json_request(std::string method, std::string url, const Json& body);

// The body parsed as JSON, or "<label> json: ...".
[[nodiscard]] Outcome<Json> parse_json(const request::Response& response, std::string_view label);

// "<label> failed: HTTP <status text>".
[[nodiscard]] ClientError status_error(std::string_view label, long status);
// The same with the answer's reason.
[[nodiscard]] ClientError status_error(std::string_view label, const request::Response& response);
// What a refusing answer says: its JSON "error" member when that is a non-empty text, else
// its whole body as text.
[[nodiscard]] std::string service_reason(const request::Response& response);

// A header holding a decimal signed 64-bit integer (optional sign, digits only); else
// "missing/invalid <name> header".
[[nodiscard]] Outcome<std::int64_t> header_i64(const request::Response& response, std::string_view name);

using varkel_base::url::urlencode;

// A random version-4 UUID in lower-case hyphenated form.
[[nodiscard]] std::string new_session_id();

// Base64 with the URL-safe alphabet and no fill characters.
[[nodiscard]] std::string b64url(std::span<const std::uint8_t> bytes);

}  // namespace varkel_client
