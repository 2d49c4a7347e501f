#pragma once
// What one fetch of a board gathers for its load.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/realtime/session.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/wire.hpp>

namespace varkel_session::fetched {

using varkel_base::json::Json;

// The shared document as the service holds it: its base and every update after it.
struct CanonicalBootstrap {
  std::vector<std::uint8_t> base;
  std::vector<varkel_core::yrs_map::wire::UpdateEnvelope> updates;
  std::int64_t base_generation = 0;
  std::int64_t next_seq = 0;
  bool client_yupdate_v1 = false;
  bool yrs_authority_v1 = false;
};

// What the board's realtime task starts from.
struct RealtimeInit {
  std::optional<varkel_client::realtime::CanonicalCursor> canonical;
  std::string api_base;
  std::string board_id;
  std::optional<std::string> token;
  std::int64_t since = 0;
  // The signed-in user whose pending edits the task keeps; empty when unknown.
  std::string user_id;
};

struct SavedView {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
};

// Whether every member is a finite number: a view that is not (a number beyond a float's
// range narrows to infinity) places the camera nowhere and counts as no view.
[[nodiscard]] bool is_finite(const SavedView& view);

// Which way the snapshot came.
enum class FetchPath : std::uint8_t { File, Cold, Hit, Stale };
[[nodiscard]] const char* path_name(FetchPath path);

struct Fetched {
  std::optional<RealtimeInit> realtime;
  std::vector<varkel_core::world_command::WorldCommand> commands;
  std::string grid_type = "lines";
  std::string background_color = "#f5f5f5";
  std::string title = "Без названия";
  std::string owner_id;
  // Whether the board's record answered: without it the title and settings above are the
  // defaults, and a title already known is better kept.
  bool record_read = false;
  std::optional<CanonicalBootstrap> canonical;
  std::optional<SavedView> view;
  Json state;
  varkel_client::board_data::UrlMap asset_urls;
  FetchPath path = FetchPath::File;
  // Until the document base was asked for.
  std::int64_t snapshot_ms = 0;
};

}  // namespace varkel_session::fetched
