// Rich text as JSON: the stored form both ways and the editor form read.
#include <varkel_plugin_text/blocks_json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <varkel_core/yrs_map/text/legacy_blocks.hpp>
#include <varkel_plugin_text/color.hpp>

namespace varkel_plugin_text::blocks_json {
namespace {

using text_box::BlockKind;
using text_box::SpanStyle;

// Dereferences the parse result unchecked, so the literal has to be valid JSON.
Json stored(std::string_view text) { return *varkel_base::json::parse(text); }
// The value's address, for readers of optional values; valid to the end of the expression.
const Json* at(const Json& value) { return &value; }

std::optional<Rgba> color_of_span(const Json& span) { return parse_spans(Json::array({span}))[0].style.color; }

TEST(StoredColors, ReadTable) {
  const Rgba grey = kDefaultTextColor;
  struct Case {
    const char* json;
    Rgba color;
  };
  // A colour that is present but unreadable falls back to the default, as do nine hex digits,
  // which exceed 32 bits. Short hex is read as a plain number, so "#FF" is 0x0000FF, blue. In an
  // array the first three entries must exist; one that is not a number counts as 0 for a channel
  // and as 1 for alpha.
  for (const auto& [json, color] : std::vector<Case>{
           {"null", grey},
           {"7", grey},
           {"true", grey},
           {R"({"r": 1})", grey},
           {"[1, 0]", grey},
           {R"("#GG0000")", grey},
           {R"("#")", grey},
           {R"("#1FFFFFFFF")", grey},
           {R"("#FF")", {0, 0, 1, 1}},
           {R"("##+ff0000")", {1, 0, 0, 1}},
           {"[1, 0, 0]", {1, 0, 0, 1}},
           {R"([1, 0, 0, "x"])", {1, 0, 0, 1}},
           {R"([0.5, "g", 0, 0.25])", {0.5f, 0, 0, 0.25f}},
           {R"("#FF000080")", {1, 0, 0, 128.0f / 255.0f}},
       }) {
    EXPECT_EQ(color_of_span(Json{{"color", stored(json)}}), color) << json;
  }
  // A missing key differs from a null one: it leaves the span without a colour of its own.
  EXPECT_EQ(color_of_span(Json::object()), std::nullopt);
}

TEST(StoredColors, WrittenTruncatedWithoutAlpha) {
  // Writing cuts instead of rounding: 0.5 * 255 = 127.5 becomes 127, or 7F.
  EXPECT_EQ(color::write_hex({0.5f, 1.0f, 0.0f, 0.5f}), "#7FFF00");
  EXPECT_EQ(color::write_hex({2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f}), "#FF0000");
  // The form with alpha, for records whose readers keep eight digits' alpha: what is read
  // is written back.
  EXPECT_EQ(color::write_hex_with_alpha({0.5f, 1.0f, 0.0f, 0.5f}), "#7FFF007F");
  EXPECT_EQ(color::write_hex_with_alpha({0.5f, 1.0f, 0.0f, 1.0f}), "#7FFF00");
  // Because writing cuts, an alpha read as 128 / 255 must come back to no less than 128, or 80
  // would turn into 7F.
  for (const char* text : {"#00FF0080", "#11223344", "#FFFFFF00"}) {
    EXPECT_EQ(color::write_hex_with_alpha(*color::read_hex(text)), text);
  }
  const auto spans = std::vector{text_box::TextSpan{"x", [] {
                                                      SpanStyle s;
                                                      s.color = Rgba{1, 0, 0, 0.5f};
                                                      return s;
                                                    }()}};
  const Json written = serialize_spans(spans);
  EXPECT_EQ(written[0]["color"], "#FF0000");
  // The alpha of 0.5 is lost in the stored form, so the colour reads back opaque.
  EXPECT_EQ(parse_spans(written)[0].style.color, (Rgba{1, 0, 0, 1}));
}

TEST(StoredSpans, FlagsSizesAndIndents) {
  // The JSON value true sets a flag; the string "true" and the number 1 do not. The bare 5 still
  // yields an empty span, so the spans after it keep their positions.
  const auto spans = parse_spans(stored(R"([{"text": "a", "bold": "true", "italic": 1, "underline": true,
      "fontSize": 12, "fontId": 3}, 5, {"fontSize": null}])"));
  ASSERT_EQ(spans.size(), 3U);
  EXPECT_FALSE(spans[0].style.bold);
  EXPECT_FALSE(spans[0].style.italic);
  EXPECT_TRUE(spans[0].style.underline);
  EXPECT_EQ(spans[0].style.fontSize, 12.0f);
  EXPECT_EQ(spans[0].style.fontId, std::nullopt);
  EXPECT_EQ(spans[1], text_box::TextSpan::plain(""));
  EXPECT_EQ(spans[2].style.fontSize, std::nullopt);

  SpanStyle odd;
  odd.fontSize = std::numeric_limits<float>::quiet_NaN();
  const Json written = serialize_spans({text_box::TextSpan{"n", odd}});
  EXPECT_TRUE(written[0]["fontSize"].is_null());
  EXPECT_EQ(parse_spans(written)[0].style.fontSize, std::nullopt);

  struct Case {
    const char* level;
    std::uint8_t read;
  };
  // The results fit a cut to the low eight bits followed by a cap at 8: 258 - 256 = 2, while 255
  // stays above the cap and gives 8. The fraction, the negative number and the string give 0.
  for (const auto& [level, read] : std::vector<Case>{{"2.0", 0}, {"-1", 0}, {"3", 3}, {"9", 8}, {"255", 8},
                                                     {"258", 2}, {"\"2\"", 0}}) {
    const auto items = parse_list_items(stored(std::string(R"([{"text": "i", "indentLevel": )") + level + "}]"));
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].indentLevel, read) << level;
  }
}

TEST(StoredBlocks, WhatIsKeptAndWhatIsDropped) {
  const auto blocks = parse_blocks(stored(R"([
      {"type": "paragraph", "spans": [], "text": "ignored"},
      {"text": "only text"},
      {"text": ""},
      {"type": "heading", "spans": [{"text": "h"}]},
      {"type": "paragraph"},
      "not an object",
      {"type": "bulletList", "items": []},
      {"type": "numberedList"},
      {"type": "numberedList", "items": [{"indentLevel": 1}, {"spans": []}, {"text": "t"}]}
  ])"));
  // A spans list wins over text even when empty, and a block with text but no type is a paragraph.
  // The heading, the bare paragraph, the string and the two lists without items are dropped.
  ASSERT_EQ(blocks.size(), 4U);
  EXPECT_EQ(blocks[0], text_box::ContentBlock::paragraph_of({}));
  EXPECT_EQ(blocks[1], text_box::ContentBlock::paragraph("only text"));
  EXPECT_EQ(blocks[2], text_box::ContentBlock::paragraph(""));
  ASSERT_EQ(blocks[3].kind, BlockKind::NumberedList);
  // Of the three items the one with neither spans nor text is dropped, its indent with it; an
  // empty spans list is enough to keep an item.
  EXPECT_EQ(blocks[3].items, (std::vector{text_box::ListItem{{}, 0, {}},
                                          text_box::ListItem{{text_box::TextSpan::plain("t")}, 0, {}}}));
}

TEST(StoredBlocks, BlankLinesSurviveWritingAndReading) {
  // The same blank line arises from plain text, from an edit that inserts a break, and from an
  // empty item between two bullets.
  for (auto content : {RichContent::from_plain("a\n\nb"),
                       RichContent::from_plain("a\nb").apply_edit(1, 0, 1, "a\n\nb"),
                       RichContent::from_text_with_spans("\xE2\x80\xA2 a\n\xE2\x80\xA2 \n\xE2\x80\xA2 b", {})}) {
    const Json written = serialize_blocks(content.blocks);
    const RichContent read{parse_blocks(written)};
    EXPECT_EQ(read.to_plain_text(), content.to_plain_text()) << written.dump();
    // Writing what was read must give the same JSON, so repeated saving does not change these
    // documents.
    EXPECT_TRUE(varkel_base::json::strict_equal(serialize_blocks(read.blocks), written));
  }
  EXPECT_EQ(serialize_blocks({text_box::ContentBlock::paragraph_of({})}).dump(),
            R"([{"spans":[{"text":""}],"type":"paragraph"}])");
}

TEST(StoredBlocks, OtherWritersKeysSurviveRoundTripsAndEdits) {
  const Json original = stored(R"([
      {"type": "paragraph", "align": "center", "spans": [{"text": "ab", "link": "https://x"}, {"text": "cd"}]},
      {"type": "bulletList", "listStyle": "dash", "items": [{"spans": [{"text": "i"}], "checked": true,
                                                            "indentLevel": 2}]}
  ])");
  const RichContent content{parse_blocks(original)};
  EXPECT_TRUE(varkel_base::json::strict_equal(serialize_blocks(content.blocks), original));
  // The linked span never merges with its plain neighbour, and keeps its key through an edit.
  EXPECT_EQ(content.blocks[0].spans.size(), 2U);
  // Inserts one byte at offset 1, inside the linked "ab", so X has to join that span and its key.
  const RichContent edited = content.apply_edit(1, 0, 1, "aXbcd\n\xE2\x80\xA2 i");
  const Json rewritten = serialize_blocks(edited.blocks);
  EXPECT_EQ(rewritten[0]["spans"][0], (Json{{"text", "aXb"}, {"link", "https://x"}}));
  EXPECT_EQ(rewritten[0]["spans"][1], (Json{{"text", "cd"}}));
}

// Whatever this client writes, the shared document's stricter reader takes.
TEST(StoredBlocks, TheDocumentReaderAcceptsEveryWrittenForm) {
  std::vector<RichContent> contents{RichContent{}, RichContent::from_plain("a\n\nb"),
                                    RichContent{parse_blocks(stored(R"([{"type": "bulletList", "items": [
                                        {"text": "x", "indentLevel": 300}, {"spans": []}]}])"))}};
  RichContent styled = RichContent::from_text_with_spans("1. x\n2. y\nz", {});
  // Bytes 0 to 9 cover both numbered items with their markers and leave "z" uncoloured.
  styled.set_color_in_range(0, 9, Rgba{1, 0.5f, 0, 1});
  contents.push_back(styled);
  for (const auto& content : contents) {
    const Json written = serialize_blocks(content.blocks);
    EXPECT_TRUE(varkel_core::yrs_map::text::parse_legacy_blocks(&written).has_value()) << written.dump();
  }
}

TEST(EditorForm, SpansColoursAndBlocks) {
  // The editor nests styles under "style". A fontSize there wins, 20 over 9; the outer one fills
  // in when the key is absent, but not when it is unreadable, as with "big".
  const auto spans = parse_spans_json(at(stored(R"([
      {"text": "a", "style": {"bold": true, "color": [1, 0, 0], "bgColor": "#FF0000", "fontSize": 20}, "fontSize": 9},
      {"text": "b", "fontSize": 11, "style": {"italic": "yes"}},
      {"text": "c", "fontSize": 11, "style": {"fontSize": "big"}},
      {"text": 5}
  ])")));
  ASSERT_EQ(spans.size(), 4U);
  EXPECT_TRUE(spans[0].style.bold);
  EXPECT_EQ(spans[0].style.color, (Rgba{1, 0, 0, 1}));
  // Here a colour has to be an array: the hex string gives none.
  EXPECT_EQ(spans[0].style.bgColor, std::nullopt);
  EXPECT_EQ(spans[0].style.fontSize, 20.0f);
  EXPECT_FALSE(spans[1].style.italic);
  EXPECT_EQ(spans[1].style.fontSize, 11.0f);
  EXPECT_EQ(spans[2].style.fontSize, std::nullopt);
  EXPECT_EQ(spans[3], text_box::TextSpan::plain(""));
  // Stricter than the stored form, where a bad channel counts as 0: here it voids the whole
  // colour, though a bad alpha still gives 1.
  EXPECT_EQ(parse_color_json(at(stored(R"([1, 0, "b"])"))), std::nullopt);
  EXPECT_EQ(parse_color_json(at(stored(R"([0, 1, 0, "a"])"))), (Rgba{0, 1, 0, 1}));

  const auto content = parse_editor_blocks(at(stored(R"([{"type": "quote"},
      {"type": "bulletList", "items": [{"spans": [{"text": "i"}], "indentLevel": 3}]}, {"type": "numberedList"}])")));
  ASSERT_EQ(content.blocks.size(), 3U);
  // An unknown type turns into an empty paragraph instead of being dropped, the indent is ignored,
  // and a list without items gets one empty item.
  EXPECT_EQ(content.blocks[0], text_box::ContentBlock::paragraph(""));
  EXPECT_EQ(content.blocks[1].items[0].indentLevel, 0);
  EXPECT_EQ(content.blocks[2].items, (std::vector{text_box::ListItem{{text_box::TextSpan::plain("")}, 0, {}}}));
  EXPECT_EQ(parse_editor_blocks(at(stored("[]"))).blocks, (std::vector{text_box::ContentBlock::paragraph("")}));
}

}  // namespace
}  // namespace varkel_plugin_text::blocks_json
