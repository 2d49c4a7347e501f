// One blocked elbow connector rerouted on commit, on a board of 1,000 rectangles of which 50
// lie around it, against the same connector on a board of those 50 alone. Prints
//   connector reroute elements=1000 us=<t> small_us=<t> ratio=<us / small_us>
// What the ratio pays for is the chooser's passes over the whole board (obstacles, other
// connectors); routing itself only sees the rectangles near its ends.
#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_line/reroute.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::AutoCenter;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::binding::Side;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

EntityId rect(VoskWorld& world, Vec2 centre, float w, float h) {
  const EntityId e = world.spawn_empty();
  world.put(e, Transform{centre, {1, 1}, 0});
  world.put(e, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
  world.put(e, Geometry::sized(ShapeKind::Rect, w, h));
  return e;
}

const std::vector<Vec2> kBlocked{{50, 0}, {950, 0}};

struct Board {
  VoskWorld world;
  EntityId line;
};

// The two targets and 48 rectangles around the straight path, one of them across it; far
// away, `distant` more.
void fill(Board& board, int distant) {
  const EntityId a = rect(board.world, {0, 0}, 100, 100);
  const EntityId b = rect(board.world, {1000, 0}, 100, 100);
  rect(board.world, {500, 0}, 60, 160);
  for (int i = 0; i < 47; ++i) {
    const float x = 150.0f + static_cast<float>(i % 12) * 60.0f;
    const float y = (i % 2 == 0 ? 1.0f : -1.0f) * (160.0f + static_cast<float>(i / 12) * 70.0f);
    rect(board.world, {x, y}, 40, 40);
  }
  for (int i = 0; i < distant; ++i) {
    rect(board.world, {5000.0f + static_cast<float>(i % 40) * 120.0f, static_cast<float>(i / 40) * 120.0f}, 80, 80);
  }
  board.line = board.world.spawn_empty();
  PolylineGeometry polyline;
  polyline.points = kBlocked;
  polyline.orthogonal = true;
  board.world.put(board.line, std::move(polyline));
  board.world.put(board.line, LineBinding{{{a, AutoCenter{}, Side::Right}}, {{b, AutoCenter{}, Side::Left}}});
}

double median_us(Board& board) {
  const auto router = varkel_plugin_line::reroute::default_router();
  std::vector<double> samples;
  for (int run = 0; run < 15; ++run) {
    board.world.get_mut<PolylineGeometry>(board.line)->points = kBlocked;
    samples.push_back(varkel_base::testing::time_us(
        [&] { varkel_plugin_line::reroute::commit_reroute_line(board.world, board.line, router); }));
  }
  return varkel_base::testing::median(samples);
}

}  // namespace

int main() {
  Board large, small;
  fill(large, 950);
  fill(small, 0);
  const double us = median_us(large), small_us = median_us(small);
  std::printf("connector reroute elements=1000 us=%.1f small_us=%.1f ratio=%.2f\n", us, small_us, us / small_us);
  return 0;
}
