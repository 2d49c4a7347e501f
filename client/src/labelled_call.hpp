#pragma once
// The service calls whose failure texts do not follow one label: each names its transport
// text, its status text and its JSON text apart ("preferences request: ...", "preferences
// failed: HTTP ...", "prefs json: ...").
#include <string_view>

#include <varkel_client/board_client.hpp>

namespace varkel_client {

struct Labels {
  std::string_view request;  // "<request>: <transport text>"
  std::string_view failed;   // "<failed> failed: HTTP <status>"
  std::string_view json{};   // "<json> json: <reader text>"
};

// Sends (authed); an answer outside 200 to 299 fails.
[[nodiscard]] boost::asio::awaitable<Outcome<request::Response>> call_labelled(BoardClient& client,
                                                                             request::Request request, Labels labels);
// call_labelled, then the body as JSON.
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> call_json_labelled(BoardClient& client, request::Request request,
                                                                     Labels labels);
// Sends (authed) and returns any answer; only a missing one fails, with the request label.
[[nodiscard]] boost::asio::awaitable<Outcome<request::Response>> send_labelled(BoardClient& client,
                                                                             request::Request request,
                                                                             std::string_view request_label);

// The body as text, bytes that are not UTF-8 replaced.
[[nodiscard]] std::string body_text(const request::Response& response);

// The elements of an array answer; none for any other JSON.
[[nodiscard]] std::vector<Json> elements(const Json& body);

// A request with no body at all (no content type either).
[[nodiscard]] request::Request bare_request(std::string method, std::string url);

}  // namespace varkel_client
