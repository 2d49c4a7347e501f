// A composition of 20 shape layers (rectangles, ellipses and stars, filled, stroked and
// dashed, each turning) baked over 600 frames and over 60: the bake's time per frame should
// not grow with the number of frames. Prints
//   animation bake frames=600 us=<t> short_us=<t> per_frame_ratio=<(us/600)/(short_us/60)>
#include <malloc.h>

#include <cstdio>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_plugin_animation/renderer_sdf/bake.hpp>

namespace {

using namespace varkel_plugin_animation::lottie;

Value<float> turning(float from, float to, float frames) {
  Keyframes<float> keys;
  keys.frames.push_back({0.0f, from, std::nullopt, false});
  keys.frames.push_back({frames, to, std::nullopt, false});
  return {keys};
}

Composition composition(float frames) {
  Composition c;
  c.width = 512.0f;
  c.height = 512.0f;
  c.out_point = frames;
  for (std::uint32_t i = 0; i < 20; ++i) {
    const Vec2 at{40.0f + static_cast<float>(i % 5) * 100.0f, 60.0f + static_cast<float>(i / 5) * 110.0f};
    std::vector<Shape> shapes;
    if (i % 3 == 0) shapes.push_back(Rect{{at}, {Vec2{70, 50}}, {8.0f}});
    if (i % 3 == 1) shapes.push_back(Ellipse{{at}, {Vec2{60, 80}}});
    if (i % 3 == 2) {
      Polystar star;
      star.position = {at};
      star.points = {5.0f};
      star.outer_radius = {40.0f};
      star.inner_radius = {18.0f};
      star.outer_roundness = {20.0f};
      star.inner_roundness = {0.0f};
      star.rotation = turning(0.0f, 360.0f, frames);
      shapes.push_back(star);
    }
    shapes.push_back(Fill{{Color{0.2f, 0.5f, 0.8f}}, {100.0f}, 1});
    Stroke stroke{{Color{0.1f, 0.1f, 0.1f}}, {100.0f}, {3.0f}, std::nullopt, 2, 1, 0};
    if (i % 2 == 0) stroke.dashes = std::vector<DashValue>{{"d", {6.0f}}, {"g", {4.0f}}};
    shapes.push_back(stroke);
    Layer layer;
    layer.index = i;
    layer.out_point = frames;
    layer.transform.rotation = turning(0.0f, 90.0f, frames);
    layer.content = Shapes{{ShapeGroup{"", std::move(shapes), std::nullopt}}};
    c.layers.push_back(std::move(layer));
  }
  return c;
}

double bake_us(const Composition& c) {
  return varkel_base::testing::time_us([&] {
    if (!varkel_plugin_animation::renderer_sdf::bake_composition(c)) std::fprintf(stderr, "bake refused\n");
  });
}

}  // namespace

int main() {
  // Held heap thresholds keep every run on the heap the first one warmed: the long bake's
  // arrays would otherwise be fresh pages, faulted in again on every run.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const Composition long_one = composition(600.0f), short_one = composition(60.0f);
  (void)bake_us(long_one);
  std::vector<double> long_runs, short_runs;
  // In turns, so that both meet the machine in the same state.
  for (int i = 0; i < 7; ++i) {
    long_runs.push_back(bake_us(long_one));
    short_runs.push_back(bake_us(short_one));
  }
  const double us = varkel_base::testing::median(long_runs);
  const double short_us = varkel_base::testing::median(short_runs);
  std::printf("animation bake frames=600 us=%.0f short_us=%.0f per_frame_ratio=%.3f\n", us, short_us,
              (us / 600.0) / (short_us / 60.0));
  return 0;
}
