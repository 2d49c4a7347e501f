#pragma once
// A board session that records what the shell asks of it.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_shell/board_session.hpp>

namespace varkel_shell::testing {

class FakeSession final : public BoardSession {
 public:
  void set_last_change_ms(double ms) override { last_change_ms = ms; }
  std::optional<std::string> active_board() const override { return active; }
  void save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit) override {
    saves.emplace_back(board_id, limit);
  }
  BoardActivity activity() const override { return board; }

  std::optional<double> last_change_ms;
  std::optional<std::string> active;
  BoardActivity board;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> saves;
};

}  // namespace varkel_shell::testing
