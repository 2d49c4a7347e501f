// The frame system's membership pass on a board of 100 frames (10 × 10) with 100 elements on
// each, against a full pass over the same board, in the same run. Prints
//   frame membership elements=10000 frames=100 a_us=<t> b_us=<t> ratio=<a_us/b_us>
// a: the pass after one element moved; goal ratio <= 0.02.
//   frame drag_in elements=10000 moved=1000 a_us=<t> b_us=<t> ratio=<a_us/b_us>
// a: the pass after 1,000 elements were dropped into one frame; goal ratio <= 0.2.
// Each time is the median of 11 samples.
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_frame/components.hpp>
#include <varkel_plugin_frame/factory.hpp>
#include <varkel_plugin_frame/system.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;

constexpr int kSide = 10;
constexpr int kPerFrame = 100;
constexpr float kPitch = 1200.0f;  // frames are 1000 wide, 200 apart
constexpr int kSamples = 11;
constexpr std::size_t kDropped = 1000;

struct Board {
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;
  varkel_plugin_frame::system::FrameSystem system;
  std::vector<EntityId> elements;

  Board() {
    const varkel_plugin_frame::factory::FrameComponentFactory frames;
    for (int row = 0; row < kSide; ++row) {
      for (int col = 0; col < kSide; ++col) {
        const float cx = static_cast<float>(col) * kPitch, cy = static_cast<float>(row) * kPitch;
        (void)frames.add_to_entity(world, world.spawn_empty(),
                                   Json{{"type", "frame"}, {"x", cx}, {"y", cy}, {"width", 1000}, {"height", 1000}});
        for (int i = 0; i < kPerFrame; ++i) {
          Transform placed;
          placed.position = {cx - 450.0f + static_cast<float>(i % 10) * 100.0f,
                             cy - 450.0f + static_cast<float>(i / 10) * 100.0f};
          elements.push_back(world.spawn(placed, BoundingBox{{-30, -30}, {30, 30}},
                                         varkel_core::components::ElementMarker{}));
        }
      }
    }
    pass();
  }
  void pass() {
    system.update(world, preview);
    world.dirty.clear();
  }
  void place(EntityId element, float x, float y) {
    world.get_mut<Transform>(element)->position = {x, y};
    world.dirty.mark_component_changed<Transform>(element);
  }
  double timed_pass() { return varkel_base::testing::time_us([&] { pass(); }); }
  double full_pass() {
    world.dirty.all_changed = true;
    return timed_pass();
  }
};

void print(const char* what, double a, double b) {
  std::printf("frame %s a_us=%.1f b_us=%.1f ratio=%.4f\n", what, a, b, b > 0.0 ? a / b : 0.0);
}

}  // namespace

int main() {
  Board board;
  std::vector<double> one, full;
  for (int s = 0; s < kSamples; ++s) {
    const EntityId moved = board.elements[static_cast<std::size_t>(s) * 37];
    const Transform before = *board.world.get<Transform>(moved);
    board.place(moved, before.position.x + 5.0f, before.position.y);
    one.push_back(board.timed_pass());
    board.place(moved, before.position.x, before.position.y);
    board.pass();
    full.push_back(board.full_pass());
  }
  print("membership elements=10000 frames=100", varkel_base::testing::median(one),
        varkel_base::testing::median(full));

  // The first 1,000 elements (ten frames' worth) dropped onto the last frame and put back,
  // judged by the system as it goes and by a full pass in turn.
  std::vector<double> dropped;
  full.clear();
  std::vector<Transform> before;
  for (std::size_t i = 0; i < kDropped; ++i) before.push_back(*board.world.get<Transform>(board.elements[i]));
  const auto drop = [&] {
    const float target = static_cast<float>(kSide - 1) * kPitch;
    for (std::size_t i = 0; i < kDropped; ++i) {
      board.place(board.elements[i], target - 450.0f + static_cast<float>(i % 30) * 30.0f,
                  target - 450.0f + static_cast<float>(i / 30) * 25.0f);
    }
  };
  const auto put_back = [&] {
    for (std::size_t i = 0; i < kDropped; ++i) {
      board.place(board.elements[i], before[i].position.x, before[i].position.y);
    }
    board.pass();
  };
  for (int s = 0; s < kSamples; ++s) {
    drop();
    dropped.push_back(board.timed_pass());
    put_back();
    drop();
    full.push_back(board.full_pass());
    put_back();
  }
  print("drag_in elements=10000 moved=1000", varkel_base::testing::median(dropped), varkel_base::testing::median(full));
  return 0;
}
