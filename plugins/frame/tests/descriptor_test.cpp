/*
 * Tests the frame plugin through its outward interfaces: options and toolbar commands on the
 * descriptor, hit testing and resizing on the bounds provider, and what the bundle registers. The
 * tests build frames from JSON records in a FrameWorld, make a call and read the components back.
 * The frame system is never run here, so a changed border or title is the work of the call under
 * test.
 */
#include <gtest/gtest.h>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_plugin_frame/bounds.hpp>
#include <varkel_plugin_frame/bundle.hpp>
#include <varkel_plugin_frame/colors.hpp>
#include <varkel_plugin_frame/descriptor.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "frame_world.hpp"

namespace varkel_plugin_frame {
namespace {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;
using components::Frame;
using components::Rgba;
using varkel_core::entity::EntityId;
using testing::FrameWorld;
using testing::parse;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_text::components::TextBoxContent;

// A fresh world with one default frame, so each block starts from the same values. `frame` is
// built with `t` and has to stay declared after it.
struct Selected {
  FrameWorld t;
  EntityId frame = t.frame(R"({"type":"frame"})");
  FramePluginDescriptor descriptor;

  // The result refers to the live component, so a later command also changes what an earlier
  // reference reads.
  const Frame& update(std::string_view command) {
    const EntityId ids[] = {frame};
    descriptor.update_selection(t.world, ids, parse(command));
    return *t.world.get<Frame>(frame);
  }
};

TEST(FrameDescriptor, OptionsReportColoursAsTheToolbarReadsThem) {
  Selected s;
  auto& values = *s.t.world.get_mut<Frame>(s.frame);
  // 45.6 percent is reported rounded, as 46.
  values.fill_color[3] = 0.456f;
  // A border of zero width is reported as the colour "none".
  values.stroke_width = 0.0f;
  const auto options = s.descriptor.get_options(s.t.world, s.frame);
  ASSERT_TRUE(options);
  EXPECT_EQ((*options)["frame"]["fillOpacity"], 46);
  EXPECT_EQ((*options)["frame"]["strokeColor"], "none");
  EXPECT_EQ((*options)["shape"]["isFrame"], true);
  EXPECT_EQ((*options)["frame"]["titleTextEntityId"], values.title_entity->to_bits());
  EXPECT_FALSE(options->contains("frameText"));
  // Opacity above 1 is capped at 100 percent in the options.
  values.fill_color[3] = 1.7f;
  EXPECT_EQ((*s.descriptor.get_options(s.t.world, s.frame))["frame"]["fillOpacity"], 100);

  // The text options appear only while the title is being edited, which is why they were absent
  // above.
  s.t.world.get_mut<TextBoxContent>(*values.title_entity)->isEditing = true;
  const auto editing = s.descriptor.get_options(s.t.world, s.frame);
  ASSERT_TRUE(editing && editing->contains("frameText"));
  EXPECT_EQ((*editing)["frameText"]["fixedScreenSize"], true);
  EXPECT_TRUE((*editing)["frameText"].contains("textWorldBounds"));
  EXPECT_EQ(s.descriptor.get_options(s.t.world, s.t.box(0, 0, 1, 1)), std::nullopt);
  EXPECT_EQ(s.descriptor.get_capabilities(s.t.world, s.frame), (Capabilities{Capability::Frame, Capability::Shape}));
}

TEST(FrameDescriptor, ToolbarCommandsSetFillBorderAndTitle) {
  {
    Selected s;
    // Without a width in the command, "none" clears both the alpha and the width.
    const Frame& f = s.update(R"({"strokeColor":"none"})");
    EXPECT_EQ(f.stroke_color[3], 0.0f);
    EXPECT_EQ(f.stroke_width, 0.0f);
  }
  {
    Selected s;
    // A width given alongside "none" is kept and reaches the border line, while the colour stays
    // transparent.
    const Frame& f = s.update(R"({"strokeColor":"none","strokeWidth":3})");
    EXPECT_EQ(f.stroke_color[3], 0.0f);
    EXPECT_EQ(f.stroke_width, 3.0f);
    EXPECT_EQ(s.t.world.get<PolylineGeometry>(s.frame)->thickness, 3.0f);
  }
  {
    Selected s;
    const Frame& f = s.update(R"({"fillColor":"#ABCDEF","fillOpacity":40})");
    // Hex AB, CD and EF are 171, 205 and 239, and an opacity of 40 becomes alpha 0.4.
    EXPECT_EQ(f.fill_color, (Rgba{171 / 255.0f, 205 / 255.0f, 239 / 255.0f, 0.4f}));
    EXPECT_EQ(s.t.world.get<Fill>(s.frame)->color.a, 0.4f);
    // A fourth pair of digits is the alpha: hex 80 is 128 of 255.
    EXPECT_EQ(s.update(R"({"fillColor":"#ABCDEF80"})").fill_color[3], 128 / 255.0f);
  }
  {
    Selected s;
    // The outer `strokeWidth` of 5 wins over the nested width of 2, while the colour comes from
    // the nested object.
    const Frame& f = s.update(R"({"stroke":{"color":"#FFAACC","width":2},"strokeWidth":5})");
    EXPECT_EQ(f.stroke_color, (Rgba{1, 170 / 255.0f, 204 / 255.0f, 1}));
    EXPECT_EQ(f.stroke_width, 5.0f);
    EXPECT_EQ(s.update(R"({"strokeOpacity":150})").stroke_color[3], 1.0f);
    // Alpha is already 1 here and stays there: a negative opacity does not turn into 0.
    EXPECT_EQ(s.update(R"({"strokeOpacity":-5})").stroke_color[3], 1.0f);
    EXPECT_EQ(s.update(R"({"strokeOpacity":0.5})").stroke_color[3], 1.0f);
  }
  {
    Selected s;
    const EntityId title = *s.t.world.get<Frame>(s.frame)->title_entity;
    s.update(R"({"titleFillColor":"#00FF00"})");
    EXPECT_TRUE(s.t.world.get<TextBoxContent>(title)->content.get_style_at_position(0).bgColor);
    s.update(R"({"titleFillColor":"none"})");
    EXPECT_FALSE(s.t.world.get<TextBoxContent>(title)->content.get_style_at_position(0).bgColor);
    // Cleared so that the last check sees only the marks of the `notes` command, which must not
    // touch the title's text.
    s.t.world.dirty.clear();
    EXPECT_EQ(s.update(R"({"notes":"x"})").notes, "x");
    EXPECT_FALSE(s.t.world.dirty.is_component_changed<TextBoxContent>(title));
  }
}

// Short toolbar colours are expanded; stored ones never are.
TEST(FrameDescriptor, AShortToolbarColourIsExpandedWhereAStoredOneIsNot) {
  Selected s;
  EXPECT_EQ(s.update(R"({"fillColor":"#FFF"})").fill_color, (Rgba{1, 1, 1, 1}));
  // Each digit is doubled, so the alpha digit 8 becomes hex 88, which is 136.
  EXPECT_EQ(s.update(R"({"fillColor":"#FFF8"})").fill_color, (Rgba{1, 1, 1, 136 / 255.0f}));
  // Five digits are no valid colour, so the fill from the command before stays, alpha included.
  EXPECT_EQ(s.update(R"({"fillColor":"#12345"})").fill_color, (Rgba{1, 1, 1, 136 / 255.0f}));
  FrameWorld t;
  const EntityId stored = t.frame(R"({"type":"frame","fillColor":"#FFF"})");
  // The stored text is read as the number 0x000FFF, giving red 0, green 15 and blue 255.
  EXPECT_EQ(t.world.get<Frame>(stored)->fill_color, (Rgba{0, 15 / 255.0f, 1, 1}));
}

TEST(FrameBounds, TheTitleStripHitsAndAPresetKeepsItsAspect) {
  FrameWorld t;
  const EntityId custom = t.frame(R"({"type":"frame"})");
  const EntityId a4 = t.frame(R"({"type":"frame","sizePreset":"a4"})");
  const bounds::FrameBoundsProvider provider;
  Transform placed;
  const BoundingBox local{{-200, -150}, {200, 150}};
  // The frame's top edge is at -150. At zoom 1 a point 30 above it hits the title strip and one 41
  // above misses; at zoom 2 the strip is half as high in world units, so 15 hits and 21 misses.
  EXPECT_TRUE(provider.hit_test_geometry(placed, local, t.world, custom, {0, -150 - 30}, 1.0f));
  EXPECT_FALSE(provider.hit_test_geometry(placed, local, t.world, custom, {0, -150 - 41}, 1.0f));
  EXPECT_TRUE(provider.hit_test_geometry(placed, local, t.world, custom, {0, -150 - 15}, 2.0f));
  EXPECT_FALSE(provider.hit_test_geometry(placed, local, t.world, custom, {0, -150 - 21}, 2.0f));
  EXPECT_FALSE(provider.aspect_locked_resize(t.world, custom));
  EXPECT_TRUE(provider.aspect_locked_resize(t.world, a4));

  placed.rotation = 0.7f;
  // The selection box is reported unrotated with the local bounds, even for a rotated transform.
  EXPECT_EQ(provider.selection_bounds(placed, local).rotation, 0.0f);
  EXPECT_EQ(provider.selection_bounds(placed, local).bounds, local);

  EXPECT_TRUE(provider.apply_dimension_resize_bounds(BoundingBox{{0, 0}, {0.5f, 80}}, t.world, custom));
  // The width of 0.5 is raised to 1 and the box is centred on the origin again: -0.5 to 0.5 across
  // and -40 to 40 down for the height of 80.
  EXPECT_EQ(*t.world.get<BoundingBox>(custom), (BoundingBox{{-0.5f, -40}, {0.5f, 40}}));
  EXPECT_EQ(t.world.get<varkel_plugin_shape_element::components::Geometry>(custom)->a, 1.0f);
}

TEST(FrameBundle, RegistersTheDescriptorTheSystemAndTheTool) {
  // Both bundle sets have to register the same things, so the same checks run on each.
  for (const auto set : {varkel_editor::plugin_bundle::BundleSet::Manifest,
                         varkel_editor::plugin_bundle::BundleSet::Fallback}) {
    varkel_editor::plugin_bundle::PluginBundleRegistry registry;
    bundle::register_into(registry, set);
    FrameWorld t;
    registry.registrar.plugins.get(kPluginId)->register_components(t.registry);
    const EntityId frame = t.frame(R"({"type":"frame"})");
    EXPECT_NE(registry.registrar.plugins.find_for_entity(t.world, frame), nullptr);
    varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds;
    registry.registrar.plugins.get(kPluginId)->register_bounds(bounds);
    // The cast proves that the provider found is the frame's own type. The local variable `bounds`
    // does not hide the namespace here, because a name before `::` is looked up only among
    // namespaces and types.
    EXPECT_NE(dynamic_cast<const bounds::FrameBoundsProvider*>(bounds.provider_for(t.world, frame)), nullptr);
    EXPECT_EQ(registry.registrar.world_systems.size(), 1u);
    // An assertion, not an expectation, so that `tools[0]` is not read from an empty list.
    ASSERT_EQ(registry.tools.size(), 1u);
    EXPECT_EQ(registry.tools[0]->name(), "frame");
    EXPECT_EQ(registry.tools[0]->shortcut(), "KeyF");
  }
}

}  // namespace
}  // namespace varkel_plugin_frame
