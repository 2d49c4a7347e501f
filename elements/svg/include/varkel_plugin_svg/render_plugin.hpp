#pragma once
// The render plugin "svg": loads icon atlases the first time anything names them, turns
// every entity with an SvgIconSource and a Transform into one instance of the analytic
// renderer, batched per atlas, draws the icon tool's preview, and says whether the atlases
// it was asked to preload have settled.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_plugin_svg/atlas.hpp>
#include <varkel_plugin_svg/fetch.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_plugin_svg/renderers/stroke.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_svg::plugin {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

struct AtlasLoading {};
struct AtlasReady {
  SvgAtlas atlas;
  std::optional<renderers::stroke::StrokeAtlasGpu> gpu;
  bool build_skipped = false;
};
struct AtlasFailed {
  std::string message;
};
using AtlasState = std::variant<AtlasLoading, AtlasReady, AtlasFailed>;

// Starts one atlas load that ends with a push onto one of the queues.
using Fetch = std::function<void(std::string url, LoadedQueue loaded, FailedQueue failed)>;

// The first batch key of an atlas's icons: equal URLs, equal keys.
[[nodiscard]] std::uint64_t atlas_batch_key(std::string_view url);

class SvgPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Loads through the asset fetcher on the thread's local task set unless told otherwise;
  // with no task set current, the atlas fails at once.
  explicit SvgPlugin(Fetch fetch = {});

  [[nodiscard]] std::string_view id() const override { return "svg"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void begin_frame() override;
  void preload(const VoskWorld& world, std::span<const EntityId> entities) override;
  void init_world(VoskWorld& world) override;
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  // Settled: every atlas of the first preload is ready or has failed.
  [[nodiscard]] bool is_ready(const VoskWorld& world) const override;
  // (settled, total) over the first preload's atlases.
  [[nodiscard]] varkel_renderer::runtime::Progress readiness_progress(const VoskWorld& world) const override;
  [[nodiscard]] bool prefers_drag_snapshot(const VoskWorld& world, EntityId entity) const override;
  // {"preloadAtlas": URL} loads that atlas without making readiness wait for it.
  void configure(const varkel_base::json::Json& config) override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return stats_; }
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override { return 0.0; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;
  void render_overlays(varkel_renderer::backend::RenderBackend& backend,
                       varkel_renderer::runtime::RenderContext& context) override;

  void request_atlas(std::string_view url);
  // The atlas's GPU data, built once; false when it is not ready or was skipped.
  bool ensure_stroke_gpu(const varkel_renderer::gpu::GpuContext& context, std::string_view url);

  // For tests and benchmarks.
  [[nodiscard]] const LoadedQueue& loaded_queue() const { return loaded_; }
  [[nodiscard]] const FailedQueue& failed_queue() const { return failed_; }
  [[nodiscard]] const AtlasState* atlas_state(std::string_view url) const;
  [[nodiscard]] const std::pair<std::string, renderers::stroke::StrokeIconInstance>* instance(EntityId entity) const;
  [[nodiscard]] renderers::stroke::StrokeRenderer* renderer() { return renderer_ ? &*renderer_ : nullptr; }

 private:
  [[nodiscard]] static bool world_has_icons(const VoskWorld& world);
  [[nodiscard]] const AtlasReady* system_emoji_ready() const;
  void answer_emoji_request(VoskWorld& world);
  void set_emoji_status(EmojiAtlasStatus status) const;
  void remove_icon(EntityId entity) { instances_.erase(entity); }
  [[nodiscard]] renderers::stroke::StrokeAtlasGpu* atlas_gpu(std::string_view url);

  Fetch fetch_;
  std::map<std::string, AtlasState, std::less<>> atlases_;
  LoadedQueue loaded_ = std::make_shared<LoadedQueue::element_type>();
  FailedQueue failed_ = std::make_shared<FailedQueue::element_type>();
  std::map<std::string, std::vector<EntityId>, std::less<>> waiting_;
  boost::unordered_flat_map<EntityId, std::pair<std::string, renderers::stroke::StrokeIconInstance>,
                            std::hash<EntityId>>
      instances_;
  std::set<std::string, std::less<>> preload_urls_;
  bool preload_requested_ = false;
  bool preload_stored_ = false;
  std::vector<std::string> just_loaded_;
  bool emoji_names_published_ = false;
  std::vector<std::shared_ptr<EmojiAtlasStatus>> emoji_requests_;
  std::array<std::uint32_t, 2> stats_{};
  std::optional<renderers::stroke::StrokeRenderer> renderer_;
  std::optional<renderers::stroke::CameraGroup> camera_;
  varkel_gpu::Buffer preview_instance_;
  std::vector<renderers::stroke::StrokeIconInstance> batch_;
};

}  // namespace varkel_plugin_svg::plugin
