#pragma once
// A fixed key per component type, and what the storage needs to move and drop a
// value of that type without knowing it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace varkel_core::component_type {

using Key = std::uint32_t;

struct Info {
  Key key;
  std::size_t size;
  std::size_t align;
  void (*move_construct)(void* dst, void* src);  // src stays valid (moved-from)
  void (*destroy)(void* value);
};

namespace detail {
Key allocate_key();

template <class T>
void move_construct(void* dst, void* src) {
  ::new (dst) T(std::move(*static_cast<T*>(src)));
}
template <class T>
void destroy(void* value) {
  static_cast<T*>(value)->~T();
}
}  // namespace detail

template <class T>
const Info& info_of() {
  static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "component types are plain types");
  static_assert(std::is_nothrow_move_constructible_v<T>, "components must move without throwing");
  static const Info info{detail::allocate_key(), sizeof(T), alignof(T), &detail::move_construct<T>,
                         &detail::destroy<T>};
  return info;
}

template <class T>
Key key_of() {
  return info_of<T>().key;
}

}  // namespace varkel_core::component_type
