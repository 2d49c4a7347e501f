/*
 * Checks the early-return macros, the error context they can add and the abort of a failed check.
 * The small functions ahead of the tests stand for layers of callers: an inner one fails with its
 * own error type, and an outer one uses the value or returns at once with the error converted,
 * mapped or wrapped. The tests then read the value or the error that comes out at the top.
 */
#include <varkel_base/check.hpp>
#include <varkel_base/context.hpp>
#include <varkel_base/try.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct InnerError {
  int code;
};
struct OuterError {
  // Not explicit, so an InnerError converts to this type on its way out of twice without a mapping
  // function.
  OuterError(InnerError e) : code(e.code), context("from inner") {}
  OuterError(int c, std::string ctx) : code(c), context(std::move(ctx)) {}
  int code;
  std::string context;
};

std::expected<int, InnerError> parse(int v) {
  if (v < 0) return std::unexpected(InnerError{v});
  return v * 2;
}
std::expected<void, InnerError> check(int v) {
  if (v == 0) return std::unexpected(InnerError{0});
  return {};
}

// 0 stops at check, -4 passes check and stops at parse, and 3 is doubled to 6 and returned as 7.
std::expected<int, OuterError> twice(int v) {
  VARKEL_TRY(check(v));
  auto doubled = VARKEL_TRY(parse(v));
  return doubled + 1;
}

std::expected<int, OuterError> with_context(int v) {
  return VARKEL_TRY_WITH(parse(v), [](InnerError e) { return OuterError{e.code, "while parsing"}; });
}

// A module's error with its own message, and a chain of callers that each add context.
namespace board {
struct LoadError {
  std::string what;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};
std::string message(const LoadError& error) { return "component refused: " + error.what; }

using Failure = varkel_base::Context<LoadError>;

std::expected<int, LoadError> add_component(const std::string& type) {
  if (type == "bad") return std::unexpected(LoadError{"no size"});
  return 1;
}
std::expected<int, Failure> spawn(int entity, const std::string& type) {
  const int added = VARKEL_TRY_WITH(add_component(type), varkel_base::with_context("while adding component {}", type));
  return entity + added;
}
std::expected<int, Failure> load(const std::string& file, const std::string& type) {
  const int spawned =
      VARKEL_TRY_WITH(spawn(7, type), varkel_base::with_context("while spawning entity {}", 7));
  // Passing without context keeps what the error carries.
  VARKEL_TRY(spawn(8, "fine"));
  // For "b.json" and a good type, spawned is 7 + 1 = 8 and the name adds its 6 characters: 14.
  return spawned + static_cast<int>(file.size());
}
std::expected<int, Failure> load_board(const std::string& file) {
  return VARKEL_TRY_WITH(load(file, "bad"), varkel_base::with_context("while loading board {}", file));
}
}  // namespace board

}  // namespace

TEST(Context, NamesEveryCallerOutermostFirstAndKeepsTheCause) {
  EXPECT_EQ(board::load("b.json", "fine").value(), 14);
  const auto failed = board::load_board("b.json");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().cause, board::LoadError{"no size"});
  // Context is stored innermost first, as the error passes up through the callers; message prints
  // it in reverse, with the cause last.
  EXPECT_EQ(failed.error().during,
            (std::vector<std::string>{"while adding component bad", "while spawning entity 7", "while loading board b.json"}));
  EXPECT_EQ(message(failed.error()),
            "while loading board b.json: while spawning entity 7: while adding component bad: component refused: no size");
  // A cause without context is its own message.
  EXPECT_EQ(message(board::Failure(board::LoadError{"x"})), "component refused: x");
}

TEST(Try, PassesValuesAndErrorsThrough) {
  EXPECT_EQ(twice(3).value(), 7);
  ASSERT_FALSE(twice(-4).has_value());
  EXPECT_EQ(twice(-4).error().code, -4);
  EXPECT_EQ(twice(-4).error().context, "from inner");
  ASSERT_FALSE(twice(0).has_value());
  EXPECT_EQ(twice(0).error().code, 0);
}

TEST(Try, MapsTheErrorWithContext) {
  EXPECT_EQ(with_context(5).value(), 10);
  EXPECT_EQ(with_context(-1).error().context, "while parsing");
}

TEST(Check, AbortsWithTheReason) {
  // The death test runs the statement in a child process, so the abort ends only that one, and its
  // stderr is matched against the text.
  EXPECT_DEATH(VARKEL_CHECK(1 + 1 == 3, "arithmetic holds"), "check failed: arithmetic holds");
}
