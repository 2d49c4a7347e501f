/*
 * Sorts the UI events a board's host raises into the place that handles them: the realtime
 * outgoing queue or one of the lists in the shared BoardEvents. route_event tests the event name
 * in a fixed order, and for events not settled by then it looks for an external address in the
 * payload before it tries the remaining names. An event that matches no case is dropped without a
 * report. install_event_callback ties the router to a host, after which BoardEvents fills as the
 * host raises events and waits for its owner to empty it.
 */
#include <varkel_session/event_routing.hpp>

#include <array>
#include <algorithm>
#include <string_view>

#include <varkel_core/components/entity_link.hpp>

namespace varkel_session::event_routing {

namespace realtime = varkel_client::realtime;
namespace entity_link = varkel_core::components::entity_link;
using entity_link::LinkBoardContext;

namespace {

constexpr std::array kAudioEvents{"audio_play", "audio_seek", "video_play"};
constexpr std::array kReactionEvents{"reaction_click", "reaction_badge_click"};
constexpr std::array kTableEvents{"table_select_column", "table_select_row", "table_add_column", "table_add_row"};
constexpr std::array kMindmapEvents{"mindmap_add_child", "mindmap_add_sibling", "mindmap_add_branch",
                                    "mindmap_toggle_collapse"};

// The surface rectangle may overshoot the unit square by rounding only.
constexpr float kSurfaceSlack = 1.0001f;
// Both ends are accepted: 320 by 180 passes and 319 by 180 does not.
constexpr float kViewportMinWidth = 320, kViewportMinHeight = 180, kViewportMax = 4096;

// The string_view makes this compare characters; two plain char pointers would compare addresses.
template <std::size_t N>
bool one_of(const std::array<const char*, N>& names, std::string_view name) {
  return std::ranges::any_of(names, [&](const char* candidate) { return name == candidate; });
}

// Gives null both for a payload that is not an object and for a missing key, so lookups can be
// chained. A key that holds JSON null gives a pointer to that null instead. The pointer looks into
// the payload and must not outlive it.
const Json* member(const Json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  const auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const Json& payload, const char* key) {
  const Json* value = member(payload, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A non-negative integer however the JSON holds it.
std::optional<std::uint64_t> unsigned_number(const Json& value) {
  // Unsigned values are taken first because is_number_integer holds for them too, and one above
  // the int64 range would turn negative if read as signed. A float such as 3.0 is refused.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  // Without this return, text of whitespace only would pass npos to substr as its start, which
  // throws.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

// On a canonical board a world_commit is held back in shadow_local_commits for update_apply. A
// board_commit goes to the outgoing queue on any board, and is dropped if there is no queue.
void route_commit(const BoardRoute& route, BoardEvents& events, std::string name, Json payload) {
  if (route.canonical && name == "world_commit") {
    events.shadow_local_commits.push_back({route.board_id, std::move(payload)});
    return;
  }
  if (!route.outgoing) return;
  realtime::OutgoingCommit commit;
  commit.event_type = std::move(name);
  // Read before the payload is moved away on the next line.
  commit.client_event_id = text_member(payload, "client_event_id");
  commit.payload = std::move(payload);
  (void)route.outgoing->push(realtime::Commit{std::move(commit)});
}

// Unusable ids are skipped one by one, so [5, -1, "x", 7] gives 5 and 7. If none is left, nothing
// is queued, so an empty selection is not reported this way.
void route_plugin_selection(BoardEvents& events, const Json& payload) {
  const auto plugin = text_member(payload, "plugin");
  if (!plugin || trimmed(*plugin).empty()) return;
  const Json* ids = member(payload, "entity_ids");
  // The second spelling is tried only if the first key is absent, not if it holds the wrong type.
  if (!ids) ids = member(payload, "entityIds");
  if (!ids || !ids->is_array()) return;
  PluginSelectionUpdate update{trimmed(*plugin), {}, nullptr};
  for (const auto& id : *ids) {
    if (const auto number = unsigned_number(id)) update.entity_ids.push_back(*number);
  }
  if (update.entity_ids.empty()) return;
  if (const Json* data = member(payload, "data")) update.data = *data;
  events.plugin_selection_updates.push_back(std::move(update));
}

// The rectangle is in fractions of the surface. With x 0.5 and width 0.5 the sum is 1.0 and
// passes; x 0.6 and width 0.5 reach 1.1 and the whole rectangle is refused.
std::optional<std::array<float, 4>> surface_rect(const Json& payload) {
  const Json* rect = member(payload, "surface_rect");
  if (!rect) return std::nullopt;
  std::array<float, 4> values{};
  const std::array keys{"x", "y", "width", "height"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Json* value = member(*rect, keys[i]);
    const auto number = value ? web_address::finite_f32(*value) : std::nullopt;
    if (!number) return std::nullopt;
    values[i] = *number;
  }
  const auto [x, y, width, height] = values;
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > kSurfaceSlack || y + height > kSurfaceSlack) {
    return std::nullopt;
  }
  return values;
}

// Absent: fine and none; present and out of range: not fine.
bool surface_viewport(const Json& payload, std::optional<std::pair<float, float>>& out) {
  const Json* viewport = member(payload, "surface_viewport");
  if (!viewport) return true;
  const Json* w = member(*viewport, "width");
  const Json* h = member(*viewport, "height");
  if (!w || !h) return false;
  // A value that is not a finite number becomes 0, which lies below both minimums, so the range
  // test refuses it.
  const float width = web_address::finite_f32(*w).value_or(0.0f);
  const float height = web_address::finite_f32(*h).value_or(0.0f);
  if (width < kViewportMinWidth || width > kViewportMax || height < kViewportMinHeight || height > kViewportMax) {
    return false;
  }
  out = std::pair{width, height};
  return true;
}

// Every part has to hold, or there is no request. That does not end the event: route_event then
// tries the same external_url as a plain address.
std::optional<SurfaceRequest> surface_request(const BoardRoute& route, const RoutingConfig& config,
                                              const Json& payload) {
  const Json* entity = member(payload, "entity");
  const auto external = text_member(payload, "external_url");
  const auto number = entity ? unsigned_number(*entity) : std::nullopt;
  if (!number || !external) return std::nullopt;
  const auto browser = web_address::external_browser_url(*external, config.video_hosts);
  if (!browser) return std::nullopt;
  // An embed_url from the payload goes through the same web_address::embed_url call as the
  // fallback, so it is not used as it came.
  const auto candidate = text_member(payload, "embed_url").value_or(*browser);
  const auto embed = web_address::embed_url(candidate, config.video_hosts, config.embed_origin);
  const auto rect = surface_rect(payload);
  std::optional<std::pair<float, float>> viewport;
  if (!embed || !rect || !surface_viewport(payload, viewport)) return std::nullopt;
  return SurfaceRequest{route.board_id, *browser, *embed, *number,
                        (*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3], viewport};
}

// The click is queued even without a world or a link context; board_element then stays empty.
void route_link_click(const BoardRoute& route, BoardEvents& events, const Json& payload) {
  auto url = text_member(payload, "url");
  if (!url) return;
  LinkClick click{std::move(*url), std::nullopt};
  const auto* context = route.world == nullptr ? nullptr : route.world->resource<LinkBoardContext>();
  if (context != nullptr) click.board_element = entity_link::parse_same_board_link(*context, click.url);
  events.link_clicks.push_back(std::move(click));
}

void route_font_status(BoardEvents& events, const std::optional<Json>& payload) {
  // Each status replaces the list, so one without a loadingFonts array leaves it empty.
  events.font_loading.clear();
  const Json* fonts = payload ? member(*payload, "loadingFonts") : nullptr;
  if (!fonts || !fonts->is_array()) return;
  for (const auto& font : *fonts) {
    if (font.is_string()) events.font_loading.push_back(font.get<std::string>());
  }
}

}  // namespace

// The order of the tests matters. A table or vote event with a usable external_url ends up among
// the surfaces or addresses and does not reach its own list.
void route_event(const BoardRoute& route, const RoutingConfig& config, BoardEvents& events,
                 varkel_core::ui_event::UIEvent event) {
  auto& [name, payload] = event;
  if (name == "world_commit" || name == "board_commit") {
    if (payload) route_commit(route, events, std::move(name), std::move(*payload));
    return;
  }
  if (name == "preview") {
    if (!payload) return;
    // The session's own id replaces any client_id the payload brought.
    if (payload->is_object()) (*payload)["client_id"] = route.session_id;
    if (route.outgoing) (void)route.outgoing->push(realtime::Preview{std::move(*payload)});
    return;
  }
  if (name == "tool") {
    if (payload) {
      if (auto tool = text_member(*payload, "tool")) events.tool_change = std::move(*tool);
    }
    return;
  }
  if (name == "plugin_selection_update") {
    if (payload) route_plugin_selection(events, *payload);
    return;
  }
  // Past this block the payload can be dereferenced without a test.
  if (!payload) {
    if (name == "font_status") route_font_status(events, payload);
    return;
  }
  if (name == "link_click") {
    route_link_click(route, events, *payload);
    return;
  }
  if (auto surface = surface_request(route, config, *payload)) {
    events.external_surfaces.push_back(std::move(*surface));
    return;
  }
  if (const auto external = text_member(*payload, "external_url")) {
    if (auto url = web_address::safe_http_url(*external)) {
      events.external_urls.push_back(std::move(*url));
      return;
    }
  }
  if (one_of(kAudioEvents, name)) {
    events.audio_events.emplace_back(std::move(name), std::move(*payload));
  } else if (one_of(kReactionEvents, name)) {
    events.reaction_events.emplace_back(std::move(name), std::move(*payload));
  } else if (name == "vote_cast") {
    events.vote_events.push_back(std::move(*payload));
  } else if (one_of(kTableEvents, name)) {
    events.table_events.emplace_back(std::move(name), std::move(*payload));
  } else if (one_of(kMindmapEvents, name)) {
    events.mindmap_events.emplace_back(std::move(name), std::move(*payload));
  } else if (name == "font_status") {
    route_font_status(events, payload);
  }
}

// The callback keeps references to config and events and a pointer to the host's world, so all
// three must stay in place as long as the callback can run.
void install_event_callback(board_load::BoardHost& board, const RoutingConfig& config, BoardEvents& events) {
  if (!board.outgoing) return;
  // Whether the board is canonical is settled here; a replica gained later changes nothing until
  // the callback is installed again.
  BoardRoute route{board.board_id, board.session_id, board.outgoing,
                   board.canonical_writer.has_value() && board.replica.has_value(), &board.host->world};
  board.host->event_callback = [route = std::move(route), &config, &events](varkel_core::ui_event::UIEvent event) {
    route_event(route, config, events, std::move(event));
  };
  // The board's tick reads the selection through its snapshot; route_event has no place for
  // the selection events.
  board.host->announces_selection = false;
}

}  // namespace varkel_session::event_routing
