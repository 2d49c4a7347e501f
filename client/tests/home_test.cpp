// The home lists, board creation and import.
#include <varkel_client/home.hpp>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <varkel_client/network.hpp>
#include <varkel_client/network_calls.hpp>
#include <varkel_client/testing/service.hpp>

namespace varkel_client::home {
namespace {

using testing::run;
using testing::Service;

// Only the leading YYYY-MM-DD shape counts, so the "T" form and the space form both give
// 05.03.2024. A two-digit year, a missing day or slashes break the shape, and the text then comes
// back unchanged instead of failing.
TEST(HomeDates, DayMonthYearOrTheTextAsItIs) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"2024-03-05T10:20:30Z", "05.03.2024"}, {"2024-03-05 10:20", "05.03.2024"}, {"24-03-05", "24-03-05"},
           {"2024-03", "2024-03"}, {"2024/03/05", "2024/03/05"}, {"", ""}}) {
    EXPECT_EQ(fmt_date(in), out) << in;
  }
}

// The first entry is dropped because its id is a number. The second stays although other fields
// are empty or of the wrong type: the empty title gets the placeholder, the empty preview becomes
// nullopt, the numeric project_id becomes an empty string, and the text "yes" does not count as
// true.
TEST(HomeEntries, LeftOutWithoutAStringIdAndDefaultedOtherwise) {
  const auto boards = boards_of(Json::parse(R"([{"id": 17}, {"id": "b", "title": "", "preview_url": "", "project_id": 4,
                                               "created_at": "2024-03-05T10:20:30Z", "is_favorite": "yes"}])"));
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].title, "Без названия");
  EXPECT_EQ(boards[0].preview_url, std::nullopt);
  EXPECT_EQ(boards[0].project_id, "");
  EXPECT_EQ(boards[0].created_display, "05.03.2024");
  EXPECT_FALSE(boards[0].is_favorite);
  // An object around the list is read only by its expected key. The same entry under "items" gives
  // an empty list and no error.
  EXPECT_EQ(projects_of(Json::parse(R"({"projects": [{"id": "p"}]})"))[0].name, "Без названия");
  EXPECT_TRUE(projects_of(Json::parse(R"({"items": [{"id": "p"}]})")).empty());
}

// gtest builds a new fixture object for each test, so a stopped service or a changed list_shape
// stays within the test that caused it.
class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    auto signed_in = run(network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
    // A fatal failure in SetUp keeps the test body from running, and it also guards the
    // dereference on the next line.
    ASSERT_TRUE(signed_in);
    token = *signed_in;
  }
  Service service;
  std::string token;
};

TEST_F(Home, BothListShapesGiveTheSameListsAndAFailureReachesTheCaller) {
  const auto projects = run(network::fetch_projects(service.url(), token));
  const auto boards = run(network::fetch_board_list(service.url(), token));
  ASSERT_TRUE(projects && boards);
  EXPECT_NE(std::ranges::find(*projects, "p-studio", &HomeProject::id), projects->end());
  EXPECT_NE(std::ranges::find(*boards, "b-roadmap", &HomeBoard::id), boards->end());
  // The results fetched before the switch serve as the expected values. Whole results are
  // compared, so the order and the fields taking part in equality must match in both shapes.
  service.control("POST", "/_control/settings", {{"list_shape", "object"}});
  EXPECT_EQ(run(network::fetch_projects(service.url(), token)), projects);
  EXPECT_EQ(run(network::fetch_board_list(service.url(), token)), boards);

  // Without a token the service answers 401, and the message carries both the call's name and the
  // HTTP status.
  const auto anonymous = run(network::fetch_board_list(service.url(), std::nullopt));
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(message(anonymous.error()), "boards/all failed: HTTP 401 Unauthorized");
  // Stopping comes last because the calls above need a live service. With nobody answering there
  // is no HTTP status, so the error comes from the request itself and only its prefix is fixed.
  service.stop();
  const auto gone = run(network::fetch_projects(service.url(), token));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(message(gone.error()).starts_with("projects request: "));
}

TEST_F(Home, CreateAndImportGiveTheNewBoard) {
  const auto created = run(network::create_board(service.url(), token, "Plan", "p-studio", "private"));
  ASSERT_TRUE(created) << message(created.error());
  EXPECT_EQ(created->title, "Plan");
  const auto body = service.requests("/boards")[0]["body"];
  // The whole body is compared, so an extra or renamed field fails here too.
  EXPECT_EQ(body, Json::parse(R"({"project_id": "p-studio", "title": "Plan", "visibility": "private"})"));
  // A 201 status alone does not make a created board: the id here is a number, not a string, so
  // the call must end in an error.
  service.control("POST", "/_control/faults", {{"path", "/boards"}, {"status", 201}, {"raw_body", R"({"id": 5})"}});
  EXPECT_EQ(message(run(network::create_board(service.url(), token, "Plan", "p-studio", "private")).error()),
            "create board: response had no id");

  // A backup the service itself wrote.
  request::Request get{.url = service.url() + "/boards/b-roadmap/export", .headers = {{"Authorization", "Bearer " + token}}};
  auto client = BoardClient::create(service.url(), token);
  const auto backup = run(client->call(std::move(get), "export"));
  ASSERT_TRUE(backup) << message(backup.error());
  // The process id keeps test processes running side by side out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("varkel-import-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "Plan.final.backup";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before import_board reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(backup->body.data()), backup->body.size());
  const auto imported = run(network::import_board(service.url(), token, "p-studio", path));
  ASSERT_TRUE(imported) << message(imported.error());
  // Only the last extension is cut for the title, so "Plan.final.backup" becomes "Plan.final",
  // while the upload below keeps the full file name.
  EXPECT_EQ(imported->title, "Plan.final");
  const auto parts = service.requests("/boards/import")[0]["parts"];
  EXPECT_EQ(parts[0]["name"], "project_id");
  EXPECT_EQ(parts[1]["filename"], "Plan.final.backup");
  const auto missing = run(network::import_board(service.url(), token, "p-studio", dir / "none.backup"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(message(missing.error()).starts_with("read backup: ")) << message(missing.error());
  // The count is still one, from the successful import: the missing file was noticed before a
  // request went out.
  EXPECT_EQ(service.requests("/boards/import").size(), 1u);
  // The path "/" has no file name part, so both helpers fall back to fixed texts.
  EXPECT_EQ(import_file_name("/"), "board.varkel");
  EXPECT_EQ(import_title("/"), "Импортированная доска");
  std::filesystem::remove_all(dir);
}

TEST_F(Home, AProjectIsMadeAndABackupIsReadOnlyFromARegularFile) {
  const auto made = run(network::create_project(service.url(), token, "Q3"));
  ASSERT_TRUE(made) << message(made.error());
  const auto sent = service.requests("/projects");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["body"], Json::parse(R"({"name": "Q3"})"));

  // A device or a named pipe typed into the file dialog is refused without a byte read.
  const auto fifo = std::filesystem::temp_directory_path() / ("varkel-import-fifo-" + std::to_string(::getpid()));
  // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never ends,
  // so an import that simply read its path would hang on either one.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {std::filesystem::path("/dev/zero"), fifo}) {
    const auto refused = run(network::import_board(service.url(), token, "p-studio", path));
    ASSERT_FALSE(refused);
    EXPECT_EQ(message(refused.error()), "read backup: cannot read " + path.string() + ": it is not a regular file");
  }
  std::filesystem::remove(fifo);
  EXPECT_TRUE(service.requests("/boards/import").empty());
}

}  // namespace
}  // namespace varkel_client::home
