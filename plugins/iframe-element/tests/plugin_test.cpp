// The embed plugin's cards: measures, the children of each slot, kind and picture changes,
// the badge under a stretched card, the click action and what an unchanged frame marks.
#include <varkel_plugin_iframe_element/render_plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_iframe_element/factory.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_iframe_element::renderer {
namespace {

using components::IframeSource;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::Transform;
using varkel_plugin_image_element::components::ImageSource;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;
using varkel_plugin_text::components::TextBoxContent;

// One card in its own world with the plugin run on it. The world is declared before card, whose
// initialiser spawns into it.
struct Board {
  VoskWorld world;
  factory::IframeSourceFactory factory;
  IframePlugin plugin;
  EntityId card = world.spawn_empty();

  explicit Board(std::string_view record) {
    EXPECT_TRUE(factory.add_to_entity(world, card, Json::parse(record)));
    frame();
  }
  void frame() {
    plugin.update_world(world, {}, 0.0);
    // Clearing the marks ends the frame, so the next update sees just what changed since.
    world.dirty.clear();
  }
  void edit(const std::function<void(IframeSource&)>& change) {
    ASSERT_TRUE(world.patch<IframeSource>(card, change));
    frame();
  }
  // Throws when the slot is empty, so a test of an optional part asks has first.
  EntityId slot(std::uint8_t n) const { return plugin.child_of(card, n).value(); }
  bool has(std::uint8_t n) const { return plugin.child_of(card, n).has_value(); }
  // Meant for the label slots 3 and 4; other slots carry no text box to read.
  std::string text(std::uint8_t n) const { return world.get<TextBoxContent>(slot(n))->content.to_plain_text(); }
};

TEST(IframeCard, MeasuresOfTheDefaultCard) {
  const CardMeasures c = card_measures(IframeSource{});
  EXPECT_FLOAT_EQ(c.m, 340.0f);
  EXPECT_FLOAT_EQ(c.r, 8.5f);
  EXPECT_FLOAT_EQ(c.pad, 8.5f);
  EXPECT_FLOAT_EQ(c.header, 64.6f);
  EXPECT_FLOAT_EQ(c.pw, 463.0f);
  EXPECT_FLOAT_EQ(c.ph, 258.4f);
  EXPECT_FLOAT_EQ(c.cy, -32.3f);
  // 0.15 * 340 lies between the bounds 38 and 78 and is used as it is, while 0.18 * 64.6 = 11.6
  // for fs is raised to 14.
  EXPECT_FLOAT_EQ(c.b, 51.0f);
  EXPECT_FLOAT_EQ(c.fs, 14.0f);
  IframeSource low;
  low.height = 100.0f;
  // The lower bound of 54 exceeds 0.32 * 100, so the upper bound decides.
  EXPECT_FLOAT_EQ(card_measures(low).header, 32.0f);
}

TEST(IframeCard, ASiteCardAndItsAction) {
  Board b(R"({"url": "https://a.example/page", "title": "", "provider": "Example", "x": 10, "y": 20})");
  for (std::uint8_t n : {0, 1, 3, 4, 5, 6, 8}) EXPECT_TRUE(b.has(n)) << int(n);
  // With neither a preview nor a favicon, the picture and favicon slots are not made.
  EXPECT_FALSE(b.has(2));
  EXPECT_FALSE(b.has(7));
  const auto* title = b.world.get<TextBoxContent>(b.slot(3));
  EXPECT_EQ(b.text(3), "https://a.example/page");  // an empty title shows the address
  // 480 less four paddings of 8.5; the height is 0.34 * 64.6 and the font size 0.22 * 64.6.
  EXPECT_FLOAT_EQ(title->width, 446.0f);
  EXPECT_FLOAT_EQ(*title->height, 21.964f);
  EXPECT_FLOAT_EQ(title->fontSize, 14.212f);
  // 170 - 64.6 + 0.27 * 64.6, measured from the card's centre.
  EXPECT_FLOAT_EQ(b.world.get<Transform>(b.slot(3))->position.y, 122.842f);
  EXPECT_EQ(b.text(4), "Example");
  EXPECT_EQ(b.world.get<Geometry>(b.slot(6))->kind, ShapeKind::Ellipse);

  const auto* action = b.world.get<ClickAction>(b.card);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->event.name, "iframe_activate");
  const Json& payload = *action->event.payload;
  EXPECT_EQ(payload["kind"], "site");
  EXPECT_EQ(payload["centerX"], 10.0);
  EXPECT_EQ(payload["external_url"], "https://a.example/page");
  // Fractions of the card: 8.5 / 480, 8.5 / 340, 463 / 480 and 258.4 / 340.
  EXPECT_NEAR(payload["surface_rect"]["x"].get<double>(), 0.0177, 1e-4);
  EXPECT_NEAR(payload["surface_rect"]["y"].get<double>(), 0.025, 1e-4);
  EXPECT_NEAR(payload["surface_rect"]["width"].get<double>(), 0.9646, 1e-4);
  EXPECT_NEAR(payload["surface_rect"]["height"].get<double>(), 0.76, 1e-4);
  EXPECT_EQ(payload["surface_viewport"]["width"], 1280.0);
  EXPECT_NEAR(payload["surface_viewport"]["height"].get<double>(), 714.37, 1e-2);
}

// Walks the picture slot through its three states: preview, favicon in its place, and removed.
TEST(IframeCard, PicturesFollowTheSource) {
  Board b(R"({"url": "https://a", "preview_url": "https://a/p.png", "favicon_url": "https://a/f.png"})");
  EXPECT_EQ(*b.world.get<ImageSource>(b.slot(2)),
            (ImageSource{"https://a/p.png", "", "", 463.0f, 258.4f, 0.016f * 340.0f}));
  EXPECT_TRUE(b.has(7));
  b.edit([](IframeSource& s) { s.preview_url.clear(); });
  // 0.36 of the shorter panel side, 258.4.
  EXPECT_NEAR(b.world.get<ImageSource>(b.slot(2))->width, 93.02f, 1e-2f);
  EXPECT_EQ(b.world.get<ImageSource>(b.slot(2))->url, "https://a/f.png");
  // The id is kept so that the last check can show the entity itself left the world, not just its
  // entry in the map.
  const EntityId icon = b.slot(7);
  b.edit([](IframeSource& s) { s.favicon_url.clear(); });
  EXPECT_FALSE(b.has(2));
  EXPECT_FALSE(b.has(7));
  EXPECT_FALSE(b.world.contains(icon));
}

// The icon's entity is reused between kinds, so the test looks for leftovers: the dot must go, the
// outline must be dropped for video, and both must return for a site.
TEST(IframeCard, KindSwitchesReshapeTheBadge) {
  Board b(R"({"url": "https://a"})");
  const EntityId dot = b.slot(8);
  b.edit([](IframeSource& s) { s.kind = components::IframeKind::Video; });
  EXPECT_FALSE(b.has(8));
  EXPECT_FALSE(b.world.contains(dot));
  EXPECT_EQ(b.world.get<Geometry>(b.slot(6))->kind, ShapeKind::Triangle);
  EXPECT_EQ(b.world.get<Stroke>(b.slot(6)), nullptr);
  EXPECT_FLOAT_EQ(b.world.get<Transform>(b.slot(6))->rotation, 1.5707964f);
  b.edit([](IframeSource& s) { s.kind = components::IframeKind::Site; });
  EXPECT_TRUE(b.has(8));
  EXPECT_NE(b.world.get<Stroke>(b.slot(6)), nullptr);
}

TEST(IframeCard, TheBadgeStaysRoundAndMovesTouchOnlyTheAction) {
  const struct {
    const char* scale;
    varkel_core::Vec2 badge;
  } cases[] = {{"[2, 1]", {0.5f, 1.0f}}, {"[0, 1]", {1.0f, 1.0f}}, {"[-2, 2]", {-1.0f, 1.0f}}};
  for (const auto& c : cases) {
    Board b(std::string(R"({"url": "https://a", "scale": )") + c.scale + "}");
    EXPECT_EQ(b.world.get<Transform>(b.slot(5))->scale, c.badge) << c.scale;
  }
  Board b(R"({"url": "https://a"})");
  b.frame();
  EXPECT_TRUE(b.world.dirty.is_empty());  // an unchanged card marks nothing
  b.world.get_mut<Transform>(b.card)->position = {7.0f, 0.0f};
  // The position is written through get_mut and the change is marked by hand, which puts the card
  // on the update's list of moved cards.
  b.world.dirty.mark_component_changed<Transform>(b.card);
  // update_world is called directly because frame would clear the marks that the last two checks
  // read.
  b.plugin.update_world(b.world, {}, 0.0);
  EXPECT_EQ((*b.world.get<ClickAction>(b.card)->event.payload)["centerX"], 7.0);
  EXPECT_FALSE(b.world.dirty.is_component_changed<TextBoxContent>(b.slot(3)));
  EXPECT_FALSE(b.world.dirty.is_component_changed<Geometry>(b.slot(0)));
}

TEST(IframeCard, OnlyHttpAddressesOpen) {
  for (const char* url : {"javascript:alert(1)", "file:///home/me/.ssh/id_rsa", "data:text/html,<b>x</b>",
                          "vscode://open", "https://"}) {
    Board b(Json{{"url", url}}.dump());
    EXPECT_TRUE(b.has(0)) << url;
    EXPECT_EQ(b.world.get<ClickAction>(b.card), nullptr) << url;
  }
  // The page address alone is fine here, so the refusal comes from the embedded one.
  Board unsafe_view(R"j({"url": "https://a", "embed_url": "javascript:alert(1)"})j");
  EXPECT_EQ(unsafe_view.world.get<ClickAction>(unsafe_view.card), nullptr);
  EXPECT_TRUE(openable(" https://a.example/x "));
}

// Covers two ways out. Removing the record keeps the entity, which update_world then finds through
// known_ without a source. Despawning the card forces a full pass, where cleanup_orphans removes
// the parts whose owner is gone.
TEST(IframeCard, ARemovedRecordOrDespawnedCardTakesItsChildren) {
  Board b(R"({"url": "https://a"})");
  const EntityId body = b.slot(0);
  ASSERT_TRUE(b.factory.remove_from_entity(b.world, b.card));
  b.frame();
  EXPECT_FALSE(b.world.contains(body));
  EXPECT_EQ(b.world.get<ClickAction>(b.card), nullptr);

  Board gone(R"({"url": "https://a"})");
  const EntityId panel = gone.slot(1);
  ASSERT_TRUE(gone.world.despawn(gone.card));
  gone.frame();
  EXPECT_FALSE(gone.world.contains(panel));
}

}  // namespace
}  // namespace varkel_plugin_iframe_element::renderer
