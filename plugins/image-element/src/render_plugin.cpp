/*
 * Turns image components into textured quads on the board. prepare drives it: it drains the
 * finished loads onto the GPU, writes a card for an entity whose picture is ready, and collects
 * the URLs still wanted so that start_fetches can load them. Loads run as coroutines that touch
 * only the shared queues pending_ and failed_, and their results count from the next prepare on.
 * assets_ holds one state per URL (loading, ready or failed), shared by the entities that show it.
 * init has to run first, since it sets up the cards and takes over the device's texture limit.
 */
#include <varkel_plugin_image_element/render_plugin.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <variant>

#include <varkel_base/log.hpp>
#include <varkel_base/workers.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_image_element/loader.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_utils/image/rgba.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/off_thread.hpp>

#include "image_shader.wgsl.hpp"

namespace varkel_plugin_image_element::renderer {
namespace {

using components::ImagePreloadOnly;
using components::ImageSource;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Transform;
using varkel_renderer::camera::Camera;
namespace runtime = varkel_renderer::runtime;
namespace image = varkel_utils::image;
namespace budgets = varkel_renderer::budgets;

constexpr const char* kLogTarget = "varkel_plugin_image_element::renderer";

// The minimum that ignores a NaN: the other operand wins.
float min_of(float a, float b) {
  // std::min compares with <, which is false for a NaN, so it would hand back its first operand:
  // min(NaN, 3) gives NaN but min(3, NaN) gives 3.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

// Ends by adding one entry to one of the two queues, which drain empties. The parameters are taken
// by value because the coroutine goes on after its caller has returned. load_picture gets a copy
// of the url, so the original is still here for the failure entry.
boost::asio::awaitable<void> fetch_image(std::string url, std::uint32_t drawn_side, PendingQueue pending,
                                         FailedQueue failed, std::uint32_t max_side) {
  image::DecodeLimits limits;
  limits.drawn_side = drawn_side;
  limits.fit_side = max_side;
  auto made = co_await load_picture(url, std::move(limits));
  if (!made) {
    failed->emplace_back(std::move(url), std::move(made.error()));
    co_return;
  }
  pending->push_back(std::move(*made));
}

// The longer side of a quad of W × H world units on screen, in device pixels, rounded up; 0
// when it cannot be told (the picture is then decoded at its own size).
std::uint32_t on_screen_side(float quad_w, float quad_h, const Camera& camera, float scale_factor,
                             std::uint32_t max_side) {
  // The absolute values are for mirrored quads, whose sides are negative. A 200 × 100 quad at zoom
  // 1.5 and scale factor 2 gives 600.
  const double side = std::max(std::fabs(double{quad_w}), std::fabs(double{quad_h})) * camera.zoom * scale_factor;
  // Casting a NaN or an infinity to an integer is undefined, so both leave here. The cap below is
  // applied in double for the same reason, before the cast.
  if (!std::isfinite(side) || side <= 0.0) return 0;
  return static_cast<std::uint32_t>(std::min(std::ceil(side), static_cast<double>(max_side)));
}

std::uint32_t longer_side(const image::RgbaImage& picture) { return std::max(picture.width, picture.height); }

// Rounds up, so a single byte reads as 1 MiB. The warnings print the budget left rounded down,
// which keeps a refused picture from seeming to fit: 10.5 MiB needed with 10.4 left reads as 11
// and 10.
std::size_t mib(std::size_t bytes) { return (bytes + budgets::kMiB - 1) / budgets::kMiB; }

// The mip levels that came with frame i, none when it came without them.
std::span<const image::RgbaImage> levels_of(const PendingImage& arrived, std::size_t i) {
  // The span points into arrived and is good only while that lives. An empty one makes
  // upload_image build the levels itself.
  if (i < arrived.mips.size()) return arrived.mips[i];
  return {};
}

}  // namespace

// Three stages, with the first failure returned at once: get the bytes, decode them off the
// thread, then build the mip levels off the thread too.
boost::asio::awaitable<std::expected<PendingImage, loader::LoadError>> load_picture(std::string url,
                                                                                    image::DecodeLimits limits) {
  auto bytes = co_await loader::load_image_bytes(url);
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  // Read out now, because limits is moved away on the next line.
  const std::uint32_t drawn_side = limits.drawn_side;
  auto decoded = co_await loader::decode_off_thread(std::move(*bytes), std::move(limits));
  if (!decoded) co_return std::unexpected(std::move(decoded.error()));
  // Halving a large picture takes a while: not on the thread that draws.
  auto halve = [image = std::move(*decoded), drawn_side]() mutable {
    // The url stays empty here and is filled in once the work is back.
    PendingImage made{{}, std::move(image), drawn_side};
    // Builds one list of levels per frame, in frame order, so that levels_of can look them up by
    // frame index. A still picture has its single list at index 0.
    std::visit(
        [&](const auto& picture) {
          if constexpr (std::is_same_v<std::decay_t<decltype(picture)>, image::Animated>) {
            for (const auto& frame : picture.frames) made.mips.push_back(mip_levels(frame));
          } else {
            made.mips.push_back(mip_levels(picture.image));
          }
        },
        made.image);
    return made;
  };
  PendingImage made = co_await varkel_utils::net::off_thread::run(std::move(halve));
  made.url = std::move(url);
  co_return made;
}

// A URL the board maps for the object key wins over the one stored in the component. The result,
// which may be empty, is the key for assets_, waiting_, refining_ and limited_, so these must be
// looked up with this string and not with source.url.
std::string effective_image_url(const VoskWorld& world, const ImageSource& source) {
  if (const auto* urls = world.resource<varkel_core::board_asset_urls::BoardAssetUrls>()) {
    if (const auto mapped = urls->url(source.object_key)) return std::string(*mapped);
  }
  return source.url;
}

// Counts the full-size level too and stops at three. The bit width is the length of a whole chain
// down to 1 × 1: side 1 gives 1, side 2 or 3 gives 2, and from side 4 on the answer is 3. An empty
// picture counts as side 1.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t side = std::max({width, height, 1u});
  return std::min<std::uint32_t>(3, static_cast<std::uint32_t>(std::bit_width(side)));
}

// Returns the levels below the full size, so one fewer than mip_level_count, and halves each from
// the one before: 400 × 300 gives 200 × 150 and 100 × 75.
std::vector<image::RgbaImage> mip_levels(const image::RgbaImage& picture) {
  std::vector<image::RgbaImage> levels;
  const image::RgbaImage* source = &picture;
  for (std::uint32_t index = 1; index < mip_level_count(picture.width, picture.height); ++index) {
    levels.push_back(image::resize(*source, std::max(source->width / 2, 1u), std::max(source->height / 2, 1u)));
    // Taken anew after each push_back, which may move the elements. The resize has finished
    // reading the old source by then.
    source = &levels.back();
  }
  return levels;
}

// Memory for the full size and its mip levels at 4 bytes a pixel. 400 × 300 is 480000 + 120000 +
// 30000 = 630000 bytes. The shifts round down just as the repeated halving in mip_levels does, so
// the sum matches what upload_image writes.
std::size_t texture_bytes(std::uint32_t width, std::uint32_t height) {
  std::size_t bytes = 0;
  for (std::uint32_t level = 0; level < mip_level_count(width, height); ++level) {
    bytes += std::size_t{std::max(width >> level, 1u)} * std::max(height >> level, 1u) * 4;
  }
  return bytes;
}

// Running sums of the delays: 100, 50, 200 become 100, 150, 350, the form frame_at searches. The
// sum is kept in 64 bits and held at the 32-bit maximum, so the ends never wrap round and stay in
// ascending order.
std::vector<std::uint32_t> frame_ends(std::span<const std::uint32_t> delays_ms) {
  std::vector<std::uint32_t> ends;
  std::uint64_t sum = 0;
  for (const std::uint32_t delay : delays_ms) {
    sum = std::min<std::uint64_t>(sum + delay, std::numeric_limits<std::uint32_t>::max());
    ends.push_back(static_cast<std::uint32_t>(sum));
  }
  return ends;
}

// Loops the animation by taking the time modulo the last end, then finds the first end above it.
// With ends 100, 150, 350 a time of 820 becomes 120 and gives frame 1; a time of exactly 100 also
// gives frame 1. A later frame with no delay has the same end as the one before it and is passed
// over. The ends must ascend.
std::size_t frame_at(std::span<const std::uint32_t> frame_ends_ms, double now_ms) {
  // A total of 0 would be a division by zero in the modulo below.
  if (frame_ends_ms.empty() || frame_ends_ms.back() == 0) return 0;
  const double clamped = std::isfinite(now_ms) ? std::max(now_ms, 0.0) : 0.0;
  // The cap lies just under 2^64, the point from which the cast would be undefined.
  const auto t = static_cast<std::uint64_t>(std::min(clamped, 1.8e19)) % frame_ends_ms.back();
  const auto it = std::ranges::upper_bound(frame_ends_ms, t);
  return std::min<std::size_t>(static_cast<std::size_t>(it - frame_ends_ms.begin()), frame_ends_ms.size() - 1);
}

// x and y are the centre of the image. The radius grows with the mean of the two absolute scales
// and stops at half the shorter side: radius 20 on a 100 × 50 image at scale (2, 1) gives 30, cut
// to 25 by the 200 × 50 quad.
ImageUniform image_uniform(float x, float y, float w, float h, varkel_core::Vec2 scale, float rotation,
                           float corner_radius) {
  const float quad_w = w * scale.x;
  const float quad_h = h * scale.y;
  // The drawn box's own sides: a mirrored image is as round as the same image unmirrored.
  const float radius = min_of(corner_radius * (std::fabs(scale.x) + std::fabs(scale.y)) / 2.0f,
                              min_of(std::fabs(quad_w), std::fabs(quad_h)) / 2.0f);
  ImageUniform uniform;
  // With a negative scale the size is negative and the position is the opposite edge. Width 100 at
  // scale -1 around x = 50 starts at 100 and runs by -100 to 0.
  uniform.world_pos = {x - quad_w / 2.0f, y - quad_h / 2.0f};
  uniform.world_size = {quad_w, quad_h};
  uniform.rotation = rotation;
  uniform.corner_radius = radius;
  return uniform;
}

// The part of the picture, in texture coordinates, that fills the box without distortion, cropped
// evenly on both sides. A 200 × 100 picture in a square box has ratio 2 against 1, so half its
// width is shown: origin (0.25, 0), size (0.5, 1).
UvWindow cover_window(float w, float h, float picture_w, float picture_h) {
  // Written as a negation so that a NaN, for which > is false, ends up here as well as zero and
  // negative sides.
  if (!(w > 0.0f && h > 0.0f && picture_w > 0.0f && picture_h > 0.0f)) return {};
  const float box = w / h, picture = picture_w / picture_h;
  if (picture > box) {
    const float part = box / picture;
    return {{(1.0f - part) / 2.0f, 0.0f}, {part, 1.0f}};
  }
  const float part = picture / box;
  return {{0.0f, (1.0f - part) / 2.0f}, {1.0f, part}};
}

ImagePlugin::ImagePlugin(const varkel_base::clock::Clock& clock, Fetch fetch) : clock_(clock), fetch_(std::move(fetch)) {
  // A fetch passed in replaces the loading below altogether. The default one captures this, so the
  // plugin must stay at its address while fetch_ can be called.
  if (fetch_) return;
  // A board driven without a task set (a load without a session) cannot fetch: the image
  // fails rather than stopping the program.
  fetch_ = [this](std::string url, std::uint32_t drawn_side, PendingQueue pending, FailedQueue failed) {
    if (varkel_utils::net::local_tasks::LocalTaskSet::current() == nullptr) {
      failed->emplace_back(std::move(url), loader::no_task_set());
      return;
    }
    // max_side_ is read when the fetch starts, so a limit set later by init still counts. The task
    // gets copies of the limit and the queue handles and does not reach back into the plugin.
    varkel_utils::net::local_tasks::spawn_local_task(
        fetch_image(std::move(url), drawn_side, std::move(pending), std::move(failed), max_side_));
  };
}

void ImagePlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  // A limit of 0 means none was reported, and the default side stays.
  if (context.limits.max_texture_dimension_2d != 0) max_side_ = context.limits.max_texture_dimension_2d;
  cards_.init(context, "image", kImageShaderWgsl, kLogTarget);
}

// levels must be the successive halvings of picture, largest first, since they are written as mip
// 1 and up. When none are given they are made here, on the calling thread.
UploadedImage ImagePlugin::upload_image(const varkel_renderer::gpu::GpuContext& context, const image::RgbaImage& picture,
                                        std::span<const image::RgbaImage> levels) {
  // Declared outside the if because levels may point into it until the last write is done.
  std::vector<image::RgbaImage> made;
  if (levels.empty()) {
    made = mip_levels(picture);
    levels = made;
  }
  // Sampled as stored, as the board's colours are written: decoding the bytes here would darken
  // every picture once the frame is read back.
  const WGPUTextureDescriptor descriptor{
      .nextInChain = nullptr,
      .label = varkel_gpu::string_view("image_texture"),
      .usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
      .dimension = WGPUTextureDimension_2D,
      .size = {picture.width, picture.height, 1},
      .format = WGPUTextureFormat_RGBA8Unorm,
      .mipLevelCount = static_cast<std::uint32_t>(levels.size() + 1),
      .sampleCount = 1,
      .viewFormatCount = 0,
      .viewFormats = nullptr,
  };
  const auto texture = varkel_gpu::Texture::adopt(wgpuDeviceCreateTexture(context.device.get(), &descriptor));
  const auto write = [&](const image::RgbaImage& level, std::uint32_t index) {
    const WGPUTexelCopyTextureInfo destination{texture.get(), index, {0, 0, 0}, WGPUTextureAspect_All};
    // Rows are packed tightly at 4 bytes a pixel. A queue write, unlike a copy from a buffer, does
    // not ask for rows aligned to 256 bytes.
    const WGPUTexelCopyBufferLayout layout{0, level.width * 4, level.height};
    const WGPUExtent3D extent{level.width, level.height, 1};
    wgpuQueueWriteTexture(context.queue.get(), &destination, level.pixels.data(), level.pixels.size(), &layout, &extent);
  };
  write(picture, 0);
  for (std::uint32_t index = 1; index <= levels.size(); ++index) write(levels[index - 1], index);
  return {varkel_gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr)),
          static_cast<float>(picture.width), static_cast<float>(picture.height)};
}

// True once no image is still loading, being refined or waiting in pending_ for its upload. A
// failed picture counts as settled, as nothing more will come of it; a URL not asked for yet does
// not.
bool ImagePlugin::assets_settled(const VoskWorld& world) const {
  bool settled = true;
  world.each<ImageSource>([&](EntityId, const ImageSource& source) {
    const std::string url = effective_image_url(world, source);
    // The callback cannot end the walk, so after the first unsettled image it only skips the
    // lookups.
    if (!settled || url.empty()) return;
    const auto it = assets_.find(url);
    if (it == assets_.end() || std::holds_alternative<AssetLoading>(it->second) || refining_.contains(url) ||
        std::ranges::any_of(*pending_, [&](const PendingImage& p) { return p.url == url; })) {
      settled = false;
    }
  });
  return settled;
}

// Arrivals are taken over only in prepare, so frames have to keep coming while a load is under
// way, even if nothing on the board changes.
bool ImagePlugin::requires_continuous_update() const {
  return animating_ || !pending_->empty() || !refining_.empty() ||
         std::ranges::any_of(assets_, [](const auto& entry) { return std::holds_alternative<AssetLoading>(entry.second); });
}

void ImagePlugin::update_camera(const Camera& camera, const varkel_renderer::gpu::GpuContext* context) {
  cards_.update_camera(camera, context);
}

bool ImagePlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<Transform>(entity) != nullptr && world.get<ImageSource>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> ImagePlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Transform>(), key_of<ImageSource>(), key_of<BoundingBox>(), key_of<varkel_core::components::ZIndex>(),
      key_of<varkel_core::components::ZOrder>(), key_of<varkel_core::components::Parent>(), key_of<ImagePreloadOnly>()};
  return keys;
}

// Null for a URL that was not asked for or has been evicted. The pointer leads into assets_, so
// don't keep it across a prepare, which may replace or drop the entry.
const ImageAssetState* ImagePlugin::asset(std::string_view url) const {
  const auto it = assets_.find(url);
  return it == assets_.end() ? nullptr : &it->second;
}

const ImageInstance* ImagePlugin::instance(EntityId entity) const { return cards_.find(entity); }

// An entity is listed once per URL however many frames it waits, because drain queues every entry
// for another prepare.
void ImagePlugin::wait_for(const std::string& url, EntityId waiting) {
  auto& list = waiting_[url];
  if (std::ranges::find(list, waiting) == list.end()) list.push_back(waiting);
}

// A picture is fetched at the largest size any of its images takes on screen, and again when
// one is drawn larger than its textures hold while the file holds more.
void ImagePlugin::start_fetches(std::span<const std::pair<std::string, std::uint32_t>> wanted) {
  for (const auto& [url, side] : wanted) {
    const auto found = assets_.find(url);
    if (found == assets_.end()) {
      // The entry goes in along with the fetch, so the next frame finds the URL loading and does
      // not start a second one.
      assets_.emplace(url, AssetLoading{});
      fetch_(url, side, pending_, failed_);
      continue;
    }
    const auto* ready = std::get_if<AssetReady>(&found->second);
    // Fetch again only if it would bring more pixels. A side of 0 cannot be compared, a drawn_side
    // of 0 means the picture was already decoded at its own size, and a side within drawn_side or
    // decoded_side is served by the textures in place. Decoded at 300 and now drawn at 700, a
    // picture passes this test.
    if (ready == nullptr || refining_.contains(url) || side == 0 || side <= ready->drawn_side ||
        side <= ready->decoded_side || ready->drawn_side == 0) {
      continue;
    }
    // The file's own longer side, not the decoded one. Once the textures reach it, or the device
    // limit if that is smaller, a new decode has nothing to add.
    const auto natural = static_cast<std::uint32_t>(std::max(ready->width, ready->height));
    if (ready->decoded_side >= std::min(natural, max_side_)) continue;
    // The entry in assets_ stays ready, so the smaller textures are shown until the larger ones
    // arrive.
    refining_.insert(url);
    fetch_(url, side, pending_, failed_);
  }
}

// Warns once per URL. The reason is kept for omissions until evict drops the URL.
void ImagePlugin::limit(const std::string& url, std::string reason, const std::string& warning) {
  if (limited_.contains(url)) return;
  varkel_base::log::logger(kLogTarget)->warn("{}", warning);
  limited_.emplace(url, std::move(reason));
}

// The arrived picture on the GPU within the board's budgets: an animation that would pass
// its budget shows its first frame, a picture that would pass its own is left out, and a
// larger copy of a picture already shown that would pass it leaves the smaller one in place.
AssetReady ImagePlugin::upload(const varkel_renderer::gpu::GpuContext& context, PendingImage& arrived) {
  const auto found = assets_.find(arrived.url);
  const auto* before = found != assets_.end() ? std::get_if<AssetReady>(&found->second) : nullptr;
  BudgetUse use = budget_use();
  // The copy being replaced no longer counts: with 90 MiB in use, 30 of them by the old copy, the
  // new one is measured against 60.
  if (before != nullptr) (before->anim ? use.animation_bytes : use.picture_bytes) -= before->bytes;
  const auto* animated = std::get_if<image::Animated>(&arrived.image);
  // Relies on an animation having at least one frame.
  const image::RgbaImage& first =
      animated != nullptr ? animated->frames.front() : std::get<image::Static>(arrived.image).image;
  auto source = std::visit([](const auto& decoded) { return decoded.source; }, arrived.image);
  // Handed in without the file's size: the pictures are the file's size.
  if (source == image::SourceSize{}) source = {first.width, first.height};
  AssetReady ready;
  ready.drawn_side = arrived.drawn_side;
  const image::RgbaImage* still = animated == nullptr ? &first : nullptr;
  if (animated != nullptr) {
    std::size_t bytes = 0;
    for (const auto& frame : animated->frames) bytes += texture_bytes(frame.width, frame.height);
    if (use.animation_bytes + bytes <= budgets::kAnimationFrameBytes) {
      ImageAnim anim;
      anim.frame_ends_ms = frame_ends(animated->delays_ms);
      for (std::size_t i = 0; i < animated->frames.size(); ++i) {
        const UploadedImage uploaded = upload_image(context, animated->frames[i], levels_of(arrived, i));
        // The first frame goes into view and the rest into anim.frames, so frame n is frames[n -
        // 1]. prepare picks its view by the same rule.
        if (i == 0) {
          ready.view = uploaded.view;
        } else {
          anim.frames.push_back(uploaded.view);
        }
      }
      ready.anim = std::move(anim);
      ready.bytes = bytes;
      ready.decoded_side = longer_side(animated->frames.front());
    } else {
      // Returned ahead of limit, so a refused larger copy is not reported as an omission.
      if (before != nullptr) return *before;
      limit(arrived.url, "animation over the board's budget, shown at its first frame",
            fmt::format("image-element: animation shown at its first frame: {} ({} frames need {} MiB, the board's "
                        "animations have {} MiB of {} MiB left)",
                        arrived.url, animated->frames.size(), mib(bytes),
                        (budgets::kAnimationFrameBytes - use.animation_bytes) / budgets::kMiB,
                        budgets::kAnimationFrameBytes / budgets::kMiB));
      // From here the first frame is treated as a picture and has to fit the picture budget as
      // well.
      still = &first;
    }
  }
  if (still != nullptr) {
    const std::size_t bytes = texture_bytes(still->width, still->height);
    if (use.picture_bytes + bytes > budgets::kPictureBytes) {
      if (before != nullptr) return *before;
      limit(arrived.url, "picture over the board's budget",
            fmt::format("image-element: picture left out: {} ({} × {} needs {} MiB, the board's pictures have {} MiB "
                        "of {} MiB left)",
                        arrived.url, still->width, still->height, mib(bytes),
                        (budgets::kPictureBytes - use.picture_bytes) / budgets::kMiB, budgets::kPictureBytes / budgets::kMiB));
      // The view is still empty, which is how drain knows to record the picture as failed.
      return ready;
    }
    ready.view = upload_image(context, *still, levels_of(arrived, 0)).view;
    ready.bytes = bytes;
    ready.decoded_side = longer_side(*still);
  }
  // The file's size, not the decoded one. Images laid out at natural size and the cover crop use
  // it, so they keep their shape when a larger copy replaces a smaller.
  ready.width = static_cast<float>(source.width);
  ready.height = static_cast<float>(source.height);
  return ready;
}

// Steps 2 and 3: arrived pictures go onto the GPU, failures into the log; whoever waited for
// either is prepared again in the next frame.
void ImagePlugin::drain(const VoskWorld& world, runtime::PrepareContext& context) {
  std::vector<std::string> settled;
  // The queue is swapped for an empty one before the loop, so nothing added meanwhile can disturb
  // the walk.
  for (PendingImage& arrived : std::exchange(*pending_, {})) {
    AssetReady ready = upload(*context.gpu, arrived);
    // The decoded pixels are freed away from the board's thread.
    varkel_base::workers::free_later(std::move(arrived.image));
    varkel_base::workers::free_later(std::move(arrived.mips));
    refining_.erase(arrived.url);
    if (!ready.view) {
      // A failed entry keeps start_fetches from loading the same picture again for as long as the
      // URL stays in assets_.
      assets_.insert_or_assign(arrived.url, AssetFailed{});
    } else {
      // Its images are built again over the new textures.
      cards_.erase_if([&](EntityId, const ImageInstance& made) { return made.url == arrived.url; });
      assets_.insert_or_assign(arrived.url, std::move(ready));
    }
    settled.push_back(std::move(arrived.url));
  }
  const auto log = varkel_base::log::logger(kLogTarget);
  for (auto& [url, error] : std::exchange(*failed_, {})) {
    log->error("Image load failed: {} ({})", url, loader::message(error));
    // A larger copy that failed leaves the one shown in place.
    if (refining_.erase(url) != 0 && assets_.contains(url)) continue;
    assets_.insert_or_assign(url, AssetFailed{std::move(error)});
    settled.push_back(std::move(url));
  }
  for (const std::string& url : settled) {
    const auto waiting = waiting_.find(url);
    if (waiting == waiting_.end()) continue;
    // These entities did not change themselves, so without follow_up no one would prepare them
    // again. Those despawned while waiting are dropped.
    for (const EntityId entity : waiting->second) {
      if (world.contains(entity)) context.follow_up.push_back(entity);
    }
    waiting_.erase(waiting);
  }
}

// Keeps the state of URLs that some image component still names, preload-only ones included.
// Dropping the limited_ entry too means a URL that comes back over budget is warned about afresh.
void ImagePlugin::evict(const VoskWorld& world) {
  std::set<std::string, std::less<>> in_use;
  world.each<ImageSource>([&](EntityId, const ImageSource& source) {
    std::string url = effective_image_url(world, source);
    if (!url.empty()) in_use.insert(std::move(url));
  });
  std::erase_if(assets_, [&](const auto& entry) { return !in_use.contains(entry.first); });
  std::erase_if(limited_, [&](const auto& entry) { return !in_use.contains(entry.first); });
}

// Summed from assets_ at each call, so there is no running total to keep in step. An entry counts
// as an animation only if its frames were uploaded; one cut to its first frame counts as a
// picture.
BudgetUse ImagePlugin::budget_use() const {
  BudgetUse use;
  for (const auto& [url, state] : assets_) {
    if (const auto* ready = std::get_if<AssetReady>(&state)) (ready->anim ? use.animation_bytes : use.picture_bytes) += ready->bytes;
  }
  return use;
}

// One entry per entity, not per URL: three images of one limited picture give three omissions.
std::vector<varkel_renderer::runtime::Omission> ImagePlugin::omissions(const VoskWorld& world) const {
  std::vector<varkel_renderer::runtime::Omission> out;
  if (limited_.empty()) return out;
  world.each<ImageSource>([&](EntityId entity, const ImageSource& source) {
    if (const auto it = limited_.find(effective_image_url(world, source)); it != limited_.end()) {
      out.push_back({entity, it->second});
    }
  });
  return out;
}

void ImagePlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
                          std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  if (context.camera_changed) update_camera(context.camera, context.gpu);
  // Comes before the eviction and the lookups, so they see the pictures that have just arrived.
  drain(world, context);
  // One reading for the whole frame keeps images of the same animation in step.
  const double now = clock_.now_ms();
  animating_ = false;
  continuous_.clear();
  cards_.erase_gone(world);
  if (!assets_.empty() && (context.camera_changed || !world.dirty.despawned.empty())) evict(world);

  const BoundingBox visible = context.camera.visible_bounds();
  std::vector<EntityId> work(entities.begin(), entities.end());
  // Animated images must be visited even when nothing about them changed, or their frames would
  // stand still. The search keeps out those already in the list.
  for (const auto& [entity, instance] : cards_) {
    const auto it = assets_.find(instance.url);
    const auto* ready = it != assets_.end() ? std::get_if<AssetReady>(&it->second) : nullptr;
    if (ready != nullptr && ready->anim && std::ranges::find(entities, entity) == entities.end()) work.push_back(entity);
  }

  // The URLs this frame needs, in the order first met, with the largest side each is drawn at.
  std::vector<std::pair<std::string, std::uint32_t>> wanted;
  boost::unordered_flat_map<std::string, std::size_t> wanted_at;
  const auto want = [&](const std::string& url, float quad_w, float quad_h) {
    const std::uint32_t side = on_screen_side(quad_w, quad_h, context.camera, context.scale_factor, max_side_);
    // The stored value is the index the new entry is about to take in wanted.
    const auto [at, first] = wanted_at.try_emplace(url, wanted.size());
    if (first) {
      wanted.emplace_back(url, side);
      return;
    }
    std::uint32_t& largest = wanted[at->second].second;
    // A side of 0 asks for the picture's own size and outranks any number: 300 then 500 gives 500,
    // a 0 after that gives 0, and a later 900 leaves it at 0.
    if (largest != 0) largest = side == 0 ? 0 : std::max(largest, side);
  };

  for (const EntityId entity : work) {
    const auto* source = world.get<ImageSource>(entity);
    if (world.get<Transform>(entity) == nullptr || source == nullptr) {
      cards_.erase(entity);
      continue;
    }
    const std::string url = effective_image_url(world, *source);
    // The card is bound to the old URL's texture, so it goes at once, even if the new picture has
    // yet to load.
    if (const auto* made = cards_.find(entity); made != nullptr && made->url != url) cards_.erase(entity);
    if (url.empty()) continue;
    const Transform t = media_card::drawn_transform(world, entity, context);

    // Both sides must be positive; otherwise the picture's natural size is used for both.
    const bool boxed = source->width > 0.0f && source->height > 0.0f;
    const auto found = assets_.find(url);
    if (found == assets_.end() || std::holds_alternative<AssetLoading>(found->second)) {
      wait_for(url, entity);
      // A picture laid out at its natural size is drawn at a size only its file tells.
      want(url, boxed ? source->width * t.scale.x : 0.0f, boxed ? source->height * t.scale.y : 0.0f);
      continue;
    }
    const auto* ready = std::get_if<AssetReady>(&found->second);
    if (ready == nullptr) continue;
    // Tested after the loading branch, so the picture is fetched and uploaded like any other but
    // gets no card.
    if (world.get<ImagePreloadOnly>(entity) != nullptr) {
      cards_.erase(entity);
      continue;
    }
    const float w = boxed ? source->width : ready->width;
    const float h = boxed ? source->height : ready->height;
    ImageUniform uniform = image_uniform(t.position.x, t.position.y, w, h, t.scale, t.rotation, source->corner_radius);
    // Asked for even when ready, so that start_fetches can tell whether the image has outgrown its
    // textures.
    want(url, uniform.world_size[0], uniform.world_size[1]);
    if (source->cover) {
      const UvWindow shown = cover_window(w, h, ready->width, ready->height);
      uniform.uv_origin = shown.origin;
      uniform.uv_size = shown.size;
    }
    if (!cards_.ready()) continue;
    // A fresh instance must be given its URL: drain finds the cards to rebuild by it, and the
    // animation pass above finds their asset.
    ImageInstance& made =
        cards_.write(*context.gpu, entity, uniform, &ready->view, [&](ImageInstance& fresh) { fresh.url = url; });
    const float x0 = uniform.world_pos[0];
    const float y0 = uniform.world_pos[1];
    const float qw = uniform.world_size[0];
    const float qh = uniform.world_size[1];
    // Only an animation whose box meets the view sets animating_, so one scrolled out of sight
    // does not keep the board drawing.
    if (ready->anim && x0 + qw >= visible.min.x && x0 <= visible.max.x && y0 + qh >= visible.min.y &&
        y0 <= visible.max.y) {
      animating_ = true;
      continuous_.push_back(entity);
      const std::size_t frame = frame_at(ready->anim->frame_ends_ms, now);
      // The view is bound again only when the frame has changed, not on every pass.
      if (frame != made.frame) {
        const auto& frames = ready->anim->frames;
        const varkel_gpu::TextureView& view = frame == 0 || frame - 1 >= frames.size() ? ready->view : frames[frame - 1];
        cards_.rebind<ImageUniform>(*context.gpu, made, view);
        made.frame = frame;
      }
    }
    const auto* parent = world.get<varkel_core::components::Parent>(entity);
    // Clipping needs a living parent that carries ClipChildren. A value of 0 stands for unclipped,
    // here and in render.
    const bool clipped = parent != nullptr && world.contains(parent->entity) &&
                         world.get<varkel_core::components::ClipChildren>(parent->entity) != nullptr;
    made.clip_stencil = clipped ? varkel_core::components::clip_stencil_value(parent->entity) : 0;
    const LocalZ* local_z = world.get<LocalZ>(entity);
    out.push_back(media_card::card_item(world, entity, id(), t, t.scale, w, h, local_z != nullptr ? local_z->value : 0));
  }
  // Waits until the loop is over, when wanted holds the largest side over all the entities
  // visited.
  start_fetches(wanted);
  if (!refining_.empty()) {
    // drain erases every card of a URL when its larger copy arrives, so all of them have to be
    // waiting, not just those visited in this frame, or some would vanish until their next change.
    for (const auto& [entity, instance] : cards_) {
      if (refining_.contains(instance.url)) wait_for(instance.url, entity);
    }
  }
  cards_.count(context);
}

void ImagePlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                         runtime::RenderContext& context) {
  if (backend.gpu_context() == nullptr) return;
  // The stencil value was settled in prepare and is only looked up here.
  cards_.draw(batch, context, [this](EntityId entity) {
    const auto* made = cards_.find(entity);
    return made == nullptr ? 0u : made->clip_stencil;
  });
}

}  // namespace varkel_plugin_image_element::renderer
