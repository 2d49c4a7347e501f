// One end snap of a dragged line among 1,000 connectable elements of mixed kinds (boxes,
// rectangles, circles, polygons) against the same snap among 100. Prints
//   lines snap connectables=1000 us=<t> small_us=<t> ratio=<us/small_us>
// The search visits every candidate, so the goal is a ratio of at most 12.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/binding_snap.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace {

using namespace varkel_plugin_line_element;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// Sorts the timings and takes the middle one, so a few slow runs don't move the result: 201 runs
// give index 100. `runs` must be at least 1.
template <class F>
double median_us(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::ranges::sort(times);
  return times[times.size() / 2];
}

double snap_us(int connectables) {
  // The seed is the same on each call and the draws come in a fixed order, so the 100 elements of
  // the small world equal the first 100 of the large one.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-5000, 5000), size(40, 200);
  varkel_core::world::VoskWorld world;
  for (int i = 0; i < connectables; ++i) {
    const float w = size(rng), h = size(rng);
    Transform t;
    // The first element sits at the origin with half sizes of at least 20, so the pointer at x 10
    // to 16, y 8 is inside it whatever the count.
    t.position = i == 0 ? Vec2{0, 0} : Vec2{pos(rng), pos(rng)};
    const auto e = world.spawn(t, BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}}, varkel_core::components::Connectable{});
    // Every fourth element, the first included, gets no geometry and stays a plain box.
    switch (i % 4) {
      case 1: world.put(e, Geometry::sized(ShapeKind::Rect, w, h)); break;
      case 2: world.put(e, Geometry::ellipse(w / 2, h / 2)); break;
      case 3: world.put(e, Geometry::sized(ShapeKind::Triangle, w, h)); break;
      default: break;
    }
  }
  components::LineGeometry line;
  line.start = {-300, -300};
  line.end = {-200, -300};
  const auto entity = world.spawn(line, BoundingBox{{-300, -301}, {-200, -299}}, Transform{});
  varkel_core::preview::PreviewState preview;
  float wobble = 0.0f;
  return median_us(201, [&] {
    // Drops the proposal of the previous run, so each run stores its own; the clearing is timed
    // too.
    preview.overlays.clear();
    // Steps 1, 2, up to 6, then 0 and round again, so consecutive runs never snap from the same
    // point.
    wobble = wobble > 5.0f ? 0.0f : wobble + 1.0f;
    (void)binding_snap::snap_line_end(world, entity, 1, preview, {10.0f + wobble, 8.0f}, 1.0f);
  });
}

}  // namespace

int main() {
  const double large = snap_us(1000);
  const double small = snap_us(100);
  std::printf("lines snap connectables=1000 us=%.1f small_us=%.1f ratio=%.2f\n", large, small, large / small);
  return 0;
}
