// What the host's input and commit paths cost the realtime session and the frame loop: the
// commits of one flush leave as one message and one history entry, and plain hover moves
// reach the tool (and ask for a frame) at most once per throttle interval; other users'
// cursor badges are placed without comparing every pair.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <variant>
#include <string>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_editor/host/commits.hpp>
#include <varkel_editor/host/host_event.hpp>

#include "host/board_fixture.hpp"

namespace {

using varkel_editor::host::testing::BoardFixture;
using varkel_core::entity::EntityId;
namespace board_input = varkel_core::input;

constexpr int kCommitEvents = 100;
constexpr int kFlushRounds = 20;
constexpr double kMoveIntervalMs = 2.0;
constexpr double kHoverSpanMs = 1000.0;

double elapsed_us(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// Each round moves every element once, one commit event per move, then flushes.
void flush_bench() {
  BoardFixture board;
  auto& host = *board.host;
  std::vector<EntityId> elements;
  for (int i = 0; i < kCommitEvents; ++i) {
    const EntityId e = board.element(float(i) * 20.0f, 0.0f, 10.0f, 10.0f);
    host.world.put(e, varkel_core::components::SerializeTransform{});
    elements.push_back(e);
  }

  std::vector<double> flush_us;
  std::size_t commit_events = 0, commits = 0, actions = 0, history_entries = 0;
  for (int round = 0; round < kFlushRounds; ++round) {
    for (const EntityId e : elements) {
      const auto before = host.commits.snapshot_entity(e);
      host.world.get_mut<varkel_core::components::Transform>(e)->position.y += 1.0f;
      host.commits.commit_entity_change(e, before);
    }
    commit_events = std::ranges::count_if(host.commits.event_hub.queue(),
                                          [](const auto& event) {
                                            return std::holds_alternative<varkel_editor::host::host_event::WorldCommit>(event.value);
                                          });
    board.events.clear();
    const std::size_t history_before = host.commits.history.undo_stack.size();
    const auto start = std::chrono::steady_clock::now();
    host.flush_ui_events();
    flush_us.push_back(elapsed_us(start));
    const auto delivered = board.named("world_commit");
    commits = delivered.size();
    actions = delivered.empty() ? 0 : (*delivered.front()->payload)["actions"].size();
    history_entries = host.commits.history.undo_stack.size() - history_before;
  }
  std::ranges::sort(flush_us);
  std::printf("host flush commit_events=%zu commits=%zu actions=%zu history_entries=%zu flush_us=%.1f\n",
              commit_events, commits, actions, history_entries, flush_us[flush_us.size() / 2]);
}

// Plain hover moves every 2 ms of board time for one second.
void hover_bench() {
  BoardFixture board;
  auto& host = *board.host;
  std::size_t moves = 0, frame_requests = 0;
  const auto start = std::chrono::steady_clock::now();
  for (double t = 0.0; t < kHoverSpanMs; t += kMoveIntervalMs, ++moves) {
    board_input::Pointer move;
    move.kind = board_input::PointerKind::Move;
    move.x = float(moves % 1280);
    move.y = 360.0f;
    move.button = 0xFFFF;
    host.render_requested = false;
    host.input(move);
    if (host.render_requested) ++frame_requests;
    board.clock.advance(kMoveIntervalMs);
  }
  const double per_move_us = elapsed_us(start) / double(moves);
  std::printf("host hover moves=%zu tool_calls=%zu frame_requests=%zu span_ms=%.0f us_per_move=%.2f\n", moves,
              board.select->seen.size(), frame_requests, kHoverSpanMs, per_move_us);
}

// 500 other users' cursors spread over a 3840 x 2160 view, the world's pixels the view's.
void presence_bench() {
  constexpr std::size_t kCursors = 500;
  constexpr float kWidth = 3840.0f, kHeight = 2160.0f;
  BoardFixture board;
  auto& host = *board.host;
  host.resize(std::uint32_t(kWidth), std::uint32_t(kHeight), std::uint32_t(kWidth), std::uint32_t(kHeight), 1.0f);
  host.set_view({kWidth / 2.0f, kHeight / 2.0f, 1.0f});
  std::uint32_t seed = 12345;
  const auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * range;
  };
  for (std::size_t i = 0; i < kCursors; ++i) {
    varkel_editor::host::presence::RemotePreview preview;
    preview.display_name = "user " + std::to_string(i);
    preview.payload = {{"mode", "cursor"}, {"cursor", {{"x", next(kWidth)}, {"y", next(kHeight)}}}};
    host.presence.remote_previews.insert_or_assign("u" + std::to_string(i), std::move(preview));
  }
  const auto start = std::chrono::steady_clock::now();
  const bool queued = host.presence.emit_remote_cursor_overlays(board.clock.now_ms(), 0.0);
  const double emit_us = elapsed_us(start);
  std::printf("host presence cursors=%zu comparisons=%zu pairs=%zu emit_us=%.1f queued=%d\n", kCursors,
              host.presence.last_placement_comparisons, kCursors * (kCursors - 1) / 2, emit_us, int(queued));
}

}  // namespace

int main() {
  flush_bench();
  hover_bench();
  presence_bench();
  return 0;
}
