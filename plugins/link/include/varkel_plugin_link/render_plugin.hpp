#pragma once
// The render plugin "link": a badge in the top-right corner of every linked element that is
// large enough on screen, with an arrow (a link inside the service), a diagonal arrow (a web
// link) or the site's favicon once it has been fetched. Badges keep their size at every zoom
// and are drawn in one call; each favicon is one more.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_core/components/entity_link.hpp>
#include <varkel_plugin_link/favicon.hpp>
#include <varkel_plugin_link/badge.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_link::render {

using favicon::FailureQueue;
using favicon::PendingFavicon;
using favicon::PendingQueue;
using varkel_core::components::EntityLink;
using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// What both passes read per instance, in screen pixels (y down).
struct LinkBadgeInstance {
  std::array<float, 2> rect_min{};
  std::array<float, 2> rect_max{};
  float badge_type = 0.0f;  // kInternalBadge, kExternalBadge or kFaviconBadge; favicon quads 0
  std::array<float, 3> padding{};
  friend bool operator==(const LinkBadgeInstance&, const LinkBadgeInstance&) = default;
};
static_assert(sizeof(LinkBadgeInstance) == 32);

inline constexpr float kInternalBadge = 0.0f;
inline constexpr float kExternalBadge = 1.0f;
inline constexpr float kFaviconBadge = 2.0f;

// What the instance buffers hold.
inline constexpr std::size_t kMaxBadges = badge::kMaxBadges;
// Favicons kept at most: links rewritten by a peer must not grow GPU memory without bound.
inline constexpr std::size_t kMaxFavicons = 512;
inline constexpr std::size_t kFetchesAtOnce = 8;
inline constexpr double kContinuousDelayMs = 50.0;

struct FaviconLoading {};
struct FaviconReady {
  varkel_gpu::BindGroup bind_group;  // "link_favicon_bind_group"; it keeps its texture
};
struct FaviconFailed {
  std::string error;
};
using FaviconAssetState = std::variant<FaviconLoading, FaviconReady, FaviconFailed>;

struct FaviconDraw {
  std::string url;
};

// Starts one load of a favicon URL that ends with exactly one push onto one of the queues.
using Fetch = std::function<void(std::string url, PendingQueue pending, FailureQueue failures)>;

// True when the URL begins with "http://" or "https://", exactly so.
[[nodiscard]] bool is_external_url(std::string_view url);
// The link's stored favicon, unless its URL is not external or points at the open board.
[[nodiscard]] std::optional<std::string> favicon_url_for(const EntityLink& link,
                                                         const std::optional<std::string>& current_origin,
                                                         const std::optional<std::string>& current_board_id);

class LinkRenderPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Fetches on the thread's local task set unless told otherwise; with none current, the
  // favicon fails at once.
  explicit LinkRenderPlugin(Fetch fetch = {});
  ~LinkRenderPlugin() override;

  [[nodiscard]] std::string_view id() const override { return "link"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  // "currentOrigin", "currentBoardId": each a non-empty string, else none.
  void configure(const varkel_base::json::Json& config) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override;
  [[nodiscard]] bool regather_on_camera_change() const override { return true; }
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  // The frame's badges without the GPU: the fetch results taken (favicons that arrived
  // become ready only with a GPU), the favicon table pruned and capped, the badges placed
  // and the favicons they need started. `prepare` runs it between its GPU steps.
  void gather(const VoskWorld& world, std::span<const EntityId> entities,
              const varkel_renderer::camera::Camera& camera, const varkel_core::preview::PreviewState* preview,
              bool rebuild);

  // The fetches' results: failures logged and kept, pixels made textures when a GPU context
  // is given (else they wait). A URL pruned while it loaded takes nothing.
  void take_results(const varkel_renderer::gpu::GpuContext* context);

  // For tests and benchmarks.
  [[nodiscard]] const std::vector<LinkBadgeInstance>& badges() const { return badges_; }
  [[nodiscard]] const std::vector<LinkBadgeInstance>& favicon_instances() const { return favicon_instances_; }
  [[nodiscard]] const std::vector<FaviconDraw>& favicon_draws() const { return favicon_draws_; }
  [[nodiscard]] const FaviconAssetState* favicon(std::string_view url) const;
  [[nodiscard]] std::size_t favicon_count() const { return favicons_.size(); }
  [[nodiscard]] std::size_t fetches_running() const { return running_.size(); }
  [[nodiscard]] const PendingQueue& pending_queue() const { return pending_; }
  [[nodiscard]] const FailureQueue& failure_queue() const { return failures_; }

 private:
  struct FaviconEntry {
    FaviconAssetState state;
    std::uint64_t last_drawn = 0;  // the gather that last needed it
  };
  struct Gpu;

  void prune(const VoskWorld& world);
  void cap_favicons();
  void request(const std::string& url);
  void start_queued();

  Fetch fetch_;
  std::optional<std::string> current_origin_;
  std::optional<std::string> current_board_id_;
  std::vector<LinkBadgeInstance> badges_;
  std::vector<LinkBadgeInstance> favicon_instances_;
  std::vector<FaviconDraw> favicon_draws_;
  std::optional<EntityId> first_badged_;
  std::map<std::string, FaviconEntry, std::less<>> favicons_;
  // Loading, waiting for one of the kFetchesAtOnce places.
  std::deque<std::string> queued_;
  // Started, their result not taken yet.
  std::set<std::string, std::less<>> running_;
  PendingQueue pending_ = std::make_shared<PendingQueue::element_type>();
  FailureQueue failures_ = std::make_shared<FailureQueue::element_type>();
  std::uint64_t gathers_ = 0;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace varkel_plugin_link::render
