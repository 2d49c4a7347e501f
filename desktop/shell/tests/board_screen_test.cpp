// The board screen's geometry: the title box, popups beside their tool, the picker and the
// banners kept on screen, the icon browser's rows and the cursor badges.
#include <varkel_shell/board_screen.hpp>

#include <gtest/gtest.h>

namespace varkel_shell::board_screen {
namespace {

TEST(BoardScreen, TitleBoxWidths) {
  App app;
  app.tabs.open.push_back(Tab{"b", "a"});
  app.tabs.active = 1;
  EXPECT_EQ(title_box_width(app), 80.0F);
  app.tabs.open[1].title = std::string(40, 'x');
  EXPECT_EQ(title_box_width(app), 200.0F);
  app.tabs.open[1].title = "   ";
  EXPECT_EQ(title_box_width(app), 12 * 8.5F + 16.0F);  // "Без названия"
  app.screen.title_editing = true;
  app.screen.title_draft = "Доска проекта";  // 13 scalars, 25 bytes
  EXPECT_EQ(title_box_width(app), 13 * 8.5F + 16.0F);
}

TEST(BoardScreen, ToolBarGroupsAndPopupAnchors) {
  EXPECT_TRUE(tool_bar_active("draw", "eraser"));
  EXPECT_TRUE(tool_bar_active("cards", "task-card"));
  EXPECT_TRUE(tool_bar_active("select", "select"));
  EXPECT_FALSE(tool_bar_active("select", "pen"));
  EXPECT_EQ(tool_popup_anchor("select"), 25.0F);
  EXPECT_EQ(tool_popup_anchor("mindmap"), 551.0F);
  EXPECT_EQ(tool_popup_anchor("nonsense"), 0.0F);
  // The panel is 576 high: its middle is at 288.
  EXPECT_EQ(tool_popup_offset("select"), 25.0F - 288.0F);
  EXPECT_EQ(tool_popup_offset("nonsense"), -288.0F);
  EXPECT_EQ(tooltip("mindmap"), "Интеллект-карта");
  EXPECT_EQ(tooltip("eraser"), "Ластик");
  EXPECT_EQ(tooltip("laser"), "");
}

TEST(BoardScreen, PickerAndBannersStayOnScreen) {
  const Camera camera{0.0F, 0.0F, 1.0F, 600.0F, 400.0F};
  EXPECT_EQ(reaction_picker_place({1000.0F, 0.0F}, camera, 600.0F, 400.0F).x, 286.0F);
  EXPECT_EQ(reaction_picker_place({1000.0F, 0.0F}, camera, 321.0F, 400.0F).x, 8.0F);
  EXPECT_EQ(reaction_picker_place({-1000.0F, 0.0F}, camera, 600.0F, 400.0F).x, 8.0F);
  const Vec2 centred = reaction_picker_place({10.0F, 20.0F}, {0.0F, 0.0F, 2.0F, 600.0F, 400.0F}, 1000.0F, 400.0F);
  EXPECT_EQ(centred, (Vec2{300.0F, 214.0F}));

  EXPECT_EQ(upload_banner_place(1000.0F, 700.0F, kProgressBannerWidth), (Vec2{425.0F, 630.0F}));
  EXPECT_EQ(upload_banner_place(1000.0F, 700.0F, kErrorBannerWidth), (Vec2{320.0F, 630.0F}));
  EXPECT_EQ(upload_banner_place(100.0F, 50.0F, kProgressBannerWidth), (Vec2{8.0F, 8.0F}));
}

TEST(BoardScreen, FloatingPanelsStayWholeAndClearOfTheControls) {
  const Size board{1024.0F, 729.0F};
  // The top panel with its undo pill at the top left, the share and presence row at the top right.
  const std::vector<Frame> top{{12.0F, 10.0F, 551.0F, 46.0F}, {718.0F, 10.0F, 294.0F, 44.0F}};
  struct Case {
    const char* what;
    Frame wanted;
    std::vector<Frame> controls;
    Vec2 place;
  };
  const std::vector<Case> cases{
      {"where it fits, its own place", {300.0F, 200.0F, 240.0F, 120.0F}, top, {300.0F, 200.0F}},
      {"past the right and bottom edges, moved in on both axes", {900.0F, 650.0F, 240.0F, 120.0F}, {},
       {1024.0F - 8.0F - 240.0F, 729.0F - 8.0F - 120.0F}},
      {"larger than the board, at its top left", {-50.0F, 40.0F, 2000.0F, 120.0F}, {}, {8.0F, 40.0F}},
      // The countdown centred at the top covers both: it steps down below the taller.
      {"over the top panel and the right-hand group, below them", {287.0F, 12.0F, 450.0F, 44.0F}, top,
       {287.0F, 60.0F}},
      // A colour popup under a bar across the board's width, too tall for the room below it.
      {"too tall for the room below a bar, above it",
       {300.0F, 540.0F, 240.0F, 330.0F},
       {{8.0F, 496.0F, 1008.0F, 40.0F}},
       {300.0F, 496.0F - 4.0F - 330.0F}},
      {"nowhere clear, its own place moved inside", {300.0F, 700.0F, 240.0F, 120.0F},
       {{0.0F, 0.0F, 1024.0F, 729.0F}}, {300.0F, 729.0F - 8.0F - 120.0F}},
  };
  for (const auto& [what, wanted, controls, place] : cases) EXPECT_EQ(keep_clear(wanted, board, controls), place) << what;

  // A place beside a control is the nearest when it is: a narrow bar leaves room to its right.
  const Frame bar{300.0F, 496.0F, 200.0F, 40.0F};
  const Vec2 beside = keep_clear({300.0F, 540.0F, 240.0F, 330.0F}, board, std::vector<Frame>{bar});
  EXPECT_EQ(beside, (Vec2{504.0F, 729.0F - 8.0F - 330.0F}));
}

TEST(BoardScreen, BrowserRowsAndBadges) {
  App app;
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) names.push_back(i < 7 ? "Star" + std::to_string(i) : "moon");
  app.screen.icons.svg_icons.manifest = names;
  for (const auto& name : names) app.screen.icons.svg_icons.lowered.push_back(name == "moon" ? name : "star" + name.substr(4));
  app.screen.icons.query = "STAR";
  const auto rows = icon_browser_rows(app);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 6u);
  EXPECT_EQ(rows[1], std::vector<std::size_t>{6});

  const Badge badge = cursor_badge(7.0F);
  EXPECT_EQ(badge.width, 29.0F);
  EXPECT_EQ(badge.radius, 9.0F);
  EXPECT_EQ(cursor_badge(0.0F).radius, 9.0F);
  EXPECT_EQ(badge_name(std::string(40, 'b')), std::string(40, 'b'));
  std::string long_name;
  for (int i = 0; i < 41; ++i) long_name += "ж";
  EXPECT_EQ(badge_name(long_name), long_name.substr(0, 80) + "…");
}

}  // namespace
}  // namespace varkel_shell::board_screen
