#pragma once
// The signed-in user's account and the management of projects and boards: colour
// preferences, profile, avatar, password, projects with their task-card statuses and tags,
// and a board's title, favourite mark and existence.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_client/board_client.hpp>

namespace varkel_client::account {

// The two colour lists kept on the service; the client never edits "recent".
struct ColorPreferences {
  std::vector<std::string> recent;
  std::vector<std::string> custom;
  friend bool operator==(const ColorPreferences&, const ColorPreferences&) = default;
};

// The string elements of "recent" and "custom"; a member that is missing or no array is empty.
[[nodiscard]] ColorPreferences preferences_of(const Json& body);

// Blanks around and leading "#" removed; exactly six hexadecimal digits give "#RRGGBB" in
// upper case, anything else none.
[[nodiscard]] std::optional<std::string> normalize_hex(std::string_view typed);

// The colour first, its case-blind copies gone, at most kMaxCustomColors kept.
inline constexpr std::size_t kMaxCustomColors = 12;
[[nodiscard]] std::vector<std::string> with_custom_color(std::vector<std::string> custom, const std::string& color);

// One task-card status or tag of a project.
struct TcTag {
  std::string id;
  std::string label;
  std::string color;
  friend bool operator==(const TcTag&, const TcTag&) = default;
};
inline constexpr std::string_view kDefaultTagColor = "#64748B";

// A row with string "id" and "label"; "color" when it is a string, else kDefaultTagColor.
[[nodiscard]] std::optional<TcTag> parse_dict_row(const Json& row);

// A project's statuses (kind "status") and tags (any other kind).
struct TcProject {
  std::string project_id;
  std::vector<TcTag> statuses;
  std::vector<TcTag> tags;
  friend bool operator==(const TcProject&, const TcProject&) = default;
};

[[nodiscard]] boost::asio::awaitable<Outcome<ColorPreferences>> get_color_preferences(BoardClient& client);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> save_color_preferences(BoardClient& client, ColorPreferences prefs);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> update_profile(BoardClient& client, std::string user_id,
                                                                   std::string username, std::string first_name,
                                                                   std::string last_name);
// The new picture's address when the answer names one.
[[nodiscard]] boost::asio::awaitable<Outcome<std::optional<std::string>>> upload_avatar(
    BoardClient& client, std::string user_id, std::string file_name, request::Bytes bytes, std::string content_type);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> change_password(BoardClient& client, std::string current,
                                                                    std::string replacement);

[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> create_project(BoardClient& client, std::string name);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> rename_project(BoardClient& client, std::string id, std::string name);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> delete_project(BoardClient& client, std::string id);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> favorite_project(BoardClient& client, std::string id);

[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<Json>>> list_project_tags(BoardClient& client,
                                                                                  std::string project_id,
                                                                                  std::string kind);
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> create_project_tag(BoardClient& client, std::string project_id,
                                                                      std::string kind, std::string label,
                                                                      std::string color);
[[nodiscard]] boost::asio::awaitable<Outcome<Json>> update_project_tag(BoardClient& client, std::string project_id,
                                                                      std::string kind, std::string row_id,
                                                                      std::optional<std::string> label,
                                                                      std::optional<std::string> color);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> delete_project_tag(BoardClient& client, std::string project_id,
                                                                       std::string kind, std::string row_id);

[[nodiscard]] boost::asio::awaitable<Outcome<void>> patch_board_title(BoardClient& client, std::string board_id,
                                                                      std::string title);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> favorite_board(BoardClient& client, std::string board_id);
[[nodiscard]] boost::asio::awaitable<Outcome<void>> delete_board(BoardClient& client, std::string board_id);

// The avatar's content type from the path's extension (letter case ignored).
[[nodiscard]] std::string avatar_content_type(const std::filesystem::path& path);

}  // namespace varkel_client::account
