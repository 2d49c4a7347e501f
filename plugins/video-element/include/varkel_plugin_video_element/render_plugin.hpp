#pragma once
// The render plugin "video-element": keeps each card's "video_play" click action and its two
// texts (the title under the card, the duration in its corner), fetches each poster once per
// URL in use, and draws the card as one quad of its poster with the duration pill and the
// play button composited by the fragment shader. Until its poster is ready, and when it has
// none, only the texts show.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_image_element/card_children.hpp>
#include <varkel_plugin_image_element/card_text.hpp>
#include <varkel_plugin_image_element/media_card.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_plugin_video_element/components.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_utils/image/rgba.hpp>

namespace varkel_plugin_video_element::renderer {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

struct PendingPoster {
  std::string url;
  varkel_utils::image::RgbaImage image;
  // The image element's `mip_levels` of it, made with the decode off the thread that draws;
  // empty when the poster was handed in without them.
  std::vector<varkel_utils::image::RgbaImage> mips = {};
};

// Shared single-threaded cells: a fetch only appends, the plugin only drains. A poster's
// state is a picture's, without frames or refinement.
using PendingQueue = std::shared_ptr<std::vector<PendingPoster>>;
using varkel_plugin_image_element::renderer::AssetFailed;
using varkel_plugin_image_element::renderer::AssetLoading;
using varkel_plugin_image_element::renderer::AssetReady;
using varkel_plugin_image_element::renderer::FailedQueue;
using varkel_plugin_image_element::renderer::ImageAssetState;

// The per-card uniform, as the shader declares it.
struct VideoUniform {
  std::array<float, 2> world_pos{};   // top-left of the unrotated card
  std::array<float, 2> world_size{};  // scaled, signs kept
  float rotation = 0.0f;
  float is_playing = 0.0f;  // 1 shows the bare poster; never written here
  std::array<float, 2> pad{};
  friend bool operator==(const VideoUniform&, const VideoUniform&) = default;
};
static_assert(sizeof(VideoUniform) == 32);

struct VideoInstance : varkel_plugin_image_element::media_card::CardGpu {
  std::string url;  // the effective poster URL it was built for
};

using varkel_plugin_image_element::card_text::CardText;

// The title below the card, and the duration label when the card is at least 8 high.
struct CardTexts {
  CardText title;
  std::optional<CardText> duration;
};

// Starts one load that ends with exactly one push onto one of the queues.
using Fetch = std::function<void(std::string url, PendingQueue pending, FailedQueue failed)>;

// The file name when not blank, else the URL's last path segment cut before any "?".
[[nodiscard]] std::string video_title(const components::VideoSource& source);
// "MM:SS" of the whole seconds.
[[nodiscard]] std::string duration_label(float seconds);
[[nodiscard]] CardTexts card_texts(const components::VideoSource& source);
// What a click on the card hands the application.
[[nodiscard]] varkel_base::json::Json play_payload(const VoskWorld& world, EntityId card,
                                                   const components::VideoSource& source,
                                                   const varkel_core::components::Transform& transform);
// The URL the board's asset map gives the poster's object key, else the stored poster URL.
[[nodiscard]] std::string effective_video_poster_url(const VoskWorld& world, const components::VideoSource& source);
[[nodiscard]] VideoUniform video_uniform(const components::VideoSource& source,
                                         const varkel_core::components::Transform& world_transform);

class VideoPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Loads through the image element's loader and decoder on the thread's local task set
  // unless told otherwise; with no task set current, a poster fails at once.
  explicit VideoPlugin(Fetch fetch = {});

  [[nodiscard]] std::string_view id() const override { return "video-element"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  // Only the cards that are new or whose source, transform or z index changed, and the
  // texts of cards that are gone.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] bool assets_settled(const VoskWorld& world) const override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return cards_.stats(); }
  [[nodiscard]] bool requires_continuous_update() const override;
  void update_camera(const varkel_renderer::camera::Camera& camera, const varkel_renderer::gpu::GpuContext* context) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  // For tests and benchmarks.
  [[nodiscard]] const ImageAssetState* asset(std::string_view url) const;
  [[nodiscard]] const VideoInstance* instance(EntityId entity) const;
  [[nodiscard]] const PendingQueue& pending_queue() const { return pending_; }

 private:
  [[nodiscard]] std::vector<EntityId> cards_to_visit(VoskWorld& world) const;
  void refresh_card(VoskWorld& world, EntityId card);
  [[nodiscard]] EntityId text_child(VoskWorld& world, EntityId card, std::uint8_t role);
  void drain(varkel_renderer::runtime::PrepareContext& context);
  void prune(const VoskWorld& world);

  Fetch fetch_;
  bool seen_world_ = false;
  varkel_plugin_image_element::card_children::CardChildren<components::VideoOwned, 2> children_;
  std::map<std::string, ImageAssetState, std::less<>> assets_;
  varkel_plugin_image_element::media_card::CardQuads<VideoInstance> cards_;
  PendingQueue pending_ = std::make_shared<PendingQueue::element_type>();
  FailedQueue failed_ = std::make_shared<FailedQueue::element_type>();
  std::uint32_t max_side_ = 8192;
};

}  // namespace varkel_plugin_video_element::renderer
