// What other people on a board cost a frame, in the same run:
//   session presence entities=10000 users=50 frame_us=<t> quiet_us=<t> ratio=<frame_us/quiet_us>
// The median undrawn frame of a live board of 10,000 elements in which 50 users each sent a
// cursor and a "move" preview of an element of their own, against the median of the same
// frame with no presence. The two kinds of frame alternate, so that both see the same machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/clock.hpp>
#include <varkel_client/realtime/session.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>
#include <varkel_base/testing/timing.hpp>

namespace {

using varkel_base::testing::median;

namespace realtime = varkel_client::realtime;
using varkel_base::json::Json;
using Clock = std::chrono::steady_clock;

constexpr int kEntities = 10000;
constexpr int kUsers = 50;
constexpr int kFrames = 200;
constexpr const char* kBoard = "b-bench";

std::uint64_t wire_id(int index) { return (std::uint64_t{1} << 32) | static_cast<std::uint64_t>(index + 1); }

varkel_core::world_command::WorldCommand rectangle(int index) {
  varkel_core::world_command::WorldCommand spawn;
  const double x = (index % 100) * 150.0;
  const double y = (index / 100) * 100.0;
  spawn.value = varkel_core::world_command::Spawn{
      *varkel_core::entity::EntityId::from_bits(wire_id(index)),
      {Json{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 120.0}, {"height", 80.0}},
       Json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}};
  return spawn;
}

}  // namespace

int main() {
  varkel_session::fetched::Fetched record;
  for (int i = 0; i < kEntities; ++i) record.commands.push_back(rectangle(i));
  auto board = varkel_session::board_load::load_board(std::move(record), {std::nullopt, "Bench"});
  if (!board) {
    std::fprintf(stderr, "session presence bench: %s\n", varkel_base::message(board.error()).c_str());
    return 1;
  }
  board->board_id = kBoard;
  auto [task, ends] = realtime::make_realtime_queues();
  board->presence_rx = std::move(ends.presence);
  varkel_session::board_state::BoardState state(std::nullopt);
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards(state, config);
  boards.add(std::move(*board));
  boards.set_active(kBoard);
  boards.set_user("u-bench");
  (void)boards.step();

  std::vector<double> frame_us;
  std::vector<double> quiet_us;
  for (int frame = 0; frame < kFrames; ++frame) {
    const double offset = frame * 2.0;
    for (int user = 0; user < kUsers; ++user) {
      const std::string id = fmt::format("u-{}", user);
      const double x = user * 300.0 + offset;
      (void)task.presence.push({id, Json{{"cursor", {{"x", x}, {"y", 50.0}}}, {"mode", "cursor"}, {"display_name", id}}});
      (void)task.presence.push(
          {id, Json{{"cursor", {{"x", x}, {"y", 50.0}}},
                    {"mode", "move"},
                    {"display_name", id},
                    {"transforms",
                     {{{"entity", wire_id(user)}, {"position", {x, 50.0}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}}}}}});
    }
    auto start = Clock::now();
    (void)boards.step();
    frame_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    start = Clock::now();
    (void)boards.step();
    quiet_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  const double with = median(frame_us);
  const double without = median(quiet_us);
  std::printf("session presence entities=%d users=%d frame_us=%.0f quiet_us=%.0f ratio=%.2f\n", kEntities, kUsers, with,
              without, with / without);
  return 0;
}
