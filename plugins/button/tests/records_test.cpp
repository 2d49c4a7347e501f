// The "button" record through its factory: what a record builds (rectangle, colours, z and
// the icon and label children in one centred row), what it writes back, and how a record
// applied again treats a button already on the board.
#include <varkel_plugin_button/factory.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_text_element/components.hpp>

namespace varkel_plugin_button::factory {
namespace {

using components::ButtonConfig;
using components::ButtonMarker;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::Shadow;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_svg::components::SvgIconSource;
using varkel_plugin_text_element::components::TextContent;

Json record(std::string_view text) { return *varkel_base::json::parse(text); }

void expect_color(const Color& actual, const Color& expected) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "channel " << i;
}

struct ButtonWorld {
  VoskWorld world;
  ButtonFactory factory;
  EntityId entity = world.spawn_empty();

  ComponentResult read(std::string_view text) { return factory.add_to_entity(world, entity, record(text)); }
  template <class T>
  const T* get(EntityId of) const {
    return world.get<T>(of);
  }
  const ButtonConfig& config() const { return *world.get<ButtonConfig>(entity); }
  Json written() const { return factory.to_value(world, entity).value(); }
};

TEST(ButtonRecord, EmptyRecordsGiveTheDefaultButton) {
  // Anything that is not an object reads as if every key were absent.
  for (const char* text : {R"({"type": "button"})", "42", R"("button")", "null", "[1, 2]"}) {
    SCOPED_TRACE(text);
    ButtonWorld b;
    ASSERT_TRUE(b.read(text));
    EXPECT_EQ(*b.get<Transform>(b.entity), (Transform{{0.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_EQ(*b.get<Geometry>(b.entity), Geometry::sized(ShapeKind::RoundedRect, 60.0f, 32.0f, 8.0f));
    EXPECT_EQ(*b.get<Fill>(b.entity), Fill::solid(ShapeColor{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(*b.get<Shadow>(b.entity), (Shadow{{0.0f, 0.0f, 0.0f, 0.08f}, 0.0f, 1.0f, 4.0f, 0.5f, 0.8f}));
    EXPECT_EQ(*b.get<BoundingBox>(b.entity), (BoundingBox{{-30.0f, -16.0f}, {30.0f, 16.0f}}));
    EXPECT_EQ(*b.get<ZIndex>(b.entity), (ZIndex{1, varkel_core::components::z_index::kNormalLayer}));
    EXPECT_NE(b.get<ButtonMarker>(b.entity), nullptr);
    EXPECT_EQ(b.get<EntityType>(b.entity)->kind, "button");
    expect_color(b.config().hoverColor, {0.941f, 0.941f, 0.941f, 1.0f});
    EXPECT_FALSE(b.config().iconEntity);
    EXPECT_FALSE(b.config().labelEntity);

    const Json out = b.written();
    EXPECT_EQ(out, record(R"({"type": "button", "x": 0.0, "y": 0.0, "width": 60.0, "height": 32.0,
                               "cornerRadius": 8.0, "color": "#FFFFFF", "hoverColor": "#F0F0F0",
                               "fontSize": 14.0, "textColor": "#333333", "zIndex": 1})"));
  }
}

TEST(ButtonRecord, IconAndLabelSitInOneCentredRow) {
  struct Case {
    const char* record;
    bool icon_drawn;
    std::optional<float> icon_x;
    float label_x;
    float label_half_width;
  };
  const std::vector<Case> cases{
      // L = 0.6 × 14 × 2 characters.
      {R"({"label": "OK"})", false, std::nullopt, 0.0f, 8.4f},
      // I 16, G 4, L 33.6: the row starts at −26.8.
      {R"({"icon": "star", "iconAtlas": "/assets/svg/icons.atlas", "label": "Save"})", true, -18.8f, 10.0f, 16.8f},
      // No atlas, no icon drawn: the label is centred alone.
      {R"({"icon": "star", "label": "Save"})", false, std::nullopt, 0.0f, 16.8f},
      // Six letters of two bytes each are six characters wide, not twelve.
      {R"({"label": "Привет"})", false, std::nullopt, 0.0f, 25.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ButtonWorld b;
    ASSERT_TRUE(b.read(c.record));
    const ButtonConfig& config = b.config();
    ASSERT_EQ(config.iconEntity.has_value(), c.icon_drawn);
    if (c.icon_x) {
      const EntityId icon = *config.iconEntity;
      EXPECT_FLOAT_EQ(b.get<Transform>(icon)->position.x, *c.icon_x);
      EXPECT_EQ(b.get<Parent>(icon)->entity, b.entity);
      EXPECT_NE(b.get<NonSelectable>(icon), nullptr);
      EXPECT_EQ(*b.get<SvgIconSource>(icon),
                (SvgIconSource{"star", "/assets/svg/icons.atlas", 16.0f, 16.0f, std::nullopt, 1.0f}));
      EXPECT_EQ(*b.get<BoundingBox>(icon), (BoundingBox{{-8.0f, -8.0f}, {8.0f, 8.0f}}));
    }
    ASSERT_TRUE(config.labelEntity);
    // The run starts at the left end of its baseline; its box, the label's slot, is what
    // the row centres.
    const EntityId label = *config.labelEntity;
    const varkel_core::Vec2 origin = b.get<Transform>(label)->position;
    EXPECT_EQ(b.get<Parent>(label)->entity, b.entity);
    const BoundingBox& box = *b.get<BoundingBox>(label);
    EXPECT_NEAR(origin.x + (box.min.x + box.max.x) / 2.0f, c.label_x, 1e-5f);
    EXPECT_NEAR(origin.y + (box.min.y + box.max.y) / 2.0f, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.x + box.min.x, c.label_x - c.label_half_width, 1e-5f);
    EXPECT_NEAR((box.max.x - box.min.x) / 2.0f, c.label_half_width, 1e-5f);
    EXPECT_NEAR((box.max.y - box.min.y) / 2.0f, 7.0f, 1e-5f);
    const TextContent& text = *b.get<TextContent>(label);
    EXPECT_EQ(text.font_size, 14.0f);
    expect_color(text.color, {0.2f, 0.2f, 0.2f, 1.0f});
    // The icon is kept in the record even when none is drawn.
    const Json out = b.written();
    EXPECT_EQ(out.contains("icon"), std::string_view(c.record).find("icon") != std::string_view::npos);
    EXPECT_EQ(out["label"], record(c.record)["label"]);
  }
}

TEST(ButtonRecord, ZIndexIsCutTowardZeroAndSaturated) {
  const std::vector<std::pair<const char*, std::int32_t>> cases{
      {R"({"zIndex": 3.7})", 3},          {R"({"zIndex": -3.7})", -3},
      {R"({"zIndex": 1e12})", 2147483647}, {R"({"zIndex": -1e12})", -2147483647 - 1},
      {R"({"zIndex": "5"})", 1},          {R"({"z": 2})", 2},
      {R"({"zIndex": 4, "z": 2})", 4},
  };
  for (const auto& [text, z] : cases) {
    SCOPED_TRACE(text);
    ButtonWorld b;
    ASSERT_TRUE(b.read(text));
    EXPECT_EQ(b.get<ZIndex>(b.entity)->value, z);
    EXPECT_EQ(b.written()["zIndex"], z);
  }
}

TEST(ButtonRecord, ColoursAreReadByTheirDigitCount) {
  struct Case {
    const char* record;
    Color fill;
    Color hover;
    Color text;
  };
  const Color white{1.0f, 1.0f, 1.0f, 1.0f}, hover{0.941f, 0.941f, 0.941f, 1.0f}, grey{0.2f, 0.2f, 0.2f, 1.0f};
  const float half = 128.0f / 255.0f;
  const std::vector<Case> cases{
      {R"({"label": "a", "color": "#FF000080"})", {1.0f, 0.0f, 0.0f, half}, hover, grey},
      // Eight digits are red, green, blue and alpha, also when red is 0.
      {R"({"label": "a", "color": "#00FF0080"})", {0.0f, 1.0f, 0.0f, half}, hover, grey},
      {R"({"label": "a", "color": "##0000ff"})", {0.0f, 0.0f, 1.0f, 1.0f}, hover, grey},
      {R"({"label": "a", "color": 255, "hoverColor": "none"})", white, hover, grey},
      {R"({"label": "a", "hoverColor": "#336699"})", white, {0.2f, 0.4f, 0.6f, 1.0f}, grey},
      // The label keeps red, green and blue of eight digits and is always opaque.
      {R"({"label": "a", "textColor": "#FF000080"})", white, hover, {1.0f, 0.0f, 0.0f, 1.0f}},
      {R"({"label": "a", "textColor": "red"})", white, hover, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ButtonWorld b;
    ASSERT_TRUE(b.read(c.record));
    expect_color(b.get<Fill>(b.entity)->color.to_array(), c.fill);
    expect_color(b.config().hoverColor, c.hover);
    expect_color(b.get<TextContent>(*b.config().labelEntity)->color, c.text);
  }
  // What is read is written back: alpha below 1 as a fourth pair, as a paste copies it.
  EXPECT_EQ(color_text({0.5f, 1.2f, -1.0f, 0.1f}), "#80FF001A");
  EXPECT_EQ(color_text({0.5f, 1.2f, -1.0f, 1.0f}), "#80FF00");
  ButtonWorld b;
  ASSERT_TRUE(b.read(R"({"color": "#00FF0080", "hoverColor": "#FF0000CC", "label": "a", "textColor": "#33333380"})"));
  const Json out = b.written();
  EXPECT_EQ(out["color"], "#00FF0080");
  EXPECT_EQ(out["hoverColor"], "#FF0000CC");
  EXPECT_EQ(out["textColor"], "#333333");
}

// A record applied again is another user's change or an undo: its placement places the
// button, which keeps its scale and rotation; a record without one leaves it where it is.
TEST(ButtonRecord, ApplyingARecordAgainPlacesTheButtonAndRebuildsTheChildren) {
  ButtonWorld b;
  ASSERT_TRUE(b.read(R"({"x": 10, "y": 20, "label": "One"})"));
  const EntityId old_label = *b.config().labelEntity;
  ASSERT_TRUE(b.world.patch<Transform>(b.entity, [](Transform& t) { t.rotation = 0.5f; }));
  ASSERT_TRUE(b.factory.set_on_entity(b.world, b.entity, record(R"({"x": 500, "y": 600, "label": "Two", "width": 90})")));
  EXPECT_EQ(*b.get<Transform>(b.entity), (Transform{{500.0f, 600.0f}, {1.0f, 1.0f}, 0.5f, 0.0f}));
  ASSERT_TRUE(b.factory.set_on_entity(b.world, b.entity, record(R"({"y": 60, "label": "Two", "width": 90})")));
  EXPECT_EQ(*b.get<Transform>(b.entity), (Transform{{0.0f, 60.0f}, {1.0f, 1.0f}, 0.5f, 0.0f}));
  ASSERT_TRUE(b.factory.set_on_entity(b.world, b.entity, record(R"({"label": "Two", "width": 90})")));
  EXPECT_EQ(*b.get<Transform>(b.entity), (Transform{{0.0f, 60.0f}, {1.0f, 1.0f}, 0.5f, 0.0f}));
  EXPECT_FALSE(b.world.contains(old_label));
  EXPECT_EQ(b.get<TextContent>(*b.config().labelEntity)->text, "Two");
  EXPECT_EQ(b.written()["width"], 90.0);

  // Removing leaves only the entity's kind.
  const EntityId new_label = *b.config().labelEntity;
  ASSERT_TRUE(b.factory.remove_from_entity(b.world, b.entity));
  EXPECT_FALSE(b.world.contains(new_label));
  EXPECT_EQ(b.get<ButtonMarker>(b.entity), nullptr);
  EXPECT_EQ(b.get<Transform>(b.entity), nullptr);
  EXPECT_EQ(b.get<EntityType>(b.entity)->kind, "button");
}

TEST(ButtonRecord, WriterNeedsTheButtonsComponentsAndFallsBackForOtherGeometry) {
  ButtonWorld b;
  ASSERT_TRUE(b.read(R"({"width": 100, "height": 50, "cornerRadius": 3})"));
  ASSERT_TRUE(b.world.insert(b.entity, Geometry::circle(40.0f)));
  const Json out = b.written();
  EXPECT_EQ(out["width"], 60.0);
  EXPECT_EQ(out["height"], 32.0);
  EXPECT_EQ(out["cornerRadius"], 8.0);

  ASSERT_TRUE(b.world.remove<Fill>(b.entity));
  EXPECT_FALSE(b.factory.to_value(b.world, b.entity));
  ButtonWorld bare;
  EXPECT_FALSE(bare.factory.to_value(bare.world, bare.entity));
}

TEST(ButtonRecord, ReadingIntoAMissingEntityNamesTheStepThatFailed) {
  ButtonWorld b;
  ASSERT_TRUE(b.world.despawn(b.entity));
  const auto read = b.read(R"({"label": "x"})");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().text.starts_with("Failed to insert transform: ")) << read.error().text;
  // A Transform remembered from a live entity cannot be put back once it is gone either.
  EXPECT_FALSE(b.factory.set_on_entity(b.world, b.entity, record("{}")));
}

}  // namespace
}  // namespace varkel_plugin_button::factory
