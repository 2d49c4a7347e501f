#include <varkel_base/file.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace varkel_base::file {

namespace {

// Bytes asked of the kernel at a time once the size given by fstat is read; a file in
// /proc says 0 and has more.
constexpr std::size_t kProbeBytes = 4096;

std::error_code last_error() { return {errno, std::generic_category()}; }

// As the kernel counts: more links than this on one path is a loop.
constexpr int kMaxLinkHops = 40;

class WriteRefusalCategory final : public std::error_category {
 public:
  [[nodiscard]] const char* name() const noexcept override { return "varkel_file_write"; }
  [[nodiscard]] std::string message(int) const override { return "it exists and is not a regular file"; }
};

// The file a write to `path` lands in: the path itself, or the end of its chain of links
// (which may not exist yet).
std::expected<std::filesystem::path, std::error_code> write_target(std::filesystem::path path) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::unexpected(last_error());
    }
    if (S_ISREG(info.st_mode)) return path;
    if (!S_ISLNK(info.st_mode)) return std::unexpected(make_error_code(WriteRefusal::NotRegular));
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::unexpected(error);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

}  // namespace

std::error_code make_error_code(WriteRefusal refusal) {
  static const WriteRefusalCategory category;
  return {static_cast<int>(refusal), category};
}

std::string message(const FileError& error) {
  const std::string path = error.path.string();
  switch (error.kind) {
    case FileError::Kind::Open:
    case FileError::Kind::Read: return fmt::format("cannot read {}: {}", path, error.code.message());
    case FileError::Kind::Directory: return fmt::format("cannot read {}: it is a directory", path);
    case FileError::Kind::NotRegular: return fmt::format("cannot read {}: it is not a regular file", path);
    case FileError::Kind::TooLarge:
      return fmt::format("{} is larger than the {} bytes that are read", path, error.max_bytes);
  }
  return fmt::format("cannot read {}", path);
}

ReadableFile::ReadableFile(int fd, std::uint64_t size, std::filesystem::path path)
    : fd_(fd), size_(size), path_(std::move(path)) {}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    path_ = std::move(other.path_);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, FileError> ReadableFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(FileError{FileError::Kind::Read, path_, last_error()});
  }
}

std::expected<ReadableFile, FileError> open_capped(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  const auto refused = [&](FileError::Kind kind, std::error_code code = {}) {
    return std::unexpected(FileError{kind, path, code, kind == FileError::Kind::TooLarge ? max_bytes : 0});
  };
  // Without O_NONBLOCK, opening a named pipe waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(FileError::Kind::Open, last_error());
  ReadableFile file(fd, 0, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refused(FileError::Kind::Open, last_error());
  if (S_ISDIR(info.st_mode)) return refused(FileError::Kind::Directory);
  if (!S_ISREG(info.st_mode)) return refused(FileError::Kind::NotRegular);
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  if (file.size_ > max_bytes) return refused(FileError::Kind::TooLarge);
  return file;
}

std::expected<std::vector<std::uint8_t>, FileError> read_all(const std::filesystem::path& path,
                                                            std::uintmax_t max_bytes) {
  auto file = open_capped(path, max_bytes);
  if (!file) return std::unexpected(std::move(file.error()));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->size()));
  std::size_t done = 0;
  // Once the stated size is in, the end is found by a read into a small buffer of its own:
  // growing the file's buffer for it would move every byte read so far (a large file's read
  // would cost twice).
  std::array<std::uint8_t, kProbeBytes> probe{};
  for (;;) {
    const bool full = done == bytes.size();
    const auto n = full ? file->read_at(done, probe) : file->read_at(done, std::span(bytes).subspan(done));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    // A file that grew past what it stated (or one that states no size, as /proc does).
    if (full) bytes.insert(bytes.end(), probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(*n));
    done += *n;
    if (done > max_bytes) return std::unexpected(FileError{FileError::Kind::TooLarge, path, {}, max_bytes});
  }
  return bytes;
}

std::expected<void, std::error_code> write_atomically(const std::filesystem::path& destination,
                                                      std::span<const std::uint8_t> bytes,
                                                      std::filesystem::perms permissions) {
  const auto failed = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
  // Renaming over a link would replace the link, and over a pipe or a device would turn it
  // into a regular file.
  const auto target = write_target(destination);
  if (!target) return std::unexpected(target.error());
  const std::filesystem::path& path = *target;
  std::string temporary = path.string() + ".XXXXXX.tmp";
  const int fd = ::mkstemps(temporary.data(), 4);
  if (fd < 0) return failed();
  bool done = ::fchmod(fd, static_cast<mode_t>(permissions)) == 0;
  std::size_t written = 0;
  while (done && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      done = false;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  done = done && ::fsync(fd) == 0;
  std::error_code error;
  if (!done) error = std::error_code(errno, std::generic_category());
  if (::close(fd) != 0 && !error) error = std::error_code(errno, std::generic_category());
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = std::error_code(errno, std::generic_category());
  if (error) {
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
}

std::string suggested_file_name(std::string_view title, std::string_view extension, std::string_view fallback) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  const auto trim = [&](std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  };
  std::string name;
  for (const char c : trim(title)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) continue;
    name += c;
  }
  name = std::string(trim(name));
  // A name of dots alone would name a folder.
  if (std::ranges::all_of(name, [](char c) { return c == '.'; })) name = fallback;
  return fmt::format("{}.{}", name, extension);
}

}  // namespace varkel_base::file
