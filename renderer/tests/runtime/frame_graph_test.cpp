#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <varkel_renderer/runtime/item_order.hpp>
#include <varkel_renderer/runtime/render_graph.hpp>

#include "runtime_fixture.hpp"

namespace varkel_renderer::runtime::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST(FrameBuild, NoContextBuildsNothingAndTheFirstBuildWithOneGathersEverything) {
  Board board;
  const EntityId a = spawn_rect(board.world, 0, 0, 10, 10);
  const EntityId b = spawn_rect(board.world, 5000, 0, 10, 10);  // far out of view
  (void)board.world.spawn(BoundingBox{{0, 0}, {5, 5}});           // owned by no plugin

  EXPECT_TRUE(board.runtime.build_frame(board.world, board.camera, nullptr, board.preview, 1.0f).batches.empty());
  EXPECT_THAT(board.plugin->prepares, IsEmpty());
  EXPECT_EQ(board.runtime.frame_count(), 0u);

  const RenderFrame first = board.frame();
  ASSERT_EQ(board.plugin->prepares.size(), 1u);
  EXPECT_THAT(board.plugin->prepares[0].entities, UnorderedElementsAre(a, b));
  EXPECT_TRUE(board.plugin->prepares[0].full_regather);
  EXPECT_THAT(drawn_entities(first), ElementsAre(a));  // culled to the view

  // Nothing changed: nothing is prepared, and the graph is reused without batching.
  const RenderFrame second = board.frame();
  EXPECT_EQ(board.plugin->prepares.size(), 1u);
  EXPECT_TRUE(board.runtime.last_build().graph_reused);
  EXPECT_TRUE(board.runtime.last_build().list_incremental);
  EXPECT_FALSE(board.runtime.last_build().spatial_rebuilt);
  EXPECT_THAT(drawn_entities(second), ElementsAre(a));
}

TEST(FrameBuild, OneMovedEntityIsTheOnlyOnePreparedAndTheIndexIsUpdatedInPlace) {
  Board board;
  std::vector<EntityId> grid;
  for (int i = 0; i < 20; ++i) grid.push_back(spawn_rect(board.world, -300.0f + i * 20.0f, 0, 10, 10));
  const EntityId child = board.world.spawn(TestRect{}, BoundingBox{{0, 0}, {4, 4}}, Transform{},
                                           Parent{grid[3]});
  (void)board.frame();
  const std::size_t before = board.plugin->prepares.size();
  ASSERT_TRUE(board.world.patch<Transform>(grid[3], [](Transform& t) { t.position.y = 50.0f; }));
  const RenderFrame moved = board.frame();
  // The moved entity and the child that moves with it.
  EXPECT_THAT(board.prepared_since(before), ElementsAre(grid[3], child));
  EXPECT_FALSE(board.runtime.last_build().spatial_rebuilt);
  EXPECT_EQ(board.runtime.last_build().spatial_updates, 2u);
  EXPECT_FALSE(board.runtime.last_build().graph_reused);
  for (const RenderBatch& batch : moved.batches)
    for (const RenderItem& item : batch.items)
      if (item.entity == grid[3]) {
        EXPECT_EQ(item.bounds.min.y, 50.0f);
      }
}

TEST(FrameBuild, UnderAStillCameraAMoveOutOfViewAndBackPatchesTheVisibleSetAndTheOrderedList) {
  Board board;
  std::vector<EntityId> grid;
  for (int i = 0; i < 20; ++i) grid.push_back(spawn_rect(board.world, -300.0f + i * 20.0f, 0, 10, 10));
  const EntityId child = board.world.spawn(TestRect{}, BoundingBox{{0, 0}, {4, 4}}, Transform{{2, 2}, {1, 1}, 0},
                                           Parent{grid[3]});
  const RenderFrame start = board.frame();
  const auto fresh_build = [&] {
    RenderRuntime fresh;
    fresh.register_plugin(std::make_unique<TestRectPlugin>(nullptr));
    PreviewState preview;
    return drawn_entities(fresh.build_frame(board.world, board.camera, &board.context, preview, 1.0f));
  };

  ASSERT_TRUE(board.world.patch<Transform>(grid[3], [](Transform& t) { t.position.x = 5000.0f; }));
  const RenderFrame away = board.frame();
  EXPECT_TRUE(board.runtime.last_build().visible_incremental);
  EXPECT_TRUE(board.runtime.last_build().list_incremental);
  EXPECT_EQ(board.runtime.last_build().items_placed, 0u);  // both only left the list
  EXPECT_EQ(drawn_entities(away).size(), drawn_entities(start).size() - 2);
  EXPECT_THAT(drawn_entities(away), ::testing::Not(::testing::Contains(child)));
  EXPECT_EQ(drawn_entities(away), fresh_build());

  ASSERT_TRUE(board.world.patch<Transform>(grid[3], [](Transform& t) { t.position.x = -250.0f; }));
  const RenderFrame back = board.frame();
  EXPECT_TRUE(board.runtime.last_build().visible_incremental);
  EXPECT_EQ(board.runtime.last_build().items_placed, 2u);  // the parent and its child, nothing else
  EXPECT_EQ(drawn_entities(back), fresh_build());
  EXPECT_EQ(drawn_entities(back).size(), drawn_entities(start).size());

  (void)board.frame();
  EXPECT_EQ(board.runtime.last_build().items_placed, 0u);
  EXPECT_TRUE(board.runtime.last_build().graph_reused);

  board.camera.centre_x = 10.0f;
  (void)board.frame();
  EXPECT_FALSE(board.runtime.last_build().visible_incremental);  // a camera move queries the index
  EXPECT_EQ(drawn_entities(board.frame()), fresh_build());
}

TEST(FrameBuild, APanWithoutZoomPreparesNothingAndShowsWhatCameIntoView) {
  Board board;
  const EntityId here = spawn_rect(board.world, 0, 0, 10, 10);
  const EntityId there = spawn_rect(board.world, 2000, 0, 10, 10);
  const EntityId pinned = board.world.spawn(TestRect{}, BoundingBox{{0, 0}, {10, 10}},
                                            Transform{{2010, 20}, {1, 1}, 0}, varkel_core::components::FixedScreenSize{});
  (void)board.frame();
  const std::size_t before = board.plugin->prepares.size();
  board.camera.centre_x = 2000.0f;
  const RenderFrame panned = board.frame();
  EXPECT_THAT(board.prepared_since(before), IsEmpty());
  EXPECT_THAT(drawn_entities(panned), UnorderedElementsAre(there, pinned));
  (void)here;

  // A zoom changes the scale: the fixed-size entity is prepared again, and only it.
  board.camera.zoom = 2.0f;
  (void)board.frame();
  EXPECT_THAT(board.prepared_since(before), ElementsAre(pinned));

  // A plugin that re-gathers on camera changes and has nothing else to do is prepared with
  // its visible entities.
  board.plugin->camera_regather = true;
  board.camera.centre_x = 2005.0f;
  const std::size_t regather_before = board.plugin->prepares.size();
  (void)board.frame();
  EXPECT_THAT(board.prepared_since(regather_before), UnorderedElementsAre(there, pinned));
}

// A camera move that changes no item keeps the ordered list as it was: nothing is placed
// again, and the frame is what a build from scratch makes. Here the rectangles' plugin is
// handed its visible entities again and gives the same items, and a plugin that owns
// nothing is prepared and, having nothing, drops what it never had. An entity that does
// change on the same move is still placed.
TEST(FrameBuild, ACameraMoveThatChangesNoItemPlacesNoneAgain) {
  Board board;
  board.plugin->camera_regather = true;
  (void)board.add_kit({.id = "empty-kit", .needs_marker = true, .camera_regather = true, .clear_on_empty = true});
  std::vector<EntityId> rects;
  for (int i = 0; i < 20; ++i) rects.push_back(spawn_rect(board.world, 30.0f * i - 300.0f, 0, 20, 20));
  (void)board.frame();
  const std::size_t before = board.plugin->prepares.size();

  board.camera.centre_x = 5.0f;
  const RenderFrame panned = board.frame();
  EXPECT_THAT(board.prepared_since(before), ::testing::SizeIs(rects.size()));
  EXPECT_TRUE(board.runtime.last_build().list_incremental);
  EXPECT_EQ(board.runtime.last_build().items_placed, 0u);
  EXPECT_EQ(describe(panned), describe(board.rebuilt()));

  ASSERT_TRUE(board.world.patch<Transform>(rects[3], [](Transform& t) { t.position.y = 40.0f; }));
  board.camera.centre_x = 10.0f;
  const RenderFrame moved = board.frame();
  EXPECT_EQ(board.runtime.last_build().items_placed, 1u);
  EXPECT_EQ(describe(moved), describe(board.rebuilt()));
}

TEST(FrameBuild, TouchingTheVisibleEdgeCountsAsVisible) {
  Board board;  // the view is x in [-400, 400], y in [-300, 300]
  const EntityId touching = spawn_rect(board.world, 400.0f, 0, 10, 10);
  (void)spawn_rect(board.world, 400.5f, 0, 10, 10);
  const EntityId corner = spawn_rect(board.world, -410.0f, -310.0f, 10, 10);
  EXPECT_THAT(drawn_entities(board.frame()), UnorderedElementsAre(touching, corner));
}

TEST(FrameBuild, ADespawnedEntityLeavesTheFrameAndEachOwnerHearsOfItOnce) {
  Board board;
  auto second = std::make_unique<TestRectPlugin>(nullptr, "test.rect.second");
  TestRectPlugin* other = second.get();
  board.runtime.register_plugin(std::move(second));
  const EntityId keep = spawn_rect(board.world, 0, 0, 10, 10);
  const EntityId gone = spawn_rect(board.world, 20, 0, 10, 10);
  (void)board.frame();
  const std::size_t first_before = board.plugin->prepares.size(), other_before = other->prepares.size();

  ASSERT_TRUE(board.world.despawn(gone));
  const RenderFrame after = board.frame();
  EXPECT_THAT(drawn_entities(after), ElementsAre(keep, keep));
  EXPECT_THAT(board.prepared_since(first_before), ElementsAre(gone));
  ASSERT_EQ(other->prepares.size(), other_before + 1);
  EXPECT_THAT(other->prepares.back().entities, ElementsAre(gone));

  (void)board.frame();
  EXPECT_EQ(board.plugin->prepares.size(), first_before + 1);
  EXPECT_EQ(other->prepares.size(), other_before + 1);
  EXPECT_FALSE(board.runtime.plugin_entities("test.rect")->contains(gone));
}

TEST(FrameBuild, APluginThatClearsOnEmptyLosesItsItemsWhenItHasNothing) {
  Board board;
  board.plugin->clear_on_empty = true;
  board.plugin->continuous = true;
  const EntityId only = spawn_rect(board.world, 0, 0, 10, 10);
  EXPECT_THAT(drawn_entities(board.frame()), ElementsAre(only));
  // Moved out of view: prepared, but not drawn.
  ASSERT_TRUE(board.world.patch<Transform>(only, [](Transform& t) { t.position.x = 9000.0f; }));
  EXPECT_THAT(drawn_entities(board.frame()), IsEmpty());
  // The continuous plugin has no visible entity left and produces nothing: its cached
  // items go, so the next build finds the cache empty and gathers everything again.
  (void)board.frame();
  board.camera.centre_x = 9000.0f;
  EXPECT_THAT(drawn_entities(board.frame()), ElementsAre(only));
  EXPECT_TRUE(board.plugin->prepares.back().full_regather);
}

// ---- ordering ----

TEST(ItemOrder, ZIndexZOrderParentsAndForeground) {
  VoskWorld world;
  PreviewState preview;
  const auto order = [&](EntityId e, const PreviewState* p = nullptr) {
    return render_item_order_with_preview(world, e, p);
  };
  const EntityId bare = world.spawn_empty();
  EXPECT_EQ(order(bare), (ItemOrder{0, 1, 0}));

  const EntityId parent = world.spawn(ZIndex{5, 0}, ZOrder{7});
  const EntityId own = world.spawn(ZIndex{-3, 2}, ZOrder{9});
  EXPECT_EQ(order(own), (ItemOrder{9, 2, -3}));
  // A child takes its parent's z and layer and the parent's ZOrder, never its own.
  const EntityId child = world.spawn(ZIndex{1, 1}, ZOrder{2}, Parent{parent});
  EXPECT_EQ(order(child), (ItemOrder{7, 0, 5}));
  // A layer marker keeps the child's own z and layer.
  const EntityId marked = world.spawn(ZIndex{1, 2}, Parent{parent}, varkel_core::components::OverlayLayer{});
  EXPECT_EQ(order(marked), (ItemOrder{7, 2, 1}));

  // The nearest ZOrder 32 levels up is found; 33 levels up it is not.
  EntityId top = world.spawn(ZOrder{11});
  EntityId at = top;
  for (int depth = 1; depth <= 33; ++depth) {
    at = world.spawn(Parent{at});
    if (depth == 32) {
      EXPECT_EQ(order(at).order, 11u);
    }
  }
  EXPECT_EQ(order(at).order, 0u);

  // Foreground lifts the entity and its descendants, saturating.
  const EntityId high = world.spawn(ZIndex{2'147'483'000, 1});
  const EntityId under_high = world.spawn(Parent{high});
  preview.add_foreground_entity(high);
  EXPECT_EQ(order(high, &preview), (ItemOrder{std::numeric_limits<std::uint32_t>::max(), 1, 2'147'483'647}));
  EXPECT_EQ(order(under_high, &preview).z, 2'147'483'647);
  preview.add_foreground_entity(own);
  EXPECT_EQ(order(own, &preview), (ItemOrder{std::numeric_limits<std::uint32_t>::max(), 2, 999'997}));
  EXPECT_EQ(item_z(ItemOrder{3, 1, -1}), -(std::int64_t{1} << 32) + 3);

  // A parent cycle ends the foreground walk.
  const EntityId loop_a = world.spawn_empty();
  const EntityId loop_b = world.spawn(Parent{loop_a});
  ASSERT_TRUE(world.insert(loop_a, Parent{loop_b}));
  EXPECT_EQ(order(loop_a, &preview).order, 0u);
}

TEST(FrameBuild, ItemsAreOrderedByLayerZOrderAndKey) {
  Board board;
  // Inserted in reverse of the expected drawing order.
  const EntityId overlay = spawn_rect(board.world, 0, 0, 5, 5);
  ASSERT_TRUE(board.world.insert(overlay, ZIndex{-100, 2}));
  const EntityId top = spawn_rect(board.world, 0, 0, 5, 5);
  ASSERT_TRUE(board.world.insert(top, ZIndex{3, 1}));
  const EntityId later = spawn_rect(board.world, 0, 0, 5, 5);
  ASSERT_TRUE(board.world.insert(later, ZOrder{2}));
  const EntityId tie_b = spawn_rect(board.world, 0, 0, 5, 5);
  const EntityId tie_a = spawn_rect(board.world, 0, 0, 5, 5);
  const EntityId back = spawn_rect(board.world, 0, 0, 5, 5);
  ASSERT_TRUE(board.world.insert(back, ZIndex{50, 0}));
  const std::vector<EntityId> expected{back, std::min(tie_a, tie_b), std::max(tie_a, tie_b), later, top, overlay};
  EXPECT_EQ(drawn_entities(board.frame()), expected);

  // A z change alone reorders without preparing the others.
  const std::size_t before = board.plugin->prepares.size();
  ASSERT_TRUE(board.world.insert(top, ZIndex{-1, 1}));
  const std::vector<EntityId> reordered{back, top, std::min(tie_a, tie_b), std::max(tie_a, tie_b), later, overlay};
  EXPECT_EQ(drawn_entities(board.frame()), reordered);
  EXPECT_THAT(board.prepared_since(before), ElementsAre(top));
}

// ---- what an incremental build draws is what a build from scratch draws ----

// The (pass, z, layer) of a plugin's items in drawing order.
std::vector<std::tuple<std::uint64_t, std::int64_t, int>> items_of(const RenderFrame& frame, std::string_view plugin) {
  std::vector<std::tuple<std::uint64_t, std::int64_t, int>> out;
  for (const RenderBatch& batch : frame.batches)
    for (const RenderItem& i : batch.items)
      if (i.plugin_id == plugin) out.emplace_back(i.pass, i.z, i.layer);
  return out;
}

TEST(FrameBuild, ItemsThatTheOrderDoesNotCoverKeepThePluginsZAndLayerInEveryBuild) {
  Board board;
  // As the overlay makes them: a pass-1 item after z index 0 and a pass-2 item on the
  // overlay layer, from a plugin that answers no to uses_z_order.
  (void)board.add_kit({.id = "test.flat", .z_order = false, .z = 4294967294, .layer = 1, .overlay_item = true});
  // A back-layer item of a plugin that does use the order.
  (void)board.add_kit({.id = "test.back", .z = -7, .layer = 0});
  const EntityId raised = spawn_rect(board.world, 0, 0, 50, 50);
  ASSERT_TRUE(board.world.insert(raised, ZIndex{5, 2}));
  ASSERT_TRUE(board.world.insert(raised, ZOrder{3}));
  using Item = std::tuple<std::uint64_t, std::int64_t, int>;
  const std::vector<Item> flat{{1, 4294967294, 1}, {2, 4294967295, 2}};
  const std::vector<Item> back{{1, -7, 0}};

  const RenderFrame first = board.frame();
  EXPECT_EQ(describe(first), describe(board.rebuilt()));
  EXPECT_EQ(items_of(first, "test.flat"), flat);
  EXPECT_EQ(items_of(first, "test.back"), back);
  // The rectangle's own item is ordered by the entity.
  EXPECT_THAT(items_of(first, "test.rect"), ElementsAre(Item{0, (std::int64_t{5} << 32) + 3, 2}));

  // Prepared again in an incremental build, and then reordered.
  ASSERT_TRUE(board.world.patch<Transform>(raised, [](Transform& t) { t.position.x = 10.0f; }));
  const RenderFrame moved = board.frame();
  EXPECT_EQ(describe(moved), describe(board.rebuilt()));
  EXPECT_EQ(items_of(moved, "test.flat"), flat);
  EXPECT_EQ(items_of(moved, "test.back"), back);
  ASSERT_TRUE(board.world.insert(raised, ZIndex{-2, 1}));
  const RenderFrame reordered = board.frame();
  EXPECT_EQ(describe(reordered), describe(board.rebuilt()));
  EXPECT_EQ(items_of(reordered, "test.flat"), flat);
}

TEST(FrameBuild, AnEntityIsDrawnWhereverItsItemsReachWhileItsBoxIsOutOfView) {
  Board board;  // the view is x in [-400, 400], y in [-300, 300]
  KitPlugin* shadow = board.add_kit({.id = "test.shadow", .grow_max = {300, 0}});
  // Its box ends at x -650; its shadow reaches to -350.
  const EntityId cast = spawn_rect(board.world, -700, 0, 50, 50);
  const EntityId other = spawn_rect(board.world, 0, 0, 10, 10);
  const auto steps = std::vector<std::pair<const char*, std::function<void()>>>{
      {"the first build", [] {}},
      {"nothing changed", [] {}},
      {"another entity moved", [&] { (void)board.world.patch<Transform>(other, [](Transform& t) { t.position.y = 5; }); }},
      {"a pan that keeps the shadow in view", [&] { board.camera.centre_x = 40.0f; }},
      {"a pan that takes it out", [&] { board.camera.centre_x = 200.0f; }},
      {"a pan that brings it back", [&] { board.camera.centre_x = -100.0f; }},
      {"the entity moved further out", [&] {
         (void)board.world.patch<Transform>(cast, [](Transform& t) { t.position.x = -800.0f; });
       }},
  };
  for (const auto& [what, change] : steps) {
    change();
    const RenderFrame frame = board.frame();
    EXPECT_EQ(describe(frame), describe(board.rebuilt())) << what;
  }
  // Its reach was found without preparing it again after the first build.
  EXPECT_EQ(std::ranges::count(shadow->prepared, cast), 2);
}

TEST(FrameBuild, AForegroundChangeReachesEntitiesOutOfViewAndHoldsAfterAPan) {
  Board board;
  (void)board.add_kit({.id = "test.shadow", .grow_max = {300, 0}});
  (void)spawn_rect(board.world, 0, 0, 50, 50);
  const EntityId far = spawn_rect(board.world, 3000, 0, 50, 50);
  const EntityId child = board.world.spawn(TestRect{}, BoundingBox{{0, 0}, {5, 5}}, Transform{}, Parent{far});
  const EntityId reaching = spawn_rect(board.world, -700, 0, 50, 50);  // only its shadow is in view
  (void)board.frame();
  const auto lifted = [&](const RenderFrame& frame, EntityId entity) {
    bool any = false;
    for (const RenderBatch& batch : frame.batches)
      for (const RenderItem& i : batch.items)
        if (i.entity == entity) {
          any = true;
          if ((i.z >> 32) != kForegroundZLift) return false;
        }
    return any;
  };

  board.preview.add_foreground_entity(far);
  board.preview.add_foreground_entity(reaching);
  RenderFrame frame = board.frame();
  EXPECT_EQ(describe(frame), describe(board.rebuilt())) << "foreground set";
  EXPECT_TRUE(lifted(frame, reaching));

  board.camera.centre_x = 3000.0f;
  frame = board.frame();
  EXPECT_EQ(describe(frame), describe(board.rebuilt())) << "panned to the far entity";
  EXPECT_TRUE(lifted(frame, far));
  EXPECT_TRUE(lifted(frame, child));

  // Left out of the foreground without the preview saying so, while out of view again.
  board.camera.centre_x = 0.0f;
  (void)board.frame();
  board.preview.foreground.erase(far);
  frame = board.frame();
  EXPECT_EQ(describe(frame), describe(board.rebuilt())) << "foreground left";
  board.camera.centre_x = 3000.0f;
  frame = board.frame();
  EXPECT_EQ(describe(frame), describe(board.rebuilt())) << "panned back";
  EXPECT_FALSE(lifted(frame, far));
}

// ---- batching ----

RenderItem item(std::uint32_t entity, std::string_view plugin, std::uint64_t key, BoundingBox bounds,
                std::int64_t z = 0, std::uint8_t layer = 1) {
  return RenderItem{EntityId{entity, 1}, plugin, key, 0, bounds, z, 0, layer};
}

std::vector<std::string> shape(const RenderGraph& graph) {
  std::vector<std::string> out;
  for (const RenderBatch& batch : graph) {
    std::string text(batch.plugin_id);
    for (const RenderItem& i : batch.items) text += ":" + std::to_string(i.entity.index);
    out.push_back(text);
  }
  return out;
}

TEST(Batching, JoinsAcrossOtherPluginsOnlyWhereNothingOverlaps) {
  const BoundingBox left{{0, 0}, {10, 10}}, right{{100, 0}, {110, 10}}, middle{{50, 0}, {60, 10}};
  const BoundingBox over_right{{105, 5}, {120, 20}}, spanning{{5, 0}, {105, 10}};
  struct Case {
    const char* name;
    std::vector<RenderItem> items;
    std::vector<std::string> batches;
  };
  const std::vector<Case> cases{
      {"same plugin and key share a batch", {item(1, "a", 0, left, 1), item(2, "a", 0, right, 2)}, {"a:1:2"}},
      {"another key opens a batch", {item(1, "a", 0, left, 1), item(2, "a", 7, right, 2)}, {"a:1", "a:2"}},
      {"an item of another plugin in between that does not overlap",
       {item(1, "a", 0, left, 1), item(2, "b", 0, middle, 2), item(3, "a", 0, right, 3)},
       {"a:1:3", "b:2"}},
      {"an item in between that overlaps the later item but not the earlier batch",
       {item(1, "a", 0, left, 1), item(2, "b", 0, over_right, 2), item(3, "a", 0, right, 3)},
       {"b:2", "a:1:3"}},
      {"an item in between that overlaps both",
       {item(1, "a", 0, left, 1), item(2, "b", 0, spanning, 2), item(3, "a", 0, right, 3)},
       {"a:1", "b:2", "a:3"}},
      {"an item in between that touches the later item's side",
       {item(1, "a", 0, left, 1), item(2, "b", 0, BoundingBox{{90, 0}, {100, 10}}, 2), item(3, "a", 0, right, 3)},
       {"b:2", "a:1:3"}},
      {"items in between whose boxes together span both but none overlaps",
       {item(1, "a", 0, left, 1), item(2, "b", 0, BoundingBox{{12, 0}, {20, 10}}, 2),
        item(3, "b", 0, BoundingBox{{40, 0}, {60, 10}}, 3), item(4, "b", 0, BoundingBox{{90, 0}, {98, 10}}, 4),
        item(5, "a", 0, right, 5)},
       {"a:1:5", "b:2:3:4"}},
      {"an item in between with a side not a number overlaps nothing",
       {item(1, "a", 0, left, 1), item(2, "b", 0, BoundingBox{{std::nanf(""), 0}, {60, 10}}, 2),
        item(3, "a", 0, right, 3)},
       {"a:1:3", "b:2"}},
      {"layers never share a batch",
       {item(1, "a", 0, left, 1, 2), item(2, "a", 0, right, 1, 1)},
       {"a:2", "a:1"}},
      {"equal z is ordered by entity key", {item(9, "a", 0, left), item(4, "a", 0, right)}, {"a:4:9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(build_render_graph(c.items)), c.batches) << c.name;
}

TEST(Batching, GraphKeyIgnoresItemOrderButNotContent) {
  const std::vector<RenderItem> items{item(1, "a", 0, {{0, 0}, {1, 1}}), item(2, "b", 3, {{2, 2}, {3, 3}})};
  const std::vector<RenderItem> reversed{items[1], items[0]};
  EXPECT_EQ(graph_key(items), graph_key(reversed));
  std::vector<RenderItem> moved = items;
  moved[0].bounds.max.x = 1.5f;
  EXPECT_NE(graph_key(items), graph_key(moved));
}

TEST(Batching, FilterGraphKeepsOverlayItemsExactlyWhenKeeping) {
  const RenderGraph graph = build_render_graph(
      {item(1, "a", 0, {{0, 0}, {1, 1}}), item(2, "a", 0, {{5, 5}, {6, 6}}), item(3, "o", 0, {}, 0, 2)});
  const EntitySet set{EntityId{1, 1}};
  EXPECT_EQ(shape(filter_graph(graph, set, true)), (std::vector<std::string>{"a:1", "o:3"}));
  EXPECT_EQ(shape(filter_graph(graph, set, false)), (std::vector<std::string>{"a:2"}));
  EXPECT_EQ(shape(filter_graph(graph, EntitySet{}, true)), (std::vector<std::string>{"o:3"}));
  RenderFrame frame;
  frame.batches = graph;
  frame.draw_calls = 4;
  const RenderFrame moving = moving_elements_graph(frame, EntitySet{EntityId{2, 1}, EntityId{3, 1}});
  EXPECT_EQ(shape(moving.batches), (std::vector<std::string>{"a:2"}));
  EXPECT_EQ(moving.draw_calls, 0u);
}

// A plugin that places an entity it does not own through the preview, as a line places its
// label; the placement reaches the preview only after every plugin's turn.
struct PlacingPlugin final : RenderPlugin {
  EntityId target;
  std::optional<Transform> placement;
  bool seen_mid_frame = false;
  [[nodiscard]] std::string_view id() const override { return "placing"; }
  [[nodiscard]] bool requires_continuous_update() const override { return true; }
  void init(const gpu::GpuContext& /*context*/) override {}
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/, PrepareContext& context,
               std::vector<RenderItem>& /*out*/) override {
    seen_mid_frame = seen_mid_frame || context.preview->transforms.contains(target);
    context.preview_writes.push_back({target, placement});
  }
};

TEST(FrameBuild, PreviewPlacementsOfPluginsApplyAfterTheGatherAndAskForAFrame) {
  Board board;
  const EntityId label = spawn_rect(board.world, 0, 0, 10, 10);
  auto owned = std::make_unique<PlacingPlugin>();
  PlacingPlugin& placing = *owned;
  placing.target = label;
  placing.placement = Transform{{5, 5}, {1, 1}, 0};
  board.runtime.register_plugin(std::move(owned));
  (void)board.frame();
  EXPECT_FALSE(placing.seen_mid_frame);
  EXPECT_EQ(board.preview.get_transform(label), placing.placement);
  EXPECT_TRUE(board.preview.dirty);
  placing.placement.reset();
  (void)board.frame();
  EXPECT_FALSE(board.preview.get_transform(label));
}

}  // namespace
}  // namespace varkel_renderer::runtime::testing
