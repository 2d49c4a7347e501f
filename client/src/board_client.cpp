/*
 * Holds the connection to one service, that is its API base, token and HTTP session, and the
 * helpers that build requests and read answers. create is the way in: it normalises the base and
 * checks it before a client exists. Requests pass through send, which adds the token and reports
 * transport failures; call also turns an unsuccessful status into an error, and call_json parses
 * the body on top. Pick the layer by how much of the answer the caller wants to judge itself. The
 * labels are views and must stay valid until the awaited call ends.
 */
#include <varkel_client/board_client.hpp>

#include <sys/random.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/utf8.hpp>
#include <varkel_client/platform.hpp>

#include <varkel_utils/net/request_rules.hpp>

namespace varkel_client {

namespace {

// getenv gives null for an unset variable, from which no string may be built; unset and empty look
// the same to the callers.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

// Needs an http or https origin. Plain http is accepted for a loopback host, or for others when
// the variable is exactly "1"; "true" does not count.
Outcome<void> check_api_base(std::string_view api_base) {
  const auto origin = varkel_utils::net::request_rules::origin_of(api_base);
  if (!origin || (origin->scheme != "http" && origin->scheme != "https")) {
    return std::unexpected(ClientError{ClientError::Kind::Build,
                                       fmt::format("http client: the API base {} is not an http or https URL", api_base)});
  }
  if (origin->scheme == "http" && !is_loopback_host(origin->host) && env_or_empty("VARKEL_ALLOW_INSECURE_HTTP") != "1") {
    return std::unexpected(ClientError{
        ClientError::Kind::Build,
        fmt::format("http client: refused the plain http API base {}: the sign-in token would travel unencrypted to "
                    "another machine (https, or VARKEL_ALLOW_INSECURE_HTTP=1)",
                    api_base)});
  }
  return {};
}

request::Settings default_settings() {
  request::Settings settings;
  settings.extra_ca_file = env_or_empty("VARKEL_CA_FILE");
  settings.allow_internal_addresses = true;
  return settings;
}

// The check runs on the normalised base, the same text that is stored and used for every address,
// so what was checked is what is called.
Outcome<BoardClient> BoardClient::create(std::string_view api_base, std::optional<std::string> token,
                                         request::Settings settings) {
  std::string base = platform::normal_api_base(api_base);
  if (auto checked = check_api_base(base); !checked) return std::unexpected(checked.error());
  return BoardClient(std::move(base), std::move(token), std::move(settings));
}

// The session sits behind a pointer, so its address stays the same when the client is moved.
BoardClient::BoardClient(std::string api_base, std::optional<std::string> token, request::Settings settings)
    : api_base_(std::move(api_base)),
      token_(std::move(token)),
      session_(std::make_unique<request::Session>(std::move(settings))) {}

// Does nothing without a token, so requests such as the sign-in go out without the header.
void BoardClient::authed(request::Request& request) const {
  if (token_) request.headers.push_back({"Authorization", fmt::format("Bearer {}", *token_)});
}

// Each segment brings its own slash, so the base should not end in one; {"boards", "7"} adds
// "/boards/7". The query is appended as it is, and the caller must have encoded it.
std::string BoardClient::url(std::initializer_list<std::string_view> segments, std::string_view query) const {
  std::string text = api_base_;
  for (std::string_view segment : segments) {
    text += '/';
    // A segment of dots alone would climb the path: its dots are encoded too.
    if (segment == "." || segment == "..") {
      // One "%2E" for each dot: ".." becomes "%2E%2E".
      for (std::size_t i = 0; i < segment.size(); ++i) text += "%2E";
    } else {
      text += urlencode(segment);
    }
  }
  if (!query.empty()) {
    text += '?';
    text += query;
  }
  return text;
}

// A status such as 404 is still a result here; only a request that got no response is an error.
boost::asio::awaitable<Outcome<request::Response>> BoardClient::send(request::Request request, std::string_view label) {
  authed(request);
  auto result = co_await session_->send(std::move(request));
  // A part that could not be used is a fault of the input and not of the network, so it gets its
  // own kind and no label.
  if (!result && result.error().kind == request::RequestError::Kind::Part) {
    co_return std::unexpected(ClientError{ClientError::Kind::Input, fmt::format("multipart part: {}", result.error().text)});
  }
  if (!result) {
    co_return std::unexpected(
        ClientError{ClientError::Kind::Transport, fmt::format("{} request: {}", label, request::message(result.error()))});
  }
  co_return std::move(*result);
}

boost::asio::awaitable<Outcome<request::Response>> BoardClient::call(request::Request request, std::string_view label) {
  auto result = co_await send(std::move(request), label);
  if (result && !result->success()) co_return std::unexpected(status_error(label, *result));
  co_return result;
}

boost::asio::awaitable<Outcome<Json>> BoardClient::call_json(request::Request request, std::string_view label) {
  const auto response = co_await call(std::move(request), label);
  if (!response) co_return std::unexpected(response.error());
  co_return parse_json(*response, label);
}

request::Request json_request(std::string method, std::string url, const Json& body) {
  const std::string text = varkel_base::json::dump(body);
  return {.method = std::move(method),
          .url = std::move(url),
          .body = request::Body{std::make_shared<const request::Bytes>(text.begin(), text.end()), "application/json"}};
}

Outcome<Json> parse_json(const request::Response& response, std::string_view label) {
  const std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
  auto parsed = varkel_base::json::parse(text);
  if (!parsed) return std::unexpected(ClientError{ClientError::Kind::Decode, fmt::format("{} json: {}", label, parsed.error().message)});
  return std::move(*parsed);
}

// Knows only the number, so reason stays empty; the overload below fills it from the response.
ClientError status_error(std::string_view label, long status) {
  return {ClientError::Kind::Status, fmt::format("{} failed: HTTP {}", label, request::status_text(status)), status};
}

ClientError status_error(std::string_view label, const request::Response& response) {
  ClientError error = status_error(label, response.status);
  error.reason = service_reason(response);
  return error;
}

// Prefers a non-empty string "error" of a JSON object: {"error":"full"} gives "full". Anything
// else, {"error":""} included, gives the whole body as text. The bytes are made valid UTF-8 first,
// so the result can be shown whatever was sent.
std::string service_reason(const request::Response& response) {
  std::string text = varkel_base::utf8::lossy(
      std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
  if (auto parsed = varkel_base::json::parse(text); parsed && parsed->is_object()) {
    if (const auto said = parsed->find("error"); said != parsed->end() && said->is_string() &&
                                                 !said->get_ref<const std::string&>().empty()) {
      return said->get<std::string>();
    }
  }
  return text;
}

// The whole value must be one decimal number that fits 64 bits: "+7" and "-7" are read, while "",
// "12x" and an overflowing number are refused like a missing header.
Outcome<std::int64_t> header_i64(const request::Response& response, std::string_view name) {
  const auto missing = [&] {
    return std::unexpected(ClientError{ClientError::Kind::Decode, fmt::format("missing/invalid {} header", name)});
  };
  const auto value = response.header(name);
  if (!value || value->empty()) return missing();
  std::string_view digits = *value;
  // from_chars takes a minus but no plus, so one plus is removed by hand; the check after it keeps
  // "+-5" from being read as -5.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-') return missing();
  }
  std::int64_t number = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  if (error != std::errc() || stop != end) return missing();
  return number;
}

// A random version 4 UUID in its usual 36-character form.
std::string new_session_id() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // May deliver fewer bytes than asked, so the next round goes on behind those already filled.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  // The version and variant bits are fixed over the random ones: 0xAB becomes 0x4B here, and 0xFF
  // becomes 0xBF in the line below.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    fmt::format_to(std::back_inserter(out), "{:02x}", bytes[i]);
  }
  return out;
}

// URL-safe base64 without '=' padding, so the length alone tells how many bytes the last group
// held: three bytes give four characters, two give three, one gives two.
std::string b64url(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (const int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills 8 of the 12 bits of two characters, the rest being zero: 0xFF gives 63 and 48,
  // "_w".
  if (rest == 1) {
    const std::uint32_t n = bytes[i] << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    // Two bytes fill 16 of 18 bits: 0xFF 0xFF gives 63, 63 and 60, "__8".
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    for (const int shift : {18, 12, 6}) out += kAlphabet[(n >> shift) & 63];
  }
  return out;
}

}  // namespace varkel_client
