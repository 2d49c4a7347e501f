// Where each host event of a board goes, as a table of events and the one queue each lands in.
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_session/event_routing.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_session/web_address.hpp>

namespace {

namespace realtime = varkel_client::realtime;
using varkel_base::json::Json;
using varkel_core::ui_event::UIEvent;
using namespace varkel_session::event_routing;

// What one pass through the router leaves behind: the lists route_event filled in BoardEvents, and
// the items it sent to the outgoing queue, in the order they were sent.
struct Routed {
  BoardEvents events;
  std::vector<realtime::Outgoing> sent;
};

// Runs the whole list through one BoardEvents and one queue, so what the events leave adds up in
// order. The list is taken by value because each event is moved from.
Routed route(std::vector<UIEvent> list, bool canonical, std::optional<std::string> origin = std::nullopt) {
  // The sending end moves into the board's route; the receiving end stays here and is drained only
  // after the last event is through.
  auto [tx, rx] = realtime::make_queue<realtime::Outgoing>();
  const BoardRoute board{"b-1", "session-1", std::move(tx), canonical};
  RoutingConfig config;
  config.embed_origin = std::move(origin);
  Routed routed;
  for (auto& event : list) route_event(board, config, routed.events, std::move(event));
  while (auto item = rx.try_pop()) routed.sent.push_back(std::move(*item));
  return routed;
}

// The one place an event ended in, by name.
std::vector<std::string> places(const Routed& r) {
  std::vector<std::string> out;
  const auto& e = r.events;
  // One name for each sent item, but below one name for a list however many entries it holds: two
  // commits give "commit" twice, two links give "link" once. Whatever was sent and isn't a Commit
  // counts as "preview".
  for (const auto& item : r.sent) out.push_back(std::holds_alternative<realtime::Commit>(item) ? "commit" : "preview");
  if (!e.shadow_local_commits.empty()) out.push_back("shadow");
  if (e.tool_change) out.push_back("tool");
  if (!e.plugin_selection_updates.empty()) out.push_back("plugin");
  if (!e.external_surfaces.empty()) out.push_back("surface");
  if (!e.external_urls.empty()) out.push_back("url");
  if (!e.link_clicks.empty()) out.push_back("link");
  if (!e.audio_events.empty()) out.push_back("audio");
  if (!e.reaction_events.empty()) out.push_back("reaction");
  if (!e.vote_events.empty()) out.push_back("vote");
  if (!e.table_events.empty()) out.push_back("table");
  if (!e.mindmap_events.empty()) out.push_back("mindmap");
  if (!e.font_loading.empty()) out.push_back("font");
  return out;
}

// A pressed badge's link is handed on whatever its scheme (the application decides what opens);
// a link into the open board names the element it points at.
TEST(EventRouting, LinkClicksNameTheBoardElementTheyPointAt) {
  varkel_core::world::VoskWorld world;
  // The open board's origin and id. The full address and the bare path to b-1 both yield an
  // element, while the same entity_id on b-2 yields none.
  world.insert_resource(varkel_core::components::LinkBoardContext{"https://app.example", "b-1"});
  auto [tx, rx] = realtime::make_queue<realtime::Outgoing>();
  // The route holds only a pointer to the world, so the world has to outlive it.
  const BoardRoute board{"b-1", "session-1", std::move(tx), false, &world};
  BoardEvents events;
  // The ids lie just above 2^32, so a cut to 32 bits would show: 4294967297 would come out as 1.
  for (const char* url : {"https://app.example/board/b-1?entity_id=4294967297", "/board/b-1?entity_id=4294967298",
                          "https://app.example/board/b-2?entity_id=4294967297", "javascript:alert(1)"}) {
    // The payload's own entity_id, 7, is not the link's target: the expected clicks hold the id
    // from the address's query, or nothing.
    route_event(board, {}, events, UIEvent{"link_click", Json{{"url", url}, {"entity_id", 7}}});
  }
  EXPECT_EQ(events.link_clicks,
            (std::vector<LinkClick>{{"https://app.example/board/b-1?entity_id=4294967297", 4294967297u},
                                    {"/board/b-1?entity_id=4294967298", 4294967298u},
                                    {"https://app.example/board/b-2?entity_id=4294967297", std::nullopt},
                                    {"javascript:alert(1)", std::nullopt}}));
}

// Well inside the unit square, since 0.1 + 0.5 = 0.6 on both axes, so a case that uses it is not
// refused for its rectangle.
const Json kRect = {{"x", 0.1}, {"y", 0.1}, {"width", 0.5}, {"height", 0.5}};

// Each row sends one event through a fresh route and compares the full list of places, so it fails
// both when the event is lost and when it lands twice.
TEST(EventRouting, EachEventGoesToExactlyOnePlace) {
  struct Case {
    const char* name;
    // No payload is a different case from an empty object: a preview without one is dropped, while
    // a vote_cast with {} is still routed.
    std::optional<Json> payload;
    // Turns a world_commit that has a payload from a sent commit into a shadow one; a board_commit
    // is sent even when this is true.
    bool canonical;
    // Empty means the event is dropped without a trace in the queue or the lists.
    std::vector<std::string> expected;
  };
  // The address together with the rectangle makes an audio_play a surface; the same event with
  // only its entity stays an audio event.
  const Json embeddable = {{"entity", 4}, {"external_url", "https://example.org/page"}, {"surface_rect", kRect}};
  // Values of the wrong type drop the event, as the tool 3 does beside "pen". An entity_ids that
  // is present but null is not made up for by entityIds, so that row goes nowhere although it
  // names element 7.
  const std::vector<Case> cases{
      {"world_commit", std::nullopt, false, {}},
      {"world_commit", std::nullopt, true, {}},
      {"world_commit", Json{{"actions", Json::array()}}, false, {"commit"}},
      {"world_commit", Json{{"actions", Json::array()}}, true, {"shadow"}},
      {"board_commit", Json{{"x", 1}}, true, {"commit"}},
      {"preview", Json::array({1}), false, {"preview"}},
      {"preview", std::nullopt, false, {}},
      {"tool", Json{{"tool", "pen"}}, false, {"tool"}},
      {"tool", Json{{"tool", 3}}, false, {}},
      {"plugin_selection_update", Json{{"plugin", " text "}, {"entity_ids", {3, "4", -1, 5}}}, false, {"plugin"}},
      {"plugin_selection_update", Json{{"plugin", "text"}, {"entity_ids", Json::array()}}, false, {}},
      {"plugin_selection_update", Json{{"plugin", "text"}, {"entity_ids", nullptr}, {"entityIds", {7}}}, false, {}},
      {"audio_play", embeddable, false, {"surface"}},
      {"audio_play", Json{{"entity", 4}}, false, {"audio"}},
      {"video_play", Json::object(), false, {"audio"}},
      {"reaction_badge_click", Json::object(), false, {"reaction"}},
      {"vote_cast", Json::object(), false, {"vote"}},
      {"table_add_row", Json::object(), false, {"table"}},
      {"mindmap_toggle_collapse", Json::object(), false, {"mindmap"}},
      {"font_status", Json{{"loadingFonts", {"Inter", 3, "Mono"}}}, false, {"font"}},
      {"open_link", Json{{"external_url", "https://example.org/"}}, false, {"url"}},
      {"open_link", Json{{"external_url", "file:///etc/passwd"}}, false, {}},
      {"link_click", Json{{"url", "https://example.org/"}, {"entity_id", 4294967296}}, false, {"link"}},
      {"link_click", Json{{"entity_id", 4294967296}}, false, {}},
      {"selection", Json::object(), false, {}},
      {"viewport", Json::object(), false, {}},
  };
  for (const auto& c : cases) {
    const auto routed = route({UIEvent{c.name, c.payload}}, c.canonical);
    // Several rows share an event name, so the payload is printed to tell them apart; "none"
    // avoids reading an empty optional.
    EXPECT_EQ(places(routed), c.expected) << c.name << " " << (c.payload ? c.payload->dump() : "none");
  }
}

// All five events go through one route, so this also shows that the queue and the lists fill side
// by side without disturbing each other.
TEST(EventRouting, WhatTheRoutedItemsCarry) {
  auto routed = route({UIEvent{"world_commit", Json{{"client_event_id", 5}}},
                       UIEvent{"preview", Json{{"cursor", 1}, {"client_id", "x"}}},
                       UIEvent{"plugin_selection_update", Json{{"plugin", " text "}, {"entity_ids", {3, "4", -1, 5}}}},
                       UIEvent{"plugin_selection_update", Json{{"plugin", "map"}, {"entityIds", {7}}, {"data", {1}}}},
                       UIEvent{"font_status", Json{{"loadingFonts", {"Inter", 3, "Mono"}}}}},
                      false);
  // Asserted, because the next lines index into the list; the commit comes first as its event did.
  ASSERT_EQ(routed.sent.size(), 2u);
  EXPECT_EQ(std::get<realtime::Commit>(routed.sent[0]).commit.client_event_id, std::nullopt);
  // The sender's own "x" is overwritten with the board's session id.
  EXPECT_EQ(std::get<realtime::Preview>(routed.sent[1]).payload["client_id"], "session-1");
  // The name is trimmed, and of 3, "4", -1 and 5 only the non-negative numbers stay. With
  // entity_ids absent, entityIds is read instead, and data not given is null.
  EXPECT_EQ(routed.events.plugin_selection_updates,
            (std::vector<PluginSelectionUpdate>{{"text", {3, 5}, nullptr}, {"map", {7}, Json{1}}}));
  EXPECT_EQ(routed.events.font_loading, (std::vector<std::string>{"Inter", "Mono"}));
  // Starts from the events that still hold Inter and Mono, so the check below proves a clearing
  // and not just an empty start.
  auto cleared = std::move(routed.events);
  // A font_status without a payload empties the list. The board has no queue here, which this
  // event doesn't need.
  varkel_session::event_routing::route_event({"b-1", "s", std::nullopt, false}, {}, cleared, UIEvent{"font_status", std::nullopt});
  EXPECT_TRUE(cleared.font_loading.empty());
}

TEST(EventRouting, ASurfaceNeedsItsRectangleAndViewportInBounds) {
  struct Case {
    Json rect;
    std::optional<Json> viewport;
    bool surface;
  };
  // The right edge may pass 1 by a hair: 0.5 + 0.50009 = 1.00009 is accepted, 0.5 + 0.6 = 1.1 is
  // not. A width of 0 is refused, and so is a viewport 319 wide where 320 by 180 passes.
  const std::vector<Case> cases{
      {{{"x", 0.5}, {"y", 0}, {"width", 0.6}, {"height", 0.5}}, std::nullopt, false},
      {{{"x", 0.5}, {"y", 0}, {"width", 0.50009}, {"height", 0.5}}, std::nullopt, true},
      {kRect, Json{{"width", 320}, {"height", 180}}, true},
      {kRect, Json{{"width", 319}, {"height", 180}}, false},
      {{{"x", 0.1}, {"y", 0.1}, {"width", 0}, {"height", 0.5}}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Json payload = {{"entity", 9}, {"external_url", "https://example.org/a"}, {"surface_rect", c.rect}};
    // The key is left out altogether when the case has no viewport, and its absence doesn't stand
    // in the way of a surface.
    if (c.viewport) payload["surface_viewport"] = *c.viewport;
    const auto routed = route({UIEvent{"iframe_activate", payload}}, false);
    // A surface that fails its bounds falls through to the browser.
    EXPECT_EQ(places(routed), (std::vector<std::string>{c.surface ? "surface" : "url"})) << payload.dump();
  }
}

TEST(EventRouting, TheVideoPlayerIsMovedToTheMainHostAndToldToPlayInline) {
  const Json base = {{"entity", 9}, {"surface_rect", kRect}};
  Json player = base;
  player["external_url"] = "https://www.youtube-nocookie.com/embed/abc";
  auto routed = route({UIEvent{"iframe_activate", player}}, false, "https://app.example");
  ASSERT_EQ(routed.events.external_surfaces.size(), 1u);
  const auto& surface = routed.events.external_surfaces[0];
  // The host changes and the query is added; the configured origin appears twice, bare as origin
  // and with a closing slash as widget_referrer.
  EXPECT_EQ(surface.embed_url,
            "https://www.youtube.com/embed/abc?autoplay=1&playsinline=1&origin=https://app.example"
            "&widget_referrer=https://app.example/");
  EXPECT_EQ(surface.board_id, "b-1");
  EXPECT_EQ(surface.entity, 9u);

  Json watch = base;
  watch["external_url"] = "https://youtube-nocookie.com/watch?v=abc";
  // Only the embed path is rewritten: a watch address keeps its host and gains no query. Assigning
  // to routed also replaces the list that surface refers into, so surface must not be read from
  // here on.
  routed = route({UIEvent{"iframe_activate", watch}}, false);
  ASSERT_EQ(routed.events.external_surfaces.size(), 1u);
  EXPECT_EQ(routed.events.external_surfaces[0].embed_url, "https://youtube-nocookie.com/watch?v=abc");
}

TEST(WebAddress, BrowserFormsAndOrigins) {
  using namespace varkel_session::web_address;
  const VideoHosts hosts;
  // Spaces are trimmed, scheme and host lowercased, and an empty path becomes "/".
  EXPECT_EQ(safe_http_url("  HTTPS://Example.ORG  "), "https://example.org/");
  EXPECT_EQ(safe_http_url("javascript:alert(1)"), std::nullopt);
  // The video's id moves from the path to the v parameter, and the old query, start=3, is dropped.
  // The same path on a host that isn't the player's stays as it is.
  EXPECT_EQ(external_browser_url("https://www.youtube.com/embed/xyz?start=3", hosts), "https://www.youtube.com/watch?v=xyz");
  EXPECT_EQ(external_browser_url("https://example.org/embed/xyz", hosts), "https://example.org/embed/xyz");
  // An origin has no path and no default port: 443 goes for https, while 8080 stays for http.
  EXPECT_EQ(embed_client_origin("https://assets.example:443/x"), "https://assets.example");
  EXPECT_EQ(embed_client_origin("http://localhost:8080/"), "http://localhost:8080");
  EXPECT_EQ(embed_client_origin("ftp://x"), std::nullopt);
}

TEST(WebAddress, WhatAWebViewMayLoadAndWhatTheBrowserGets) {
  using namespace varkel_session::web_address;
  const VideoHosts hosts;
  EXPECT_EQ(safe_http_url(" HTTPS://Example.COM "), "https://example.com/");
  // about:blank is refused as an address to open, yet allowed below as a page for the web view to
  // navigate to.
  for (const auto* refused : {"ftp://a", "javascript:x", "about:blank"}) EXPECT_EQ(safe_http_url(refused), std::nullopt) << refused;
  EXPECT_TRUE(is_allowed_webview_navigation("about:blank"));
  EXPECT_FALSE(is_allowed_webview_navigation("about:config"));
  EXPECT_TRUE(is_allowed_webview_navigation("https://example.com/x"));
  EXPECT_EQ(embed_client_origin("http://h:80/x"), "http://h");
  EXPECT_EQ(embed_client_origin("http://h:8787"), "http://h:8787");
  EXPECT_EQ(embed_referrer_url("http://h:8787"), "http://h:8787/");
  EXPECT_EQ(embed_referrer_url("ftp://a"), std::nullopt);

  // An embed path without an id has nothing to watch and gives no address. The nocookie host and
  // the shorts path are passed on unchanged.
  const std::pair<const char*, std::optional<std::string>> browser[] = {
      {"https://www.youtube.com/embed/ID", "https://www.youtube.com/watch?v=ID"},
      {"https://youtube.com/embed/", std::nullopt},
      {"https://www.youtube-nocookie.com/embed/ID", "https://www.youtube-nocookie.com/embed/ID"},
      {"https://www.youtube.com/shorts/ID", "https://www.youtube.com/shorts/ID"},
  };
  for (const auto& [address, expected] : browser) EXPECT_EQ(external_browser_url(address, hosts), expected) << address;

  // 1e39 is a finite double but beyond float's range of about 3.4e38, so it is refused instead of
  // becoming infinity; a number written as a string is refused too.
  EXPECT_EQ(finite_f32(Json(1e39)), std::nullopt);
  EXPECT_EQ(finite_f32(Json("1")), std::nullopt);
  EXPECT_EQ(finite_f32(Json(0.5)), 0.5F);
}

}  // namespace
