// What the toolbar reads from a selected shape and what its fill and stroke changes do.
#include <varkel_plugin_shape/descriptor.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "shape_world.hpp"

namespace varkel_plugin_shape {
namespace {

using testing::ShapeWorld;
using varkel_core::entity::EntityId;
using varkel_base::json::Json;
using varkel_core::components::Locked;
using varkel_core::components::SuppressInlineText;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::DbStrokeStyle;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::GradientKind;
using varkel_plugin_shape_element::components::ShapeColor;

// Drives the shape descriptor as the toolbar does: a shape is built from a JSON record, partial
// payloads go through update_selection, and the result is read back through get_options or
// straight from the components. The updates within one world build on each other, so their order
// is part of what is tested. The bounds providers and the reader for colour text are checked here
// as well. Parsed text is dereferenced unchecked, so the literals must be valid JSON.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// Gives the right edge of an outline centred on the origin, which shows how far a stroke was moved
// in: a shape 100 wide reaches 50 without an inset and 49 with a stroke of 2. The search starts at
// 0, so an empty line gives 0.
float widest_x(const PolylineGeometry& line) {
  float x = 0.0f;
  for (const auto& p : line.points) x = std::max(x, p.x);
  return x;
}

// The clock is declared ahead of the descriptor because members are initialised in declaration
// order and the descriptor's constructor takes the clock.
struct DescriptorWorld : ShapeWorld {
  varkel_base::clock::ManualClock clock;
  ShapePluginDescriptor descriptor{clock};
  void update(EntityId entity, std::string_view payload) {
    const EntityId one[] = {entity};
    descriptor.update_selection(world, one, parse(payload));
  }
  // Reads the world anew at each call and returns a copy, so a result kept from before a change
  // does not follow it. The entity must have options, since the result is dereferenced unchecked.
  Json options(EntityId entity) { return *descriptor.get_options(world, entity); }
};

TEST(ShapeOptions, FillStrokeAndText) {
  DescriptorWorld s;
  // The null fill leaves the shape without a Fill and the missing stroke keys leave it without an
  // outline. Both are reported as "none" with zero opacity rather than being left out.
  const EntityId bare = s.shape(R"({"type":"shape","width":100,"height":50,"fill":null,"text":"hi"})");
  EXPECT_EQ(s.options(bare)["shape"], parse(R"({"kind":"rect","fillColor":"none","fillOpacity":0,"fillType":"solid",
      "strokeColor":"none","strokeOpacity":0,"strokeWidth":0,"strokeStyle":"solid"})"));
  const Json text = s.options(bare)["text"];
  EXPECT_FALSE(text.contains("contentTop"));
  const auto& box = *s.world.get<varkel_plugin_text::components::TextBoxContent>(bare);
  // The text box is centred on its content offset, so its bounds run half a width to either side.
  // The record gives no placement, so offsets in the shape and world coordinates agree.
  const float hw = box.width / 2.0f;
  EXPECT_FLOAT_EQ(text["textWorldBounds"]["min"]["x"].get<float>(), box.contentOffset.first - hw);
  EXPECT_FLOAT_EQ(text["textWorldBounds"]["max"]["x"].get<float>(), box.contentOffset.first + hw);

  // 0.4 × 255 is 102, or 66 in hex. The alpha of 0.5 is reported apart from the colour, as 50
  // percent.
  s.world.put(bare, Fill::solid({0.4f, 0.4f, 0.4f, 0.5f}));
  // It is the alpha that makes a stroke read as "none": this outline is invisible, yet its
  // thickness of 3 is still reported.
  PolylineGeometry hidden;
  hidden.thickness = 3.0f;
  hidden.color = {1, 0, 0, 0};
  s.world.put(bare, hidden);
  const Json shape = s.options(bare)["shape"];
  EXPECT_EQ(shape["fillColor"], "#666666");
  EXPECT_EQ(shape["fillOpacity"], 50);
  EXPECT_FALSE(shape.contains("fillColorEnd"));
  EXPECT_EQ(shape["strokeColor"], "none");
  EXPECT_EQ(shape["strokeWidth"], 3.0);
  EXPECT_EQ(shape["strokeOpacity"], 0);

  s.world.put(bare, Fill{{1, 0, 0, 1}, {0, 0, 1, 1}, 0.5f, GradientKind::Linear});
  EXPECT_EQ(s.options(bare)["shape"]["fillType"], "linear");
  EXPECT_EQ(s.options(bare)["shape"]["fillColorEnd"], "#0000FF");
  EXPECT_TRUE(s.options(bare)["shape"].contains("fillAngle"));

  // The marker is enough to drop the text options; the text box itself was not taken off the
  // entity.
  s.world.put(bare, SuppressInlineText{});
  EXPECT_FALSE(s.options(bare).contains("text"));
}

TEST(ShapeSelectionUpdate, Fills) {
  // The payloads of a case are applied in order to a shape that starts out opaque red. An empty
  // expectation means that the Fill component is gone, not that it is transparent.
  struct Case {
    const char* name;
    std::vector<const char*> payloads;
    std::optional<Fill> expected;
  };
  const ShapeColor red{1, 0, 0, 1};
  // An opacity sent after a removal brings the fill back in white: 40 gives an alpha of 0.4. In
  // the flat and nested pairs the flat key wins, but a flat value of the wrong type counts as
  // absent, so "50" as text yields to the nested 20. An unreadable colour voids the opacity sent
  // along with it, which is why red keeps its alpha of 1.
  const std::vector<Case> cases{
      {"removed, then an opacity alone", {R"({"fillColor":"none"})", R"({"fillOpacity":40})"},
       Fill::solid({1, 1, 1, 0.4f})},
      {"removed ignores the rest", {R"({"fillColor":"none","fillOpacity":40})"}, std::nullopt},
      {"radial from solid", {R"({"fillType":"radial"})"}, Fill{red, {0, 0, 0, 1}, 0.0f, GradientKind::Radial}},
      {"eight digits carry alpha", {R"({"fillColor":"#00FF0080"})"}, Fill::solid({0, 1, 0, 128.0f / 255.0f})},
      {"opacity beyond 100", {R"({"fillColor":"#9CA3AF","fillOpacity":150})"},
       Fill::solid({156.0f / 255.0f, 163.0f / 255.0f, 175.0f / 255.0f, 1.0f})},
      {"unreadable colour keeps colour and alpha", {R"({"fillColor":"bogus","fillOpacity":10})"}, Fill::solid(red)},
      {"a flat opacity of another type gives way to the nested one", {R"({"fillOpacity":"50","fill":{"opacity":20}})"},
       Fill::solid({1, 0, 0, 0.2f})},
      {"nested opacity, flat colour", {R"({"fillColor":"#0000FF","fill":{"color":"#00FF00","opacity":20}})"},
       Fill::solid({0, 0, 1, 0.2f})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DescriptorWorld s;
    const EntityId shape = s.shape(R"({"type":"shape","fillColor":"#FF0000"})");
    for (const char* payload : c.payloads) s.update(shape, payload);
    const auto* fill = s.world.get<Fill>(shape);
    ASSERT_EQ(fill != nullptr, c.expected.has_value());
    if (fill != nullptr) {
      EXPECT_EQ(*fill, *c.expected);
    }
  }
  // The toolbar's opacity slider sends its 32-bit value: a signed integer.
  DescriptorWorld s;
  const EntityId shape = s.shape(R"({"type":"shape","fillColor":"#FF0000"})");
  const EntityId one[] = {shape};
  s.descriptor.update_selection(s.world, one, Json{{"fillOpacity", std::int32_t{40}}});
  EXPECT_EQ(*s.world.get<Fill>(shape), Fill::solid({1, 0, 0, 0.4f}));
}

TEST(ShapeSelectionUpdate, Strokes) {
  DescriptorWorld s;
  const EntityId dotted = s.shape(R"({"type":"shape","width":100,"height":60,"strokeWidth":4,"strokeStyle":"dotted"})");
  // "none" overrides the width sent with it: thickness and alpha both drop to 0. The earlier width
  // of 4 is therefore lost, and the next colour brings the stroke back at the default 2, while the
  // dotted pattern survives.
  s.update(dotted, R"({"strokeColor":"none","strokeWidth":9})");
  const auto& off = *s.world.get<PolylineGeometry>(dotted);
  EXPECT_EQ(off.thickness, 0.0f);
  EXPECT_EQ(off.color[3], 0.0f);
  s.update(dotted, R"({"strokeColor":"#FF0000"})");
  const auto& shown = *s.world.get<PolylineGeometry>(dotted);
  EXPECT_EQ(shown.color, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(shown.thickness, 2.0f);
  EXPECT_EQ(shown.pattern, LineElementPattern::Dotted);
  EXPECT_EQ(shown.dash_length, 6.0f);
  // Half of 100, less half the thickness of 2.
  EXPECT_EQ(widest_x(shown), 49.0f);

  // The flat width of 1 beats the nested 5. The style has no flat counterpart here, so the nested
  // one applies.
  s.update(dotted, R"({"stroke":{"width":5,"style":"dashed"},"strokeWidth":1})");
  EXPECT_EQ(s.world.get<PolylineGeometry>(dotted)->thickness, 1.0f);
  EXPECT_EQ(s.world.get<PolylineGeometry>(dotted)->pattern, LineElementPattern::Dashed);
  s.update(dotted, R"({"strokeOpacity":101})");
  EXPECT_EQ(s.world.get<PolylineGeometry>(dotted)->color[3], 1.0f);
  // Both payloads are ignored: an opacity must be a whole number in the JSON and not negative.
  // Were 50.0 taken, the alpha would have fallen to 0.5.
  s.update(dotted, R"({"strokeOpacity":50.0})");
  s.update(dotted, R"({"strokeOpacity":-1})");
  EXPECT_EQ(s.world.get<PolylineGeometry>(dotted)->color[3], 1.0f);

  // A shape without an outline gets one; a hidden cylinder loses its rings.
  const EntityId bare = s.shape(R"({"type":"shape","width":100,"height":60})");
  // Here a style alone is enough to create an outline, with the default thickness. A wavy stroke
  // is not moved in, so the edge stays at 50.
  s.update(bare, R"({"strokeStyle":"wavy"})");
  const auto* made = s.world.get<PolylineGeometry>(bare);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->thickness, 2.0f);
  EXPECT_TRUE(made->closed && made->shape_outline);
  EXPECT_EQ(widest_x(*made), 50.0f);
  EXPECT_NE(s.world.get<varkel_core::components::LocalZ>(bare), nullptr);

  const EntityId db = s.shape(R"({"type":"shape","shape":"db","width":100,"height":100,"strokeWidth":2})");
  ASSERT_EQ(s.ring_count(db), 3u);
  s.update(db, R"({"strokeColor":"none"})");
  EXPECT_EQ(s.ring_count(db), 0u);
  // Pattern 3 marks a cylinder without a visible stroke. The style component stays on the shape
  // when its rings go, and is rewritten when the stroke returns.
  EXPECT_EQ(*s.world.get<DbStrokeStyle>(db), (DbStrokeStyle{3, 0.0f}));
  s.update(db, R"({"strokeColor":"#000000","strokeStyle":"dashed"})");
  EXPECT_EQ(s.ring_count(db), 3u);
  EXPECT_EQ(*s.world.get<DbStrokeStyle>(db), (DbStrokeStyle{1, 24.0f}));
}

TEST(ShapeSelectionUpdate, LockedShapesAndOtherEntitiesAreSkipped) {
  DescriptorWorld s;
  const EntityId locked = s.shape(R"({"type":"shape","fillColor":"#FF0000"})");
  const EntityId open = s.shape(R"({"type":"shape","fillColor":"#FF0000"})");
  const EntityId plain = s.world.spawn_empty();
  s.world.put(locked, Locked{});
  // The two entities to be skipped come first, so the update must carry on past them to reach the
  // open shape.
  const EntityId all[] = {locked, plain, open};
  s.descriptor.update_selection(s.world, all, parse(R"({"fillColor":"#0000FF"})"));
  EXPECT_EQ(s.world.get<Fill>(locked)->color, (ShapeColor{1, 0, 0, 1}));
  EXPECT_EQ(s.world.get<Fill>(open)->color, (ShapeColor{0, 0, 1, 1}));
  EXPECT_EQ(s.world.get<Fill>(plain), nullptr);
}

TEST(ShapeDescriptor, BoundsProvidersGoAheadOfEarlierOnes) {
  DescriptorWorld s;
  varkel_core::bounds_provider_registry::BoundsProviderRegistry registry;
  // This provider matches the shapes below too, since both carry a text box. The descriptor
  // registers later and must still be asked first.
  registry.register_for_component<varkel_plugin_text::components::TextBoxContent>(
      std::make_shared<const varkel_core::components::bounds_provider::BoundsProvider>());
  s.descriptor.register_bounds(registry);
  const EntityId shown = s.shape(R"({"type":"shape","text":"hi"})");
  const EntityId hidden = s.shape(R"({"type":"shape","text":"hi"})");
  s.world.put(hidden, SuppressInlineText{});
  EXPECT_TRUE(registry.provider_for(s.world, shown)->supports_interactive());
  EXPECT_TRUE(registry.provider_for(s.world, hidden)->uses_dimension_resize());
  EXPECT_FALSE(registry.provider_for(s.world, hidden)->supports_interactive());
}

TEST(ShapeDescriptor, ColourText) {
  struct Case {
    const char* text;
    std::optional<ShapeColor> expected;
  };
  // The digits are read as one hexadecimal number. F00 is 0x000F00, which leaves only green, at
  // 15. 1234567 splits into 01, 23, 45 and 67. Ten digits are accepted when the leading ones are
  // zeros, because the value still fits in 32 bits.
  const Case cases[] = {
      {"none", std::nullopt},       {"NoNe", std::nullopt},
      {"#FF8000", ShapeColor{1, 128.0f / 255.0f, 0, 1}},
      {"##FF000080", ShapeColor{1, 0, 0, 128.0f / 255.0f}},
      {"F00", ShapeColor{0, 15.0f / 255.0f, 0, 1}},  // a number of three digits, not a short form
      // Past six digits the last pair is alpha, whatever the count.
      {"1234567", ShapeColor{0x01 / 255.0f, 0x23 / 255.0f, 0x45 / 255.0f, 0x67 / 255.0f}},
      {"#00FF000080", ShapeColor{1, 0, 0, 128.0f / 255.0f}},
      {"1FF000080", std::nullopt},  // beyond 32 bits
      {"red", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // "none" and unreadable text give the same empty result, so a caller that treats them
    // differently, as the fill update does, has to look for "none" itself.
    EXPECT_EQ(parse_hex_color(c.text), c.expected);
  }
}

}  // namespace
}  // namespace varkel_plugin_shape
