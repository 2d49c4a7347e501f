// Bring-forward of a selection spread over a large board, against sorting the board's order:
//   arrange z_nudge entities=10000 selected=100 nudge_us=<t> sort_us=<t> ratio=<nudge_us/sort_us>
// 100 elements on a diagonal of a live board of 10,000 (each among unselected neighbours, so
// every nudge moves all of them), brought forward and sent back again through the board session
// as the toolbar does it (each nudge reads, orders and boxes the board and commits what moved),
// against one stable sort of the board's 10,000 (entity, z) pairs. Medians of 40 nudges and 40
// sorts; a nudge that commits nothing fails the run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include <varkel_core/components/z_index.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_session/board_api.hpp>

#include <varkel_base/testing/timing.hpp>

#include "live_board.hpp"

namespace {

using varkel_base::testing::median;
using varkel_core::entity::EntityId;
using Clock = std::chrono::steady_clock;

constexpr const char* kBoard = "b-sketches";
constexpr int kEntities = 10000;
constexpr std::size_t kSelected = 100;
constexpr int kRounds = 40;

double us_since(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

int fail(const std::string& why) {
  std::fprintf(stderr, "arrange bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  varkel_session_bench::LiveBoard live;
  live.service.control("POST", "/_control/boards/b-sketches/generate", {{"entities", kEntities}, {"snapshot", true}});
  const auto board = live.open(kBoard);
  if (!board) return fail("the board did not open");
  auto& boards = live.boards;
  auto& host = *board->host;

  std::vector<std::pair<EntityId, std::int32_t>> order;
  host.world.each<varkel_core::components::ZIndex>([&](EntityId entity, const varkel_core::components::ZIndex& z) {
    if (z.layer == varkel_core::components::z_index::kNormalLayer) order.emplace_back(entity, z.value);
  });
  if (order.size() < kSelected) return fail("the board has too few ordered elements");
  std::vector<EntityId> selected;
  for (std::size_t i = 0; i < kSelected; ++i) selected.push_back(order[(i * order.size() / kSelected + i) % order.size()].first);
  varkel_editor::host::selection_state::select_entities(host, selected);

  std::vector<double> nudge_us;
  std::vector<double> sort_us;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    varkel_session::board_api::nudge_selection_z(boards, i % 2 == 0 ? 1 : -1);
    nudge_us.push_back(us_since(start));
    if (boards.events().shadow_local_commits.empty()) return fail("a nudge moved nothing");
    boards.events().shadow_local_commits.clear();
    live.drop_sent();

    auto pairs = order;
    start = Clock::now();
    std::ranges::stable_sort(pairs, [](const auto& a, const auto& b) {
      return std::pair(a.second, a.first.to_bits()) < std::pair(b.second, b.first.to_bits());
    });
    sort_us.push_back(us_since(start));
  }
  const double nudge = median(nudge_us);
  const double sort = median(sort_us);
  std::printf("arrange z_nudge entities=%zu selected=%zu nudge_us=%.1f sort_us=%.1f ratio=%.2f\n", order.size(), kSelected,
              nudge, sort, nudge / sort);
  return 0;
}
