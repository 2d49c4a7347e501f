#include <varkel_base/check.hpp>

#include <cstdio>
#include <cstdlib>

namespace varkel_base {

void check_failed(const char* condition, const char* why, std::source_location where) {
  // Straight to stderr: the logger may be what is broken.
  std::fprintf(stderr, "%s:%u: check failed: %s (%s)\n", where.file_name(),
               static_cast<unsigned>(where.line()), why, condition);
  std::abort();
}

}  // namespace varkel_base
