// The plugin's incremental frame build: what it rebuilds, reuses, cuts and drops.
#include <varkel_plugin_line_element/render_plugin.hpp>

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>

namespace varkel_plugin_line_element::plugin {
namespace {

using namespace components;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;

// Drives the real plugin on the shared GPU against a world the test edits by hand. Members are
// destroyed in reverse order, so the plugin goes before the context and the GPU it was set up
// with; keep gpu declared first.
struct FrameFixture : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::gpu::GpuContext context;
  LineElementPlugin plugin;
  VoskWorld world;
  varkel_renderer::camera::Camera camera{800, 600, 0.0f, 0.0f, 1.0f};
  std::vector<runtime::PreviewTransformWrite> writes;  // the last frame's

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    // A failed ASSERT in SetUp keeps the test body from running, so no test reaches the plugin
    // without a device.
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    context = varkel_renderer::gpu::GpuContext::for_board(*gpu);
    plugin.init(context);
    ASSERT_NE(plugin.line_renderer(), nullptr);
  }

  // One frame: the host's changed list in, the items out; the frame's changes are then spent.
  std::vector<runtime::RenderItem> frame(std::vector<EntityId> changed, bool full = false,
                                         const runtime::PreviewState* preview = nullptr) {
    // The changed list is handed in by the test and not derived from the world's marks, so a test
    // can list an entity that did not change or leave out one that did.
    runtime::PrepareContext prepare;
    prepare.gpu = &context;
    prepare.preview = preview;
    prepare.camera = camera;
    prepare.full_regather = full;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, changed, prepare, items);
    // Cleared only after prepare, which may read the marks. A test that clears them itself,
    // without calling frame, imitates a frame that the plugin missed.
    world.dirty.clear();
    writes = std::move(prepare.preview_writes);
    return items;
  }

  static LineGeometry straight(Vec2 a, Vec2 b, ArrowMode arrows = ArrowMode::None) {
    LineGeometry l;
    l.start = a;
    l.end = b;
    l.arrow_mode = arrows;
    return l;
  }

  // Returns a copy, so ids taken before a frame can be compared with those after it. An entity
  // without drawn lines gives an empty list, whether the plugin holds no entry or an empty one.
  std::vector<std::uint64_t> ids(EntityId e) const {
    const auto* list = plugin.lines_of(e);
    return list == nullptr ? std::vector<std::uint64_t>{} : *list;
  }
  // The index is dereferenced unchecked, so the id must be one that is drawn now. The reference
  // points into the renderer's own list; copy the line to compare it across frames.
  const renderer::Line& line(std::uint64_t id) const {
    const auto* r = plugin.line_renderer();
    return r->lines()[*r->index_of(id)];
  }
};

TEST_F(FrameFixture, IdleFramesDoNothingAndUnchangedLinesAreReused) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}));
  const EntityId b = world.spawn(straight({0, 50}, {100, 50}));
  // The sub order is the LocalZ plus one, and 1 without a LocalZ. For the largest value the
  // addition has to stop at the maximum; wrapping to 0 would put the topmost line at the bottom.
  world.insert(b, LocalZ{std::numeric_limits<std::uint32_t>::max()}).value();
  const auto first = frame({a, b});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].sub_order, 1u);
  EXPECT_EQ(first[1].sub_order, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(first[0].layer, 1);
  EXPECT_EQ(first[0].plugin_id, "line-element");
  // The counter is compared before and after an empty frame: no items alone would not show that
  // the renderer was left untouched.
  const auto syncs = plugin.syncs();
  EXPECT_TRUE(frame({}).empty());
  EXPECT_EQ(plugin.syncs(), syncs);
  // A changed line takes the slot of its old drawing.
  const auto slot = plugin.line_renderer()->index_of(ids(a)[0]);
  world.insert(a, straight({0, 0}, {100, 20})).value();
  frame({a});
  // The slot is compared, not the id: keeping it means the changed line stays at its place in the
  // renderer's list instead of moving to the end.
  EXPECT_EQ(plugin.line_renderer()->index_of(ids(a)[0]), slot);
  EXPECT_EQ(line(ids(a)[0]).p3, (Vec2{100, 20}));
  // Listed but unchanged: reused, not rebuilt.
  const auto before = ids(a);
  // Two lines are drawn but only one was listed, so one item comes out; b stays in the renderer
  // without being reported.
  EXPECT_EQ(frame({a}).size(), 1u);
  EXPECT_EQ(ids(a), before);
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
}

TEST_F(FrameFixture, AFullRebuildTakesEveryLineCandidate) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}));
  PolylineGeometry poly;
  poly.points = {{0, 0}, {50, 50}, {100, 0}};
  const EntityId b = world.spawn(poly);
  const EntityId other = world.spawn(Transform{});
  frame({a});
  // The polyline gives one item but two drawn lines, one for each segment. With the single line of
  // a that makes three; a fourth would be the drawing of a from the first frame. The entity with
  // only a Transform is passed over.
  const auto items = frame({a, b, other}, /*full=*/true);
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(ids(b).size(), 2u);
  EXPECT_EQ(plugin.line_renderer()->lines().size(), 3u);  // the old line of a went with the clear
}

TEST_F(FrameFixture, MovingAShapeRebuildsItsBoundAndChildLines) {
  // Three routes lead from this shape to a line: a binding, a parent, and a binding to an entity
  // whose parent it is. The fourth line has none of them and serves as the control.
  const EntityId shape = world.spawn(Transform{{200, 0}, {1, 1}, 0, 0}, BoundingBox{{-20, -20}, {20, 20}});
  const EntityId bound = world.spawn(straight({0, 0}, {180, 0}));
  world.insert(bound, binding::LineBinding{binding::LineBindingEnd{shape}, std::nullopt}).value();
  const EntityId child = world.spawn(straight({0, 0}, {10, 0}), Transform{}, Parent{shape});
  // This entity has no change of its own when the shape moves; bound_deep is reached only if the
  // search goes through the children of the moved shape too.
  const EntityId grandchild_host = world.spawn(Transform{}, Parent{shape});
  const EntityId bound_deep = world.spawn(straight({0, 10}, {50, 10}));
  world.insert(bound_deep, binding::LineBinding{std::nullopt, binding::LineBindingEnd{grandchild_host}}).value();
  const EntityId other = world.spawn(straight({0, 100}, {100, 100}));
  frame({bound, child, bound_deep, other});
  const auto bound_before = ids(bound), child_before = ids(child), deep_before = ids(bound_deep),
             other_before = ids(other);
  world.insert(shape, Transform{{300, 0}, {1, 1}, 0, 0}).value();
  const auto items = frame({shape});
  // Only the shape was listed, yet its three dependent lines come out. The shape itself has no
  // line geometry and adds no item.
  EXPECT_EQ(items.size(), 3u);
  // A rebuilt line gets a new id and a reused one keeps its id, so comparing ids tells the two
  // apart even where the drawing might look the same.
  EXPECT_NE(ids(bound), bound_before);
  EXPECT_NE(ids(child), child_before);
  EXPECT_NE(ids(bound_deep), deep_before);
  EXPECT_EQ(ids(other), other_before);
  // The child is drawn where its moved parent puts it.
  EXPECT_EQ(line(ids(child)[0]).p0, (Vec2{300, 0}));
}

// Nothing changed in the world: the preview alone says which lines move, and the rest stay.
TEST_F(FrameFixture, APreviewedParentMovesItsLinesWithoutAChange) {
  const EntityId shape = world.spawn(Transform{{100, 0}, {1, 1}, 0, 0}, BoundingBox{{-20, -20}, {20, 20}});
  const EntityId child = world.spawn(straight({0, 0}, {10, 0}), Transform{}, Parent{shape});
  const EntityId label = world.spawn(straight({0, 0}, {10, 0}), Transform{{0, 0}, {1, 1}, 0, 0});
  // The 3 and 2 arrive as the half size of the gap and 0.5 is its place along the line. No label
  // entity is named.
  world.insert(label, LineGap{3, 2, std::nullopt, 0.5f, 0.0f}).value();
  const EntityId other = world.spawn(straight({0, 100}, {100, 100}));
  frame({child, label, other});
  const auto other_before = ids(other);
  runtime::PreviewState preview;
  preview.set_transform(shape, Transform{{150, 30}, {1, 1}, 0, 0});
  preview.set_transform(label, Transform{{0, 40}, {1, 1}, 0, 0});
  // The changed list is empty and the marks are spent, so the two overrides are all this frame has
  // to go on. One reaches a line through its parent, the other sits on the line itself.
  const auto items = frame({}, false, &preview);
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(line(ids(child)[0]).p0, (Vec2{150, 30}));
  // The gap follows its line: the centre at t = 0.5, mapped to the board.
  EXPECT_EQ(line(ids(label)[0]).gap_center, (Vec2{5, 40}));
  EXPECT_EQ(line(ids(label)[0]).gap_half_size, (Vec2{3, 2}));
  EXPECT_EQ(ids(other), other_before);
  // A preview that touches no line is an idle frame.
  runtime::PreviewState unrelated;
  // Spawning the entity touches the world, so the marks are cleared before the frame; otherwise it
  // might not count as idle.
  unrelated.set_transform(world.spawn(Transform{}), Transform{});
  world.dirty.clear();
  EXPECT_TRUE(frame({}, false, &unrelated).empty());
}

TEST_F(FrameFixture, ACyclicParentChainEnds) {
  const EntityId a = world.spawn(Transform{});
  const EntityId b = world.spawn(Transform{}, Parent{a});
  // The loop can only be closed afterwards, since b has to exist before it can be named as the
  // parent of a.
  world.insert(a, Parent{b}).value();
  const EntityId l = world.spawn(straight({0, 0}, {100, 0}));
  world.insert(l, binding::LineBinding{binding::LineBindingEnd{a}, std::nullopt}).value();
  frame({l});
  world.dirty.clear();
  EXPECT_EQ(frame({l}).size(), 1u);  // no change anywhere on the cycle: reused, and the walk ended
}

TEST_F(FrameFixture, GapListsCutStraightLinesOnly) {
  const EntityId cut = world.spawn(straight({0, 0}, {100, 0}, ArrowMode::Both));
  // The rectangle is given by its centre and half sizes: centre 50 with 10 to either side removes
  // x from 40 to 60.
  world.insert(cut, LineGapList{{LineGapRect{50, 0, 10, 10, 0}}}).value();
  const EntityId covered = world.spawn(straight({0, 50}, {100, 50}));
  // Half a width of 80 around x = 50 spans -30 to 130, more than the whole line, so nothing is
  // left to draw.
  world.insert(covered, LineGapList{{LineGapRect{50, 50, 80, 10, 0}}}).value();
  LineGeometry curve = straight({0, 100}, {100, 100});
  curve.ctrl1 = Vec2{30, 60};
  curve.ctrl2 = Vec2{70, 140};
  const EntityId curved = world.spawn(curve);
  world.insert(curved, LineGapList{{LineGapRect{50, 100, 10, 10, 0}}}).value();
  frame({cut, covered, curved});

  const auto pieces = ids(cut);
  ASSERT_EQ(pieces.size(), 2u);
  const auto& first = line(pieces[0]);
  const auto& second = line(pieces[1]);
  EXPECT_NEAR(first.p3.x, 40.0f, 1e-4f);
  EXPECT_NEAR(second.p0.x, 60.0f, 1e-4f);
  // Each piece keeps only the arrowhead at an original end; the edges of the gap get none.
  EXPECT_EQ(first.arrow_mode, ArrowMode::Start);
  EXPECT_EQ(second.arrow_mode, ArrowMode::End);
  // The second piece starts 60 along the uncut line. Passing that on as the offset lets a dash
  // pattern run on as if there were no gap, instead of starting again at the cut.
  EXPECT_NEAR(second.pattern_offset, 60.0f, 1e-4f);
  EXPECT_TRUE(ids(covered).empty());
  ASSERT_EQ(ids(curved).size(), 1u);
  EXPECT_EQ(line(ids(curved)[0]).kind, renderer::LineKind::Curved);
  // Two pieces of the cut line, none of the covered one, and the curve whole, because its gap list
  // is ignored.
  EXPECT_EQ(plugin.line_renderer()->lines().size(), 3u);
}

TEST_F(FrameFixture, TheVisiblePiecesOfASegment) {
  const std::vector<LineGapRect> two{{30, 0, 5, 5, 0}, {70, 0, 5, 5, 0}};
  // The gaps cover 25 to 35 and 65 to 75 on a length of 100. The result is what lies between them,
  // as fractions of the segment in order from its start.
  EXPECT_EQ(visible_pieces({0, 0}, {100, 0}, two),
            (std::vector<std::pair<float, float>>{{0.0f, 0.25f}, {0.35f, 0.65f}, {0.75f, 1.0f}}));
  // A rectangle beside the line and one along it (no extent across: kept only when inside).
  EXPECT_EQ(visible_pieces({0, 0}, {100, 0}, std::vector<LineGapRect>{{50, 30, 5, 5, 0}}),
            (std::vector<std::pair<float, float>>{{0.0f, 1.0f}}));
  // Turned by a quarter, a wide rectangle stands across the line at its narrow extent.
  const auto turned = visible_pieces({0, 0}, {100, 0}, std::vector<LineGapRect>{{50, 0, 40, 5, 1.5707964f}});
  // After the quarter turn the half size of 5 lies along the line, so the gap is 45 to 55 and the
  // first piece ends at 0.45. Without the rotation it would end at 0.1.
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_NEAR(turned[0].second, 0.45f, 1e-4f);
}

TEST_F(FrameFixture, DespawnedLinesGoOnTheNextWorkingFrame) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}));
  const EntityId b = world.spawn(straight({0, 50}, {100, 50}));
  frame({a, b});
  world.despawn(a).value();
  // The despawned entity is not in the list. Another line has to be listed, because an empty frame
  // does no work and would leave the old drawing in place.
  frame({b});
  EXPECT_EQ(plugin.lines_of(a), nullptr);
  EXPECT_EQ(plugin.line_renderer()->lines().size(), 1u);
}

TEST_F(FrameFixture, ALineChangedOutOfViewIsRedrawnWhenBackInView) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}), BoundingBox{{0, -1}, {100, 1}});
  const EntityId far = world.spawn(straight({0, 0}, {10, 0}), BoundingBox{{0, -1}, {10, 1}},
                                   Transform{{5000, 0}, {1, 1}, 0, 0});
  // The box, moved by the Transform to about x = 5000, lies far outside the camera's view around
  // 0, so the line is left out before anything is built for it.
  EXPECT_EQ(frame({a, far}).size(), 1u);  // far is culled and never built
  EXPECT_EQ(plugin.lines_of(far), nullptr);
  camera.centre_x = 5000;
  world.insert(a, straight({0, 0}, {100, 40})).value();
  // The new geometry is not built while a is out of view. The plugin has to forget the old line as
  // well, or it would later reuse a drawing that ends at y = 0.
  EXPECT_EQ(frame({a}).size(), 0u);
  EXPECT_EQ(plugin.lines_of(a), nullptr);  // its stale drawing went
  camera.centre_x = 0;
  // The entity is listed again without a further change. With no drawing to reuse, it is built
  // from the geometry as it stands now, ending at y = 40.
  ASSERT_EQ(frame({a}).size(), 1u);
  EXPECT_EQ(line(ids(a)[0]).p3, (Vec2{100, 40}));
}

}  // namespace
}  // namespace varkel_plugin_line_element::plugin

namespace varkel_plugin_line_element::plugin {
namespace {

using varkel_core::components::handles::HandleEditPreview;

// Previews of drags drawn before anything is committed.
struct PreviewFrame : FrameFixture {
  // Lives as long as the test, so an override stays in force from one frame to the next until it
  // is replaced or removed, as in a running drag.
  runtime::PreviewState preview;
  // Copies the lines, because the renderer's list may change with the next frame.
  std::vector<renderer::Line> drawn(EntityId e) const {
    std::vector<renderer::Line> out;
    for (const auto id : ids(e)) out.push_back(line(id));
    return out;
  }
  // Handle numbers used below: 2 is the middle of a straight line, 0x8000 is segment 0 of an
  // orthogonal route, and kLabelId is the gap label.
  void drag_handle(EntityId e, std::uint32_t handle, Vec2 at) {
    preview.set_custom(varkel_core::preview::kHandleEditPreviewKey, HandleEditPreview{e, handle, at});
  }
};

TEST_F(PreviewFrame, ABoundEndFollowsItsDraggedShapeAndMovesRigidlyWithIt) {
  const EntityId shape = world.spawn(Transform{{300, 0}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  const EntityId bound = world.spawn(straight({0, 0}, {250, 0}));
  world.insert(bound, binding::LineBinding{std::nullopt, binding::LineBindingEnd{shape}}).value();
  frame({bound});
  // The left side centre goes to (250, 100), about 269 from the line's free start. The bottom side
  // centre, (300, 50), is about 304 away, so the end stays on the left side.
  preview.set_transform(shape, Transform{{300, 100}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  EXPECT_EQ(drawn(bound)[0].p3, (Vec2{250, 100}));  // the left side centre, nearer than the bottom
  EXPECT_EQ(drawn(bound)[0].p0, (Vec2{0, 0}));

  // The line moved along with its target: drawn as stored, shifted.
  preview.set_transform(bound, Transform{{0, 100}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  EXPECT_EQ(drawn(bound)[0].p0, (Vec2{0, 100}));
  EXPECT_EQ(drawn(bound)[0].p3, (Vec2{250, 100}));
}

// The fixed target's placement is kept from frame to frame of a drag; it must not outlive a
// change of the target, even one written in place and recorded only as a mark, on a frame
// the plugin never saw.
TEST_F(PreviewFrame, AFixedTargetMovedBetweenDragFramesIsPlacedAnew) {
  const EntityId dragged = world.spawn(Transform{{0, 0}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  const EntityId fixed = world.spawn(Transform{{400, 0}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  const EntityId bound = world.spawn(straight({50, 0}, {350, 0}));
  // Both ends are bound, but only one target is dragged. The other, whose left side centre is at x
  // = 350, is the one whose placement can be kept between frames.
  world.insert(bound, binding::LineBinding{binding::LineBindingEnd{dragged}, binding::LineBindingEnd{fixed}}).value();
  frame({bound});
  preview.set_transform(dragged, Transform{{0, 10}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  EXPECT_EQ(drawn(bound)[0].p3, (Vec2{350, 0}));

  // Writing through get_mut bypasses insert, so the explicit mark is the record of the change.
  // Clearing the marks without a frame means that the next prepare gets neither a list nor a mark.
  world.get_mut<Transform>(fixed)->position = {400, 200};
  world.dirty.mark_component_changed<Transform>(fixed);
  world.dirty.clear();
  preview.set_transform(dragged, Transform{{0, 20}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  EXPECT_EQ(drawn(bound)[0].p3, (Vec2{350, 200}));

  // The same check with a replaced component instead of an edited one. The dragged shape moves
  // again as well, so the frame has a preview change to work on.
  world.insert(fixed, Transform{{400, -100}, {1, 1}, 0, 0}).value();
  world.dirty.clear();
  preview.set_transform(dragged, Transform{{0, 10}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  EXPECT_EQ(drawn(bound)[0].p3, (Vec2{350, -100}));
}

// The lines a drag reaches are kept from frame to frame; a line bound on a frame the plugin
// never saw, or another dragged shape, is reached all the same.
TEST_F(PreviewFrame, ALineBoundBetweenDragFramesAndAnotherDraggedShapeAreReached) {
  const EntityId a = world.spawn(Transform{{0, 0}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  const EntityId b = world.spawn(Transform{{0, 300}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  // The line starts on the left side centre of its target, 50 from the centre, and runs 200
  // further left, so that side stays the nearest one while the target moves a little in y.
  const auto bound_line = [&](EntityId target, Vec2 from) {
    const EntityId e = world.spawn(straight(from, {from.x - 200, from.y}));
    world.insert(e, binding::LineBinding{binding::LineBindingEnd{target}, std::nullopt}).value();
    return e;
  };
  const EntityId first = bound_line(a, {-50, 0});
  const EntityId on_b = bound_line(b, {-50, 300});
  frame({first, on_b});
  preview.set_transform(a, Transform{{0, 10}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  // The set of lines reached by dragging a was found on the frame before and does not hold this
  // one. The marks that would announce it are cleared before the plugin sees them.
  const EntityId second = bound_line(a, {-50, 0});
  world.dirty.clear();
  preview.set_transform(a, Transform{{0, 20}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  // Uses at(0), which throws for a line that was not drawn instead of reading past the end of an
  // empty list.
  for (const EntityId e : {first, second}) EXPECT_EQ(drawn(e).at(0).p0, (Vec2{-50, 20}));

  // The override of a stays in place, so the drag now holds two shapes. Lines kept for a alone
  // would leave the line on b at y = 300.
  preview.set_transform(b, Transform{{0, 330}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  EXPECT_EQ(drawn(on_b).at(0).p0, (Vec2{-50, 330}));
}

// A drag frame reads a line's records as the last one found them; a record the line gained
// between frames, on a frame the plugin never saw, is read all the same.
TEST_F(PreviewFrame, ARecordGainedBetweenDragFramesIsRead) {
  const EntityId shape = world.spawn(Transform{{0, 0}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  const EntityId bound = world.spawn(straight({-50, 0}, {-250, 0}));
  world.insert(bound, binding::LineBinding{binding::LineBindingEnd{shape}, std::nullopt}).value();
  frame({bound});
  preview.set_transform(shape, Transform{{0, 10}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  // Fixes the state before: a line without a gap record draws with a zero half size, so the (3, 2)
  // later can only come from the record added in between.
  EXPECT_EQ(drawn(bound).at(0).gap_half_size, (Vec2{0, 0}));
  world.insert(bound, LineGap{3, 2, std::nullopt, 0.5f, 0.0f}).value();
  world.insert(bound, LocalZ{4}).value();
  world.dirty.clear();
  preview.set_transform(shape, Transform{{0, 20}, {1, 1}, 0, 0});
  const auto items = frame({}, false, &preview);
  ASSERT_EQ(items.size(), 1u);
  // LocalZ 4 plus one. The order, the gap and the binding are checked on the same frame, because a
  // stale set of records could lose one of them while the others look right.
  EXPECT_EQ(items[0].sub_order, 5u);
  EXPECT_EQ(drawn(bound).at(0).p0, (Vec2{-50, 20}));
  EXPECT_EQ(drawn(bound).at(0).gap_half_size, (Vec2{3, 2}));
}

// A follow group dragged as the select tool drags it, every member with its override: the
// bound curve is not re-resolved (its controls stay) but drawn as stored, shifted.
TEST_F(PreviewFrame, AFollowGroupMovesRigidly) {
  using varkel_core::components::Follower;
  const EntityId leader = world.spawn(Transform{{0, 0}, {1, 1}, 0, 0});
  // The curve's stored ends match its named sides: the right side centre of a is (-100 + 20, 0)
  // and the bottom one of b is (100, 60 - 20), so resolving the ends afresh would not move them
  // either. The controls are what tells the two ways apart.
  const EntityId a = world.spawn(Transform{{-100, 0}, {1, 1}, 0, 0}, BoundingBox{{-20, -20}, {20, 20}},
                                 Follower{leader});
  const EntityId b = world.spawn(Transform{{100, 60}, {1, 1}, 0, 0}, BoundingBox{{-20, -20}, {20, 20}},
                                 Follower{leader});
  LineGeometry curve = straight({-80, 0}, {100, 40});
  curve.ctrl1 = Vec2{0, 0};
  curve.ctrl2 = Vec2{100, 0};
  const EntityId e = world.spawn(curve, Transform{{0, 0}, {1, 1}, 0, 0}, Follower{leader});
  world.insert(e, binding::LineBinding{binding::LineBindingEnd{a, binding::AutoCenter{}, binding::Side::Right},
                                       binding::LineBindingEnd{b, binding::AutoCenter{}, binding::Side::Bottom}})
      .value();
  frame({e});
  // A copy, because it has to survive the next frame.
  const renderer::Line before = drawn(e)[0];
  // The override is set on the line as well as on both targets and the leader. The world keeps its
  // transforms; only the copies are shifted by (40, -30).
  for (const EntityId member : {leader, a, b, e}) {
    Transform moved = *world.get<Transform>(member);
    moved.position.x += 40;
    moved.position.y -= 30;
    preview.set_transform(member, moved);
  }
  frame({}, false, &preview);
  const renderer::Line after = drawn(e)[0];
  const Vec2 shift{40, -30};
  EXPECT_EQ(after.p0, (Vec2{before.p0.x + shift.x, before.p0.y + shift.y}));
  // The controls must move by the same shift as the ends. If the curve were routed anew, the ends
  // could still agree while p1 and p2 changed its shape.
  EXPECT_EQ(after.p1, (Vec2{before.p1.x + shift.x, before.p1.y + shift.y}));
  EXPECT_EQ(after.p2, (Vec2{before.p2.x + shift.x, before.p2.y + shift.y}));
  EXPECT_EQ(after.p3, (Vec2{before.p3.x + shift.x, before.p3.y + shift.y}));
}

// A gap label goes with its line through the preview: one write, which the next frame finds
// in place, so a still pointer settles; a label placed by its parent alone drops its own.
TEST_F(PreviewFrame, AGapLabelIsPlacedThroughThePreviewOnce) {
  const EntityId shape = world.spawn(Transform{{300, 0}, {1, 1}, 0, 0}, BoundingBox{{-50, -50}, {50, 50}});
  const EntityId e = world.spawn(straight({0, 0}, {250, 0}));
  world.insert(e, binding::LineBinding{std::nullopt, binding::LineBindingEnd{shape}}).value();
  // Already at the middle of the stored line, (125, 0), so the first frame has nothing to write.
  // The scale of 2 is there to show that a write keeps it.
  const EntityId label = world.spawn(Transform{{125, 0}, {2, 2}, 0, 0}, Parent{e});
  world.insert(e, LineGap{3, 2, label, 0.5f, 0.0f}).value();
  frame({e, label});
  EXPECT_TRUE(writes.empty());

  preview.set_transform(shape, Transform{{300, 100}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].entity, label);
  ASSERT_TRUE(writes[0].transform);
  EXPECT_EQ(writes[0].transform->position, (Vec2{125, 50}));  // the middle of (0, 0)–(250, 100)
  EXPECT_EQ(writes[0].transform->scale, (Vec2{2, 2}));
  // Does what the host is expected to do with a write: store it as the label's override. The next
  // frame finds the label where it belongs and writes nothing, so the exchange ends after one
  // round.
  preview.set_transform(label, *writes[0].transform);
  frame({}, false, &preview);
  EXPECT_TRUE(writes.empty());

  world.insert(label, varkel_core::components::PreviewParentOnly{}).value();
  frame({}, false, &preview);
  ASSERT_EQ(writes.size(), 1u);
  // A write without a transform asks for the override to be removed. The label still has the one
  // set above, so there is something to drop.
  EXPECT_EQ(writes[0], (runtime::PreviewTransformWrite{label, std::nullopt}));
  // ...but not while the label itself is dragged.
  drag_handle(e, handle_ids::kLabelId, {60, 20});
  frame({}, false, &preview);
  EXPECT_TRUE(writes.empty());
}

TEST_F(PreviewFrame, AStraightMiddleDragDrawsTwoLinesThatSplitTheArrows) {
  const EntityId e = world.spawn(straight({0, 0}, {100, 0}, ArrowMode::Both));
  frame({e});
  drag_handle(e, 2, {50, 40});
  frame({}, false, &preview);
  const auto lines = drawn(e);
  ASSERT_EQ(lines.size(), 2u);
  // The pointer at (50, 40) becomes the joint: one line runs from the start to it and the other
  // from it to the stored end. Each takes the arrowhead at its outer end, so none appears at the
  // joint.
  EXPECT_EQ(lines[0].p0, (Vec2{0, 0}));
  EXPECT_EQ(lines[0].p3, (Vec2{50, 40}));
  EXPECT_EQ(lines[1].p3, (Vec2{100, 0}));
  EXPECT_EQ(lines[0].arrow_mode, ArrowMode::Start);
  EXPECT_EQ(lines[1].arrow_mode, ArrowMode::End);
  EXPECT_EQ(lines[0].pattern_spacing, 0.0f);
  // Released without a change: the select tool marks the line changed, and the record is drawn.
  preview.remove_custom(varkel_core::preview::kHandleEditPreviewKey);
  // No component differs from what is stored, so the mark and the listed entity are the only signs
  // that the two preview lines must give way to the single stored one.
  world.dirty.changed.insert(e);
  frame({e}, false, &preview);
  EXPECT_EQ(drawn(e).size(), 1u);
}

TEST_F(PreviewFrame, OrthogonalRoutesJogByTheStartAndKeepTheirPointsWithoutADrag) {
  PolylineGeometry route;
  // Three segments with corners at (100, 0) and (100, 100). The right side centre of the shape at
  // x = -10 is (0, 0), exactly where the route starts.
  route.points = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
  route.orthogonal = true;
  const EntityId shape = world.spawn(Transform{{-10, 0}, {1, 1}, 0, 0}, BoundingBox{{-10, -10}, {10, 10}});
  const EntityId e = world.spawn(route);
  world.insert(e, binding::LineBinding{binding::LineBindingEnd{shape, binding::AutoCenter{}, binding::Side::Right},
                                       std::nullopt})
      .value();
  frame({e});
  // The target moves, no handle is dragged: the stored route is drawn.
  preview.set_transform(shape, Transform{{-10, 30}, {1, 1}, 0, 0});
  frame({}, false, &preview);
  // Still three lines from the stored start, although the right side centre of the moved shape is
  // now (0, 30).
  ASSERT_EQ(drawn(e).size(), 3u);
  EXPECT_EQ(drawn(e)[0].p0, (Vec2{0, 0}));

  // Segment 0 dragged down by 20: a jog at the start, which stays.
  preview.clear_transforms();
  drag_handle(e, 0x8000, {50, 20});
  frame({}, false, &preview);
  const auto lines = drawn(e);
  // Segment 0 now lies at y = 20, but the start has to stay at the shape. A short leg from (0, 0)
  // to (0, 20) joins them, which makes four segments out of three.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].p0, (Vec2{0, 0}));
  EXPECT_EQ(lines[0].p3, (Vec2{0, 20}));
  EXPECT_EQ(lines[1].p3, (Vec2{100, 20}));
}

}  // namespace
}  // namespace varkel_plugin_line_element::plugin

namespace varkel_plugin_line_element::plugin {
namespace {

// The outline and handle dots of the one selected line.
struct OverlayFrame : PreviewFrame {
  // Layer 2 holds the overlay and layer 1 the lines, so the count leaves out the line items that
  // the same frame may return.
  std::size_t overlay_items(const std::vector<runtime::RenderItem>& items) const {
    return static_cast<std::size_t>(std::ranges::count_if(items, [](const auto& i) { return i.layer == 2; }));
  }
  // The selection lives in the preview, not in the world, so the frame runs with an empty changed
  // list and the overlay must react to the selection alone.
  std::vector<runtime::RenderItem> select(std::vector<EntityId> selection) {
    preview.selection = std::move(selection);
    return frame({}, false, &preview);
  }
};

TEST_F(OverlayFrame, NothingWithoutExactlyOneSelectableLine) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}));
  const EntityId b = world.spawn(straight({0, 50}, {100, 50}));
  PolylineGeometry border;
  border.points = {{0, 0}, {10, 10}};
  const EntityId derived = world.spawn(border, LineElementNoSelection{});
  frame({a, b, derived});
  // No selection, two lines, and one line marked LineElementNoSelection. The dots are checked as
  // well as the item, because they are kept in the plugin and could be left over from an earlier
  // selection.
  for (const auto& selection : {std::vector<EntityId>{}, std::vector<EntityId>{a, b}, std::vector<EntityId>{derived}}) {
    EXPECT_EQ(overlay_items(select(selection)), 0u);
    EXPECT_TRUE(plugin.handle_instances().empty());
  }
}

TEST_F(OverlayFrame, AStraightLineShowsTwoEndDotsAndAMiddleDot) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}), BoundingBox{{-1, -1}, {101, 1}});
  frame({a});
  const auto items = select({a});
  ASSERT_EQ(overlay_items(items), 1u);
  const auto overlay = *std::ranges::find_if(items, [](const auto& i) { return i.layer == 2; });
  // The key is unsigned, so -15 is converted modulo 2^64 and becomes a very large number. The cast
  // states the expected value the same way.
  EXPECT_EQ(overlay.batch_key, static_cast<std::uint64_t>(std::int64_t{-15}));
  EXPECT_EQ(overlay.bounds, (BoundingBox{{-1, -1}, {101, 1}}));
  EXPECT_EQ(items.size(), 2u);  // and the line itself, though this frame did not rebuild it
  const auto dots = plugin.handle_instances();
  ASSERT_EQ(dots.size(), 3u);
  // The order is fixed: start, end, then the middle. Other checks pick dots by index, and the
  // middle dot differs in radius and fill.
  EXPECT_EQ(dots[0].center, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(dots[1].center, (std::array<float, 2>{100, 0}));
  EXPECT_EQ(dots[2].center, (std::array<float, 2>{50, 0}));
  EXPECT_EQ(dots[0].radius, 8.0f);
  EXPECT_EQ(dots[0].border_width, 2.0f);
  EXPECT_EQ(dots[0].fill_color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(dots[2].radius, 6.0f);
  EXPECT_EQ(dots[2].fill_color, (std::array<float, 4>{0.05f, 0.6f, 1.0f, 1.0f}));
  EXPECT_EQ(plugin.overlay_renderer()->lines().size(), 1u);
  EXPECT_EQ(plugin.overlay_renderer()->lines()[0].thickness, 1.0f);
}

TEST_F(OverlayFrame, AStraightMiddleDragShowsTwoGuidesAndNoOutline) {
  const EntityId a = world.spawn(straight({0, 0}, {100, 0}), BoundingBox{{-1, -1}, {101, 1}});
  frame({a});
  drag_handle(a, 2, {50, 40});
  (void)select({a});
  const auto guides = plugin.overlay_renderer()->lines();
  // The guides replace the outline, which would otherwise be one line along the stored geometry.
  // They meet at the pointer.
  ASSERT_EQ(guides.size(), 2u);
  EXPECT_EQ(guides[0].p3, (Vec2{50, 40}));
  EXPECT_EQ(guides[1].p0, (Vec2{50, 40}));
  ASSERT_EQ(plugin.handle_instances().size(), 3u);
  // The middle dot follows the pointer to (50, 40) instead of staying at the stored midpoint, (50,
  // 0).
  EXPECT_EQ(plugin.handle_instances()[2].center, (std::array<float, 2>{50, 40}));
}

TEST_F(OverlayFrame, ABoundOrthogonalConnectorHasNoMiddleDotsOnItsEndLegs) {
  const EntityId s = world.spawn(Transform{{-10, 0}, {1, 1}, 0, 0}, BoundingBox{{-10, -10}, {10, 10}});
  const EntityId t = world.spawn(Transform{{210, 100}, {1, 1}, 0, 0}, BoundingBox{{-10, -10}, {10, 10}});
  PolylineGeometry route;
  // The first and last legs end at bound shapes: the right side centre of s is (0, 0) and the left
  // one of t is (200, 100).
  route.points = {{0, 0}, {100, 0}, {100, 100}, {200, 100}};
  route.orthogonal = true;
  const EntityId e = world.spawn(route);
  world.insert(e, binding::LineBinding{binding::LineBindingEnd{s, binding::AutoCenter{}, binding::Side::Right},
                                       binding::LineBindingEnd{t, binding::AutoCenter{}, binding::Side::Left}})
      .value();
  frame({e});
  (void)select({e});
  const auto dots = plugin.handle_instances();
  // Two end dots and one middle dot, on the leg from (100, 0) to (100, 100), whose midpoint is
  // (100, 50). The two corners get no dots either.
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0].center, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(dots[1].center, (std::array<float, 2>{200, 100}));
  EXPECT_EQ(dots[2].center, (std::array<float, 2>{100, 50}));
  EXPECT_EQ(dots[2].radius, 6.0f);
}

TEST_F(OverlayFrame, SeventeenDotsGrowTheHandleBuffer) {
  // The points step 20 in x and alternate between 0 and 20 in y, so neighbouring segments never
  // lie on one straight line.
  const auto zigzag = [](std::size_t n) {
    PolylineGeometry p;
    for (std::size_t i = 0; i < n; ++i) p.points.push_back({static_cast<float>(i) * 20.0f, (i % 2) * 20.0f});
    return p;
  };
  const EntityId e = world.spawn(zigzag(8));
  frame({e});
  (void)select({e});
  // A polyline that is not orthogonal has a dot on each point and one in the middle of each
  // segment: 8 + 7 = 15, which fits the capacity of 16.
  EXPECT_EQ(plugin.handle_instances().size(), 15u);
  EXPECT_EQ(plugin.handle_capacity(), 16u);
  world.insert(e, zigzag(9)).value();
  frame({e}, false, &preview);
  // Nine points give 9 + 8 = 17 dots, one more than fits. The buffer grows to just the number
  // needed, not to twice its size. The selection is still in the preview, so listing the changed
  // line is enough to refresh the dots.
  EXPECT_EQ(plugin.handle_instances().size(), 17u);
  EXPECT_EQ(plugin.handle_capacity(), 17u);
}

}  // namespace
}  // namespace varkel_plugin_line_element::plugin
