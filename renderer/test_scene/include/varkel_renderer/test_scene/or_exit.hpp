#pragma once
// Benchmarks stop at the first failure of a setup step: its value, or its error printed and
// the program ended.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <type_traits>
#include <utility>

namespace varkel_renderer::test_scene {

template <class T, class E>
T or_exit(std::expected<T, E> result) {
  if (!result) {
    std::fprintf(stderr, "%s\n", to_string(result.error()).c_str());
    std::exit(1);
  }
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace varkel_renderer::test_scene
