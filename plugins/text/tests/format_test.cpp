// Formatting commands on one text box in each of its three modes, the options object the
// toolbar reads, and the text descriptor that applies both to a selection.
#include <varkel_plugin_text/descriptor.hpp>
#include <varkel_plugin_text/format.hpp>
#include <varkel_plugin_text/ui_json.hpp>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>

#include "test_fonts.hpp"

namespace varkel_plugin_text {
namespace {

using components::TextBoxContent;
using format::apply_format_command;
using text_box::BlockKind;
using text_box::ContentBlock;
using text_box::ListItem;
using text_box::RichContent;
using text_box::SpanStyle;
using text_box::TextSpan;
using varkel_base::json::Json;

SpanStyle bold_style() {
  SpanStyle s;
  s.bold = true;
  return s;
}

// "ab" bold then "cd" plain.
TextBoxContent two_spans() {
  TextBoxContent box(100.0f);
  // The bold span covers bytes 0 to 2 and the plain one 2 to 4. The selections and style positions
  // in the tests below count in these offsets.
  box.content.blocks = {ContentBlock::paragraph_of({TextSpan::with_style("ab", bold_style()), TextSpan::plain("cd")})};
  return box;
}

// Works on its own copy of the box and sets the selection as given, without clamping, so a test
// can pass an index beyond the text.
TextBoxContent editing(TextBoxContent box, std::size_t anchor, std::size_t focus) {
  box.isEditing = true;
  box.selection = {{anchor, true}, {focus, true}};
  return box;
}

// A null argument is passed on as a null pointer, meaning no options at all. An object holding a
// null value, such as a null colour, still reaches the command as an argument.
bool run(TextBoxContent& box, std::string_view command, const Json& argument = nullptr) {
  return apply_format_command(box, command, argument.is_null() ? nullptr : &argument);
}

// Gives one flag per styled run, so the length of the list also shows whether runs were merged or
// split.
std::vector<bool> bold_flags(const TextBoxContent& box) {
  std::vector<bool> out;
  for (const auto& r : box.content.styled_spans_with_ranges()) out.push_back(r.style.bold);
  return out;
}

TEST(Format, FlagsInTheirThreeModes) {
  // Range over bold and plain: the whole range becomes bold.
  TextBoxContent range = editing(two_spans(), 1, 3);
  ASSERT_TRUE(run(range, "bold"));
  EXPECT_EQ(range.content.to_plain_text(), "abcd");
  // The new bold part joins the bold "ab", leaving "abc" bold and "d" plain.
  EXPECT_EQ(bold_flags(range), (std::vector<bool>{true, false}));
  EXPECT_EQ(range.content.styled_spans_with_ranges()[0].end, 3u);
  // All bold now: the range clears it.
  ASSERT_TRUE(run(range, "bold"));
  // Now only "a" is bold and "bcd" is plain. The flags look the same as before, so it is the end
  // of the first run, 1 instead of 3, that shows the change.
  EXPECT_EQ(bold_flags(range), (std::vector<bool>{true, false}));
  EXPECT_EQ(range.content.styled_spans_with_ranges()[0].end, 1u);

  // A collapsed caret flips only the pending style.
  TextBoxContent pending = editing(two_spans(), 1, 1);
  // Cleared first, so the check below proves that the command itself asks for a new layout.
  pending.needsLayout = false;
  ASSERT_TRUE(run(pending, "bold"));
  EXPECT_EQ(pending.content, two_spans().content);
  ASSERT_TRUE(pending.pendingStyle);
  // The pending style starts from the text at the caret, which is bold here, so flipping it turns
  // bold off.
  EXPECT_FALSE(pending.pendingStyle->bold);
  EXPECT_TRUE(pending.needsLayout);

  TextBoxContent whole = two_spans();
  ASSERT_TRUE(run(whole, "bold"));
  // Outside editing the command covers the whole text. A mixed box becomes bold throughout, just
  // as a mixed range does.
  EXPECT_EQ(bold_flags(whole), (std::vector<bool>{true, true}));
  EXPECT_FALSE(run(whole, "shout"));
}

TEST(Format, FontsSizesAndBoxSettings) {
  TextBoxContent range = editing(two_spans(), 0, 2);
  ASSERT_TRUE(run(range, "font", {{"fontId", "serif"}}));
  // Changing the font of a range also sets the font of the box itself.
  EXPECT_EQ(range.fontId, "serif");
  EXPECT_EQ(range.content.get_style_at_position(1).fontId, "serif");
  EXPECT_FALSE(run(range, "font", {{"fontId", 3}}));

  SpanStyle sized;
  sized.fontSize = 30.0f;
  TextBoxContent caret(100.0f);
  caret.content.blocks = {ContentBlock::paragraph_of({TextSpan::with_style("ab", sized)})};
  caret = editing(std::move(caret), 1, 1);
  caret.autoFit = text_box::AutoFitMode::ShrinkToFit;
  // At a caret the size goes to the box, and automatic fitting is switched off along with it.
  ASSERT_TRUE(run(caret, "fontSize", {{"size", 20}}));
  EXPECT_EQ(caret.baseFontSize, 20.0f);
  EXPECT_EQ(caret.fontSize, 20.0f);
  EXPECT_EQ(caret.autoFit, text_box::AutoFitMode::None);
  EXPECT_EQ(caret.content.get_style_at_position(1).fontSize, 30.0f);  // span sizes kept
  // The base scope also clears the sizes held by spans, so the whole text follows the new base
  // size.
  ASSERT_TRUE(run(caret, "fontSize", {{"size", 24}, {"scope", "base"}}));
  EXPECT_FALSE(caret.content.get_style_at_position(1).fontSize);
  EXPECT_FALSE(run(caret, "fontSize", {{"size", "big"}}));

  TextBoxContent box(100.0f);
  // Line heights are limited to the range 0.8 to 3: 0.1 is raised, 9 is lowered and 1.5 passes
  // through.
  const std::vector<std::pair<Json, float>> heights{{{{"value", 0.1}}, 0.8f}, {{{"value", 9}}, 3.0f}, {{{"value", 1.5}}, 1.5f}};
  for (const auto& [argument, expected] : heights) {
    ASSERT_TRUE(run(box, "lineHeight", argument));
    EXPECT_FLOAT_EQ(box.lineHeight, expected);
  }
  ASSERT_TRUE(run(box, "alignment", {{"value", "right"}}));
  ASSERT_TRUE(run(box, "verticalAlign", {{"value", "center"}}));
  EXPECT_EQ(box.alignment, text_box::TextAlignment::Right);
  EXPECT_EQ(box.verticalAlign, text_box::VerticalAlign::Center);
  EXPECT_FALSE(run(box, "alignment"));
  ASSERT_TRUE(run(box, "textRotation", {{"value", 90}}));
  // The command takes degrees while the box stores radians.
  EXPECT_NEAR(box.textRotation, std::numbers::pi / 2.0, 1e-6);
  // The box already has this rotation, so the command reports false.
  EXPECT_FALSE(run(box, "textRotation", {{"value", 90}}));
}

TEST(Format, Colours) {
  TextBoxContent whole = two_spans();
  ASSERT_TRUE(run(whole, "textColor", {{"color", {1, 0, 0, 1}}}));
  EXPECT_EQ(whole.color, (text_box::Rgba{1, 0, 0, 1}));
  // The colour goes to the spans as well as the box, so the text shows it whatever the spans held
  // before.
  EXPECT_EQ(whole.content.get_style_at_position(3).color, (text_box::Rgba{1, 0, 0, 1}));
  // A null colour is a valid reset: the box returns to the default and the spans lose their own
  // colour.
  ASSERT_TRUE(run(whole, "textColor", {{"color", nullptr}}));
  EXPECT_EQ(whole.color, components::kDefaultColor);
  EXPECT_FALSE(whole.content.get_style_at_position(3).color);
  // A colour needs four channels; an array of three is refused.
  EXPECT_FALSE(run(whole, "textColor", {{"color", {1, 0, 0}}}));
  EXPECT_FALSE(run(whole, "bgColor", Json::object()));
  // Non-numeric channels: 0 for a colour channel, 1 for alpha.
  ASSERT_TRUE(run(whole, "fillColor", {{"color", {"x", 1, 1, "y"}}}));
  EXPECT_EQ(whole.fillColor, (text_box::Rgba{0, 1, 1, 1}));
  // Leaving out the argument clears the fill, whereas bgColor above is refused when its options
  // lack a colour.
  ASSERT_TRUE(run(whole, "fillColor"));
  EXPECT_FALSE(whole.fillColor);

  TextBoxContent range = editing(two_spans(), 1, 3);
  ASSERT_TRUE(run(range, "bgColor", {{"color", {0, 0, 1, 1}}}));
  EXPECT_FALSE(range.content.get_style_at_position(0).bgColor);
  EXPECT_TRUE(range.content.get_style_at_position(2).bgColor);
}

TEST(Format, ListsKeepTheCaretOnItsCharacter) {
  TextBoxContent box = editing(two_spans(), 1, 1);  // after 'a' in "abcd"
  ASSERT_TRUE(run(box, "bulletList"));
  // The plain text includes the list marker. The bullet takes three bytes and its space one, so
  // the caret moves from 1 to 5.
  EXPECT_EQ(box.content.to_plain_text(), "\u2022 abcd");
  EXPECT_EQ(box.selection.focus.index, 5u);
  EXPECT_EQ(box.selection.anchor.index, 5u);

  // Two paragraphs and a numbered list merge into one bullet list, then come apart.
  TextBoxContent merged(100.0f);
  merged.content.blocks = {ContentBlock::paragraph("a"), ContentBlock::paragraph("b"),
                           ContentBlock::list(BlockKind::NumberedList, {ListItem{{TextSpan::plain("c")}, 1, {}}})};
  // Mixed blocks are first made alike: the paragraphs and the numbered item all become items of a
  // single bullet list.
  ASSERT_TRUE(run(merged, "bulletList"));
  ASSERT_EQ(merged.content.blocks.size(), 1u);
  EXPECT_EQ(merged.content.blocks[0].items.size(), 3u);
  // Everything is in a bullet list now, so the same command takes it apart into three paragraphs.
  ASSERT_TRUE(run(merged, "bulletList"));
  EXPECT_EQ(merged.content.to_plain_text(), "a\nb\nc");

  // A range in the paragraph after a list toggles that paragraph, not the list.
  TextBoxContent after(100.0f);
  after.content.blocks = {ContentBlock::list(BlockKind::BulletList, {ListItem{{TextSpan::plain("a")}, 0, {}}}),
                          ContentBlock::paragraph("cd")};
  after = editing(std::move(after), 6, 8);  // "• a\ncd": "cd" at 6..8
  ASSERT_TRUE(run(after, "numberedList"));
  ASSERT_EQ(after.content.blocks.size(), 2u);
  EXPECT_EQ(after.content.blocks[0].kind, BlockKind::BulletList);
  EXPECT_EQ(after.content.blocks[1].kind, BlockKind::NumberedList);
  // The caret follows its character past the new marker, and typing there splits nothing.
  EXPECT_EQ(after.content.to_plain_text(), "\u2022 a\n1. cd");
  // The marker "1. " adds three bytes, which moves the focus from 8 to 11, the end of the text.
  EXPECT_EQ(after.selection.focus.index, 11u);
}

TEST(Format, HostEditorCommands) {
  TextBoxContent box = editing(two_spans(), 3, 3);
  ASSERT_TRUE(run(box, "startJsEditing"));
  EXPECT_TRUE(box.jsEditing);
  box.needsLayout = false;
  // Starting again is accepted but changes nothing, so no layout is requested.
  ASSERT_TRUE(run(box, "startJsEditing"));
  EXPECT_FALSE(box.needsLayout);

  // An empty block list leaves one empty paragraph, so the content still has a place for the
  // caret. The caret moves from 3 to 0 and both editing flags stay on.
  ASSERT_TRUE(run(box, "updateJsRichContent", {{"blocks", Json::array()}}));
  EXPECT_EQ(box.content.blocks.size(), 1u);
  EXPECT_EQ(box.content.to_plain_text(), "");
  EXPECT_EQ(box.selection.focus.index, 0u);
  EXPECT_TRUE(box.isEditing && box.jsEditing);

  box.autoFit = text_box::AutoFitMode::ShrinkToFit;
  // The command fails for lack of blocks, yet the settings beside them have already taken effect.
  // The line height of 5 is limited to 3.
  EXPECT_FALSE(run(box, "setRichContent", {{"disableAutoFit", true}, {"modelLineHeight", 5}}));
  EXPECT_EQ(box.autoFit, text_box::AutoFitMode::None);  // applied before "blocks" was looked at
  EXPECT_FLOAT_EQ(box.lineHeight, 3.0f);
  // Unlike the update above, this one ends both kinds of editing and marks the content as changed
  // by the host, until finishJsEditing clears the mark.
  ASSERT_TRUE(run(box, "setRichContent",
                  {{"blocks", {{{"type", "paragraph"}, {"spans", {{{"text", "new"}}}}}}}, {"fontSize", 12}}));
  EXPECT_EQ(box.content.to_plain_text(), "new");
  EXPECT_TRUE(box.hostContentChanged);
  EXPECT_FALSE(box.isEditing || box.jsEditing);
  EXPECT_EQ(box.baseFontSize, 12.0f);
  ASSERT_TRUE(run(box, "finishJsEditing"));
  EXPECT_FALSE(box.hostContentChanged);
}

TEST(Options, AlwaysAndEditingKeys) {
  // The span's size differs from the box's 16, so the reported size tells which of the two was
  // read.
  SpanStyle own_size;
  own_size.fontSize = 40.0f;
  TextBoxContent box(100.0f);
  box.content.blocks = {ContentBlock::paragraph_of({TextSpan::with_style("a\u0416b", own_size)})};
  box.pendingFontId = "serif";
  Json idle = ui_json::build_text_ui_json(box, nullptr);
  // While the box is idle its own size is reported, not the 40 of the span.
  EXPECT_EQ(idle["fontSize"], 16.0);
  // The pending font takes precedence over the font the box has.
  EXPECT_EQ(idle["fontId"], "serif");
  EXPECT_EQ(idle["baseColor"], "#1A1A1A");
  EXPECT_TRUE(idle["fillColor"].is_null());
  for (const char* key : {"plainText", "selectionStart", "richHtml", "boxWidth", "padding", "overflowClip"}) {
    EXPECT_FALSE(idle.contains(key)) << key;
  }

  // The text is four bytes long because Ж takes two. The start lies right after Ж, and the end is
  // far past the text to show that it is clamped.
  box = editing(std::move(box), 3, 99);
  box.pendingStyle = bold_style();
  auto fonts = testing::loaded_round_fonts();
  box.fontId = "round";
  Json edited = ui_json::build_text_ui_json(box, &fonts);
  EXPECT_EQ(edited["selectionStart"], 2);  // after 'a' and 'Ж': two characters, not three bytes
  EXPECT_EQ(edited["selectionEnd"], 3);
  EXPECT_EQ(edited["fontSize"], 40.0);
  EXPECT_FALSE(edited["bold"]);  // a selection shows its text, not the pending style
  EXPECT_TRUE(edited.contains("ascentRatio"));
  EXPECT_FALSE(edited.contains("capRatio"));
  // No layout has been cached yet, so there is no line advance to report.
  EXPECT_FALSE(edited.contains("lineAdvance"));

  // With a collapsed caret the pending style is shown, so bold turns true although the text is not
  // bold.
  box.selection = {{1, true}, {1, true}};
  // A base size of zero gives no ratio, so that key is present but null, and the line advance
  // becomes 0.
  box.baseFontSize = 0.0f;
  box.layoutCache.emplace();
  box.layoutCache->lines.emplace_back().baseline = 12.0f;
  box.lineHeight = 1.5f;
  edited = ui_json::build_text_ui_json(box, &fonts);
  EXPECT_TRUE(edited["bold"]);
  EXPECT_TRUE(edited["ascentRatio"].is_null());
  EXPECT_EQ(edited["lineAdvance"], 0.0);
  EXPECT_EQ(edited["firstBaseline"], 12.0);
  // A layout without lines still has a content top but no first baseline.
  box.layoutCache->lines.clear();
  edited = ui_json::build_text_ui_json(box, &fonts);
  EXPECT_TRUE(edited.contains("contentTop"));
  EXPECT_FALSE(edited.contains("firstBaseline"));
}

TEST(Options, HexAndCharacterIndexes) {
  // Channels are rounded here: 0.5 * 255 = 127.5 becomes 128, or 80 in hex, where the record's
  // colour gives 7F for the same input. Alpha is left out.
  EXPECT_EQ(ui_json::rgba_to_hex(0.5f, 1.0f, 0.0f, 0.2f), "#80FF00");
  // Values outside 0 to 1 are clamped first, and 0.1 * 255 = 25.5 rounds up to 26, or 1A.
  EXPECT_EQ(ui_json::rgba_to_hex(-1.0f, 2.0f, 0.1f, 1.0f), "#00FF1A");
  // Byte 2 is in the middle of Ж, so only the "a" before it counts. An index past the end gives
  // the full three characters.
  EXPECT_EQ(ui_json::byte_to_char_idx("a\u0416b", 2), 1u);
  EXPECT_EQ(ui_json::byte_to_char_idx("a\u0416b", 99), 3u);
}

TEST(TextDescriptor, FormatsUnlockedBoxesAndReportsRotation) {
  varkel_base::clock::ManualClock clock;
  const TextPluginDescriptor descriptor(clock);
  varkel_core::world::VoskWorld world;
  varkel_core::components::Transform turned;
  turned.rotation = 0.5f;
  // The open box gets a rotated transform. The locked one below gets none, so it also covers the
  // options of a box without a rotation.
  const auto open = world.spawn(two_spans(), turned);
  const auto locked = world.spawn(two_spans(), varkel_core::components::Locked{});
  const std::vector entities{open, locked};
  // Both entities are passed in one call; the locked one is skipped without keeping the other from
  // being formatted.
  descriptor.update_selection(world, entities, Json{{"format", "italic"}});
  EXPECT_TRUE(world.get<TextBoxContent>(open)->content.get_style_at_position(0).italic);
  EXPECT_FALSE(world.get<TextBoxContent>(locked)->content.get_style_at_position(0).italic);
  // The edit has to mark the component as changed in the world, beyond altering its value.
  EXPECT_TRUE(world.dirty.is_component_changed<TextBoxContent>(open));

  const auto options = descriptor.get_options(world, open);
  ASSERT_TRUE(options);
  EXPECT_FLOAT_EQ((*options)["text"]["rotation"].get<float>(), 0.5f);
  EXPECT_TRUE((*options)["text"]["italic"]);
  // The key is left out when the entity has no transform, not reported as zero.
  EXPECT_FALSE((*descriptor.get_options(world, locked))["text"].contains("rotation"));
  EXPECT_TRUE(descriptor.get_capabilities(world, open).empty());
}

}  // namespace
}  // namespace varkel_plugin_text
