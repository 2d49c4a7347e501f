#pragma once
// Files that readers never see half written, and the one reader of a whole file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varkel_base::file {

// Why a whole file was not read.
struct FileError {
  enum class Kind : std::uint8_t {
    Open,        // the path could not be opened; `code` says why
    Directory,   // the path names a folder
    NotRegular,  // a named pipe, a device, a socket: nothing with an end to read to
    TooLarge,    // more than `max_bytes` bytes
    Read,        // reading failed part way; `code` says why
  };
  Kind kind = Kind::Open;
  std::filesystem::path path;
  std::error_code code{};         // Open and Read
  std::uintmax_t max_bytes = 0;   // TooLarge
  friend bool operator==(const FileError&, const FileError&) = default;
};

// "cannot read a.bin: No such file or directory", "cannot read a.bin: it is a directory",
// "cannot read a.bin: it is not a regular file", "a.bin is larger than the 65536 bytes
// that are read".
[[nodiscard]] std::string message(const FileError& error);

// The cap of a reader that has no reason for another: a board document may have this much.
inline constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t{256} << 20;

// A regular file open for reading with the size it had when opened, which was at most the cap
// it was opened with; closed with the object. Read where it is needed, so that a large file
// need not be held in memory (an upload streams it to the connection).
class ReadableFile {
 public:
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // As stated when the file was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Up to `out.size()` bytes from `offset`; fewer only at the file's end (0 there).
  [[nodiscard]] std::expected<std::size_t, FileError> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  friend std::expected<ReadableFile, FileError> open_capped(const std::filesystem::path&, std::uintmax_t);
  ReadableFile(int fd, std::uint64_t size, std::filesystem::path path);
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::filesystem::path path_;
};

// A regular file stating at most `max_bytes` bytes, opened; refused as read_all refuses.
[[nodiscard]] std::expected<ReadableFile, FileError> open_capped(const std::filesystem::path& path,
                                                                 std::uintmax_t max_bytes = kDefaultMaxBytes);

// The bytes of a regular file of at most `max_bytes` bytes. A folder, a named pipe or a
// device is refused without waiting for a writer or reading a byte; a file that grows past
// the cap while it is read is refused as well.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileError> read_all(
    const std::filesystem::path& path, std::uintmax_t max_bytes = kDefaultMaxBytes);

// The one failure of a write that the system has no code for.
enum class WriteRefusal { NotRegular = 1 };
// Its error code, whose message is "it exists and is not a regular file".
[[nodiscard]] std::error_code make_error_code(WriteRefusal refusal);

// Writes the bytes to a temporary file of a unique name beside the path, with the given
// permissions, flushes it to the disk and renames it over the path. A symbolic link is
// followed to the file it names, which is replaced while the link stays; a path that
// exists as anything but a regular file (a folder, a named pipe, a device) is refused
// with WriteRefusal::NotRegular. On failure the temporary is removed and whatever stood
// at the path is left as it was.
[[nodiscard]] std::expected<void, std::error_code> write_atomically(const std::filesystem::path& path,
                                                                    std::span<const std::uint8_t> bytes,
                                                                    std::filesystem::perms permissions);

// A file name proposed from text other users control (a board's title): trimmed, without
// path separators or control characters, `fallback` when nothing but dots is left; then
// ".<extension>".
[[nodiscard]] std::string suggested_file_name(std::string_view title, std::string_view extension,
                                              std::string_view fallback);

}  // namespace varkel_base::file
