#pragma once
// What the views read of the active board until its next frame: written once per frame,
// shared and never changed afterwards.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/messages.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/elements.hpp>

namespace varkel_session::board_snapshot {

// Another user's cursor where the board camera shows it, in that user's colour.
struct RemoteCursor {
  std::string display_name;
  float screen_x = 0.0f;
  float screen_y = 0.0f;
  std::array<std::uint8_t, 3> color{};
  friend bool operator==(const RemoteCursor&, const RemoteCursor&) = default;
};

struct BoardSnapshot {
  std::string board_id;
  std::string session_id;
  std::vector<varkel_client::realtime::OnlineUser> online_users;
  std::vector<elements::EntityInfo> entities;
  std::vector<std::string> loading_fonts;
  std::optional<std::string> follow_target;
  std::vector<RemoteCursor> remote_cursors;
  // The user presenting now, as announced.
  std::optional<std::string> presenter;
  std::uint32_t follower_count = 0;
  // The percentage of the upload that reported last, while any upload runs.
  std::optional<std::uint32_t> upload_progress;
  // The banner of the last failed upload while it is shown.
  std::optional<std::string> upload_failure;
  bool presenting = false;
  bool is_owner = false;
  // Whether other users' cursors are shown; none until the application says.
  std::optional<bool> remote_cursors_visible;
  varkel_core::preview::CursorStyle cursor;
  // The payload of the selection's "selection" event; none without a selection.
  std::optional<varkel_base::json::Json> selection;
  std::map<std::string, std::string> titles;
  float camera_x = 0.0f;
  float camera_y = 0.0f;
  // Physical size over the scale factor, not rounded.
  float viewport_width = 0.0f;
  float viewport_height = 0.0f;
  float zoom = 1.0f;
  float scale_factor = 1.0f;
  std::int32_t zoom_percent = 100;
  bool cells_mergeable = false;
  bool single_table_cell = false;
  bool can_undo = false;
  bool can_redo = false;
  bool continuous = false;
  bool viewport_animating = false;
  bool text_editing = false;
  bool world_ready = false;
  // The board takes no edits, and why it last refused or reloaded.
  bool read_only = false;
  std::optional<std::string> last_message;
};

// The board's own part of the snapshot: everything but the client's titles, fonts,
// following and other users' cursors, which the caller adds.
[[nodiscard]] BoardSnapshot board_part(board_load::BoardHost& board, std::vector<elements::EntityInfo> entities,
                                       const elements::TableCellLookup& table_cells);

}  // namespace varkel_session::board_snapshot
