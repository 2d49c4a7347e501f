/*
 * Hands out distinct keys counting up from 0; relaxed order suffices for uniqueness across
 * threads.
 */
#include <varkel_core/component_type.hpp>

#include <atomic>

namespace varkel_core::component_type::detail {

Key allocate_key() {
  static std::atomic<Key> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace varkel_core::component_type::detail
