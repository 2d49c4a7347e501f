// The selection toolbar's edits as the board session receives them, the text-size and
// line-height inputs, the open menu and the custom colour picker with the user's colours.
#include <gtest/gtest.h>

#include <varkel_shell/boot.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using varkel_base::clock::ManualClock;
using varkel_base::json::Json;
using Strings = std::vector<std::string>;

// Takes ui before caps, the reverse of their order in SelItem, since more tests set the ui.
SelItem item(std::uint64_t id, std::string type, Json ui = nullptr, std::vector<std::string> caps = {}) {
  return SelItem{id, std::move(type), std::move(caps), false, std::move(ui)};
}

// Members are initialised in the order they are declared, and app boots with session, so session
// has to stay above it.
struct Shell {
  ManualClock clock{1'000'000.0};
  testing::FakeSession session;
  App app = testing::at_start(session, [&] {
               return boot(Boot{"http://api", "http://assets/", std::filesystem::path("/state/window.json")}, session);
             }).app;

  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session); }
  // Replaces the whole selection directly, without reading a board record. The open menu, the
  // typed inputs and the picker keep their state, so tests set those separately.
  void select(std::vector<SelItem> items) { app.selection.current = SelectionState{std::move(items), 0, 0, 10, 10}; }
};

TEST(SelectionEditsTest, EachControlSendsItsEditToItsTarget) {
  Shell shell;
  // Two items are selected so that each edit must name both ids, written "7,9".
  shell.select({item(7, "shape"), item(9, "shape")});
  (void)shell.send(Message::make<Tag::SelFillColor>(Color{"#FF5722"}));
  (void)shell.send(Message::make<Tag::SelStrokeWidth>(7));
  (void)shell.send(Message::make<Tag::SelStrokeStyle>(Option{"dashed"}));
  (void)shell.send(Message::make<Tag::SelTextAlign>(Option{"center"}));
  (void)shell.send(Message::make<Tag::SelTextRotation>(-90));
  (void)shell.send(Message::make<Tag::SelTextFormat>(Option{"bold"}));
  (void)shell.send(Message::make<Tag::SelTextColor>(Color{"none"}));
  (void)shell.send(Message::make<Tag::SelMindmapAuto>(false));
  (void)shell.send(Message::make<Tag::SelMindmapShape>(Option{"pill"}));
  (void)shell.send(Message::make<Tag::SelMindmapBranchColor>(Color{"#22C55E"}));
  (void)shell.send(Message::make<Tag::SelMindmapDirection>(Option{"vertical"}));
  (void)shell.send(Message::make<Tag::SelMindmapConnector>(Option{"elbow"}));
  // Each entry is the target, the ids and the JSON sent. The target follows from the control: mind
  // map edits go to mindmap-node even though shapes are selected. Bold carries no value, and the
  // text colour "none" is sent as null.
  EXPECT_EQ(shell.session.edits, (Strings{
                                     R"(shape 7,9 {"fillColor":"#FF5722"})",
                                     R"(shape 7,9 {"strokeWidth":7})",
                                     R"(shape 7,9 {"strokeStyle":"dashed"})",
                                     R"(text 7,9 {"format":"alignment","value":{"value":"center"}})",
                                     R"(text 7,9 {"format":"textRotation","value":{"value":-90}})",
                                     R"(text 7,9 {"format":"bold"})",
                                     R"(text 7,9 {"format":"textColor","value":null})",
                                     R"(mindmap-node 7,9 {"auto":false})",
                                     R"(mindmap-node 7,9 {"shape":"pill"})",
                                     R"(mindmap-node 7,9 {"branchColor":"#22C55E"})",
                                     R"(mindmap-node 7,9 {"direction":"vertical"})",
                                     R"(mindmap-node 7,9 {"connectorStyle":"elbow"})",
                                 }));

  shell.session.edits.clear();
  // The sticker counts as a frame through its capability, and one such item is enough: the fill
  // goes to the frame target for both ids, the plain shape included.
  shell.select({item(1, "shape"), item(2, "sticker", nullptr, {"frame"})});
  (void)shell.send(Message::make<Tag::SelFillColor>(Color{"#FF5722"}));
  shell.select({item(3, "frame")});
  (void)shell.send(Message::make<Tag::SelTitleFillOpacity>(40));
  // The opacity leaves as the whole number 40, not as a fraction.
  EXPECT_EQ(shell.session.edits, (Strings{R"(frame 1,2 {"fillColor":"#FF5722"})", R"(frame 3 {"titleFillOpacity":40})"}));
}

TEST(SelectionEditsTest, TextColoursGoAsChannelsFromZeroToOne) {
  Shell shell;
  shell.select({item(4, "text")});
  (void)shell.send(Message::make<Tag::SelTextColor>(Color{"#FF8000"}));
  (void)shell.send(Message::make<Tag::SelTextBg>(Color{"#000000"}));
  ASSERT_EQ(shell.session.edits.size(), 2U);
  // The first 7 characters are the prefix "text 4 ", and the JSON follows. The value is parsed
  // because the green channel, 128 / 255 = 0.50196..., has no short exact text to compare with.
  const Json first = varkel_base::json::parse(shell.session.edits[0].substr(7)).value();
  EXPECT_EQ(first["format"], "textColor");
  const Json& color = first["value"]["color"];
  ASSERT_EQ(color.size(), 4U);
  EXPECT_EQ(color[0].get<double>(), 1.0);
  EXPECT_NEAR(color[1].get<double>(), 0.50196, 1e-5);
  EXPECT_EQ(color[2].get<double>(), 0.0);
  EXPECT_EQ(color[3].get<double>(), 1.0);
  // Black has exact channels, so the whole text can be compared. The fourth channel is opacity,
  // 1.0 for a colour typed without one.
  EXPECT_EQ(shell.session.edits[1], R"(text 4 {"format":"bgColor","value":{"color":[0.0,0.0,0.0,1.0]}})");
}

TEST(SelectionEditsTest, DrawEditsNeedOneLineOrStroke) {
  Shell shell;
  // A pen item is edited under the target pen-element, while the highlighter and the line use
  // their type as the target.
  shell.select({item(5, "pen")});
  (void)shell.send(Message::make<Tag::SelDrawColor>(Color{"#112233"}));
  shell.select({item(6, "highlighter")});
  (void)shell.send(Message::make<Tag::SelDrawThickness>(30));
  shell.select({item(8, "line")});
  (void)shell.send(Message::make<Tag::SelLineArrow>(Option{"both"}));
  // Two strokes give no single target, so this edit is dropped although both are pens.
  shell.select({item(5, "pen"), item(6, "pen")});
  (void)shell.send(Message::make<Tag::SelDrawColor>(Color{"#112233"}));
  shell.select({item(9, "shape")});
  (void)shell.send(Message::make<Tag::SelDrawOpacity>(50));
  // Five messages, three edits: the pair of pens and the shape send nothing.
  EXPECT_EQ(shell.session.edits, (Strings{R"(pen-element 5 {"color":"#112233"})", R"(highlighter 6 {"thickness":30})",
                                          R"(line 8 {"arrow":"both"})"}));
}

TEST(SelectionEditsTest, WithoutASelectionNothingIsSentButInputsChange) {
  Shell shell;
  (void)shell.send(Message::make<Tag::SelFillColor>(Color{"#FF5722"}));
  (void)shell.send(Message::make<Tag::SelSizeInput>(Text{"2a0"}));
  (void)shell.send(Message::make<Tag::SelSizeCommit>());
  (void)shell.send(Message::make<Tag::SelMenuToggle>(Option{"fill"}));
  EXPECT_TRUE(shell.session.edits.empty());
  // Letters are removed as they are typed, so "2a0" becomes "20". Inputs and menus belong to the
  // app and change without a selection; only edits need a target.
  EXPECT_EQ(shell.app.selection.size_input, "20");
  EXPECT_EQ(shell.app.selection.menu, "fill");
}

TEST(SelectionEditsTest, SizesAreClampedAndWrittenBack) {
  // Here sent is empty when the commit must send no edit, and shown is what the field holds after
  // the commit.
  struct Case {
    std::string typed;
    std::optional<std::int32_t> sent;
    std::string shown;
  };
  // Numbers are held between 4 and 400, so 3 and -5 become 4, and 999 becomes 400. 99999999999
  // does not fit in 32 bits and counts as no number: it is left as typed, not cut to 400. "+12" is
  // read as 12 and rewritten without its sign.
  const std::vector<Case> cases{{"3", 4, "4"},     {"999", 400, "400"}, {"", std::nullopt, ""},
                                {"-", std::nullopt, "-"}, {"99999999999", std::nullopt, "99999999999"},
                                {"+12", 12, "12"}, {"-5", 4, "4"}};
  for (const auto& c : cases) {
    // A new shell for each case keeps the edits of one from showing up in the next.
    Shell shell;
    shell.select({item(2, "text")});
    // Set directly, because the input message filters what is typed and could change the text
    // before the commit sees it.
    shell.app.selection.size_input = c.typed;
    (void)shell.send(Message::make<Tag::SelSizeCommit>());
    EXPECT_EQ(shell.app.selection.size_input, c.shown) << c.typed;
    // Doubled braces stand for single ones in the format string; only the innermost {} takes the
    // size.
    EXPECT_EQ(shell.session.edits, c.sent ? Strings{fmt::format(R"(text 2 {{"format":"fontSize","value":{{"size":{}}}}})", *c.sent)}
                                          : Strings{})
        << c.typed;
  }
  Shell shell;
  shell.select({item(2, "text")});
  (void)shell.send(Message::make<Tag::SelSizeStep>(2));
  // On a new shell a step of 2 ends at the lower bound of 4, and the field and the edit get the
  // same number.
  EXPECT_EQ(shell.app.selection.size_input, "4");
  EXPECT_EQ(shell.session.edits, Strings{R"(text 2 {"format":"fontSize","value":{"size":4}})"});
}

TEST(SelectionEditsTest, LineHeightsAreTypedCommittedAndPreset) {
  Shell shell;
  shell.select({item(2, "text")});
  (void)shell.send(Message::make<Tag::SelLhInput>(Text{"1,75x"}));
  // The decimal comma becomes a point and the x is dropped.
  EXPECT_EQ(shell.app.selection.line_height_input, "1.75");
  (void)shell.send(Message::make<Tag::SelLhCommit>());
  // The field is rewritten with one decimal, but the edit keeps what was typed: 1.75 is sent and
  // 1.8 is shown.
  EXPECT_EQ(shell.app.selection.line_height_input, "1.8");
  (void)shell.send(Message::make<Tag::SelLhInput>(Text{"0.2"}));
  (void)shell.send(Message::make<Tag::SelLhCommit>());
  // 0.2 is below the minimum and is raised to 0.5, in the field and in the edit.
  EXPECT_EQ(shell.app.selection.line_height_input, "0.5");
  (void)shell.send(Message::make<Tag::SelLhInput>(Text{"1.2.3"}));
  (void)shell.send(Message::make<Tag::SelLhCommit>());
  // Two points make no number, so the text stays for the user to correct and no edit goes out.
  EXPECT_EQ(shell.app.selection.line_height_input, "1.2.3");
  for (const float preset : {1.2F, 1.5F, 2.0F}) (void)shell.send(Message::make<Tag::SelLhPreset>(preset));
  EXPECT_EQ(shell.app.selection.line_height_input, "2.0");
  // Two commits and three presets, which are sent without a commit; "1.2.3" adds none.
  ASSERT_EQ(shell.session.edits.size(), 5U);
  EXPECT_EQ(shell.session.edits[0], R"(text 2 {"format":"lineHeight","value":{"value":1.75}})");
  EXPECT_EQ(shell.session.edits[1], R"(text 2 {"format":"lineHeight","value":{"value":0.5}})");
  // Index 3 is the second preset. 1.5 is exact as a float, so its text is predictable, which 1.2
  // would not be.
  EXPECT_EQ(shell.session.edits[3], R"(text 2 {"format":"lineHeight","value":{"value":1.5}})");
}

TEST(SelectionEditsTest, TheOpenMenuClosesOnAFontOrANodeStyleOnly) {
  Shell shell;
  shell.select({item(2, "mindmap-node")});
  // Opens the menu again before each message, so every result shows what that message alone does
  // to it.
  const auto open_then = [&](Message message) {
    shell.app.selection.menu = "font";
    (void)shell.send(std::move(message));
    return shell.app.selection.menu.has_value();
  };
  EXPECT_FALSE(open_then(Message::make<Tag::SelFont>(Option{"inter"})));
  EXPECT_FALSE(open_then(Message::make<Tag::SelMindmapShape>(Option{"pill"})));
  EXPECT_FALSE(open_then(Message::make<Tag::SelMindmapBranchColor>(Color{"#00FF00"})));
  // A direction or a fill is applied with the menu left open, so the user can go on choosing.
  EXPECT_TRUE(open_then(Message::make<Tag::SelMindmapDirection>(Option{"vertical"})));
  EXPECT_TRUE(open_then(Message::make<Tag::SelFillColor>(Color{"#00FF00"})));
  EXPECT_EQ(shell.session.edits.front(), R"(text 2 {"format":"font","value":{"fontId":"inter"}})");

  // Toggling the menu that is already open closes it, and the link editor and the colour picker go
  // with it.
  shell.app.selection.menu = "fill";
  shell.app.selection.link_editor_open = true;
  shell.app.colors.picker_open = true;
  (void)shell.send(Message::make<Tag::SelMenuToggle>(Option{"fill"}));
  EXPECT_EQ(shell.app.selection.menu, std::nullopt);
  EXPECT_FALSE(shell.app.selection.link_editor_open);
  EXPECT_FALSE(shell.app.colors.picker_open);
  (void)shell.send(Message::make<Tag::SelMenuToggle>(Option{"stroke"}));
  EXPECT_EQ(shell.app.selection.menu, "stroke");
}

TEST(CustomColorsTest, ThePickerOpensOnTheTargetsColour) {
  Shell shell;
  // "none" gives the picker no colour to start from, so it opens on #E91E63. With channels 233, 30
  // and 99 the value is 233 / 255 = 0.914, the saturation 203 / 233 = 0.871 and the hue 360 - 60 *
  // 69 / 203 = 339.6.
  shell.select({item(2, "text", Json{{"text", Json{{"color", "none"}}}})});
  shell.app.selection.menu = "text-color";
  (void)shell.send(Message::make<Tag::SelCustomToggle>());
  EXPECT_TRUE(shell.app.colors.picker_open);
  EXPECT_NEAR(shell.app.colors.hue, 339.6, 0.05);
  EXPECT_NEAR(shell.app.colors.saturation, 0.871, 0.001);
  EXPECT_NEAR(shell.app.colors.value, 0.914, 0.001);
  EXPECT_EQ(shell.app.colors.hex_input, "#E91E63");
  (void)shell.send(Message::make<Tag::SelCustomToggle>());
  EXPECT_FALSE(shell.app.colors.picker_open);
  EXPECT_EQ(shell.app.colors.hex_input, "#E91E63") << "closing keeps the fields";

  // "teal" is not a hex colour, so the picker starts from hue 330, saturation 0.8 and value 0.9,
  // replacing the fields left from before. Red is 0.9 * 255, rounded to E6; green is 0.18 * 255,
  // or 2E; blue lies halfway between them at 0.54 * 255, or 8A.
  shell.select({item(2, "shape", Json{{"shape", Json{{"fillColor", "teal"}}}})});
  shell.app.selection.menu = "fill";
  (void)shell.send(Message::make<Tag::SelCustomToggle>());
  EXPECT_EQ(shell.app.colors.hue, 330.0F);
  EXPECT_EQ(shell.app.colors.saturation, 0.8F);
  EXPECT_EQ(shell.app.colors.value, 0.9F);
  EXPECT_EQ(shell.app.colors.hex_input, "#E62E8A");
  // Opening the picker only fills its fields; the element keeps its colour until the user changes
  // something.
  EXPECT_TRUE(shell.session.edits.empty());
}

TEST(CustomColorsTest, TypingAndDraggingRecolourAtOnce) {
  Shell shell;
  shell.select({item(3, "shape")});
  // The open menu decides which property the picker recolours, here the stroke.
  shell.app.selection.menu = "stroke";
  (void)shell.send(Message::make<Tag::SelCustomInput>(Text{"#00ff0"}));
  // Five digits are not yet a colour: the field keeps them as typed, and nothing is sent.
  EXPECT_TRUE(shell.session.edits.empty());
  EXPECT_EQ(shell.app.colors.hex_input, "#00ff0");
  (void)shell.send(Message::make<Tag::SelCustomInput>(Text{"#00ff00"}));
  EXPECT_EQ(shell.app.colors.hue, 120.0F);
  (void)shell.send(Message::make<Tag::SelCustomHue>(360.0F));
  // A hue of 360 wraps to 0. Saturation and value are still 1 from the green typed before, so the
  // result is pure red.
  EXPECT_EQ(shell.app.colors.hue, 0.0F);
  EXPECT_EQ(shell.app.colors.hex_input, "#FF0000");
  (void)shell.send(Message::make<Tag::SelCustomSv>(Vec2{1.5F, std::numeric_limits<float>::quiet_NaN()}));
  // 1.5 is cut to 1, while the other half of the pair is not a number and is ignored.
  EXPECT_EQ(shell.app.colors.saturation, 1.0F);
  EXPECT_EQ(shell.app.colors.value, 1.0F) << "not a number keeps the value";
  // The last drag left the colour as it was and still sent an edit, hence red twice.
  EXPECT_EQ(shell.session.edits, (Strings{R"(shape 3 {"strokeColor":"#00FF00"})", R"(shape 3 {"strokeColor":"#FF0000"})",
                                          R"(shape 3 {"strokeColor":"#FF0000"})"}));

  shell.session.edits.clear();
  // The align menu has no colour to change, so dragging the hue here sends nothing.
  shell.app.selection.menu = "align";
  (void)shell.send(Message::make<Tag::SelCustomHue>(200.0F));
  shell.app.selection.menu = "text-fill";
  (void)shell.send(Message::make<Tag::SelCustomInput>(Text{"ffffff"}));
  // The # may be left out when typing. A text fill goes as channels, not as hex like a stroke.
  EXPECT_EQ(shell.session.edits, Strings{R"(text 3 {"format":"fillColor","value":{"color":[1.0,1.0,1.0,1.0]}})"});
}

TEST(CustomColorsTest, ACommitIsRememberedFirstAndSaved) {
  Shell shell;
  shell.select({item(3, "task-card")});
  shell.app.selection.menu = "tc-color";
  shell.app.sign_in.token = "tok";
  shell.app.colors.recent = {"#111111"};
  // The committed colour is already in this list in lower case. The comparison ignores case, so it
  // moves to the front and is not added twice.
  shell.app.colors.custom = {"#AAAAAA", "#e91e63", "#BBBBBB"};
  shell.app.colors.picker_open = true;
  // The surrounding spaces are trimmed and the letters raised before the colour is stored, sent
  // and saved.
  const auto task = shell.send(Message::make<Tag::SelCustomCommit>(Color{" #e91e63 "}));
  EXPECT_EQ(shell.app.colors.custom, (Strings{"#E91E63", "#AAAAAA", "#BBBBBB"}));
  EXPECT_FALSE(shell.app.colors.picker_open);
  EXPECT_EQ(shell.session.edits, Strings{R"(task-card 3 {"color":"#E91E63"})"});
  // The save carries both lists under the user's token; the recent one is passed along unchanged.
  EXPECT_EQ(testing::lines(task), Strings{"save prefs tok recent [#111111] custom [#E91E63 #AAAAAA #BBBBBB]"});

  // Three colours and twelve more make fifteen, cut to twelve: the three, then #000000 to #000008.
  // The commit below adds one at the front and pushes out #000008, so #000007 becomes the last.
  for (int i = 0; i < 12; ++i) shell.app.colors.custom.push_back(fmt::format("#0000{:02X}", i));
  shell.app.colors.custom.resize(12);
  (void)shell.send(Message::make<Tag::SelCustomCommit>(Color{"#123456"}));
  ASSERT_EQ(shell.app.colors.custom.size(), 12U);
  EXPECT_EQ(shell.app.colors.custom.front(), "#123456");
  EXPECT_EQ(shell.app.colors.custom.back(), "#000007") << "the twelfth went";

  const auto before = shell.app.colors.custom;
  shell.app.colors.picker_open = true;
  // Five digits, eight digits and a letter outside hex. A refused colour changes no list and
  // leaves the picker open for another try.
  for (const char* bad : {"#12345", "#12345678", "#12345G"})
    EXPECT_TRUE(shell.send(Message::make<Tag::SelCustomCommit>(Color{bad})).is_none()) << bad;
  EXPECT_EQ(shell.app.colors.custom, before);
  EXPECT_TRUE(shell.app.colors.picker_open);

  shell.app.sign_in.token.reset();
  EXPECT_TRUE(shell.send(Message::make<Tag::SelCustomCommit>(Color{"#654321"})).is_none()) << "signed out: no request";
  // The colour is still remembered in the app; only the request that saves it needs a token.
  EXPECT_EQ(shell.app.colors.custom.front(), "#654321");

  (void)shell.send(Message::make<Tag::ColorPrefsLoaded>(ColorLists{{"#1"}, {"#2", "#3"}}));
  // The loaded lists replace both current ones, with no merging. The entries are taken as they
  // come, even "#1", which a commit would refuse.
  EXPECT_EQ(shell.app.colors.recent, Strings{"#1"});
  EXPECT_EQ(shell.app.colors.custom, (Strings{"#2", "#3"}));
}

}  // namespace
}  // namespace varkel_shell
