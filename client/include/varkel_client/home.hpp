#pragma once
// The home screen's service calls: the project and board lists, creating a board and
// importing one from a backup file.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <varkel_client/board_client.hpp>

namespace varkel_client::home {

struct HomeProject {
  std::string id;
  std::string name;
  std::string created_at;
  std::string created_display;
  bool is_favorite = false;
  friend bool operator==(const HomeProject&, const HomeProject&) = default;
};

struct HomeBoard {
  std::string id;
  std::string title;
  std::string created_at;
  std::string created_display;
  std::string project_id;
  std::optional<std::string> preview_url;
  std::string owner_id;
  std::string owner_username;
  bool is_favorite = false;
  friend bool operator==(const HomeBoard&, const HomeBoard&) = default;
};

// A new board: its id and title.
struct NewBoard {
  std::string id;
  std::string title;
  friend bool operator==(const NewBoard&, const NewBoard&) = default;
};

// "2024-03-05T10:20:30Z" -> "05.03.2024"; a text of another shape as it is (up to its first
// "T" or blank).
[[nodiscard]] std::string fmt_date(std::string_view text);

// The entries of a list body: the body when it is an array, else its array under `key`,
// else none.
[[nodiscard]] std::vector<HomeProject> projects_of(const Json& body);
[[nodiscard]] std::vector<HomeBoard> boards_of(const Json& body);

// GET /projects: "projects request: ...", "projects failed: HTTP ...", "projects json: ...".
[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<HomeProject>>> list_projects(BoardClient& client);
// GET /boards/all: "boards request: ...", "boards/all failed: HTTP ...", "boards json: ...".
[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<HomeBoard>>> list_boards(BoardClient& client);

// POST /boards; the new id with the title sent.
[[nodiscard]] boost::asio::awaitable<Outcome<NewBoard>> create_board(BoardClient& client, std::string title,
                                                                      std::string project_id, std::string visibility);

// The file name and title an imported backup gets from its path.
[[nodiscard]] std::string import_file_name(const std::filesystem::path& path);
[[nodiscard]] std::string import_title(const std::filesystem::path& path);

// Reads the backup file, then POST /boards/import; the new id with the title of the file.
[[nodiscard]] boost::asio::awaitable<Outcome<NewBoard>> import_board(BoardClient& client, std::string project_id,
                                                                      std::filesystem::path path);

}  // namespace varkel_client::home
