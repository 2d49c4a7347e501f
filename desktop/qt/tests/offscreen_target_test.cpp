// The board drawn on the shared GPU device: what the window is given is what the GPU drew,
// and a quiet board stops drawing while its last frame stays shown.
#include <gtest/gtest.h>

#include <chrono>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_desktop_qt/offscreen_target.hpp>
#include <varkel_desktop_qt/session_boards.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_desktop_qt {
namespace {

using varkel_base::json::Json;
namespace frame = varkel_session::board_frame;

constexpr const char* kBoard = "b-offscreen";

// A board of one 120 x 80 rectangle, opened where its view was left.
varkel_session::fetched::Fetched rectangle_board() {
  varkel_session::fetched::Fetched record;
  varkel_core::world_command::WorldCommand spawn;
  spawn.value = varkel_core::world_command::Spawn{
      *varkel_core::entity::EntityId::from_bits((std::uint64_t{1} << 32) | 20),
      {Json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 120}, {"height", 80}},
       Json{{"type", "transform"}, {"position", {0.0, 0.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  record.commands.push_back(std::move(spawn));
  record.title = "Roadmap";
  // A saved view: framing the content would animate the camera on the board's own clock.
  record.view = varkel_session::fetched::SavedView{0.0f, 0.0f, 1.0f};
  return record;
}

// Polls until no frame awaits its pixels, for a minute at most; false when one still does.
bool wait_published(const auto& poll, const auto& awaiting) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (awaiting() && std::chrono::steady_clock::now() < until) poll();
  return !awaiting();
}

// The board loaded without a GPU context, as the session loads it.
class Offscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = OffscreenTarget::on_shared_gpu();
    ASSERT_TRUE(made.has_value());
    target = std::move(*made);
    auto board = varkel_session::board_load::load_board(rectangle_board(), {std::nullopt, "Tester"});
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    board->board_id = kBoard;
    boards.add(std::move(*board));
    boards.set_active(kBoard);
  }
  frame::Surface surface() { return {64, 48, 1.0f, target.get()}; }
  // The frames asked for, published once their pixels are back.
  bool published() { return wait_published([&] { (void)target->poll(); }, [&] { return target->awaiting(); }); }

  // The plugins' tasks (asset fetches) spawn on the thread's task set, as in the application.
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  varkel_utils::net::local_tasks::LocalTaskSet::Entered entered = tasks.enter();
  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config, clock};
  std::unique_ptr<OffscreenTarget> target;
};

TEST_F(Offscreen, APublishedFrameHoldsTheDrawnTargetsPixelsAsTheWindowShowsThem) {
  EXPECT_FALSE(target->frame());
  ASSERT_TRUE(boards.step(surface()));
  ASSERT_TRUE(published());
  const auto shown = target->frame();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->number, 1u);
  EXPECT_EQ(shown->width, 64u);
  EXPECT_EQ(shown->height, 48u);
  ASSERT_EQ(target->textures().size(), frame::kTargetCount);
  // The first frame is drawn into the ring's second target.
  auto gpu = varkel_gpu::shared_gpu();
  ASSERT_TRUE(gpu.has_value());
  auto texels = varkel_gpu::read_texture(**gpu, target->textures()[1 % frame::kTargetCount]);
  ASSERT_TRUE(texels.has_value());
  varkel_gpu::decode_srgb(texels->bytes);
  EXPECT_EQ(shown->rgba, texels->bytes);
  // Something was drawn: an opaque background at the least.
  EXPECT_EQ(shown->rgba[3], 255u);

  // A new frame is a new object; the one held before is unchanged.
  const auto before = shown->rgba;
  ASSERT_TRUE(boards.step(surface()));
  ASSERT_TRUE(published());
  ASSERT_TRUE(target->frame());
  EXPECT_NE(target->frame(), shown);
  EXPECT_EQ(target->frame()->number, 2u);
  EXPECT_EQ(shown->rgba, before);
}

TEST_F(Offscreen, AQuietBoardStopsDrawingAndKeepsItsLastFrame) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(boards.step(surface()));
    (void)tasks.poll();
    clock.advance(16);
  }
  ASSERT_TRUE(published());
  const auto last = target->frame();
  const auto draws = target->draws();
  ASSERT_TRUE(last);
  clock.advance(400);
  ASSERT_TRUE(boards.step(surface()));
  ASSERT_TRUE(boards.step(surface()));
  EXPECT_EQ(target->draws(), draws);
  EXPECT_EQ(target->frame(), last);
}

// Frames drawn one after another, each before the pixels of the one before came back: the
// step never waits for them, and once they are back the window is given the newest.
TEST_F(Offscreen, FramesDrawnWhileOthersAreOnTheirWayShowTheNewest) {
  constexpr std::size_t kFrames = 4;
  for (std::size_t i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(boards.step(surface()));
    clock.advance(16);
  }
  EXPECT_EQ(target->draws(), kFrames);
  ASSERT_TRUE(published());
  const auto shown = target->frame();
  ASSERT_TRUE(shown);
  EXPECT_LE(shown->number, kFrames);
  auto gpu = varkel_gpu::shared_gpu();
  ASSERT_TRUE(gpu.has_value());
  // The ring moves on each frame, the first drawn into its second target.
  auto texels = varkel_gpu::read_texture(**gpu, target->textures()[kFrames % frame::kTargetCount]);
  ASSERT_TRUE(texels.has_value());
  varkel_gpu::decode_srgb(texels->bytes);
  EXPECT_EQ(shown->rgba, texels->bytes);
  EXPECT_FALSE(target->poll());  // nothing more on its way
}

TEST(SessionSurface, TheActiveBoardIsBuiltFromItsFetchedRecordAndDrawn) {
  varkel_base::clock::ManualClock clock{1'000'000.0};
  SessionBoards session(std::nullopt, clock);
  // Without an active board, or before its record arrives, the step does nothing.
  session.step(64, 48, 1.0f);
  session.set_active("b-roadmap");
  session.apply_input_now(varkel_core::input::Pointer{});
  session.step(64, 48, 1.0f);
  EXPECT_FALSE(session.is_loaded("b-roadmap"));
  EXPECT_FALSE(session.frame());

  session.state().store_fetched("b-roadmap", rectangle_board());
  session.step(64, 48, 1.0f);
  EXPECT_FALSE(session.state().has_fetched("b-roadmap"));
  // Built away from the frames, which go on meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!session.active_built() && std::chrono::steady_clock::now() < until) session.step(64, 48, 1.0f);
  ASSERT_TRUE(session.active_built());
  session.step(64, 48, 1.0f);
  ASSERT_TRUE(wait_published([&] { session.poll_frame(); }, [&] { return session.frame_awaited(); }));
  const auto shown = session.frame();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 64u);
  EXPECT_EQ(shown->height, 48u);

  // Another board's tab never shows this board's picture.
  session.set_active("b-sketches");
  session.step(64, 48, 1.0f);
  EXPECT_FALSE(session.frame());
  session.set_active("b-roadmap");
  EXPECT_EQ(session.frame(), shown);
}

}  // namespace
}  // namespace varkel_desktop_qt
