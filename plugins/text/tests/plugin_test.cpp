// The text plugin's frames on a manual clock: the layout budget, the default-font gate,
// the caret blink, privacy, readiness and fonts that arrive late or never; and layouts made
// on the workers of a board driven with a task set.
#include <varkel_plugin_text/render_plugin.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "test_fonts.hpp"

namespace varkel_plugin_text::plugin {
namespace {

namespace core_components = varkel_core::components;
using components::TextBoxContent;
using components::TextBoxLinks;
using core_components::Transform;
using varkel_plugin_text_element::font_config::FontVariant;
using varkel_plugin_text_element::font_manager::FontManager;

// Moves one millisecond every time it is read.
class SteppingClock final : public varkel_base::clock::Clock {
 public:
  [[nodiscard]] double now_ms() const override { return now_++; }

 private:
  mutable double now_ = 0.0;
};

TextBoxContent box_of(std::string_view text) { return TextBoxContent(200.0f).with_font("round").with_text(text); }

Transform at(float x) { return Transform{{x, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}; }

struct Board {
  varkel_base::clock::ManualClock clock{1000.0};
  VoskWorld world;
  std::shared_ptr<FontManager> fonts = std::make_shared<FontManager>(testing::loaded_round_fonts());
  TextPlugin plugin{clock};

  Board() { varkel_plugin_text_element::font_loading::share_with_world(world, fonts); }
  void view_origin() {
    world.insert_resource(core_components::runtime_resources::CameraViewport{{0.0f, 0.0f}, 500.0f, 500.0f, 1.0f});
  }
  void frame() {
    plugin.update_world(world, {}, clock.now_ms());
    world.dirty.clear();
  }
  const TextBoxContent& box(EntityId e) const { return *world.get<TextBoxContent>(e); }
  std::size_t laid_out(const std::vector<EntityId>& boxes) const {
    return static_cast<std::size_t>(std::ranges::count_if(boxes, [&](EntityId e) { return box(e).layoutCache.has_value(); }));
  }
};

TEST(TextPlugin, OffScreenBoxesAreSpreadOverFrames) {
  Board board;
  board.view_origin();
  std::vector<EntityId> far;
  for (int i = 0; i < 200; ++i) far.push_back(board.world.spawn(box_of("far"), at(100000.0f)));
  TextBoxContent edited = box_of("here");
  edited.isEditing = true;
  const EntityId here = board.world.spawn(std::move(edited), at(0.0f));

  board.frame();
  EXPECT_TRUE(board.box(here).layoutCache);
  EXPECT_EQ(board.laid_out(far), 64u);
  EXPECT_TRUE(board.plugin.requires_continuous_update());
  int frames = 1;
  while (board.plugin.requires_continuous_update() && frames < 10) {
    board.frame();
    ++frames;
  }
  EXPECT_EQ(frames, 4);  // 64, 128, 192, then the last 8
  EXPECT_EQ(board.laid_out(far), 200u);
}

// Empty boxes (each plain shape has one) cost next to nothing and take no box's share: they are
// laid out together with the frame's share of boxes that hold text.
TEST(TextPlugin, EmptyOffScreenBoxesTakeNoShareOfAFrame) {
  Board board;
  board.view_origin();
  std::vector<EntityId> empty;
  std::vector<EntityId> worded;
  for (int i = 0; i < 500; ++i) {
    empty.push_back(board.world.spawn(box_of(""), at(100000.0f)));
    if (i % 5 == 0) worded.push_back(board.world.spawn(box_of("far"), at(100000.0f)));
  }
  board.frame();
  EXPECT_EQ(board.laid_out(worded), 64u);
  EXPECT_EQ(board.laid_out(empty), 316u);  // every one spawned before the 64th that holds text
  board.frame();
  EXPECT_EQ(board.laid_out(worded), 100u);
  EXPECT_EQ(board.laid_out(empty), 500u);
  EXPECT_TRUE(board.plugin.pending().empty());
}

TEST(TextPlugin, SlowFramesGiveOffScreenBoxesTheSameShareOfTheirTime) {
  Board board;
  board.view_origin();
  std::vector<EntityId> far;
  for (int i = 0; i < 3000; ++i) far.push_back(board.world.spawn(box_of("far"), at(100000.0f)));
  board.frame();
  ASSERT_EQ(board.laid_out(far), 64u);
  // A frame ten times as far apart as the usual pace takes ten times the boxes; one after a long
  // stall no more than thirty-two times.
  for (const auto& [gap_ms, total] : {std::pair{16.0, 128u}, {160.0, 768u}, {60000.0, 2816u}, {0.0, 2880u}}) {
    board.clock.advance(gap_ms);
    board.frame();
    EXPECT_EQ(board.laid_out(far), total) << gap_ms;
  }
}

TEST(TextPlugin, NothingIsLaidOutWhileTheDefaultFontLoads) {
  Board board;
  *board.fonts = testing::round_fonts();  // no vector atlases yet
  const EntityId a = board.world.spawn(box_of("a"), at(0.0f));
  const EntityId b = board.world.spawn(box_of("b"), at(0.0f));
  board.frame();
  EXPECT_FALSE(board.box(a).layoutCache);
  EXPECT_EQ(board.plugin.pending(), (std::vector<EntityId>{a, b}));
  EXPECT_EQ(board.fonts->load_queue, std::vector<std::string>{"round"});

  *board.fonts = testing::loaded_round_fonts();
  board.frame();
  EXPECT_TRUE(board.box(a).layoutCache);
  EXPECT_TRUE(board.box(b).layoutCache);
  EXPECT_FALSE(board.plugin.requires_continuous_update());
}

TEST(TextPlugin, FontsThatNeverLoadLetTheFramesStop) {
  {
    Board board;
    TextBoxContent box = box_of("a");
    box.fontId = "nowhere";
    const EntityId e = board.world.spawn(std::move(box), at(0.0f));
    board.frame();
    EXPECT_TRUE(board.box(e).layoutCache);
    EXPECT_FALSE(board.plugin.requires_continuous_update());
  }
  {
    Board board;
    *board.fonts = testing::round_fonts();
    board.fonts->sdf_fonts.clear();
    for (const FontVariant face : {FontVariant::Regular, FontVariant::Bold}) {
      board.fonts->mark_sdf_failed("round", face, "gone");
      board.fonts->mark_vector_failed("round", face, "gone");
    }
    const EntityId e = board.world.spawn(box_of("a"), at(0.0f));
    board.frame();
    EXPECT_TRUE(board.box(e).layoutCache);
    EXPECT_FALSE(board.plugin.requires_continuous_update());
    const std::vector<EntityId> boxes{e};
    board.plugin.preload(board.world, boxes);
    EXPECT_TRUE(board.plugin.is_ready(board.world));  // a font that failed holds nothing back
  }
}

TEST(TextPlugin, LateFontsAndEmojiAreLaidOutAgain) {
  Board board;
  board.fonts->config = *varkel_plugin_text_element::font_config::parse_font_config(
      R"({"defaultFont": "round", "fonts": [{"id": "round", "name": "Round", "variants": {"regular": "r", "bold": "b"}},
          {"id": "late", "name": "Late", "variants": {"regular": "l"}}]})");
  text_box::SpanStyle late;
  late.fontId = "late";
  TextBoxContent box = box_of("");
  box.content = text_box::RichContent::from_text_with_spans("a\U0001F44D", {{0, 1, late}});
  const EntityId e = board.world.spawn(std::move(box), at(0.0f));
  board.fonts->request_font_loading_full("late");
  board.frame();
  EXPECT_TRUE(board.world.resource<varkel_plugin_svg::EmojiAtlasRequest>());
  const auto advance = [&](std::size_t i) { return board.box(e).layoutCache->lines[0].glyphs.at(i).advance; };
  EXPECT_EQ(advance(0), 8.0f);  // half the size without an atlas
  EXPECT_EQ(advance(1), 0.0f);  // no glyph, no icon
  EXPECT_TRUE(board.plugin.requires_continuous_update());  // "late" is on its way

  board.fonts->store_sdf("late", FontVariant::Regular, testing::round_atlas(2.0f));
  board.fonts->store_vector("late", FontVariant::Regular, {});
  board.frame();
  EXPECT_EQ(advance(0), 16.0f);

  board.world.insert_resource(varkel_plugin_svg::AtlasGlyphNames{{"1f44d"}});
  board.frame();
  EXPECT_EQ(advance(1), 16.0f);
  EXPECT_FALSE(board.plugin.requires_continuous_update());
}

// A failed face of the default font is settled: no box waits for it, the board is ready and
// asks for no frames; when the face arrives later (fetched again), the boxes that used a
// stand-in for it are laid out again.
TEST(TextPlugin, AFailedFaceSettlesTheDefaultFontUntilItArrives) {
  Board board;
  board.fonts->sdf_fonts.erase({"round", FontVariant::Bold});
  board.fonts->mark_sdf_failed("round", FontVariant::Bold, "HTTP error: 404 Not Found");
  text_box::SpanStyle bold;
  bold.bold = true;
  TextBoxContent box = box_of("");
  box.content = text_box::RichContent::from_text_with_spans("ab", {{1, 2, bold}});
  const EntityId e = board.world.spawn(std::move(box), at(0.0f));
  const EntityId plain = board.world.spawn(box_of("ab"), at(300.0f));
  board.plugin.preload(board.world, std::vector<EntityId>{e, plain});
  board.frame();
  EXPECT_TRUE(board.plugin.pending().empty());
  EXPECT_EQ(board.laid_out({e, plain}), 2u);
  EXPECT_TRUE(board.plugin.is_ready(board.world));
  EXPECT_FALSE(board.plugin.requires_continuous_update());
  const auto advance = [&](std::size_t i) { return board.box(e).layoutCache->lines[0].glyphs.at(i).advance; };
  EXPECT_EQ(advance(1), 8.0f);  // measured with the regular face

  board.fonts->store_sdf("round", FontVariant::Bold, testing::round_atlas(2.0f));
  EXPECT_TRUE(board.plugin.requires_continuous_update());
  board.frame();
  EXPECT_EQ(advance(1), 16.0f);
  EXPECT_FALSE(board.plugin.requires_continuous_update());
}

// Without a catalogue (it failed) nothing can load: the board is ready, boxes are laid out
// without atlases and no frames are asked for.
TEST(TextPlugin, AFailedCatalogueIsSettled) {
  Board board;
  *board.fonts = FontManager{};
  board.fonts->catalogue = varkel_plugin_text_element::font_manager::CatalogueState::Pending;
  const EntityId e = board.world.spawn(TextBoxContent(200.0f).with_text("ab"), at(0.0f));
  board.plugin.preload(board.world, std::vector<EntityId>{e});
  board.frame();
  EXPECT_FALSE(board.plugin.is_ready(board.world));
  EXPECT_TRUE(board.plugin.requires_continuous_update());
  board.fonts->catalogue = varkel_plugin_text_element::font_manager::CatalogueState::Failed;
  board.frame();
  EXPECT_TRUE(board.plugin.is_ready(board.world));
  EXPECT_FALSE(board.plugin.requires_continuous_update());
  EXPECT_TRUE(board.box(e).layoutCache.has_value());
}

// Frames keep coming while the emoji atlas is on its way, and until the names are read; an
// unanswered request or a failed atlas holds nothing back.
TEST(TextPlugin, WaitsForEmojiNamesOnlyWhileTheyCanCome) {
  using varkel_plugin_svg::EmojiAtlasStatus;
  Board board;
  const EntityId e = board.world.spawn(box_of("a\U0001F44D"), at(0.0f));
  board.frame();
  const auto* request = board.world.resource<varkel_plugin_svg::EmojiAtlasRequest>();
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(board.plugin.requires_continuous_update());
  *request->status = EmojiAtlasStatus::Loading;
  EXPECT_TRUE(board.plugin.requires_continuous_update());
  board.world.insert_resource(varkel_plugin_svg::AtlasGlyphNames{{"1f44d"}});
  *request->status = EmojiAtlasStatus::NamesPublished;
  EXPECT_TRUE(board.plugin.requires_continuous_update());
  board.frame();
  EXPECT_EQ(board.world.get<TextBoxLinks>(e)->emojis.size(), 1u);
  EXPECT_FALSE(board.plugin.requires_continuous_update());

  *request->status = EmojiAtlasStatus::Failed;
  EXPECT_FALSE(board.plugin.requires_continuous_update());
}

TEST(TextPlugin, CaretBlinksFromItsStart) {
  Board board;
  TextBoxContent box = box_of("ab");
  box.isEditing = true;
  box.caretBlinkStart = 1000.0;
  const EntityId e = board.world.spawn(std::move(box), at(0.0f));
  board.frame();
  const EntityId caret = *board.world.get<TextBoxLinks>(e)->caretLine;
  using varkel_plugin_line_element::components::LineGeometry;
  struct Case {
    double now;
    float alpha;
    bool written;
  };
  for (const Case c : {Case{500.0, 1.0f, false}, Case{1529.0, 1.0f, false}, Case{1530.0, 0.0f, true},
                       Case{2000.0, 0.0f, false}, Case{2060.0, 1.0f, true}}) {
    board.clock.set(c.now);
    board.plugin.update_world(board.world, {}, c.now);
    EXPECT_EQ(board.world.get<LineGeometry>(caret)->color[3], c.alpha) << c.now;
    EXPECT_EQ(board.world.dirty.is_component_changed<LineGeometry>(caret), c.written) << c.now;
    board.world.dirty.clear();
  }
}

TEST(TextPlugin, PrivacyHidesOtherUsersTextUntilTurnedOff) {
  Board board;
  const EntityId e = board.world.spawn(box_of("ab"), at(0.0f), varkel_core::ui_event::EntityOwner{"u1"});
  board.frame();
  const auto first_run = [&] { return board.world.get<TextBoxLinks>(e)->textRuns.at(0); };
  const EntityId run = first_run();
  EXPECT_TRUE(board.world.get<varkel_plugin_text_element::components::TextContent>(run));

  board.world.insert_resource(core_components::runtime_resources::PrivacyMode{"u2", true});
  board.frame();
  EXPECT_FALSE(board.world.contains(run));
  EXPECT_FALSE(board.world.get<varkel_plugin_text_element::components::TextContent>(first_run()));

  board.world.insert_resource(core_components::runtime_resources::PrivacyMode{"u2", false});
  board.frame();
  EXPECT_TRUE(board.world.get<varkel_plugin_text_element::components::TextContent>(first_run()));
}

TEST(TextPlugin, ScrollRequestsAreConsumed) {
  Board board;
  TextBoxContent box = box_of("a\nb\nc\nd");
  box.height = 30.0f;
  box.overflowClip = true;
  box.scrollOffset = 5.0f;
  const EntityId e = board.world.spawn(std::move(box), at(0.0f), varkel_core::click_action::TextScrollRequest{-20.0f});
  const EntityId other = board.world.spawn(varkel_core::click_action::TextScrollRequest{3.0f});
  board.frame();
  EXPECT_EQ(board.box(e).scrollOffset, 0.0f);
  EXPECT_FALSE(board.world.get<varkel_core::click_action::TextScrollRequest>(e));
  EXPECT_FALSE(board.world.get<varkel_core::click_action::TextScrollRequest>(other));
}

TEST(TextPlugin, ReadinessFollowsThePreloadedFonts) {
  Board board;
  EXPECT_TRUE(board.plugin.is_ready(board.world));
  EXPECT_EQ(board.plugin.readiness_progress(board.world), (varkel_renderer::runtime::Progress{0, 0}));

  *board.fonts = testing::round_fonts();
  const EntityId e = board.world.spawn(box_of("a"), at(0.0f));
  EXPECT_FALSE(board.plugin.is_ready(board.world));
  const std::vector<EntityId> boxes{e};
  board.plugin.preload(board.world, boxes);
  EXPECT_EQ(board.plugin.readiness_progress(board.world), (varkel_renderer::runtime::Progress{0, 1}));
  EXPECT_FALSE(board.plugin.is_ready(board.world));
  *board.fonts = testing::loaded_round_fonts();
  EXPECT_TRUE(board.plugin.is_ready(board.world));
  EXPECT_EQ(board.plugin.readiness_progress(board.world), (varkel_renderer::runtime::Progress{1, 1}));
}

TEST(TextPlugin, SlowPassIsLogged) {
  SteppingClock clock;
  VoskWorld world;
  varkel_plugin_text_element::font_loading::share_with_world(
      world, std::make_shared<FontManager>(testing::loaded_round_fonts()));
  world.insert_resource(core_components::runtime_resources::CameraViewport{{0.0f, 0.0f}, 500.0f, 500.0f, 1.0f});
  for (int i = 0; i < 10; ++i) (void)world.spawn(box_of("far"), at(100000.0f));
  TextPlugin plugin(clock);
  const varkel_base::testing::CapturedLog log("varkel_plugin_text::system", spdlog::level::debug);
  plugin.update_world(world, {}, 0.0);
  // Every read of the clock is a millisecond: nine boxes fit before the budget is spent.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "perf text.sync_all_textboxes took 10.00ms dirty=10 parented=0 deferred=1 "
                             "over_time=true pending_after=1 skipped=0 types=[unknown=10]"});
}

// Layouts made off the thread that draws: frames are drawn, and the board's tasks driven,
// until the plugin asks for none (a minute at most).
struct TaskBoard : Board {
  varkel_utils::net::local_tasks::LocalTaskSet tasks;

  bool settle() {
    const auto entered = tasks.enter();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
      (void)tasks.poll();
      frame();
    } while (plugin.requires_continuous_update() && std::chrono::steady_clock::now() < limit);
    return !plugin.requires_continuous_update();
  }
  void first_frame() {
    const auto entered = tasks.enter();
    frame();
  }
};

std::vector<EntityId> text_boxes(const VoskWorld& world) {
  std::vector<EntityId> out;
  world.each<TextBoxContent>([&](EntityId e, const TextBoxContent&) { out.push_back(e); });
  std::ranges::sort(out);
  return out;
}

std::vector<TextBoxContent> varied_boxes() {
  std::vector<TextBoxContent> out;
  out.push_back(box_of(""));
  out.push_back(box_of("a line that wraps at least once in its box of two hundred"));
  text_box::SpanStyle marked;
  marked.bold = true;
  marked.underline = true;
  marked.bgColor = text_box::Rgba{1.0f, 1.0f, 0.0f, 1.0f};
  TextBoxContent styled = box_of("");
  styled.content = text_box::RichContent::from_text_with_spans("ab cd\nef", {{1, 4, marked}});
  out.push_back(std::move(styled));
  TextBoxContent fitted = box_of("shrinks to fit its box");
  fitted.autoFit = text_box::AutoFitMode::ShrinkToFit;
  fitted.height = 20.0f;
  out.push_back(std::move(fitted));
  TextBoxContent turned = box_of("turned");
  turned.textRotation = 1.5707964f;
  out.push_back(std::move(turned));
  TextBoxContent single = box_of("one line cut short with an ellipsis at its end");
  single.singleLine = true;
  out.push_back(std::move(single));
  return out;
}

TEST(TextPlugin, LayoutsMadeOnTheWorkersMatchThoseMadeInPlace) {
  Board in_place;
  TaskBoard off;
  for (Board* board : {static_cast<Board*>(&in_place), static_cast<Board*>(&off)}) {
    board->view_origin();
    for (int copy = 0; copy < 20; ++copy) {
      // Near and far: those in view are laid out at once, the rest handed out.
      for (TextBoxContent& box : varied_boxes()) (void)board->world.spawn(std::move(box), at(copy % 2 ? 0.0f : 1e5f));
    }
  }
  do in_place.frame();
  while (in_place.plugin.requires_continuous_update());
  ASSERT_TRUE(off.settle());

  const std::vector<EntityId> boxes = text_boxes(in_place.world);
  ASSERT_EQ(boxes, text_boxes(off.world));
  for (const EntityId e : boxes) {
    SCOPED_TRACE(in_place.box(e).content.to_plain_text());
    const TextBoxContent& a = in_place.box(e);
    const TextBoxContent& b = off.box(e);
    EXPECT_EQ(a.layoutCache, b.layoutCache);
    EXPECT_EQ(a.baseFontSize, b.baseFontSize);
    EXPECT_EQ(a.height, b.height);
    EXPECT_FALSE(b.needsLayout);
    EXPECT_EQ(*in_place.world.get<core_components::BoundingBox>(e), *off.world.get<core_components::BoundingBox>(e));
    // Applied in the order they were handed out: the children have the same ids.
    const auto& links_a = *in_place.world.get<TextBoxLinks>(e);
    const auto& links_b = *off.world.get<TextBoxLinks>(e);
    EXPECT_EQ(links_a.textRuns, links_b.textRuns);
    EXPECT_EQ(links_a.decorations, links_b.decorations);
    EXPECT_EQ(links_a.backgroundRects, links_b.backgroundRects);
  }
}

// The first picture shows the text in view, and the box being edited never waits; the boxes
// put off come back from the workers.
TEST(TextPlugin, BoxesInViewOrEditedAreLaidOutAtOnceTheRestWhenTheirLayoutsComeBack) {
  TaskBoard board;
  board.view_origin();
  const EntityId shown = board.world.spawn(box_of("shown"), at(0.0f));
  const EntityId far = board.world.spawn(box_of("far"), at(100000.0f));
  TextBoxContent typed = box_of("typed");
  typed.isEditing = true;
  const EntityId edited = board.world.spawn(std::move(typed), at(100000.0f));
  board.first_frame();
  EXPECT_TRUE(board.box(shown).layoutCache);
  EXPECT_TRUE(board.box(edited).layoutCache);
  EXPECT_FALSE(board.box(far).layoutCache);
  EXPECT_TRUE(board.plugin.requires_continuous_update());
  ASSERT_TRUE(board.settle());
  EXPECT_TRUE(board.box(far).layoutCache);
}

// Off-screen boxes with text are all handed out at once: only what is laid out in place
// counts against the frame's share.
TEST(TextPlugin, BoxesHandedOutTakeNoShareOfAFrame) {
  TaskBoard board;
  board.view_origin();
  std::vector<EntityId> far;
  for (int i = 0; i < 200; ++i) far.push_back(board.world.spawn(box_of("far"), at(100000.0f)));
  board.first_frame();
  EXPECT_TRUE(board.plugin.pending().empty());
  EXPECT_EQ(board.laid_out(far), 0u);
  ASSERT_TRUE(board.settle());
  EXPECT_EQ(board.laid_out(far), 200u);
}

// A layout that comes back for a record that changed meanwhile is never drawn: the box gets
// the layout of what it holds now, whether the change was reported or not.
TEST(TextPlugin, ALayoutOfAnEarlierRecordIsNotApplied) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "reported" : "unreported");
    TaskBoard board;
    board.view_origin();
    const EntityId e = board.world.spawn(box_of("before"), at(100000.0f));
    const EntityId gone = board.world.spawn(box_of("gone"), at(100000.0f));
    board.first_frame();
    ASSERT_FALSE(board.box(e).layoutCache);
    auto* box = board.world.get_mut<TextBoxContent>(e);
    box->content = text_box::RichContent::from_text_with_spans("after", {});
    box->width = 100.0f;
    if (reported) board.world.dirty.mark_component_changed<TextBoxContent>(e);
    ASSERT_TRUE(board.world.despawn(gone));
    ASSERT_TRUE(board.settle());
    ASSERT_TRUE(board.box(e).layoutCache);
    EXPECT_EQ(board.box(e).layoutCache->layout_width, 100.0f - 2.0f * board.box(e).padding);
    EXPECT_EQ(board.box(e).layoutCache->lines.back().end, std::string_view("after").size());
    EXPECT_EQ(board.world.get<TextBoxLinks>(e)->textRuns.size(), 1u);
  }
}

}  // namespace
}  // namespace varkel_plugin_text::plugin
