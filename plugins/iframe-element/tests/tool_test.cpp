// The embed tool's records and placements, the descriptor's options and preview updates,
// and the card's hit test through its rotation.
#include <varkel_plugin_iframe_element/tool.hpp>

#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/testing/tool_harness.hpp>
#include <varkel_plugin_iframe_element/components.hpp>
#include <varkel_plugin_iframe_element/descriptor.hpp>
#include <varkel_plugin_iframe_element/factory.hpp>

namespace varkel_plugin_iframe_element {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::preview::CursorStyle;
using ToolHarness = varkel_core::testing::ToolHarness<tool::IframeTool>;

// One harness runs through the whole test, so order matters: the options given first are what both
// the update and the later click place.
TEST(IframeTool, PlacesThePendingRecord) {
  ToolHarness h;
  h.tool.on_activate(h.ctx);
  EXPECT_EQ(h.preview.cursor, CursorStyle(CursorStyle::Crosshair));
  EXPECT_FALSE(h.at(0, 0, tool_input::PointerDown{}).consumed);  // nothing to place yet
  h.tool.apply_options(Json::parse(R"({"url": "https://v.example/1", "kind": "Video", "title": "Demo",
                                       "width": -5, "spawn": true})"));
  h.tool.apply_options(Json::parse(R"({"url": "  ", "spawn": false})"));  // ignored
  // The blank-URL options were dropped as a whole, their "spawn": false included, so the earlier
  // request to spawn still stands.
  ASSERT_TRUE(h.tool.spawn_pending());
  // Set before the update because a spawn without a click lands at the camera position, here (3,
  // 4).
  h.input.camera_position = {3.0f, 4.0f};
  const auto spawned = h.tool.update(h.ctx);
  // An ASSERT, since the lines below index the first request and must not run on an empty list.
  ASSERT_EQ(spawned.spawn_requests.size(), 1u);
  EXPECT_EQ(spawned.switch_tool, "select");
  EXPECT_TRUE(spawned.spawn_requests[0].select);
  // The tool fills gaps (the embed address from `url`, height 340, zIndex 1) but passes "Video"
  // and -5 on unchanged; making sense of them is left to the factory, which the end of the test
  // checks on this very record.
  EXPECT_EQ(spawned.spawn_requests[0].components[0],
            Json::parse(R"({"type": "iframe.source", "url": "https://v.example/1", "embed_url": "https://v.example/1",
                            "preview_url": "", "preview_object_key": "", "favicon_url": "", "title": "Demo",
                            "provider": "", "kind": "Video", "width": -5, "height": 340.0, "zIndex": 1,
                            "x": 3.0, "y": 4.0})"));
  // One update uses up the request, so later frames do not spawn the card again.
  EXPECT_FALSE(h.tool.spawn_pending());
  // The record stays for the next click; other buttons are not the tool's.
  for (const std::uint16_t button : {1, 2}) {
    tool_input::PointerDown other;
    other.button = button;
    EXPECT_FALSE(h.at(0, 0, other).consumed);
  }
  // The click places the same record at the pointer: x is 8, not the camera's 3.
  EXPECT_EQ(h.at(8, 9, tool_input::PointerDown{}).spawn_requests.at(0).components[0]["x"], 8.0);
  tool_input::KeyDown escape;
  escape.key = "Escape";
  EXPECT_EQ(h.at(0, 0, escape).switch_tool, "select");

  // The reader reads "Video" as a site and -5 as 1.
  varkel_core::world::VoskWorld world;
  const EntityId card = world.spawn_empty();
  ASSERT_TRUE(factory::IframeSourceFactory{}.add_to_entity(world, card, spawned.spawn_requests[0].components[0]));
  EXPECT_EQ(world.get<components::IframeSource>(card)->kind, components::IframeKind::Site);
  EXPECT_EQ(world.get<components::IframeSource>(card)->width, 1.0f);
}

TEST(IframeDescriptor, OptionsAndPreviewUpdates) {
  varkel_core::world::VoskWorld world;
  const IframeElementPluginDescriptor descriptor;
  const EntityId card = world.spawn_empty(), other = world.spawn_empty();
  ASSERT_TRUE(factory::IframeSourceFactory{}.add_to_entity(
      world, card, Json::parse(R"({"url": "https://a", "preview_url": "p", "preview_object_key": "k"})")));
  // The comparison is exact, so it also proves that the preview fields stored above, "p" and "k",
  // are not among the options.
  EXPECT_EQ(*descriptor.get_options(world, card),
            Json::parse(R"({"url": "https://a", "embed_url": "https://a", "kind": "site", "title": "", "provider": ""})"));
  EXPECT_EQ(descriptor.get_options(world, other), std::nullopt);
  // The selection includes an entity without an iframe source on purpose: the update has to pass
  // over it and still reach the card.
  const std::array<EntityId, 2> selected{card, other};
  // A value that is not a string is ignored, so "p" survives.
  descriptor.update_selection(world, selected, Json::parse(R"({"preview_url": 5})"));
  EXPECT_EQ(world.get<components::IframeSource>(card)->preview_url, "p");
  // An empty string does count as a value and clears the key, while the preview URL, absent from
  // this update, keeps its own.
  descriptor.update_selection(world, selected, Json::parse(R"({"preview_object_key": ""})"));
  EXPECT_EQ(world.get<components::IframeSource>(card)->preview_object_key, "");
  EXPECT_EQ(world.get<components::IframeSource>(card)->preview_url, "p");
}

TEST(IframeBounds, HitsThroughTheRotation) {
  const bounds::IframeBoundsProvider provider;
  // 200 wide and 40 high around the origin; the unequal sides are what make a turn visible in the
  // hits below.
  const BoundingBox local{{-100.0f, -20.0f}, {100.0f, 20.0f}};
  Transform flat;
  EXPECT_TRUE(provider.hit_test(flat, local, {100.0f, 20.0f}));  // the edge
  EXPECT_FALSE(provider.hit_test(flat, local, {100.5f, 0.0f}));
  Transform turned;
  // A quarter turn stands the long side upright: the card now reaches 20 along x and 100 along y.
  // So (90, 0) misses and (0, 90) hits, the reverse of the unturned card.
  turned.rotation = std::numbers::pi_v<float> / 2.0f;
  EXPECT_FALSE(provider.hit_test(turned, local, {90.0f, 0.0f}));
  EXPECT_TRUE(provider.hit_test(turned, local, {0.0f, 90.0f}));
  // Asked with an empty world and a default id, so the answer cannot depend on any entity's data.
  EXPECT_TRUE(provider.aspect_locked_resize(varkel_core::world::VoskWorld{}, EntityId{}));
}

}  // namespace
}  // namespace varkel_plugin_iframe_element
