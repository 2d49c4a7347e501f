// varkel-session as a user runs it, against the local service.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_client/testing/service.hpp>
#include <varkel_base/testing/paths.hpp>

namespace {

struct Outcome {
  int status = 0;
  std::string out;
};

class VarkelSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir);
    ::setenv("VARKEL_SESSION_FILE", (dir / "session.json").c_str(), 1);
    ::setenv("VARKEL_TOKEN_STORE", "file", 1);
    ::setenv("VARKEL_API", service.url().c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"VARKEL_SESSION_FILE", "VARKEL_TOKEN_STORE", "VARKEL_API", "VARKEL_PASSWORD"}) ::unsetenv(name);
    std::filesystem::remove_all(dir);
  }
  // Standard output and error together, and the exit status.
  Outcome run(const std::string& args) {
    Outcome result;
    FILE* pipe = ::popen((varkel_base::testing::build_path("session/varkel-session").string() + " " + args + " 2>&1 </dev/null").c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), n);
    result.status = WEXITSTATUS(::pclose(pipe));
    return result;
  }
  varkel_client::testing::Service service;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("varkel-session-" + std::to_string(::getpid()));
};

TEST_F(VarkelSession, SignsInListsAndShowsABoardAndKeepsTheTokenWhenTheServiceIsGone) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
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
  explicit Running(const std::vector<std::string>& args) {
    const std::string program = varkel_base::testing::build_path("session/varkel-session").string();
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  ~Running() {
    if (pid_ > 0) interrupt();
    std::fclose(out_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The next line holding the text; empty when the output ended first.
  std::string line_with(const std::string& text) {
    std::array<char, 65536> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), out_) != nullptr) {
      std::string line(buffer.data());
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }
  // Interrupts it as a user would and returns its exit status.
  int interrupt() {
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

TEST_F(VarkelSession, TwoWatchersSeeEachOthersPreviewAndNothingIsLeftPending) {
  ::setenv("VARKEL_PASSWORD", "anna-dev-password", 1);
  ASSERT_EQ(run("login anna@example.test").status, 0);
  Running a({"watch", "b-roadmap", "--preview", R"({"kind": "cursor", "x": 1})"});
  Running b({"watch", "b-roadmap", "--preview", R"({"kind": "cursor", "x": 2})"});
  EXPECT_NE(a.line_with(R"("presence")").find(R"("x":2)"), std::string::npos);
  EXPECT_NE(b.line_with(R"("presence")").find(R"("x":1)"), std::string::npos);
  EXPECT_EQ(a.interrupt(), 0);
  EXPECT_EQ(b.interrupt(), 0);
  const auto pending = run("pending b-roadmap");
  EXPECT_EQ(pending.status, 0);
  EXPECT_EQ(pending.out, "");
}

}  // namespace
