#pragma once
// What converge compares, and its hold: a board kept live while others edit, then what it
// shows and its document, against what a board opened from the service's document alone
// shows and that document.
#include <chrono>
#include <string>

#include <varkel_session/board_load.hpp>

#include "live_session.hpp"

namespace varkel_session {

struct Digests {
  std::string board;     // the world's projection
  std::string document;  // the document's projection
  friend bool operator==(const Digests&, const Digests&) = default;
};

// The board's digests; its document must be canonical.
[[nodiscard]] Digests digests(const board_load::BoardHost& board);
// Steps the open boards as frames would until the time is over or an interrupt (SIGINT,
// SIGTERM) comes, reloading those that ask.
void hold(Session& session, std::chrono::milliseconds time);

}  // namespace varkel_session
