#pragma once
// One way to pass an error up. Every fallible operation returns
// `[[nodiscard]] std::expected<T, ModuleError>`; a caller that cannot handle the error
// propagates it with one of these, so the control flow stays visible at the call site.
//
//   auto value = VARKEL_TRY(parse(text));               // value, or return the error
//   VARKEL_TRY(write(value));                           // expected<void>
//   auto id = VARKEL_TRY_WITH(read_id(json), [](IdError e) {   // add context on the way up
//     return CommandError{CommandError::Kind::BadEntity, std::move(e)};
//   });
//   VARKEL_TRY_WITH(spawn(records), varkel_base::with_context("while spawning entity {}", id));
//
// Without a mapping the caller's error type must be constructible from the callee's; with
// with_context (<varkel_base/context.hpp>) it is the callee's error wrapped in a Context.
// Both are GNU statement expressions (GCC and clang); they cannot be used in coroutines.
// Use them in a statement or a local's initialiser only, never inside a braced initialiser
// or an argument list: an early return from there skips the destructors of the members or
// temporaries already built, and leaks what they own.
#include <expected>
#include <type_traits>
#include <utility>

#define VARKEL_TRY(expr) \
  ({ \
    auto&& varkel_try_result_ = (expr); \
    if (!varkel_try_result_) \
      return std::unexpected(std::move(varkel_try_result_).error()); \
    std::move(varkel_try_result_).value(); \
  })

#define VARKEL_TRY_WITH(expr, ...) \
  ({ \
    auto&& varkel_try_result_ = (expr); \
    if (!varkel_try_result_) \
      return std::unexpected((__VA_ARGS__)(std::move(varkel_try_result_).error())); \
    std::move(varkel_try_result_).value(); \
  })
