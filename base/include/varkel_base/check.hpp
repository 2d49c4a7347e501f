#pragma once
// The one check for programming errors: a broken invariant of our own code, never a fault
// in outside input (that is an error value). It logs where and why, then aborts.
#include <source_location>

namespace varkel_base {

[[noreturn]] void check_failed(const char* condition, const char* why, std::source_location where);

}  // namespace varkel_base

#define VARKEL_CHECK(condition, why)                                                        \
  do {                                                                                      \
    if (!(condition)) [[unlikely]]                                                          \
      ::varkel_base::check_failed(#condition, why, std::source_location::current());        \
  } while (false)
