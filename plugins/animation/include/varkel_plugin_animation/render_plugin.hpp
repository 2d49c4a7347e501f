#pragma once
// The render plugin "animation": fetches each element's Lottie file once per path, parses and
// bakes it on the kept worker threads, advances the playhead of every visible playing element
// at its target rate, culls, and draws every visible element as one instanced quad, one draw
// per run of elements showing the same composition.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_animation/components.hpp>
#include <varkel_plugin_animation/fetch.hpp>
#include <varkel_plugin_animation/lottie/model.hpp>
#include <varkel_plugin_animation/renderer_sdf/bake.hpp>
#include <varkel_plugin_animation/renderer_sdf/pipeline.hpp>
#include <varkel_plugin_animation/renderer_sdf/upload.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_animation::plugin {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// Starts one fetch that ends with an append to one of the queues.
using Fetch = std::function<void(std::string file_path, fetch::PendingQueue pending, fetch::FailedQueue failed)>;

// One element's playback, kept while the element is visited.
struct EntityAnimationState {
  std::string file_path;
  float frame = 0.0f;  // playhead, in composition frames
  float speed = 1.0f;
  float target_fps = 60.0f;  // at least 1
  float accumulator = 0.0f;  // seconds since the last step
  bool playing = true;
  bool looping = true;
  // The record a non-looping playback reached its end under: it neither steps nor asks for
  // frames until the record changes.
  std::optional<components::Animation> finished;
};

// A file whose text did not parse: asked for again once the board clock reaches `retry_at_ms`.
struct ParseRetry {
  double retry_at_ms = 0.0;
  double delay_ms = 0.0;
};

// A bake made on a worker, handed back through a single-threaded queue as fetches are.
struct Baked {
  std::string path;
  std::expected<renderer_sdf::BakedComposition, renderer_sdf::BakeError> baked;
};
using BakedQueue = std::shared_ptr<std::vector<Baked>>;

inline constexpr double kFirstParseRetryMs = 5000.0;
inline constexpr double kLastParseRetryMs = 300000.0;

class AnimationPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Fetches through the asset fetcher on the thread's local task set unless told otherwise.
  // The clock is the board's and outlives the plugin.
  explicit AnimationPlugin(const varkel_base::clock::Clock& clock, Fetch fetch = {});

  [[nodiscard]] std::string_view id() const override { return "animation"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  // {"tabVisible": bool} and {"windowFocused": bool}: playback advances only while both hold.
  // {"followClock": true}: each playing element shows the frame its playhead reaches after the
  // clock's time of playback, so that a clock standing at a moment shows that moment.
  void configure(const varkel_base::json::Json& config) override;
  // (visible elements, animation elements) of the last prepare.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override;
  [[nodiscard]] std::vector<varkel_renderer::runtime::Omission> omissions(const VoskWorld& world) const override;
  // The bytes of every baked composition the board holds: within the board's budget.
  [[nodiscard]] std::size_t baked_bytes() const;
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] std::vector<EntityId> continuous_entities() const override { return continuous_entities_; }
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override;
  [[nodiscard]] bool is_ready(const VoskWorld& world) const override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  // A fetch is under way, a fetched file waits to be taken, or a bake waits, runs or waits to
  // be uploaded; a failed path is not pending.
  [[nodiscard]] bool has_pending_work() const {
    return !pending_->empty() || !in_flight_.empty() || baking_ || !bake_queue_.empty() || !baked_->empty();
  }
  [[nodiscard]] const lottie::Composition* composition(std::string_view file_path) const;
  [[nodiscard]] const renderer_sdf::SdfCompositionGpu* composition_gpu(std::string_view file_path) const;
  [[nodiscard]] const EntityAnimationState* playback(EntityId entity) const;
  // The instances of the last prepare that show the file.
  [[nodiscard]] const std::vector<renderer_sdf::SdfAnimationInstance>* instances(std::string_view file_path) const;
  [[nodiscard]] std::uint32_t playing_count() const { return playing_; }
  // Whether playheads advance: the board's tab is shown and its window focused.
  [[nodiscard]] bool active() const { return tab_visible_ && window_focused_; }
  [[nodiscard]] const renderer_sdf::SdfPipeline* renderer() const { return renderer_ ? &*renderer_ : nullptr; }

 private:
  struct Placed {
    EntityId entity;
    float x = 0.0f, y = 0.0f, frame = 0.0f, w = 0.0f, h = 0.0f, rotation = 0.0f;
  };
  struct Group {
    std::string path;
    std::vector<Placed> elements;
  };
  struct Draw {
    std::string path;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  // A bake asked for: the composition's frames from `first_frame` on.
  struct BakeRequest {
    std::string path;
    std::int64_t first_frame = 0;
  };

  void take_fetched(double now_ms);
  // Asks for a bake of the composition from `first_frame` on; the path keeps what it has drawn
  // until the bake arrives. A bake already waiting for the path is moved to that frame.
  void request_bake(const std::string& path, std::int64_t first_frame = 0);
  // Starts the next waiting bake once none runs, bounded by what the board's budget leaves; on
  // the local task set of the prepare, as fetches are.
  void start_bake();
  // Uploads the bakes that arrived, each replacing its path's GPU data; a path whose bake
  // failed keeps none.
  void take_baked(const varkel_renderer::gpu::GpuContext& context);
  // The baked arrays as the path's GPU data; left out with the reason when the device cannot
  // hold them.
  void upload(const std::string& path, const renderer_sdf::BakedComposition& baked,
              const varkel_renderer::gpu::GpuContext& context);
  // Says once, at warning level and among the omissions, why the path is not drawn.
  void not_drawn(const std::string& path, const std::string& reason);
  // Nothing of the path is drawn yet, and a bake of it waits or runs.
  [[nodiscard]] bool awaits_first_bake(std::string_view path) const;
  void parse_failed(const std::string& path, std::string_view message, double now_ms);
  // Advances one playing element by at most one step; whether its playhead moved.
  bool step(EntityAnimationState& state, const lottie::Composition& shown, const components::Animation& record,
            float dt, float fps);
  // Places a playing element at the frame of the clock's moment; whether its playhead moved.
  bool follow(EntityAnimationState& state, const lottie::Composition& shown, const components::Animation& record,
              double now_ms);
  // The playhead at `frame`, wrapped into a loop or held on the last frame.
  static void place(EntityAnimationState& state, const lottie::Composition& shown,
                    const components::Animation& record, double frame);
  // Places the visible elements, asking for a window again where a playhead left it.
  void build_instances(const std::vector<Group>& groups);
  void rebuild_draws(const varkel_renderer::gpu::GpuContext& context);
  [[nodiscard]] bool fetch_due(const std::string& path, double now_ms) const;

  const varkel_base::clock::Clock* clock_;
  Fetch fetch_;
  fetch::PendingQueue pending_ = std::make_shared<fetch::PendingQueue::element_type>();
  fetch::FailedQueue failed_queue_ = std::make_shared<fetch::FailedQueue::element_type>();
  // Shared with the bakes that read them on workers.
  std::map<std::string, std::shared_ptr<const lottie::Composition>, std::less<>> compositions_;
  std::map<std::string, renderer_sdf::SdfCompositionGpu, std::less<>> gpu_compositions_;
  std::map<std::string, std::size_t, std::less<>> baked_bytes_;  // of each of gpu_compositions_
  // Files a limit keeps off the board, with the reason; each said once.
  std::map<std::string, std::string, std::less<>> limited_;
  std::set<std::string, std::less<>> in_flight_;
  // Fetches that failed: never requested again by this plugin.
  std::set<std::string, std::less<>> failed_;
  std::map<std::string, ParseRetry, std::less<>> parse_retries_;
  std::map<EntityId, EntityAnimationState> states_;
  // One bake runs at a time, so each is bounded by what the board's budget leaves once the one
  // before it is held; the others wait in the order asked.
  std::vector<BakeRequest> bake_queue_;
  std::optional<std::string> baking_;
  BakedQueue baked_ = std::make_shared<BakedQueue::element_type>();

  std::map<std::string, std::vector<renderer_sdf::SdfAnimationInstance>, std::less<>> path_instances_;
  std::map<std::string, std::vector<EntityId>, std::less<>> path_entities_;
  std::vector<renderer_sdf::SdfAnimationInstance> flat_;
  std::vector<Draw> draws_;
  std::map<EntityId, std::pair<std::uint32_t, std::uint32_t>> slots_;  // draw index, instance index

  std::optional<renderer_sdf::SdfPipeline> renderer_;
  std::optional<renderer_sdf::CameraFallback> camera_fallback_;

  std::optional<double> continuous_delay_ms_;
  std::vector<EntityId> continuous_entities_;
  double last_frame_ms_ = 0.0;
  std::uint64_t signature_ = 0;
  std::uint32_t elements_ = 0;
  std::uint32_t visible_ = 0;
  std::uint32_t playing_ = 0;
  bool dirty_ = true;
  bool tab_visible_ = true;
  bool window_focused_ = true;
  bool follow_clock_ = false;
};

}  // namespace varkel_plugin_animation::plugin
