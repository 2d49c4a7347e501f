// Which shape outlines the shape may draw in its own instance.
#include <varkel_plugin_line_element/rect_outline.hpp>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_line_element::rect_outline {
namespace {

using components::PolylineGeometry;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// x and y are half extents about the origin, so outline_of(49, 29) spans 98 by 58. The first
// corner is repeated at the end, giving five points; the case that pops one leaves the ring
// without its closing point.
PolylineGeometry outline_of(float x, float y) {
  PolylineGeometry line;
  line.points = {{-x, -y}, {x, -y}, {x, y}, {-x, y}, {-x, -y}};
  line.color = {0.2f, 0.3f, 0.4f, 0.5f};
  line.thickness = 2.0f;
  line.closed = true;
  line.shape_outline = true;
  return line;
}

// Each case starts from one accepted entity and alters one aspect of it, so a refusal can be
// traced to that aspect.
TEST(RectOutline, OnlyAPlainOutlineOfARectangleIsTheShapes) {
  struct Case {
    const char* name;
    // Receives the line by reference before it is stored, so a case can edit the line, put other
    // components on the entity, or both.
    std::function<void(VoskWorld&, EntityId, PolylineGeometry&)> change;
    bool plain;
  };
  // Zero and NaN thickness are separate cases because NaN compares false with everything: a test
  // for t <= 0 alone would let it through. Off centre moves one corner from x = 49 to 50 and
  // leaves the rest.
  const Case cases[] = {
      {"as the shape writes it", [](VoskWorld&, EntityId, PolylineGeometry&) {}, true},
      {"turned, scaled and under a parent",
       [](VoskWorld& world, EntityId e, PolylineGeometry&) {
         // The expected result stays 49 by 29 with thickness 2 despite the scale of 2 and 3, so
         // the outline is reported in the shape's own units.
         world.put(e, Transform{{5, 6}, {2, 3}, 0.7f, 0});
         world.put(e, varkel_core::components::Parent{world.spawn(Transform{})});
       },
       true},
      {"a rounded rectangle",
       [](VoskWorld& world, EntityId e, PolylineGeometry&) {
         // The line keeps its square corners here, so the refusal has to come from the shape's
         // kind.
         world.put(e, Geometry::sized(ShapeKind::RoundedRect, 100, 60, 8));
       },
       false},
      {"dashed", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.pattern = components::LineElementPattern::Dashed; },
       false},
      {"not a shape's outline", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.shape_outline = false; }, false},
      {"open", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.closed = false; }, false},
      {"with an arrow", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.arrow_mode = components::ArrowMode::End; },
       false},
      {"filled", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.fill = components::Color{1, 0, 0, 1}; }, false},
      {"rounded joints", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.joint_rounded = true; }, false},
      {"with handles",
       [](VoskWorld&, EntityId, PolylineGeometry& l) { l.handles = components::HandleList(5); }, false},
      {"no thickness", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.thickness = 0.0f; }, false},
      {"a thickness that is no number",
       [](VoskWorld&, EntityId, PolylineGeometry& l) { l.thickness = std::numeric_limits<float>::quiet_NaN(); },
       false},
      {"off centre", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.points[2].x += 1.0f; }, false},
      {"four points", [](VoskWorld&, EntityId, PolylineGeometry& l) { l.points.pop_back(); }, false},
      {"no extent", [](VoskWorld&, EntityId, PolylineGeometry& l) { l = outline_of(0.0f, 29.0f); }, false},
      {"a box off its origin without a parent",
       [](VoskWorld& world, EntityId e, PolylineGeometry&) { world.put(e, BoundingBox{{-50, -20}, {50, 40}}); }, false},
      {"a label gap", [](VoskWorld& world, EntityId e, PolylineGeometry&) { world.put(e, components::LineGap{}); },
       false},
      {"a binding", [](VoskWorld& world, EntityId e, PolylineGeometry&) { world.put(e, binding::LineBinding{}); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps components put by one case out of the next.
    VoskWorld world;
    const EntityId e = world.spawn(Transform{}, Geometry::sized(ShapeKind::Rect, 100, 60),
                                   BoundingBox{{-50, -30}, {50, 30}});
    // Half the 100 by 60 shape less half the thickness of 2: 50 - 1 = 49 and 30 - 1 = 29.
    PolylineGeometry line = outline_of(49.0f, 29.0f);
    // Must run before the put below, or edits to the line would not reach the world.
    c.change(world, e, line);
    world.put(e, line);
    const auto outline = plain_rect_outline(world, e);
    // Asserted, not expected, so an empty result ends the test before it is dereferenced.
    ASSERT_EQ(outline.has_value(), c.plain);
    if (c.plain) {
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ(*outline, (RectOutline{{49.0f, 29.0f}, 2.0f, {0.2f, 0.3f, 0.4f, 0.5f}}));
    }
  }
  VoskWorld world;
  // An entity with the outline but no shape geometry gives no result.
  EXPECT_FALSE(plain_rect_outline(world, world.spawn(outline_of(49.0f, 29.0f))));
}

}  // namespace
}  // namespace varkel_plugin_line_element::rect_outline
