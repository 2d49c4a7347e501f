/*
 * Draws the link badges and their favicons, and looks after the favicon cache. In a frame, prepare
 * first takes in finished fetches, then gather places the badges, asks for missing favicons and
 * starts queued fetches, and render draws what was gathered. A favicon url passes from queued_ to
 * running_ and comes back through pending_ or failures_, while its entry in favicons_ goes from
 * loading to ready or failed. The entry may be dropped at any point on that path, so results are
 * matched by url and discarded when no entry is left.
 */
#include <varkel_plugin_link/render_plugin.hpp>

#include <algorithm>
#include <chrono>
#include <utility>

#include <varkel_base/log.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_plugin_link/badge.hpp>
#include <varkel_renderer/pipeline.hpp>
#include <varkel_renderer/screen_icon_wgsl.hpp>
#include <varkel_renderer/sdf_wgsl.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "badge_shader.wgsl.hpp"

namespace varkel_plugin_link::render {
namespace {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace link_badge = varkel_plugin_link::badge;
namespace runtime = varkel_renderer::runtime;

constexpr const char* kLogTarget = "varkel_plugin_link::render";
// Enough for the largest list placed_badges can return, so writing the gathered instances cannot
// run past the end. The badge and favicon buffers both have this size.
constexpr std::uint64_t kInstanceBufferBytes = kMaxBadges * sizeof(LinkBadgeInstance);
// The favicon's quad inside the 24-pixel badge.
constexpr float kFaviconInsetPx = 5.0f;
// With the inset on both sides this fills the badge: 5 + 14 + 5 = 24.
constexpr float kFaviconPx = 14.0f;
constexpr double kSlowUploadsMs = 4.0;

// Byte for byte the LinkCamera struct of the shaders: 8 bytes of viewport, 4 of zoom and 4 of
// padding. A change here has to be made in the WGSL text as well.
struct LinkCameraBlock {
  std::array<float, 2> viewport_size{};
  float zoom = 0.0f;
  float padding = 0.0f;
};
static_assert(sizeof(LinkCameraBlock) == 16);

// Two triangles of (position, uv) over the unit square.
constexpr std::array<float, 24> kQuad{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};

constexpr WGPUVertexAttribute kQuadAttributes[] = {
    {nullptr, WGPUVertexFormat_Float32x2, 0, 0},
    {nullptr, WGPUVertexFormat_Float32x2, 8, 1},
};
// The stride of 16 bytes is four floats, so the 24 floats of kQuad make the 6 vertices that the
// draw calls ask for. Position sits at offset 0 and uv at offset 8, for shader locations 0 and 1.
constexpr WGPUVertexBufferLayout kQuadLayout{nullptr, WGPUVertexStepMode_Vertex, 16, 2, kQuadAttributes};

void spawn_fetch(std::string url, PendingQueue pending, FailureQueue failures) {
  if (varkel_utils::net::local_tasks::LocalTaskSet::current() == nullptr) {
    // Reported through the queue like any other failure, so that take_results frees the slot
    // start_queued has already taken for this url.
    failures->emplace_back(std::move(url), "Fetch error: no local task set to run the fetch");
    return;
  }
  varkel_utils::net::local_tasks::spawn_local_task(
      favicon::fetch_favicon(std::move(url), std::move(pending), std::move(failures)));
}

// "scheme://host" up to the first "/", "?" or "#" after "://", and the path ("/" when none).
std::optional<std::pair<std::string_view, std::string_view>> split_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  // The + 3 steps over "://", whose own slashes would otherwise end the host at once.
  const auto host_end = url.find_first_of("/?#", scheme_end + 3);
  if (host_end == std::string_view::npos) return std::pair{url, std::string_view("/")};
  return std::pair{url.substr(0, host_end), url.substr(host_end)};
}

// The board id a path names after "board/" (or "boards/"), leading slashes dropped.
std::optional<std::string_view> board_id_of(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.starts_with("board/")) {
    path.remove_prefix(6);
  } else if (path.starts_with("boards/")) {
    path.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  // "/board/abc/edit" gives "abc". A bare "board/" gives an empty id, which favicon_url_for does
  // not accept as a match.
  return path.substr(0, path.find_first_of("/?#"));
}

bool links_changed(const VoskWorld& world) {
  if (world.dirty.all_changed) return true;
  const auto it = world.dirty.changed_by_type.find(varkel_core::component_type::key_of<EntityLink>());
  // A key whose set is empty still means that no link changed.
  return it != world.dirty.changed_by_type.end() && !it->second.empty();
}

// Treats an empty string like a missing one, so that favicon_url_for compares against an origin
// and board id only when both have real text.
std::optional<std::string> non_empty_string(const varkel_base::json::Json& config, std::string_view key) {
  if (!config.is_object()) return std::nullopt;
  const auto it = config.find(key);
  if (it == config.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool is_external_url(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// Decides whether a link gets a favicon at all. The link has to start with one of the two web
// schemes, must not lead to the board being shown, and must carry a favicon url of its own.
// Nothing is derived from the link's host. prune and gather both ask here, so the cache keeps
// exactly the urls that gather would look up.
std::optional<std::string> favicon_url_for(const EntityLink& link, const std::optional<std::string>& current_origin,
                                           const std::optional<std::string>& current_board_id) {
  if (!is_external_url(link.link_url)) return std::nullopt;
  if (current_origin && current_board_id) {
    // The origin is compared as plain text, so a different scheme or an added port makes it
    // another origin and the favicon is kept.
    if (const auto parts = split_origin(link.link_url); parts && parts->first == *current_origin) {
      const auto id = board_id_of(parts->second);
      if (id && !id->empty() && *id == *current_board_id) return std::nullopt;
    }
  }
  if (link.favicon_url && !link.favicon_url->empty()) return link.favicon_url;
  return std::nullopt;
}

// Everything init creates and the later frames share. gpu_ is empty until init has run, which is
// why the other methods test it first. The icon layout is kept because take_results builds one
// more bind group with it for each favicon that arrives.
struct LinkRenderPlugin::Gpu {
  varkel_gpu::Buffer camera_buffer;
  varkel_gpu::Buffer vertex_buffer;
  varkel_gpu::Buffer instance_buffer;
  varkel_gpu::Buffer icon_instance_buffer;
  varkel_gpu::BindGroupLayout bind_group_layout;
  varkel_gpu::BindGroup bind_group;
  varkel_gpu::BindGroupLayout icon_bind_group_layout;
  varkel_gpu::RenderPipeline badge_pipeline;
  varkel_gpu::Sampler favicon_sampler;
  varkel_gpu::RenderPipeline favicon_pipeline;
};

// An empty function selects spawn_fetch. A replacement must also answer on one of the two queues
// for each url, or the url stays in running_ and holds its slot.
LinkRenderPlugin::LinkRenderPlugin(Fetch fetch) : fetch_(fetch ? std::move(fetch) : Fetch(spawn_fetch)) {}

// Defined here because Gpu is a complete type only in this file, and destroying the owned object
// needs that.
LinkRenderPlugin::~LinkRenderPlugin() = default;

// Builds the whole set in a local object and hands it to gpu_ in the last step, so other methods
// do not meet a half-filled one. A pipeline or sampler that cannot be made does not stop the rest.
void LinkRenderPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto log = varkel_base::log::logger(kLogTarget);
  const auto& device = context.device;
  auto made = std::make_unique<Gpu>();
  made->camera_buffer = gpu_objects::create_buffer(device, "link_camera_buffer",
                                                   WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                                   sizeof(LinkCameraBlock));
  made->vertex_buffer = gpu_objects::create_buffer_init(device, context.queue, "link_vertex_buffer",
                                                        WGPUBufferUsage_Vertex, std::as_bytes(std::span(kQuad)));
  made->instance_buffer = gpu_objects::create_buffer(device, "link_instance_buffer",
                                                     WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                                     kInstanceBufferBytes);
  made->icon_instance_buffer = gpu_objects::create_buffer(device, "link_icon_instance_buffer",
                                                          WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                                          kInstanceBufferBytes);
  const auto camera_entry = gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  made->bind_group_layout = gpu_objects::create_bind_group_layout(device, "link_bind_group_layout", {&camera_entry, 1});
  const WGPUBindGroupEntry camera_binding{nullptr, 0, made->camera_buffer.get(), 0, sizeof(LinkCameraBlock), nullptr,
                                          nullptr};
  made->bind_group =
      gpu_objects::create_bind_group(device, "link_bind_group", made->bind_group_layout, {&camera_binding, 1});
  // Camera, texture and sampler at bindings 0, 1 and 2. The bind group entries in take_results
  // must keep this numbering.
  const WGPUBindGroupLayoutEntry icon_entries[] = {gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex),
                                                   gpu_objects::texture_entry(1, WGPUShaderStage_Fragment),
                                                   gpu_objects::sampler_entry(2, WGPUShaderStage_Fragment)};
  made->icon_bind_group_layout =
      gpu_objects::create_bind_group_layout(device, "link_icon_bind_group_layout", icon_entries);

  const auto pipeline = [&](std::string_view label, std::string_view shader_label, const std::string& wgsl,
                            const varkel_gpu::BindGroupLayout& layout,
                            std::span<const WGPUVertexBufferLayout> buffers) {
    auto made_pipeline = varkel_renderer::pipeline::create_overlay_pipeline(context, label, shader_label, wgsl,
                                                                            layout.get(), buffers, kLogTarget);
    // A failed pipeline becomes an empty handle, and render tests for that before using it.
    return made_pipeline ? std::move(*made_pipeline) : varkel_gpu::RenderPipeline{};
  };


  // Describes LinkBadgeInstance: the two corners at offsets 0 and 8, the badge type at 16, then
  // three floats up to byte 32 that the badge shader does not read. Locations start at 2 because
  // the quad uses 0 and 1.
  const WGPUVertexAttribute badge_attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 2}, {nullptr, WGPUVertexFormat_Float32x2, 8, 3},
      {nullptr, WGPUVertexFormat_Float32, 16, 4},  {nullptr, WGPUVertexFormat_Float32, 20, 5},
      {nullptr, WGPUVertexFormat_Float32, 24, 6},  {nullptr, WGPUVertexFormat_Float32, 28, 7},
  };
  const WGPUVertexBufferLayout badge_buffers[] = {
      kQuadLayout, {nullptr, WGPUVertexStepMode_Instance, sizeof(LinkBadgeInstance), 6, badge_attributes}};
  made->badge_pipeline = pipeline("link_badge_pipeline", "link_badge_shader",
                                  std::string(kLinkCameraWgsl) + varkel_renderer::sdf::kSdTriangleWgsl + kBadgeWgsl, made->bind_group_layout, badge_buffers);
  if (auto sampler = varkel_gpu::create_sampler(*context.gpu, {.label = "link_favicon_sampler"})) {
    made->favicon_sampler = std::move(*sampler);
  } else {
    log->error("link_favicon_sampler: {}", varkel_gpu::to_string(sampler.error()));
  }
  // Takes just the two corner attributes but keeps the full stride, so favicons can use the same
  // instance struct as badges.
  const WGPUVertexBufferLayout favicon_buffers[] = {
      kQuadLayout, {nullptr, WGPUVertexStepMode_Instance, sizeof(LinkBadgeInstance), 2, badge_attributes}};
  made->favicon_pipeline =
      pipeline("link_favicon_pipeline", "link_favicon_shader",
               std::string(kLinkCameraWgsl) + varkel_renderer::screen_icon::kScreenIconWgsl,
               made->icon_bind_group_layout, favicon_buffers);
  gpu_ = std::move(made);
}

// A value missing from the config clears the stored one. With either of the two unset,
// favicon_url_for no longer recognises links to the current board.
void LinkRenderPlugin::configure(const varkel_base::json::Json& config) {
  current_origin_ = non_empty_string(config, "currentOrigin");
  current_board_id_ = non_empty_string(config, "currentBoardId");
}

bool LinkRenderPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<EntityLink>(entity) != nullptr;
}

// The three components a badge is made from: the link itself, and the transform and box that place
// it.
std::vector<varkel_core::component_type::Key> LinkRenderPlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> keys{key_of<EntityLink>(), key_of<Transform>(),
                                                                   key_of<BoundingBox>()};
  return keys;
}

// Fetch results are picked up in prepare, so frames have to keep coming while a url is waiting,
// loading or has left a result on a queue. Otherwise a favicon that arrived on an idle board would
// not appear until something else caused a frame.
bool LinkRenderPlugin::requires_continuous_update() const {
  return !pending_->empty() || !failures_->empty() || !running_.empty() || !queued_.empty();
}

std::optional<double> LinkRenderPlugin::continuous_update_delay_ms() const {
  if (!requires_continuous_update()) return std::nullopt;
  return kContinuousDelayMs;
}

// The pointer leads into the cache entry, so it must not be kept past a call that can drop
// entries, such as prepare or gather. Null means the url has no entry, which is different from a
// failed one.
const FaviconAssetState* LinkRenderPlugin::favicon(std::string_view url) const {
  const auto it = favicons_.find(url);
  return it == favicons_.end() ? nullptr : &it->second.state;
}

// Turns finished fetches into cache states. Without a device the decoded images stay on their
// queue for a later call, but failures are handled either way.
void LinkRenderPlugin::take_results(const varkel_renderer::gpu::GpuContext* context) {
  const auto started = std::chrono::steady_clock::now();
  std::size_t uploads = 0;
  if (context != nullptr && gpu_) {
    // The queue is swapped for an empty one first, so the loop walks a list of its own.
    for (PendingFavicon& arrived : std::exchange(*pending_, {})) {
      // Comes before the lookup so that the slot is freed even when the entry was dropped during
      // the fetch.
      running_.erase(arrived.url);
      const auto entry = favicons_.find(arrived.url);
      if (entry == favicons_.end()) continue;
      const varkel_gpu::RgbaImage image{arrived.width, arrived.height, std::move(arrived.pixels)};
      // The frame's target encodes what the shaders write, so the file's bytes go in as they
      // are: an sRGB texture would decode them once more and darken them, as pictures are not.
      auto texture = varkel_gpu::upload_rgba(*context->gpu, "link_favicon_texture", image,
                                             WGPUTextureFormat_RGBA8Unorm);
      if (!texture) {
        // The loop over the failures runs after this one, so an upload error is logged and stored
        // within the same call.
        failures_->emplace_back(std::move(arrived.url), varkel_gpu::to_string(texture.error()));
        continue;
      }
      const auto view = varkel_gpu::TextureView::adopt(wgpuTextureCreateView(texture->get(), nullptr));
      const WGPUBindGroupEntry bindings[] = {
          {nullptr, 0, gpu_->camera_buffer.get(), 0, sizeof(LinkCameraBlock), nullptr, nullptr},
          {nullptr, 1, nullptr, 0, 0, nullptr, view.get()},
          {nullptr, 2, nullptr, 0, 0, gpu_->favicon_sampler.get(), nullptr},
      };
      // The texture and view handles are released at the end of this pass through the loop. The
      // bind group holds its own references to them, so it is all the cache has to store.
      entry->second.state = FaviconReady{gpu_objects::create_bind_group(context->device, "link_favicon_bind_group",
                                                                        gpu_->icon_bind_group_layout, bindings)};
      ++uploads;
    }
  }
  const auto log = varkel_base::log::logger(kLogTarget);
  for (auto& [url, error] : std::exchange(*failures_, {})) {
    running_.erase(url);
    const auto entry = favicons_.find(url);
    if (entry == favicons_.end()) continue;
    log->warn("Favicon load failed for {}: {}", url, error);
    // A failed url keeps its entry, and gather therefore does not request it again until prune or
    // cap_favicons has removed it.
    entry->second.state = FaviconFailed{std::move(error)};
  }
  const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (took >= kSlowUploadsMs) log->debug("perf link.process_pending_uploads took {:.2f}ms uploads={}", took, uploads);
}

// Drops favicons that no link in the world uses any more. It looks at all linked entities and not
// just those in view, so scrolling an element away does not lose its favicon. Fetches already
// running are left alone, and take_results discards their results when the entry is gone.
void LinkRenderPlugin::prune(const VoskWorld& world) {
  std::set<std::string, std::less<>> in_use;
  world.each<EntityLink>([&](EntityId, const EntityLink& link) {
    if (auto url = favicon_url_for(link, current_origin_, current_board_id_)) in_use.insert(std::move(*url));
  });
  std::erase_if(favicons_, [&](const auto& entry) { return !in_use.contains(entry.first); });
  std::erase_if(queued_, [&](const std::string& url) { return !favicons_.contains(url); });
}

// Over the cap, the least recently drawn go first: finished ones before those still
// loading, and never one this frame drew.
void LinkRenderPlugin::cap_favicons() {
  // gather calls this after its loop, when the badges just placed have set last_drawn to the
  // current count. The cache can stay over the limit if too many of its entries were drawn in this
  // gather.
  if (favicons_.size() <= kMaxFavicons) return;
  std::vector<std::pair<std::pair<bool, std::uint64_t>, std::string>> candidates;
  for (const auto& [url, entry] : favicons_) {
    if (entry.last_drawn == gathers_) continue;
    // The pair sorts false before true and then by the older count, so (false, 7) goes before
    // (false, 9), and both before (true, 2). The url is copied because the entry that owns it is
    // erased while this list is still in use.
    candidates.push_back({{std::holds_alternative<FaviconLoading>(entry.state), entry.last_drawn}, url});
  }
  std::ranges::sort(candidates);
  for (const auto& [rank, url] : candidates) {
    if (favicons_.size() <= kMaxFavicons) break;
    favicons_.erase(url);
  }
  // Without this, a url dropped from the cache would still be fetched and its result thrown away.
  std::erase_if(queued_, [&](const std::string& url) { return !favicons_.contains(url); });
}

// The entry is made at once, so a second badge with the same url finds it and one fetch serves
// both. Stamping it with the current gather keeps cap_favicons from removing it straight away.
void LinkRenderPlugin::request(const std::string& url) {
  favicons_.insert_or_assign(url, FaviconEntry{FaviconLoading{}, gathers_});
  queued_.push_back(url);
}

// Fetches start in the order they were requested, up to kFetchesAtOnce together. A slot opens
// again when take_results sees the result, not when the download ends, so the next batch waits for
// a later frame.
void LinkRenderPlugin::start_queued() {
  while (running_.size() < kFetchesAtOnce && !queued_.empty()) {
    std::string url = std::move(queued_.front());
    queued_.pop_front();
    // Stored before the url is moved into the fetch, since it is empty or unspecified afterwards.
    running_.insert(url);
    fetch_(std::move(url), pending_, failures_);
  }
}

// Rebuilds the draw lists from nothing and advances gathers_, the clock by which the cache
// measures age. The two calls at the end depend on their order: cap_favicons needs the fresh
// last_drawn stamps, and start_queued must not see urls that the cap has just removed.
void LinkRenderPlugin::gather(const VoskWorld& world, std::span<const EntityId> entities,
                              const varkel_renderer::camera::Camera& camera,
                              const varkel_core::preview::PreviewState* preview, bool rebuild) {
  ++gathers_;
  badges_.clear();
  favicon_instances_.clear();
  favicon_draws_.clear();
  first_badged_.reset();
  // Walking all links is worth it only when the set of urls in use can have changed and there is
  // something cached to drop.
  if (!favicons_.empty() && (rebuild || !world.dirty.despawned.empty() || links_changed(world))) prune(world);

  for (const auto& placed : link_badge::placed_badges(world, entities, camera, preview)) {
    const EntityId entity = placed.entity;
    const auto* link = world.get<EntityLink>(entity);
    const auto* square = &placed.square;
    // Starts out as an arrow badge. The type changes below if a favicon is ready, so a badge whose
    // favicon is loading or has failed still shows its arrow.
    LinkBadgeInstance badge{{square->min.x, square->min.y},
                            {square->max.x, square->max.y},
                            is_external_url(link->link_url) ? kExternalBadge : kInternalBadge,
                            {}};
    if (auto url = favicon_url_for(*link, current_origin_, current_board_id_)) {
      const auto entry = favicons_.find(*url);
      if (entry == favicons_.end()) {
        request(*url);
      } else {
        // Stamped whatever the state, so a favicon that is loading for a visible badge is not
        // evicted either.
        entry->second.last_drawn = gathers_;
        if (std::holds_alternative<FaviconReady>(entry->second.state)) {
          const float left = square->min.x + kFaviconInsetPx;
          const float top = square->min.y + kFaviconInsetPx;
          // This list and favicon_draws_ grow together, and render relies on index i meaning the
          // same favicon in both.
          favicon_instances_.push_back({{left, top}, {left + kFaviconPx, top + kFaviconPx}, 0.0f, {}});
          favicon_draws_.push_back({std::move(*url)});
          badge.badge_type = kFaviconBadge;
        }
      }
    }
    badges_.push_back(badge);
    if (!first_badged_) first_badged_ = entity;
  }
  cap_favicons();
  start_queued();
}

// Results are taken in before gather, so a favicon that has just arrived is drawn in this frame.
// Without a device it returns at once and the lists of the last gather stay as they were.
void LinkRenderPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                               runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  take_results(context.gpu);
  const auto& camera = context.camera;
  if (gpu_) {
    const LinkCameraBlock block{{camera.viewport_width, camera.viewport_height}, camera.zoom, 0.0f};
    wgpuQueueWriteBuffer(context.gpu->queue.get(), gpu_->camera_buffer.get(), 0, &block, sizeof block);
  }
  // The runtime hands in only what changed since its last call, but one item draws every
  // badge: every linked entity in view is placed again, in entity order.
  std::vector<EntityId> in_view;
  if (context.visible != nullptr) {
    for (const EntityId entity : *context.visible) {
      if (world.get<EntityLink>(entity) != nullptr) in_view.push_back(entity);
    }
    // press sorts its entities the same way, so both walk the badges in one order when
    // placed_badges applies its cap.
    std::ranges::sort(in_view);
  } else {
    // Entities without a link may be in this list, and placed_badges passes over them.
    in_view.assign(entities.begin(), entities.end());
  }
  gather(world, in_view, camera, context.preview, context.full_regather);
  if (gpu_) {
    const auto queue = context.gpu->queue.get();
    if (!badges_.empty()) {
      // Writes just the filled part of the buffer. render draws as many instances as the list
      // holds, so what an earlier frame left behind it is not shown.
      wgpuQueueWriteBuffer(queue, gpu_->instance_buffer.get(), 0, badges_.data(),
                           badges_.size() * sizeof(LinkBadgeInstance));
    }
    if (!favicon_instances_.empty()) {
      wgpuQueueWriteBuffer(queue, gpu_->icon_instance_buffer.get(), 0, favicon_instances_.data(),
                           favicon_instances_.size() * sizeof(LinkBadgeInstance));
    }
  }
  // With no badge placed there is no item to add, and so nothing for this plugin to draw.
  if (!first_badged_) return;
  // One item stands for all badges, and the first one placed lends it its entity.
  out.push_back(runtime::RenderItem{.entity = *first_badged_,
                                    .plugin_id = id(),
                                    .batch_key = 0,
                                    .pass = 0,
                                    .bounds = {},
                                    .z = -2,
                                    .sub_order = 0,
                                    .layer = 2});
}

// Draws all cards in one instanced call and then lays the favicons over them, so the order of the
// two steps matters. Favicons take a draw each because each has its own texture and so its own
// bind group.
void LinkRenderPlugin::render(varkel_renderer::backend::RenderBackend& /*backend*/,
                              const runtime::RenderBatch& /*batch*/, runtime::RenderContext& context) {
  if (badges_.empty() || !gpu_ || !gpu_->badge_pipeline || !gpu_->bind_group || !gpu_->vertex_buffer ||
      !gpu_->instance_buffer) {
    return;
  }
  const auto pass = context.pass.get();
  wgpuRenderPassEncoderSetPipeline(pass, gpu_->badge_pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, gpu_->bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, gpu_->vertex_buffer.get(), 0, sizeof kQuad);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 1, gpu_->instance_buffer.get(), 0, kInstanceBufferBytes);
  wgpuRenderPassEncoderDraw(pass, 6, static_cast<std::uint32_t>(badges_.size()), 0, 0);
  if (!favicon_draws_.empty() && gpu_->favicon_pipeline && gpu_->icon_instance_buffer) {
    // The favicon pipeline has a different bind group layout, so group 0 is set anew below before
    // anything is drawn with it.
    wgpuRenderPassEncoderSetPipeline(pass, gpu_->favicon_pipeline.get());
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, gpu_->vertex_buffer.get(), 0, sizeof kQuad);
    for (std::size_t i = 0; i < favicon_draws_.size(); ++i) {
      const auto entry = favicons_.find(favicon_draws_[i].url);
      // The draw list holds urls and not bind groups, so the state is looked up again here and a
      // favicon that is no longer ready is skipped.
      const auto* ready = entry == favicons_.end() ? nullptr : std::get_if<FaviconReady>(&entry->second.state);
      if (ready == nullptr) continue;
      wgpuRenderPassEncoderSetBindGroup(pass, 0, ready->bind_group.get(), 0, nullptr);
      // Binds the buffer at favicon i alone, so the draw can use instance 0 each time. For i = 2
      // it starts two instance sizes into the buffer.
      wgpuRenderPassEncoderSetVertexBuffer(pass, 1, gpu_->icon_instance_buffer.get(), i * sizeof(LinkBadgeInstance),
                                           sizeof(LinkBadgeInstance));
      wgpuRenderPassEncoderDraw(pass, 6, 1, 0, 0);
    }
  }
  ++context.draw_calls;
}

}  // namespace varkel_plugin_link::render
