// The line renderer's tables and uploads, on a sink that records what it was sent.
#include <varkel_plugin_line_element/lines_renderer.hpp>
#include <varkel_plugin_line_element/render_plugin.hpp>

#include <cmath>

#include <algorithm>

#include <gtest/gtest.h>

namespace varkel_plugin_line_element::renderer {
namespace {

struct Write {
  bool lines = true;
  std::uint64_t offset = 0;
  std::size_t count = 0;
};

// The instance data is not kept, so the tests read values back from the renderer's own instances()
// and arrows(). A sink made afresh before a sync holds the calls of that sync alone.
struct RecordingSink final : InstanceSink {
  std::vector<Write> writes;
  std::vector<std::uint32_t> line_growth, arrow_growth;
  void grow_lines(std::uint32_t capacity) override { line_growth.push_back(capacity); }
  void grow_arrows(std::uint32_t capacity) override { arrow_growth.push_back(capacity); }
  void write_lines(std::uint64_t offset, std::span<const LineInstance> instances) override {
    writes.push_back({true, offset, instances.size()});
  }
  void write_arrows(std::uint64_t offset, std::span<const ArrowInstance> arrows) override {
    writes.push_back({false, offset, arrows.size()});
  }
};

constexpr Color kInk{0.1f, 0.2f, 0.3f, 1.0f};

Polyline path(std::vector<Vec2> points, LineElementPattern pattern = LineElementPattern::Solid,
              float thickness = 2.0f) {
  Polyline p;
  for (const Vec2 point : points) p.points.push_back({.in_handle = {}, .out_handle = {}, .position = point});
  p.pattern = pattern;
  p.thickness = thickness;
  p.color = kInk;
  return p;
}

TEST(LinesRendererTest, RemovingTheFirstOfAThousandRemapsAndForcesAFullSync) {
  for (const bool by_set : {false, true}) {
    LinesRenderer r;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 1000; ++i) {
      const auto index = r.add(Line::straight({float(i), 0}, {float(i), 10}, kInk, 1));
      ids.push_back(r.lines()[index].id);
    }
    // This sync uses up the changes made by the adds, so the writes in the second sink come from
    // the removal alone.
    RecordingSink first;
    r.sync(first);
    EXPECT_EQ(first.line_growth, std::vector<std::uint32_t>{2000});
    if (by_set) {
      r.remove_ids({ids[0]});
    } else {
      r.remove_by_id(ids[0]);
    }
    // Removal closes the gap, so the later lines move down one slot and their ids must follow:
    // ids[1] now answers 0 and ids[999] answers 998.
    for (int i = 1; i < 1000; ++i) EXPECT_EQ(r.index_of(ids[i]), std::optional<std::uint32_t>(i - 1)) << i;
    EXPECT_FALSE(r.index_of(ids[0]));
    RecordingSink sink;
    r.sync(sink);
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0].offset, 0u);
    EXPECT_EQ(sink.writes[0].count, 999u);
    // Line i was drawn at x = i, so an x of 1 in slot 0 shows that the instances moved with the
    // lines.
    EXPECT_EQ(r.instances()[0].p0[0], 1.0f);
  }
}

TEST(LinesRendererTest, PartialSyncWritesOneRunPerAdjacentGroup) {
  LinesRenderer r;
  for (int i = 0; i < 100; ++i) r.add(Line::straight({0, float(i)}, {10, float(i)}, kInk, 1));
  RecordingSink full;
  r.sync(full);
  // Six marks out of 100 stay under a fifth, so the sync is partial. Indices 3 to 5, 40 to 41 and
  // 90 form three runs.
  for (const std::uint32_t i : {3u, 4u, 5u, 40u, 41u, 90u}) {
    r.line_mut(i)->color = {1, 0, 0, 1};
    r.mark_dirty(i);
  }
  RecordingSink sink;
  r.sync(sink);
  ASSERT_EQ(sink.writes.size(), 3u);
  EXPECT_EQ(sink.writes[0].offset, 3u * 116);
  EXPECT_EQ(sink.writes[0].count, 3u);
  EXPECT_EQ(sink.writes[1].offset, 40u * 116);
  EXPECT_EQ(sink.writes[1].count, 2u);
  EXPECT_EQ(sink.writes[2].offset, 90u * 116);
  EXPECT_EQ(r.instances()[41].color[0], 1.0f);
  // 20 of 100 is not below a fifth: everything is written again.
  for (std::uint32_t i = 0; i < 20; ++i) r.mark_dirty(i * 5);
  RecordingSink again;
  r.sync(again);
  // The marks at 0, 5 and so on up to 95 have no neighbours, so a partial sync would have made
  // twenty writes of one line.
  ASSERT_EQ(again.writes.size(), 1u);
  EXPECT_EQ(again.writes[0].count, 100u);
  RecordingSink idle;
  r.sync(idle);
  EXPECT_TRUE(idle.writes.empty());
}

TEST(LinesRendererTest, AReplacedLineIsUploadedAloneInItsSlot) {
  LinesRenderer r;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 10; ++i) {
    const Line line = Line::straight({0, float(i)}, {10, float(i)}, kInk, 1);
    ids.push_back(line.id);
    r.add(line);
  }
  RecordingSink full;
  r.sync(full);
  Line fresh = Line::straight({0, 4}, {20, 4}, kInk, 1);
  fresh.arrow_mode = ArrowMode::End;
  r.replace(4, fresh);
  // The slot keeps its index but changes its id. The old id must stop resolving, or a caller
  // holding it would reach the new line.
  EXPECT_FALSE(r.index_of(ids[4]));
  EXPECT_EQ(r.index_of(fresh.id), std::optional<std::uint32_t>(4));
  RecordingSink sink;
  r.sync(sink);
  ASSERT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.writes[0].offset, 4u * 116);
  EXPECT_EQ(sink.writes[0].count, 1u);
  EXPECT_FALSE(sink.writes[1].lines);  // its new arrowhead
  EXPECT_EQ(r.instances()[4].p3, (std::array<float, 2>{20, 4}));
}

TEST(LinesRendererTest, StraightJunctionClipNormalsMeetOnTheBisector) {
  LinesRenderer r;
  const auto turn = r.add_polyline(path({{0, 0}, {100, 0}, {100, 100}}));
  ASSERT_EQ(turn.size(), 2u);
  const Line& a = r.lines()[turn[0]];
  const Line& b = r.lines()[turn[1]];
  // The directions into and out of the corner are (1, 0) and (0, 1), and their normalised sum is
  // (0.7071, 0.7071). The incoming segment takes it negated and the outgoing one as it is, so both
  // normals point to the side their own segment lies on.
  EXPECT_NEAR(a.end_clip_normal.x, -0.7071f, 1e-4f);
  EXPECT_NEAR(a.end_clip_normal.y, -0.7071f, 1e-4f);
  EXPECT_NEAR(b.start_clip_normal.x, 0.7071f, 1e-4f);
  EXPECT_NEAR(b.start_clip_normal.y, 0.7071f, 1e-4f);
  // A zero normal stands for no clip, which is what a free end and a joint without a turn get.
  EXPECT_EQ(a.start_clip_normal, Vec2{});
  EXPECT_EQ(a.cap_ends, CapEnds::Start);
  EXPECT_EQ(b.cap_ends, CapEnds::End);
  ASSERT_TRUE(a.group);
  EXPECT_EQ(a.group, b.group);
  const auto straight = r.add_polyline(path({{0, 0}, {50, 0}, {100, 0}}));
  EXPECT_EQ(r.lines()[straight[0]].end_clip_normal, Vec2{});
  EXPECT_EQ(r.lines()[straight[1]].start_clip_normal, Vec2{});
  // A closed path joins its first and last segments too, and has no true ends.
  const auto closed = r.add_polyline(path({{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
  EXPECT_NE(r.lines()[closed[0]].start_clip_normal, Vec2{});
  for (const auto i : closed) EXPECT_EQ(r.lines()[i].cap_ends, CapEnds::Neither);
}

TEST(LinesRendererTest, PatternedPolylinesGetWholePeriodsPerSegment) {
  LinesRenderer r;
  const auto dashed = r.add_polyline(path({{0, 0}, {100, 0}, {100, 50}}, LineElementPattern::Dashed));
  for (const auto i : dashed) {
    // With a period of 25 the segment of 100 units holds four periods and the one of 50 units two.
    // The offset is a quarter of the period.
    EXPECT_FLOAT_EQ(r.lines()[i].pattern_spacing, 25.0f);
    EXPECT_FLOAT_EQ(r.lines()[i].pattern_offset, 6.25f);
  }
  EXPECT_NE(r.lines()[dashed[0]].end_clip_normal, Vec2{});
  const auto dotted = r.add_polyline(path({{0, 0}, {100, 0}, {100, 50}}, LineElementPattern::Dotted));
  // Dots carry a negative spacing. The 100 units take 17 periods and the 50 units take 8, both
  // whole numbers, and the offset is half a period: 100 / 17 / 2 = 50 / 17.
  EXPECT_FLOAT_EQ(r.lines()[dotted[0]].pattern_spacing, -100.0f / 17.0f);
  EXPECT_FLOAT_EQ(r.lines()[dotted[0]].pattern_offset, 50.0f / 17.0f);
  EXPECT_FLOAT_EQ(r.lines()[dotted[1]].pattern_spacing, -50.0f / 8.0f);
  EXPECT_EQ(r.lines()[dotted[0]].end_clip_normal, Vec2{});
  // A stroke of no width has no period: no division by it, drawn solid.
  const auto thin = r.add_polyline(path({{0, 0}, {100, 0}, {100, 50}}, LineElementPattern::Dashed, 0.0f));
  for (const auto i : thin) {
    EXPECT_EQ(r.lines()[i].pattern_spacing, 0.0f);
    EXPECT_TRUE(std::isfinite(r.lines()[i].pattern_offset));
  }
}

TEST(LinesRendererTest, CurveSegmentCountsFollowTheZoom) {
  // The cases fit 50 times the square root of the zoom, held between 60 and 300: zoom 4 gives 100
  // and 9 gives 150, while zoom 1 would give 50 and is raised, and 100 would give 500 and is cut.
  const std::pair<float, std::uint32_t> cases[] = {{1.0f, 60}, {4.0f, 100}, {0.01f, 60}, {100.0f, 300}, {9.0f, 150}};
  for (const auto& [zoom, count] : cases) EXPECT_EQ(curve_segment_count(zoom), count) << zoom;
  LinesRenderer r;
  r.set_zoom(4.0f);
  Line curve = Line::straight({0, 0}, {100, 0}, kInk, 2);
  curve.kind = LineKind::Curved;
  curve.p1 = {30, 50};
  r.add(curve);
  r.add(Line::straight({0, 10}, {100, 10}, kInk, 2));
  RecordingSink sink;
  r.sync(sink);
  EXPECT_EQ(r.max_segments(), 100u);
  EXPECT_EQ(r.instances()[0].line_params[1], 100.0f);
  EXPECT_EQ(r.instances()[1].line_params[1], 1.0f);
  // A curve with spacing 0 continues its pattern over its sub-segments.
  EXPECT_EQ(r.instances()[0].pattern_spacing, -1.0f);
}

TEST(LinesRendererTest, ArrowsAndCapFlags) {
  LinesRenderer r;
  Line both = Line::straight({0, 0}, {100, 0}, kInk, 2);
  both.arrow_mode = ArrowMode::Both;
  Line angle = Line::straight({0, 10}, {100, 10}, kInk, 2);
  angle.arrow_mode = ArrowMode::End;
  angle.arrow_style = ArrowStyle::Angle;
  angle.end_clip_normal = {1, 0};  // an arrowhead replaces any clip
  r.add(both);
  r.add(angle);
  RecordingSink sink;
  r.sync(sink);
  // Both gives two arrowheads and End gives one. Directions point away from the line, so the start
  // arrow of a line running towards +x has (-1, 0).
  ASSERT_EQ(r.arrows().size(), 3u);
  EXPECT_EQ(r.arrows()[0].tip, (std::array<float, 2>{100, 0}));  // the end arrow first
  EXPECT_EQ(r.arrows()[0].direction, (std::array<float, 2>{1, 0}));
  EXPECT_EQ(r.arrows()[1].direction, (std::array<float, 2>{-1, 0}));
  EXPECT_EQ(r.instances()[0].arrow_dir_end, (std::array<float, 2>{1, 0}));
  EXPECT_EQ(r.instances()[1].arrow_dir_end, (std::array<float, 2>{0, 0}));
  // A start cap counts 2 and an end cap 4, so both give 6. Round caps replace the sum with 1,
  // whichever ends are capped.
  const std::pair<CapEnds, float> caps[] = {
      {CapEnds::Both, 6}, {CapEnds::Start, 2}, {CapEnds::Neither, 0}, {CapEnds::End, 4}};
  for (const auto& [code, flags] : caps) {
    Line l = Line::straight({0, 0}, {1, 0}, kInk, 1);
    l.cap_ends = code;
    EXPECT_EQ(to_instance(l, 1).caps_stroke[0], flags);
    l.round_caps = true;
    EXPECT_EQ(to_instance(l, 1).caps_stroke[0], 1.0f);
  }
}

TEST(LinesRendererTest, NonFiniteLinesDrawNothing) {
  Line bad = Line::straight({0, 0}, {NAN, 5}, kInk, 1);
  bad.arrow_mode = ArrowMode::End;
  LinesRenderer r;
  r.add(bad);
  RecordingSink sink;
  r.sync(sink);
  // The bad line still has its slot, so slots and line indices stay in step, but a segment count
  // of 0 leaves nothing to draw. Its arrow and its draw run are left out entirely.
  EXPECT_EQ(r.instances()[0].line_params[1], 0.0f);
  EXPECT_TRUE(r.arrows().empty());
  EXPECT_TRUE(r.subset_runs(std::vector{bad.id}).lines.empty());
}

TEST(LinesRendererTest, HandledPolylinesGetCornerFillsOnlyAtSharpTangents) {
  LinesRenderer r;
  Polyline sharp = path({{0, 0}, {100, 0}, {100, 100}});
  sharp.has_handles = true;
  const auto with_fill = r.add_polyline(sharp);
  ASSERT_EQ(with_fill.size(), 3u);
  const Line& fill = r.lines()[with_fill[1]];
  EXPECT_EQ(fill.kind, LineKind::CornerFill);
  // A corner fill reuses the point fields: p0 is the corner, while p1 and p2 are the directions
  // into and out of it. Its pattern offset is the length travelled up to the corner.
  EXPECT_EQ(fill.p0, (Vec2{100, 0}));
  EXPECT_EQ(fill.p1, (Vec2{1, 0}));
  EXPECT_EQ(fill.p2, (Vec2{0, 1}));
  EXPECT_NEAR(fill.pattern_offset, 100.0f, 1e-3f);
  // Tangents within a dot of 0.99 of each other are smooth enough.
  Polyline smooth = path({{0, 0}, {100, 0}, {200, 10}});
  smooth.has_handles = true;
  EXPECT_EQ(r.add_polyline(smooth).size(), 2u);
  RecordingSink sink;
  r.sync(sink);
  EXPECT_EQ(r.instances()[with_fill[1]].line_params[2], -1.0f);
}

TEST(LinesRendererTest, RoundedJointsTrimAndArc) {
  LinesRenderer r;
  Polyline p = path({{0, 0}, {100, 0}, {100, 100}});
  p.rounded_joint = true;
  const auto lines = r.add_polyline(p);
  ASSERT_EQ(lines.size(), 3u);
  const Line& joint = r.lines()[lines[1]];
  // The radius of 8 cuts the segments back to x = 92 and y = 8. The first control point of the arc
  // lies two thirds of the way to the corner, at 97.33, which is the cubic form of a quadratic
  // curve controlled by the corner.
  EXPECT_EQ(r.lines()[lines[0]].p3, (Vec2{92, 0}));
  EXPECT_EQ(joint.kind, LineKind::Curved);
  EXPECT_NEAR(joint.p1.x, 92.0f + 8.0f * 0.6666667f, 1e-4f);
  EXPECT_EQ(r.lines()[lines[2]].p0, (Vec2{100, 8}));
  // The arc counts as 1.1 times its chord. From (92, 0) to (100, 8) the chord is 11.31, so the
  // pattern goes on at about 92 + 12.45 = 104.45.
  EXPECT_NEAR(r.lines()[lines[2]].pattern_offset, 92.0f + std::sqrt(128.0f) * 1.1f, 1e-3f);
}

TEST(LinesRendererTest, SubsetRunsMergeLinesOfOneSegmentCount) {
  LinesRenderer r;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 6; ++i) {
    Line l = Line::straight({0, float(i)}, {10, float(i)}, kInk, 1);
    if (i == 4) l.kind = LineKind::Curved;
    if (i == 1 || i == 2) l.arrow_mode = ArrowMode::End;
    ids.push_back(l.id);
    r.add(l);
  }
  RecordingSink sink;
  r.sync(sink);
  const auto runs = r.subset_runs(std::vector<std::uint64_t>{ids[4], ids[1], ids[0], ids[2], ids[5], 9999});
  // A run is the first slot, the count and the vertices per instance. Slots 0 to 2 join and slot 3
  // was not asked for. Slot 4 is a curve of 60 segments, hence 60 * 6 = 360 vertices, and slot 5
  // cannot join it because a run has a single vertex count.
  EXPECT_EQ(runs.lines, (std::vector<DrawRun>{{0, 3, 6}, {4, 1, 360}, {5, 1, 6}}));
  EXPECT_EQ(runs.arrows, (std::vector<DrawRun>{{0, 2, 6}}));
}

}  // namespace
}  // namespace varkel_plugin_line_element::renderer

namespace varkel_plugin_line_element::plugin {
namespace {

TEST(ToolPreviewPolyline, OnePointDrawsNothingAndAClosedOutlineItsClosingSegment) {
  components::PolylinePreview preview;
  preview.points = {{0, 0}};
  EXPECT_FALSE(preview_polyline(preview));
  preview.points = {{0, 0}, {100, 0}, {100, 100}};
  preview.closed = true;
  const auto polyline = preview_polyline(preview);
  ASSERT_TRUE(polyline);
  EXPECT_EQ(polyline->pattern_spacing, 0.0f);
  EXPECT_EQ(polyline->corner_radius, 8.0f);
  const auto lines = renderer::expand_polyline(*polyline);
  // The closing segment runs the full way from the last point to the first, not shortened by the
  // corner radius. Its place in the list is left open.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const renderer::Line& l) {
    return l.kind == renderer::LineKind::Straight && l.p0 == Vec2{100, 100} && l.p3 == Vec2{0, 0};
  }));
}

}  // namespace
}  // namespace varkel_plugin_line_element::plugin
