#include <varkel_base/check.hpp>
#include <varkel_base/try.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

struct InnerError {
  int code;
};
struct OuterError {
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

std::expected<int, OuterError> twice(int v) {
  VARKEL_TRY(check(v));
  auto doubled = VARKEL_TRY(parse(v));
  return doubled + 1;
}

std::expected<int, OuterError> with_context(int v) {
  return VARKEL_TRY_WITH(parse(v), [](InnerError e) { return OuterError{e.code, "while parsing"}; });
}

}  // namespace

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
  EXPECT_DEATH(VARKEL_CHECK(1 + 1 == 3, "arithmetic holds"), "check failed: arithmetic holds");
}
