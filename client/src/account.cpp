/*
 * Turns account actions into calls on a BoardClient: colour preferences, the profile, avatar and
 * password, projects with their tag and status lists, and a few board edits. A call builds its
 * request on an address from client.url, pairs it with labels and awaits call_labelled, or
 * call_json_labelled when it wants the parsed answer; calls that return no value pass the response
 * through done(). The coroutines take their strings by value because an awaitable starts only when
 * awaited, when the caller's temporaries may be gone. The client is taken by reference and must
 * outlive the call. Helpers such as normalize_hex and with_custom_color send nothing.
 */
#include <varkel_client/account.hpp>

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "labelled_call.hpp"

namespace varkel_client::account {

using namespace std::string_view_literals;

namespace {

// Reads leniently: a body that is no object, a missing key or a value that is no array gives an
// empty list, and entries that are not strings are skipped. ["#FF0000", 3] gives one entry.
std::vector<std::string> strings_of(const Json& body, const char* key) {
  std::vector<std::string> out;
  if (!body.is_object()) return out;
  const auto it = body.find(key);
  if (it == body.end() || !it->is_array()) return out;
  for (const Json& entry : *it) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

// Lists of different lengths compare unequal. The casts to unsigned char are needed because
// tolower is undefined for a negative char.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// "statuses" for the kind "status", "tags" for any other; the texts say "status" or "tag".
std::string_view dictionary(std::string_view kind) { return kind == "status" ? "statuses" : "tags"; }
std::string_view noun(std::string_view kind) { return kind == "status" ? "status" : "tag"; }

// Keeps the error of a failed call and drops the body of a successful one.
Outcome<void> done(const Outcome<request::Response>& response) {
  if (!response) return std::unexpected(response.error());
  return {};
}

// Built outside the coroutine: GCC 12 misreads the frame's deallocation around a form built in it.
request::Request avatar_form(std::string url, std::string file_name, request::Bytes bytes, std::string content_type) {
  request::Request post = bare_request("POST", std::move(url));
  // One multipart part; the picture's bytes are moved into shared, constant storage, so they are
  // not copied here.
  post.body = std::vector<request::Part>{{"profile_picture", std::make_shared<const request::Bytes>(std::move(bytes)),
                                          std::move(file_name), std::move(content_type)}};
  return post;
}

}  // namespace

// An answer of another shape gives two empty lists, not an error, since strings_of treats it as
// holding nothing.
ColorPreferences preferences_of(const Json& body) { return {strings_of(body, "recent"), strings_of(body, "custom")}; }

// Trims blanks, then drops every leading '#', and accepts exactly six hex digits, returned in
// upper case behind one '#'. " ##ff8800 " becomes "#FF8800"; "#fff" is refused for its length, and
// so is "# ff8800", because blanks are trimmed only before the '#' is removed.
std::optional<std::string> normalize_hex(std::string_view typed) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  while (typed.starts_with('#')) typed.remove_prefix(1);
  if (typed.size() != 6 || !std::ranges::all_of(typed, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  std::string out = "#";
  for (const char c : typed) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Puts the colour first and keeps the list free of a second spelling of it: ["#ff0000", "#00FF00"]
// with "#FF0000" gives ["#FF0000", "#00FF00"]. It works on its own copy; the caller stores the
// result, for instance with save_color_preferences.
std::vector<std::string> with_custom_color(std::vector<std::string> custom, const std::string& color) {
  // Erasing must come before the insert, or the new entry would match itself and go too.
  std::erase_if(custom, [&](const std::string& entry) { return same_ignoring_case(entry, color); });
  custom.insert(custom.begin(), color);
  // The cut comes after the insert, so a full list loses its last entry and not the new one.
  if (custom.size() > kMaxCustomColors) custom.resize(kMaxCustomColors);
  return custom;
}

// A row needs a string "id" and a string "label", else there is no tag. The colour is optional: a
// missing one, or one that is not a string, becomes kDefaultTagColor and does not cost the row.
std::optional<TcTag> parse_dict_row(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto id = row.find("id");
  const auto label = row.find("label");
  if (id == row.end() || !id->is_string() || label == row.end() || !label->is_string()) return std::nullopt;
  const auto color = row.find("color");
  return TcTag{id->get<std::string>(), label->get<std::string>(),
               color != row.end() && color->is_string() ? color->get<std::string>() : std::string(kDefaultTagColor)};
}

// Judges by the file name alone and does not open the file. The extension is lowered first, so
// "Me.JPG" gives image/jpeg; any other extension, or none, counts as PNG.
std::string avatar_content_type(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::ranges::transform(extension, extension.begin(), [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  return "image/png";
}

boost::asio::awaitable<Outcome<ColorPreferences>> get_color_preferences(BoardClient& client) {
  request::Request req{.url = client.url({"users", "current", "preferences"})};
  const Labels labels{"preferences request", "preferences", "prefs"};
  auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  co_return preferences_of(*body);
}

// Both lists are sent on every save, empty ones included, so the caller passes the full
// preferences and not just the list that changed.
boost::asio::awaitable<Outcome<void>> save_color_preferences(BoardClient& client, ColorPreferences prefs) {
  request::Request req = json_request("PATCH", client.url({"users", "current", "preferences"}), {{"recent", prefs.recent}, {"custom", prefs.custom}});
  const Labels labels{"preferences patch", "preferences patch"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// All three fields are always sent; an empty string goes out as an empty value and is not left
// out, unlike the optional fields of update_project_tag.
boost::asio::awaitable<Outcome<void>> update_profile(BoardClient& client, std::string user_id, std::string username,
                                                     std::string first_name, std::string last_name) {
  request::Request req = json_request("PATCH", client.url({"users", user_id}),
                   {{"username", username}, {"first_name", first_name}, {"last_name", last_name}});
  const Labels labels{"profile patch", "profile patch"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// Three outcomes must be kept apart: an error when the call failed, an address when the service
// named one, and a success holding nullopt when the upload was accepted but no address could be
// read.
boost::asio::awaitable<Outcome<std::optional<std::string>>> upload_avatar(BoardClient& client, std::string user_id,
                                                                          std::string file_name, request::Bytes bytes,
                                                                          std::string content_type) {
  request::Request req = avatar_form(client.url({"users", user_id, "profile-picture"}), std::move(file_name),
                                     std::move(bytes), std::move(content_type));
  const Labels labels{"avatar upload", "avatar upload"};
  const auto response = co_await call_labelled(client, std::move(req), labels);
  if (!response) co_return std::unexpected(response.error());
  // An answer that does not read is one without a new address.
  const auto body = parse_json(*response, "avatar upload");
  // Returning nullopt here builds a successful Outcome with an empty optional, so the caller does
  // not report a finished upload as failed.
  if (!body || !body->is_object()) co_return std::nullopt;
  const auto url = body->find("profile_picture_url");
  if (url == body->end() || !url->is_string()) co_return std::nullopt;
  co_return url->get<std::string>();
}

// The "current" in the address is a fixed path segment; the parameter of that name is the old
// password and travels only in the body.
boost::asio::awaitable<Outcome<void>> change_password(BoardClient& client, std::string current, std::string replacement) {
  request::Request req = json_request("POST", client.url({"users", "current", "change-password"}),
                   {{"current_password", current}, {"new_password", replacement}});
  const Labels labels{"change password", "change password"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// The new project's id is the result, so an accepted request whose answer has no string "id" is a
// Decode error. The project may exist even then, and a blind retry could create a second one.
boost::asio::awaitable<Outcome<std::string>> create_project(BoardClient& client, std::string name) {
  request::Request req = json_request("POST", client.url({"projects"}), {{"name", name}});
  const Labels labels{"create project", "create project", "create project"};
  const auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  // An answer that is no object takes end() as well, so the next test covers it together with a
  // missing id.
  const auto id = body->is_object() ? body->find("id") : body->end();
  if (id == body->end() || !id->is_string()) {
    co_return std::unexpected(ClientError{ClientError::Kind::Decode, "create project: no id"});
  }
  co_return id->get<std::string>();
}

boost::asio::awaitable<Outcome<void>> rename_project(BoardClient& client, std::string id, std::string name) {
  request::Request req = json_request("PATCH", client.url({"projects", id}), {{"name", name}});
  const Labels labels{"rename project", "rename project"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// The id becomes a path segment of its own, which client.url encodes.
boost::asio::awaitable<Outcome<void>> delete_project(BoardClient& client, std::string id) {
  request::Request req = bare_request("DELETE", client.url({"projects", id}));
  const Labels labels{"delete project", "delete project"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

boost::asio::awaitable<Outcome<void>> favorite_project(BoardClient& client, std::string id) {
  request::Request req = bare_request("POST", client.url({"projects", id, "favorite"}));
  const Labels labels{"project favorite", "project favorite"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// The rows are handed on as raw JSON; parse_dict_row turns one into a tag and tells which are
// unusable. The kind picks the path: "status" reads projects/<id>/statuses, any other kind
// projects/<id>/tags.
boost::asio::awaitable<Outcome<std::vector<Json>>> list_project_tags(BoardClient& client, std::string project_id,
                                                                    std::string kind) {
  const std::string_view list = dictionary(kind);
  const std::string request_label = fmt::format("{} request", list);
  request::Request req{.url = client.url({"projects", project_id, list})};
  const Labels labels{request_label, list, list};
  const auto body = co_await call_json_labelled(client, std::move(req), labels);
  if (!body) co_return std::unexpected(body.error());
  co_return elements(*body);
}

// Answers with the JSON the service sent for the new row, which is not checked here for an id or
// label.
boost::asio::awaitable<Outcome<Json>> create_project_tag(BoardClient& client, std::string project_id, std::string kind,
                                                        std::string label, std::string color) {
  const std::string request_label = fmt::format("create {} request", noun(kind));
  const std::string other = fmt::format("create {}", noun(kind));
  request::Request req = json_request("POST", client.url({"projects", project_id, dictionary(kind)}), {{"label", label}, {"color", color}});
  const Labels labels{request_label, other, other};
  co_return co_await call_json_labelled(client, std::move(req), labels);
}

// A partial edit: only the fields that are given enter the body, so an absent label or colour is
// not mentioned to the service, while a given empty string is sent as a value.
boost::asio::awaitable<Outcome<Json>> update_project_tag(BoardClient& client, std::string project_id, std::string kind,
                                                        std::string row_id, std::optional<std::string> label,
                                                        std::optional<std::string> color) {
  // Starts as an object and not as null, so that with neither field given the body is still {}.
  Json body = Json::object();
  if (label) body["label"] = *label;
  if (color) body["color"] = *color;
  const std::string request_label = fmt::format("update {} request", noun(kind));
  const std::string other = fmt::format("update {}", noun(kind));
  request::Request req = json_request("PATCH", client.url({"projects", project_id, dictionary(kind), row_id}), body);
  const Labels labels{request_label, other, other};
  co_return co_await call_json_labelled(client, std::move(req), labels);
}

// The kind must be the one the row was listed under, since it chooses between the statuses and the
// tags path.
boost::asio::awaitable<Outcome<void>> delete_project_tag(BoardClient& client, std::string project_id, std::string kind,
                                                         std::string row_id) {
  const std::string request_label = fmt::format("delete {} request", noun(kind));
  const std::string other = fmt::format("delete {}", noun(kind));
  request::Request req = bare_request("DELETE", client.url({"projects", project_id, dictionary(kind), row_id}));
  const Labels labels{request_label, other};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

// Sends the title alone, so the request says nothing about the board's other fields.
boost::asio::awaitable<Outcome<void>> patch_board_title(BoardClient& client, std::string board_id, std::string title) {
  request::Request req = json_request("PATCH", client.url({"boards", board_id}), {{"title", title}});
  const Labels labels{"board patch", "board patch"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

boost::asio::awaitable<Outcome<void>> favorite_board(BoardClient& client, std::string board_id) {
  request::Request req = bare_request("POST", client.url({"boards", board_id, "favorite"}));
  const Labels labels{"favorite", "favorite"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

boost::asio::awaitable<Outcome<void>> delete_board(BoardClient& client, std::string board_id) {
  request::Request req = bare_request("DELETE", client.url({"boards", board_id}));
  const Labels labels{"delete", "delete"};
  co_return done(co_await call_labelled(client, std::move(req), labels));
}

}  // namespace varkel_client::account
