#pragma once
// Where each host event of a board goes: commits to the service (or, on a canonical board,
// held back for the document), previews to the service at once, and the other kinds into
// the queues the application and the actor read. One set of queues per client.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_client/realtime/messages.hpp>
#include <varkel_client/realtime/queue.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>
#include <varkel_editor/host/event_hub.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/web_address.hpp>

namespace varkel_session::event_routing {

using varkel_base::json::Json;

struct PluginSelectionUpdate {
  std::string plugin;
  std::vector<std::uint64_t> entity_ids;
  Json data;
  friend bool operator==(const PluginSelectionUpdate&, const PluginSelectionUpdate&) = default;
};

// An embeddable page to show over the board; the rectangle in fractions of the surface.
struct SurfaceRequest {
  std::string board_id;
  std::string browser_url;
  std::string embed_url;
  std::uint64_t entity = 0;
  float x = 0, y = 0, width = 0, height = 0;
  std::optional<std::pair<float, float>> viewport;
  friend bool operator==(const SurfaceRequest&, const SurfaceRequest&) = default;
};

using NamedPayload = std::pair<std::string, Json>;

// A press on a link badge: the link's address, and the synced id of the element it names when
// it is a link into the open board.
struct LinkClick {
  std::string url;
  std::optional<std::uint64_t> board_element;
  friend bool operator==(const LinkClick&, const LinkClick&) = default;
};

// What the callbacks of one client's boards leave for its readers.
struct BoardEvents {
  canonical::ShadowCommits shadow_local_commits;
  std::optional<std::string> tool_change;
  std::vector<PluginSelectionUpdate> plugin_selection_updates;
  std::vector<SurfaceRequest> external_surfaces;
  std::vector<std::string> external_urls;
  std::vector<LinkClick> link_clicks;
  std::vector<NamedPayload> audio_events;
  std::vector<NamedPayload> reaction_events;
  std::vector<Json> vote_events;
  std::vector<NamedPayload> table_events;
  std::vector<NamedPayload> mindmap_events;
  std::vector<std::string> font_loading;
};

struct RoutingConfig {
  web_address::VideoHosts video_hosts;
  // The origin embedded pages are told they are shown in; none when unknown.
  std::optional<std::string> embed_origin;
};

// What a board's callback is fixed with for the board's life.
struct BoardRoute {
  std::string board_id;
  std::string session_id;
  std::optional<varkel_client::realtime::Sender<varkel_client::realtime::Outgoing>> outgoing;
  // Canonical mode: "world_commit" goes through the document.
  bool canonical = false;
  // The board's world, read for the open board's origin and id when a link is pressed; none
  // when links into the board are not told apart.
  const varkel_core::world::VoskWorld* world = nullptr;
};

// Routes one event; an event that lacks what its kind needs is dropped.
void route_event(const BoardRoute& route, const RoutingConfig& config, BoardEvents& events,
                 varkel_core::ui_event::UIEvent event);

// Installs the routing on a board that has a realtime task; the events and the config must
// outlive the board's host.
void install_event_callback(board_load::BoardHost& board, const RoutingConfig& config, BoardEvents& events);

}  // namespace varkel_session::event_routing
