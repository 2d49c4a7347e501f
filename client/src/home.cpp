/*
 * Asks the service for projects and boards, and turns its JSON answers into plain records with
 * titles and dates ready to show. A list call checks in turn for a missing answer, a bad status
 * and unreadable JSON, then hands the body to projects_of or boards_of, which drop entries without
 * a string id and fill other gaps with defaults. Creating and importing both end in new_board,
 * which takes the id from the answer and the title from the caller. The coroutines hold the client
 * by reference, so it must outlive them.
 */
#include <varkel_client/home.hpp>

#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_base/utf8.hpp>

namespace varkel_client::home {

namespace {


// A value of another type counts as missing: for "name": 5 or "name": null the fallback is
// returned, just as for an absent key.
std::string text_or(const Json& entry, const char* key, std::string fallback = {}) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

// Goes one step further than text_or: a string that is present but empty also gives way to the
// fallback.
std::string non_empty_or(const Json& entry, const char* key, std::string fallback) {
  std::string text = text_or(entry, key);
  return text.empty() ? std::move(fallback) : text;
}

// Only a JSON true counts; 1 or "true" reads as false.
bool flag(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// Accepts a bare array or an object holding the array under the key; any other shape gives
// nullptr, which the callers turn into an empty list. The pointer leads into body, so body must
// outlive its use.
const Json* entries(const Json& body, const char* key) {
  if (body.is_array()) return &body;
  if (body.is_object()) {
    if (const auto it = body.find(key); it != body.end() && it->is_array()) return &*it;
  }
  return nullptr;
}

bool has_string_id(const Json& entry) {
  if (!entry.is_object()) return false;
  const auto id = entry.find("id");
  return id != entry.end() && id->is_string();
}

// An error already in body passes through unchanged. The title is the one the caller sent, not one
// read back from the answer.
Outcome<NewBoard> new_board(const Outcome<Json>& body, std::string_view label, std::string title) {
  if (!body) return std::unexpected(body.error());
  if (const auto id = body->find("id"); body->is_object() && id != body->end() && id->is_string()) {
    return NewBoard{id->get<std::string>(), std::move(title)};
  }
  return std::unexpected(ClientError{ClientError::Kind::Decode, fmt::format("{}: response had no id", label)});
}

// The call's errors in the create texts: "create board: ..." when nothing was answered.
ClientError relabel(ClientError error, std::string_view from, std::string_view to) {
  if (error.text.starts_with(from)) error.text = fmt::format("{}{}", to, error.text.substr(from.size()));
  return error;
}

}  // namespace

// Works on the text alone and checks no digits: "2024-05-17T10:00:00Z" is cut at the T, split into
// 2024, 05 and 17, and returned as "17.05.2024". With fewer than three pieces, or a first piece
// that is not four characters long, the day part comes back as it was; empty text stays empty.
std::string fmt_date(std::string_view text) {
  const std::string_view day = text.substr(0, text.find_first_of("T "));
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const auto dash = day.find('-', at);
    pieces.push_back(day.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  if (pieces.size() >= 3 && pieces[0].size() == 4) return fmt::format("{}.{}.{}", pieces[2], pieces[1], pieces[0]);
  return std::string(day);
}

// One bad entry does not spoil the list: it is skipped and the rest keep their order. An
// unexpected body gives an empty list, not an error.
std::vector<HomeProject> projects_of(const Json& body) {
  std::vector<HomeProject> out;
  if (const Json* list = entries(body, "projects")) {
    for (const Json& entry : *list) {
      if (!has_string_id(entry)) continue;
      HomeProject project{text_or(entry, "id"), non_empty_or(entry, "name", "Без названия"), text_or(entry, "created_at"),
                          "", flag(entry, "is_favorite")};
      project.created_display = fmt_date(project.created_at);
      out.push_back(std::move(project));
    }
  }
  return out;
}

std::vector<HomeBoard> boards_of(const Json& body) {
  std::vector<HomeBoard> out;
  if (const Json* list = entries(body, "boards")) {
    for (const Json& entry : *list) {
      if (!has_string_id(entry)) continue;
      HomeBoard board;
      board.id = text_or(entry, "id");
      board.title = non_empty_or(entry, "title", "Без названия");
      board.created_at = text_or(entry, "created_at");
      board.created_display = fmt_date(board.created_at);
      board.project_id = text_or(entry, "project_id");
      // preview_url is assigned only for non-empty text, so an empty string from the service looks
      // the same as no preview.
      if (std::string preview = text_or(entry, "preview_url"); !preview.empty()) board.preview_url = std::move(preview);
      board.owner_id = text_or(entry, "owner_id");
      board.owner_username = text_or(entry, "owner_username");
      board.is_favorite = flag(entry, "is_favorite");
      out.push_back(std::move(board));
    }
  }
  return out;
}

boost::asio::awaitable<Outcome<std::vector<HomeProject>>> list_projects(BoardClient& client) {
  request::Request get{.url = client.url({"projects"})};
  auto response = co_await client.send(std::move(get), "projects");
  if (!response) co_return std::unexpected(response.error());
  if (!response->success()) co_return std::unexpected(status_error("projects", response->status));
  const auto body = parse_json(*response, "projects");
  if (!body) co_return std::unexpected(body.error());
  co_return projects_of(*body);
}

boost::asio::awaitable<Outcome<std::vector<HomeBoard>>> list_boards(BoardClient& client) {
  request::Request get{.url = client.url({"boards", "all"})};
  auto response = co_await client.send(std::move(get), "boards");
  if (!response) co_return std::unexpected(response.error());
  if (!response->success()) co_return std::unexpected(status_error("boards/all", response->status));
  const auto body = parse_json(*response, "boards");
  if (!body) co_return std::unexpected(body.error());
  co_return boards_of(*body);
}

boost::asio::awaitable<Outcome<NewBoard>> create_board(BoardClient& client, std::string title, std::string project_id,
                                                       std::string visibility) {
  // The title is copied into the JSON here because it is needed again for the NewBoard after the
  // answer arrives.
  request::Request post = json_request("POST", client.url({"boards"}),
                                       {{"project_id", project_id}, {"title", title}, {"visibility", visibility}});
  auto body = co_await client.call_json(std::move(post), "create board");
  if (!body) co_return std::unexpected(relabel(std::move(body.error()), "create board request:", "create board:"));
  co_return new_board(body, "create board", std::move(title));
}

// An unusable name falls back to a fixed one: "/tmp/" has no file name, and a name that is not
// UTF-8 is not sent.
std::string import_file_name(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.empty() || !varkel_base::utf8::is_valid(name) ? "board.varkel" : name;
}

// Drops only the last extension: "plan.v2.varkel" becomes "plan.v2".
std::string import_title(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || !varkel_base::utf8::is_valid(name)) return "Импортированная доска";
  return path.stem().string();
}

boost::asio::awaitable<Outcome<NewBoard>> import_board(BoardClient& client, std::string project_id,
                                                       std::filesystem::path path) {
  // The file is read whole before a request is built, so an unreadable path fails as an Input
  // error without contacting the service.
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) {
    co_return std::unexpected(ClientError{ClientError::Kind::Input, fmt::format("read backup: {}", message(bytes.error()))});
  }
  request::Request post{.method = "POST", .url = client.url({"boards", "import"})};
  const std::string& text = project_id;
  // The elements of an initializer list are copied into the vector; since each part holds its
  // bytes through a shared pointer, that copy does not duplicate the file.
  post.body = std::vector<request::Part>{
      {"project_id", std::make_shared<const request::Bytes>(text.begin(), text.end())},
      {"file", std::make_shared<const request::Bytes>(bytes->begin(), bytes->end()), import_file_name(path)}};
  auto body = co_await client.call_json(std::move(post), "import");
  co_return new_board(body, "import", import_title(path));
}

}  // namespace varkel_client::home
