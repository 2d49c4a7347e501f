/*
 * Pins what RenderPlugin does for a plugin that leaves its optional methods alone. SilentPlugin
 * lets calls to those methods reach the base class, so the first test reads the defaults directly.
 * MinimalPlugin overrides render as well, which lets the second test follow the default
 * render_item into the batch it passes on. Both tests give the back end no GPU context, so the
 * calls they make must work without a device.
 */
#include <varkel_renderer/runtime/plugin.hpp>

#include <gtest/gtest.h>

namespace varkel_renderer::runtime {
namespace {

// Provides only what every plugin must; records the batches it is asked to render.
class MinimalPlugin final : public RenderPlugin {
 public:
  std::string_view id() const override { return "minimal"; }
  std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld&, std::span<const EntityId>, PrepareContext&,
               std::vector<RenderItem>&) override {}
  void render(backend::RenderBackend&, const RenderBatch& batch, RenderContext& context) override {
    // Keeps a copy, so the test can look at the batch after render_item has returned.
    rendered.push_back(batch);
    // The context refers to the caller's counter, so this increment shows up in the test's local
    // draw_calls.
    ++context.draw_calls;
  }
  std::vector<RenderBatch> rendered;
};

// Overrides nothing beyond the required operations.
class SilentPlugin final : public RenderPlugin {
 public:
  std::string_view id() const override { return "silent"; }
  std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld&, std::span<const EntityId>, PrepareContext&,
               std::vector<RenderItem>&) override {}
};

TEST(RenderPlugin, DefaultsDrawNothingAndBlockNothing) {
  SilentPlugin plugin;
  varkel_core::world::VoskWorld world;
  const EntityId entity = world.spawn_empty();
  // The comparison is of whole vectors, so the order of the back ends counts as well.
  EXPECT_EQ(plugin.supported_backends(), (std::vector{gpu::Backend::WebGPU, gpu::Backend::WebGL2}));
  EXPECT_FALSE(plugin.needs_world_update_on_viewport_change());
  EXPECT_TRUE(plugin.is_ready(world));
  // Nothing done out of nothing to do goes together with being ready, so a plugin without assets
  // does not hold up the board.
  EXPECT_EQ(plugin.readiness_progress(world), (Progress{0, 0}));
  EXPECT_TRUE(plugin.assets_settled(world));
  EXPECT_FALSE(plugin.prefers_drag_snapshot(world, entity));
  EXPECT_FALSE(plugin.set_background_color({1.0, 1.0, 1.0, 1.0}));
  EXPECT_FALSE(plugin.configure_needs_full_rebuild());
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_FALSE(plugin.requires_continuous_update());
  EXPECT_TRUE(plugin.continuous_entities().empty());
  EXPECT_EQ(plugin.continuous_update_delay_ms(), std::nullopt);
  EXPECT_FALSE(plugin.regather_on_camera_change());
  // The set passed in is not empty, so the empty result is the default's answer and not an echo of
  // its input.
  EXPECT_TRUE(plugin.entities_for_camera_change(world, EntitySet{entity}, camera::Camera{}).empty());
  EXPECT_TRUE(plugin.regather_on_preview_change());
  EXPECT_TRUE(plugin.uses_z_order());
  EXPECT_FALSE(plugin.owns_entity(world, entity));
  EXPECT_FALSE(plugin.renders_live_when_remote_locked(world, entity));
  EXPECT_FALSE(plugin.transform_requires_full_render(world, entity));
  EXPECT_FALSE(plugin.clear_cache_on_empty());
  EXPECT_TRUE(plugin.updates_visible_set_on_camera_change());
  EXPECT_TRUE(plugin.contributes_to_export_bounds());

  // The drawing operations record nothing.
  backend::WgpuBackend backend;
  // Must be declared before the context and outlive it, because the context holds a reference to
  // it. It stays 0 only if none of the three calls below counts a draw.
  std::uint32_t draw_calls = 0;
  const PreviewState preview;
  RenderContext context{{}, camera::Camera{}, draw_calls, 8, 8, preview, {}, 1.0f};
  plugin.render(backend, RenderBatch{}, context);
  plugin.render_item(backend, RenderItem{}, context);
  plugin.render_overlays(backend, context);
  EXPECT_EQ(draw_calls, 0u);
}

TEST(RenderPlugin, RenderItemRendersABatchOfThatOneItem) {
  MinimalPlugin plugin;
  backend::WgpuBackend backend;
  std::uint32_t draw_calls = 0;
  const PreviewState preview;
  RenderContext context{{}, camera::Camera{}, draw_calls, 8, 8, preview, {}, 1.0f};
  // The z value is 5 * 2^32 + 7 = 21474836487, which does not fit in 32 bits; a copy narrowed on
  // the way into the batch would arrive as 7 and fail the comparison.
  const RenderItem item{EntityId{3, 1}, "minimal", 42, 2, {{1.0f, 2.0f}, {3.0f, 4.0f}},
                        (std::int64_t{5} << 32) + 7, 9, 2};
  // MinimalPlugin does not override this, so the base version runs, wraps the item in a batch and
  // calls the overridden render.
  plugin.render_item(backend, item, context);
  ASSERT_EQ(plugin.rendered.size(), 1u);
  const RenderBatch& batch = plugin.rendered[0];
  ASSERT_EQ(batch.items.size(), 1u);
  // The batch must carry the item's own ordering and grouping values, since render receives them
  // at batch level.
  EXPECT_EQ(batch.items[0].entity, item.entity);
  EXPECT_EQ(batch.plugin_id, "minimal");
  EXPECT_EQ(batch.z, item.z);
  EXPECT_EQ(batch.batch_key, 42u);
  EXPECT_EQ(batch.pass, 2u);
  EXPECT_EQ(batch.sub_order, 9u);
  EXPECT_EQ(batch.layer, 2u);
  // The single count comes from MinimalPlugin's render; render_item adds none of its own.
  EXPECT_EQ(draw_calls, 1u);
}

}  // namespace
}  // namespace varkel_renderer::runtime
