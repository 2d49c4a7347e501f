#pragma once
// A user of the local board service with a board session of their own, as the desktop
// program holds one: signed in, boards fetched and loaded, stepped frame by frame in a
// window that shows nothing.
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/lifecycle.hpp>

namespace session_tests {

// Keeps the board's view at the window's size and draws nothing.
struct BlankWindow final : varkel_session::board_frame::FrameTarget {
  void make_targets(std::uint32_t, std::uint32_t, std::size_t) override {}
  void draw(varkel_editor::host::RenderHost&, std::size_t, std::uint32_t, std::uint32_t) override {}
  void publish(std::size_t) override {}
};

struct ServiceUser {
  static constexpr std::uint32_t kWidth = 1280;
  static constexpr std::uint32_t kHeight = 720;

  ServiceUser(const varkel_client::testing::Service& service, const std::string& email, const std::string& password,
              const std::string& user, std::filesystem::path folder)
      : dir(std::move(folder)), state(paths()), boards(state, config) {
    auto client = varkel_client::BoardClient::create(service.url());
    EXPECT_TRUE(client.has_value());
    EXPECT_TRUE(varkel_client::testing::run(varkel_client::auth::login(*client, email, password)).has_value());
    state.set_auth(varkel_session::board_state::Auth{service.url(), client->token(), user});
  }
  varkel_client::platform::Paths paths() const {
    return {dir / "session.json", dir / "auth.token", dir / "pending", dir / "snapshots"};
  }
  // Fetches and loads the board and makes it the active one.
  void open(const std::string& board_id) {
    auto record = varkel_client::testing::run(varkel_session::board_fetch::fetch_state(state, board_id));
    ASSERT_TRUE(record.has_value()) << varkel_base::message(record.error());
    auto board = varkel_session::board_load::load_board(std::move(*record), {paths(), "Tester"});
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    boards.add(std::move(*board));
    boards.set_active(board_id);
  }
  // One frame of the active board in the window.
  bool step() { return boards.step(varkel_session::board_frame::Surface{kWidth, kHeight, 1.0f, &window}); }
  // The frames stepped until the service has acknowledged what the user committed since the
  // realtime task had taken `taken` commits; the test's own time limit ends a hang.
  void wait_for_ack(const std::string& board_id, std::uint64_t taken) {
    auto& status = *boards.find(board_id)->pending_status;
    while (status.taken.load() == taken || status.count.load() != 0) {
      ASSERT_TRUE(step());
      std::this_thread::yield();
    }
  }
  // As the select tool moves the element: its placement changed, committed as the difference
  // of its records, and taken by the service.
  void move(const std::string& board_id, std::uint64_t synced, float dx) {
    auto& board = *boards.find(board_id);
    auto& host = *board.host;
    const auto taken = board.pending_status->taken.load();
    const auto entity = *host.world.lookup_synced({synced});
    auto moved = *host.world.get<varkel_core::components::Transform>(entity);
    moved.position.x += dx;
    const auto records = host.commits.snapshot_entity(entity);
    host.world.put(entity, moved);
    host.commits.commit_entity_change(entity, records);
    host.flush_ui_events();
    wait_for_ack(board_id, taken);
  }

  std::filesystem::path dir;
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::board_state::BoardState state;
  varkel_session::lifecycle::Boards boards;
  BlankWindow window;
};

}  // namespace session_tests
