/*
 * Wraps the HTTP calls for sharing a board: link access, members, user search, embed tokens and
 * voting. Each call builds a request from the client's URL, sends it through a labelled helper
 * that takes the texts for its error messages, and reduces the reply to success, a token, a list
 * or raw JSON. Alongside them sit helpers that read board and member JSON leniently, and
 * UserSearch, which uses a generation counter to discard outdated timers.
 */
#include <varkel_client/sharing.hpp>

#include <fmt/format.h>

#include "labelled_call.hpp"

namespace varkel_client::sharing {

using namespace std::string_view_literals;

namespace {

// The result is a view into text, so it is valid only as long as the caller's characters are. Text
// made only of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Keeps the error of a call but drops the response, for calls whose reply body is of no interest.
Outcome<void> done(const Outcome<request::Response>& response) {
  if (!response) return std::unexpected(response.error());
  return {};
}

// A body that is not an object, a missing token, a token of another type and an empty string all
// give nullopt. The callers decide whether that is an error.
std::optional<std::string> non_empty_token(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto token = body.find("token");
  if (token == body.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) return std::nullopt;
  return token->get<std::string>();
}

// One voting call: its texts are "voting <name> request: ...", "voting <name> failed: ...",
// "voting <name> json: ...".
boost::asio::awaitable<Outcome<Json>> voting_call(BoardClient& client, request::Request request, std::string_view name) {
  // For the name start, the labels are "voting start request" for the first text and "voting
  // start" for the other two.
  const std::string request_label = fmt::format("voting {} request", name);
  const std::string other = fmt::format("voting {}", name);
  request::Request req = std::move(request);
  const Labels labels{request_label, other, other};
  co_return co_await call_json_labelled(client, std::move(req), labels);
}

}  // namespace

// These names are also the values sent to the server. There is no default case, so a value outside
// the enumerators leaves the switch and reads as "none".
std::string_view access_name(ShareAccess access) {
  switch (access) {
    case ShareAccess::Viewer:
      return "viewer";
    case ShareAccess::Editor:
      return "editor";
    case ShareAccess::None:
      break;
  }
  return "none";
}

// Compares against access_name, so the two directions cannot disagree. The match is exact and
// case-sensitive, and a new enumerator must be added to this list as well.
std::optional<ShareAccess> parse_access(std::string_view name) {
  for (const ShareAccess access : {ShareAccess::None, ShareAccess::Viewer, ShareAccess::Editor}) {
    if (access_name(access) == name) return access;
  }
  return std::nullopt;
}

// Falls back to None for a missing, non-string or unknown value, so an access level this client
// does not know is never shown as a wider one.
ShareAccess link_access_of(const Json& board) {
  if (!board.is_object()) return ShareAccess::None;
  const auto it = board.find("link_access");
  if (it == board.end() || !it->is_string()) return ShareAccess::None;
  const auto access = parse_access(it->get_ref<const std::string&>());
  return access.value_or(ShareAccess::None);
}

// Maps user_id to picture URL. Entries without two string fields or with an empty URL are skipped;
// if an id repeats, the last usable entry wins.
std::map<std::string, std::string> member_avatars(const std::vector<Json>& members) {
  std::map<std::string, std::string> out;
  for (const Json& member : members) {
    if (!member.is_object()) continue;
    const auto id = member.find("user_id");
    const auto url = member.find("profile_picture_url");
    if (id == member.end() || !id->is_string() || url == member.end() || !url->is_string()) continue;
    if (url->get_ref<const std::string&>().empty()) continue;
    out[id->get<std::string>()] = url->get<std::string>();
  }
  return out;
}

// Call on each edit and start a timer with the returned number. The counter advances even for
// blank text, so clearing the field also outdates timers already running, though no new one is
// needed.
std::optional<std::uint64_t> UserSearch::typed(std::string_view text) {
  ++generation_;
  text_ = trimmed(text);
  if (text_.empty()) return std::nullopt;
  return generation_;
}

// Gives the text to search for only if no edit came after the timer was started. If edits returned
// 4 and then 5, the timer holding 4 gets nullopt and the one holding 5 gets the trimmed text.
std::optional<std::string> UserSearch::timer_fired(std::uint64_t generation) const {
  if (generation != generation_ || text_.empty()) return std::nullopt;
  return text_;
}

// As in the other calls here, client is held by reference and must outlive the coroutine, while
// the remaining arguments are owned by it.
boost::asio::awaitable<Outcome<void>> set_link_access(BoardClient& client, std::string board_id, ShareAccess access) {
  request::Request req = json_request("PATCH", client.url({"boards", board_id}), {{"link_access", access_name(access)}});
  const Labels labels{"link access request", "link access"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// A failed call passes its error on unchanged; otherwise the items are taken from the JSON body by
// elements.
boost::asio::awaitable<Outcome<std::vector<Json>>> list_board_members(BoardClient& client, std::string board_id) {
  request::Request req{.url = client.url({"boards", board_id, "members"})};
  const Labels labels{"members request", "members", "members"};
  const auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  co_return elements(*body);
}

boost::asio::awaitable<Outcome<void>> add_board_member(BoardClient& client, std::string board_id, std::string user_id,
                                                       std::string role) {
  // The nested braces form a JSON object with the keys user_id and role. The role goes out as
  // given, without a check here.
  request::Request req = json_request("POST", client.url({"boards", board_id, "members"}), {{"user_id", user_id}, {"role", role}});
  const Labels labels{"add member request", "add member"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// The user to remove is named in the JSON body, not in the path, which is the same members path
// used for adding.
boost::asio::awaitable<Outcome<void>> remove_board_member(BoardClient& client, std::string board_id, std::string user_id) {
  request::Request req = json_request("DELETE", client.url({"boards", board_id, "members"}), {{"user_id", user_id}});
  const Labels labels{"remove member request", "remove member"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

boost::asio::awaitable<Outcome<std::vector<Json>>> search_users(BoardClient& client, std::string query) {
  // The query is encoded before it joins the string, so that characters such as & in the typed
  // text do not start another parameter.
  const std::string q = fmt::format("q={}&limit={}", urlencode(query), kSearchLimit);
  request::Request req{.url = client.url({"users", "search"}, q)};
  const Labels labels{"user search request", "user search", "user search"};
  const auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  co_return elements(*body);
}

// Having no token is a normal result here: the call succeeds with nullopt, and an error means that
// the call itself failed.
boost::asio::awaitable<Outcome<std::optional<std::string>>> get_embed_token(BoardClient& client, std::string board_id) {
  request::Request req{.url = client.url({"boards", board_id, "embed"})};
  const Labels labels{"embed get request", "embed get", "embed"};
  const auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  co_return non_empty_token(*body);
}

boost::asio::awaitable<Outcome<std::string>> create_embed_token(BoardClient& client, std::string board_id) {
  request::Request req = bare_request("POST", client.url({"boards", board_id, "embed"}));
  const Labels labels{"embed create request", "embed create", "embed create"};
  const auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  auto token = non_empty_token(*body);
  // Unlike get_embed_token, a reply without a usable token is an error here, because the caller
  // asked for one to be made.
  if (!token) co_return std::unexpected(ClientError{ClientError::Kind::Decode, "embed create: no token"});
  co_return std::move(*token);
}

boost::asio::awaitable<Outcome<void>> delete_embed_token(BoardClient& client, std::string board_id) {
  request::Request req = bare_request("DELETE", client.url({"boards", board_id, "embed"}));
  const Labels labels{"embed delete request", "embed delete"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// The keys of this body are in camel case, unlike user_id and link_access elsewhere, and must stay
// exactly so. Limits on votes or minutes are not checked here.
boost::asio::awaitable<Outcome<Json>> start_voting(BoardClient& client, std::string board_id, VotingStart start) {
  const Json body = {{"candidateIds", start.candidate_ids},
                     {"votesPerParticipant", start.votes_per_participant},
                     {"minutes", start.minutes},
                     {"anonymous", start.anonymous}};
  request::Request req = json_request("POST", client.url({"boards", board_id, "voting"}), body);
  co_return co_await voting_call(client, std::move(req), "start");
}

boost::asio::awaitable<Outcome<Json>> get_voting(BoardClient& client, std::string board_id) {
  request::Request req{.url = client.url({"boards", board_id, "voting"})};
  co_return co_await voting_call(client, std::move(req), "get");
}

// Sends one candidate per call, so several votes take several calls.
boost::asio::awaitable<Outcome<Json>> cast_vote(BoardClient& client, std::string board_id, std::string candidate) {
  request::Request req = json_request("POST", client.url({"boards", board_id, "voting", "vote"}), {{"candidate", candidate}});
  co_return co_await voting_call(client, std::move(req), "vote");
}

// status is passed through as plain text, with no check against a list of known values.
boost::asio::awaitable<Outcome<Json>> set_voting_participation(BoardClient& client, std::string board_id,
                                                              std::string status) {
  request::Request req = json_request("POST", client.url({"boards", board_id, "voting", "participation"}), {{"status", status}});
  co_return co_await voting_call(client, std::move(req), "participation");
}

boost::asio::awaitable<Outcome<Json>> finish_voting(BoardClient& client, std::string board_id) {
  // Json::object() sends an empty object; a default-constructed Json would be null instead.
  request::Request req = json_request("POST", client.url({"boards", board_id, "voting", "finish"}), Json::object());
  co_return co_await voting_call(client, std::move(req), "finish");
}

// Posts to a different path from finish_voting, and its error texts say "end" rather than
// "finish", so the two can be told apart in messages.
boost::asio::awaitable<Outcome<Json>> end_voting(BoardClient& client, std::string board_id) {
  request::Request req = json_request("POST", client.url({"boards", board_id, "voting", "end"}), Json::object());
  co_return co_await voting_call(client, std::move(req), "end");
}

}  // namespace varkel_client::sharing
