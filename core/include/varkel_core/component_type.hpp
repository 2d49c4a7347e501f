#pragma once
// A fixed key per component type, and what the storage needs to move and drop a
// value of that type without knowing it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace varkel_core::component_type {

using Key = std::uint32_t;

struct Info {
  Key key;
  std::string_view name;  // the C++ type as the compiler spells it, for messages
  std::size_t size;
  std::size_t align;
  // Moved by copying its bytes and dropped by forgetting them: most components are plain
  // numbers, and a board's load moves every one of them at least once.
  bool trivially_copyable;
  void (*move_construct)(void* dst, void* src);  // src stays valid (moved-from)
  void (*destroy)(void* value);
};

namespace detail {
Key allocate_key();

template <class T>
constexpr std::string_view type_name() {
  // "... [with T = ns::Type; ...]" (GCC) or "... [T = ns::Type]" (clang)
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::size_t start = signature.find("T = ") + 4;
  constexpr std::size_t end = signature.find_first_of(";]", start);
  return signature.substr(start, end - start);
}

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
  static const Info info{detail::allocate_key(), detail::type_name<T>(), sizeof(T), alignof(T),
                         std::is_trivially_copyable_v<T>, &detail::move_construct<T>, &detail::destroy<T>};
  return info;
}

template <class T>
Key key_of() {
  return info_of<T>().key;
}

}  // namespace varkel_core::component_type
