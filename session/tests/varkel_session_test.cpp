// varkel-session as a user runs it, against the local service.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "service_user.hpp"

#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/realtime/pending.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/snapshot_cache.hpp>

namespace {

using varkel_base::json::Json;

struct Outcome {
  int status = 0;
  std::string out;
};

// Runs the built varkel-session as a child process against a local service. Each test gets a
// directory of its own for the sign-in and other files, and the child learns of it through
// environment variables that it inherits. The environment belongs to the whole process, so a value
// that a test sets also holds for its later runs until it is changed or TearDown clears it.
class VarkelSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir);
    ::setenv("VARKEL_SESSION_FILE", (dir / "session.json").c_str(), 1);
    ::setenv("VARKEL_TOKEN_STORE", "file", 1);
    ::setenv("VARKEL_API", service.url().c_str(), 1);
  }
  void TearDown() override {
    // The password is set by the tests and not by SetUp. Clearing it here keeps one test's sign-in
    // from carrying over into the next, which runs in the same process.
    for (const char* name : {"VARKEL_SESSION_FILE", "VARKEL_TOKEN_STORE", "VARKEL_API", "VARKEL_PASSWORD", "VARKEL_ASSET_BASE"}) ::unsetenv(name);
    std::filesystem::remove_all(dir);
  }
  // Standard output and error together, and the exit status.
  Outcome run(const std::string& args) { return run_with("", args); }
  // The same under an environment of "NAME=VALUE " assignments.
  Outcome run_with(const std::string& environment, const std::string& args) {
    Outcome result;
    // The line goes through the shell, so arguments with spaces or # must come quoted, and an
    // environment prefix must end with a space to stand apart from the program. Standard input is
    // /dev/null, so a command that tries to read it gets the end of input instead of waiting for a
    // terminal.
    FILE* pipe = ::popen((environment + varkel_base::testing::build_path("session/varkel-session").string() + " " + args +
                          " 2>&1 </dev/null").c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), n);
    // pclose waits for the command to end. The read loop above has emptied the pipe by then, so
    // the child cannot be stuck writing to a full one.
    result.status = WEXITSTATUS(::pclose(pipe));
    return result;
  }
  varkel_client::testing::Service service;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("varkel-session-" + std::to_string(::getpid()));
};

TEST_F(VarkelSession, SignsInListsAndShowsABoardAndKeepsTheTokenWhenTheServiceIsGone) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  // The password comes from the environment, not the command line, and the output must not repeat
  // it.
  const auto login = run("login anna@example.test");
  ASSERT_EQ(login.status, 0) << login.out;
  EXPECT_EQ(login.out.find("anna-dev-password"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "auth.token"));
  const auto who = run("whoami");
  EXPECT_EQ(who.status, 0) << who.out;
  EXPECT_NE(who.out.find("u-anna"), std::string::npos) << who.out;
  EXPECT_NE(run("projects").out.find("p-studio"), std::string::npos);
  EXPECT_NE(run("boards").out.find("b-roadmap"), std::string::npos);
  const auto board = run("--json board b-roadmap");
  ASSERT_EQ(board.status, 0) << board.out;
  EXPECT_NE(board.out.find("\"entities\""), std::string::npos);

  // From here the service is gone. An unreachable service is no reason to drop the sign-in: whoami
  // fails with 1 and the token file stays. The logout still succeeds and removes the file, so it
  // does not depend on an answer from the service.
  service.stop();
  const auto offline = run("whoami");
  EXPECT_EQ(offline.status, 1);
  EXPECT_NE(offline.out.find("unreachable"), std::string::npos) << offline.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "auth.token"));
  EXPECT_EQ(run("logout").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "auth.token"));
}

// A command left running, its standard output read line by line.
class Running {
 public:
  // `with_errors`: standard error comes through the same pipe.
  explicit Running(const std::vector<std::string>& args, bool with_errors = false) {
    // Worked out before the fork, so that the child has little left to do between the fork and
    // execv.
    const std::string program = varkel_base::testing::build_path("session/varkel-session").string();
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // The child: its output goes to the pipe's write end, and then it becomes the program. If
    // execv fails it leaves with 127 through _exit, which skips the destructors and buffered
    // output copied from the parent.
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      if (with_errors) ::dup2(fds[1], STDERR_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has just closed its own copy of the write end. Were it still open, reading would
    // never come to an end, even after the child had exited.
    out_ = ::fdopen(fds[0], "r");
  }
  ~Running() {
    // A test that stops early at a failed assertion still ends its program here. After an explicit
    // end pid_ is -1 and there is nothing left to signal.
    if (pid_ > 0) interrupt();
    std::fclose(out_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The next line holding the text; empty when the output ended first.
  std::string line_with(const std::string& text) {
    // Blocks until such a line comes or the output ends. The lines passed over are consumed, so a
    // later call does not see them again.
    std::array<char, 65536> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), out_) != nullptr) {
      std::string line(buffer.data());
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }
  // The lines up to and with the first that holds the text (all of them when none does).
  std::vector<std::string> lines_through(const std::string& text) {
    // Keeps the skipped lines, unlike line_with, for tests that count or print them.
    std::vector<std::string> lines;
    std::array<char, 65536> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), out_) != nullptr) {
      lines.emplace_back(buffer.data());
      if (lines.back().find(text) != std::string::npos) break;
    }
    return lines;
  }
  // What it prints from here until it ends.
  std::string rest() {
    // Reads until the program closes its output, so it blocks for as long as the program runs.
    std::string text;
    std::array<char, 65536> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), out_)) text.append(buffer.data(), n);
    return text;
  }
  // Interrupts it as a user would and returns its exit status.
  int interrupt() { return end(SIGINT); }
  // Waits for it to end by itself and returns its exit status.
  int wait() { return end(0); }
  // Ends it at once, without any clean-up of its own.
  int kill_now() { return end(SIGKILL); }

 private:
  // A signal of 0 sends nothing, so wait uses the same path just to collect the status. A normal
  // exit gives its code, and death by a signal gives -100 minus its number: SIGKILL, 9, gives
  // -109. Tests can therefore tell a killed run by a result below -100. It is meant for one call
  // per run, as pid_ no longer names the child afterwards.
  int end(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
  }

  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

TEST_F(VarkelSession, TwoWatchersSeeEachOthersPreviewAndNothingIsLeftPending) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Each watcher publishes a preview with its own x, and each must read the other's value in its
  // first presence line: a sees 2 and b sees 1.
  Running a({"watch", "b-roadmap", "--preview", R"({"kind": "cursor", "x": 1})"});
  Running b({"watch", "b-roadmap", "--preview", R"({"kind": "cursor", "x": 2})"});
  EXPECT_NE(a.line_with(R"("presence")").find(R"("x":2)"), std::string::npos);
  EXPECT_NE(b.line_with(R"("presence")").find(R"("x":1)"), std::string::npos);
  // An interrupt is an orderly end of a watch, with exit status 0 and not death by the signal. The
  // empty pending list afterwards shows that previews are not kept as unsent edits.
  EXPECT_EQ(a.interrupt(), 0);
  EXPECT_EQ(b.interrupt(), 0);
  const auto pending = run("pending b-roadmap");
  EXPECT_EQ(pending.status, 0);
  EXPECT_EQ(pending.out, "");
}

}  // namespace

// The whole browser sign-in runs inside the local service: the program opens the consent address
// with the script below, receives the redirect on its own listener and exchanges the code at the
// fake token address.
TEST_F(VarkelSession, SignsInThroughTheBrowser) {
  // The browser: follows the consent page's redirect to the listener of the run.
  const auto browser = dir / "browser";
  { std::ofstream(browser) << "#!/bin/sh\nexec curl -s -L -o /dev/null \"$1\"\n"; }
  // The opener is run as a program, so the script needs its execute bit.
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  ::setenv("VARKEL_URL_OPENER", browser.c_str(), 1);
  ::setenv("VARKEL_GOOGLE_CLIENT_ID", "desktop-client", 1);
  ::setenv("VARKEL_GOOGLE_AUTH_URL", (service.url() + "/oauth/fake/authorize").c_str(), 1);
  ::setenv("VARKEL_GOOGLE_TOKEN_URL", (service.url() + "/oauth/fake/token").c_str(), 1);
  const auto login = run("login --browser");
  // Cleared before the assertions, so that a failed login does not leave them set for the tests
  // that follow; TearDown does not know these names.
  for (const char* name : {"VARKEL_URL_OPENER", "VARKEL_GOOGLE_CLIENT_ID", "VARKEL_GOOGLE_AUTH_URL", "VARKEL_GOOGLE_TOKEN_URL"})
    ::unsetenv(name);
  ASSERT_EQ(login.status, 0) << login.out;
  const auto who = run("whoami");
  EXPECT_NE(who.out.find("u-anna"), std::string::npos) << who.out;
}

TEST_F(VarkelSession, MembersExportBackupAndReport) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  const auto members = run("members b-roadmap");
  EXPECT_EQ(members.status, 0) << members.out;
  EXPECT_NE(members.out.find("u-anna"), std::string::npos) << members.out;

  const auto png = dir / "x.png";
  const auto exported = run("export b-roadmap --format png --out " + png.string());
  ASSERT_EQ(exported.status, 0) << exported.out;
  EXPECT_GT(std::filesystem::file_size(png), 0U);
  // The size of the good export, to be compared after the failed one: an export that fails must
  // not touch the file already at that path.
  const auto before = std::filesystem::file_size(png);
  service.control("POST", "/_control/faults", {{"path", "/boards/b-roadmap/export/image"}, {"status", 500}, {"raw_body", "oops"}});
  const auto failed = run("export b-roadmap --format png --out " + png.string());
  EXPECT_NE(failed.status, 0) << failed.out;
  // The whole output, so the message carries the status line and the raw body of the answer and
  // nothing is printed beside it.
  EXPECT_EQ(failed.out, "varkel-session: export failed: HTTP 500 Internal Server Error oops\n");
  EXPECT_EQ(std::filesystem::file_size(png), before) << "the earlier file stays";

  const auto backup = dir / "b.json";
  const auto backed = run("backup b-roadmap --out " + backup.string());
  EXPECT_EQ(backed.status, 0) << backed.out;
  EXPECT_TRUE(std::filesystem::exists(backup));

  // The second attachment does not exist. It costs a warning and not the report, which is still
  // sent once with the file that can be read.
  const auto report = run("report 'the board froze' --attach " + backup.string() + " --attach " + (dir / "missing").string());
  EXPECT_EQ(report.status, 0) << report.out;
  EXPECT_NE(report.out.find("warning: " + (dir / "missing").string() + " cannot be read and is left out"), std::string::npos)
      << report.out;
  const auto reports = service.requests("/support/reports");
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports[0].dump().find("b.json"), std::string::npos) << reports[0].dump();
  service.control("POST", "/_control/faults", {{"path", "/support/reports"}, {"status", 500}, {"raw_body", ""}});
  EXPECT_NE(run("report again").status, 0);
}

TEST_F(VarkelSession, AccountSharingAndVotingCommandsSendTheirCalls) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // One command line, with the method and path of the request that it must cause.
  struct Case {
    std::string args;
    std::string method;
    std::string path;
  };
  // The rows run in order against one service and some build on earlier ones: the voting is
  // started before it is read and ended, and the embed is created before it is deleted. Arguments
  // such as '#A1B2C3' are quoted because the shell would otherwise take the # for a comment.
  const Case cases[] = {
      {"prefs", "GET", "/users/current/preferences"},
      {"prefs '#A1B2C3'", "PATCH", "/users/current/preferences"},
      {"project new Atelier", "POST", "/projects"},
      {"project favorite p-studio", "POST", "/projects/p-studio/favorite"},
      {"statuses p-studio", "GET", "/projects/p-studio/statuses"},
      {"tags p-studio", "GET", "/projects/p-studio/tags"},
      {"rename-board b-roadmap 'Road map'", "PATCH", "/boards/b-roadmap"},
      {"favorite b-roadmap", "POST", "/boards/b-roadmap/favorite"},
      {"link-access b-roadmap viewer", "PATCH", "/boards/b-roadmap"},
      {"search-users 'bo ris'", "GET", "/users/search"},
      {"embed b-roadmap", "GET", "/boards/b-roadmap/embed"},
      {"embed b-roadmap --create", "POST", "/boards/b-roadmap/embed"},
      {"embed b-roadmap --delete", "DELETE", "/boards/b-roadmap/embed"},
      {"vote b-roadmap start 11 12", "POST", "/boards/b-roadmap/voting"},
      {"vote b-roadmap get", "GET", "/boards/b-roadmap/voting"},
      {"vote b-roadmap end", "POST", "/boards/b-roadmap/voting/end"},
      {"profile anna2 Anna Lind", "PATCH", "/users/u-anna"},
      {std::string("avatar ") + varkel_base::testing::source_path("tools/board-service/canned/board.png").string(), "POST", "/users/u-anna/profile-picture"},
  };
  for (const Case& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 0) << c.args << ": " << result.out;
    // The last request on the path is the one just sent. Earlier rows may have used the same path
    // with another method, as the two prefs rows do.
    const auto log = service.requests(c.path);
    ASSERT_FALSE(log.empty()) << c.args;
    EXPECT_EQ(log.back()["method"], c.method) << c.args;
  }
  // The name was one shell argument with a space in it, and the service must read it back with the
  // space intact.
  EXPECT_EQ(service.requests("/users/search").back()["query"]["q"], "bo ris");
  // Nothing is sent for what is no colour, and the command says so.
  const auto before = service.requests("/users/current/preferences").size();
  // Five digits make no colour. The count of requests stays the same, so the check happens before
  // anything is sent.
  EXPECT_NE(run("prefs '#12345'").status, 0);
  EXPECT_EQ(service.requests("/users/current/preferences").size(), before);
  EXPECT_NE(run("link-access b-roadmap everyone").status, 0);

  // A stored file comes back byte for byte; a key the service does not hold fails.
  const auto picture = varkel_base::testing::source_path("tools/board-service/canned/board.png");
  const auto uploaded = run("upload b-roadmap image " + picture.string());
  ASSERT_EQ(uploaded.status, 0) << uploaded.out;
  // The key is the last line; the progress lines come before it.
  std::string key = uploaded.out.substr(0, uploaded.out.size() - 1);
  // The final newline is already cut off, so this takes what follows the last one left. With a
  // single line rfind finds nothing, and npos + 1 wraps round to 0, which keeps the whole line.
  key = key.substr(key.rfind('\n') + 1);
  const auto copy = dir / "copy.png";
  // The service named by --api alone: its loopback address is the asset base too.
  ::setenv("VARKEL_API", "http://127.0.0.1:1", 1);
  // VARKEL_API now names an address where no test service listens, so the download can succeed
  // only through --api.
  const auto downloaded = run("--api " + service.url() + " download b-roadmap " + key + " --out " + copy.string());
  ASSERT_EQ(downloaded.status, 0) << downloaded.out;
  EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(picture));
  // A key the service does not hold, written to the same path: the command fails, and the copy
  // from the download before must survive it.
  EXPECT_NE(run("--api " + service.url() + " download b-roadmap missing/key.png --out " + copy.string()).status, 0);
  ::setenv("VARKEL_API", service.url().c_str(), 1);
  EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(picture)) << "the earlier file stays";

  EXPECT_EQ(run("delete-board b-roadmap").status, 0);
  EXPECT_NE(run("members b-roadmap").status, 0);

  ::setenv("VARKEL_NEW_PASSWORD", "anna-new-password", 1);
  // The new password also comes from the environment and must not show in the output.
  // VARKEL_PASSWORD still holds the old one, so the login that follows tries exactly that.
  const auto changed = run("password");
  ::unsetenv("VARKEL_NEW_PASSWORD");
  EXPECT_EQ(changed.status, 0) << changed.out;
  EXPECT_EQ(changed.out.find("anna-new-password"), std::string::npos);
  EXPECT_NE(run("login anna@example.test").status, 0) << "the old password no longer signs in";
}

namespace {

// Pending edits are kept by service, user and board. Three files for the same board differ in the
// first two, and the listing must show the one that matches both.
TEST_F(VarkelSession, PendingListsTheFileOfThisServiceAndUserOnly) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Writes a pending file the way a run would, at the path worked out from the service, the user
  // and the board. The lambda runs in the test's own process, which reads the same environment as
  // the commands it starts.
  const auto save = [&](const std::string& api, const std::string& user, const std::string& id) {
    varkel_client::realtime::OutgoingCommit commit{"world_commit", id, std::nullopt, {{"actions", varkel_base::json::Json::array()}}};
    const auto path = varkel_session::snapshot_cache::pending_path(varkel_client::platform::paths(), api, user, "b-roadmap");
    ASSERT_TRUE(varkel_client::realtime::save_pending(path, std::span(&commit, 1)).has_value());
  };
  save(service.url(), "u-anna", "annas-edit");
  save(service.url(), "u-boris", "boris-edit");
  save("http://127.0.0.1:1", "u-anna", "elsewhere-edit");
  // The file of an earlier layout, named by the board alone, is nobody's.
  std::filesystem::create_directories(dir / "pending");
  std::ofstream(dir / "pending" / "b-roadmap.json") << R"([{"event_type":"world_commit","client_event_id":"old-edit","payload":{}}])";
  const auto listed = run("pending b-roadmap");
  EXPECT_EQ(listed.status, 0) << listed.out;
  // The commit was saved without an update envelope, which the listing shows as "no update". An
  // edit made by a real run names its generation there instead.
  EXPECT_EQ(listed.out, "annas-edit\tworld_commit\tno update\n");

  // The user is kept with the sign-in: the list needs no service.
  service.stop();
  // The same output with the service stopped shows that the user's id is read from the stored
  // sign-in.
  EXPECT_EQ(run("pending b-roadmap").out, listed.out);
}

TEST_F(VarkelSession, OpenRetriesWhileTheServiceIsAwayAndLoadsOnceItIsBack) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  service.stop();
  // Standard error is read too, so that the failed attempts and the board's lines come through one
  // pipe in any case.
  Running open({"open", "b-roadmap"}, true);
  const auto failed = open.line_with("fetch failed");
  EXPECT_NE(failed.find("again in 2000 ms"), std::string::npos) << failed;
  service.restart();
  // At most the attempt already under way when the service came back fails; the next loads.
  const auto lines = open.lines_through("elements:");
  // Stops the test before lines.back(), which would be undefined on an empty list if the program
  // had ended without output.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("elements: 3"), std::string::npos) << lines.back();
  EXPECT_LE(std::ranges::count_if(lines, [](const std::string& line) { return line.find("fetch failed") != std::string::npos; }), 1);
  (void)open.lines_through("\n\n");  // to the end of its output: it has ended by itself
  // The program has already ended, but it has not been waited for, so its process id still exists:
  // the signal changes nothing, and the status collected is that of its own exit.
  EXPECT_EQ(open.interrupt(), 0);
}

// The text comes with fonts that the service serves under its API base: no asset base is set.
TEST_F(VarkelSession, OpenDrawsTheLoadedBoardFittedToItsContent) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Turns the seed's first element into a labelled rectangle in colours that the test can count
  // later. The record stands in single quotes because it passes through the shell.
  const auto labelled = run(R"(edit b-roadmap --set 4294967297 '{"type": "shape", "shape": "rect", "position": [100, 80],)"
                            R"( "size": [240, 120], "fillColor": "#FFD966", "strokeColor": "#1F2937", "strokeWidth": 2,)"
                            R"( "text": "Roadmap", "fontSize": 28, "textColor": "#C02020"}')");
  ASSERT_EQ(labelled.status, 0) << labelled.out;
  const auto png = dir / "board.png";
  const auto opened = run("--json open b-roadmap --png " + png.string());
  ASSERT_EQ(opened.status, 0) << opened.out;
  // Standard error is mixed into the output, so the JSON need not come first. The object is taken
  // from its opening brace to the end of that line.
  const auto start = opened.out.find("{\"");
  ASSERT_NE(start, std::string::npos) << opened.out;
  const auto out = varkel_base::json::Json::parse(opened.out.substr(start, opened.out.find('\n', start) - start));
  EXPECT_EQ(out["png"], png.string());
  // The seed's elements span about 625 x 300 units: fitted into 1280 x 720, they are enlarged.
  EXPECT_GT(out["view"]["zoom"].get<double>(), 1.5) << opened.out;
  const auto bytes = varkel_base::file::read_all(png);
  ASSERT_TRUE(bytes.has_value());
  const auto image = varkel_gpu::decode_png(*bytes, 8192);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 720u);
  // Both seed colours are on the image: the rectangle's and the ellipse's fills.
  const auto count = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
      n += std::abs(image->rgba[i] - r) <= 2 && std::abs(image->rgba[i + 1] - g) <= 2 && std::abs(image->rgba[i + 2] - b) <= 2;
    }
    return n;
  };
  // At a zoom of 1.5 the 240 x 120 rectangle would cover 360 x 180 = 64,800 pixels, so 10,000 is
  // passed even with the label and other elements over it.
  EXPECT_GT(count(0xFF, 0xD9, 0x66), 10'000u);
  EXPECT_GT(count(0x93, 0xC5, 0xFD), 10'000u);
  // The label's glyphs, and the font and emoji atlases asked for at the service.
  EXPECT_GT(count(0xC0, 0x20, 0x20), 300u) << opened.out;
  EXPECT_FALSE(service.requests("/assets/fonts/fonts.json").empty());
  EXPECT_FALSE(service.requests("/assets/emoji/system_emoji.atlas").empty());
  EXPECT_NE(run("open b-roadmap --png").status, 0);
}

TEST_F(VarkelSession, OpenFramesTheContentOfABoardWithoutASavedView) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // 101 boxes of 100 x 60: a row of 100 from x 0 to 11,880 and one below it at y 80, so the
  // content is 11,980 x 140 around (5940, 40), and in the 1280 x 720 view the width decides.
  service.control("POST", "/_control/boards/b-sketches/generate",
                  {{"entities", 101},
                   {"record", {{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 100}, {"height", 60}}}});
  const auto opened = run("--json open b-sketches");
  ASSERT_EQ(opened.status, 0) << opened.out;
  const auto start = opened.out.find("{\"");
  ASSERT_NE(start, std::string::npos) << opened.out;
  const auto out = varkel_base::json::Json::parse(opened.out.substr(start, opened.out.find('\n', start) - start));
  // A box's position is its centre, so the row reaches from -50 to 11,930, and the middle of that
  // is 5940. In the same way the heights run from -30 to 110 around 40.
  EXPECT_NEAR(out["view"]["x"].get<double>(), 5940.0, 0.01) << opened.out;
  EXPECT_NEAR(out["view"]["y"].get<double>(), 40.0, 0.01) << opened.out;
  // About 0.0962: 1280 / 11980 fits the width and the 0.9 keeps a tenth free as margin. The height
  // alone would have allowed 720 / 140, about 5.1.
  EXPECT_NEAR(out["view"]["zoom"].get<double>(), 1280.0 / 11980.0 * 0.9, 1e-6) << opened.out;
}

TEST_F(VarkelSession, OpensAGeneratedBoardThenFindsItsSnapshotCached) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // The generated board comes with a snapshot, which is what the second open is to find in the
  // cache.
  service.control("POST", "/_control/boards/b-sketches/generate", {{"entities", 20}, {"snapshot", true}});
  const auto first = run("open b-sketches");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("fetch: cold"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("mode: canonical"), std::string::npos) << first.out;
  // The newline belongs to the match: without it a count such as 200 would pass as well.
  EXPECT_NE(first.out.find("elements: 20\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("grid: lines\n"), std::string::npos) << first.out;
  // A new process, so the hit can come only from what the first run left on disk.
  const auto second = run("open b-sketches");
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("fetch: cache HIT"), std::string::npos) << second.out;
}

}  // namespace

namespace {

TEST_F(VarkelSession, AnEditInOneRunConvergesInTheNext) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // The seed's first element, by its synced id.
  const std::string id = "4294967297";
  const auto edit = run("edit b-roadmap --move " + id + " 40 0");
  EXPECT_EQ(edit.status, 0) << edit.out;
  EXPECT_NE(edit.out.find("acked seq "), std::string::npos) << edit.out;
  // A separate run loads the board afresh and compares its own state with the service's; its exit
  // status of 0 means that the two agree after the edit.
  const auto converge = run("converge b-roadmap");
  EXPECT_EQ(converge.status, 0) << converge.out;
  EXPECT_NE(converge.out.find("local "), std::string::npos) << converge.out;
  // No element has this id, so the command fails instead of reporting an edit that changed
  // nothing.
  EXPECT_EQ(run("edit b-roadmap --move 999 1 1").status, 1);
}

TEST_F(VarkelSession, AnArrangementInOneRunConvergesInTheNext) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Aligning two elements is one arrangement and must be acknowledged just as a single move is.
  const auto aligned = run("arrange b-roadmap --align left 4294967297 4294967298");
  EXPECT_EQ(aligned.status, 0) << aligned.out;
  EXPECT_NE(aligned.out.find("acked seq "), std::string::npos) << aligned.out;
  const auto converge = run("converge b-roadmap");
  EXPECT_EQ(converge.status, 0) << converge.out;
  // A link with a script scheme is refused with status 1. The quotes keep the shell from reading
  // the parentheses.
  const auto refused = run("arrange b-roadmap --link 'javascript:alert(1)' 4294967297");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_EQ(run("arrange b-roadmap --spin 4294967297").status, 1);
}

// The service's records of one element, read by a client of its own with no cache or session.
std::map<std::string, varkel_base::json::Json> service_records(const varkel_client::testing::Service& service,
                                                               std::uint64_t id) {
  // Each failure on the way returns an empty map, so callers check that the record they want is
  // there before they read it.
  auto client = varkel_client::BoardClient::create(service.url());
  if (!client || !varkel_client::testing::run(varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password"))) return {};
  varkel_session::board_state::BoardState state(std::nullopt);
  state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), "u-anna"});
  auto record = varkel_client::testing::run(varkel_session::board_fetch::fetch_state(state, "b-roadmap"));
  if (!record) return {};
  // The live connection's part of the record is let go before loading: one reading of the fetched
  // document is enough here.
  record->realtime.reset();
  auto board = varkel_session::board_load::load_board(std::move(*record), {std::nullopt, ""});
  if (!board || !board->replica) return {};
  const auto& known = board->replica->known();
  const auto found = known.find(id);
  if (found == known.end()) return {};
  // A copy, because the board and its replica end with this function.
  return {found->second.begin(), found->second.end()};
}

// Text typed into a text element, undone and redone by the command line, each step its own
// commit of the service's; the board then shows what the service holds.
TEST_F(VarkelSession, TypedTextIsUndoneAndRedoneFromTheCommandLine) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // This is 4294971796, well away from the seed's ids, which begin at 4294967297.
  const std::uint64_t id = (std::uint64_t{1} << 32) | 4500;
  {
    // Another client of Anna's places the text element, as the text tool does.
    session_tests::ServiceUser creator{service, "anna@example.test", "anna-dev-password", "u-anna", dir / "creator"};
    creator.open("b-roadmap");
    auto& board = *creator.boards.find("b-roadmap");
    const auto entity = *varkel_core::entity::EntityId::from_bits(id);
    varkel_core::world_command::WorldCommand spawn;
    spawn.value = varkel_core::world_command::Spawn{
        entity, {varkel_base::json::Json{{"type", "text.content"}, {"x", 0.0}, {"y", 400.0}, {"width", 300.0},
                                         {"blocks", {{{"type", "paragraph"}, {"spans", {{{"text", "hello"}}}}}}}}}};
    board.host->apply_world_commands(std::span(&spawn, 1));
    // Gives the new entity the synced id under which the command line will name it, before the
    // interface events are flushed and the edit goes on its way.
    board.host->world.bind_synced(entity, {id});
    board.host->flush_ui_events();
    // Waits until the edit has been taken up and nothing is pending any more. The count alone
    // would not do: it is also 0 before the edit has been noticed, and the creator would then
    // leave too early.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the text element never left";
      creator.step();
    } while (board.pending_status->taken.load() == 0 || board.pending_status->count.load() != 0);
  }
  // One command with four steps in a row: type, undo, redo, undo. The quotes keep the leading
  // space of the typed text.
  const auto typed = run("edit b-roadmap --type " + std::to_string(id) + " ' world' --undo --redo --undo");
  ASSERT_EQ(typed.status, 0) << typed.out;
  std::vector<std::string> intents;
  std::istringstream lines(typed.out);
  for (std::string line; std::getline(lines, line);) {
    // "intent " is seven characters long, so the rest of the line is the step's name. A line that
    // is neither an intent nor an acknowledgement fails the test.
    if (line.starts_with("intent ")) intents.push_back(line.substr(7));
    else EXPECT_TRUE(line.starts_with("acked seq ")) << typed.out;
  }
  EXPECT_EQ(intents, (std::vector<std::string>{"text", "undo", "redo", "undo"})) << typed.out;
  const auto converge = run("converge b-roadmap");
  EXPECT_EQ(converge.status, 0) << converge.out;
  // Undone last: the service's text is the element's first.
  const auto records = service_records(service, id);
  ASSERT_TRUE(records.contains("text.content"));
  // The closing quote is part of the search: "hello world" would contain the word but not the
  // quoted text, so a last undo that did not hold is caught.
  EXPECT_NE(records.at("text.content").dump().find("\"hello\""), std::string::npos) << records.at("text.content").dump();
}

TEST_F(VarkelSession, AMovedShapeKeepsItsOnePositionInItsShapeRecord) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // The seed's first element, a shape whose record holds its position.
  const std::uint64_t id = 4294967297;
  const auto before = service_records(service, id);
  ASSERT_TRUE(before.contains("shape"));
  // A precondition of the test: the element starts with its position in one place, the shape
  // record. A move that added a transform would leave two positions that could disagree.
  ASSERT_FALSE(before.contains("transform"));
  const auto edit = run("edit b-roadmap --move " + std::to_string(id) + " 40 -5");
  ASSERT_EQ(edit.status, 0) << edit.out;
  const auto after = service_records(service, id);
  ASSERT_TRUE(after.contains("shape"));
  EXPECT_FALSE(after.contains("transform"));
  const auto& was = before.at("shape")["position"];
  const auto& now = after.at("shape")["position"];
  EXPECT_DOUBLE_EQ(now[0].get<double>(), was[0].get<double>() + 40.0);
  EXPECT_DOUBLE_EQ(now[1].get<double>(), was[1].get<double>() - 5.0);
  // Only the position changed.
  auto rest = after.at("shape");
  // Puts the old position back into the new record. If the rest then equals the record from
  // before, the move changed no other field.
  rest["position"] = was;
  EXPECT_EQ(rest, before.at("shape"));
}

// Anna sets the rectangle's whole record with a new colour, Boris moves it and the service
// takes his move, then the same run of Anna's undoes: her colour goes, his move stays. Her run
// goes on to the undo once her set is acknowledged, which the service holds back until Boris's
// move is taken. Stalled: nothing the service sends reaches Anna from before Boris's move until
// after her undo, when her connection drops and she catches up.
TEST_F(VarkelSession, AnUndoLeavesTheOtherUsersAcknowledgedMove) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  constexpr std::uint64_t kShape = 4294967297;
  session_tests::ServiceUser boris{service, "boris@example.test", "boris-dev-password", "u-boris", dir / "boris"};
  boris.open("b-roadmap");
  const auto& replica = *boris.boards.find("b-roadmap")->replica;
  // Returns a copy of the record, so a value kept from before an edit stays as it was while the
  // replica moves on.
  const auto shape = [&] { return replica.known().at(kShape).at("shape"); };
  // Takes in the service's updates step by step until the record matches as a whole, for at most a
  // minute. It returns false on a timeout, so the caller can print the record with the failure.
  const auto boris_sees = [&](const Json& expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (shape() != expected) {
      if (std::chrono::steady_clock::now() > until) return false;
      boris.step();
      std::this_thread::yield();
    }
    return true;
  };
  // The service is asked each time which connections Anna has, because each of her runs opens a
  // new one with a session id of its own.
  const auto to_annas_connections = [&](const std::string& what) {
    for (const auto& connection : service.control("GET", "/_control/boards/b-roadmap")["connections"]) {
      if (connection["user_id"] == "u-anna") {
        service.control("POST", "/_control/boards/b-roadmap/" + what, {{"session_id", connection["session_id"]}});
      }
    }
  };
  // Sixty trials, thirty on a live connection and thirty on a stalled one. The order of messages
  // depends on timing, so a single pass would prove little.
  for (const bool stalled : {false, true}) {
    for (int number = 1; number <= 30; ++number) {
      SCOPED_TRACE(fmt::format("{} trial {}", stalled ? "stalled" : "live", number));
      const Json before = shape();
      Json recoloured = before;
      // A different fill for each number: 1 gives #08F740 and 30 gives #F00F40. Both values stay
      // between 0 and 255, so each fits its two hex digits.
      recoloured["fill"] = fmt::format("#{:02X}{:02X}40", 8 * number, 255 - 8 * number);
      // Asked for before Anna's run starts, so that the acknowledgement held back is the one for
      // her set and not a later one.
      service.control("POST", "/_control/boards/b-roadmap/hold-next-ack", Json::object());
      Running anna({"edit", "b-roadmap", "--set", std::to_string(kShape), recoloured.dump(), "--undo"});
      // Boris seeing the new colour proves that the service has taken the set, while Anna still
      // waits for its acknowledgement. His move therefore falls between her set and her undo.
      ASSERT_TRUE(boris_sees(recoloured)) << shape().dump();
      if (stalled) to_annas_connections("stall");
      boris.move("b-roadmap", kShape, 120.0f);
      // What should be left at the end: the record as it was before the trial, with the position
      // that Boris gave it.
      Json expected = before;
      expected["position"] = shape()["position"];
      // Without a real change of position the trial would pass even if the undo had put the old
      // position back.
      ASSERT_NE(expected["position"], before["position"]);
      // Exactly one was held. Another number would mean that the set was not what Anna's run was
      // waiting on.
      ASSERT_EQ(service.control("POST", "/_control/boards/b-roadmap/release-acks", Json::object())["released"], 1);
      std::string said;
      if (stalled) {
        // Reads as far as the acknowledgement of the set before dropping the connection, so that
        // the run is already past its first edit when it has to reconnect.
        for (const auto& line : anna.lines_through("acked seq ")) said += line;
        to_annas_connections("drop");
      }
      said += anna.rest();
      ASSERT_EQ(anna.wait(), 0) << said;
      // A run whose connection dropped before the undo's ack keeps the undo for the next.
      if (said.ends_with("kept offline (1 pending)\n")) {
        // The next run sends the undo that was kept, so both ways out of the branch lead to the
        // same expected record.
        const auto converged = run("converge b-roadmap");
        ASSERT_EQ(converged.status, 0) << converged.out;
      } else {
        // Searches for a second acknowledgement behind the first: one for the set and one for the
        // undo.
        EXPECT_NE(said.find("acked seq ", said.find("acked seq ") + 1), std::string::npos) << "the undo went out: " << said;
      }
      ASSERT_TRUE(boris_sees(expected)) << shape().dump() << "\n" << said;
    }
  }
}

// Elements whose own records place them, moved by the command line: a window holding the board
// live shows each where it went, as a fresh load of the board does.
TEST_F(VarkelSession, AMoveFromTheCommandLineIsShownWhereItWent) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // The window is signed in as the same user as the command line but keeps its files in a
  // directory of its own, so the move reaches it through the service.
  session_tests::ServiceUser window{service, "anna@example.test", "anna-dev-password", "u-anna", dir / "window"};
  window.open("b-roadmap");
  auto& board = *window.boards.find("b-roadmap");
  const char* records[] = {
      R"({"type": "sticker", "x": 50.0, "y": 400.0, "width": 100.0, "height": 112.5, "color": "#FFF7AE"})",
      R"({"type": "text.content", "x": 300.0, "y": 400.0, "width": 200.0, "fontSize": 16.0,
          "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]})",
      R"({"type": "frame", "x": 600.0, "y": 400.0, "width": 200.0, "height": 150.0, "title": "Frame 1"})",
  };
  // Raised before each use, so the three elements get the numbers 4601 to 4603 in the lower half
  // of their ids.
  std::uint64_t id = (std::uint64_t{1} << 32) | 4600;
  for (const char* text : records) {
    const Json record = varkel_base::json::parse(text).value();
    SCOPED_TRACE(record["type"].get<std::string>());
    const auto entity = *varkel_core::entity::EntityId::from_bits(++id);
    // Read before the spawn, so that the wait below can tell the acknowledgement of this edit from
    // those of earlier rounds.
    const auto taken = board.pending_status->taken.load();
    varkel_core::world_command::WorldCommand spawn;
    spawn.value = varkel_core::world_command::Spawn{entity, {record}};
    board.host->apply_world_commands(std::span(&spawn, 1));
    board.host->world.bind_synced(entity, {id});
    board.host->flush_ui_events();
    window.wait_for_ack("b-roadmap", taken);
    const auto was = board.host->world.get<varkel_core::components::Transform>(entity)->position;

    const auto moved = run(fmt::format("edit b-roadmap --move {} 40 -5", id));
    ASSERT_EQ(moved.status, 0) << moved.out;
    const varkel_core::Vec2 there{was.x + 40.0f, was.y - 5.0f};
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Waits for the exact position. The test's coordinates and the steps of 40 and 5 are small
    // whole numbers, which floats hold without rounding, so equality is enough.
    while (board.host->world.get<varkel_core::components::Transform>(entity)->position != there &&
           std::chrono::steady_clock::now() < until) {
      window.step();
      std::this_thread::yield();
    }
    // Compared again after the loop, because the loop also ends when the minute is over.
    EXPECT_EQ(board.host->world.get<varkel_core::components::Transform>(entity)->position, there) << moved.out;
    // A client that starts without the window's state, so it shows what the service's document
    // alone makes of the move.
    session_tests::ServiceUser fresh{service, "anna@example.test", "anna-dev-password", "u-anna", dir / "fresh"};
    fresh.open("b-roadmap");
    const auto& world = fresh.boards.find("b-roadmap")->host->world;
    // Looked up by the synced id: the local entity chosen in the window's world need not be the
    // one in this world.
    EXPECT_EQ(world.get<varkel_core::components::Transform>(*world.lookup_synced({id}))->position, there);
  }
}

}  // namespace

namespace {

// The user's pending file of the board, once a run has written one.
std::filesystem::path pending_file(const std::filesystem::path& dir, const std::string& board) {
  // The iterator would throw for a directory that is not there. An empty path means "not yet", so
  // callers can ask again in a loop.
  if (!std::filesystem::exists(dir)) return {};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Matches the board's file name anywhere below a path that contains "pending", and the first
    // match wins. It therefore suits a directory in which one user has edits waiting.
    if (entry.path().filename() == board + ".json" && entry.path().parent_path().string().find("pending") != std::string::npos) {
      return entry.path();
    }
  }
  return {};
}

TEST_F(VarkelSession, AnEditOfAKilledRunReachesTheServiceInTheNextRun) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // The number of the board's last commit before the edit; a change at the end shows that the
  // service has taken something new.
  const auto head = service.control("GET", "/_control/boards/b-roadmap")["head"];
  // The live connection is refused over and over, so the edit cannot be sent and has to be kept on
  // disk.
  service.control("POST", "/_control/faults",
                  varkel_base::json::Json{{"path", "/boards/b-roadmap/ws"}, {"status", 503}, {"times", 1000}});
  Running edit({"edit", "b-roadmap", "--move", "4294967297", "40", "0"});
  // Killed as soon as the edit is kept, long before the run would give up on the service.
  std::filesystem::path file;
  while (file.empty() || varkel_client::realtime::read_pending(file).size() != 1) file = pending_file(dir, "b-roadmap");
  // A value below -100 means death by a signal, here -109 for SIGKILL. An ordinary exit would show
  // that the run had ended first and had its chance to tidy up.
  EXPECT_LT(edit.kill_now(), -100);
  // Lifts the refusals so that the next run can connect.
  service.control("DELETE", "/_control/faults");

  // This run was given no edit of its own: what it sends is what it finds in the pending file.
  const auto converge = run("converge b-roadmap");
  EXPECT_EQ(converge.status, 0) << converge.out;
  EXPECT_TRUE(varkel_client::realtime::read_pending(file).empty());
  EXPECT_NE(service.control("GET", "/_control/boards/b-roadmap")["head"], head);
}

}  // namespace

namespace {

// A board held live that the service tells to load again (a resync, a refusal of the commit
// it sent, an update no document reads) loads again, and so shows what another user did
// after each; the user appears to the others by their own name all along.
TEST_F(VarkelSession, AHeldBoardLoadsAgainAfterAResyncARefusalAndAnUnreadableUpdate) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Boris's runs get their own session file, so the two sign-ins do not overwrite each other. The
  // other variables, such as the service's address, are inherited. The space at the end separates
  // the assignments from the program.
  const std::string boris = fmt::format("VARKEL_SESSION_FILE={} VARKEL_PASSWORD=boris-dev-password ",
                                        (dir / "boris" / "session.json").string());
  ASSERT_EQ(run_with(boris, "login boris@example.test").status, 0);
  const auto before = service_records(service, 4294967297);
  // Anna's edit, kept by a run that never reached the service: the service refuses it.
  service.control("POST", "/_control/faults", {{"path", "/boards/b-roadmap/ws"}, {"status", 503}, {"times", 1000}});
  {
    Running edit({"edit", "b-roadmap", "--move", "4294967297", "40", "0"});
    std::filesystem::path file;
    while (file.empty() || varkel_client::realtime::read_pending(file).size() != 1) file = pending_file(dir, "b-roadmap");
    // Killed with its edit on disk. The hold below finds it there and sends it as its first
    // commit.
    EXPECT_LT(edit.kill_now(), -100);
  }
  service.control("DELETE", "/_control/faults");
  // The refusal is final and not to be retried, so the held board must give the edit up and load
  // again instead of sending it once more.
  service.control("POST", "/_control/boards/b-roadmap/nack-next", {{"retryable", false}, {"reason", "not this one"}});

  // Held until the others' edits are done, however long a loaded machine takes for them.
  Running hold({"converge", "b-roadmap", "--hold", "3600"});
  // The session of Anna's `n`th connection once it is her only one: every load makes a new one.
  const auto connected = [&](std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
      std::vector<std::string> opened;
      for (const auto& request : service.requests("/boards/b-roadmap/ws")) {
        // Status 101 marks a connection that was really opened; the attempts answered with 503
        // earlier are in the log too and must not be counted.
        if (request["user_id"] == "u-anna" && request["status"] == 101) opened.push_back(request["query"]["session_id"]);
      }
      std::vector<std::string> live;
      const auto board = service.control("GET", "/_control/boards/b-roadmap");
      for (const auto& connection : board["connections"]) {
        if (connection["user_id"] == "u-anna") live.push_back(connection["session_id"]);
      }
      // Both lists must agree: at least n connections were opened and the single live one is the
      // nth. For n = 2 with s1 and s2 opened and s2 live, the answer is s2; while s1 is still open
      // as well, it keeps waiting.
      if (opened.size() >= n && live.size() == 1 && live[0] == opened[n - 1]) return live[0];
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "Anna's connection " << n << " never came";
    return std::string();
  };
  const auto boris_moves = [&] {
    const auto moved = run_with(boris, "edit b-roadmap --move 4294967298 10 0");
    EXPECT_EQ(moved.status, 0) << moved.out;
  };
  // The kept edit refused: the board's first load, then its second.
  (void)connected(2);
  boris_moves();
  // Sent to the second connection by its session id. The third one then shows that the board has
  // loaded again.
  service.control("POST", "/_control/boards/b-roadmap/resync", {{"session_id", connected(2)}});
  boris_moves();
  // The third cause of a reload is an update that cannot be read. The wait for the fourth
  // connection comes before Boris's last move, so that move has to arrive over the new one.
  service.control("POST", "/_control/boards/b-roadmap/malformed", {{"kind", "update"}, {"session_id", connected(3)}});
  (void)connected(4);
  boris_moves();

  // Interrupted first and read afterwards: what it printed is still in the pipe once the program
  // is gone.
  const int status = hold.interrupt();
  std::string said;
  for (const auto& line : hold.lines_through("service ")) said += line;
  EXPECT_EQ(status, 0) << said;
  // Anna's element is as it was at the start: the refused edit did not come back with any of the
  // later loads. Boris moved a different element, so his moves do not disturb the comparison.
  EXPECT_EQ(service_records(service, 4294967297), before) << "the refused edit stays refused";
  EXPECT_EQ(run("pending b-roadmap").out, "");
  for (const auto& request : service.requests("/boards/b-roadmap/ws")) {
    if (request["user_id"] == "u-anna") {
      // Checked on each of her connections, so a reload does not lose the name that she is shown
      // under.
      EXPECT_EQ(request["query"]["display_name"], "anna") << request.dump();
    }
  }
}

}  // namespace

namespace {

// The seed rectangle's position in the service's document.
std::pair<double, double> rectangle_position(const varkel_client::testing::Service& service) {
  // Falls back to (0, 0) when the records cannot be read. The tests compare a position from before
  // with one from after, so a failed read afterwards shows as a wrong position.
  const auto records = service_records(service, 4294967297);
  if (!records.contains("shape")) return {0, 0};
  const auto& position = records.at("shape")["position"];
  return {position[0].get<double>(), position[1].get<double>()};
}

TEST_F(VarkelSession, AnOfflineEditWhileTheServiceCannotSayWhoIsSignedInIsListedSentAndKept) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  const auto [x, y] = rectangle_position(service);
  // The next three questions about who is signed in fail. It is used twice, for the offline edit
  // and again for the run that sends it.
  const auto fail_me = [&] { service.control("POST", "/_control/faults", {{"path", "/me"}, {"status", 503}, {"times", 3}}); };
  fail_me();
  service.control("POST", "/_control/faults", {{"path", "/boards/b-roadmap/ws"}, {"status", 503}, {"times", 1000}});
  const auto edit = run("edit b-roadmap --move 4294967297 40 0");
  // An edit kept for later counts as a success of the command: the status is 0 and the output says
  // how many wait.
  EXPECT_EQ(edit.status, 0) << edit.out;
  EXPECT_NE(edit.out.find("kept offline (1 pending)"), std::string::npos) << edit.out;
  const auto pending = run("pending b-roadmap");
  EXPECT_EQ(pending.status, 0) << pending.out;
  // The kept commit carries its update envelope, so the listing names a generation instead of "no
  // update".
  EXPECT_NE(pending.out.find("\tworld_commit\tgeneration 1\n"), std::string::npos) << pending.out;
  // No edit is kept under no one's name.
  EXPECT_TRUE(pending_file(dir, "b-roadmap").parent_path().filename() == "u-anna") << pending_file(dir, "b-roadmap");

  service.control("DELETE", "/_control/faults");
  // The connection works again, but the user's identity still cannot be asked for, so the run must
  // find the pending file through the stored sign-in.
  fail_me();
  const auto converge = run("converge b-roadmap");
  EXPECT_EQ(converge.status, 0) << converge.out;
  EXPECT_EQ(run("pending b-roadmap").out, "");
  // Moved by 40 once: the kept edit was applied, and it was not applied twice.
  EXPECT_EQ(rectangle_position(service), std::pair(x + 40, y));
}

// The edit goes out only after the connection's catch-up, which the service answers 15 s
// late: a wait with a fixed limit gave up on the live connection and kept the edit offline.
TEST_F(VarkelSession, AnEditWaitsForItsAckAsLongAsTheConnectionLives) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  const auto [x, y] = rectangle_position(service);
  // The open's fetch and then the connection's catch-up.
  service.control("POST", "/_control/delays", {{"path", "/boards/b-roadmap/yrs/updates"}, {"ms", 15'000}, {"times", 2}});
  // The run takes as long as the delayed answers, and it must end with an acknowledgement and an
  // empty pending list, not with the edit kept offline.
  const auto edit = run("edit b-roadmap --move 4294967297 40 0");
  EXPECT_EQ(edit.status, 0) << edit.out;
  EXPECT_NE(edit.out.find("acked seq"), std::string::npos) << edit.out;
  EXPECT_EQ(run("pending b-roadmap").out, "");
  EXPECT_EQ(rectangle_position(service), std::pair(x + 40, y));
}

TEST_F(VarkelSession, ASignInIsKeptPerServiceAndNeverSentToAnother) {
  varkel_client::testing::Service other;
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Placed before a command, this sends it to the second service while the session file stays the
  // same.
  const std::string elsewhere = "--api " + other.url() + " ";
  // Commands that read, one that looks at local files and one that edits: each must stop at the
  // missing sign-in for that service.
  for (const std::string command : {"whoami", "boards", "board b-roadmap", "pending b-roadmap", "edit b-roadmap --delete 4294967297"}) {
    const auto refused = run(elsewhere + command);
    EXPECT_EQ(refused.status, 1) << command;
    EXPECT_NE(refused.out.find("not signed in"), std::string::npos) << command << ": " << refused.out;
  }
  // Looks at the requests the second service did receive: the first service's token was sent with
  // none of them.
  for (const auto& request : other.requests()) EXPECT_FALSE(request["authorization"].get<bool>()) << request.dump();
  EXPECT_NE(run("whoami").out.find("u-anna"), std::string::npos) << "still signed in at the first";

  ::setenv("VARKEL_PASSWORD", "boris-dev-password", 1);
  ASSERT_EQ(run(elsewhere + "login boris@example.test").status, 0);
  EXPECT_NE(run(elsewhere + "whoami").out.find("u-boris"), std::string::npos);
  // Signs out of the second service alone; the next check shows that the first sign-in in the same
  // session file is untouched.
  EXPECT_EQ(run(elsewhere + "logout").status, 0);
  EXPECT_NE(run("whoami").out.find("u-anna"), std::string::npos) << "signing out of one leaves the other";
}

// What a command could not do is said in its words and ends it with 1; a final slash of the
// API base names the same service.
TEST_F(VarkelSession, WhatACommandCouldNotDoIsSaidAndEndsIt) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // With the slash the address is written differently from the one used at login, yet the stored
  // sign-in must still be found.
  const auto slashed = run("--api " + service.url() + "/ whoami");
  EXPECT_EQ(slashed.status, 0) << slashed.out;
  EXPECT_NE(slashed.out.find("u-anna"), std::string::npos) << slashed.out;

  // The seed's line holds no text.
  const auto typed = run("edit b-roadmap --type 4294967299 x");
  EXPECT_EQ(typed.status, 1);
  EXPECT_TRUE(typed.out.starts_with("varkel-session: edit: the element 4294967299 on b-roadmap holds no text\n")) << typed.out;
  EXPECT_TRUE(run("edit b-roadmap --type 999 x").out.starts_with("varkel-session: edit: no element with the synced id 999 on b-roadmap\n"));

  // A fetch the service answered with a redirect is not tried again, whatever a later one would answer.
  service.control("POST", "/_control/faults",
                  {{"path", "/boards/b-roadmap/snapshots/latest"}, {"status", 302},
                   {"headers", Json::array({Json::array({"Location", service.url() + "/boards/b-roadmap/snapshots/latest"})})}});
  // The redirect leads back to the same path, so following it could have loaded the board. The
  // whole output is compared: one failure line with no announcement of another attempt.
  const auto opened = run("open b-roadmap");
  EXPECT_EQ(opened.status, 1);
  EXPECT_EQ(opened.out, "varkel-session: fetch failed: snapshot failed: HTTP 302 Found\n");
}

TEST_F(VarkelSession, AnEditSaysWhatBecameOfIt) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  // Each acknowledged edit names its own commit's number.
  std::vector<long> numbers;
  for (int i = 0; i < 2; ++i) {
    const auto edit = run("edit b-roadmap --move 4294967297 10 0");
    ASSERT_EQ(edit.status, 0) << edit.out;
    ASSERT_TRUE(edit.out.starts_with("acked seq ")) << edit.out;
    // "acked seq " is ten characters long, and stol reads the number behind it.
    numbers.push_back(std::stol(edit.out.substr(10)));
  }
  EXPECT_LT(numbers[0], numbers[1]);
  // The later number is the board's current head, so the command reports its own commit and not
  // just any acknowledgement.
  EXPECT_EQ(numbers[1], service.control("GET", "/_control/boards/b-roadmap")["head"].get<long>());

  // A move by nothing changes no record, so there is no commit: the command says so and still
  // succeeds.
  const auto nothing = run("edit b-roadmap --move 4294967297 0 0");
  EXPECT_EQ(nothing.status, 0) << nothing.out;
  EXPECT_EQ(nothing.out, "nothing to send\n");

  // The replica refuses a whole new text over live collaborative text.
  const auto text = [](const std::string& said) {
    // The record is wrapped in single quotes for the shell, so the text passed in must contain
    // neither quotes nor backslashes.
    return "'{\"type\": \"text.content\", \"blocks\": [{\"runs\": [{\"text\": \"" + said + "\"}]}]}'";
  };
  ASSERT_EQ(run("edit b-roadmap --set 4294967298 " + text("hi")).status, 0);
  // Nothing is left for a later run to send: the head read now stays unless an edit moves it.
  ASSERT_EQ(run("pending b-roadmap").out, "");
  const auto head = service.control("GET", "/_control/boards/b-roadmap")["head"];
  // The same command that has just worked is refused now, because the element already holds live
  // text after the first one.
  const auto fenced = run("edit b-roadmap --set 4294967298 " + text("ho"));
  EXPECT_EQ(fenced.status, 1) << fenced.out;
  EXPECT_NE(fenced.out.find("varkel-session: the edit was refused: canonical local transaction: legacy whole-value text writer is fenced"),
            std::string::npos)
      << fenced.out;
  // No acknowledgement may be printed beside the refusal, or the user would be told two different
  // things about one edit.
  EXPECT_EQ(fenced.out.find("acked"), std::string::npos) << fenced.out;
  // The refused edit is neither sent nor kept to be sent by the next run.
  EXPECT_EQ(run("pending b-roadmap").out, "");
  EXPECT_EQ(service.control("GET", "/_control/boards/b-roadmap")["head"], head);

  // The service refuses a viewer's.
  ::setenv("VARKEL_PASSWORD", "chen-dev-password", 1);
  ASSERT_EQ(run("login chen@example.test").status, 0);
  // Here the refusal comes from the service, not from the local document as above, and it is
  // reported in the same words. The head is still the one read before both refusals.
  const auto viewer = run("edit b-roadmap --move 4294967297 10 0");
  EXPECT_EQ(viewer.status, 1) << viewer.out;
  EXPECT_NE(viewer.out.find("varkel-session: the edit was refused: viewers cannot change this board"), std::string::npos)
      << viewer.out;
  EXPECT_EQ(service.control("GET", "/_control/boards/b-roadmap")["head"], head);
}

TEST_F(VarkelSession, TheServicesReasonIsShownAndASignedOutCallSaysSo) {
  ::setenv("VARKEL_PASSWORD", "boris-dev-password", 1);
  ASSERT_EQ(run("login boris@example.test").status, 0);
  // A file that exists and can be read but is no backup, so the refusal has to come from the
  // service and not from opening the file.
  std::ofstream(dir / "not-a-backup.json") << "garbage";
  const auto pdf = dir / "a.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n/Type /Page\n";
  struct Case {
    std::string args;
    std::string said;
  };
  // Each command is well formed and fails for a reason that the service gives. The whole output is
  // compared, so the status and the service's own sentence must both be there.
  for (const Case& c : std::vector<Case>{
           {"link-access b-roadmap viewer", "varkel-session: link access failed: HTTP 403 Forbidden: this needs the owner role\n"},
           {"vote b-roadmap cast 1", "varkel-session: voting vote failed: HTTP 409 Conflict: no voting is running on this board\n"},
           {"import p-research " + (dir / "not-a-backup.json").string(),
            "varkel-session: import failed: HTTP 400 Bad Request: the file is not a board backup\n"},
       }) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 1) << c.args;
    EXPECT_EQ(result.out, c.said) << c.args;
  }
  const auto uploaded = run("upload b-roadmap pdf " + pdf.string());
  EXPECT_EQ(uploaded.status, 0) << uploaded.out;
  EXPECT_NE(uploaded.out.find("\tb-roadmap/pdf/"), std::string::npos) << uploaded.out;

  // After this the commands are turned away with the same single line, including pending, which
  // otherwise works without the service.
  ASSERT_EQ(run("logout").status, 0);
  for (const std::string command : {"boards", "projects", "board b-roadmap", "members b-roadmap", "pending b-roadmap"}) {
    EXPECT_EQ(run(command).out, "varkel-session: not signed in\n") << command;
  }
}

// The last line of a media upload: the card's tool options.
Json card_line(const std::string& out) {
  // Cuts the newlines at the end and takes what follows the last one left: from "progress 100%"
  // and then an object, the object. What cannot be parsed gives null, on which a test's checks
  // fail.
  const std::string trimmed = out.substr(0, out.find_last_not_of('\n') + 1);
  const auto parsed = varkel_base::json::parse(trimmed.substr(trimmed.rfind('\n') + 1));
  return parsed ? *parsed : Json();
}

TEST_F(VarkelSession, AVideoUploadBringsItsDurationSizeAndAStoredPoster) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  const auto clip = dir / "clip.mp4";
  // Two seconds of a test picture at 640 x 360, made on the spot, so the tests need ffmpeg on the
  // machine.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=duration=2:size=640x360 -pix_fmt yuv420p " +
                         clip.string()).c_str()), 0);
  const auto uploaded = run("upload b-roadmap video " + clip.string());
  ASSERT_EQ(uploaded.status, 0) << uploaded.out;
  const Json card = card_line(uploaded.out);
  EXPECT_NEAR(card.value("duration", -1.0), 2.0, 0.05) << uploaded.out;
  // Half the clip's 640 x 360, so the card keeps its proportions.
  EXPECT_EQ(card["width"], 320);
  EXPECT_EQ(card["height"], 180);
  EXPECT_EQ(card["filename"], "clip.mp4");
  ASSERT_TRUE(card.contains("poster_object_key")) << uploaded.out;
  const auto poster = dir / "poster.png";
  const auto downloaded = run("download b-roadmap " + card["poster_object_key"].get<std::string>() + " --out " +
                              poster.string());
  ASSERT_EQ(downloaded.status, 0) << downloaded.out;
  const auto bytes = varkel_base::file::read_all(poster);
  ASSERT_TRUE(bytes);
  // The first byte of a PNG file is no letter, and the three after it spell the name.
  EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");

  // What cannot be probed gives no duration and no poster, and the upload still succeeds.
  const auto truncated = dir / "truncated.mp4";
  std::filesystem::copy_file(clip, truncated);
  // Cut off after 2000 bytes, the file is no longer a readable video but is still a file that can
  // be uploaded.
  std::filesystem::resize_file(truncated, 2000);
  const auto tools = dir / "tools";
  std::filesystem::create_directories(tools);
  std::ofstream(tools / "ffprobe") << "#!/bin/sh\nexec sleep 30\n";
  std::filesystem::permissions(tools / "ffprobe", std::filesystem::perms::owner_all);
  struct Case {
    std::string args;
    std::string warning;
  };
  for (const Case& c : std::vector<Case>{
           {"upload b-roadmap video " + truncated.string(), "warning: no duration: ffprobe failed"},
           {"PATH=/nonexistent upload b-roadmap video " + clip.string(), "warning: no duration: ffprobe not found"},
           {"PATH=" + tools.string() + ":/usr/bin:/bin upload b-roadmap video " + clip.string(),
            "warning: no duration: ffprobe ran past 10000 ms"},
       }) {
    // Splits a leading PATH assignment from the command, keeping its space: "PATH=/nonexistent
    // upload ..." becomes "PATH=/nonexistent " and "upload ...". Without one the prefix is empty
    // and the arguments stay whole.
    const auto path = c.args.starts_with("PATH=") ? c.args.substr(0, c.args.find(' ') + 1) : std::string();
    const auto result = run_with(path, c.args.substr(path.size()));
    EXPECT_EQ(result.status, 0) << c.args << ": " << result.out;
    const Json line = card_line(result.out);
    // A probe that fails costs the duration and the poster but not the upload, and the warning
    // says which of the three things went wrong.
    EXPECT_EQ(line["duration"], 0.0) << c.args;
    EXPECT_FALSE(line.contains("poster_url")) << c.args;
    EXPECT_NE(result.out.find(c.warning), std::string::npos) << c.args << ": " << result.out;
  }

  const auto sound = dir / "tone.wav";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + sound.string()).c_str()), 0);
  const auto audio = run("upload b-roadmap audio " + sound.string());
  ASSERT_EQ(audio.status, 0) << audio.out;
  const Json audio_card = card_line(audio.out);
  EXPECT_NEAR(audio_card.value("duration", -1.0), 1.0, 0.05) << audio.out;
  // An audio card has four fields, so it carries no size or poster fields left over from the
  // video's.
  EXPECT_EQ(audio_card.size(), 4u) << audio.out;
}

TEST_F(VarkelSession, AddMediaUploadsEveryKindAndPrintsTheRecordToPlace) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  const auto make = [&](const std::string& name, const std::string& ffmpeg_args) {
    const auto path = dir / name;
    EXPECT_EQ(std::system(("ffmpeg -v error -y " + ffmpeg_args + " " + path.string()).c_str()), 0) << name;
    return path;
  };
  // Uploads the file as the given kind and returns the record that would place it. An answer
  // without a record gives an empty object, so the caller's checks fail instead of throwing.
  const auto record_of = [&](const std::filesystem::path& file, const std::string& kind) {
    const auto added = run("add-media b-roadmap " + kind + " " + file.string());
    EXPECT_EQ(added.status, 0) << added.out;
    EXPECT_NE(added.out.find("progress 100%"), std::string::npos) << added.out;
    const Json line = card_line(added.out);
    EXPECT_EQ(line.value("kind", ""), kind) << added.out;
    return line.value("record", Json::object());
  };

  // 4000 x 3000 is brought down to a width of 800, and the height follows in proportion.
  const Json big = record_of(make("big.png", "-f lavfi -i color=c=red:s=4000x3000 -frames:v 1"), "image");
  EXPECT_EQ(big["width"], 800);
  EXPECT_EQ(big["height"], 600);
  const auto broken = dir / "broken.png";
  // The signature of a PNG with no header behind it: it looks like a picture, but its size cannot
  // be read, so the default width of 400 is used.
  std::ofstream(broken, std::ios::binary) << "\x89PNG\r\n\x1a\nnot a header at all";
  EXPECT_EQ(record_of(broken, "image")["width"], 400);

  EXPECT_NEAR(record_of(make("tone.wav", "-f lavfi -i sine=duration=1"), "audio").value("duration", 0.0), 1.0, 0.05);

  const Json video = record_of(make("hd.mp4", "-f lavfi -i testsrc=duration=1:size=1920x1080 -pix_fmt yuv420p"), "video");
  EXPECT_EQ(video["width"], 480);
  EXPECT_EQ(video["height"], 270);
  EXPECT_NEAR(video.value("duration", 0.0), 1.0, 0.05);
  EXPECT_NE(video.value("poster_object_key", ""), "");
  // The poster of the video is stored as an image of the board, so the last request on that path
  // must be its upload.
  const auto posters = service.requests("/boards/b-roadmap/images");
  ASSERT_FALSE(posters.empty());
  EXPECT_NE(posters.back().dump().find("poster.png"), std::string::npos) << posters.back().dump();
  const auto unreadable = dir / "noise.mp4";
  std::ofstream(unreadable) << "no video in here";
  // With no poster the card falls back to 320 x 180 and an empty poster address, and the upload
  // itself still succeeds.
  const Json bare = record_of(unreadable, "video");
  EXPECT_EQ(bare["width"], 320);
  EXPECT_EQ(bare["height"], 180);
  EXPECT_EQ(bare["poster_url"], "");

  // The same bytes sent as a plain file: the kind comes from the command and not from the name.
  // The text is 16 characters long.
  const Json file = record_of(unreadable, "file");
  EXPECT_EQ(file["fileName"], "noise.mp4");
  EXPECT_EQ(file["sizeBytes"], 16);

  const auto pdf = dir / "two.pdf";
  // Just enough of a PDF for its pages to be counted: two page markers give a pageCount of 2.
  std::ofstream(pdf) << "%PDF-1.4\n/Type /Page\n/Type /Page\n";
  const Json document = record_of(pdf, "pdf");
  EXPECT_EQ(document["pageCount"], 2);
  const std::string svg = document.value("svgUrl", "");
  // The address of the first page is put together from the document's id and the page index 0.
  EXPECT_TRUE(svg.ends_with("/pdf/" + document.value("docId", "") + "/0.svg")) << svg;
  // Guards the join of the API base and the path, where a lost slash would run the two together.
  EXPECT_EQ(svg.find("/api/v1pdf"), std::string::npos) << svg;
  EXPECT_EQ(document["x"], 0.0);
}

TEST_F(VarkelSession, EveryFailedUploadSaysSoAndPlacesNothing) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  const auto file = dir / "a.mp4";
  std::ofstream(file) << "bytes";
  struct Case {
    std::string path;
    int status;
    Json body;
    std::string kind;
    std::string said;
  };
  // The first two answers have status 200 but lack what the record needs, such as an address, so
  // success is judged by the content too. The third is refused for its size and gets the video's
  // own wording.
  for (const Case& c : std::vector<Case>{
           {"/boards/b-roadmap/files", 200, Json{{"object_key", "k"}}, "file", "Не удалось загрузить файл"},
           {"/boards/b-roadmap/pdf", 200, Json{{"pageCount", 2}}, "pdf", "Не удалось загрузить файл"},
           {"/boards/b-roadmap/video", 413, Json{{"error", "too big"}}, "video",
            "Видео слишком большое — превышен лимит размера"},
       }) {
    service.control("POST", "/_control/faults",
                    {{"path", c.path}, {"status", c.status}, {"raw_body", c.body.dump()}, {"content_type", "application/json"}});
    const auto added = run("add-media b-roadmap " + c.kind + " " + file.string());
    EXPECT_EQ(added.status, 1) << c.path << ": " << added.out;
    EXPECT_NE(added.out.find(c.said), std::string::npos) << c.path << ": " << added.out;
    // No record may be printed after a failure, since whoever reads the output would place an
    // element without a file.
    EXPECT_EQ(added.out.find("\"record\""), std::string::npos) << added.out;
  }
}

TEST_F(VarkelSession, AWrongArgumentIsNamedWithTheCommandsOwnForm) {
  struct Case {
    std::string args;
    std::string said;
  };
  // The command names its own problem first, and after it just its own form of use. A value that
  // is refused is quoted, so the user sees which argument was meant.
  for (const Case& c : std::vector<Case>{
           {"board", "board: BOARD is missing\nusage: varkel-session board BOARD\n"},
           {"board b1 b2", "board: unexpected argument \"b2\"\nusage: varkel-session board BOARD\n"},
           {"whoami now", "whoami: unexpected argument \"now\"\nusage: varkel-session whoami\n"},
           {"import p1", "import: FILE is missing\nusage: varkel-session import PROJECT FILE\n"},
           {"upload b1 gif f", "upload: KIND \"gif\" is none of image, audio, video, pdf, file\n"},
           {"create-board p1 T --private", "create-board: unexpected argument \"--private\"\n"},
           {"export b1 --format gif --out x", "export: --format takes png, jpeg, svg or pdf, not \"gif\"\n"},
           {"export b1 --format png", "export: --out FILE is missing\n"},
           {"export b1 --max-px big --out x", "export: --max-px takes a whole number of pixels, not \"big\"\n"},
           {"export b1 --out", "export: --out lacks its value\n"},
           {"backup b1 --to x", "backup: unexpected argument \"--to\"\n"},
           {"report", "report: ACTUAL, what happened, is missing\n"},
           {"report x --attach", "report: --attach takes a FILE\n"},
           {"download b1 k1", "download: --out FILE is missing\n"},
           {"link-access b1 public", "link-access: the access \"public\" is none of none, viewer, editor\n"},
           {"embed b1 --make", "embed: unexpected argument \"--make\"\n"},
           {"vote b1 shout", "vote: unknown step \"shout\"\n"},
           {"vote b1 cast", "vote: cast takes the ID voted for\n"},
           {"project rename p1", "project: NAME is missing\n"},
           {"project erase p1", "project: unknown step \"erase\"\n"},
           {"prefs '#fff' '#000'", "prefs: unexpected argument \"#000\"\n"},
           {"edit b1", "edit: the edit is missing: --move, --set, --delete, --type, --undo or --redo\n"},
           {"edit b1 --move 1 2", "edit: --move takes DX and DY after the ID\n"},
           {"edit b1 --move x 1 2", "edit: ID \"x\" is no synced id (a whole number)\n"},
           {"edit b1 --move 1 2 y", "edit: DY \"y\" is no number\n"},
           {"edit b1 --set 1 '[1]'", "edit: RECORD is no JSON object\n"},
           {"edit b1 --delete 1 2", "edit: unexpected argument \"2\"\n"},
           {"edit b1 --paint 1", "edit: unknown edit \"--paint\": it is --move, --set, --delete, --type, --undo or --redo\n"},
           {"edit b1 --undo --type 1", "edit: --type takes a TEXT after the ID\n"},
           {"changes b1 --count", "changes: --count takes N, how many changes to print\n"},
           {"changes b1 --count many", "changes: N \"many\" is no whole number\n"},
           {"converge", "converge: BOARD is missing\n"},
           {"pending b1 b2", "pending: unexpected argument \"b2\"\n"},
           {"watch b1 --preview", "watch: --preview takes JSON, the preview's payload\n"},
           {"frob", "unknown command \"frob\"; varkel-session --help lists them\n"},
       }) {
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 1) << c.args;
    EXPECT_NE(result.out.find("varkel-session: " + c.said), std::string::npos) << c.args << ":\n" << result.out;
    // This text belongs to the full list of commands, which must not be printed for a mistake in a
    // single one.
    EXPECT_EQ(result.out.find("| login --browser"), std::string::npos) << c.args << ": the whole usage";
  }
  // No test step has signed in, and none of the lines causes a request: the arguments are checked
  // before the sign-in and before any connection.
  EXPECT_TRUE(service.requests().empty()) << "no wrong command line reaches the service";
}

}  // namespace
