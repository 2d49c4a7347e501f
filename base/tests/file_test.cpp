/*
 * Checks file writing, capped reading and file naming against the real file system. The writing
 * and reading tests each work in a folder of their own under the system's temporary folder, named
 * with the process id so that runs side by side do not meet, cleared before use and removed at the
 * end. The writing tests count the folder's entries, since a temporary file left behind shows only
 * there. The reading test builds its input with write_atomically, so it leans on what the tests
 * before it check.
 */
#include <varkel_base/file.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace varkel_base::file {
namespace {

namespace fs = std::filesystem;

// Reads through a plain stream, not read_all, so the writing tests do not depend on the reader
// under test. A file that cannot be opened gives an empty string, like an empty file.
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
  // One byte after two: a write over the old content without truncation would leave "cb", so
  // reading back "c" shows that the whole content was replaced.
  const std::uint8_t second[] = {'c'};
  ASSERT_TRUE(write_atomically(path, first, fs::perms::owner_read | fs::perms::owner_write));
  ASSERT_TRUE(write_atomically(path, second, fs::perms::owner_read | fs::perms::owner_write));
  EXPECT_EQ(read(path), "c");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Counts hidden entries too, so a temporary under any name would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // A folder that does not exist: an error, and nothing written.
  const auto refused = write_atomically(folder / "missing" / "out.bin", first, fs::perms::owner_read);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(folder / "missing"));
  fs::remove_all(folder);
}

TEST(WriteAtomically, FollowsLinksToTheirFileAndRefusesWhatIsNoRegularFile) {
  const fs::path folder = fs::temp_directory_path() / ("varkel_file_kinds_test_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directory(folder);
  const std::uint8_t bytes[] = {'x'};
  constexpr auto kPerms = fs::perms::owner_read | fs::perms::owner_write;
  // Starts empty, so the "x" read back later can only have come through the links.
  ASSERT_TRUE(write_atomically(folder / "file", {}, kPerms));
  // A relative target is resolved from the link's own folder, so chain leads to link and link to
  // file, whatever the working directory.
  fs::create_symlink("file", folder / "link");
  fs::create_symlink("link", folder / "chain");
  // The target does not exist until the write through this link creates it; it is the seventh name
  // in the count at the end.
  fs::create_symlink(folder / "later", folder / "dangling");
  // Points at itself, so following it has no end and must give an error.
  fs::create_symlink("loop", folder / "loop");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  // Through two links to the file: the links stay links.
  ASSERT_TRUE(write_atomically(folder / "chain", bytes, kPerms));
  EXPECT_EQ(read(folder / "file"), "x");
  EXPECT_TRUE(fs::is_symlink(folder / "chain"));
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  // A link to a file not yet there creates it.
  ASSERT_TRUE(write_atomically(folder / "dangling", bytes, kPerms));
  EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
  EXPECT_EQ(read(folder / "later"), "x");

  struct Refused {
    fs::path path;
    std::error_code code;
  };
  const Refused refused[] = {
      {folder / "pipe", make_error_code(WriteRefusal::NotRegular)},
      {folder, make_error_code(WriteRefusal::NotRegular)},
      {"/dev/null", make_error_code(WriteRefusal::NotRegular)},
      {folder / "loop", std::make_error_code(std::errc::too_many_symbolic_link_levels)},
  };
  for (const auto& [path, code] : refused) {
    const auto written = write_atomically(path, bytes, kPerms);
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error(), code) << path;
  }
  EXPECT_EQ(make_error_code(WriteRefusal::NotRegular).message(), "it exists and is not a regular file");
  // Replacing by name would have left a regular file here, so the kind is checked as well as the
  // error.
  EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Nothing left beside them: the seven names, no temporaries.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 7);
  fs::remove_all(folder);
}

TEST(ReadAll, ReadsRegularFilesUpToTheCapAndRefusesEverythingElse) {
  const fs::path folder = fs::temp_directory_path() / ("varkel_read_all_test_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directory(folder);
  const std::uint8_t four[] = {1, 2, 3, 4};
  ASSERT_TRUE(write_atomically(folder / "four.bin", four, fs::perms::owner_read | fs::perms::owner_write));
  ASSERT_TRUE(write_atomically(folder / "empty.bin", {}, fs::perms::owner_read | fs::perms::owner_write));
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  // The cap is inclusive: four bytes pass with a cap of 4 and are refused with 3 in the cases
  // below, and an empty file passes with 0.
  EXPECT_EQ(read_all(folder / "four.bin", 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(read_all(folder / "empty.bin", 0), std::vector<std::uint8_t>());
  // A file in /proc says it is empty and is not: read to its end all the same.
  const auto proc = read_all("/proc/self/stat", 1 << 16);
  ASSERT_TRUE(proc) << message(proc.error());
  EXPECT_FALSE(proc->empty());

  // Opened, the file is read where asked, to its stated end.
  const auto opened = open_capped(folder / "four.bin", 4);
  ASSERT_TRUE(opened) << message(opened.error());
  EXPECT_EQ(opened->size(), 4u);
  std::array<std::uint8_t, 8> buffer{};
  // The buffer holds 8 bytes but only 3 remain from offset 1, so the count is 3 and the buffer
  // starts with the file's second byte.
  EXPECT_EQ(opened->read_at(1, buffer), 3u);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[2], 4);
  EXPECT_EQ(opened->read_at(4, buffer), 0u);

  struct Refused {
    fs::path path;
    std::uintmax_t max_bytes;
    FileError::Kind kind;
    std::string message;
  };
  const Refused cases[] = {
      {folder / "missing.bin", 16, FileError::Kind::Open,
       "cannot read " + (folder / "missing.bin").string() + ": No such file or directory"},
      {folder, 16, FileError::Kind::Directory, "cannot read " + folder.string() + ": it is a directory"},
      // Refused at once, not waiting for a writer.
      {folder / "pipe", 16, FileError::Kind::NotRegular,
       "cannot read " + (folder / "pipe").string() + ": it is not a regular file"},
      {"/dev/zero", 16, FileError::Kind::NotRegular, "cannot read /dev/zero: it is not a regular file"},
      {folder / "four.bin", 3, FileError::Kind::TooLarge,
       (folder / "four.bin").string() + " is larger than the 3 bytes that are read"},
      {"/proc/self/stat", 3, FileError::Kind::TooLarge, "/proc/self/stat is larger than the 3 bytes that are read"},
  };
  for (const Refused& c : cases) {
    const auto read = read_all(c.path, c.max_bytes);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().kind, c.kind) << c.path;
    EXPECT_EQ(read.error().path, c.path);
    EXPECT_EQ(message(read.error()), c.message);
    // Opening alone refuses the same, but for a file that only grows past the cap as it is read.
    if (c.path != "/proc/self/stat") {
      EXPECT_EQ(open_capped(c.path, c.max_bytes).error(), read.error()) << c.path;
    }
  }
  fs::remove_all(folder);
}

TEST(SuggestedFileName, KeepsNoPathOrControlCharactersOfTheTitle) {
  struct Case {
    const char* title;
    const char* name;
  };
  // Separators and control characters are dropped, not replaced: "../../x" loses its two slashes
  // and keeps four dots. Titles that are empty, blank or ".." take the fallback name.
  const Case cases[] = {{"  Plan ", "Plan.jpg"}, {"", "board.jpg"},         {"a/b\\c\n", "abc.jpg"},
                        {"..", "board.jpg"},     {"../../x", "....x.jpg"}, {"   ", "board.jpg"}};
  for (const Case& c : cases) EXPECT_EQ(suggested_file_name(c.title, "jpg", "board"), c.name) << c.title;
  EXPECT_EQ(suggested_file_name(" Q3 ", "varkel", ""), "Q3.varkel");
}

}  // namespace

}  // namespace varkel_base::file
