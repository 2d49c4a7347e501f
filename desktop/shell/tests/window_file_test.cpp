// The window file at start-up and the process-wide settings decided before the window opens.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <varkel_shell/startup.hpp>
#include <varkel_shell/window_file.hpp>

namespace varkel_shell {
namespace {

// The size is restored as a pair: one side too small, missing or not a number gives up both and
// falls back to the default. A side of exactly 200 is already too small.
TEST(WindowFileTest, RestoresOnlySizesBothAboveTheMinimum) {
  struct Case {
    const char* text;
    Size size;
  };
  const Case cases[] = {
      {R"({"width": 1300, "height": 900})", {1300.0F, 900.0F}},
      {R"({"width": 1300, "height": 150})", kDefaultWindowSize},
      {R"({"width": 200, "height": 900})", kDefaultWindowSize},
      {R"({"width": 1280.5, "height": 720.25})", {1280.5F, 720.25F}},
      {R"({"width": "1300", "height": 900})", kDefaultWindowSize},
      {R"({"height": 900})", kDefaultWindowSize},
      {"[]", kDefaultWindowSize},
      {"not json", kDefaultWindowSize},
      {"", kDefaultWindowSize},
  };
  for (const auto& c : cases) EXPECT_EQ(restored_window_size(c.text, Size{2560.0F, 1440.0F}), c.size) << c.text;
}

TEST(WindowFileTest, ADamagedFileCannotSizeTheWindowPastTheScreen) {
  const Size screen{1920.0F, 1050.0F};
  // With a screen known, each side is cut to it separately: the width becomes 1920 and the good
  // height of 900 is kept.
  EXPECT_EQ(restored_window_size(R"({"width": 1e9, "height": 900})", screen), (Size{1920.0F, 900.0F}));
  // 1e39 is past the largest float, about 3.4e38, yet the screen still bounds it to 1050.
  EXPECT_EQ(restored_window_size(R"({"width": 1300, "height": 1e39})", screen), (Size{1300.0F, 1050.0F}));
  // Without a screen to measure against, a side that is no finite float is refused.
  EXPECT_EQ(restored_window_size(R"({"width": 1e39, "height": 900})", std::nullopt), kDefaultWindowSize);
  // 1e9 is a finite float, so without a screen it is kept as it is.
  EXPECT_EQ(restored_window_size(R"({"width": 1e9, "height": 900})", std::nullopt), (Size{1e9F, 900.0F}));
}

TEST(WindowFileTest, ReadsTheFileAndFallsBackWithoutOne) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("varkel_window_file_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "window.json";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read back.
  std::ofstream(path) << window_file_text(Size{1300.0F, 900.0F});
  EXPECT_EQ(read_window_size(path, std::nullopt), (Size{1300.0F, 900.0F}));
  EXPECT_EQ(read_window_size(dir / "missing.json", std::nullopt), kDefaultWindowSize);
  // A folder exists but cannot be read as a file, and it falls back just as a missing file or no
  // path does.
  EXPECT_EQ(read_window_size(dir, std::nullopt), kDefaultWindowSize);
  EXPECT_EQ(read_window_size(std::nullopt, std::nullopt), kDefaultWindowSize);
  std::filesystem::remove_all(dir);
}

TEST(WindowFileTest, WritesHeightFirstWithAFractionalPart) {
  EXPECT_EQ(window_file_text(Size{1024.0F, 768.0F}), R"({"height":768.0,"width":1024.0})");
  EXPECT_EQ(window_file_text(Size{1280.5F, 720.25F}), R"({"height":720.25,"width":1280.5})");
  // 1000.3 has no exact float, and widening it to a double would print a long tail of digits. The
  // text must use the short form that the float itself needs.
  EXPECT_EQ(window_file_text(Size{1000.3F, 700.0F}), R"({"height":700.0,"width":1000.3})");
}

TEST(StartupTest, AssetBaseLosesEveryTrailingSlash) {
  EXPECT_EQ(trimmed_asset_base("a//"), "a");
  EXPECT_EQ(trimmed_asset_base("http://host/assets/"), "http://host/assets");
  EXPECT_EQ(trimmed_asset_base("http://host"), "http://host");
}

TEST(StartupTest, CacheFolderFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // Builds a fake environment from a map. A name not in it gives nullopt and an empty value gives
  // an empty string, a difference the cases below depend on. The map is captured by value, so the
  // returned function outlives the argument.
  auto lookup = [](Env env) -> EnvLookup {
    return [env](const char* name) -> std::optional<std::string> {
      const auto found = env.find(name);
      return found == env.end() ? std::nullopt : std::optional(found->second);
    };
  };
  // A variable set to empty still wins over HOME and gives an empty path, which is not the nullopt
  // of the last case, where no variable is set.
  EXPECT_EQ(asset_cache_dir(lookup({{"VARKEL_CACHE_DIR", ""}, {"HOME", "/home/u"}})), std::filesystem::path());
  // The explicit folder is used as given, while the XDG and HOME folders get the program's own
  // subfolders added.
  EXPECT_EQ(asset_cache_dir(lookup({{"VARKEL_CACHE_DIR", "/c"}})), std::filesystem::path("/c"));
  // XDG_CACHE_HOME comes before HOME when both are set.
  EXPECT_EQ(asset_cache_dir(lookup({{"XDG_CACHE_HOME", "/x"}, {"HOME", "/home/u"}})),
            std::filesystem::path("/x/varkel/assets"));
  EXPECT_EQ(asset_cache_dir(lookup({{"HOME", "/home/u"}})), std::filesystem::path("/home/u/.cache/varkel/assets"));
  EXPECT_EQ(asset_cache_dir(lookup({})), std::nullopt);
  // The environment's sign-in needs both credentials.
  EXPECT_FALSE(env_credentials(lookup({{"VARKEL_EMAIL", "a@x"}})));
  // An empty password counts as a missing one.
  EXPECT_FALSE(env_credentials(lookup({{"VARKEL_EMAIL", "a@x"}, {"VARKEL_PASSWORD", ""}})));
  EXPECT_TRUE(env_credentials(lookup({{"VARKEL_EMAIL", "a@x"}, {"VARKEL_PASSWORD", "pw"}})));
}

}  // namespace
}  // namespace varkel_shell
