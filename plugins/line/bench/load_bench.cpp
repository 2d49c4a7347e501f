// A board of 10,000 connectors read into a world: "line" records, half of them six-point
// polylines and half straight or curved lines, a tenth with a label, against the same
// geometries as line-element records. Prints
//   connector load connectors=10000 line_ms=<t> element_ms=<t> ratio=<line_ms / element_ms>
// What the ratio pays for is the connector's own reading (its checks, marker and kind) and its
// labels (their texts are made before the clock starts); the page faults of a first touch are not: every run reuses the memory of the one
// before.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <malloc.h>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_line/descriptor.hpp>
#include <varkel_plugin_line_element/render_plugin.hpp>
#include <varkel_base/testing/bench_case.hpp>
#include <varkel_base/testing/timing.hpp>

namespace {

using varkel_base::testing::median;
using varkel_base::json::Json;

constexpr std::size_t kConnectors = 10000;

struct Connector {
  std::vector<Json> records;
  bool labelled = false;
};

std::string colour_of(std::size_t i) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06zX", (i * 2654435761u) & 0xFFFFFFu);
  return hex;
}

// The geometry of connector i as a record of the given types.
Json geometry(std::size_t i, const char* straight_type, const char* polyline_type) {
  const double x = static_cast<double>(i % 100) * 300.0, y = static_cast<double>(i / 100) * 200.0;
  if (i % 2 == 0) {
    Json points = Json::array();
    for (int k = 0; k < 6; ++k) points.push_back(Json::array({x + 40.0 * k, y + (k % 2 == 0 ? 0.0 : 60.0)}));
    return Json{{"type", polyline_type}, {"points", std::move(points)}, {"color", colour_of(i)}, {"thickness", 2},
                {"orthogonal", i % 4 == 0}, {"arrow", "end"}, {"zIndex", static_cast<int>(i)}};
  }
  Json line{{"type", straight_type}, {"startX", x}, {"startY", y}, {"endX", x + 200.0}, {"endY", y + 80.0},
            {"color", colour_of(i)}, {"thickness", 3}, {"pattern", i % 3 == 0 ? "dashed" : "solid"},
            {"zIndex", static_cast<int>(i)}};
  if (i % 4 == 1) line.update({{"ctrl1X", x + 50.0}, {"ctrl1Y", y - 60.0}, {"ctrl2X", x + 150.0}, {"ctrl2Y", y + 140.0}});
  return line;
}

std::vector<Connector> connector_board() {
  std::vector<Connector> board;
  for (std::size_t i = 0; i < kConnectors; ++i) {
    Connector connector{{geometry(i, "line", "line")}, i % 10 == 3};
    board.push_back(std::move(connector));
  }
  return board;
}

std::vector<Connector> element_board() {
  std::vector<Connector> board;
  for (std::size_t i = 0; i < kConnectors; ++i) {
    board.push_back({{geometry(i, "line.element.geometry", "line.element.polyline")}, false});
  }
  return board;
}

// One reading of the board into a new world, in milliseconds. The labels' texts are other
// records: they are in the world before the clock starts.
double load_ms(const varkel_core::component_registry::ComponentRegistry& registry, std::vector<Connector>& board,
               bool report) {
  varkel_core::world::VoskWorld world;
  for (std::size_t i = 0; i < board.size(); ++i) {
    if (!board[i].labelled) continue;
    const auto text = world.spawn(varkel_core::components::Transform{});
    board[i].records.resize(1);
    board[i].records.push_back(Json{{"type", "line.label"}, {"textEntity", text.to_bits()}, {"positionT", 0.4},
                                    {"horizontal", i % 20 == 3}});
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < board.size(); ++i) {
    const varkel_core::entity::EntityId entity = world.reserve_entity();
    if (auto spawned = registry.spawn_entity_at(world, entity, board[i].records); !spawned && report) {
      std::fprintf(stderr, "record %zu refused: %s\n", i, varkel_core::component_registry::to_string(spawned.error()).c_str());
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// "line" or "element" reads only that board, 21 times, as a profiler wants it.
int main(int argc, char** argv) {
  const std::string only = varkel_base::testing::only_bench_case(argc, argv);
  // Held heap thresholds keep every run, of connectors and of line-element records alike, on
  // the heap the first run warmed (see the shape kind's load benchmark).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  varkel_core::component_registry::ComponentRegistry registry;
  varkel_core::components::register_core_factories(registry);
  varkel_plugin_line_element::plugin::LineElementPluginDescriptor{}.register_components(registry);
  varkel_plugin_line::LinePluginDescriptor{}.register_components(registry);
  // The two boards in turns, so that both meet the machine in the same state.
  auto connectors = connector_board();
  auto elements = element_board();
  std::vector<double> line_times, element_times;
  for (int run = 0; run < 21; ++run) {
    if (only != "element") line_times.push_back(load_ms(registry, connectors, run == 0));
    if (only != "line") element_times.push_back(load_ms(registry, elements, run == 0));
  }
  if (!only.empty()) {
    std::printf("connector load %s_ms=%.3f\n", only.c_str(), median(only == "line" ? line_times : element_times));
    return 0;
  }
  const double line_ms = median(line_times), element_ms = median(element_times);
  std::printf("connector load connectors=%zu line_ms=%.3f element_ms=%.3f ratio=%.2f\n", kConnectors, line_ms,
              element_ms, element_ms > 0.0 ? line_ms / element_ms : 0.0);
  return 0;
}
