/*
 * Checks the conversion of values between JSON and the document's own value type in both
 * directions, and the text of the errors. Accepted values go through json_to_any and back through
 * any_to_json, which shows how numbers are normalised on the way. Refused values are tested one
 * direction at a time, by error kind, detail or message. The last test covers model errors that do
 * not come from the mapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/mapping.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map {
namespace {

using varkel_base::json::Json;
using varkel_base::json::strict_equal;
using mapping::any_to_json;
using mapping::json_to_any;
using mapping::MappingError;

Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// What a value looks like after a trip through the document.
Json round_trip(const Json& value) {
  // EXPECT is used because gtest's ASSERT macros need a function that returns void. The dump names
  // the failing input.
  auto any = json_to_any(value);
  EXPECT_TRUE(any.has_value()) << value.dump();
  auto back = any_to_json(*any);
  EXPECT_TRUE(back.has_value()) << value.dump();
  return *back;
}

TEST(YrsValueMapping, IntegersWithin2To53PassAndNormalise) {
  // Both ends of the integer range, 2^53 and -2^53, pass unchanged. A float with a whole value
  // inside the range becomes an integer: 2.0 gives 2 and -0.0 gives an unsigned 0. Whole floats
  // beyond it, such as 1e300 or 2^53 + 2, stay floats.
  const struct {
    Json in;
    Json out;
  } cases[] = {
      {Json(std::uint64_t{9007199254740992}), Json(std::uint64_t{9007199254740992})},
      {Json(std::int64_t{-9007199254740992}), Json(std::int64_t{-9007199254740992})},
      {Json(2.0), Json(std::uint64_t{2})},
      {Json(-0.0), Json(std::uint64_t{0})},
      {Json(-3.0), Json(std::int64_t{-3})},
      {Json(2.5), Json(2.5)},
      {Json(1e300), Json(1e300)},
      {Json(9007199254740994.0), Json(9007199254740994.0)},
      {parse(R"({"b": [1, 2.0, null, true, "s"], "a": {"x": -1.5}})"),
       parse(R"({"a": {"x": -1.5}, "b": [1, 2, null, true, "s"]})")},
  };
  for (const auto& c : cases) {
    const Json got = round_trip(c.in);
    // Strict equality, since the change from float to integer is the very thing under test.
    EXPECT_TRUE(strict_equal(got, c.out)) << c.in.dump() << " -> " << got.dump();
  }
  EXPECT_TRUE(round_trip(Json(1e300)).is_number_float());
  EXPECT_TRUE(round_trip(Json(-0.0)).is_number_unsigned());
}

TEST(YrsValueMapping, RefusesWhatTheDocumentCannotHold) {
  // 2^53 + 1, the first integer above the range and the first one a double cannot hold exactly.
  auto big = json_to_any(Json(std::uint64_t{9007199254740993}));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, MappingError::Kind::IntegerOutOfRange);
  EXPECT_EQ(message(big.error()),
            "integer 9007199254740993 exceeds the safe f64 range (|v| <= 2^53); needs schema-level string encoding");
  // Wrapping a mapping error in a model error must not change its text.
  EXPECT_EQ(message(ModelError::from(big.error())), message(big.error()));

  auto negative = json_to_any(Json(std::numeric_limits<std::int64_t>::min()));
  ASSERT_FALSE(negative);
  // The detail carries the refused integer in decimal, here -2^63.
  EXPECT_EQ(negative.error().detail, "-9223372036854775808");

  // The first failing member fails the whole value.
  auto nested = json_to_any(parse(R"({"a": [1, 9007199254740995], "b": 1})"));
  ASSERT_FALSE(nested);
  // The error comes from inside an array within an object, and the detail names just the offending
  // number.
  EXPECT_EQ(nested.error().detail, "9007199254740995");

  auto nan = json_to_any(Json(std::nan("")));
  ASSERT_FALSE(nan);
  EXPECT_EQ(message(nan.error()), "non-finite number (NaN/Inf) has no JSON V1 representation");

  // The reading direction: values the document type can hold but JSON cannot. The array is refused
  // because of its second element.
  const crdt::Any unreadable[] = {crdt::Any{crdt::Undefined{}}, crdt::Any{crdt::Bytes{1, 2}},
                                  crdt::Any{std::numeric_limits<double>::infinity()},
                                  crdt::Any{crdt::BigInt{(std::int64_t{1} << 53) + 1}},
                                  crdt::Any{crdt::AnyArray{crdt::Any{1}, crdt::Any{crdt::Undefined{}}}},
                                  crdt::Any{crdt::UnreadableAny{crdt::Error::InvalidUtf8, {0x77, 0x01, 0xff}}},
                                  crdt::Any{crdt::UnreadableAny{crdt::Error::NestingTooDeep, {}}}};
  const char* const kinds[] = {"Undefined", "Buffer", "", "9007199254740993", "Undefined",
                               "it holds a string that is not UTF-8", "it nests deeper than 128 levels"};
  // The two lists are matched by index, so a new value needs its expected detail at the same
  // position. Infinity has an empty one.
  for (std::size_t i = 0; i < std::size(unreadable); ++i) {
    auto read = any_to_json(unreadable[i]);
    ASSERT_FALSE(read) << i;
    EXPECT_EQ(read.error().detail, kinds[i]);
  }
  EXPECT_TRUE(message(MappingError{MappingError::Kind::Unrepresentable, "Buffer"})
                  .ends_with("has no JSON V1 representation: Buffer"));
}

TEST(YrsValueMapping, BigIntegersWithinRangeReadAsIntegers) {
  // Big integers come back as plain ones, negative as signed and positive as unsigned; 2^53 itself
  // is still within the range.
  EXPECT_TRUE(strict_equal(*any_to_json(crdt::Any{crdt::BigInt{-5}}), Json(std::int64_t{-5})));
  EXPECT_TRUE(strict_equal(*any_to_json(crdt::Any{crdt::BigInt{std::int64_t{1} << 53}}),
                           Json(std::uint64_t{1} << 53)));
}

TEST(YrsModelError, MessagesWithTheirValues) {
  using Kind = ModelError::Kind;
  EXPECT_EQ(message(ModelError::of(Kind::MissingEntitiesArray)), "root: missing or non-array \"entities\"");
  EXPECT_EQ(message(ModelError::of(Kind::OpaqueTypeMismatch, "a", "b")),
            "opaque component \"type\" (a) != its components key (b)");
  EXPECT_EQ(message(ModelError::of(Kind::UnexpectedShape, "missing or non-bool `alive`")),
            "unexpected on-Doc shape: missing or non-bool `alive`");
  // 0 lies just below the lower bound of 1.
  EXPECT_EQ(message(ModelError::of(Kind::ClientIdOutOfBand, "0")),
            "client id 0 is outside the reserved CLIENT band [1, 2^52)");
  EXPECT_EQ(message(ModelError::of(Kind::WriterVersionTooOld, "1", "2")), "writer version 1 is below required minimum 2");
}

}  // namespace
}  // namespace varkel_core::yrs_map
