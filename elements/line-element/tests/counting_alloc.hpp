#pragma once
// Counts the heap allocations a piece of code makes on this thread. The replacement
// allocation functions live in counting_alloc.cpp, linked into the test binaries that
// include this.
#include <cstddef>

namespace varkel_plugin_line_element::testing {

struct AllocationCount {
  std::size_t calls = 0;
  std::size_t bytes = 0;     // total requested
  std::size_t peak_live = 0;  // most bytes live at once, counted from the start
};

void begin_counting();
AllocationCount end_counting();

template <class F>
AllocationCount allocations_of(F&& f) {
  begin_counting();
  f();
  return end_counting();
}

}  // namespace varkel_plugin_line_element::testing
