#include <varkel_base/file.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace varkel_base::file {

std::expected<void, std::error_code> write_atomically(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes,
                                                      std::filesystem::perms permissions) {
  const auto failed = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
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

}  // namespace varkel_base::file
