#pragma once
// The render plugin "image-element": fetches each picture once per URL in use, decodes it off
// the board's thread, uploads it as a mipmapped texture shared by every image that shows it,
// and draws each image as a quad rotated about its centre, optionally masked to rounded
// corners or a circle. Animated GIFs play from the board's clock, every copy in step.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_plugin_image_element/components.hpp>
#include <varkel_plugin_image_element/loader.hpp>
#include <varkel_plugin_image_element/media_card.hpp>
#include <varkel_renderer/runtime/plugin.hpp>
#include <varkel_utils/image/decode.hpp>

namespace varkel_plugin_image_element::renderer {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

struct PendingImage {
  std::string url;
  varkel_utils::image::DecodedImage image;
  std::uint32_t drawn_side = 0;  // what it was decoded for: see `Fetch`
  // Each frame's (a still's one) `mip_levels`, made with the decode off the thread that draws;
  // empty when the picture was handed in without them.
  std::vector<std::vector<varkel_utils::image::RgbaImage>> mips = {};
};

// Shared single-threaded cells: a load only appends, the plugin only drains.
using PendingQueue = std::shared_ptr<std::vector<PendingImage>>;
using FailedQueue = std::shared_ptr<std::vector<std::pair<std::string, loader::LoadError>>>;

// Frames 1 to n − 1 (frame 0 is the asset's own view), and when each frame ends, counted
// from the start of the loop.
struct ImageAnim {
  std::vector<varkel_gpu::TextureView> frames;
  std::vector<std::uint32_t> frame_ends_ms;
};

struct AssetLoading {};
struct AssetReady {
  std::optional<ImageAnim> anim;
  varkel_gpu::TextureView view;  // the first or only frame
  float width = 0.0f;            // natural size in pixels: the file's, whatever it was decoded at
  float height = 0.0f;
  std::uint32_t decoded_side = 0;  // the longer side of the textures
  std::uint32_t drawn_side = 0;    // the side it was decoded for
  std::size_t bytes = 0;           // of every texture and level it uploaded
};
struct AssetFailed {
  std::optional<loader::LoadError> error;  // none: a budget left it out, with the reason `omissions` gives
};
using ImageAssetState = std::variant<AssetLoading, AssetReady, AssetFailed>;

// The per-image uniform, as the shader declares it.
struct ImageUniform {
  std::array<float, 2> world_pos{};   // top-left of the unrotated quad
  std::array<float, 2> world_size{};  // signed
  float rotation = 0.0f;
  float corner_radius = 0.0f;  // 0 or less: no mask
  // The part of the picture shown, in texture coordinates.
  std::array<float, 2> uv_origin{0.0f, 0.0f};
  std::array<float, 2> uv_size{1.0f, 1.0f};
  std::array<float, 2> pad{};
  friend bool operator==(const ImageUniform&, const ImageUniform&) = default;
};
static_assert(sizeof(ImageUniform) == 48);

struct ImageInstance : media_card::CardGpu {
  std::string url;  // the effective URL it was built for
  std::size_t frame = 0;
  // Drawn only inside its parent's fill when the parent clips its children: the parent's
  // stencil value, 0 when it does not.
  std::uint32_t clip_stencil = 0;
};

struct UploadedImage {
  varkel_gpu::TextureView view;
  float width = 0.0f;
  float height = 0.0f;
};

// Starts one load that ends with exactly one push onto one of the queues; drawn_side is the
// longer side the picture takes on screen, in device pixels (0: its own size), which it is
// decoded for.
using Fetch = std::function<void(std::string url, std::uint32_t drawn_side, PendingQueue pending, FailedQueue failed)>;

// What the board's pictures hold of their budgets, counted from the uploaded textures.
struct BudgetUse {
  std::size_t picture_bytes = 0;    // still pictures, and animations shown still
  std::size_t animation_bytes = 0;  // frames of animations
  friend bool operator==(const BudgetUse&, const BudgetUse&) = default;
};

// The bytes of a texture of w × h with the mip levels `upload_image` gives it.
[[nodiscard]] std::size_t texture_bytes(std::uint32_t width, std::uint32_t height);

// The picture at `url` fetched, decoded under the limits and given each frame's mip levels,
// the decode and the levels on the kept workers. A task of the current thread's local task set.
[[nodiscard]] boost::asio::awaitable<std::expected<PendingImage, loader::LoadError>> load_picture(
    std::string url, varkel_utils::image::DecodeLimits limits);

// The URL the board's asset map gives the object key, else the stored URL.
[[nodiscard]] std::string effective_image_url(const VoskWorld& world, const components::ImageSource& source);
// min(3, ⌊log2(max(w, h))⌋ + 1).
[[nodiscard]] std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);
// The mip levels below the picture, each half the one before, `mip_level_count` in all with it.
[[nodiscard]] std::vector<varkel_utils::image::RgbaImage> mip_levels(const varkel_utils::image::RgbaImage& picture);
// Running sums of the delays, saturating.
[[nodiscard]] std::vector<std::uint32_t> frame_ends(std::span<const std::uint32_t> delays_ms);
// The frame shown at the clock's time: the first whose end lies past the time within the loop.
[[nodiscard]] std::size_t frame_at(std::span<const std::uint32_t> frame_ends_ms, double now_ms);
// The uniform of a quad of box w × h under the transform: its size keeps the scale's signs,
// its mask radius is scaled and at most half the smaller side of the drawn box.
[[nodiscard]] ImageUniform image_uniform(float x, float y, float w, float h, varkel_core::Vec2 scale, float rotation,
                                         float corner_radius);
// The centred part of a picture of the given size that has the aspect of a box w × h: what a
// covering picture shows. The whole picture when either size is not positive.
struct UvWindow {
  std::array<float, 2> origin{0.0f, 0.0f};
  std::array<float, 2> size{1.0f, 1.0f};
  friend bool operator==(const UvWindow&, const UvWindow&) = default;
};
[[nodiscard]] UvWindow cover_window(float w, float h, float picture_w, float picture_h);

class ImagePlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Loads through the asset fetcher and the decoder on the thread's local task set unless
  // told otherwise; with no task set current, the image fails at once. The clock picks the
  // frames of animations and must outlive the plugin.
  explicit ImagePlugin(const varkel_base::clock::Clock& clock, Fetch fetch = {});

  [[nodiscard]] std::string_view id() const override { return "image-element"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  [[nodiscard]] bool assets_settled(const VoskWorld& world) const override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return cards_.stats(); }
  [[nodiscard]] std::vector<varkel_renderer::runtime::Omission> omissions(const VoskWorld& world) const override;
  [[nodiscard]] bool requires_continuous_update() const override;
  [[nodiscard]] std::vector<EntityId> continuous_entities() const override { return continuous_; }
  void update_camera(const varkel_renderer::camera::Camera& camera, const varkel_renderer::gpu::GpuContext* context) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  // The picture as a texture with its `mip_levels`, made here when none are given.
  [[nodiscard]] static UploadedImage upload_image(const varkel_renderer::gpu::GpuContext& context,
                                                  const varkel_utils::image::RgbaImage& image,
                                                  std::span<const varkel_utils::image::RgbaImage> levels = {});

  // For tests and benchmarks.
  [[nodiscard]] const ImageAssetState* asset(std::string_view url) const;
  [[nodiscard]] const ImageInstance* instance(EntityId entity) const;
  [[nodiscard]] const PendingQueue& pending_queue() const { return pending_; }
  [[nodiscard]] const FailedQueue& failed_queue() const { return failed_; }
  [[nodiscard]] BudgetUse budget_use() const;

 private:
  void drain(const VoskWorld& world, varkel_renderer::runtime::PrepareContext& context);
  void evict(const VoskWorld& world);
  void wait_for(const std::string& url, EntityId waiting);
  void start_fetches(std::span<const std::pair<std::string, std::uint32_t>> wanted);
  [[nodiscard]] AssetReady upload(const varkel_renderer::gpu::GpuContext& context, PendingImage& arrived);
  // Once per URL: the warning, and the reason its images are counted as left out.
  void limit(const std::string& url, std::string reason, const std::string& warning);

  const varkel_base::clock::Clock& clock_;
  Fetch fetch_;
  std::vector<EntityId> continuous_;
  std::map<std::string, ImageAssetState, std::less<>> assets_;
  // Entities that met their URL loading: prepared again once it is ready or failed, since
  // nothing else may hand them in.
  std::map<std::string, std::vector<EntityId>, std::less<>> waiting_;
  // URLs of ready pictures fetched again to be decoded larger, as they are drawn larger.
  std::set<std::string, std::less<>> refining_;
  // URLs a budget left out or showed cheaper, with the reason.
  std::map<std::string, std::string, std::less<>> limited_;
  media_card::CardQuads<ImageInstance> cards_;
  PendingQueue pending_ = std::make_shared<PendingQueue::element_type>();
  FailedQueue failed_ = std::make_shared<FailedQueue::element_type>();
  std::uint32_t max_side_ = 8192;
  bool animating_ = false;
};

}  // namespace varkel_plugin_image_element::renderer
