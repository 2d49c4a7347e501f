#pragma once
// An error that picked up context on its way up: the cause as its module made it, and what
// each caller above was doing, so that a failure deep in a board names the file, the entity
// and the component it was on. Context is added where the error passes a caller:
//
//   VARKEL_TRY_WITH(spawn(records), varkel_base::with_context("while spawning entity {}", id));
//
// Adding context to a Context keeps its cause and appends, so every level of a call chain
// returns the same Context<E>. The cause's text comes from `message(cause)`, found by
// argument-dependent lookup in the cause's own namespace.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace varkel_base {

template <class E>
struct Context {
  Context(E cause_, std::vector<std::string> during_ = {}) : cause(std::move(cause_)), during(std::move(during_)) {}

  E cause;
  // What the callers were doing, innermost first ("while spawning entity 7").
  std::vector<std::string> during;

  friend bool operator==(const Context&, const Context&) = default;
};

// The context outermost first, then the cause, joined with ": ":
// "while loading board b.json: while spawning entity 7: <the cause's message>".
template <class E>
[[nodiscard]] std::string message(const Context<E>& error) {
  std::string text;
  for (auto it = error.during.rbegin(); it != error.during.rend(); ++it) {
    text += *it;
    text += ": ";
  }
  text += message(error.cause);
  return text;
}

namespace context_detail {
template <class E>
Context<E> add(E error, std::string text) {
  return Context<E>(std::move(error), {std::move(text)});
}
template <class E>
Context<E> add(Context<E> error, std::string text) {
  error.during.push_back(std::move(text));
  return error;
}
}  // namespace context_detail

// The mapping for VARKEL_TRY_WITH that wraps an error, or a Context, with one more line of
// context. The text is formatted only when an error passes; the arguments are held by
// reference, so the mapping is applied in the statement that makes it.
template <class... Args>
[[nodiscard]] auto with_context(fmt::format_string<Args...> format, const Args&... args) {
  return [format, &args...](auto error) {
    return context_detail::add(std::move(error), fmt::vformat(fmt::string_view(format), fmt::make_format_args(args...)));
  };
}

}  // namespace varkel_base
