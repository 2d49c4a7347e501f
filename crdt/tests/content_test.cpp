// Content is cut where items split and joined where they merge back: every cut of every
// kind of values, rejoined, gives what was there, whether the values were held in place or
// on the heap.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "structs/content.hpp"
#include "encoding/any.hpp"
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

std::u16string units_of(const Content& content) {
  std::u16string units;
  std::get<StringContent>(content).text.append_to(units);
  return units;
}

std::vector<Any> values_of(const AnyContent& content) {
  std::vector<Any> out;
  for (std::size_t i = 0; i < content.values.size(); ++i) out.push_back(content.values[i]);
  return out;
}

TEST(Content, AnyValuesCutAndRejoinedAtEveryOffset) {
  const std::vector<std::vector<Any>> cases = {
      {Any(1.5), Any(true)},
      {Any(nullptr), Any(Undefined{}), Any(false)},
      {Any("text"), Any(2), Any(AnyArray{Any(3)}), Any(nullptr), Any(false)},
      {Any(0.25), Any(std::string(40, 'x')), Any(AnyObject{{"k", Any(1)}}), Any(7), Any(8), Any(9)},
      // A first string held in place or on the heap, at the lengths either side of the room.
      {Any(std::string(14, 'a')), Any(std::string(15, 'b')), Any(""), Any(std::string(40, 'c'))},
      {Any(std::string(15, 'd')), Any(1), Any(std::string(14, 'e'))},
  };
  for (const auto& values : cases) {
    for (std::size_t offset = 1; offset < values.size(); ++offset) {
      AnyContent content;
      for (const Any& value : values) content.values.push_back(value);
      Content whole = content;
      Content tail = split_content(whole, offset);
      const auto& head = std::get<AnyContent>(whole);
      EXPECT_EQ(values_of(head), std::vector<Any>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(offset)));
      EXPECT_EQ(values_of(std::get<AnyContent>(tail)),
                std::vector<Any>(values.begin() + static_cast<std::ptrdiff_t>(offset), values.end()));
      ASSERT_TRUE(merge_content(whole, tail));
      EXPECT_EQ(values_of(std::get<AnyContent>(whole)), values);
      EXPECT_EQ(content_length(whole), values.size());
    }
  }
}

TEST(Content, AnArrayOrObjectReadAloneIsWrittenAndReadBackUnchanged) {
  // Kept in its encoding: it reads back equal, is written back byte for byte, and joins
  // other values as they come.
  const Any values[] = {
      Any(AnyObject{{"x", Any(1)}, {"y", Any(-0.0)}, {"name", Any(std::string(40, 'n'))}}),
      Any(AnyArray{Any(0.1), Any(1.5), Any(nullptr), Any(BigInt{1} ), Any(AnyArray{})}),
      Any(AnyObject{{"2", Any(AnyObject{{"deep", Any(AnyArray{Any(true)})}})}, {"1", Any(Bytes{1, 2})}}),
  };
  for (const Any& value : values) {
    AnyContent content;
    content.values.push_back(value);
    lib0::Encoder encoder;
    write_content(encoder, content, 0);
    lib0::Decoder decoder(encoder.bytes());
    Content read = DeletedContent{};
    ASSERT_TRUE(read_content(decoder, wire::ContentRef::Any, read).has_value());
    EXPECT_EQ(values_of(std::get<AnyContent>(read)), std::vector<Any>{value});
    lib0::Encoder again;
    write_content(again, read, 0);
    EXPECT_EQ(again.bytes(), encoder.bytes());
    Content copied = read;
    Content more = AnyContent{};
    std::get<AnyContent>(more).values.push_back(Any(7));
    ASSERT_TRUE(merge_content(copied, more));
    EXPECT_EQ(values_of(std::get<AnyContent>(copied)), (std::vector<Any>{value, Any(7)}));
    EXPECT_EQ(values_of(std::get<AnyContent>(read)), std::vector<Any>{value});
  }
}

// A lone array or object read from an update is kept as the bytes it came in only where
// writing the value read gives those bytes again; elsewhere it is written as read.
TEST(Content, AnArrayOrObjectReadAloneKeepsItsBytesOnlyAsWritten) {
  struct Case {
    std::string hex;
    bool as_written;
  };
  const Case cases[] = {
      {"7602" "01617d01" "01627d02", true},                    // {"a":1,"b":2}
      {"7503" "7d7f" "7c3fc00000" "7e", true},                 // [-63,1.5,null]
      {"7601" "0178" "7502" "7b3fb999999999999a" "7a0000000000000001", true},
      {"7502" "74020102" "7700", true},                        // bytes, an empty string
      {"758100" "7e", false},                                  // a count in two bytes
      {"7501" "7d8100", false},                                // an integer in two bytes
      {"7501" "77810061", false},                              // a length in two bytes
      {"7501" "7d8080808010", false},                          // 2^31, past the integers' tag
      {"7501" "7b4000000000000000", false},                    // 2.0 in 64 bits
      {"7501" "7c40000000", false},                            // 2.0 in 32 bits
      {"7501" "7b3ff8000000000000", false},                    // 1.5 in 64 bits
      {"7602" "01617d01" "01617d02", false},                   // a repeated key
      {"7601" "095f5f70726f746f5f5f" "7d01", false},           // "__proto__"
      {"7602" "01627d01" "01317d02", false},                   // an array index after a key
      {"7501" "7601" "01617501" "7b4000000000000000", false},  // deep inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const auto value = test::from_hex(c.hex);
    lib0::Decoder any_decoder(value);
    lib0::Encoder written;
    write_any(written, read_any(any_decoder).value());
    EXPECT_EQ(written.bytes() == value, c.as_written);

    lib0::Decoder decoder(value);
    const auto kept = read_as_written(decoder);
    EXPECT_EQ(kept.has_value(), c.as_written);
    EXPECT_EQ(decoder.remaining(), c.as_written ? 0 : value.size());

    std::vector<std::uint8_t> update{1};
    update.insert(update.end(), value.begin(), value.end());
    lib0::Decoder content_decoder(update);
    Content read = DeletedContent{};
    ASSERT_TRUE(read_content(content_decoder, wire::ContentRef::Any, read).has_value());
    EXPECT_TRUE(content_decoder.at_end());
    lib0::Encoder again;
    write_content(again, read, 0);
    std::vector<std::uint8_t> expected{1};
    expected.insert(expected.end(), written.bytes().begin(), written.bytes().end());
    EXPECT_EQ(test::to_hex(again.bytes()), test::to_hex(expected));
  }
}

TEST(Content, TextCutAndRejoinedAcrossTheRoomHeldInPlace) {
  // Lengths on both sides of the few units held in place, and a pair cut in half.
  const std::u16string texts[] = {u"ab", u"abcd", u"abcde", u"abcdefghijklmnopq", u"a\U0001F600bcdef"};
  for (const std::u16string& text : texts) {
    for (std::size_t offset = 1; offset < text.size(); ++offset) {
      Content whole = StringContent{TextUnits(text)};
      Content tail = split_content(whole, offset);
      const std::u16string head_text = units_of(whole);
      const std::u16string tail_text = units_of(tail);
      std::u16string expected_head = text.substr(0, offset);
      std::u16string expected_tail = text.substr(offset);
      if (text[offset - 1] >= 0xd800 && text[offset - 1] <= 0xdbff) {
        expected_head.back() = u'\ufffd';
        expected_tail.front() = u'\ufffd';
      }
      EXPECT_EQ(head_text, expected_head);
      EXPECT_EQ(tail_text, expected_tail);
      ASSERT_TRUE(merge_content(whole, tail));
      EXPECT_EQ(units_of(whole), expected_head + expected_tail);
    }
  }
}

TEST(Content, FormatMarksInPlaceOrOnTheHeapWrittenReadAndCopied) {
  // Key and value together at, below and above the room held in place.
  const std::pair<std::string, std::string> marks[] = {
      {"bold", "true"}, {"color", "\"#ff0000\""}, {"color", "\"#ff00000\""}, {"", "null"},
      {"font", R"({"family":"serif","size":12})"}, {std::string(300, 'k'), "1"}};
  for (const auto& [key, json] : marks) {
    const Content written = FormatContent(key, json);
    lib0::Encoder encoder;
    write_content(encoder, written, 0);
    lib0::Decoder decoder(encoder.bytes());
    Content read = DeletedContent{};
    ASSERT_TRUE(read_content(decoder, wire::ContentRef::Format, read).has_value()) << key;
    Content copied = read;
    Content moved = std::move(read);
    for (const Content* content : {&written, static_cast<const Content*>(&copied), static_cast<const Content*>(&moved)}) {
      const auto& mark = std::get<FormatContent>(*content);
      EXPECT_EQ(mark.key(), key);
      EXPECT_EQ(mark.json(), json);
      EXPECT_EQ(content_length(*content), 1U);
      EXPECT_FALSE(is_countable(*content));
    }
  }
}

}  // namespace
}  // namespace crdt
