/*
 * Keeps one board live without drawing it and prints what can be seen of other people there. The
 * arguments become a request, a Session opens the board, and a 60 Hz loop steps that session on
 * the calling thread. A pass compares the session's load count before and after its step, sends
 * the requested follow, presentation and laser once per load when users are online, then turns the
 * board's state into JSON text. The text is printed only when it differs from the last one
 * printed.
 */
#include "presence_command.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <expected>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_session/follow.hpp>

#include "live_session.hpp"
#include "usage.hpp"

namespace varkel_session {

namespace {

using varkel_base::json::Json;

constexpr std::string_view kForm = "presence BOARD [--follow USER] [--present] [--laser X,Y] [--seconds N]";
// Integer division gives 16,666 microseconds, so 60 frames take 999,960, slightly under a second.
constexpr auto kPresenceFrame = std::chrono::microseconds(1'000'000 / 60);

// The whole text must be one number: "1.5x" stops short of the end, and an empty text gives an
// error. from_chars also reads "inf" and "nan", which the isfinite test turns away.
std::optional<double> finite_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

struct PresenceRequest {
  std::string board;
  std::optional<std::string> follow;
  bool present = false;
  std::optional<std::array<double, 2>> laser;
  std::optional<double> seconds;
};

std::expected<PresenceRequest, usage::ArgumentError> parse_presence(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::unexpected(usage::missing("BOARD"));
  PresenceRequest request{args[1], std::nullopt, false, std::nullopt, std::nullopt};
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    const bool has_value = i + 1 < args.size();
    if (option == "--present") {
      request.present = true;
    } else if (option == "--follow") {
      if (!has_value) return std::unexpected(usage::takes(option, "the USER id to follow"));
      request.follow = args[++i];
    } else if (option == "--laser") {
      // A missing value becomes an empty point without a comma and so ends in the same error as a
      // malformed one. "3,4.5" splits at its first comma into 3 and 4.5; "1,2,3" fails because
      // "2,3" is not one number.
      const std::string_view point = has_value ? std::string_view(args[++i]) : std::string_view();
      const auto comma = point.find(',');
      const auto x = comma == point.npos ? std::nullopt : finite_number(point.substr(0, comma));
      const auto y = comma == point.npos ? std::nullopt : finite_number(point.substr(comma + 1));
      if (!x || !y) return std::unexpected(usage::takes(option, "the board point X,Y, two numbers"));
      request.laser = std::array{*x, *y};
    } else if (option == "--seconds") {
      const auto seconds = has_value ? finite_number(args[++i]) : std::nullopt;
      if (!seconds || *seconds < 0) return std::unexpected(usage::takes(option, "a number N, 0 or more"));
      request.seconds = seconds;
    } else {
      return std::unexpected(usage::unexpected(option));
    }
  }
  return request;
}

// What the line shows of the board: others' cursors on the screen, the follow state, and the
// camera's place or, while it moves, where it goes (the board is not drawn here, and the
// camera moves only as frames are drawn).
Json shown(lifecycle::Boards& boards) {
  // Neither the snapshot nor the board found by its id is tested here: show_presence calls this
  // only after testing both in the same pass.
  const auto snapshot = boards.snapshot();
  Json cursors = Json::array();
  for (const auto& cursor : snapshot->remote_cursors) {
    cursors.push_back({{"display_name", cursor.display_name},
                       {"x", cursor.screen_x},
                       {"y", cursor.screen_y},
                       {"color", fmt::format("#{:02X}{:02X}{:02X}", cursor.color[0], cursor.color[1], cursor.color[2])}});
  }
  const auto follow = boards.follow_snapshot();
  const auto& camera = boards.find(snapshot->board_id)->host->camera_rig.viewport;
  const bool moving = camera.transition_running();
  const auto optional_text = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return Json{{"remote_cursors", std::move(cursors)},
              {"follow_target", optional_text(follow.follow_target)},
              {"presenter", optional_text(follow.presenter)},
              {"follower_count", follow.follower_count},
              {"presenting", follow.presenting},
              {"camera",
               {{"x", moving ? camera.to_x : camera.x},
                {"y", moving ? camera.to_y : camera.y},
                {"zoom", moving ? camera.to_zoom : camera.zoom}}}};
}

}  // namespace

int show_presence(boost::asio::thread_pool& pool, const std::string& api,
             const std::optional<varkel_client::token_store::SignIn>& sign_in, const std::vector<std::string>& args) {
  auto request = parse_presence(args);
  if (!request) return usage::wrong(kForm, request.error());
  if (!sign_in) {
    std::cerr << "varkel-session: not signed in\n";
    return 1;
  }
  Session session(pool, api, sign_in, varkel_client::platform::paths());
  if (!session.open(request->board)) return 1;
  auto& boards = session.boards;

  const auto start = std::chrono::steady_clock::now();
  const auto end = request->seconds
                       ? std::optional(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(*request->seconds)))
                       : std::nullopt;
  // The load whose followers and presentation were announced: a reload starts them afresh.
  std::uint64_t announced = 0;
  std::string last;
  // Deadlines advance from the start and not from the present time, so a slow pass is caught up
  // and delays do not add up. With --seconds 1 the passes are due at 0, 16,666 and so on to
  // 999,960 microseconds, 61 in all; with 0 there is none.
  for (auto next = start; !end || next < *end; next += kPresenceFrame) {
    const auto loads = session.loads;
    (void)session.step();
    const auto snapshot = boards.snapshot();
    // A board reloaded in this step has no frame of its own yet; until a reload succeeds
    // there is no board at all.
    if (!snapshot || !boards.find(snapshot->board_id) || session.loads != loads) {
      std::this_thread::sleep_until(next + kPresenceFrame);
      continue;
    }
    // Messages sent before the others are there would reach nobody.
    if (announced != session.loads && !snapshot->online_users.empty()) {
      // Marked before sending, so that this block runs once per load. A second toggle_presenting
      // within the same load would switch the presentation off again.
      announced = session.loads;
      if (request->follow) boards.follow_user(*request->follow);
      if (request->present) boards.toggle_presenting();
      if (const auto& laser = request->laser) {
        boards.follow_send(Json{{"laser", {{"x", (*laser)[0]}, {"y", (*laser)[1]}}}, {"mode", "laser"}});
      }
    }
    auto line = shown(boards).dump();
    if (line != last) {
      // std::endl flushes, so that a program reading through a pipe gets the line at once.
      std::cout << line << std::endl;
      last = std::move(line);
    }
    std::this_thread::sleep_until(next + kPresenceFrame);
  }
  // Reached only with --seconds: without it `end` is none and the loop has no exit.
  return 0;
}

}  // namespace varkel_session
