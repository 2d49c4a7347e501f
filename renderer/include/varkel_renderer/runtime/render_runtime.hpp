#pragma once
// The render plugins of one board and the incremental frame build: each frame it finds
// the visible entities, asks each plugin to prepare only what changed, orders and batches
// the items, and reuses the previous graph when nothing in it changed. It also draws a
// graph into a texture frame in one pass.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/spatial/index.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/backend.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_context.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_renderer/runtime/render_cache.hpp>
#include <varkel_renderer/runtime/render_graph.hpp>
#include <varkel_renderer/runtime/render_item.hpp>
#include <varkel_renderer/runtime/shared_camera.hpp>

namespace varkel_renderer::runtime {

using varkel_core::world::VoskWorld;

// The plugin's list of back ends holds the kind.
[[nodiscard]] bool supports_backend(const RenderPlugin& plugin, gpu::Backend kind);

// What the last build did, for tests and benchmarks.
struct BuildStats {
  std::size_t prepare_calls = 0;
  std::size_t prepared_entities = 0;  // summed over the prepare calls
  bool full_regather = false;
  bool spatial_rebuilt = false;
  std::size_t spatial_updates = 0;  // entities removed and placed again
  bool visible_incremental = false;  // only the entities placed again were looked at
  bool list_incremental = false;
  std::size_t items_placed = 0;  // items (re)inserted into the ordered item list
  bool graph_reused = false;
};

class RenderRuntime {
 public:
  // A plugin whose id is registered already replaces the earlier one in its place, and
  // the earlier one's cached items are dropped.
  void register_plugin(std::unique_ptr<RenderPlugin> plugin);
  [[nodiscard]] std::span<const std::unique_ptr<RenderPlugin>> plugins() const { return plugins_; }
  [[nodiscard]] RenderPlugin* plugin(std::string_view id) const;

  // Without a context: the default frame, and nothing changes. The world is taken for
  // writing only because its queries need it.
  [[nodiscard]] RenderFrame build_frame(VoskWorld& world, const camera::Camera& camera, const gpu::GpuContext* gpu,
                                        PreviewState& preview, float scale_factor);

  // Draws recorded at the start of a pass, before its batches (the drag cache's background).
  using FirstDraws = std::function<void(WGPURenderPassEncoder)>;
  // One pass into the frame (clearing it when the frame has a clear pending): the first
  // draws, every batch by its plugin, the scissor reset to the whole target before each,
  // then each plugin's overlays when asked. The frame's draw-call counter after the pass.
  std::uint32_t render_into_frame_opts(backend::RenderBackend& backend, backend::TextureFrame& frame,
                                       std::span<const RenderBatch> batches, float scale_factor,
                                       const camera::Camera& camera, const PreviewState& preview,
                                       bool draw_overlays, const FirstDraws& first_draws = {});

  // Points the shared camera uniform and every plugin's camera at the camera, for a pass
  // drawn with another view (the drag snapshot); nothing without a context. The next
  // frame build compares its camera with the last one it built, not with this one.
  void override_render_cameras(const camera::Camera& camera, const gpu::GpuContext* gpu);
  // Some plugin prefers the entity drawn from the drag snapshot.
  [[nodiscard]] bool prefers_drag_snapshot(const VoskWorld& world, EntityId entity) const;
  // Every plugin's continuous entities, in plugin order.
  [[nodiscard]] std::vector<EntityId> continuous_entities() const;
  void set_drag_restrict(std::optional<EntitySet> restriction) { drag_restrict_ = std::move(restriction); }
  // The union of the world boxes of the entities owned by plugins that frame exported
  // content; none when there is none.
  [[nodiscard]] std::optional<BoundingBox> compute_export_bounds(const VoskWorld& world) const;

  // The plugin's items are gathered again, and its world update runs, at its next turn.
  void force_plugin(std::string_view plugin_id);
  [[nodiscard]] bool forced(std::string_view plugin_id) const { return forced_plugins_.contains(plugin_id); }
  [[nodiscard]] bool has_forced() const { return !forced_plugins_.empty(); }
  [[nodiscard]] bool has_pending() const { return !pending_.empty(); }
  // The entities the build found the plugin to own; none before it examined any.
  [[nodiscard]] const EntitySet* plugin_entities(std::string_view plugin_id) const;
  [[nodiscard]] const BuildStats& last_build() const { return stats_; }
  [[nodiscard]] std::uint64_t frame_count() const { return frame_count_; }

 private:
  struct Gathering;
  void gather_plugin(RenderPlugin& plugin, VoskWorld& world, Gathering& g);
  void refresh_children(VoskWorld& world, bool rebuild);
  // The entities removed from the index or placed again; none when it was rebuilt.
  [[nodiscard]] std::vector<EntityId> refresh_spatial(VoskWorld& world, std::span<const EntityId> despawned);
  [[nodiscard]] EntitySet visible_set(VoskWorld& world, const BoundingBox& rect) const;
  void refresh_visible(VoskWorld& world, bool requery, std::span<const EntityId> placed, Gathering& g);
  [[nodiscard]] std::vector<EntityId> descendants(std::span<const EntityId> roots) const;
  // The plugin's entities drawn this frame as far as is known before it prepares: those in
  // the visible set and those whose cached items reach into the view.
  [[nodiscard]] std::vector<EntityId> relevant_owned(std::string_view plugin_id) const;
  // The union of the entity's cached items' bounds, where `drawn_` holds it; none without
  // an item that meets anything.
  [[nodiscard]] std::optional<BoundingBox> drawn_box(EntityId entity) const;
  // Whether some cached item of the entity meets the rectangle.
  [[nodiscard]] bool reaches(EntityId entity, const BoundingBox& rect) const;
  // The entity's place in `reaching_` decided again from its cached items.
  void note_reach(EntityId entity, const BoundingBox& rect);
  void requery_reaching(const BoundingBox& rect);
  // The entities whose items' order may differ from the one they were placed in the list
  // with: their own or an ancestor's z, order, parent link or layer changed, or they or an
  // ancestor entered or left the preview's foreground.
  [[nodiscard]] EntitySet order_changes(VoskWorld& world, const PreviewState& preview, const Gathering& g);
  void apply_item_order(VoskWorld& world, const PreviewState& preview, std::span<RenderItem> items) const;
  void update_items(VoskWorld& world, const PreviewState& preview, bool full_regather, const Gathering& g);

  std::vector<std::unique_ptr<RenderPlugin>> plugins_;
  boost::unordered_flat_map<std::string_view, std::size_t> index_;

  varkel_core::spatial::index::SpatialIndex spatial_;
  ChildIndex children_;
  std::vector<EntityId> pending_;
  EntitySet visible_;
  bool visible_valid_ = false;
  // In drawing order (batch_order_before), with the graph key of exactly these items.
  std::vector<RenderItem> items_list_;
  GraphKey items_key_;
  bool items_list_valid_ = false;
  std::optional<std::pair<GraphKey, RenderGraph>> graph_cache_;
  RenderCache render_cache_;
  PluginEntityCache plugin_entities_;
  boost::unordered_flat_set<std::string_view> forced_plugins_;
  // Each entity at the union of the bounds of its cached items, so that an entity is drawn
  // wherever its items reach (strokes, shadows, overflowing text), not only where its box is.
  varkel_core::spatial::index::SpatialIndex drawn_;
  // The entities outside the visible set that a cached item of theirs draws into the view.
  EntitySet reaching_;
  // The last build's entities that were relevant only through their cached items.
  EntitySet extra_relevant_;
  // The preview's foreground set as the last build ordered the items by.
  EntitySet foreground_;
  std::uint64_t frame_count_ = 0;
  std::optional<SharedCameraResources> shared_camera_;
  std::optional<camera::Camera> last_camera_;
  std::optional<EntitySet> drag_restrict_;
  BuildStats stats_;
};

}  // namespace varkel_renderer::runtime
