// A board of 1,000 shapes read into a world: "shape" records of every kind, with strokes of
// every pattern and a line of text, against the same boxes and fills as bare primitive
// records ("shape-element.geometry" and "shape-element.fill"). Prints
//   shape board_load shapes=1000 load_ms=<t> ratio=<t / primitives' t>
// The shape's outline, rings and text box are what the ratio pays for; the page faults of a
// first touch are not: every run reuses the memory of the one before.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_plugin_shape/descriptor.hpp>
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape_element/descriptor.hpp>
#include <varkel_plugin_shape_element/factory.hpp>

namespace {

using varkel_base::json::Json;
using varkel_plugin_shape::factory::shape_kind_name;
using varkel_plugin_shape_element::components::kShapeKindCount;
using varkel_plugin_shape_element::components::ShapeKind;

constexpr std::size_t kShapes = 1000;
constexpr const char* kStyles[] = {"solid", "dashed", "dotted", "wavy"};

std::string kind_of(std::size_t i) { return std::string(shape_kind_name(static_cast<ShapeKind>(i % kShapeKindCount))); }
std::string colour_of(std::size_t i) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06zX", (i * 2654435761u) & 0xFFFFFFu);
  return hex;
}

std::vector<std::vector<Json>> shape_board() {
  std::vector<std::vector<Json>> board;
  for (std::size_t i = 0; i < kShapes; ++i) {
    Json shape{{"type", "shape"},
               {"shape", kind_of(i)},
               {"position", {static_cast<double>(i % 40) * 200.0, static_cast<double>(i / 40) * 150.0}},
               {"size", {160.0, 100.0}},
               {"fill", colour_of(i)},
               {"text", "Shape " + std::to_string(i)},
               {"zIndex", static_cast<int>(i)}};
    if (i % 5 != 4) shape["stroke"] = {{"color", "#222222"}, {"width", 2.0}, {"style", kStyles[i % 4]}};
    board.push_back({std::move(shape)});
  }
  return board;
}

// The primitive record names fewer kinds; the others are drawn as the box they fill.
std::vector<std::vector<Json>> primitive_board() {
  std::vector<std::vector<Json>> board;
  for (std::size_t i = 0; i < kShapes; ++i) {
    Json geometry{{"type", "shape-element.geometry"}, {"shape", kind_of(i)}, {"size", {160.0, 100.0}}};
    if (!varkel_plugin_shape_element::factory::read_geometry(geometry)) geometry["shape"] = "rect";
    board.push_back({std::move(geometry),
                     Json{{"type", "shape-element.fill"}, {"color", colour_of(i)}}});
  }
  return board;
}

double median_load_ms(const varkel_core::component_registry::ComponentRegistry& registry,
                      const std::vector<std::vector<Json>>& board, int runs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    varkel_core::world::VoskWorld world;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < board.size(); ++i) {
      // Ids from the world, as a load hands them out: a shape's rings and text take ids too.
      const varkel_core::entity::EntityId entity = world.reserve_entity();
      if (auto spawned = registry.spawn_entity_at(world, entity, board[i]); !spawned && run == 0) {
        std::fprintf(stderr, "record %zu refused: %s\n", i, varkel_core::component_registry::to_string(spawned.error()).c_str());
      }
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // glibc hands the top of its heap back to the system whenever a free leaves more there than
  // twice the largest block freed so far, so whether every run paid again for fresh pages
  // hung on how close one world came to that edge (a text box 24 bytes larger took the shape
  // board over it), not on the work of reading the records. Held thresholds keep every run,
  // of shapes and of primitives alike, on the heap the first run warmed.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  varkel_plugin_shape_element::ShapeElementPluginDescriptor{}.register_components(registry);
  varkel_plugin_shape::ShapePluginDescriptor{}.register_components(registry);
  const auto shapes = shape_board();
  const auto primitives = primitive_board();
  constexpr int kRuns = 21;
  const double shape_ms = median_load_ms(registry, shapes, kRuns);
  const double primitive_ms = median_load_ms(registry, primitives, kRuns);
  std::printf("shape board_load shapes=%zu load_ms=%.3f ratio=%.2f\n", kShapes, shape_ms,
              primitive_ms > 0.0 ? shape_ms / primitive_ms : 0.0);
  return 0;
}
