// varkel-session as a user runs it, against the local service.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace
