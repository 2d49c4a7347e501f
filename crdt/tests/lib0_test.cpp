/*
 * Pins down the byte encoding of integers, strings and dynamic values, through round trips and
 * against fixed hex. The value tests go through two helpers: any_hex writes a value with an
 * Encoder, and read_hex turns hex into bytes and reads one value with a Decoder. Comparing hex
 * also tells apart what equality hides, such as negative zero, and lets NaN be compared at all.
 * Malformed input must come back as an Error, while a well-formed value that cannot be read is
 * kept as its raw bytes and counts as a success.
 */
#include "encoding/lib0.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "encoding/any.hpp"
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

using test::from_hex;
using test::to_hex;

std::string any_hex(const Any& value) {
  lib0::Encoder encoder;
  write_any(encoder, value);
  return to_hex(encoder.bytes());
}

// Reads a single value and ignores what follows it; a test that cares about leftover bytes needs
// its own Decoder and at_end.
std::expected<Any, Error> read_hex(std::string_view hex) {
  const auto bytes = from_hex(hex);
  lib0::Decoder decoder(bytes);
  return read_any(decoder);
}

TEST(Lib0Integers, UnsignedAndSignedRoundTrip) {
  // 127 is the largest value that fits one group of seven bits and 128 the first to need two; 2^53
  // - 1 is the largest the reader accepts.
  const std::uint64_t unsigned_cases[] = {0, 1, 127, 128, 300, 0xffffffffULL, (1ULL << 53) - 1};
  for (const auto value : unsigned_cases) {
    lib0::Encoder encoder;
    encoder.write_var_uint(value);
    lib0::Decoder decoder(encoder.bytes());
    EXPECT_EQ(decoder.read_var_uint().value(), value);
    EXPECT_TRUE(decoder.at_end());
  }
  const double signed_cases[] = {0.0, -0.0, 1.0, -1.0, 63.0, -64.0, 2147483647.0, -2147483647.0,
                                 9007199254740991.0, -9007199254740991.0};
  for (const auto value : signed_cases) {
    lib0::Encoder encoder;
    encoder.write_var_int(value);
    lib0::Decoder decoder(encoder.bytes());
    const double back = decoder.read_var_int().value();
    EXPECT_EQ(back, value);
    // -0.0 == 0.0 is true, so only the sign bit shows whether negative zero survived the trip.
    EXPECT_EQ(std::signbit(back), std::signbit(value)) << value;
  }
  // The sign is a bit of its own, 0x40 in the first byte, so a zero magnitude can still carry it.
  lib0::Encoder negative_zero;
  negative_zero.write_var_int(-0.0);
  EXPECT_EQ(to_hex(negative_zero.bytes()), "40");
}

TEST(Lib0Integers, RefusesWhatPeersCannotHold) {
  struct Case {
    const char* hex;
    Error error;
  };
  // Each byte gives seven bits, lowest group first, and its top bit says that another follows.
  // Seven ff bytes fill bits 0 to 48 and still expect more; a last byte of 0x10 then adds 16 *
  // 2^49 = 2^53, one past the limit.
  const Case unsigned_cases[] = {
      {"", Error::UnexpectedEnd},
      {"80", Error::UnexpectedEnd},
      {"ffffffffffffff", Error::UnexpectedEnd},
      {"ffffffffffffff10", Error::IntegerOutOfRange},  // 2^53
      {"ffffffffffffff8f01", Error::IntegerOutOfRange},
  };
  for (const auto& c : unsigned_cases) {
    const auto bytes = from_hex(c.hex);
    lib0::Decoder decoder(bytes);
    const auto value = decoder.read_var_uint();
    ASSERT_FALSE(value.has_value()) << c.hex;
    EXPECT_EQ(value.error(), c.error) << c.hex;
  }
  // The largest value that fits reads back.
  const auto top = from_hex("ffffffffffffff0f");
  // Here the last byte 0x0f adds 15 * 2^49 to the 2^49 - 1 below it, which makes 2^53 - 1. Writer
  // and reader are both held to these bytes.
  lib0::Encoder encoder;
  encoder.write_var_uint((1ULL << 53) - 1);
  EXPECT_EQ(to_hex(encoder.bytes()), "ffffffffffffff0f");
  lib0::Decoder decoder(top);
  EXPECT_EQ(decoder.read_var_uint().value(), (1ULL << 53) - 1);

  // The first byte of a signed integer has room for only six bits beside the sign, so these eight
  // bytes carry 6 + 7 * 7 = 55 set bits: a magnitude of 2^55 - 1.
  const auto too_big = from_hex("ffffffffffffff7f");
  lib0::Decoder signed_decoder(too_big);
  EXPECT_EQ(signed_decoder.read_var_int().error(), Error::IntegerOutOfRange);
}

TEST(Lib0Strings, Utf8IsCheckedStrictly) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},           {"\xc3\xa9", true},          {"\xf0\x9f\x98\x80", true},
      {"\xef\xbb\xbf", true},    {"\xff", false},             {"\xc0\xaf", false},  // overlong
      {"\xed\xa0\x80", false},   {"\xf4\x90\x80\x80", false},  // surrogate, beyond U+10FFFF
      {"\xe2\x82", false},       {"\xe0\x80\x80", false},
      // Past a run of ASCII long enough to be read a word at a time.
      {"abcdefghij\xc3\xa9klmnopqrstuvw", true}, {"abcdefghijklmnop\xff", false},
      {"abcdefghijklmnop\xe2\x82", false},
  };
  // The failure message shows the bytes as hex because half of these texts are not printable
  // UTF-8.
  for (const auto& c : cases) EXPECT_EQ(lib0::is_utf8(c.text), c.valid) << to_hex(std::vector<std::uint8_t>(c.text, c.text + std::strlen(c.text)));

  // A length of 2, then the bytes ff and 41: the string is complete, so the fault reported is its
  // encoding.
  const auto invalid = from_hex("02ff41");
  lib0::Decoder decoder(invalid);
  EXPECT_EQ(decoder.read_string().error(), Error::InvalidUtf8);
  // A length of 5 with one byte present: here the end of input is the fault.
  const auto short_string = from_hex("0561");
  lib0::Decoder truncated(short_string);
  EXPECT_EQ(truncated.read_string().error(), Error::UnexpectedEnd);
}

TEST(Lib0Strings, Utf16KeepsPairsAndReplacesLoneSurrogates) {
  // The emoji takes four bytes in UTF-8 and two units in UTF-16, a surrogate pair.
  EXPECT_EQ(lib0::to_utf16("a\xf0\x9f\x98\x80"), std::u16string(u"a\U0001F600"));
  EXPECT_EQ(lib0::to_utf16("abcdefghij\xc3\xa9klmnopqrstuvw\xf0\x9f\x98\x80"),
            std::u16string(u"abcdefghij\u00e9klmnopqrstuvw\U0001F600"));
  EXPECT_EQ(lib0::to_utf8(u"a\U0001F600"), "a\xf0\x9f\x98\x80");
  // Half a pair has no UTF-8 form, so it turns into U+FFFD, the bytes ef bf bd.
  EXPECT_EQ(lib0::to_utf8(std::u16string(1, char16_t{0xd83d})), "\xef\xbf\xbd");
}

// The length is counted a word at a time: characters of every width, at every position
// within a word and across the word's edge, count as the text they give.
TEST(Lib0Strings, Utf16LengthCountsUnitsOfEveryWidth) {
  const std::string characters[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x7f"};
  // Leads of 0 to 8 bytes shift the text through each offset of an eight-byte word and one beyond.
  for (std::size_t lead = 0; lead < 9; ++lead) {
    for (const auto& character : characters) {
      std::string text(lead, 'x');
      for (const auto& other : characters) text += character + other + character;
      // The count is checked against the length of the real conversion, so the two must agree on
      // how many units a character takes.
      EXPECT_EQ(lib0::utf16_length(text), lib0::to_utf16(text).size()) << lead << " " << character;
    }
  }
}

TEST(AnyEncoding, NumbersTakeTheNarrowestExactTag) {
  struct Case {
    double value;
    const char* hex;
  };
  // Tag 7d holds an integer, 7c a 32-bit float and 7b a 64-bit one. 2147483647 is still written as
  // an integer; one more goes to 7c because a power of two is exact there. 0.1 is not exact in 32
  // bits and 1e300 is out of their range, so both need 7b.
  const Case cases[] = {
      {3, "7d03"},
      {3.5, "7c40600000"},
      {0.1, "7b3fb999999999999a"},
      {-0.0, "7d40"},
      {-1, "7d41"},
      {2147483647, "7dbfffffff0f"},
      {2147483648.0, "7c4f000000"},
      {9007199254740992.0, "7c5a000000"},
      {std::numeric_limits<double>::infinity(), "7c7f800000"},
      {-std::numeric_limits<double>::infinity(), "7cff800000"},
      {std::numeric_limits<double>::quiet_NaN(), "7b7ff8000000000000"},
      {1e300, "7b7e37e43c8800759c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(any_hex(Any{c.value}), c.hex) << c.value;
    const auto back = read_hex(c.hex).value();
    // Compared as bytes, since NaN does not equal itself and -0.0 would pass for 0.
    EXPECT_EQ(any_hex(back), c.hex);
  }
}

TEST(AnyEncoding, EveryTagRoundTrips) {
  // Undefined, Any{}, and null, Any{nullptr}, are separate values with separate tags, 7f and 7e,
  // and must not merge on the way through.
  const Any value{AnyArray{Any{}, Any{nullptr}, Any{true}, Any{false}, Any{"x"}, Any{BigInt{-10}},
                           Any{Bytes{1, 2}}, Any{AnyObject{{"k", Any{1}}}}, Any{1.5}}};
  const std::string hex = any_hex(value);
  EXPECT_EQ(hex, "75097f7e7879770178" "7afffffffffffffff6" "7402010276" "01016b7d01" "7c3fc00000");
  EXPECT_EQ(read_hex(hex).value(), value);
}

TEST(AnyEncoding, ObjectsKeepThePeersKeyOrder) {
  // Array-index keys first in ascending order, the rest in insertion order; a repeated key
  // keeps its place; "__proto__" is dropped.
  AnyObject object;
  // 4294967294, 2^32 - 2, is the largest array index, so 4294967295 counts as an ordinary key. So
  // does "01", which is not how the number 1 is spelled.
  for (const char* key : {"b", "10", "a", "2", "01", "4294967295", "4294967294", "__proto__"}) {
    object.set(key, Any{1});
  }
  object.set("b", Any{2});
  std::vector<std::string> keys;
  for (const auto& member : object.members()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"2", "10", "4294967294", "b", "a", "01", "4294967295"}));

  // The same holds when read: {"a":1,"b":2,"a":3} reads as {"a":3,"b":2}.
  const auto read = read_hex("760301617d0101627d0201617d03").value();
  EXPECT_EQ(any_hex(read), "760201617d0301627d02");

  // So among more members than are looked through one by one: "k3" again, last.
  const auto member = [](int i, int value) {
    const std::string key = "k" + std::to_string(i);
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(key.size())};
    bytes.insert(bytes.end(), key.begin(), key.end());
    // The value has to stay below 64 to fit the single integer byte written here.
    bytes.insert(bytes.end(), {0x7d, static_cast<std::uint8_t>(value)});
    return crdt::test::to_hex(bytes);
  };
  // The counts are hex: 0x12 announces 18 members, 17 distinct ones and the repeat, and 0x11 the
  // 17 that remain.
  std::string many = "7612";
  std::string kept = "7611";
  for (int i = 0; i < 17; ++i) {
    many += member(i, i);
    // The repeated "k3" must take over the new value, 50, in its old fourth place.
    kept += member(i, i == 3 ? 50 : i);
  }
  EXPECT_EQ(any_hex(read_hex(many + member(3, 50)).value()), kept);
}

// Arrays nested `levels` deep around a null, then the given tail.
std::string nested_hex(int levels, std::string_view tail = "7e") {
  std::string hex;
  for (int i = 0; i < levels; ++i) hex += "7501";
  return hex + std::string(tail);
}

TEST(AnyEncoding, MalformedInputGivesErrors) {
  struct Case {
    std::string hex;
    Error error;
  };
  // Malformed input outranks an unreadable value: in the last case the first element is a string
  // that is not UTF-8, but the second is missing, so the whole read fails.
  const Case cases[] = {
      {"73", Error::UnknownAnyTag},
      {"75057d01", Error::UnexpectedEnd},          // five elements announced, one present
      {"75ffffffff0f", Error::UnexpectedEnd},      // a count no input could hold
      {"7c4060", Error::UnexpectedEnd},
      // Malformed beyond where reading stopped: the value is stepped over to its end.
      {nested_hex(200, "73"), Error::UnknownAnyTag},
      {nested_hex(200, ""), Error::UnexpectedEnd},
      {"75027702ff41", Error::UnexpectedEnd},
  };
  for (const auto& c : cases) {
    const auto value = read_hex(c.hex);
    // The hex of a nested case runs to hundreds of digits, so messages show only its start.
    ASSERT_FALSE(value.has_value()) << c.hex.substr(0, 20);
    EXPECT_EQ(value.error(), c.error) << c.hex.substr(0, 20);
  }
}

// A value nested deeper than we read, or holding a string that is not UTF-8, reads as unread,
// keeps its bytes and writes them back, however deep it nests.
TEST(AnyEncoding, ValuesNotReadKeepTheirBytes) {
  struct Case {
    std::string hex;
    Error reason;
  };
  // One bad part makes the whole outer value unread: an object with a single invalid string is
  // kept as bytes, its good members included.
  const Case cases[] = {
      {nested_hex(static_cast<int>(kMaxAnyDepth) + 1), Error::NestingTooDeep},
      {nested_hex(200000), Error::NestingTooDeep},  // stepped over without recursion
      {"7702ff41", Error::InvalidUtf8},
      {"7603" "01617d01" "0162" "7702ff41" "01637d03", Error::InvalidUtf8},  // one member of an object
      {"760102ff417e", Error::InvalidUtf8},                                 // a key
      {"7502" "7702c328" + nested_hex(300), Error::InvalidUtf8},            // the first reason met
  };
  for (const auto& c : cases) {
    const auto bytes = from_hex(c.hex);
    lib0::Decoder decoder(bytes);
    const auto value = read_any(decoder);
    ASSERT_TRUE(value.has_value()) << c.hex.substr(0, 20) << ": " << message(value.error());
    // The reader must have stepped over the entire value, or whatever follows it in an update
    // would be read from the wrong place.
    EXPECT_TRUE(decoder.at_end());
    const auto* unread = value->get_if<UnreadableAny>();
    ASSERT_NE(unread, nullptr) << c.hex.substr(0, 20);
    EXPECT_EQ(unread->reason, c.reason) << c.hex.substr(0, 20);
    EXPECT_EQ(any_hex(*value), c.hex);
    // JSON has no form for an unread value, so both conversions give null; only write_any brings
    // the content back.
    EXPECT_EQ(to_json(*value), nullptr);
    EXPECT_EQ(stringify(*value), "null");
  }
  // The deepest value read: kMaxAnyDepth arrays.
  const auto deepest = read_hex(nested_hex(static_cast<int>(kMaxAnyDepth))).value();
  // Together with the first case above, this fixes the limit exactly: kMaxAnyDepth arrays are read
  // and one more is not.
  EXPECT_TRUE(deepest.is<AnyArray>());
  EXPECT_EQ(any_hex(deepest), nested_hex(static_cast<int>(kMaxAnyDepth)));
}

TEST(AnyJson, ParsesDepthLimitedAndConverts) {
  const auto value = parse_json(R"({"b":[1,2.5,"x",null,true],"a":{}})").value();
  // The input has "b" first, but nlohmann::json sorts object keys, so "a" leads in the dump.
  EXPECT_EQ(to_json(value).dump(), R"({"a":{},"b":[1,2.5,"x",null,true]})");
  EXPECT_EQ(parse_json("{").error(), Error::InvalidJson);
  EXPECT_EQ(parse_json("undefined").error(), Error::InvalidJson);
  // These brackets are never closed either; the depth limit has to be what stops the parse.
  EXPECT_EQ(parse_json(std::string(10000, '[')).error(), Error::NestingTooDeep);

  EXPECT_EQ(to_json(Any{-0.0}).dump(), "0");
  // Whole numbers convert to JSON integers; as a double, nlohmann::json would print 2.0.
  EXPECT_EQ(to_json(Any{2.0}).dump(), "2");
  EXPECT_EQ(to_json(Any{std::numeric_limits<double>::quiet_NaN()}).dump(), "null");
  EXPECT_EQ(to_json(Any{}).dump(), "null");
  EXPECT_EQ(to_json(Any{BigInt{-5}}).dump(), "-5");
  EXPECT_EQ(to_json(Any{Bytes{0, 255}}).dump(), "[0,255]");
}

}  // namespace
}  // namespace crdt
