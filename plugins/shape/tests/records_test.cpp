// The "shape" and "disable-shape-text" records through their factories: what a record
// builds, what it refuses, what a later record takes away, and what the writer gives back.
#include <varkel_plugin_shape/factory.hpp>
#include <varkel_plugin_shape/inline_text.hpp>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_shape::factory {
namespace {

using components::DbTopRing;
using varkel_core::components::BoundingBox;
using varkel_core::components::Connectable;
using varkel_core::components::EntityType;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::SuppressInlineText;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::DbStrokeStyle;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::components::TextBoxLinks;

// Feeds records to the shape factory and checks the components they leave on an entity, then what
// the writer makes of those components. The same entity is often given several records in a row,
// because a later record replaces some state, such as fill and stroke, and keeps other state, such
// as the placement it does not mention or a running text edit. The marker that switches inline
// text off is tried together with the shape, through the registry that spawns both. Record text is
// dereferenced unchecked and must be valid JSON.
Json record(std::string_view text) { return *varkel_base::json::parse(text); }

// Holds two shape factories: one called directly by the tests and one owned by the registry for
// spawning by record type. The entity is created from the world, so the world has to be declared
// before it.
struct ShapeWorld {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  ShapeFactory factory;
  EntityId entity = world.spawn_empty();

  ShapeWorld() {
    varkel_core::components::register_core_factories(registry);
    registry.register_factory(std::make_unique<inline_text::ShapeInlineTextSuppressorFactory>());
    registry.register_factory(std::make_unique<ShapeFactory>());
  }
  // Goes through set_on_entity, which also accepts an entity that already is a shape. A second
  // call therefore tests the update and not a fresh start.
  ComponentResult read(std::string_view text) { return factory.set_on_entity(world, entity, record(text)); }
  template <class T>
  const T* get() const {
    return world.get<T>(entity);
  }
  // The cylinder's rings are entities of their own, tied to the shape by Parent, so they have to
  // be counted across the whole world. Each match adds the comparison's result, 0 or 1.
  std::size_t ring_count() {
    std::size_t count = 0;
    world.each<Parent, DbTopRing>([&](EntityId, const Parent& p, const DbTopRing&) { count += p.entity == entity; });
    return count;
  }
};

TEST(ShapeRecord, TypeAloneIsADefaultRectangleWithAnEmptyTextBox) {
  ShapeWorld s;
  ASSERT_TRUE(s.read(R"({"type": "shape"})"));
  EXPECT_EQ(*s.get<Geometry>(), Geometry::sized(ShapeKind::Rect, 100, 100));
  EXPECT_EQ(s.get<Transform>()->position, (varkel_core::Vec2{0, 0}));
  EXPECT_EQ(*s.get<BoundingBox>(), (BoundingBox{{-50, -50}, {50, 50}}));
  EXPECT_EQ(*s.get<ZIndex>(), (ZIndex{1, 1}));
  // Nothing is painted unless the record asks for it: there is no default fill and no default
  // outline.
  EXPECT_EQ(s.get<Fill>(), nullptr);
  EXPECT_EQ(s.get<PolylineGeometry>(), nullptr);
  EXPECT_NE(s.get<Connectable>(), nullptr);
  EXPECT_EQ(s.get<EntityType>()->kind, "shape");
  // A text box and its links are made even though the record has no text key. With no stroke or
  // layout mode given, the box is 24 smaller than the shape on each axis.
  const TextBoxContent* box = s.get<TextBoxContent>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->fontSize, 24.0f);
  EXPECT_EQ(box->color, varkel_plugin_text::components::kDefaultColor);
  EXPECT_EQ(box->width, 76.0f);
  EXPECT_EQ(box->height, 76.0f);
  EXPECT_TRUE(box->centered);
  EXPECT_TRUE(box->overflowClip);
  EXPECT_EQ(box->content.to_plain_text(), "");
  EXPECT_NE(s.get<TextBoxLinks>(), nullptr);
}

TEST(ShapeRecord, KindNamesAndRefusal) {
  // Several spellings are read, but the writer gives back a single name for each kind.
  const std::pair<const char*, const char*> aliases[] = {
      {"rounded_rect", "roundedRect"}, {"rhombus", "diamond"},          {"plus", "cross"},
      {"arrow-right", "arrowRight"},   {"doubleArrow", "arrowBoth"},     {"callout", "speechBubble"},
      {"database", "db"},              {"arrow_left", "arrowLeft"},      {"speech-bubble", "speechBubble"}};
  for (const auto& [alias, written] : aliases) {
    SCOPED_TRACE(alias);
    ShapeWorld s;
    ASSERT_TRUE(s.read(std::string(R"({"type": "shape", "shape": ")") + alias + "\"}"));
    EXPECT_EQ(s.factory.to_value(s.world, s.entity)->at("shape"), written);
  }
  ShapeWorld s;
  // Names are case sensitive: "rect" is known, "Rect" is not. An unknown kind is an error and does
  // not fall back to the default rectangle.
  const auto refused = s.read(R"({"type": "shape", "shape": "Rect"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Unknown shape type: Rect");
  EXPECT_EQ(s.get<Transform>(), nullptr);  // refused before anything went in
}

TEST(ShapeRecord, SizesAndKindParameters) {
  struct Case {
    const char* record;
    Geometry expected;
  };
  // Each missing or unusable part of a size takes that kind's own default: [50] gives a cloud of
  // 50 by 80, and "a" leaves a rectangle's width at 100 while the 7 still counts. A size that is
  // not a list is ignored, so the star uses its width key. A key that is present but of the wrong
  // type hides its other spelling: with foldSize "x" the fold is the default 16, not the 5 of
  // fold_size.
  const Case cases[] = {
      {R"({"shape": "arrowRight", "size": []})", Geometry::sized(ShapeKind::ArrowRight, 140, 80)},
      {R"({"shape": "cloud", "size": [50]})", Geometry::sized(ShapeKind::Cloud, 50, 80)},
      {R"({"shape": "star", "size": 50, "width": 30})", Geometry::sized(ShapeKind::Star, 30, 100)},
      {R"({"shape": "rect", "size": ["a", 7]})", Geometry::sized(ShapeKind::Rect, 100, 7)},
      {R"({"shape": "document"})", Geometry::sized(ShapeKind::Document, 80, 100, 16)},
      {R"({"shape": "document", "foldSize": "x", "fold_size": 5})", Geometry::sized(ShapeKind::Document, 80, 100, 16)},
      {R"({"shape": "document", "fold_size": 5})", Geometry::sized(ShapeKind::Document, 80, 100, 5)},
      {R"({"shape": "roundedRect"})", Geometry::sized(ShapeKind::RoundedRect, 100, 100, 10)},
      {R"({"shape": "roundedRect", "corner_radius": 4})", Geometry::sized(ShapeKind::RoundedRect, 100, 100, 4)},
      {R"({"shape": "circle"})", Geometry::circle(50)},
      {R"({"shape": "ellipse", "rx": 20})", Geometry::ellipse(20, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ShapeWorld s;
    // Several of these tests leave out the type key, which the factory does not need when it is
    // called directly; the registry uses it to choose a factory.
    ASSERT_TRUE(s.read(c.record));
    EXPECT_EQ(*s.get<Geometry>(), c.expected);
  }
}

TEST(ShapeRecord, Fills) {
  // An empty expectation means that no Fill component may exist. A transparent fill is something
  // else, as the case with an opacity of 0 shows.
  struct Case {
    const char* record;
    std::optional<Fill> expected;
  };
  const ShapeColor red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // When the fill key is present it decides alone, even as null or "NONE", and fillColor is not
  // consulted. An opacity counts only as a whole number that is not negative: 250 and 150 are cut
  // to full, while 0.5, 50.5 and -5 are ignored and leave the colour's own alpha. One that counts
  // replaces that alpha, so 40 turns the 80 at the end of #FF000080 into 0.4. A gradient takes its
  // own opacity for the start colour and pays no heed to fillOpacity; without an end colour it
  // runs to opaque black. An unknown type becomes a solid fill of the start colour.
  const Case cases[] = {
      {R"({"fill": "NONE", "fillColor": "red"})", std::nullopt},
      {R"({"fill": null, "fillColor": "red"})", std::nullopt},
      {R"({"fillColor": "none"})", std::nullopt},
      {R"({"fillColor": "#FF000080"})", Fill::solid({1, 0, 0, 128.0f / 255.0f})},
      {R"({"fill": {"type": "linear", "colorStart": "red", "colorEnd": "blue", "opacity": 250}})",
       Fill{red, blue, 0, GradientKind::Linear}},
      {R"({"fill": {"type": "radial", "colorStart": "red", "colorEnd": "blue", "opacity": 0.5, "angle": 2}})",
       Fill{red, blue, 2, GradientKind::Radial}},
      {R"({"fill": {"type": "linear", "colorStart": "#FF000080", "opacity": 40}})",
       Fill{{1, 0, 0, 0.4f}, {0, 0, 0, 1}, 0, GradientKind::Linear}},
      {R"({"fill": {"type": "pattern", "colorStart": "red"}})", Fill::solid(red)},
      {R"({"fill": {"r": 0, "g": 0, "b": 1, "a": 0.5}})", Fill::solid({0, 0, 1, 0.5f})},
      // A solid fill's opacity of its own, as a table's new cells carry it.
      {R"({"fillColor": "#FFFFFF", "fillOpacity": 0})", Fill::solid({1, 1, 1, 0})},
      {R"({"fillColor": "#FF000080", "fillOpacity": 150})", Fill::solid(red)},
      {R"({"fill": "#0000FF", "fillOpacity": 25})", Fill::solid({0, 0, 1, 0.25f})},
      {R"({"fillColor": "#FF000080", "fillOpacity": 50.5})", Fill::solid({1, 0, 0, 128.0f / 255.0f})},
      {R"({"fillColor": "red", "fillOpacity": -5})", Fill::solid(red)},
      {R"({"fill": {"type": "linear", "colorStart": "red", "colorEnd": "blue"}, "fillOpacity": 10})",
       Fill{red, blue, 0, GradientKind::Linear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ShapeWorld s;
    ASSERT_TRUE(s.read(c.record));
    if (c.expected) {
      ASSERT_NE(s.get<Fill>(), nullptr);
      EXPECT_EQ(*s.get<Fill>(), *c.expected);
    } else {
      EXPECT_EQ(s.get<Fill>(), nullptr);
    }
  }
  // The table writes its new cells in code, where a whole number is signed.
  {
    ShapeWorld cell;
    ASSERT_TRUE(cell.factory.set_on_entity(cell.world, cell.entity,
                                           Json{{"type", "shape"}, {"fillColor", "#FFFFFF"}, {"fillOpacity", 0}}));
    ASSERT_NE(cell.get<Fill>(), nullptr);
    EXPECT_EQ(*cell.get<Fill>(), Fill::solid({1, 1, 1, 0}));
  }
  ShapeWorld s;
  // A malformed colour makes the whole record fail, unlike a toolbar change, where an unreadable
  // colour leaves the fill as it was.
  const auto refused = s.read(R"({"fill": "#GG0000"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Invalid hex color: #GG0000");

  // The writer's percentage is a signed integer, read back as the same opacity.
  ShapeWorld gradient;
  ASSERT_TRUE(gradient.read(R"({"fill": {"type": "linear", "colorStart": "#FF0000", "opacity": 40}})"));
  const Json written = *gradient.factory.to_value(gradient.world, gradient.entity);
  // The written value goes back in directly and not as text, so its number keeps the type the
  // writer gave it. The alpha travels from 40 to 0.4, to a written percentage and back to 0.4.
  ASSERT_TRUE(gradient.factory.set_on_entity(gradient.world, gradient.entity, written));
  EXPECT_EQ(gradient.get<Fill>()->color, (ShapeColor{1, 0, 0, 0.4f}));
}

TEST(ShapeRecord, StrokesAndTheCylinderStyle) {
  // The style is expected only for cylinders. Where it is left empty, the test does not look at
  // the component or at the rings.
  struct Case {
    const char* record;
    bool outline;
    float width;
    LineElementPattern pattern;
    std::optional<DbStrokeStyle> db_style;
  };
  // An empty stroke object already asks for an outline, at width 2 and solid, and so does a flat
  // width. A flat style alone does not, although the same key sent by the toolbar creates one. A
  // string is taken as the colour. An unknown style and a width given as text fall back to the
  // defaults without an error. A cylinder carries its style component even without a stroke, with
  // pattern 3 and no dash; wavy gives pattern 0, and dashed at width 2 gives pattern 1 with a dash
  // of 24.
  const Case cases[] = {
      {R"({"stroke": {}})", true, 2, LineElementPattern::Solid, std::nullopt},
      {R"({"strokeStyle": "dashed"})", false, 0, LineElementPattern::Solid, std::nullopt},
      {R"({"strokeWidth": 3, "strokeStyle": "dotted"})", true, 3, LineElementPattern::Dotted, std::nullopt},
      {R"({"stroke": "red"})", true, 2, LineElementPattern::Solid, std::nullopt},
      {R"({"stroke": {"style": "zigzag", "width": "4"}})", true, 2, LineElementPattern::Solid, std::nullopt},
      {R"({"shape": "db"})", false, 0, LineElementPattern::Solid, DbStrokeStyle{3, 0}},
      {R"({"shape": "db", "stroke": {"style": "wavy"}})", true, 2, LineElementPattern::Wavy, DbStrokeStyle{0, 0}},
      {R"({"shape": "db", "stroke": {"style": "dashed", "width": 2}})", true, 2, LineElementPattern::Dashed,
       DbStrokeStyle{1, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ShapeWorld s;
    ASSERT_TRUE(s.read(c.record));
    const auto* line = s.get<PolylineGeometry>();
    // Compares presence both ways, so an outline that should not be there fails as well. The check
    // for null that follows is still needed, since both sides may agree that there is none.
    ASSERT_EQ(line != nullptr, c.outline);
    if (line != nullptr) {
      EXPECT_EQ(line->thickness, c.width);
      EXPECT_EQ(line->pattern, c.pattern);
      EXPECT_TRUE(line->closed);
      EXPECT_TRUE(line->shape_outline);
      EXPECT_EQ(line->dash_length, varkel_plugin_line_element::components::dash_length_for(c.pattern, c.width));
      EXPECT_EQ(s.get<LocalZ>()->value, 1u);
      EXPECT_NE(s.get<LineElementNoSelection>(), nullptr);
    }
    if (c.db_style) {
      EXPECT_EQ(*s.get<DbStrokeStyle>(), *c.db_style);
      // A stroked cylinder has exactly three ring entities, an unstroked one has none.
      EXPECT_EQ(s.ring_count(), c.outline ? 3u : 0u);
    }
  }
}

TEST(ShapeRecord, ZIndexAndPlacement) {
  struct Case {
    const char* record;
    std::int32_t z;
  };
  // Values beyond the 32-bit range stop at its ends. They must be limited before the conversion,
  // since converting an out-of-range floating-point value to an integer is undefined in C++.
  // Fractions are cut off, so 7.9 gives 7. A zIndex of the wrong type still hides z: "3" as text
  // leads to the default 1, not to 5.
  const Case cases[] = {{R"({"zIndex": 1e12})", std::numeric_limits<std::int32_t>::max()},
                        {R"({"zIndex": -1e12})", std::numeric_limits<std::int32_t>::min()},
                        {R"({"zIndex": "3", "z": 5})", 1},
                        {R"({"z": 5})", 5},
                        {R"({"zIndex": 7.9, "z": 5})", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ShapeWorld s;
    ASSERT_TRUE(s.read(c.record));
    EXPECT_EQ(s.get<ZIndex>()->value, c.z);
  }
  ShapeWorld s;
  // The position list takes precedence over the flat x, so the 99 is ignored. A short list is
  // filled with defaults: 0 for the missing y and 1 for the missing scale.
  ASSERT_TRUE(s.read(R"({"position": [10], "x": 99, "rotation": 0.5, "scale": [2]})"));
  // A copy, because the component itself is written again further down and the earlier placement
  // is needed for comparison.
  const Transform placed = *s.get<Transform>();
  EXPECT_EQ(placed.position, (varkel_core::Vec2{10, 0}));
  EXPECT_EQ(placed.scale, (varkel_core::Vec2{2, 1}));
  EXPECT_EQ(placed.rotation, 0.5f);
  // A later record without a placement leaves the shape where it is; one with a placement (a
  // move by another user, an undone move) places it, the keys it leaves out at their defaults.
  ASSERT_TRUE(s.read(R"({"shape": "circle"})"));
  EXPECT_EQ(*s.get<Transform>(), placed);
  // Emptied so that the change flag checked at the end can only come from the next record.
  s.world.dirty.clear();
  ASSERT_TRUE(s.read(R"({"x": 40})"));
  // The earlier scale of 2 and rotation of 0.5 are gone: a record with any placement key states
  // the whole placement.
  EXPECT_EQ(*s.get<Transform>(), (Transform{{40, 0}, {1, 1}, 0.0f, 0.0f}));
  EXPECT_TRUE(s.world.dirty.is_component_changed<Transform>(s.entity));
}

// A record applied from another user or by redo must give the shape that record describes:
// what it no longer has is taken away, not kept from before.
TEST(ShapeRecord, ALaterRecordTakesAwayFillAndStroke) {
  ShapeWorld s;
  ASSERT_TRUE(s.read(R"({"shape": "db", "fill": "red", "stroke": {"color": "blue"}})"));
  ASSERT_NE(s.get<Fill>(), nullptr);
  ASSERT_EQ(s.ring_count(), 3u);
  ASSERT_TRUE(s.read(R"({"shape": "db", "fill": null})"));
  EXPECT_EQ(s.get<Fill>(), nullptr);
  EXPECT_EQ(s.get<PolylineGeometry>(), nullptr);
  // The local depth and the no-selection marker arrive with the outline and must leave with it.
  EXPECT_EQ(s.get<LocalZ>(), nullptr);
  EXPECT_EQ(s.get<LineElementNoSelection>(), nullptr);
  EXPECT_EQ(s.ring_count(), 0u);
  // The shape is still a cylinder, so its style component stays and only turns to pattern 3, the
  // value for no stroke.
  EXPECT_EQ(s.get<DbStrokeStyle>()->pattern, 3u);
  const Json written = *s.factory.to_value(s.world, s.entity);
  // A missing fill is written out as null, whereas a missing stroke leaves no key at all.
  EXPECT_TRUE(written.at("fill").is_null());
  EXPECT_FALSE(written.contains("stroke"));
  // Another kind keeps its outline but has no rings.
  ASSERT_TRUE(s.read(R"({"shape": "db", "stroke": {}})"));
  ASSERT_EQ(s.ring_count(), 3u);
  // Changing the kind has to clear the rings by itself here, because the stroke that goes with
  // them is still present in the new record.
  ASSERT_TRUE(s.read(R"({"shape": "rect", "stroke": {}})"));
  EXPECT_EQ(s.ring_count(), 0u);
  EXPECT_NE(s.get<PolylineGeometry>(), nullptr);
}

TEST(ShapeRecord, TextKeysRoundTripAndEditingSurvivesARemoteRecord) {
  ShapeWorld s;
  ASSERT_TRUE(s.read(R"({"text": "hello", "fontId": "dejavu-sans", "lineHeight": 1.5, "textRotation": 0.25,
                        "textColor": "#11223344", "alignment": "left", "verticalAlign": "bottom", "padding": 4})"));
  const TextBoxContent& box = *s.get<TextBoxContent>();
  EXPECT_EQ(box.fontId, "dejavu-sans");
  EXPECT_EQ(box.lineHeight, 1.5f);
  EXPECT_EQ(box.textRotation, 0.25f);
  // Eight digits are red, green, blue and alpha: the red pair is not lost.
  EXPECT_FLOAT_EQ(box.color[0], 0x11 / 255.0f);
  EXPECT_FLOAT_EQ(box.color[2], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(box.color[3], 0x44 / 255.0f);
  const Json written = *s.factory.to_value(s.world, s.entity);
  EXPECT_EQ(written.at("fontId"), "dejavu-sans");
  EXPECT_EQ(written.at("lineHeight"), 1.5);
  EXPECT_EQ(written.at("textRotation"), 0.25);
  EXPECT_EQ(written.at("textColor"), "#11223344");
  EXPECT_EQ(written.at("alignment"), "left");
  EXPECT_EQ(written.at("verticalAlign"), "bottom");

  // Imitates a user in the middle of an edit. The selection from 2 to 4 lies within both the old
  // text and the new one.
  auto* editing = s.world.get_mut<TextBoxContent>(s.entity);
  editing->isEditing = true;
  editing->selection.anchor.index = 2;
  editing->selection.focus.index = 4;
  ASSERT_TRUE(s.read(R"({"text": "hello world", "fill": "red"})"));
  // Fetched again and not read through the earlier reference, since the record may have replaced
  // the component. The content comes from the new record, while the editing flag and the selection
  // are carried over.
  const TextBoxContent& after = *s.get<TextBoxContent>();
  EXPECT_TRUE(after.isEditing);
  EXPECT_EQ(after.selection.anchor.index, 2u);
  EXPECT_EQ(after.selection.focus.index, 4u);
  EXPECT_EQ(after.content.to_plain_text(), "hello world");
}

TEST(ShapeRecord, WriterColoursAndLayoutMode) {
  // Channels are limited to the range 0 to 1 and then rounded: 0.5 × 255 = 127.5 becomes 128, or
  // 80 in hex, and 0.1 × 255 = 25.5 becomes 26, or 1A. The alpha pair is left off when the colour
  // is opaque.
  EXPECT_EQ(shape_color_to_hex({1, 0, 0, 0.5f}), "#FF000080");
  EXPECT_EQ(shape_color_to_hex({0.1f, 0.1f, 0.1f, 1}), "#1A1A1A");
  EXPECT_EQ(shape_color_to_hex({2, -1, 0.5f, 1}), "#FF0080");
  ShapeWorld s;
  ASSERT_TRUE(s.read(R"({"shape": "speechBubble", "size": [100, 100], "fill": {"r": 1, "g": 0, "b": 0, "a": 0.5},
                        "stroke": {"width": 2}, "textLayoutMode": "bounds"})"));
  // In the bounds layout the box is the shape's width of 100 less the stroke width of 2.
  EXPECT_EQ(s.get<TextBoxContent>()->width, 98.0f);
  const Json written = *s.factory.to_value(s.world, s.entity);
  // A hash sign and eight digits: the alpha of 0.5 has to be written too.
  EXPECT_EQ(written.at("fill").get<std::string>().size(), 9u);
  EXPECT_EQ(written.at("textColor"), "#191919");
  EXPECT_EQ(written.at("textLayoutMode"), "bounds");
  ShapeWorld inscribed;
  ASSERT_TRUE(inscribed.read(R"({"shape": "speechBubble", "textLayoutMode": "inscribed"})"));
  // Inscribed is this kind's default, so the writer leaves the key out even when the record
  // spelled it out.
  EXPECT_FALSE(inscribed.factory.to_value(inscribed.world, inscribed.entity)->contains("textLayoutMode"));
}

TEST(ShapeRecord, SyncPasteAndRemoval) {
  ShapeWorld s;
  ASSERT_TRUE(s.read(R"({"shape": "db", "stroke": {}})"));
  EXPECT_TRUE(s.factory.to_sync_value(s.world, s.entity).has_value());
  // The Geometry is still there, but the entity no longer counts as a shape, so the shape factory
  // must not offer it for syncing. The kind stays changed for the rest of this test.
  s.world.get_mut<EntityType>(s.entity)->kind = "sticker";
  EXPECT_FALSE(s.factory.to_sync_value(s.world, s.entity).has_value());

  Json short_position = record(R"({"position": [10]})");
  // A position with fewer than two numbers is left exactly as it was.
  s.factory.apply_paste_offset(short_position, 3, 4);
  EXPECT_EQ(short_position, record(R"({"position": [10]})"));
  Json flat = record(R"({"x": 5})");
  s.factory.apply_paste_offset(flat, 3, 4);
  // 5 + 3 gives 8, written as a floating-point number. The y offset is dropped because the record
  // has no y key to shift.
  EXPECT_EQ(flat, record(R"({"x": 8.0})"));

  ASSERT_TRUE(s.factory.remove_from_entity(s.world, s.entity));
  EXPECT_EQ(s.get<Geometry>(), nullptr);
  EXPECT_EQ(s.get<PolylineGeometry>(), nullptr);
  EXPECT_EQ(s.get<TextBoxContent>(), nullptr);
  // The rings are separate entities, so removing the shape's own components would not be enough to
  // get rid of them.
  EXPECT_EQ(s.ring_count(), 0u);
  EXPECT_NE(s.get<DbStrokeStyle>(), nullptr);  // the kind's own marker stays
  EXPECT_FALSE(s.factory.to_value(s.world, s.entity).has_value());
}

// After a record from outside, the cylinder's rings are rebuilt from scratch and its text is
// laid out again.
TEST(ShapeRecord, ExternalUpdateRebuildsRingsAndRelaysText) {
  ShapeWorld s;
  ASSERT_TRUE(s.read(R"({"shape": "db", "stroke": {}, "text": "t"})"));
  // A fourth ring under the same parent. Finding three afterwards, with this one gone, shows that
  // old rings are removed before new ones are made.
  const EntityId stray = s.world.spawn(Parent{s.entity}, DbTopRing{1});
  // Cleared first so that the flag can only be set again by the update under test.
  s.world.get_mut<TextBoxContent>(s.entity)->needsLayout = false;
  s.factory.on_external_update(s.world, s.entity);
  EXPECT_FALSE(s.world.contains(stray));
  EXPECT_EQ(s.ring_count(), 3u);
  EXPECT_TRUE(s.get<TextBoxContent>()->needsLayout);
}

TEST(ShapeInlineTextSwitch, MarkerKeepsTextOutOfReaderAndWriter) {
  ShapeWorld s;
  const std::vector<Json> records{record(R"({"type": "shape", "text": "hidden", "fontSize": 30})"),
                                  record(R"({"type": "disable-shape-text"})")};
  // The shape record comes first in the list, yet the marker takes effect before the text box
  // would be built, because its spawn priority of 2 goes ahead of the shape's 4.
  ASSERT_TRUE(s.registry.spawn_entity_at(s.world, s.entity, records));
  EXPECT_NE(s.get<SuppressInlineText>(), nullptr);
  EXPECT_EQ(s.get<TextBoxContent>(), nullptr);
  EXPECT_EQ(s.get<TextBoxLinks>(), nullptr);
  const Json written = *s.factory.to_value(s.world, s.entity);
  for (const char* key : {"fontSize", "padding", "textColor", "alignment", "verticalAlign", "blocks", "textLayoutMode", "fontId"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
  const auto* suppressor = s.registry.factory(components::kDisableShapeTextType);
  EXPECT_EQ(*suppressor->to_value(s.world, s.entity), record(R"({"type": "disable-shape-text"})"));

  // On a shape that shows text the box stays; without the marker the next record rebuilds it.
  ShapeWorld shown;
  ASSERT_TRUE(shown.read(R"({"text": "kept"})"));
  // The writer gives a record only for an entity that carries the marker, so an ordinary shape is
  // not saved with one.
  EXPECT_FALSE(suppressor->to_value(shown.world, shown.entity).has_value());
  // Adding the marker does not touch an existing text box; it is the shape reader that refrains
  // from building one when it finds the marker.
  ASSERT_TRUE(suppressor->add_to_entity(shown.world, shown.entity, Json::object()));
  EXPECT_EQ(shown.get<TextBoxContent>()->content.to_plain_text(), "kept");
  ASSERT_TRUE(suppressor->remove_from_entity(shown.world, shown.entity));
  // The second removal finds no marker and must succeed all the same.
  ASSERT_TRUE(suppressor->remove_from_entity(shown.world, shown.entity));
  ASSERT_TRUE(shown.read(R"({"text": "again"})"));
  EXPECT_EQ(shown.get<TextBoxContent>()->content.to_plain_text(), "again");

  (void)shown.world.despawn(shown.entity);
  // An entity that no longer exists is reported as an error value. Only the start of the message
  // is compared, since the rest names the entity.
  const auto refused = suppressor->add_to_entity(shown.world, shown.entity, Json::object());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.starts_with("failed to suppress inline text: EntityNotFound(")) << refused.error().text;
}

// Every kind with every stroke style and text, as the writer writes it: read into a world
// and written back, the record comes back unchanged.
TEST(ShapeRecord, EveryKindAndStrokeRoundTrips) {
  // Made by the text plugin's own serializer, so the blocks already have the form that the shape
  // writer gives back.
  const Json blocks = varkel_plugin_text::blocks_json::serialize_blocks(
      varkel_plugin_text::text_box::RichContent::from_plain("label").blocks);
  const char* strokes[] = {"solid", "dashed", "dotted", "wavy", nullptr};
  // Runs over the numeric values of the kinds, so a new kind is covered as soon as the count
  // includes it, provided the values stay contiguous from zero.
  for (std::uint32_t k = 0; k < varkel_plugin_shape_element::components::kShapeKindCount; ++k) {
    const auto kind = static_cast<ShapeKind>(k);
    for (const char* style : strokes) {
      SCOPED_TRACE(std::string(shape_kind_name(kind)) + " " + (style ? style : "none"));
      // The comparison at the end is on the whole record, so this must hold exactly the keys the
      // writer emits, in its preferred spelling: a colour without alpha digits, for instance,
      // because it is opaque.
      Json in{{"type", "shape"}, {"position", {12.5, -4}}, {"shape", shape_kind_name(kind)}, {"zIndex", 3},
              {"fill", "#3366CC"}, {"fontSize", 18.0}, {"padding", 2.0}, {"textColor", "#102030"},
              {"alignment", "center"}, {"verticalAlign", "middle"}, {"fontId", "roboto"}, {"blocks", blocks}};
      // Circles and ellipses are written by radius, the other kinds by size. The corner and fold
      // keys below likewise belong to a single kind each and would make the comparison fail on any
      // other.
      if (kind == ShapeKind::Circle) {
        in["radius"] = 40.0;
      } else if (kind == ShapeKind::Ellipse) {
        in["rx"] = 60.0;
        in["ry"] = 30.0;
      } else {
        in["size"] = {150.0, 90.0};
      }
      if (kind == ShapeKind::RoundedRect) in["cornerRadius"] = 12.0;
      if (kind == ShapeKind::Document) in["foldSize"] = 18.0;
      if (style != nullptr) in["stroke"] = {{"color", "#AA0000"}, {"width", 3.0}, {"style", style}};
      // Without a stroke these kinds' default area is the whole box, which the writer
      // cannot tell from the bounds layout; either reads back as the same box.
      const bool whole_box = kind == ShapeKind::RoundedRect || kind == ShapeKind::Document;
      if (whole_box && style == nullptr) in["textLayoutMode"] = "bounds";
      // A fresh world for each combination, so that nothing left by one kind or style can stand in
      // for what the next should have built.
      ShapeWorld s;
      ASSERT_TRUE(s.factory.add_to_entity(s.world, s.entity, in));
      EXPECT_EQ(*s.factory.to_value(s.world, s.entity), in);
    }
  }
}

}  // namespace
}  // namespace varkel_plugin_shape::factory
