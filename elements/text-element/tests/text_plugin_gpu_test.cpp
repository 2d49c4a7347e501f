// The text plugin's frame build on the GPU with the generated Roboto faces: a move rewrites
// transform entries only, children turn about their parent's centre, runs keep a non-uniform
// scale only when marked, renderers switch at 50 pixels per em, and the order of items.
#include <varkel_plugin_text_element/render_plugin.hpp>

#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "generated_atlases.hpp"

namespace varkel_plugin_text_element::text_plugin {
namespace {

using components::PreserveNonUniformTextScale;
using components::TextContent;
using font_config::FontKey;
using font_config::FontVariant;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_utils::net::local_tasks::LocalTaskSet;

const FontKey kRoboto{"roboto", FontVariant::Regular};

Transform placed(Vec2 position, Vec2 scale = {1, 1}, float rotation = 0.0f) {
  Transform t;
  t.position = position;
  t.scale = scale;
  t.rotation = rotation;
  return t;
}

// Plays the host for one plugin: SetUp provides the regular face in both forms, frame runs a
// single prepare, and the tests then read the renderers' tables instead of pixels. The clock is
// declared before the plugin because members are built in declaration order and the plugin is
// constructed from it.
struct TextPluginFrame : ::testing::Test {
  varkel_renderer::gpu::GpuContext context = varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu());
  // The plugin's loads are spawned here and never run: the faces are put in by hand.
  LocalTaskSet tasks;
  varkel_base::clock::ManualClock clock;
  TextElementPlugin plugin{clock};
  VoskWorld world;
  // World (0, 0) at the top-left corner of an 800 x 600 view.
  varkel_renderer::camera::Camera camera{800, 600, 400, 300, 1.0f};

  void SetUp() override {
    {
      // The task set has to be entered while init runs, since that is where the plugin's loads are
      // spawned. The inner block leaves it again before the checks.
      const auto entered = tasks.enter();
      plugin.init(context);
    }
    ASSERT_NE(plugin.sdf_renderer(), nullptr);
    ASSERT_NE(plugin.vector_renderer(), nullptr);
    // Static, so the atlases are generated once per process and shared by the tests of this
    // fixture.
    static const auto sdf = testing::generated_sdf("roboto-regular");
    static const auto vector = testing::generated_vector("roboto-regular");
    auto& fonts = *plugin.font_loading().font_manager;
    static const auto catalogue = testing::generated_catalogue();
    fonts.config = catalogue;
    fonts.store_sdf("roboto", FontVariant::Regular, sdf);
    fonts.store_vector("roboto", FontVariant::Regular, vector);
  }

  // One frame: the host's list in, the items out; the frame's changes are then spent. A
  // full rebuild takes its candidates from `visible`.
  std::vector<runtime::RenderItem> frame(std::vector<EntityId> handed_in, bool full = false,
                                         const runtime::EntitySet* visible = nullptr) {
    // With `full` unset, the candidates are the handed-in runs together with those the plugin
    // finds through the world's change marks.
    runtime::PrepareContext prepare;
    prepare.gpu = &context;
    prepare.camera = camera;
    prepare.full_regather = full;
    prepare.visible = visible;
    std::vector<runtime::RenderItem> items;
    {
      const auto entered = tasks.enter();
      plugin.prepare(world, handed_in, prepare, items);
    }
    world.dirty.clear();
    return items;
  }

  template <class Renderer>
  static text_tables::ElementTransform entry(const Renderer& renderer, EntityId run) {
    // Looks the run up by its entity bits. Slot 0 stands for no entry, and the check on it does
    // not stop the test. The entry is returned by value, so a test can keep it and compare it
    // after later frames.
    const auto& tables = renderer.tables();
    const auto table = tables.slots().table();
    const std::uint32_t slot = tables.slots().slot_of(run.to_bits());
    EXPECT_NE(slot, 0u);
    return slot < table.size() ? table[slot] : text_tables::ElementTransform{};
  }
};

TEST_F(TextPluginFrame, ADragRewritesOnlyTransformEntries) {
  const EntityId still = world.spawn(placed({50, 50}), TextContent::make("Still", 20.0f));
  const EntityId run = world.spawn(placed({100, 100}), TextContent::make("Drag", 20.0f));
  frame({still, run}, true);
  ASSERT_EQ(plugin.mode_of(run), TextRenderMode::SignedDistance);
  const auto& sdf = *plugin.sdf_renderer();
  // Taken by value, so that the comparisons below are against the geometry of the first frame and
  // not against the table itself.
  const auto vertices = sdf.tables().faces().at(kRoboto).vertices;
  ASSERT_FALSE(vertices.empty());
  const auto still_entry = entry(sdf, still);
  const std::uint64_t layouts = plugin.layouts();

  for (const Vec2 to : {Vec2{250, 180}, Vec2{260, 190}}) {
    ASSERT_TRUE(world.patch<Transform>(run, [&](Transform& t) { t.position = to; }));
    // Nothing is handed in: the moved run is found through its changed Transform alone, and the
    // run that stayed put yields no item.
    const auto items = frame({});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].entity, run);
    EXPECT_EQ(plugin.layouts(), layouts);
    // The position lives in the transform entry, not in the vertices, so a move leaves the glyph
    // geometry as it was and needs no new layout.
    EXPECT_FALSE(sdf.tables().items_changed);
    EXPECT_EQ(sdf.tables().faces().at(kRoboto).vertices, vertices);
    EXPECT_EQ(entry(sdf, run).offset, (std::array{to.x, to.y}));
    EXPECT_EQ(entry(sdf, still), still_entry);
    EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
  }
  // A new colour is new geometry.
  ASSERT_TRUE(world.patch<TextContent>(run, [](TextContent& t) { t.color = {1, 0, 0, 1}; }));
  // Unlike a move, a content change is handed in by the host here. The colour is part of the
  // vertices, so the run is laid out once more.
  frame({run});
  EXPECT_EQ(plugin.layouts(), layouts + 1);
  EXPECT_NE(sdf.tables().faces().at(kRoboto).vertices, vertices);
}

TEST_F(TextPluginFrame, AChildOfATurnedParentTurnsAboutTheParentsCentre) {
  const EntityId parent = world.spawn(placed({100, 100}, {1, 1}, std::numbers::pi_v<float> / 2.0f),
                                      BoundingBox{{0, 0}, {40, 20}});
  const EntityId child = world.spawn(placed({30, 10}), Parent{parent}, TextContent::make("Child", 16.0f));
  frame({child}, true);
  const std::uint64_t layouts = plugin.layouts();
  // At 16 units and zoom 1 the run is far below 50 pixels, so its entry is in the signed-distance
  // tables.
  const auto placed_entry = entry(*plugin.sdf_renderer(), child);
  // (30, 10) lies 10 right of the centre (20, 10); a quarter turn puts it 10 below.
  EXPECT_NEAR(placed_entry.offset[0], 120.0f, 1e-4f);
  EXPECT_NEAR(placed_entry.offset[1], 120.0f, 1e-4f);
  // The entry holds the negated world rotation.
  EXPECT_NEAR(placed_entry.rotation, -std::numbers::pi_v<float> / 2.0f, 1e-6f);
  EXPECT_EQ(placed_entry.pivot, (std::array{0.0f, 0.0f}));

  // Turning the parent back moves the child through its entry alone.
  ASSERT_TRUE(world.patch<Transform>(parent, [](Transform& t) { t.rotation = 0.0f; }));
  // The child itself has not changed and is not handed in; it is reached through its parent.
  frame({});
  const auto turned_back = entry(*plugin.sdf_renderer(), child);
  // Without a turn the child sits at the sum of the two positions: 100 + 30 and 100 + 10.
  EXPECT_NEAR(turned_back.offset[0], 130.0f, 1e-4f);
  EXPECT_NEAR(turned_back.offset[1], 110.0f, 1e-4f);
  EXPECT_EQ(plugin.layouts(), layouts);
}

TEST_F(TextPluginFrame, ANonUniformScaleIsKeptOnlyWithTheMarker) {
  const EntityId plain = world.spawn(placed({100, 100}, {2, 1}), TextContent::make("Plain", 16.0f));
  const EntityId marked =
      world.spawn(placed({100, 200}, {2, 1}), TextContent::make("Marked", 16.0f), PreserveNonUniformTextScale{});
  // Even the stretched axis gives only 2 × 16 = 32 pixels, so both runs are drawn from the
  // distance field and can be looked up there.
  frame({plain, marked}, true);
  EXPECT_EQ(entry(*plugin.sdf_renderer(), plain).scale, (std::array{1.0f, 1.0f}));
  EXPECT_EQ(entry(*plugin.sdf_renderer(), marked).scale, (std::array{2.0f, 1.0f}));
}

TEST_F(TextPluginFrame, TheRendererSwitchesAtFiftyPixelsPerEm) {
  // Close to the view's centre at (400, 300), so the run stays in view at each zoom tried.
  const EntityId run = world.spawn(placed({380, 300}), TextContent::make("Size", 40.0f));
  struct Case {
    float zoom;
    TextRenderMode mode;
  };
  // On screen the em measures 48, 50, 48 and 52 pixels, which crosses the threshold in both
  // directions and also lands exactly on it.
  for (const auto& [zoom, mode] : {Case{1.2f, TextRenderMode::SignedDistance}, Case{1.25f, TextRenderMode::Vector},
                                   Case{1.2f, TextRenderMode::SignedDistance}, Case{1.3f, TextRenderMode::Vector}}) {
    // Read before the frame, which updates the mode. On the first pass the run has no mode yet, so
    // no switch may be reported.
    const auto before = plugin.mode_of(run);
    camera.zoom = zoom;
    const auto switching = plugin.entities_for_camera_change(world, {}, camera);
    // The host is told of the run exactly when the zoom carries it across the threshold.
    EXPECT_EQ(!switching.empty(), before.has_value() && *before != mode) << zoom;
    frame({run});
    EXPECT_EQ(plugin.mode_of(run), mode) << zoom;
    // A run's geometry is in one renderer's tables at a time. If the old ranges stayed behind
    // after a switch, the text would be drawn twice.
    const bool in_vector = plugin.vector_renderer()->tables().ranges(run.to_bits()) != nullptr;
    EXPECT_EQ(in_vector, mode == TextRenderMode::Vector) << zoom;
    EXPECT_EQ(plugin.sdf_renderer()->tables().ranges(run.to_bits()) != nullptr, !in_vector) << zoom;
  }
}

TEST_F(TextPluginFrame, ItemsComeInCandidateOrderOnARebuildElseByEntity) {
  std::vector<EntityId> runs;
  for (int i = 0; i < 5; ++i) {
    runs.push_back(world.spawn(placed({10, 30.0f + 20.0f * i}), TextContent::make("Run", 12.0f)));
  }
  const runtime::EntitySet visible(runs.begin(), runs.end());
  // Copied from the set itself, so the expected order is whatever order the set iterates in, not
  // the order of spawning.
  std::vector<EntityId> candidate_order(visible.begin(), visible.end());
  const auto entities_of = [](const std::vector<runtime::RenderItem>& items) {
    std::vector<EntityId> out;
    for (const auto& item : items) out.push_back(item.entity);
    return out;
  };
  // The handed-in list is empty, so the five items can only have come from the visible set.
  EXPECT_EQ(entities_of(frame({}, true, &visible)), candidate_order);

  // Handed in backwards and twice, with a run reached again through its moved parent.
  ASSERT_TRUE(world.insert(runs[1], Parent{runs[3]}));
  ASSERT_TRUE(world.patch<Transform>(runs[3], [](Transform& t) { t.position.x += 1.0f; }));
  // The repeated run gives a single item, and the result is sorted by entity. The run at index 2
  // neither changed nor was handed in, so it is absent.
  const auto items = frame({runs[4], runs[3], runs[0], runs[4]});
  EXPECT_EQ(entities_of(items), (std::vector{runs[0], runs[1], runs[3], runs[4]}));
}

TEST_F(TextPluginFrame, ARunWithoutBothAtlasesWaitsWithItsItem) {
  const EntityId run = world.spawn(placed({10, 40}), TextContent::make("Bold", 20.0f));
  ASSERT_TRUE(world.patch<TextContent>(run, [](TextContent& t) { t.bold = true; }));
  // Only the signed-distance form of the bold face is stored. At 20 pixels that is the form the
  // run would use, yet it gets no mode until the vector form is there too.
  plugin.font_loading().font_manager->store_sdf("roboto", FontVariant::Bold, testing::generated_sdf("roboto-bold"));
  const auto items = frame({run}, true);
  EXPECT_EQ(items.size(), 1u);
  EXPECT_FALSE(plugin.mode_of(run));
  EXPECT_TRUE(plugin.font_loading().font_waiters.contains(FontKey{"roboto", FontVariant::Bold}));
  // While a run waits for its face the plugin asks for further frames, so the run can be picked up
  // without another change to the world.
  EXPECT_TRUE(plugin.requires_continuous_update());
}

}  // namespace
}  // namespace varkel_plugin_text_element::text_plugin
