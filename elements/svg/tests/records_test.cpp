// The icon record in and out: the reader's forms and defaults, the writer's keys, the
// factory's slots and the bounds provider's snapshot.
#include <varkel_plugin_svg/factory.hpp>

#include <cmath>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_svg/descriptor.hpp>

namespace varkel_plugin_svg {
namespace {

using components::IconColor;
using components::SvgIconSource;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Member order matters: entity is spawned from world in its initializer, so world must be declared
// first. The registry is filled in the constructor body, before a test can ask for the factory.
struct IconWorld {
  VoskWorld world;
  ComponentRegistry registry;
  EntityId entity = world.spawn_empty();
  IconWorld() { SvgPluginDescriptor{}.register_components(registry); }
  // Dereferences the lookup unchecked, which relies on the constructor having registered
  // "svg.icon".
  const varkel_core::component_registry::ComponentFactory& factory() const { return *registry.factory("svg.icon"); }
  varkel_core::component_registry::ComponentResult add(const char* text) {
    return factory().add_to_entity(world, entity, Json::parse(text));
  }
  // Needs an icon on the entity, so call it only after a successful add().
  const SvgIconSource& icon() const { return *world.get<SvgIconSource>(entity); }
};

TEST(SvgRecords, FactorySlots) {
  IconWorld w;
  const auto& f = w.factory();
  EXPECT_EQ(f.yrs_component_mode(), varkel_core::component_mode::YrsComponentMode::Opaque);
  EXPECT_EQ(f.spawn_priority(), 10);
  EXPECT_TRUE(f.accepts_z_index_injection());
  EXPECT_EQ(f.entity_kind(), std::optional<std::string_view>("svg"));
  EXPECT_EQ(f.extractable_components(), (std::optional<std::vector<std::string_view>>({"svg.icon"})));
  EXPECT_EQ(w.registry.type_for_kind("svg"), std::optional<std::string_view>("svg.icon"));
}

TEST(SvgRecords, ReadsEveryKeyAndTheComponentsThatTravelWithIt) {
  IconWorld w;
  ASSERT_TRUE(w.add(R"({"type": "svg.icon", "icon": "star", "atlas": "/a.atlas", "width": 30, "height": 20,
                       "opacity": 0.5, "color": "#00ff00", "x": 5, "y": 6, "rotation": 0.25,
                       "scale": [2], "zIndex": 4294967297})"));
  // The fields run name, atlas, width, height, colour, opacity.
  EXPECT_EQ(w.icon(), (SvgIconSource{"star", "/a.atlas", 30.0f, 20.0f, IconColor{0, 1, 0, 1}, 0.5f}));
  const auto* t = w.world.get<Transform>(w.entity);
  EXPECT_EQ(t->position, (varkel_core::Vec2{5.0f, 6.0f}));
  // A scale array with one entry sets x only, and y stays at 1.
  EXPECT_EQ(t->scale, (varkel_core::Vec2{2.0f, 1.0f}));
  EXPECT_FLOAT_EQ(t->rotation, 0.25f);
  // The box is centred on the entity's own origin: 30 x 20 gives half extents 15 and 10, and
  // neither the position nor the scale enters into it.
  EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), (BoundingBox{{-15.0f, -10.0f}, {15.0f, 10.0f}}));
  // 4294967297 is 2^32 + 1, so 1 remains.
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{1, 1}));  // low 32 bits
  EXPECT_NE(w.world.get<ElementMarker>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "svg");
}

TEST(SvgRecords, MissingNameOrAtlasFailsBeforeAnythingIsInserted) {
  IconWorld w;
  EXPECT_EQ(w.add(R"({"atlas": "/a"})").error(), ComponentError::parse_error("Missing icon name"));
  // A non-text "icon" counts as absent and the reader falls back to "name". That is why the
  // complaint is about the atlas and not about the icon name.
  EXPECT_EQ(w.add(R"({"icon": 3, "name": "x"})").error(), ComponentError::parse_error("Missing atlas url"));
  // Both required keys are checked before the first insertion, so a refused record leaves no
  // half-built entity.
  EXPECT_EQ(w.world.get<Transform>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<SvgIconSource>(w.entity), nullptr);
}

TEST(SvgRecords, SizeForms) {
  struct Case {
    const char* keys;
    float width, height;
  };
  // 24 is the default on either side. "width" and "height" count only as a pair: together they win
  // over "size", alone either is ignored. A "size" object also needs both keys, while a "size"
  // array is judged entry by entry, so ["a", 40] gives 24 x 40.
  const Case cases[] = {
      {R"("size": [32])", 32, 24},
      {R"("size": [32, 40])", 32, 40},
      {R"("size": [])", 24, 24},
      {R"("size": ["a", 40])", 24, 40},
      {R"("size": 32)", 24, 24},
      {R"("size": {"width": 7, "height": 8})", 7, 8},
      {R"("size": {"width": 7})", 24, 24},
      {R"("width": 10)", 24, 24},
      {R"("width": 10, "size": [12, 14])", 12, 14},
      {R"("width": 10, "height": 11, "size": [12, 14])", 10, 11},
  };
  for (const Case& c : cases) {
    IconWorld w;
    // Doubled braces are fmt's escape for literal ones; the single pair takes the keys of the
    // case.
    ASSERT_TRUE(w.add(fmt::format(R"({{"icon": "a", "atlas": "b", {}}})", c.keys).c_str())) << c.keys;
    EXPECT_EQ(w.icon().width, c.width) << c.keys;
    EXPECT_EQ(w.icon().height, c.height) << c.keys;
  }
}

TEST(SvgRecords, ColourForms) {
  struct Case {
    const char* json;
    std::optional<IconColor> color;
  };
  // Text may have surrounding blanks and repeated "#", but must then hold 3, 6 or 8 hexadecimal
  // digits; "+f0" has the right length and still fails on its sign. Alpha 80 is 128 of 255. In
  // arrays, missing or non-numeric entries become 1, so even [] gives white and not an absent
  // colour.
  const Case cases[] = {
      {R"("#f00")", IconColor{1, 0, 0, 1}},
      {R"("##FF000080")", IconColor{1, 0, 0, 128.0f / 255.0f}},
      {R"("  #00FF00 ")", IconColor{0, 1, 0, 1}},
      {R"("red")", std::nullopt},
      {R"("#ff00")", std::nullopt},
      {R"("#+f0")", std::nullopt},
      {R"("#GG0000")", std::nullopt},
      {R"([0.5])", IconColor{0.5f, 1, 1, 1}},
      {R"([])", IconColor{1, 1, 1, 1}},
      {R"([2, "x", 0, -1])", IconColor{2, 1, 0, -1}},  // kept as read, clamped where drawn
      {R"(12)", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(factory::read_color(Json::parse(c.json)), c.color) << c.json;
  }
}

TEST(SvgRecords, NameAndAtlasUrlAreWrittenAsIconAndAtlas) {
  IconWorld w;
  ASSERT_TRUE(w.add(R"({"name": "heart", "atlas_url": "/h.atlas", "position": [3, "a"]})"));
  // The alternative keys "name", "atlas_url" and "position" come back under the writer's own. The
  // unreadable y became 0, and the size is written even at its default, while rotation, scale,
  // opacity and zIndex are left out.
  EXPECT_EQ(w.factory().to_value(w.world, w.entity),
            Json::parse(R"({"type": "svg.icon", "icon": "heart", "atlas": "/h.atlas", "width": 24, "height": 24,
                            "x": 3, "y": 0})"));
}

TEST(SvgRecords, WriterKeepsAlphaAndLeavesDefaultsOut) {
  IconWorld w;
  ASSERT_TRUE(w.add(R"({"icon": "a", "atlas": "b", "opacity": 1.5, "color": [0.5, 2, -1, 0.5],
                       "rotation": 0.5, "scale": [1, 3], "zIndex": -2})"));
  const Json written = *w.factory().to_value(w.world, w.entity);
  // Channels are clamped to 0..1 and rounded to bytes: 0.5 * 255 = 127.5 gives 80, 2 gives FF, -1
  // gives 00. The alpha digits appear because alpha is below 1.
  EXPECT_EQ(written.at("color"), "#80FF0080");
  // An opacity of 1.5 counts as the default 1 here, so no key is written.
  EXPECT_FALSE(written.contains("opacity"));
  EXPECT_EQ(written.at("rotation"), 0.5);
  EXPECT_EQ(written.at("scale"), Json::parse("[1, 3]"));
  EXPECT_EQ(written.at("zIndex"), -2);

  // Read back, the colour keeps its alpha and the opacity is the default.
  IconWorld back;
  ASSERT_TRUE(back.factory().add_to_entity(back.world, back.entity, written));
  // The trip through bytes is not exact: 0.5 returns as 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ((*back.icon().color)[3], 128.0f / 255.0f);
  EXPECT_EQ(back.icon().opacity, 1.0f);

  // Adding again to the same entity replaces its icon. This colour is fully opaque, so it is
  // written with six digits.
  ASSERT_TRUE(w.add(R"({"icon": "a", "atlas": "b", "color": "#123456", "opacity": 0.25})"));
  const Json opaque = *w.factory().to_value(w.world, w.entity);
  EXPECT_EQ(opaque.at("color"), "#123456");
  EXPECT_EQ(opaque.at("opacity"), 0.25);
}

TEST(SvgRecords, AnExistingTransformIsKeptWhileBoxAndZAreReplaced) {
  IconWorld w;
  ASSERT_TRUE(w.add(R"({"icon": "a", "atlas": "b", "x": 1, "y": 2, "rotation": 1, "zIndex": 5})"));
  const Transform before = *w.world.get<Transform>(w.entity);
  ASSERT_TRUE(w.factory().set_on_entity(w.world, w.entity,
                                        Json::parse(R"({"icon": "b", "atlas": "b", "x": 9, "size": [10, 4]})")));
  // The new record's x of 9 is ignored and the rotation survives, because a Transform already on
  // the entity takes precedence over the record.
  EXPECT_EQ(*w.world.get<Transform>(w.entity), before);
  EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), (BoundingBox{{-5.0f, -2.0f}, {5.0f, 2.0f}}));
  // The second record has no zIndex, which resets the value from 5 to 0 and does not keep the old
  // one.
  EXPECT_EQ(w.world.get<ZIndex>(w.entity)->value, 0);
  EXPECT_EQ(w.icon().icon_name, "b");
}

TEST(SvgRecords, RemoveTakesTheIconAndItsPlacement) {
  IconWorld w;
  ASSERT_TRUE(w.add(R"({"icon": "a", "atlas": "b"})"));
  ASSERT_TRUE(w.factory().remove_from_entity(w.world, w.entity));
  EXPECT_EQ(w.world.get<SvgIconSource>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<Transform>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<ZIndex>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<ElementMarker>(w.entity), nullptr);
  // The kind stays behind when the icon and its placement are removed.
  EXPECT_NE(w.world.get<EntityType>(w.entity), nullptr);
  EXPECT_TRUE(w.factory().remove_from_entity(w.world, w.entity));  // absent ones are skipped
  EXPECT_EQ(w.factory().to_value(w.world, w.entity), std::nullopt);
}

TEST(SvgRecords, PasteOffsets) {
  IconWorld w;
  struct Case {
    const char* before;
    const char* after;
  };
  // The offset is (10, 20). A "position" array with fewer than two entries is left alone; in a
  // longer one each numeric entry moves by itself, so [1, "a"] becomes [11, "a"].
  const Case cases[] = {
      {R"({"x": 1, "y": 2})", R"({"x": 11, "y": 22})"},
      {R"({"position": [1]})", R"({"position": [1]})"},
      {R"({"position": [1, "a"]})", R"({"position": [11, "a"]})"},
  };
  for (const Case& c : cases) {
    Json record = Json::parse(c.before);
    ASSERT_TRUE(w.factory().should_apply_paste_offset(record, {}));
    w.factory().apply_paste_offset(record, 10.0f, 20.0f);
    EXPECT_EQ(record, Json::parse(c.after)) << c.before;
  }
}

TEST(SvgRecords, BoundsProviderSnapshotsTheIconRecord) {
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  SvgPluginDescriptor{}.register_bounds(bounds);
  IconWorld w;
  ASSERT_TRUE(w.add(R"({"icon": "a", "atlas": "b"})"));
  const auto* provider = bounds.provider_for(w.world, w.entity);
  ASSERT_NE(provider, nullptr);
  // For a move or rotation the provider names the icon's record type, "svg.icon", and not the
  // separate Transform component.
  EXPECT_EQ(provider->transform_snapshot_components(TransformGesture::MoveOrRotate),
            (std::optional<std::vector<std::string>>({"svg.icon"})));
  EXPECT_TRUE(SvgPluginDescriptor{}.owns_entity(w.world, w.entity));
}

}  // namespace
}  // namespace varkel_plugin_svg
