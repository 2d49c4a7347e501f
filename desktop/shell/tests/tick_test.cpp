// The frame tick read through its state and the tasks it returns: tab titles, the selection
// and the toolbar's text inputs, the tool, links, reaction controls, reloads and avatars.
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/session_file.hpp>
#include <varkel_shell/tick.hpp>
#include <varkel_shell/update.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;
using varkel_base::json::Json;

// Home and a board tab restored from the session file, signed in.
struct Ticks {
  // Only advance moves this clock, so the avatar pause can be crossed to the millisecond.
  ManualClock clock{1'000'000.0};
  testing::FakeSession session;
  // Tab 0 is Home, without a board id, and tab 1 is the board, which is also the active one.
  App app = testing::restored_app({{std::nullopt, "Home"}, {"b-roadmap", "Old"}}, 1);

  // Runs one Tick through the app and gives the tasks it started as readable lines, so an empty
  // list means the tick started nothing.
  Lines tick() { return testing::lines(testing::drive(app, Message::make<Tag::Tick>(), UpdateContext{clock}, session)); }
  // For messages whose effect is read from the app or the session afterwards. The task lines are
  // dropped.
  void send(Message message) { (void)testing::drive(app, std::move(message), UpdateContext{clock}, session); }
};

// Builds a record from_payload accepts as long as the items are good. Tests of bad records start
// here and break one thing, so a refusal can only come from that.
Json selection_of(Json items) {
  return Json{{"selection", std::move(items)},
              {"screen_bounds", {{"min", {{"x", 1}, {"y", 2.5}}}, {"max", {{"x", 30}, {"y", 40}}}}}};
}

// Each call allocates anew, so two calls with equal content give different pointers. The test of
// unchanged records needs that.
std::shared_ptr<const Json> shared(Json record) { return std::make_shared<const Json>(std::move(record)); }

// The style goes under ui.text, where the tick finds fontSize and lineHeight. Passing an empty
// object gives a text element whose style is all defaults.
Json text_item(std::uint64_t id, Json text) {
  return Json{{"id", id}, {"entity_type", "text"}, {"ui", {{"text", std::move(text)}}}};
}

TEST(TickTest, IdleTicksStartNothing) {
  Ticks t;
  EXPECT_EQ(t.tick(), Lines{});
  EXPECT_EQ(t.session.ticks, 1);
  EXPECT_FALSE(t.app.selection.current);
}

// The reported titles are matched to tabs by board id. b-other has no tab, so it neither opens one
// nor reaches the session file.
TEST(TickTest, ARestoredTabTakesTheBuiltBoardsTitleAndTheSessionIsWrittenOnce) {
  Ticks t;
  EXPECT_EQ(t.tick(), Lines{});
  t.session.board_tick.titles = {{"b-roadmap", "Roadmap"}, {"b-other", "Other"}};
  const auto written = t.tick();
  // The active index counts Home, although Home is not listed under boards. That is why it is 1
  // beside a list with a single entry.
  EXPECT_EQ(written, Lines{R"(write /s/session.json {"active":1,"boards":[{"id":"b-roadmap","title":"Roadmap"}]})"});
  EXPECT_EQ(t.app.tabs.open[1].title, "Roadmap");
  EXPECT_EQ(t.app.tabs.open[0].title, "Home");
  EXPECT_EQ(t.tick(), Lines{});
}

// The record is refused as a whole when its bounds or its list are unusable, but a bad element
// inside a good list only falls back to defaults.
TEST(TickTest, TheSelectionRecordIsReadOrNoneWhenItCannotBe) {
  // The 3 among the capabilities is not a string. It has to be dropped without losing "text" or
  // the rest of the item.
  const Json item = {{"id", 7}, {"entity_type", "shape"}, {"capabilities", Json::array({"text", 3})}, {"locked", true}, {"ui", {{"a", 1}}}};
  Json no_bounds = selection_of(Json::array({item}));
  no_bounds.erase("screen_bounds");
  Json half_bounds = selection_of(Json::array({item}));
  half_bounds["screen_bounds"]["max"].erase("y");
  Json string_bound = selection_of(Json::array({item}));
  // A number written as a string is not converted: "1" makes the bounds unreadable.
  string_bound["screen_bounds"]["min"]["x"] = "1";
  for (const auto& record : {no_bounds, half_bounds, string_bound, selection_of(Json::array()),
                             Json{{"selection", "7"}, {"screen_bounds", selection_of({})["screen_bounds"]}}}) {
    EXPECT_FALSE(SelectionState::from_payload(&record)) << record.dump();
  }
  EXPECT_FALSE(SelectionState::from_payload(nullptr));

  // One good item, one with a negative id and one that is no object. All three keep their place in
  // the list, so ids() gives 7, 0, 0.
  const Json full = selection_of(Json::array({item, Json{{"id", -1}}, 5}));
  const auto selection = SelectionState::from_payload(&full);
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->items[0], (SelItem{7, "shape", {"text"}, true, Json{{"a", 1}}}));
  // Missing or malformed fields take their defaults, elements that are not objects too.
  EXPECT_EQ(selection->items[1], SelItem{});
  EXPECT_EQ(selection->items[2], SelItem{});
  EXPECT_EQ(selection->ids(), (std::vector<std::uint64_t>{7, 0, 0}));
  EXPECT_EQ((std::array{selection->min_x, selection->min_y, selection->max_x, selection->max_y}),
            (std::array{1.0F, 2.5F, 30.0F, 40.0F}));
  // The first item carries the "text" capability, yet this mixed selection does not count as
  // showing text.
  EXPECT_FALSE(selection->shows_text());
}

// text_inputs_for remembers which element the two fields were filled for. They are filled when
// that id changes and not on each tick, or typing would be overwritten at once.
TEST(TickTest, TextInputsAreFilledForANewTextElementAndLeftToTheUserWhileItStays) {
  Ticks t;
  t.app.selection.link_editor_open = true;
  t.app.selection.menu = "font";
  t.session.board_tick.selection = shared(selection_of(Json::array({text_item(5, {{"fontSize", 16}, {"lineHeight", 1}})})));
  (void)t.tick();
  // The selection's id is recorded along with the filled fields. A whole line height still gets
  // its decimal: 1 reads "1.0".
  EXPECT_EQ(t.app.selection.text_inputs_for, 5U);
  EXPECT_EQ(t.app.selection.size_input, "16");
  EXPECT_EQ(t.app.selection.line_height_input, "1.0");
  EXPECT_TRUE(t.app.selection.link_editor_open);

  // Stands for a size the user is halfway through typing. The element is still 5, so the next tick
  // must not put "16" back.
  t.app.selection.size_input = "2";
  (void)t.tick();
  EXPECT_EQ(t.app.selection.size_input, "2");

  // Another text element: both refilled, the size rounded and the line height to one decimal.
  t.session.board_tick.selection = shared(selection_of(Json::array({text_item(6, {{"fontSize", 23.5}, {"lineHeight", 1.25}}),
                                                             Json{{"id", 8}, {"capabilities", {"text"}}}})));
  (void)t.tick();
  // With two elements selected, the first one gives the id and the values.
  EXPECT_EQ(t.app.selection.text_inputs_for, 6U);
  EXPECT_EQ(t.app.selection.size_input, "24");
  // 1.25 is exact in binary, so one decimal is a true tie, and it goes to the even digit: 1.2 and
  // not 1.3.
  EXPECT_EQ(t.app.selection.line_height_input, "1.2");

  // A selection without text forgets the element; selecting it again refills.
  t.session.board_tick.selection = shared(selection_of(Json::array({Json{{"id", 6}, {"entity_type", "shape"}}})));
  (void)t.tick();
  EXPECT_FALSE(t.app.selection.text_inputs_for);
  // A leftover that must not survive. Element 6 was filled before, but the shape in between
  // cleared text_inputs_for, so its return counts as new.
  t.app.selection.size_input = "99";
  t.session.board_tick.selection = shared(selection_of(Json::array({text_item(6, Json::object())})));
  (void)t.tick();
  // The style is an empty object this time, so the fields show the defaults, 16 and 1.2.
  EXPECT_EQ(t.app.selection.size_input, "16");
  EXPECT_EQ(t.app.selection.line_height_input, "1.2");

  // A null record means nothing is selected, which also closes the link editor and the menu opened
  // at the start.
  t.session.board_tick.selection.reset();
  (void)t.tick();
  EXPECT_FALSE(t.app.selection.current);
  EXPECT_FALSE(t.app.selection.link_editor_open);
  EXPECT_FALSE(t.app.selection.menu);
}

// The stamp marks the version of the selection and stays put while the record is the same. The bar
// is worked out from the selection, the open menu and the board's view, so it can change without a
// new record.
TEST(TickTest, AnUnchangedRecordIsNotReadAgainAndTheToolbarFollowsItsInputs) {
  Ticks t;
  // Without the board among the loaded ones there would be no bar to look at, and its place is
  // worked out within the viewport set below.
  t.session.loaded.insert("b-roadmap");
  t.session.board_tick.selection = shared(selection_of(Json::array({Json{{"id", 3}, {"entity_type", "shape"}}})));
  t.session.board_tick.view.viewport = {800, 600};
  (void)t.tick();
  ASSERT_TRUE(t.app.selection.current);
  const auto stamp = t.app.selection.stamp;
  // Stroke, fill, a separator, copy link, link, delete, lock, back and forward.
  EXPECT_EQ(t.app.selection.bar.items.size(), 9U);
  ASSERT_TRUE(t.app.selection.bar.place);
  EXPECT_FALSE(t.app.selection.bar.place->subpopup);

  // The same record, or an equal one, leaves the model as it was.
  t.app.selection.current->items.front().entity_type = "kept";
  (void)t.tick();
  // A copy of the record behind a new pointer. Comparing pointers alone would read it again and
  // replace "kept", a type that no record here holds.
  t.session.board_tick.selection = shared(*t.session.board_tick.selection);
  (void)t.tick();
  EXPECT_EQ(t.app.selection.stamp, stamp);
  EXPECT_EQ(t.app.selection.current->items.front().entity_type, "kept");

  // A sub-popup opened by any message shows below the bar at once.
  t.app.selection.current->items.front().entity_type = "shape";
  // The item was edited by hand, so the stamp is moved by hand as well to mark the selection as
  // changed.
  ++t.app.selection.stamp;
  t.app.selection.menu = "fill";
  // The message has nothing to do with the selection. It shows that the bar is brought up to date
  // after other messages too, without waiting for a tick.
  t.send(Message::make<Tag::PointerMoved>(Vec2{}));
  ASSERT_TRUE(t.app.selection.bar.place && t.app.selection.bar.place->subpopup);
  // Item 1 is the fill button, right after stroke, and it is marked while its own menu is open.
  EXPECT_TRUE(t.app.selection.bar.items[1].active);

  // No bar while the board is not built.
  t.session.loaded.clear();
  (void)t.tick();
  EXPECT_TRUE(t.app.selection.bar.items.empty());
  EXPECT_FALSE(t.app.selection.bar.place);
}

// Board names are mapped to toolbar tools: sticker-stack shares the sticker button, and a name the
// toolbar does not know falls back to select.
TEST(TickTest, TheBoardsToolIsShownAsTheToolbarsTool) {
  const std::pair<const char*, const char*> cases[] = {
      {"sticker-stack", "sticker"}, {"laser", "laser"}, {"pen", "pen"}, {"flip-card", "flip-card"},
      {"frame", "frame"},           {"mindmap", "mindmap"}, {"nonsense", "select"}, {"", "select"}};
  for (const auto& [board, shown] : cases) {
    Ticks t;
    // No case expects Text, so starting from it shows that each name really changed the tool.
    t.app.tools.active_tool = Tool::Text;
    t.session.board_tick.tool_change = board;
    (void)t.tick();
    EXPECT_EQ(name(t.app.tools.active_tool), shown) << board;
  }
  // Without a tool change in the tick, the tool stays what it was and does not fall back to
  // select.
  Ticks t;
  t.app.tools.active_tool = Tool::Text;
  (void)t.tick();
  EXPECT_EQ(name(t.app.tools.active_tool), "text");
}

TEST(TickTest, WebLinksOpenOnceAndNothingElseReachesTheOpener) {
  Ticks t;
  t.session.board_tick.external_urls = {"https://a", "file:///etc/passwd", "HTTP://b/c", "javascript:x", "https://"};
  EXPECT_EQ(t.tick(), (Lines{"open https://a", "open HTTP://b/c"}));
  EXPECT_EQ(t.tick(), Lines{});
}

// A link that carries an entity id moves the view to that entity through the session and starts no
// browser task.
TEST(TickTest, PressedLinksOpenWebAndMailJumpIntoTheBoardAndRefuseTheRest) {
  Ticks t;
  // Has to exist before the tick, as it collects the warnings logged while it lives.
  varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  t.session.board_tick.link_clicks = {{"https://a.example/page", std::nullopt},
                                      {"HTTP://b.example", std::nullopt},
                                      {"mailto:someone@a.example", std::nullopt},
                                      {"https://app.example/board/b1?entity_id=4294967297", 4294967297u},
                                      {"javascript:alert(1)", std::nullopt},
                                      {"file:///etc/passwd", std::nullopt},
                                      {"mailto:", std::nullopt}};
  EXPECT_EQ(t.tick(), (Lines{"open https://a.example/page", "open HTTP://b.example", "open mailto:someone@a.example"}));
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would come out as 1, so this also checks that the id
  // keeps its full width.
  EXPECT_EQ(t.session.board_calls, (Lines{"focus 4294967297"}));
  // A bare "mailto:" is refused because no address follows. Each refused link gets its own
  // warning, in the order of the clicks.
  EXPECT_EQ(log.lines(), (Lines{"link not opened: javascript:alert(1) (only http, https and mailto links open)",
                                "link not opened: file:///etc/passwd (only http, https and mailto links open)",
                                "link not opened: mailto: (only http, https and mailto links open)"}));
  EXPECT_EQ(t.tick(), Lines{});
}

TEST(TickTest, ReactionControlsOpenAndCloseThePicker) {
  Ticks t;
  // Neither id can be used: 0 names no sticker, and "9" is a string that is not converted.
  t.session.board_tick.reaction_events = {{"reaction_click", {{"sticker_id", 0}, {"x", 5}}},
                                          {"reaction_click", {{"sticker_id", "9"}}}};
  (void)t.tick();
  EXPECT_FALSE(t.app.screen.reaction_anchor);

  t.session.board_tick.reaction_events = {{"reaction_click", {{"sticker_id", 9}, {"x", 5.5}}}, {"other", {{"sticker_id", 9}}}};
  (void)t.tick();
  // The event had no y, so the anchor takes 0 for it. The unknown event after it has the same
  // sticker id and changes nothing.
  EXPECT_EQ(t.app.screen.reaction_anchor, (ReactionAnchor{9, Vec2{5.5F, 0.0F}}));

  // A badge toggles its emoji for the user.
  t.session.board_tick.reaction_events = {{"reaction_badge_click", {{"sticker_id", 9}, {"emoji", "👍"}}}};
  (void)t.tick();
  // The picker was open for this same sticker, and a click on a badge closes it.
  EXPECT_FALSE(t.app.screen.reaction_anchor);
  EXPECT_EQ(t.session.board_calls, (Lines{"react 9 👍"}));
}

TEST(TickTest, ReloadedBoardsAreFetchedAgainInOneBatchWithOneWarningEach) {
  Ticks t;
  varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  // Only b-roadmap has a tab here. b-notes is fetched all the same, as the tick follows the list
  // it is given.
  t.session.board_tick.reloads = {"b-roadmap", "b-notes"};
  EXPECT_EQ(t.tick(), (Lines{"fetch b-roadmap", "members b-roadmap", "fetch b-notes", "members b-notes"}));
  EXPECT_EQ(log.lines(), (Lines{"board b-roadmap: reloading after reconnect snapshot gap",
                                "board b-notes: reloading after reconnect snapshot gap"}));
  // A reload is asked for once, so the tick after it must not fetch the boards again.
  EXPECT_EQ(t.tick(), Lines{});
}

// Differs from a reload, which asks for the members as well: here only the failed fetch is
// repeated.
TEST(TickTest, ABoardWhoseFetchFailedIsFetchedAgainWithoutItsMembers) {
  Ticks t;
  t.session.board_tick.refetches = {"b-roadmap"};
  EXPECT_EQ(t.tick(), Lines{"fetch b-roadmap"});
  EXPECT_EQ(t.tick(), Lines{});
}

TEST(TickTest, AnAvatarIsFetchedOnceWhilePendingAndAFailedOneWaitsFiveMinutes) {
  Ticks t;
  // The first address is listed twice, as when two people share a picture, and must give one
  // request.
  t.session.board_tick.avatar_urls = {"http://a/1.png", "http://a/2.png", "http://a/1.png"};
  EXPECT_EQ(t.tick(), (Lines{"avatar http://a/1.png", "avatar http://a/2.png"}));
  EXPECT_EQ(t.tick(), Lines{});

  // Four bytes for each pixel, so 72 x 72 x 4 = 20,736 bytes.
  const Image round{72, 72, Bytes(72 * 72 * 4, 0xFF)};
  t.send(Message::make<Tag::AvatarLoaded>(KeyedImage{"http://a/1.png", round}));
  // What was no picture, or declared one too large to decode, comes as an empty image.
  t.send(Message::make<Tag::AvatarLoaded>(KeyedImage{"http://a/2.png", {}}));
  EXPECT_EQ(t.app.pictures.images.at("http://a/1.png"), round);
  // A failure ends its request just as a picture does. Left in here it would look pending for good
  // and never be tried again.
  EXPECT_TRUE(t.app.pictures.requests.empty());
  // Tick after tick, the failed one is not asked for again until the pause is over.
  for (int i = 0; i < 100; ++i) {
    // One millisecond short of a hundredth of the pause. With five minutes, 300,000 ms, a step is
    // 2,999 ms and a hundred of them reach 299,900, just before the end.
    t.clock.advance(kAvatarRetryMs / 100 - 1);
    EXPECT_EQ(t.tick(), Lines{}) << i;
  }
  // Adds the missing 100 ms, so the clock stands exactly at the end of the pause, and that moment
  // already allows the retry.
  t.clock.advance(100);
  EXPECT_EQ(t.tick(), Lines{"avatar http://a/2.png"});
  t.send(Message::make<Tag::AvatarLoaded>(KeyedImage{"http://a/2.png", round}));
  // Twice the pause goes by, and pictures that did arrive are still not fetched again.
  t.clock.advance(2 * kAvatarRetryMs);
  EXPECT_EQ(t.tick(), Lines{});
  EXPECT_EQ(t.app.pictures.images.size(), 2U);
}

}  // namespace
}  // namespace varkel_shell
