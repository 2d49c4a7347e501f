// The tool bar and its popups: the settings kept, the tool calls the board is sent, the
// uploads started from a dialog, the icon picker's fetches and the reaction picker.
#include <gtest/gtest.h>

#include <cmath>

#include <varkel_shell/tools.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_dialogs.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;

// Fixture for the tool tests. A message goes in through send, the resulting state is read from
// app, and what the board was told is read back as text through calls. Both fakes outlive each
// send, so dialog questions and board calls pile up over a test until they are read. Every test
// builds its own, so nothing carries over between tests.
struct Tools {
  ManualClock clock{1'000.0};
  testing::FakeSession session;
  testing::FakeDialogs dialogs;
  App app;

  // The asset base has no trailing slash, and the addresses expected in the icon picker test show
  // one slash put between it and the path. An active board is set because most tests here expect
  // calls to reach one.
  Tools() {
    session.active = "b";
    app.config.asset_base_url = "http://assets";
  }
  Task send(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock}, session, dialogs); }
  // Reading empties the log, so each expectation covers only the calls made since the last read. A
  // call left unread turns up in the next comparison, which is why some steps below drain the log
  // and drop the result.
  Lines calls() { return std::exchange(session.tool_calls, {}); }
};

Message button(std::string_view name) { return Message::make<Tag::ToolButton>(Option{std::string(name)}); }

TEST(ToolsTest, ToolButtonsToggleTheirPopupAndApplyAsTheirGroupSays) {
  Tools t;
  (void)t.send(button("shape"));
  EXPECT_EQ(t.app.screen.open_popup, "shape");
  (void)t.send(button("shape"));
  EXPECT_EQ(t.app.screen.open_popup, std::nullopt);
  // The second press closes the popup but still sends the tool, so the same line is expected
  // twice.
  EXPECT_EQ(t.calls(), (Lines{R"(set_tool shape {"shapeType":"rect"})", R"(set_tool shape {"shapeType":"rect"})"}));

  (void)t.send(button("draw"));
  EXPECT_EQ(name(t.app.tools.active_tool), "draw");
  // Draw becomes the active tool without telling the board. The first call comes with the colour
  // below, which lands in the pen colour and sends draw with empty options.
  EXPECT_EQ(t.calls(), Lines{});
  (void)t.send(Message::make<Tag::SetColor>(Color{"#e03131"}));
  EXPECT_EQ(t.app.tools.pen_color, "#e03131");
  EXPECT_EQ(t.calls(), Lines{"set_tool draw {}"});

  (void)t.send(button("cards"));
  // Cards only opens its popup: draw stays the active tool and the board hears nothing.
  EXPECT_EQ(t.app.screen.open_popup, "cards");
  EXPECT_EQ(name(t.app.tools.active_tool), "draw");
  EXPECT_EQ(t.calls(), Lines{});
  // A tool without popup closes the open one.
  (void)t.send(button("text"));
  EXPECT_EQ(t.app.screen.open_popup, std::nullopt);
  EXPECT_TRUE(tools::ui_occluded(t.app) == false);
  EXPECT_EQ(t.calls(), Lines{"set_tool text {}"});
}

TEST(ToolsTest, EveryToolIsSentItsStoredSettings) {
  Tools t;
  // Picks one drawing tool and returns the calls made since the last read. The popup must stay
  // open after the pick, so that settings can follow it. Calling it also drains the log, which the
  // highlighter and eraser steps rely on.
  const auto picked = [&](std::string_view tool) {
    (void)t.send(Message::make<Tag::DrawToolPick>(Option{std::string(tool)}));
    EXPECT_EQ(t.app.screen.open_popup, "draw");
    return t.calls();
  };
  // Options are compared as exact text, so key order and number format count: keys come out in
  // alphabetical order, and a whole opacity is written 1.0 while a thickness is written 3.
  EXPECT_EQ(picked("pen"), Lines{R"(set_tool pen {"color":"#1f1f1f","opacity":1.0,"thickness":3})"});
  EXPECT_EQ(picked("freedraw"),
            Lines{R"(set_tool freedraw {"color":"#1f1f1f","size":8,"smoothing":0.5,"thinning":0.5})"});
  (void)picked("highlighter");
  (void)t.send(Message::make<Tag::SetHlOpacity>(40));
  // The opacity is kept as a percentage and sent as a fraction: 40 becomes 0.4.
  EXPECT_EQ(t.calls(), Lines{R"(set_tool highlighter {"color":"#ffe14d","opacity":0.4,"thickness":20})"});
  // Slider values are kept within the ranges offered.
  (void)t.send(Message::make<Tag::SetHlOpacity>(95));
  // 95 is above the upper bound of 80, so 80 is stored instead of the message being refused.
  EXPECT_EQ(t.app.tools.highlighter_opacity, 80);
  (void)t.send(Message::make<Tag::SetColor>(Color{"#69db7c"}));
  EXPECT_EQ(t.app.tools.highlighter_color, "#69db7c");
  // One colour message serves several tools, and the active tool decides which field takes it.
  // With the highlighter active the pen colour keeps its default.
  EXPECT_EQ(t.app.tools.pen_color, "#1f1f1f");
  (void)picked("eraser");
  (void)t.send(Message::make<Tag::SetColor>(Color{"#0c8599"}));
  // The eraser has no colour of its own here: a colour set while it is active goes to the pen.
  EXPECT_EQ(t.app.tools.pen_color, "#0c8599");
  (void)t.calls();

  (void)t.send(button("select"));
  EXPECT_EQ(t.calls(), Lines{R"(set_tool select {"authorDisplayName":"","authorUserId":"","selectionMode":"box"})"});
  (void)t.send(button("flip-card"));
  EXPECT_EQ(t.calls(), Lines{R"(set_tool flip-card {"orientation":"vertical"})"});
  (void)t.send(button("line"));
  (void)t.send(Message::make<Tag::SetLineType>(LinePick{"elbow", true}));
  // The button sends the stored defaults first. The pick then changes line type and arrow together
  // and sends both in one call.
  EXPECT_EQ(t.calls(), (Lines{R"(set_tool line {"arrow":false,"lineType":"straight"})",
                              R"(set_tool line {"arrow":true,"lineType":"elbow"})"}));
}

// The popups' choices are closed: a name of none of them changes nothing.
TEST(ToolsTest, ASettingTakesOnlyTheNameOfOneOfItsChoices) {
  struct Case {
    Message message;
    std::string tool;
    std::string options;
  };
  // All rows run on one Tools, so their order matters: each unknown name comes after a valid one
  // and must leave that value standing. Blob keeps circle, and free keeps lasso. In the zigzag row
  // only the name is refused: the type stays curve while the arrow flag still goes from true to
  // false.
  const Case cases[] = {
      {Message::make<Tag::SetShapeType>(Option{"circle"}), "shape", R"({"shapeType":"circle"})"},
      {Message::make<Tag::SetShapeType>(Option{"blob"}), "shape", R"({"shapeType":"circle"})"},
      {Message::make<Tag::SetLineType>(LinePick{"curve", true}), "line", R"({"arrow":true,"lineType":"curve"})"},
      {Message::make<Tag::SetLineType>(LinePick{"zigzag", false}), "line", R"({"arrow":false,"lineType":"curve"})"},
      {Message::make<Tag::SetSelectMode>(Option{"lasso"}), "select",
       R"({"authorDisplayName":"","authorUserId":"","selectionMode":"lasso"})"},
      {Message::make<Tag::SetSelectMode>(Option{"free"}), "select",
       R"({"authorDisplayName":"","authorUserId":"","selectionMode":"lasso"})"},
  };
  Tools t;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    (void)t.send(c.message);
    // The options are built from the stored settings for the tool named, whether or not that tool
    // is the active one.
    EXPECT_EQ(varkel_base::json::dump(tools::tool_options(t.app, c.tool)), c.options);
  }
}

TEST(ToolsTest, ANameOfNoToolChangesNothing) {
  Tools t;
  (void)t.send(button("shape"));
  (void)t.calls();
  // Shape is active with its popup open beforehand, so an unknown name that reset the tool or
  // closed the popup would show. Both ways of naming a tool are tried.
  for (const auto& message : {button("brush"), Message::make<Tag::DrawToolPick>(Option{"brush"})}) {
    EXPECT_TRUE(t.send(message).is_none());
    EXPECT_EQ(t.app.tools.active_tool, Tool::Shape);
    EXPECT_EQ(t.app.screen.open_popup, "shape");
    EXPECT_EQ(t.calls(), Lines{});
  }
}

TEST(ToolsTest, StickerSettingsResendTheStickerToolAndPlacementsCloseThePopup) {
  Tools t;
  (void)t.send(Message::make<Tag::DrawToolPick>(Option{"pen"}));
  (void)t.calls();
  (void)t.send(Message::make<Tag::SetSticker>(Color{"#ffd43b"}));
  // Sticker settings go to the board at once, yet the pen stays the active tool in the app.
  EXPECT_EQ(name(t.app.tools.active_tool), "pen");
  (void)t.send(Message::make<Tag::ToggleStickerStack>());
  // The toggle changes the tool name sent, from sticker to sticker-stack, and keeps the colour
  // chosen just before.
  EXPECT_EQ(t.calls(),
            (Lines{R"(set_tool sticker {"authorDisplayName":"","authorUserId":"","color":"#ffd43b"})",
                   R"(set_tool sticker-stack {"authorDisplayName":"","authorUserId":"","color":"#ffd43b"})"}));

  // Popups are set by hand here, so that a placement has something to close without a button press
  // adding its own call.
  t.app.screen.open_popup = "table";
  (void)t.send(Message::make<Tag::PlaceTable>(GridSize{4, 6}));
  EXPECT_EQ(t.app.screen.open_popup, std::nullopt);
  (void)t.send(Message::make<Tag::TableGridHover>(GridSize{2, 5}));
  // A grid size is rows first, then columns: 2 and 5 here, and the 4 by 6 table above is sent as 4
  // rows and 6 columns. Hovering only stores the size, so the list of calls below has no line for
  // it.
  EXPECT_EQ(std::pair(t.app.tools.table_rows, t.app.tools.table_cols), std::pair(2, 5));
  t.app.screen.open_popup = "frame";
  (void)t.send(Message::make<Tag::PlaceFrame>(Option{"16:9"}));
  (void)t.send(Message::make<Tag::PlaceAnimation>(Option{"Chemistry.json"}));
  EXPECT_EQ(t.calls(), (Lines{R"(set_tool table {"cols":6,"rows":4,"spawn":true})",
                              R"(set_tool frame {"focus":true,"size":"16:9","spawn":true})",
                              R"(set_tool animation {"filePath":"Chemistry.json"})"}));
  // None of the three placements replaces the active tool.
  EXPECT_EQ(name(t.app.tools.active_tool), "pen");
}

TEST(ToolsTest, CancelClosePopupsAndTheJumpToACursor) {
  Tools t;
  // With no active board, cancelling must still reset the app's own state: the select tool
  // returns, and both the popup and the reaction picker close.
  t.session.active.reset();
  t.app.tools.active_tool = Tool::Pen;
  t.app.screen.open_popup = "draw";
  t.app.screen.reaction_anchor = ReactionAnchor{5, {1, 2}};
  (void)t.send(Message::make<Tag::CancelTool>());
  EXPECT_EQ(name(t.app.tools.active_tool), "select");
  EXPECT_EQ(t.app.screen.open_popup, std::nullopt);
  EXPECT_EQ(t.app.screen.reaction_anchor, std::nullopt);

  t.app.screen.open_popup = "svg";
  t.app.screen.zoom_menu_open = t.app.screen.presence_open = true;
  t.app.screen.open_menu = "board";
  (void)t.send(Message::make<Tag::ClosePopups>());
  // One condition covers two flags and two optionals, so it is false only when all four are
  // cleared.
  EXPECT_FALSE(t.app.screen.open_popup || t.app.screen.zoom_menu_open || t.app.screen.presence_open || t.app.screen.open_menu);

  t.session.active = "b";
  // The first cursor has no usable x, and the NaN must never reach the board as a centre.
  t.session.cursors = {{"u1", Vec2{NAN, 3.0F}}, {"u2", Vec2{40.0F, -8.5F}}};
  (void)t.calls();
  // The presence list is opened again before each jump, because it must close whether the cursor
  // is unusable, absent or good. Only u2 leads to a centre call, so a single line is expected
  // after the loop.
  for (const char* user : {"u1", "nobody", "u2"}) {
    t.app.screen.presence_open = true;
    (void)t.send(Message::make<Tag::JumpToUserCursor>(Id{user}));
    EXPECT_FALSE(t.app.screen.presence_open) << user;
  }
  EXPECT_EQ(t.calls(), Lines{"center 40 -8.5"});
}

TEST(ToolsTest, MediaAndFlipCardPicturesComeFromTheirDialogs) {
  Tools t;
  t.app.screen.open_popup = "media";
  // The answers are used in order: the first pick gets a path, and the second gets nothing, as
  // when a dialog is dismissed.
  t.dialogs.answers = {std::filesystem::path("/p/a.png"), std::nullopt};
  (void)t.send(Message::make<Tag::PickMedia>(Option{"image"}));
  (void)t.send(Message::make<Tag::PickMedia>(Option{"file"}));
  ASSERT_EQ(t.dialogs.asked.size(), 2u);
  EXPECT_EQ(t.dialogs.asked[0].first, "Выберите изображение");
  // A picture request carries a filter of four extensions, while a plain file request carries no
  // filter at all.
  EXPECT_EQ(t.dialogs.asked[0].second->extensions.size(), 4u);
  EXPECT_EQ(t.dialogs.asked[1].second, std::nullopt);
  EXPECT_EQ(t.app.screen.open_popup, std::nullopt);
  EXPECT_EQ(name(t.app.tools.active_tool), "select");
  const auto select = R"(set_tool select {"authorDisplayName":"","authorUserId":"","selectionMode":"box"})";
  // The upload goes out before the tool returns to select. The dismissed dialog uploads nothing
  // but still sends select, which is why it appears twice.
  EXPECT_EQ(t.calls(), (Lines{"upload image /p/a.png", select, select}));
  // A board that takes no upload shows no dialog; the select tool comes back all the same.
  t.session.uploads_accepted = false;
  (void)t.send(Message::make<Tag::PickMedia>(Option{"video"}));
  EXPECT_EQ(t.dialogs.asked.size(), 2u);
  EXPECT_EQ(t.calls(), Lines{select});

  t.session.uploads_accepted = true;
  // The mode is null at the top level and cover inside the image, and the call below carries
  // cover: a null outer value gives way to the inner one.
  const auto card = varkel_base::json::parse(
      R"({"selection":[{"id":12,"entity_type":"flip-card","ui":{"imageMode":null,"image":{"mode":"cover"}}}],)"
      R"("screen_bounds":{"min":{"x":0,"y":0},"max":{"x":1,"y":1}}})");
  t.app.selection.current = SelectionState::from_payload(&*card);
  t.dialogs.answers = {std::filesystem::path("/p/c.jpg")};
  (void)t.send(Message::make<Tag::SelFlipImagePick>());
  EXPECT_EQ(t.dialogs.asked.back().first, "Выберите изображение для карточки");
  EXPECT_EQ(t.calls(), Lines{"flip-card 12 cover /p/c.jpg"});
  // A second selected item is enough to stop the pick, even though it is a flip card too.
  t.app.selection.current->items.push_back(t.app.selection.current->items.front());
  (void)t.send(Message::make<Tag::SelFlipImagePick>());
  EXPECT_EQ(t.calls(), Lines{});
}

TEST(ToolsTest, TheIconPickerFetchesEightPreviewsAtATimeInManifestOrder) {
  Tools t;
  // The press starts only the manifest request. Svg becomes the active tool, but the board is told
  // nothing until an icon is placed.
  EXPECT_EQ(testing::lines(t.send(button("svg"))), Lines{"manifest http://assets/assets/svg/manifest.json"});
  EXPECT_EQ(name(t.app.tools.active_tool), "svg");
  EXPECT_EQ(t.calls(), Lines{});
  // A second opening while the first request runs starts none.
  (void)t.send(button("svg"));
  // The press before this one closed the popup and this one opens it again, with the manifest
  // still unanswered.
  EXPECT_EQ(testing::lines(t.send(button("svg"))), Lines{});

  // Names are percent-encoded before they go into an address: the space becomes %20 and both dots
  // of the last name become %2E, while the dot of the extension stays plain. Three names are fewer
  // than the limit, so all start at once.
  EXPECT_EQ(testing::lines(t.send(Message::make<Tag::SvgManifestLoaded>(SvgManifest{{"a b", "c", ".."}, SvgSet::Icons}))),
            (Lines{"preview http://assets/assets/svg/a%20b.svg", "preview http://assets/assets/svg/c.svg",
                   "preview http://assets/assets/svg/%2E%2E.svg"}));
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back(i == 13 ? "My-Icon" : "n" + std::to_string(i));
  // The three icon previews above were never answered, yet the emoji set still starts its full
  // eight, n0 to n7. The limit therefore counts per set.
  const auto started = testing::lines(t.send(Message::make<Tag::SvgManifestLoaded>(SvgManifest{names, SvgSet::Emoji})));
  ASSERT_EQ(started.size(), 8u);
  EXPECT_EQ(started.back(), "preview http://assets/assets/emoji/smiles/n7.svg");
  // One answer frees one place, and the next name in manifest order, n8, takes it. An empty
  // picture counts as an answer and is kept too.
  EXPECT_EQ(testing::lines(t.send(Message::make<Tag::SvgThumbLoaded>(SvgThumb{"n0", {}, SvgSet::Emoji}))),
            Lines{"preview http://assets/assets/emoji/smiles/n8.svg"});
  EXPECT_EQ(t.app.screen.icons.emoji_icons.thumbs.size(), 1u);
  // The emoji set came already: picking its tab asks for nothing.
  EXPECT_EQ(testing::lines(t.send(Message::make<Tag::SvgSetPick>(true))), Lines{});
  (void)t.send(Message::make<Tag::SvgQuery>(Text{"ICON"}));
  // The search ignores case, so ICON finds My-Icon. The result holds positions in the manifest,
  // here 13, not names.
  EXPECT_EQ(tools::icon_matches(t.app), std::vector<std::size_t>{13});

  // An emoji, then an icon: each goes with its own set, never the options of another.
  (void)t.send(Message::make<Tag::SvgPlace>(Id{"smile"}));
  (void)t.send(Message::make<Tag::SvgSetPick>(false));
  // Opened by hand again, so that the second placement has a popup to close.
  t.app.screen.open_popup = "svg";
  (void)t.send(Message::make<Tag::SvgPlace>(Id{"star"}));
  EXPECT_EQ(t.calls(), (Lines{"set_svg smile emoji", "set_svg star icon"}));
  EXPECT_EQ(name(t.app.tools.active_tool), "svg");
  EXPECT_EQ(t.app.screen.open_popup, std::nullopt);

  // The manifest must be an array of strings. One entry of another type empties the whole list
  // instead of being skipped, and so does an object.
  EXPECT_EQ(tools::manifest_names(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(tools::manifest_names(R"(["a",1])").empty());
  EXPECT_TRUE(tools::manifest_names("{}").empty());
}

}  // namespace
}  // namespace varkel_shell
