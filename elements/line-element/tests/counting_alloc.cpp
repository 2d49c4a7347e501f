/*
 * Replaces the global operator new and delete with versions built on malloc and free that tally
 * calls, bytes and peak live bytes while the current thread is counting. begin_counting resets
 * that thread's tallies and end_counting returns them. Blocks have the same layout whether or not
 * counting is on, so one made outside a count can be freed inside it.
 */
#include "counting_alloc.hpp"

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local varkel_plugin_line_element::testing::AllocationCount count;
thread_local std::size_t live = 0;

// Each block carries its size in front, so that frees while counting lower the live bytes.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
  auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (base == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(base) = size;
  if (counting) {
    ++count.calls;
    count.bytes += size;
    live += size;
    if (live > count.peak_live) count.peak_live = live;
  }
  // The header is a full maximum alignment long, so the caller's pointer stays as aligned as
  // malloc's.
  return base + kHeader;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  auto* base = static_cast<unsigned char*>(p) - kHeader;
  const std::size_t size = *reinterpret_cast<std::size_t*>(base);
  // A block from before the count was never added to live, so the floor at zero keeps the unsigned
  // value from wrapping.
  if (counting) live = live >= size ? live - size : 0;
  std::free(base);
}

}  // namespace

namespace varkel_plugin_line_element::testing {

void begin_counting() {
  count = {};
  live = 0;
  counting = true;
}

AllocationCount end_counting() {
  counting = false;
  return count;
}

}  // namespace varkel_plugin_line_element::testing

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
