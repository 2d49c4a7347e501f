// Shape-element records in and out, and the sizes other kinds take from Geometry.
#include <varkel_plugin_shape_element/factory.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_shape_element/descriptor.hpp>

namespace varkel_plugin_shape_element {
namespace {

using namespace components;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::components::BoundingBox;
using varkel_core::components::ClipChildren;
using varkel_core::components::ZIndex;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// One world, one registry and one bare entity for a test to work on. The entity is spawned by a
// member initialiser, so world has to stay declared before it.
struct ShapeWorld {
  VoskWorld world;
  ComponentRegistry registry;
  EntityId entity = world.spawn_empty();
  ShapeWorld() { ShapeElementPluginDescriptor{}.register_components(registry); }

  // Picks the factory by the record's own "type", so the text needs that key as a string naming a
  // registered component. The factory's result goes back unchecked, which lets callers assert
  // either success or a particular error.
  varkel_core::component_registry::ComponentResult add(const char* text) {
    const Json record = Json::parse(text);
    const auto* f = registry.factory(record.at("type").get<std::string>());
    EXPECT_NE(f, nullptr);
    return f->add_to_entity(world, entity, record);
  }
};

// Holds the four factories to a fixed order, their per-component settings, which of them write a
// record back, and what removing the geometry does to its box and bounds provider.
TEST(ShapeRecords, FactorySlotsAndRegistrationOrder) {
  ShapeWorld w;
  const char* types[] = {"shape-element.geometry", "shape-element.fill", "shape-element.stroke",
                         "shape-element.shadow"};
  // Collected as string views so that the comparison below is on the text and its order, not on
  // pointers.
  std::vector<std::string_view> registered;
  for (const auto& f : w.registry.factories()) registered.push_back(f->component_type());
  EXPECT_EQ(registered, (std::vector<std::string_view>(std::begin(types), std::end(types))));
  for (const char* type : types) {
    const auto* f = w.registry.factory(type);
    // The view is needed here: == between two const char* would compare addresses.
    const bool geometry = std::string_view(type) == "shape-element.geometry";
    EXPECT_EQ(f->yrs_component_mode(), geometry ? varkel_core::component_mode::YrsComponentMode::Opaque
                                                : varkel_core::component_mode::YrsComponentMode::FieldLww);
    // Geometry is the odd one out, with priority 5 against 10 for the other three, as it is in its
    // component mode above.
    EXPECT_EQ(f->spawn_priority(), geometry ? 5 : 10) << type;
    EXPECT_TRUE(f->accepts_z_index_injection());
  }
  // Only the fill is written back; the owning element keeps the others.
  ASSERT_TRUE(w.add(R"({"type": "shape-element.geometry"})"));
  // The records carry nothing but a type, so each factory has to succeed on its defaults alone.
  ASSERT_TRUE(w.add(R"({"type": "shape-element.stroke"})"));
  ASSERT_TRUE(w.add(R"({"type": "shape-element.shadow"})"));
  ASSERT_TRUE(w.add(R"({"type": "shape-element.fill"})"));
  for (const char* type : types) {
    // All four components are on the entity by now, so an empty result means the factory declines
    // to write, not that the component is absent.
    EXPECT_EQ(w.registry.factory(type)->to_value(w.world, w.entity).has_value(),
              std::string_view(type) == "shape-element.fill")
        << type;
  }
  // Removing twice is fine; geometry takes its box with it.
  const auto* geometry = w.registry.factory("shape-element.geometry");
  ASSERT_TRUE(geometry->remove_from_entity(w.world, w.entity));
  ASSERT_TRUE(geometry->remove_from_entity(w.world, w.entity));
  EXPECT_EQ(w.world.get<Geometry>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity), nullptr);

  // Fill, stroke and shadow are still on the entity at this point, so the missing provider shows
  // that these alone do not give it bounds; adding the geometry back does.
  varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
  ShapeElementPluginDescriptor{}.register_bounds(bounds);
  EXPECT_EQ(bounds.provider_for(w.world, w.entity), nullptr);
  ASSERT_TRUE(w.add(R"({"type": "shape-element.geometry"})"));
  EXPECT_NE(bounds.provider_for(w.world, w.entity), nullptr);
}

// A geometry record also sets a bounding box, child clipping and a z index on the entity. This
// checks them first from defaults and then when a second record lands on the same entity.
TEST(ShapeRecords, GeometryDefaultsBoxClipAndZ) {
  ShapeWorld w;
  ASSERT_TRUE(w.add(R"({"type": "shape-element.geometry"})"));
  // Without a "shape" the record is a circle of radius 50, and the box below follows from it,
  // centred on the origin: -50 to 50 on both axes.
  EXPECT_EQ(*w.world.get<Geometry>(w.entity), Geometry::circle(50));
  EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), (BoundingBox{{-50, -50}, {50, 50}}));
  EXPECT_NE(w.world.get<ClipChildren>(w.entity), nullptr);
  // The first number is the z value and the second the layer; both are 1 when the record names
  // neither.
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{1, 1}));

  // An existing z index is overwritten in place, layer back to normal.
  *w.world.get_mut<ZIndex>(w.entity) = ZIndex{7, 0};
  // 1e12 does not fit a 32-bit integer and must stop at the largest one, 2147483647, instead of
  // wrapping. The layer set to 0 above has to come back as 1.
  ASSERT_TRUE(w.add(R"({"type": "shape-element.geometry", "shape": "ellipse", "zIndex": 1e12})"));
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{2147483647, 1}));
  // The box is recomputed for the new shape: an ellipse without radii is 50 by 30, so only the
  // vertical extent shrinks.
  EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), (BoundingBox{{-50, -30}, {50, 30}}));
}

// Runs partial, mistyped and aliased records through the factory and compares the whole geometry,
// so a wrong fallback in one field is enough to fail a case.
TEST(ShapeRecords, GeometryTable) {
  struct Case {
    const char* record;
    Geometry geometry;
    // Rows that leave this out expect the default z of 1, including the one whose "z" is the
    // string "3".
    std::int32_t z = 1;
  };
  // A "size" array beats "width" and "height" even when empty: [] beside 7 and 8 still gives 100
  // by 100. Its slots fall back one by one, so ["x", 20] is 100 by 20. Strings are not converted
  // to numbers, and a "zIndex" that is no number gives way to "z". A "shape" that is not a string
  // means a circle, unlike an unknown name, which is refused. The lowest integer is written as
  // -2147483647 - 1 because 2147483648 is too large for a 32-bit int literal.
  const Case cases[] = {
      {R"({"shape": "rect", "size": [30]})", Geometry::sized(ShapeKind::Rect, 30, 100)},
      {R"({"shape": "rect", "size": [], "width": 7, "height": 8})", Geometry::sized(ShapeKind::Rect, 100, 100)},
      {R"({"shape": "rect", "size": ["x", 20], "z": 4})", Geometry::sized(ShapeKind::Rect, 100, 20), 4},
      {R"({"shape": "rect", "width": 7, "height": "8", "z": "3"})", Geometry::sized(ShapeKind::Rect, 7, 100)},
      {R"({"shape": "rect", "zIndex": "x", "z": -1e12})", Geometry::sized(ShapeKind::Rect, 100, 100), -2147483647 - 1},
      {R"({"shape": "roundedRect"})", Geometry::sized(ShapeKind::RoundedRect, 100, 100, 10)},
      {R"({"shape": "document", "width": 60})", Geometry::sized(ShapeKind::Document, 60, 100, 30)},
      {R"({"shape": "document", "foldSize": 5})", Geometry::sized(ShapeKind::Document, 80, 100, 5)},
      {R"({"shape": "ellipse", "rx": 4})", Geometry::ellipse(4, 30)},
      {R"({"shape": 3, "radius": 2.5})", Geometry::circle(2.5)},
      {R"({"shape": "arrow-left"})", Geometry::sized(ShapeKind::ArrowLeft, 140, 80)},
      {R"({"shape": "arrow_right"})", Geometry::sized(ShapeKind::ArrowRight, 140, 80)},
      {R"({"shape": "doubleArrow"})", Geometry::sized(ShapeKind::ArrowBoth, 140, 80)},
      {R"({"shape": "callout"})", Geometry::sized(ShapeKind::SpeechBubble, 160, 100)},
      {R"({"shape": "database", "size": [10, 20]})", Geometry::sized(ShapeKind::Db, 10, 20)},
  };
  for (const Case& c : cases) {
    // A new world for each row keeps components left by an earlier row from satisfying this one.
    ShapeWorld w;
    Json record = Json::parse(c.record);
    // The rows omit the type to stay short, so it is added here and the factory is fetched by name
    // instead of through add.
    record["type"] = "shape-element.geometry";
    ASSERT_TRUE(w.registry.factory("shape-element.geometry")->add_to_entity(w.world, w.entity, record)) << c.record;
    EXPECT_EQ(*w.world.get<Geometry>(w.entity), c.geometry) << c.record;
    EXPECT_EQ(w.world.get<ZIndex>(w.entity)->value, c.z) << c.record;
  }
}

// Covers records that must fail, the exact text of their errors, and that the refused shapes and
// the bad stroke leave no component behind.
TEST(ShapeRecords, Refusals) {
  // Cloud, Cross and Hexagon exist as ShapeKind values, yet a geometry record may not ask for
  // them. "Rect" is here because names are case-sensitive: only "rect" is accepted.
  for (const char* shape : {"triangle", "cloud", "cross", "hexagon", "Rect"}) {
    ShapeWorld w;
    const auto added = w.registry.factory("shape-element.geometry")
                           ->add_to_entity(w.world, w.entity, Json{{"shape", shape}});
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text, std::string("Unknown shape type: ") + shape);
    // Neither the geometry nor its box may be there after a refusal, so the shape name has to be
    // settled before anything is inserted.
    EXPECT_EQ(w.world.get<Geometry>(w.entity), nullptr);
    EXPECT_EQ(w.world.get<BoundingBox>(w.entity), nullptr);
  }
  ShapeWorld w;
  // "#GG0000" has a valid length and fails on its digits; the fill below fails on length instead,
  // and the two have separate messages.
  const auto bad_colour = w.add(R"({"type": "shape-element.stroke", "color": "#GG0000"})");
  ASSERT_FALSE(bad_colour);
  EXPECT_EQ(bad_colour.error().text, "Invalid hex color: #GG0000");
  EXPECT_EQ(w.world.get<Stroke>(w.entity), nullptr);
  // The end colour is read after the start: its error is the one reported.
  const auto bad_end = w.add(R"({"type": "shape-element.fill", "gradientType": "linear", "colorEnd": "#12"})");
  // This record gives no start colour, which is allowed and reads as white, so the failure can
  // come only from the end colour.
  ASSERT_FALSE(bad_end);
  EXPECT_EQ(bad_end.error().text, "Invalid hex color length: #12 (expected RRGGBB or RRGGBBAA)");

  // The world has spawned a single entity, so this id does not exist in it. The empty records sent
  // to it are readable from defaults, which leaves the insertion as the step that fails.
  const EntityId missing{77, 1};
  const auto gone = w.registry.factory("shape-element.fill")->add_to_entity(w.world, missing, Json::object());
  ASSERT_FALSE(gone);
  // The id is formatted with the library's own to_string, so the check does not depend on how ids
  // are printed.
  EXPECT_EQ(gone.error().text, "Failed to insert fill: EntityNotFound(" + varkel_core::entity::to_string(missing) + ")");
  const auto gone_geometry =
      w.registry.factory("shape-element.geometry")->add_to_entity(w.world, missing, Json::object());
  ASSERT_FALSE(gone_geometry);
  // Only the prefix is compared here, so the rest of the message is free to change.
  EXPECT_TRUE(gone_geometry.error().text.starts_with("Failed to insert geometry: "));
}

// Reads fills straight through read_fill, with no world or entity, to pin down the choice between
// solid and gradient and the handling of opacity.
TEST(ShapeRecords, FillReader) {
  struct Case {
    const char* record;
    Fill fill;
  };
  const ShapeColor white{1, 1, 1, 1}, red{1, 0, 0, 1};
  // Opacity is a percentage: 50 gives a start alpha of 0.5 and 250 is held at 1. Values of 0.5 and
  // -5 are not scaled to 0.005 or cut to 0 but give full alpha, replacing the 80 in the start
  // colour. A missing end colour is white, and an angle given as a string counts as 0. A gradient
  // type that is a number is treated as if absent, so "color" applies again.
  const Case cases[] = {
      {R"({})", Fill::solid(white)},
      {R"({"color": "#FF0000"})", Fill::solid(red)},
      // The opacity replaces the start alpha; the end keeps its own.
      {R"({"gradientType": "radial", "colorStart": "#FF000080", "colorEnd": "#0000FF80", "opacity": 50})",
       {{1, 0, 0, 0.5f}, {0, 0, 1, 128.0f / 255.0f}, 0.0f, GradientKind::Radial}},
      {R"({"gradientType": "linear", "colorStart": "#FF0000", "opacity": 250, "angle": 1.5})",
       {red, white, 1.5f, GradientKind::Linear}},
      {R"({"gradientType": "linear", "colorStart": "#FF000080", "opacity": 0.5})",
       {red, white, 0.0f, GradientKind::Linear}},
      {R"({"gradientType": "linear", "colorStart": "#FF000080", "opacity": -5, "angle": "1"})",
       {red, white, 0.0f, GradientKind::Linear}},
      // Any other gradient name is solid, coloured from the start colour, not "color".
      {R"({"gradientType": "none", "color": "#00FF00"})", Fill::solid(white)},
      {R"({"gradientType": 1, "color": "#FF0000"})", Fill::solid(red)},
  };
  for (const Case& c : cases) {
    const auto fill = factory::read_fill(Json::parse(c.record));
    ASSERT_TRUE(fill) << c.record;
    EXPECT_EQ(*fill, c.fill) << c.record;
  }
}

// Fixes what an empty object means for strokes and shadows, then maps every shadow field once.
TEST(ShapeRecords, StrokeAndShadowDefaults) {
  // White and 1 wide: a stroke record without fields still describes a visible stroke.
  EXPECT_EQ(factory::read_stroke(Json::object()), (Stroke{{1, 1, 1, 1}, 1.0f}));
  // The default blur radius is 0, and the shape shader's fs_main skips the shadow at that value,
  // so an empty shadow record describes nothing to draw.
  EXPECT_EQ(factory::read_shadow(Json::object()), (Shadow{{1, 1, 1, 1}, 0, 0, 0, 0, 0}));
  // Neighbouring fields get different values, so swapping the two offsets or the two widths would
  // show up.
  EXPECT_EQ(factory::read_shadow(Json::parse(
                R"({"offsetX": 1, "offsetY": 2, "blurRadius": 3, "color": "#000000", "topWidth": 0.5, "bottomWidth": 1})")),
            (Shadow{{0, 0, 0, 1}, 1, 2, 3, 0.5f, 1}));
}

// Checks the written text of fills first, then sends fills through writer and reader to see how
// much of their alpha survives.
TEST(ShapeRecords, FillWriterKeepsAlpha) {
  struct Case {
    Fill fill;
    const char* record;
  };
  // Colour channels are clamped to 0..1 and then cut down to a byte: 0.5 * 255 = 127.5 becomes 7F,
  // and 0.3 * 255 = 76.5 becomes 4C. Full alpha is left out of the hex. In a gradient the start
  // alpha moves to "opacity", which is rounded instead: 0.505 becomes 51. The end colour keeps its
  // alpha in its own hex digits.
  const Case cases[] = {
      {Fill::solid({1, 0.5f, 0, 0.3f}), R"({"type": "shape-element.fill", "color": "#FF7F004C"})"},
      {Fill::solid({1, 0.5f, 0, 1}), R"({"type": "shape-element.fill", "color": "#FF7F00"})"},
      {Fill::solid({2, -1, 0, 1.5f}), R"({"type": "shape-element.fill", "color": "#FF0000"})"},
      {{{1, 0, 0, 0.505f}, {0, 0, 1, 0.5f}, 0.25f, GradientKind::Linear},
       R"({"type": "shape-element.fill", "gradientType": "linear", "colorStart": "#FF0000", "colorEnd": "#0000FF7F",
           "angle": 0.25, "opacity": 51})"},
  };
  for (const Case& c : cases) {
    // Both sides are parsed values, so the line break inside the last expected record has no
    // effect.
    EXPECT_EQ(factory::fill_record(c.fill), Json::parse(c.record)) << c.record;
  }
  // What another client reads back is what was written, the translucent end colour too.
  const Fill translucent{{0.2f, 0.4f, 0.6f, 0.5f}, {0.6f, 0.4f, 0.2f, 0.25f}, 0.0f, GradientKind::Radial};
  const auto back = factory::read_fill(factory::fill_record(translucent));
  ASSERT_TRUE(back);
  // Exact, because the start alpha travels as a percentage: 0.5 is written as 50 and read back as
  // 0.5.
  EXPECT_EQ(back->color.a, 0.5f);
  // The end alpha travels as a byte and loses a little: 0.25 * 255 = 63.75 is cut to 63, which
  // reads back as about 0.247. One step of 1/255 is therefore the tolerance.
  EXPECT_NEAR(back->end_color.a, 0.25f, 1.0f / 255.0f);
  const auto solid = factory::read_fill(factory::fill_record(Fill::solid({0.2f, 0.4f, 0.6f, 0.5f})));
  // A solid fill has no opacity field, so its alpha also goes through a byte: 0.5 comes back as
  // 127/255, about 0.498.
  EXPECT_NEAR(solid->color.a, 0.5f, 1.0f / 255.0f);
}

// Pins the byte order of the integer constructors and the difference between a colour that is
// absent and one that is present but null.
TEST(ShapeRecords, ColourConstructorsAndAbsentColour) {
  // Red is the highest byte and alpha the lowest, so 0x00FF00FF is opaque green. The RGB form
  // below has no alpha byte and yields an opaque colour.
  EXPECT_EQ(ShapeColor::from_rgba_hex(0x00FF00FF), (ShapeColor{0, 1, 0, 1}));
  EXPECT_EQ(ShapeColor::from_rgb_hex(0xFF00FF), (ShapeColor{1, 0, 1, 1}));
  // An alpha byte of 0 must stay 0 and not be taken for a missing alpha.
  EXPECT_EQ(ShapeColor::from_rgba_hex(0x11223300), (ShapeColor{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0}));
  // A null pointer stands for a missing key and gives white. A pointer to a JSON null, which is
  // what a default-constructed Json holds, is a value of the wrong type and is an error.
  EXPECT_EQ(factory::parse_color(nullptr), (ShapeColor{1, 1, 1, 1}));
  const Json null;
  EXPECT_EQ(factory::message(factory::parse_color(&null).error()), "Invalid color format");
}

// Compares the plain width and height from bounds with tight_local_bounds, which gives the extent
// of the drawn outline around the origin.
TEST(ShapeRecords, SizesAndTightBounds) {
  // Sizes are full extents, so a radius of 5 gives 10.
  EXPECT_EQ(Geometry::circle(5).bounds(), (std::array<float, 2>{10, 10}));
  EXPECT_EQ(Geometry::ellipse(5, 3).bounds(), (std::array<float, 2>{10, 6}));
  // The cloud's circles pass the nominal size sideways and stop short of it vertically: 226 by 86
  // for 200 by 100. That is twice the farthest reach on each axis, 113 and 43, as the tight bounds
  // further down show.
  EXPECT_EQ(Geometry::sized(ShapeKind::Cloud, 200, 100).bounds(), (std::array<float, 2>{200 * 1.13f, 100 * 0.86f}));
  // A shape with no width has no extent at all, so the height of 100 must not leak into the
  // result.
  EXPECT_EQ(Geometry::sized(ShapeKind::Star, 0, 100).tight_local_bounds(), LocalBounds{});
  // The hexagon's points touch the full width, while its flat sides sit at 0.8660254 of the half
  // height: 50 * 0.8660254 = 43.30127. The shader applies the same factor in sd_hexagon.
  const auto hexagon = Geometry::sized(ShapeKind::Hexagon, 200, 100).tight_local_bounds();
  EXPECT_FLOAT_EQ(hexagon.min_x, -100);
  EXPECT_FLOAT_EQ(hexagon.max_x, 100);
  EXPECT_NEAR(hexagon.min_y, -43.30127f, 1e-4f);
  EXPECT_NEAR(hexagon.max_y, 43.30127f, 1e-4f);
  // The star's top point is its outer radius; its lowest are the two lower points.
  const auto star = Geometry::sized(ShapeKind::Star, 100, 100).tight_local_bounds();
  EXPECT_NEAR(star.min_y, -50, 1e-4f);
  // The lower points lie 36 degrees (0.6283185 radians) off straight down, so they reach 50 *
  // 0.809 = 40.45 and not 50.
  EXPECT_NEAR(star.max_y, 50 * std::cos(0.6283185f), 1e-3f);
  // These follow from the seven circles of the cloud in sd_shape, scaled by the half sizes 100 and
  // 50. The leftmost is (-0.70 - 0.42) * 100 = -112, the rightmost (0.71 + 0.42) * 100 = 113, the
  // top (-0.38 - 0.48) * 50 = -43 and the bottom (0.42 + 0.35) * 50 = 38.5. Changing a circle
  // there means changing the numbers here.
  EXPECT_EQ(Geometry::sized(ShapeKind::Cloud, 200, 100).tight_local_bounds(), (LocalBounds{-112, -43, 113, 38.5f}));
  // The arms of a cross run the full width and height, so its tight bounds are simply the half
  // sizes.
  EXPECT_EQ(Geometry::sized(ShapeKind::Cross, 20, 10).tight_local_bounds(), (LocalBounds{-10, -5, 10, 5}));
  EXPECT_EQ(Geometry::circle(4).tight_local_bounds(), (LocalBounds{-4, -4, 4, 4}));
}

}  // namespace
}  // namespace varkel_plugin_shape_element
