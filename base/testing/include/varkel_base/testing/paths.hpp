#pragma once
// Where a test program finds the checkout's files and the build's other programs. The build
// hands every test program both roots relative to the folder the program lies in, so that its
// compile commands read the same in every checkout and the compiler cache that one checkout
// filled serves another.
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace varkel_base::testing {

inline const std::filesystem::path& program_dir() {
  static const std::filesystem::path dir = std::filesystem::canonical("/proc/self/exe").parent_path();
  return dir;
}

// Removes a test's folder, and everything in it, when it goes. Declared after the folder's path
// and before the objects that write there, it goes after them, once their threads have
// stopped writing: a fixture's TearDown runs while its members still live.
struct RemovedAtEnd {
  explicit RemovedAtEnd(std::filesystem::path folder) : path(std::move(folder)) {}
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
  ~RemovedAtEnd() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

#if defined(VARKEL_TEST_SOURCE_ROOT) && defined(VARKEL_TEST_BUILD_ROOT)
// A path under the checkout, e.g. "board/tests/references".
inline std::filesystem::path source_path(std::string_view relative) {
  return (program_dir() / VARKEL_TEST_SOURCE_ROOT / relative).lexically_normal();
}

// A path under the build folder, e.g. "board/varkel-board".
inline std::filesystem::path build_path(std::string_view relative) {
  return (program_dir() / VARKEL_TEST_BUILD_ROOT / relative).lexically_normal();
}
#endif

}  // namespace varkel_base::testing
