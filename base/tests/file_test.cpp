#include <varkel_base/file.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace varkel_base::file {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriteAtomically, ReplacesTheFileWithItsPermissionsAndLeavesNoTemporary) {
  const fs::path folder = fs::temp_directory_path() / ("varkel_file_test_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directory(folder);
  const fs::path path = folder / "out.bin";
  const std::uint8_t first[] = {'a', 'b'};
  const std::uint8_t second[] = {'c'};
  ASSERT_TRUE(write_atomically(path, first, fs::perms::owner_read | fs::perms::owner_write));
  ASSERT_TRUE(write_atomically(path, second, fs::perms::owner_read | fs::perms::owner_write));
  EXPECT_EQ(read(path), "c");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A folder that does not exist: an error, and nothing written.
  const auto refused = write_atomically(folder / "missing" / "out.bin", first, fs::perms::owner_read);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace varkel_base::file
