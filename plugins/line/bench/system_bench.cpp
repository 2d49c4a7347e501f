// The line system's frame on 10,000 bound connectors (a third straight, a third curved, a third
// elbows) between the neighbours of 100 rows of rectangles. Prints
//   connector system connectors=10000 idle_us=<t> one_moved_us=<t> full_us=<t>
//     idle_ratio=<idle / full> one_ratio=<one moved / full>
// on one line: a frame with nothing changed, a frame after one rectangle moved, and a frame of
// the full refresh that visits every connector.
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/system.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_plugin_line_element::binding::AutoCenter;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

constexpr int kRows = 100, kColumns = 101;

Vec2 centre_of(int row, int column) { return {static_cast<float>(column) * 300.0f, static_cast<float>(row) * 300.0f}; }

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  varkel_core::preview::PreviewState preview;
  std::vector<EntityId> rects;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const EntityId e = world.spawn_empty();
      world.put(e, Transform{centre_of(row, column), {1, 1}, 0});
      world.put(e, BoundingBox{{-50, -50}, {50, 50}});
      world.put(e, Geometry::sized(ShapeKind::Rect, 100, 100));
      rects.push_back(e);
    }
  }
  int made = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column + 1 < kColumns; ++column) {
      const EntityId a = rects[static_cast<std::size_t>(row * kColumns + column)];
      const EntityId b = rects[static_cast<std::size_t>(row * kColumns + column + 1)];
      const Vec2 from{centre_of(row, column).x + 50, centre_of(row, column).y};
      const Vec2 to{centre_of(row, column + 1).x - 50, from.y};
      const EntityId line = world.spawn_empty();
      if (made % 3 == 2) {
        PolylineGeometry elbow;
        elbow.points = {from, to};
        elbow.orthogonal = true;
        world.put(line, varkel_plugin_line_element::curve::bounds(elbow));
        world.put(line, std::move(elbow));
      } else {
        LineGeometry straight;
        straight.start = from;
        straight.end = to;
        if (made % 3 == 1) {
          straight.ctrl1 = Vec2{from.x + 48, from.y};
          straight.ctrl2 = Vec2{to.x - 48, to.y};
        }
        world.put(line, varkel_plugin_line_element::curve::bounds(straight));
        world.put(line, straight);
      }
      world.put(line, LineBinding{{{a, AutoCenter{}, Side::Right}}, {{b, AutoCenter{}, Side::Left}}});
      ++made;
    }
  }
  varkel_plugin_line::system::LineSystem lines;
  const auto frame = [&] {
    lines.update(world, preview);
    world.dirty.clear();
  };
  // Settled: every end placed once and its target's placement cached.
  world.dirty.all_changed = true;
  frame();
  frame();

  std::vector<double> idle, one, full;
  const EntityId moved = rects[static_cast<std::size_t>(50 * kColumns + 50)];
  const auto move = [&](int run) {
    world.put(moved, Transform{{centre_of(50, 50).x, centre_of(50, 50).y + (run % 2 == 0 ? 20.0f : 0.0f)},
                                        {1, 1}, 0});
  };
  for (int run = 0; run < 15; ++run) {
    world.dirty.all_changed = true;
    full.push_back(varkel_base::testing::time_us(frame));
  }
  // A full refresh leaves unknown which elbows are blocked: the first frame after it in which a
  // shape changes tests every one. Each kind of frame is timed in its own run.
  move(1);
  frame();
  for (int run = 0; run < 15; ++run) {
    idle.push_back(varkel_base::testing::time_us(frame));
    move(run);
    one.push_back(varkel_base::testing::time_us(frame));
  }
  const double idle_us = varkel_base::testing::median(idle), one_us = varkel_base::testing::median(one),
               full_us = varkel_base::testing::median(full);
  std::printf("connector system connectors=%d idle_us=%.1f one_moved_us=%.1f full_us=%.1f idle_ratio=%.4f "
              "one_ratio=%.4f\n",
              made, idle_us, one_us, full_us, idle_us / full_us, one_us / full_us);
  return 0;
}
