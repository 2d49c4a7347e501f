// board-camera-step: the engine's share of a camera step on a board as users fill one, below
// any window: 10,000 rectangles of 100 x 60 in rows of 100 with fills from a palette of 8,
// every tenth holding one line of 16 px text, and three straight connectors a row bound to the
// neighbouring rectangle (the records the local service's generator writes), against a board of
// as many plain rectangles. Both are settled (fonts loaded, text laid out) at zoom 0.1 over
// about nine tenths of the board, then stepped alternately: 100 pan steps of 10 px back and
// forth, and 100 zoom steps in and out by a tenth. Each step is timed from the camera move to
// its frame's GPU work done (step_ms), and apart the frame's build, draw and submit
// (build_ms); then 20 frames of the still camera (the drawing's floor). Medians:
//   board camera_<pan|zoom> elements=10000 step_ms=<t> build_ms=<t> draws=<n>
//     rects_step_ms=<t> rects_build_ms=<t> rects_draws=<n> ratio=<step_ms/rects_step_ms>
//   board camera_still elements=10000 step_ms=<t> build_ms=<t> draws=<n> rects_step_ms=<t> ...
//   board-camera-step <asset root> [elements]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_board/load.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/static_server.hpp>

namespace {

using varkel_base::json::Json;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr int kSteps = 100;
constexpr std::uint64_t kFirstId = std::uint64_t{4096} << 32;
const char* const kPalette[] = {"#FFD966", "#F4B183", "#A9D18E", "#9DC3E6", "#C9A0DC", "#FF9999", "#B4C7E7", "#D9D9D9"};
constexpr int kConnectorColumns[] = {0, 33, 66};

double since_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0.0 : values[values.size() / 2];
}

int fail(const std::string& message) {
  std::fprintf(stderr, "board-camera-step: %s\n", message.c_str());
  return 1;
}

Json position_of(int i) { return Json::array({(i % 100) * 120, (i / 100) * 80}); }

// The rectangle the shape tool commits, labelled as a user fills a board or left plain.
Json shape(int i, bool labelled) {
  Json text = Json::object({{"text", labelled && i % 10 == 0 ? "Task " + std::to_string(i) : std::string()}});
  Json record = {{"type", "shape"},
                 {"shape", "rect"},
                 {"position", position_of(i)},
                 {"size", Json::array({100, 60})},
                 {"fill", labelled ? Json(kPalette[i % 8]) : Json(nullptr)},
                 {"stroke", {{"color", "#000000"}, {"style", "solid"}, {"width", 2}}},
                 {"blocks", Json::array({Json{{"type", "paragraph"}, {"spans", Json::array({text})}}})},
                 {"alignment", "center"},
                 {"verticalAlign", "middle"},
                 {"fontId", "roboto"},
                 {"fontSize", labelled && i % 10 == 0 ? 16 : 24},
                 {"padding", 0},
                 {"textColor", "#191919"},
                 {"zIndex", i}};
  return record;
}

Json snapshot(int count, bool labelled) {
  Json entities = Json::array();
  for (int i = 0; i < count; ++i)
    entities.push_back({{"id", kFirstId + std::uint64_t(i)}, {"components", Json::array({shape(i, labelled)})}});
  std::uint64_t next = kFirstId + std::uint64_t(count);
  for (int i = 0; labelled && i + 1 < count; ++i) {
    if (std::ranges::find(kConnectorColumns, i % 100) == std::end(kConnectorColumns)) continue;
    const int x = (i % 100) * 120, y = (i / 100) * 80;
    const Json line = {{"type", "line"}, {"startX", x + 50}, {"startY", y},        {"endX", x + 70},
                       {"endY", y},      {"color", "#1E88E5"}, {"thickness", 2}};
    const Json binding = {
        {"type", "line.binding"},
        {"start", {{"target", kFirstId + std::uint64_t(i)}, {"side", "right"}, {"anchor", "autoCenter"}}},
        {"end", {{"target", kFirstId + std::uint64_t(i + 1)}, {"side", "left"}, {"anchor", "autoCenter"}}}};
    entities.push_back({{"id", next++}, {"components", Json::array({line, binding})}});
  }
  return {{"entities", std::move(entities)}};
}

struct Step {
  double step_ms = 0.0;
  double build_ms = 0.0;
  std::uint32_t draws = 0;
};

struct Board {
  std::unique_ptr<varkel_editor::host::RenderHost> host;
  varkel_gpu::Texture target;

  Step frame(const varkel_gpu::Gpu& gpu, varkel_utils::net::local_tasks::LocalTaskSet& tasks) {
    (void)tasks.poll();
    const auto start = Clock::now();
    const auto drawn = host->render_to_texture(target, kWidth, kHeight);
    const double build = since_ms(start);
    (void)gpu.wait_for_submitted_work();
    return {since_ms(start), build, drawn.draw_calls};
  }

  // Until no plugin asks for more frames (text waits for its fonts).
  bool settle(const varkel_gpu::Gpu& gpu, varkel_utils::net::local_tasks::LocalTaskSet& tasks) {
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    int quiet = 0;
    while (Clock::now() < deadline) {
      (void)frame(gpu, tasks);
      const bool busy = host->runtime->has_pending() || std::ranges::any_of(host->runtime->plugins(), [&](const auto& p) {
                          return !p->is_ready(host->world) || !p->assets_settled(host->world) ||
                                 p->requires_continuous_update();
                        });
      quiet = busy ? 0 : quiet + 1;
      if (quiet >= 3) return true;
      if (busy && tasks.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return fail("usage: board-camera-step <asset root> [elements]");
  const int count = argc == 3 ? std::atoi(argv[2]) : 10000;
  if (count < 100) return fail("the board needs at least one row of 100");
  auto server = varkel_utils::net::static_server::StaticServer::start(argv[1]);
  if (!server) return fail(varkel_utils::net::static_server::message(server.error()));
  varkel_utils::net::asset_cache::set_asset_base((*server)->origin());
  auto shared = varkel_gpu::shared_gpu();
  if (!shared) return fail("no GPU: " + varkel_gpu::to_string(shared.error()));
  const varkel_gpu::Gpu& gpu = **shared;

  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  const varkel_base::clock::SteadyClock clock;
  // Over nine tenths of a board of 100 columns of 120 units and count / 100 rows of 80.
  const varkel_board::load::View start{5940.0f, static_cast<float>(count / 100) * 40.0f - 40.0f, 0.1f};
  std::vector<Board> boards;
  for (const bool labelled : {true, false}) {
    auto context = varkel_renderer::gpu::GpuContext::for_board(gpu);
    context.resize(kWidth, kHeight);
    auto loaded = varkel_board::load::load_board(snapshot(count, labelled), {}, std::move(context), clock);
    if (!loaded.refused.empty()) return fail("the board was refused: " + varkel_board::load::describe(loaded.refused.front()));
    Board board{std::move(loaded.host),
                varkel_gpu::create_texture_2d(gpu.device(), {.label = "camera_step_target",
                                                             .width = kWidth,
                                                             .height = kHeight,
                                                             .format = WGPUTextureFormat_RGBA8UnormSrgb,
                                                             .usage = WGPUTextureUsage_RenderAttachment |
                                                                      WGPUTextureUsage_CopySrc})};
    board.host->resize(kWidth, kHeight, kWidth, kHeight, 1.0f);
    varkel_board::load::set_view(*board.host, start);
    if (!board.settle(gpu, tasks)) return fail("the board never settled");
    boards.push_back(std::move(board));
  }

  std::vector<Step> steps[2][2];
  for (int i = 0; i < kSteps; ++i) {
    // Back and forth, so that the view stays over the board.
    const float shift = 10.0f * static_cast<float>(i % 20 < 10 ? i % 10 + 1 : 10 - i % 10 - 1) / start.zoom;
    for (int b = 0; b < 2; ++b) {
      varkel_board::load::set_view(*boards[b].host, {start.x - shift, start.y, start.zoom});
      steps[b][0].push_back(boards[b].frame(gpu, tasks));
    }
  }
  for (int i = 0; i < kSteps; ++i) {
    const float zoom = i % 2 == 0 ? start.zoom * 1.1f : start.zoom;
    for (int b = 0; b < 2; ++b) {
      varkel_board::load::set_view(*boards[b].host, {start.x, start.y, zoom});
      steps[b][1].push_back(boards[b].frame(gpu, tasks));
    }
  }
  std::vector<Step> still[2];
  for (int i = 0; i < 20; ++i)
    for (int b = 0; b < 2; ++b) still[b].push_back(boards[b].frame(gpu, tasks));
  const auto field = [](const std::vector<Step>& s, auto member) {
    std::vector<double> values;
    for (const Step& step : s) values.push_back(static_cast<double>(step.*member));
    return median(values);
  };
  const auto line = [&](const char* name, const std::vector<Step>& ours, const std::vector<Step>& theirs) {
    const double step = field(ours, &Step::step_ms), rects = field(theirs, &Step::step_ms);
    std::printf("board camera_%s elements=%d step_ms=%.1f build_ms=%.1f draws=%.0f rects_step_ms=%.1f "
                "rects_build_ms=%.1f rects_draws=%.0f ratio=%.2f\n",
                name, count, step, field(ours, &Step::build_ms), field(ours, &Step::draws), rects,
                field(theirs, &Step::build_ms), field(theirs, &Step::draws), rects > 0 ? step / rects : 0.0);
  };
  line("pan", steps[0][0], steps[1][0]);
  line("zoom", steps[0][1], steps[1][1]);
  line("still", still[0], still[1]);
  return 0;
}
