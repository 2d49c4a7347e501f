// The management and account calls of the desktop's tasks against the local service, as the
// bridge runs them: what each sends and what its answer says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <varkel_base/file.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/network_calls.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_desktop_qt/client_calls.hpp>
#include <varkel_shell/task_cards.hpp>

namespace varkel_desktop_qt {
namespace {

namespace shell = varkel_shell;
using shell::Message;
using shell::Tag;
using varkel_client::testing::Service;

// Runs the desktop's operations through ClientCalls against a test service and checks both ends:
// the message that comes back and the requests the service logged. SetUp signs in, keeps the token
// and clears the log, so a test's own requests start at index 0. A test hands an operation to
// answer(), which blocks until the operation's callback has made a message, then unpacks it by the
// tag that callback used. Paths under /_control let a test clear the log, delay a response or make
// a path fail. The derived fixture adds helpers for project dictionaries and board members on the
// same setup.
class ClientCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto signed_in = varkel_client::testing::run(
        varkel_client::network::login_email(service.url(), "anna@example.test", "anna-dev-password"));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // token, and the dereference below never meets an empty result.
    ASSERT_TRUE(signed_in);
    token = *signed_in;
    // Signing in is itself a request to the service. Without this, the counts and the log[0]
    // checks in the tests would include it.
    service.control("DELETE", "/_control/requests");
    // The process id keeps test processes that run at the same time out of each other's files.
    // Tests within one process reuse the name, which works because TearDown removes the directory
    // after each.
    dir = std::filesystem::temp_directory_path() / ("varkel-desktop-calls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The message the call answers with, waited for a minute at most.
  Message answer(shell::Operation operation) {
    // A promise can't be copied, but a std::function needs a copyable callable, so the lambda
    // holds it by shared pointer. That also keeps the promise alive for an answer that comes after
    // the wait below has given up.
    auto promise = std::make_shared<std::promise<Message>>();
    auto answered = promise->get_future();
    calls.run(std::move(operation), [promise](Message message) { promise->set_value(std::move(message)); });
    // The ASSERT macros can't be used in a function that returns a value, so a missing answer is
    // thrown and the test framework reports it as a failure.
    if (answered.wait_for(std::chrono::minutes(1)) != std::future_status::ready) throw std::runtime_error("no answer");
    return answered.get();
  }
  // The result is wrapped as BoardActionDone and unwrapped by the same tag; the two must change
  // together. Each call waits for its answer, so successive calls reach the log in the order they
  // are written.
  shell::Done manage(shell::ManageAction action, std::string id, std::string name = {}) {
    return answer(shell::Manage{service.url(), token, action, std::move(id), std::move(name), [](shell::Done done) {
                                  return Message::make<Tag::BoardActionDone>(std::move(done));
                                }})
        .get<Tag::BoardActionDone>();
  }
  std::filesystem::path file(const std::string& name, std::string_view bytes) const {
    // The stream is a temporary, destroyed at the end of this statement. The bytes are therefore
    // flushed and the file closed before its path is handed to an operation.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }

  Service service;
  std::string token;
  std::filesystem::path dir;
  // Members are destroyed in reverse order, so declaring this last ends the calls while the
  // service, token and directory still exist.
  ClientCalls calls{varkel_session::board_state::BoardState(std::nullopt)};
};

TEST_F(ClientCallsTest, RenameFavouriteAndDeleteSendTheirRequests) {
  EXPECT_TRUE(manage(shell::ManageAction::PatchBoardTitle, "b-roadmap", "Roadmap 2"));
  EXPECT_TRUE(manage(shell::ManageAction::FavoriteBoard, "b-roadmap"));
  EXPECT_TRUE(manage(shell::ManageAction::RenameProject, "p-studio", "Studio 2"));
  const auto log = service.requests();
  // Fatal, because the lines below index the log and a shorter one would be read past its end.
  ASSERT_EQ(log.size(), 3U);
  EXPECT_EQ(log[0]["method"], "PATCH");
  EXPECT_EQ(log[0]["path"], "/boards/b-roadmap");
  EXPECT_EQ(log[0]["body"], (varkel_base::json::Json{{"title", "Roadmap 2"}}));
  EXPECT_EQ(log[1]["path"], "/boards/b-roadmap/favorite");
  EXPECT_EQ(log[2]["body"], (varkel_base::json::Json{{"name", "Studio 2"}}));
  // A refused request comes back as an error text that carries the HTTP status. The log was copied
  // earlier, so this request doesn't disturb its count of three.
  EXPECT_EQ(manage(shell::ManageAction::DeleteBoard, "b-none"), shell::Done(std::unexpected("delete failed: HTTP 404 Not Found")));
}

TEST_F(ClientCallsTest, ABackupIsSavedUnderACleanNameAndImportsAgain) {
  const auto ready = answer(shell::ExportBackup{service.url(), token, "b-roadmap", " a/b ", [](shell::BackupReady ready) {
                              return Message::make<Tag::BoardBackupReady>(std::move(ready));
                            }})
                         .get<Tag::BoardBackupReady>();
  // The title returns exactly as given, while the file name loses the outer spaces and the slash:
  // " a/b " becomes "ab.varkel". A slash left in would make the path below point into a
  // subdirectory.
  EXPECT_EQ(ready.title, " a/b ");
  EXPECT_EQ(ready.file_name, "ab.varkel");
  ASSERT_TRUE(ready.bytes.has_value());
  ASSERT_FALSE(ready.bytes->empty());

  const auto path = dir / ready.file_name;
  calls.run(shell::WriteBackup{path, *ready.bytes}, [](Message) {});
  // The write's message is ignored, so the file itself is the signal: up to 600 looks 100 ms
  // apart, about a minute.
  for (int i = 0; i < 600 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(varkel_base::file::read_all(path).value(), *ready.bytes);

  const auto imported = answer(shell::ImportBoard{service.url(), token, "p-studio", path, [](shell::BoardResult result) {
                                 return Message::make<Tag::BoardImported>(std::move(result));
                               }})
                            .get<Tag::BoardImported>();
  ASSERT_TRUE(imported.has_value()) << imported.error();
  // The import makes a board with its own id beside the exported one, rather than writing over it.
  EXPECT_NE(imported->id, "b-roadmap");
}

TEST_F(ClientCallsTest, APictureIsSentAsWhatItsBytesSayAndAnythingElseNotAtAll) {
  const auto upload = [&](const std::filesystem::path& path) {
    return answer(shell::UploadAvatar{service.url(), token, "u-anna", path, [](shell::MaybeTextResult result) {
                                        return Message::make<Tag::AvatarUploaded>(std::move(result));
                                      }})
        .get<Tag::AvatarUploaded>();
  };
  // The length is given because the bytes contain zeros: 8 of signature, 4 of length and 4 of
  // "IHDR" make 16. Measured as a C string, the literal would end after the first 8. The name says
  // JPG on purpose, so that only the content can lead to image/png below.
  const auto png = file("photo.JPG", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const auto sent = upload(png);
  ASSERT_TRUE(sent.has_value()) << sent.error();
  const auto parts = service.requests("/users/u-anna/profile-picture")[0]["parts"];
  EXPECT_EQ(parts[0]["name"], "profile_picture");
  EXPECT_EQ(parts[0]["filename"], "photo.JPG");
  EXPECT_EQ(parts[0]["content_type"], "image/png");

  EXPECT_EQ(upload(file("a.png", "text")), shell::MaybeTextResult(std::unexpected("Не удалось распознать изображение")));
  // Still one request, the PNG's: the text file was turned down before anything was sent, whatever
  // its .png ending said.
  EXPECT_EQ(service.requests("/users/u-anna/profile-picture").size(), 1U);
}

TEST_F(ClientCallsTest, ANewPasswordSignsIn) {
  const auto changed = answer(shell::ChangePassword{service.url(), token, "anna-dev-password", "пароль-новый",
                                                    [](shell::Done done) {
                                                      return Message::make<Tag::PasswordChanged>(std::move(done));
                                                    }})
                           .get<Tag::PasswordChanged>();
  ASSERT_TRUE(changed.has_value()) << changed.error();
  const auto login = answer(shell::LoginEmail{service.url(), "anna@example.test", "пароль-новый", [](shell::TextResult result) {
                              return Message::make<Tag::LoginResult>(std::move(result));
                            }})
                         .get<Tag::LoginResult>();
  EXPECT_TRUE(login.has_value());
  // This still uses the token from SetUp, so the test also expects a session opened before the
  // password change to go on working.
  const auto profile = answer(shell::UpdateProfile{service.url(), token, "u-anna", "ann", "Ann", "", [](shell::Done done) {
                                return Message::make<Tag::ProfileSaved>(std::move(done));
                              }})
                           .get<Tag::ProfileSaved>();
  EXPECT_TRUE(profile.has_value());
  // The empty last name must be sent as an empty string, not left out of the body.
  EXPECT_EQ(service.requests("/users/u-anna").back()["body"],
            (varkel_base::json::Json{{"username", "ann"}, {"first_name", "Ann"}, {"last_name", ""}}));
}

TEST_F(ClientCallsTest, AReportGoesWithItsTextsBoardLinkAndFilesInOrder) {
  shell::SubmitSupportReport report{service.url(),
                                    token,
                                    "moved a sticker",
                                    "it stays",
                                    "it jumped",
                                    true,
                                    "http://a/board/b-roadmap",
                                    "b-roadmap",
                                    "Roadmap",
                                    shell::UserInfo{"u-anna", "anna", "anna@example.test", "Anna", "Lind", std::nullopt},
                                    150,
                                    {file("shot.png", std::string(1234, 'x')), file("steps.txt", "1. open")},
                                    [](shell::Done done) { return Message::make<Tag::SupportReportSent>(std::move(done)); }};
  const auto sent = answer(std::move(report)).get<Tag::SupportReportSent>();
  ASSERT_TRUE(sent.has_value()) << sent.error();
  const auto log = service.requests("/support/reports");
  // Each part's name, and a file's size (-1 for a text).
  std::vector<std::pair<std::string, std::int64_t>> parts;
  // The parts go into a list of pairs, not a map, because their order is checked and "attachments"
  // occurs twice.
  for (const auto& part : log[0]["parts"])
    parts.emplace_back(part["name"].get<std::string>(), part.contains("filename") ? part["size"].get<std::int64_t>() : -1);
  // The texts come first, then the files in the order they were given: 1234 bytes of "x", then the
  // 7 characters of "1. open".
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::int64_t>>{{"source", -1},
                                                                       {"what_did_you_do", -1},
                                                                       {"expected", -1},
                                                                       {"actual", -1},
                                                                       {"include_board_link", -1},
                                                                       {"context_json", -1},
                                                                       {"board_url", -1},
                                                                       {"attachments", 1234},
                                                                       {"attachments", 7}}));
}

TEST_F(ClientCallsTest, ColourSavesGoOneAtATimeAndTheNewestListLandsLast) {
  // Holding each PATCH for 200 ms keeps the first save in flight while the loop below hands over
  // the other two. Without the delay it could finish early and nothing would have to wait.
  service.control("POST", "/_control/delays",
                  {{"path", "/users/current/preferences"}, {"method", "PATCH"}, {"ms", 200}, {"times", 3}});
  auto answered = std::make_shared<std::promise<void>>();
  auto all = answered->get_future();
  // Callbacks may arrive on another thread, hence the atomic. Only the one that brings the count
  // from 3 to 0 sets the promise, since setting it twice would throw.
  auto left = std::make_shared<std::atomic<int>>(3);
  // The first runs, the second waits and the third takes its place; each still answers.
  for (const auto* newest : {"#111111", "#222222", "#333333"}) {
    calls.run(shell::SavePrefs{service.url(), token, {}, {newest, "#ABCDEF"}, [] { return Message::make<Tag::Tick>(); }},
              [answered, left](Message message) {
                EXPECT_EQ(message.tag(), Tag::Tick);
                if (--*left == 0) answered->set_value();
              });
  }
  ASSERT_EQ(all.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  const auto patches = service.requests("/users/current/preferences");
  // Three saves make two requests: #111111 is sent at once, #222222 is replaced while it waits,
  // and #333333 goes out after the first. The replaced save still calls back, or the wait above
  // would run out.
  ASSERT_EQ(patches.size(), 2U);
  EXPECT_EQ(patches[0]["method"], "PATCH");
  EXPECT_EQ(patches[0]["body"], (varkel_base::json::Json{{"recent", varkel_base::json::Json::array()},
                                                         {"custom", {"#111111", "#ABCDEF"}}}));
  // Reads the list back from the service itself, to show that the last save is what it kept.
  const auto kept = varkel_client::testing::run(varkel_client::network::fetch_prefs(service.url(), token));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->custom, (std::vector<std::string>{"#333333", "#ABCDEF"}));
}

}  // namespace
}  // namespace varkel_desktop_qt

namespace varkel_desktop_qt {
namespace {

// Inherits the sign-in, the cleared log and answer(), and adds the board target that the task card
// operations take.
class TaskCardCallsTest : public ClientCallsTest {
 protected:
  shell::ShareTarget target(std::string board) { return {service.url(), token, std::move(board)}; }
  shell::TcProject project(std::string board) {
    return answer(shell::FetchTcProject{target(std::move(board)), [](shell::TcProject project) {
                                          return Message::make<Tag::TcProjectLoaded>(std::move(project));
                                        }})
        .get<Tag::TcProjectLoaded>();
  }
};

TEST_F(TaskCardCallsTest, AProjectsDictionariesAndABoardsMembersLoad) {
  const auto studio = project("b-roadmap");
  EXPECT_EQ(studio.project_id, "p-studio");
  EXPECT_EQ(studio.statuses, (std::vector<shell::TcTag>{{"s-todo", "To do", "#64748B"}, {"s-done", "Done", "#22C55E"}}));
  EXPECT_EQ(studio.tags, (std::vector<shell::TcTag>{{"t-design", "Design", "#A855F7"}}));
  // An unknown board still gets an answer, only without a project id, so the caller isn't left
  // waiting.
  EXPECT_FALSE(project("b-none").project_id);

  // A failed list leaves the other one.
  service.control("POST", "/_control/faults", {{"path", "/projects/p-studio/tags"}, {"status", 500}});
  // With the tags request made to fail with 500, the two statuses must still arrive and the tags
  // come back empty.
  const auto without_tags = project("b-roadmap");
  EXPECT_EQ(without_tags.statuses.size(), 2U);
  EXPECT_TRUE(without_tags.tags.empty());

  // The operation's callback receives only the member list, so the board id is put into the
  // message here.
  const auto members = answer(shell::FetchTcMembers{target("b-roadmap"), [](std::vector<shell::TcMember> members) {
                                                      return Message::make<Tag::TcMembersLoaded>(
                                                          shell::TcMembers{"b-roadmap", std::move(members)});
                                                    }})
                           .get<Tag::TcMembersLoaded>()
                           .members;
  // Without this check an empty list would pass, as the loop would have nothing to test.
  ASSERT_FALSE(members.empty());
  for (const auto& member : members) {
    EXPECT_FALSE(member.name.empty()) << member.id;
    // The colour must match what the shell works out from the member's id.
    EXPECT_EQ(member.color, shell::task_cards::member_color(member.id)) << member.id;
  }
}

TEST_F(TaskCardCallsTest, AFailedDeleteSaysSo) {
  // The operation reports a bare bool; the callback adds the project and the kind, so that the
  // message says which dictionary changed.
  const auto deleted = [&](std::string id) {
    return answer(shell::TcDelete{target({}), "p-studio", "status", std::move(id), [](bool deleted) {
                                    return Message::make<Tag::TcDictReload>(shell::TcDictChange{"p-studio", "status", "", deleted});
                                  }})
        .get<Tag::TcDictReload>()
        .deleted;
  };
  service.control("POST", "/_control/faults", {{"path", "/projects/p-studio/statuses/s-todo"}, {"status", 500}});
  EXPECT_FALSE(deleted("s-todo"));
  EXPECT_TRUE(deleted("s-done"));
}

}  // namespace
}  // namespace varkel_desktop_qt
