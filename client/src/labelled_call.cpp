/*
 * Sends requests through a BoardClient and words each kind of failure with its own label. The
 * calls are layered: send_labelled rewrites transport errors, call_labelled adds the status check,
 * and call_json_labelled adds the parsing. Labels are views kept across suspension, so their text
 * must live until the call completes.
 */
#include "labelled_call.hpp"

#include <fmt/format.h>

#include <varkel_base/utf8.hpp>

namespace varkel_client {

boost::asio::awaitable<Outcome<request::Response>> send_labelled(BoardClient& client, request::Request request,
                                                               std::string_view request_label) {
  // The client words a missing answer "<label> request: ..."; these calls name their own.
  auto response = co_await client.send(std::move(request), "");
  // Only transport errors are reworded: " request: timed out" with the label "prefs request"
  // becomes "prefs request: timed out". Other kinds pass through untouched.
  if (!response && response.error().kind == ClientError::Kind::Transport) {
    constexpr std::string_view kPrefix = " request: ";
    ClientError error = std::move(response.error());
    std::string_view rest = error.text;
    if (rest.starts_with(kPrefix)) rest.remove_prefix(kPrefix.size());
    // rest points into error.text; format builds a new string before the assignment replaces the
    // old one, so the view is still valid when read.
    error.text = fmt::format("{}: {}", request_label, rest);
    co_return std::unexpected(std::move(error));
  }
  co_return response;
}

boost::asio::awaitable<Outcome<request::Response>> call_labelled(BoardClient& client, request::Request request,
                                                               Labels labels) {
  auto response = co_await send_labelled(client, std::move(request), labels.request);
  if (response && !response->success()) co_return std::unexpected(status_error(labels.failed, *response));
  co_return response;
}

boost::asio::awaitable<Outcome<Json>> call_json_labelled(BoardClient& client, request::Request request, Labels labels) {
  const auto response = co_await call_labelled(client, std::move(request), labels);
  if (!response) co_return std::unexpected(response.error());
  co_return parse_json(*response, labels.json);
}

std::string body_text(const request::Response& response) {
  return varkel_base::utf8::lossy(std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
}

// Copies the elements, so the result does not depend on body staying alive.
std::vector<Json> elements(const Json& body) {
  if (!body.is_array()) return {};
  return std::vector<Json>(body.begin(), body.end());
}

request::Request bare_request(std::string method, std::string url) {
  return {.method = std::move(method), .url = std::move(url)};
}

}  // namespace varkel_client
