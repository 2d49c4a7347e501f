// Where the client looks for the service and keeps its files.
#include <varkel_client/platform.hpp>

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace varkel_client::platform {
namespace {

// Environment variables belong to the whole process, so whatever a test sets would leak into the
// next one without the clearing in TearDown.
class Environment : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"VARKEL_API", "VARKEL_ASSET_BASE", "VARKEL_SESSION_FILE", "XDG_STATE_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME"}) {
      ::unsetenv(name);
    }
    ::setenv("HOME", home.c_str(), 1);
  }
  // This is read when the fixture is built, before a test body can change HOME. The check is
  // needed because a std::string must not be made from a null pointer.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
};

TEST_F(Environment, BasesDefaultToTheLocalService) {
  ::setenv("VARKEL_API", "", 1);
  // A variable that is set but empty counts as not set, so both bases fall back to the local
  // address.
  EXPECT_EQ(api_base(), "http://127.0.0.1:8787");
  EXPECT_EQ(asset_base(), "http://127.0.0.1:8787");
  ::setenv("VARKEL_API", "https://b.example/api/v1", 1);
  EXPECT_EQ(api_base(), "https://b.example/api/v1");
  ::setenv("VARKEL_API", "http://x/", 1);
  EXPECT_EQ(api_base(), "http://x");
  // One trailing slash or several are cut, so paths can be appended with a single slash.
  for (const std::string_view base : {"http://x/api/v1", "http://x/api/v1/", "http://x/api/v1///"}) {
    EXPECT_EQ(normal_api_base(base), "http://x/api/v1") << base;
  }
}

// The assets come from the service whose API is in use, unless VARKEL_ASSET_BASE names others.
TEST_F(Environment, TheAssetBaseFollowsTheApiBaseInUse) {
  ::setenv("VARKEL_API", "http://127.0.0.1:40123", 1);
  EXPECT_EQ(asset_base(), "http://127.0.0.1:40123");
  ::setenv("VARKEL_API", "https://b.example/api/v1/", 1);
  // The slash at the end goes first and then the "/api/v1" suffix, which leaves the root of the
  // service.
  EXPECT_EQ(asset_base(), "https://b.example");
  EXPECT_EQ(asset_base_for("http://127.0.0.1:5000//"), "http://127.0.0.1:5000");
  EXPECT_EQ(asset_base_for("https://b.example/prefix/api/v1"), "https://b.example/prefix");
  // Only the exact suffix "/api/v1" is cut. Another version stays part of the base.
  EXPECT_EQ(asset_base_for("https://b.example/api/v2"), "https://b.example/api/v2");
  ::setenv("VARKEL_ASSET_BASE", "", 1);
  EXPECT_EQ(asset_base_for("http://a"), "http://a");
  ::setenv("VARKEL_ASSET_BASE", "https://cdn.example/", 1);
  // The override is used exactly as written, with its trailing slash, unlike the API base, which
  // is normalised.
  EXPECT_EQ(asset_base(), "https://cdn.example/");
  EXPECT_EQ(asset_base_for("http://a"), "https://cdn.example/");
}

TEST_F(Environment, FilesSitBesideTheSessionFileElseInTheXdgFolders) {
  ::setenv("VARKEL_SESSION_FILE", "/s/session.json", 1);
  auto files = paths();
  ASSERT_TRUE(files);
  // With a session file named, the other locations come from its folder and the XDG variables play
  // no part.
  EXPECT_EQ(files->token_file, "/s/auth.token");
  EXPECT_EQ(files->pending_dir, "/s/pending");
  EXPECT_EQ(files->snapshots_dir, "/s/snapshots");
  ::unsetenv("VARKEL_SESSION_FILE");
  ::setenv("HOME", "/h", 1);
  ::setenv("XDG_STATE_HOME", "/state", 1);
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  files = paths();
  ASSERT_TRUE(files);
  // State, data and cache have separate roots. The relative XDG_DATA_HOME is ignored, so the
  // pending folder falls back to the default below HOME.
  EXPECT_EQ(files->session_file, "/state/varkel/session.json");
  EXPECT_EQ(files->token_file, "/state/varkel/auth.token");
  EXPECT_EQ(files->pending_dir, "/h/.local/share/varkel/pending");
  EXPECT_EQ(files->snapshots_dir, "/h/.cache/varkel/snapshots");
  ::unsetenv("HOME");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  // With no session file, HOME or XDG folder there is nowhere to put files, and the answer is
  // nullopt instead of a guessed path.
  EXPECT_EQ(paths(), std::nullopt);
}

TEST_F(Environment, SiblingsSitBesideAnySessionFileNameAndAnEmptyNameKeepsNothing) {
  ::setenv("VARKEL_SESSION_FILE", "/s/odd-name.state", 1);
  EXPECT_EQ(session_sibling("prefs.json"), "/s/prefs.json");
  EXPECT_EQ(paths()->token_file, "/s/auth.token");
  ::setenv("VARKEL_SESSION_FILE", "bare.json", 1);
  // A bare file name has no folder part, so no sibling can be placed beside it.
  EXPECT_EQ(session_sibling("window.json"), std::nullopt);
  ::setenv("VARKEL_SESSION_FILE", "", 1);
  ::setenv("HOME", "/h", 1);
  // A session file variable set to an empty text switches storage off. Although HOME is valid,
  // there is no fallback to the XDG folders, whereas an empty VARKEL_API only means the default.
  EXPECT_EQ(paths(), std::nullopt);
  EXPECT_EQ(session_sibling("prefs.json"), std::nullopt);
}

TEST_F(Environment, FaviconAddressesOfLinks) {
  ::setenv("VARKEL_API", "http://x/api//", 1);
  // Outer spaces are trimmed first, then the bytes outside letters, digits and "-_.~" become %XX.
  // A two-byte UTF-8 letter therefore gives two escapes, %D1%8F. The scheme check is
  // case-sensitive, so "HTTPS" yields no address.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" https://a.b/c d ", "http://x/api/link/favicon?url=https%3A%2F%2Fa.b%2Fc%20d"},
      {"http://a.b/~x-y_z.q", "http://x/api/link/favicon?url=http%3A%2F%2Fa.b%2F~x-y_z.q"},
      {"http://a.b/\xD1\x8F", "http://x/api/link/favicon?url=http%3A%2F%2Fa.b%2F%D1%8F"},
      {"HTTPS://a.b", std::nullopt},
      {"ftp://a.b", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [link, expected] : cases) EXPECT_EQ(link_favicon_url(link), expected) << link;
}

TEST(PrivateDir, EveryNewFolderIsTheOwnersAlone) {
  const auto root = std::filesystem::temp_directory_path() / ("varkel-dirs-" + std::to_string(::getpid()));
  ASSERT_TRUE(make_private_dir(root / "a" / "b"));
  // The intermediate folders are checked as well as the last one, since the call created all
  // three. The mask 0777 drops the file type bits from st_mode.
  for (const auto& dir : {root, root / "a", root / "a" / "b"}) {
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace varkel_client::platform
