/*
 * Checks on the CPU alone how preview shapes and laser trails become draw instances and vertices.
 * Shape tests pass primitives through build and compare counts, end points and style fields; laser
 * tests fill a LaserTrails and call build_laser_stroke at a chosen time. List order matters as
 * well as content, since several tests find edges, corner handles and edge handles by index.
 */
#include <varkel_plugin_overlay/instances.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>

namespace varkel_plugin_overlay::instances {
namespace {

namespace preview = varkel_core::preview;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleMode;
using varkel_core::components::runtime_resources::LaserTrails;

// With the centre at the origin and zoom 1, a screen pixel is the world position plus (400, 300).
// Several expected values below rest on this.
const Camera kCamera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Starts from empty lists, so the counts a test sees come from this one call.
OverlayLists build(const VoskWorld& world, std::vector<OverlayPrimitive> overlays, const Camera& camera = kCamera) {
  OverlayLists lists;
  update_instances(world, overlays, camera, lists);
  return lists;
}

// One row per primitive kind with the number of instances it adds to the three lists, followed by
// an exact look at the kinds that give one instance.
TEST(OverlayInstances, PerKindTable) {
  VoskWorld world;
  const auto outlined = world.spawn(BoundingBox{{0, 0}, {10, 10}}, Transform{{5, 5}, {1, 1}, 0.0f, 0.0f});
  const preview::Colour red{1, 0, 0, 1};
  struct Case {
    OverlayPrimitive primitive;
    std::size_t layer, overlay, icons;
  };
  // A plain selection box gives 12 overlay instances, 4 edges and 8 handles, plus one icon. The
  // guide line is 20 pixels long and holds dashes at 0 to 6 and 10 to 16. The two reserved kinds
  // are accepted and draw nothing.
  const Case cases[] = {
      {preview::ScreenRect{10, 10, 50, 40}, 0, 4, 0},
      {preview::ScreenPolyline{{{0, 0}, {20, 0}}}, 0, 2, 0},
      {preview::WorldRect{0, 0, 10, 10}, 0, 4, 0},
      {preview::DashedScreenRect{0, 0, 8, 4}, 0, 2, 0},  // dash, gap over the short side, dash, gap
      {preview::HighlightLine{{0, 0}, {10, 0}}, 1, 0, 0},
      {preview::HighlightRect{0, 0, 10, 10}, 1, 0, 0},
      {preview::SelectionBox{HandleMode::CornersAndEdges, true, 0, 0, 100, 50, 0.0f, std::nullopt}, 0, 12, 1},
      {preview::GuideLine{{0, 0}, {20, 0}, red}, 0, 2, 0},
      {preview::ReservedWords{}, 0, 0, 0},
      {preview::ReservedFlaggedWords{}, 0, 0, 0},
      {preview::EntityOutline{outlined}, 0, 4, 0},
      {preview::RotatedRect{0.5f, 0, 0, 10, 10}, 0, 4, 0},
      {preview::Ring{8, 2, {1, 1}, red}, 0, 1, 0},
      {preview::StyledLine{3, {0, 0}, {5, 5}, red}, 0, 1, 0},
      {preview::DashedRotatedRect{0.0f, 0, 0, 8, 4}, 0, 2, 0},
      {preview::Dot{4, 1, {2, 2}, red, {0, 0, 1, 1}}, 0, 1, 0},
  };
  // A new kind in the variant stops the build here until the table has as many rows as there are
  // kinds.
  static_assert(std::variant_size_v<OverlayPrimitive> == std::size(cases));
  for (const Case& c : cases) {
    const auto lists = build(world, {c.primitive});
    // The message carries the variant index, since all rows share these lines and a failure would
    // not tell which kind it was.
    EXPECT_EQ(lists.layer_instances.size(), c.layer) << "kind " << c.primitive.index();
    EXPECT_EQ(lists.overlay_instances.size(), c.overlay) << "kind " << c.primitive.index();
    EXPECT_EQ(lists.icon_instances.size(), c.icons) << "kind " << c.primitive.index();
  }

  // Fields of the single-instance kinds.
  const auto ring = build(world, {preview::Ring{8, 2, {1, 1}, red}}).overlay_instances.at(0);
  // A ring is a circle with a transparent fill. Radius 8 and stroke 2 put the inner edge at 1 - 2
  // / 8 = 0.75 of the radius in the fragment shader, so the colour lies between there and the rim.
  EXPECT_EQ(ring, (OverlayInstance{{1, 1}, {0, 0}, {0, 0, 0, 0}, red, 2, 1, 8, 0}));
  const auto dot = build(world, {preview::Dot{4, 1, {2, 2}, red, {0, 0, 1, 1}}}).overlay_instances.at(0);
  EXPECT_EQ(dot, (OverlayInstance{{2, 2}, {0, 0}, red, {0, 0, 1, 1}, 1, 1, 4, 0}));
  const auto rect = build(world, {preview::HighlightRect{1, 2, 3, 4}}).layer_instances.at(0);
  // Shape type 3 takes the two points as opposite corners and uses the fill alone; stroke and
  // radius stay zero.
  EXPECT_EQ(rect, (OverlayInstance{{1, 2}, {3, 4}, {1, 0.56f, 0, 0.12f}, {}, 0, 3, 0, 0}));
  const auto line = build(world, {preview::StyledLine{3, {0, 0}, {5, 5}, red}}).overlay_instances.at(0);
  EXPECT_EQ(line, (OverlayInstance{{0, 0}, {5, 5}, red, {}, 3, 0, 0, 0}));

  // An outline of an entity without bounds or gone draws nothing.
  const auto bare = world.spawn(Transform{});
  EXPECT_TRUE(build(world, {preview::EntityOutline{bare}}).overlay_instances.empty());
}

TEST(OverlayInstances, NonFiniteValuesDropThePrimitiveOnly) {
  VoskWorld world;
  const preview::Colour nan_colour{kNaN, 0, 0, 1};
  // The bad value sits in a different place each time: an end point, a colour, a stroke width, a
  // middle point and a box edge. One bad point drops the whole polyline, not just the segments
  // beside it, and the bad box must lose its icon too.
  const auto lists =
      build(world, {
                       preview::StyledLine{3, {0, kNaN}, {5, 5}, {1, 0, 0, 1}},
                       preview::GuideLine{{0, 0}, {20, 0}, nan_colour},
                       preview::Dot{4, std::numeric_limits<float>::infinity(), {0, 0}, {}, {}},
                       preview::ScreenPolyline{{{0, 0}, {kNaN, 3}, {20, 0}}},
                       preview::SelectionBox{HandleMode::CornersAndEdges, true, 0, 0, 10, kNaN, 0.0f, std::nullopt},
                       preview::WorldRect{0, 0, 10, 10},
                   });
  EXPECT_EQ(lists.overlay_instances.size(), 4u);  // the world rectangle alone
  EXPECT_TRUE(lists.icon_instances.empty());
}

TEST(OverlayInstances, UnrotatedFramesSnapToPixels) {
  VoskWorld world;
  const Camera zoom2{800, 600, 0, 0, 2.0f};  // one pixel is 0.5 world units
  // At zoom 2, x 10.3 is 20.6 pixels from the centre, rounds to 21 and goes back to 10.5; 50.8
  // gives 101.6, 102 and 51. One pixel is 0.5 units, so the horizontal edges run from 10 to 51.5.
  const auto frame =
      build(world, {preview::SelectionBox{HandleMode::None, false, 10.3f, 20.2f, 50.8f, 40.1f, 0.0f, std::nullopt}},
            zoom2)
          .overlay_instances;
  // An assertion that ends the test, because the lines below index into the list. The edges go
  // round the box: first the one at y 20, then x 51, then back along y 40.
  ASSERT_EQ(frame.size(), 4u);
  // Snapped to (10.5, 20)..(51, 40); the horizontal edges reach one pixel past the
  // corners, the vertical ones do not.
  EXPECT_EQ(frame[0].p0, (std::array<float, 2>{10.0f, 20.0f}));
  EXPECT_EQ(frame[0].p1, (std::array<float, 2>{51.5f, 20.0f}));
  EXPECT_EQ(frame[1].p0, (std::array<float, 2>{51.0f, 20.0f}));
  EXPECT_EQ(frame[1].p1, (std::array<float, 2>{51.0f, 40.0f}));
  EXPECT_EQ(frame[2].p0, (std::array<float, 2>{51.5f, 40.0f}));

  // Just below the threshold: snapped and lengthened, yet still turned; a rotated
  // rectangle there is snapped and not turned.
  const float tiny = 0.00005f;
  const auto turned =
      build(world, {preview::SelectionBox{HandleMode::None, false, 10.3f, 20.2f, 50.8f, 40.1f, tiny, std::nullopt}},
            zoom2)
          .overlay_instances;
  // So small a turn moves the corner by far less than 0.01. The exact inequality proves that the
  // turn took place, and the tolerance in the next check keeps it small.
  EXPECT_NE(turned[1].p0, frame[1].p0);
  EXPECT_NEAR(turned[1].p0[0], 51.0f, 0.01f);
  const auto rect = build(world, {preview::RotatedRect{tiny, 10.3f, 20.2f, 50.8f, 40.1f}}, zoom2).overlay_instances;
  EXPECT_EQ(rect[0].p0, (std::array<float, 2>{10.5f, 20.0f}));  // snapped, not lengthened
  EXPECT_EQ(rect[0].p1, (std::array<float, 2>{51.0f, 20.0f}));

  // The marquee snaps its rounded screen corners the same way and lengthens by a pixel.
  const auto marquee = build(world, {preview::ScreenRect{10.4f, 10.6f, 50.5f, 40.0f}}).overlay_instances;
  // The corners round to (10, 11) and (51, 40); 50.5 goes up to 51, where rounding halves to even
  // would give 50. Less 400 and 300, and with one pixel added at both ends, the first edge runs
  // from (-391, -289) to (-348, -289).
  EXPECT_EQ(marquee[0].p0, (std::array<float, 2>{10 - 400.0f - 1, 11 - 300.0f}));
  EXPECT_EQ(marquee[0].p1, (std::array<float, 2>{51 - 400.0f + 1, 11 - 300.0f}));
}

TEST(OverlayInstances, HandlesPerModeCornersFirst) {
  VoskWorld world;
  // An unknown mode shows the edge handles.
  const std::pair<HandleMode, std::size_t> modes[] = {{HandleMode::CornersAndEdges, 8},
                                                      {HandleMode::CornersOnly, 4},
                                                      {HandleMode::EdgesOnly, 4},
                                                      {HandleMode::None, 0},
                                                      {static_cast<HandleMode>(9), 4}};
  for (const auto& [mode, handles] : modes) {
    const auto lists = build(world, {preview::SelectionBox{mode, true, 0, 0, 100, 50, 0.0f, std::nullopt}});
    // The four frame edges come first in the list, so the handles start at index 4, as the loop
    // below assumes.
    EXPECT_EQ(lists.overlay_instances.size(), 4 + handles) << int(mode);
    // The icon depends on its own flag and not on the handle mode, so it is there even when no
    // handles are shown.
    EXPECT_EQ(lists.icon_instances.size(), 1u) << int(mode);
    for (std::size_t i = 4; i < lists.overlay_instances.size(); ++i) {
      EXPECT_EQ(lists.overlay_instances[i].shape_type, float(kCircle));
      EXPECT_EQ(lists.overlay_instances[i].radius, 6.0f);
    }
  }
  const auto all =
      build(world, {preview::SelectionBox{HandleMode::CornersAndEdges, false, 0, 0, 100, 50, 0.0f, std::nullopt}})
          .overlay_instances;
  // The corners take indices 4 to 7 and the edge middles 8 to 11. For this box they run from (0,
  // 0) through (100, 0) and (100, 50) to (0, 50).
  EXPECT_EQ(all[4].p0, (std::array<float, 2>{0, 0}));     // corner c0
  EXPECT_EQ(all[7].p0, (std::array<float, 2>{0, 50}));    // corner c3
  EXPECT_EQ(all[8].p0, (std::array<float, 2>{50, 0}));    // middle of c0c1
  EXPECT_EQ(all[11].p0, (std::array<float, 2>{0, 25}));   // middle of c3c0
}

TEST(OverlayInstances, RotateIconKeepsItsScreenOffsetAtAnyZoom) {
  VoskWorld world;
  for (const float zoom : {1.0f, 2.0f}) {
    const Camera camera{800, 600, 30, 20, zoom};
    const auto icons =
        build(world, {preview::SelectionBox{HandleMode::CornersAndEdges, true, 0, 0, 100, 50, 0.0f, std::nullopt}},
              camera)
            .icon_instances;
    ASSERT_EQ(icons.size(), 1u);
    // Icon instances are in screen pixels. The centre lies 24 pixels out from corner (0, 50) along
    // the diagonal, about 16.97 per axis. At zoom 2 that corner is at (340, 360), so the icon is
    // centred near (323.03, 376.97) and is still 24 pixels wide.
    const Vec2 corner = camera.world_to_screen({0, 50});
    const float out = 24.0f * 0.70710677f;
    EXPECT_NEAR((icons[0].p0[0] + icons[0].p1[0]) / 2, corner.x - out, 1e-3f) << zoom;
    EXPECT_NEAR((icons[0].p0[1] + icons[0].p1[1]) / 2, corner.y + out, 1e-3f) << zoom;
    EXPECT_FLOAT_EQ(icons[0].p1[0] - icons[0].p0[0], 24.0f);
    EXPECT_FLOAT_EQ(icons[0].p1[1] - icons[0].p0[1], 24.0f);
  }
}

TEST(OverlayInstances, DashWalk) {
  const Colour c{1, 1, 1, 1};
  // Keeps only the end points, so that the dash positions can be compared without style and
  // colour.
  const auto ends = [](const std::vector<OverlayInstance>& dashes) {
    std::vector<std::array<float, 4>> out;
    for (const auto& d : dashes) out.push_back({d.p0[0], d.p0[1], d.p1[0], d.p1[1]});
    return out;
  };
  using Ends = std::vector<std::array<float, 4>>;

  VoskWorld world;
  const auto guide = build(world, {preview::GuideLine{{-400, 0}, {-380, 0}, c}}).overlay_instances;
  // World x -400 to -380 is pixel 0 to 20. With 6 pixels on and 4 off, a third dash would start at
  // 20, just where the line ends.
  EXPECT_EQ(ends(guide), (Ends{{0, 300, 6, 300}, {10, 300, 16, 300}}));
  EXPECT_EQ(guide[0].stroke_width, 1.5f);
  // The dashes are stored in pixels, so they need the shape type for which the shader leaves out
  // the camera transform.
  EXPECT_EQ(guide[0].shape_type, float(kScreenLine));

  // The phase runs on across the corner; a segment of 0.001 px or less changes nothing.
  for (const std::vector<Vec2>& path : {std::vector<Vec2>{{0, 0}, {5, 0}, {5, 10}},
                                        std::vector<Vec2>{{0, 0}, {5, 0}, {5.0005f, 0}, {5, 10}}}) {
    std::vector<OverlayInstance> out;
    push_dashed_polyline_with_style(out, path, c, 6.0f, 2.5f);
    // The first dash covers 5 pixels up to the corner and 1 beyond it, which takes two instances.
    // The gap then lasts to y 5, and the next dash would reach y 11 but is cut at the path's end,
    // y 10.
    ASSERT_EQ(out.size(), 3u) << path.size();
    EXPECT_EQ(ends(out)[0], (std::array<float, 4>{0, 0, 5, 0}));
    EXPECT_EQ(ends(out)[1][3], 1.0f);  // the first dash's last pixel, round the corner
    EXPECT_EQ(ends(out)[2][1], 5.0f);  // after the 4 px gap
    EXPECT_EQ(ends(out)[2][3], 10.0f);
  }
  std::vector<OverlayInstance> none;
  // A single point has no segment, so there is nothing to dash.
  push_dashed_polyline_with_style(none, std::vector<Vec2>{{3, 3}}, c, 6.0f, 2.5f);
  EXPECT_TRUE(none.empty());
}

// Puts the points into one red trail of a single peer, in the order given; the third number is the
// time in milliseconds.
LaserTrails trail(std::vector<std::array<double, 3>> points) {
  LaserTrails trails;
  for (const auto& [x, y, t] : points) trails.push("u", {1, 0, 0}, float(x), float(y), t);
  return trails;
}

TEST(OverlayLaser, FadeAndVertexCounts) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 3>> points;
    double now;
    std::size_t vertices;
    bool active;
  };
  // A segment is three quads, so 18 vertices. Three points make a curve with 8 steps per segment,
  // and 8 * 18 = 144. In the thinned row the points at x 1 and 2 are too close to the first, which
  // leaves one straight segment. A pause of 250 ms splits the trail into two lone points: no
  // ribbon, yet the trail still counts as active.
  const Case cases[] = {
      {"two points, 1999 ms old", {{0, 0, 1}, {10, 0, 1}}, 2000, 18, true},
      {"two points, 2000 ms old", {{0, 0, 0}, {10, 0, 0}}, 2000, 0, false},
      {"three points: 144 per segment", {{0, 0, 0}, {10, 0, 10}, {20, 5, 20}}, 100, 144 * 2, true},
      {"thinned below 3 px", {{0, 0, 0}, {1, 0, 10}, {2, 0, 20}, {20, 0, 30}}, 100, 18, true},
      {"250 ms apart: two runs, no ribbon", {{0, 0, 0}, {10, 0, 250}}, 300, 0, true},
  };
  for (const Case& c : cases) {
    const LaserTrails trails = trail(c.points);
    OverlayLists lists;
    EXPECT_EQ(build_laser_stroke(&trails, kCamera, c.now, lists), c.active) << c.what;
    EXPECT_EQ(lists.laser_vertices.size(), c.vertices) << c.what;
  }
  OverlayLists lists;
  // No trail resource at all is a normal state and means an inactive laser.
  EXPECT_FALSE(build_laser_stroke(nullptr, kCamera, 0, lists));
}

TEST(OverlayLaser, HeadDotFadesAndBadPointsAreDropped) {
  struct Case {
    double age;
    std::optional<float> alpha;
  };
  // The dot is opaque up to an age of 1400 ms and then fades evenly to zero at 2000: age 1700
  // gives 300 / 600 = 0.5 and 1993 gives 7 / 600 = 0.011667. At 1995 the value would be about
  // 0.0083, which is too faint to be drawn.
  const Case cases[] = {{0, 1.0f}, {1400, 1.0f}, {1700, 0.5f}, {1993, 0.011667f}, {1995, std::nullopt}};
  for (const Case& c : cases) {
    // A trail of one point has no ribbon, which leaves the head dot alone in the lists.
    const LaserTrails trails = trail({{7, 8, 10000 - c.age}});
    OverlayLists lists;
    build_laser_stroke(&trails, kCamera, 10000, lists);
    if (!c.alpha) {
      EXPECT_TRUE(lists.overlay_instances.empty()) << c.age;
      continue;
    }
    ASSERT_EQ(lists.overlay_instances.size(), 1u) << c.age;
    EXPECT_NEAR(lists.overlay_instances[0].fill_color[3], *c.alpha, 1e-4f) << c.age;
    EXPECT_EQ(lists.overlay_instances[0].radius, 2.5f);
  }

  // A peer's non-finite point is skipped, a trail of non-finite colour is not drawn.
  LaserTrails trails = trail({{0, 0, 0}, {kNaN, 0, 10}, {10, 0, 20}});
  trails.push("v", {kNaN, 0, 0}, 1, 1, 20);
  OverlayLists lists;
  EXPECT_TRUE(build_laser_stroke(&trails, kCamera, 30, lists));
  // Skipping the bad point does not split the trail: the points at x 0 and 10 join into one
  // segment of 18 vertices.
  EXPECT_EQ(lists.laser_vertices.size(), 18u);
  for (const LaserVertex& v : lists.laser_vertices) {
    EXPECT_TRUE(std::isfinite(v.world_pos[0]) && std::isfinite(v.world_pos[1]));
  }
  // The one dot is the head of trail u; trail v, with its NaN colour, adds none.
  EXPECT_EQ(lists.overlay_instances.size(), 1u);
}

}  // namespace
}  // namespace varkel_plugin_overlay::instances
