/*
 * Draws SVG icons batched by atlas and manages the atlases they need. An atlas URL goes from
 * loading to ready or failed: request_atlas starts the fetch, the result arrives in a queue, and
 * prepare drains the queue, builds GPU data and hands back the entities that were waiting. prepare
 * also turns each icon into an instance that render looks up by entity, so it has to run before
 * render. Alongside this, the plugin serves requests for the system emoji atlas, publishing its
 * glyph names and writing its status to every requester.
 */
#include <varkel_plugin_svg/render_plugin.hpp>

#include <algorithm>

#include <varkel_base/log.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_plugin_svg::plugin {
namespace {

using components::SvgIconSource;
using components::SvgPreview;
using renderers::stroke::StrokeIconInstance;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;

constexpr const char* kLogTarget = "varkel_plugin_svg::plugin";
// Replaces both sides when a source's width or height is not positive.
constexpr float kFallbackSide = 24.0f;

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Clamped where used: an alpha above 1 would darken through the premultiplied blend.
std::array<float, 4> instance_color(const SvgIconSource& source) {
  const float opacity = unit(source.opacity);
  // Without a colour the instance is white and opacity alone sets its alpha. With one the two
  // alphas multiply: 0.5 and 0.5 give 0.25.
  if (!source.color) return {1.0f, 1.0f, 1.0f, opacity};
  const auto& c = *source.color;
  return {unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]) * opacity};
}

// Failed counts as settled; a URL that was never requested does not.
bool settled(const AtlasState* state) {
  return state != nullptr && !std::holds_alternative<AtlasLoading>(*state);
}

}  // namespace

std::uint64_t atlas_batch_key(std::string_view url) {
  // 64-bit FNV-1a: the same on every run, so batches come out in a reproducible order.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : url) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The asset fetch on the thread's local task set. A board driven without one (a load without
// a session) cannot fetch: the atlas fails rather than stopping the program.
void fetch_on_local_tasks(std::string url, LoadedQueue loaded, FailedQueue failed) {
  if (varkel_utils::net::local_tasks::LocalTaskSet::current() == nullptr) {
    // Goes through the queue like any other failure, so the atlas stays in its loading state until
    // the next prepare drains it.
    failed->emplace_back(std::move(url), "Fetch error: no local task set to run the fetch");
    return;
  }
  spawn_fetch(std::move(url), std::move(loaded), std::move(failed));
}

// An empty fetch selects the default one; a caller can pass its own to replace how atlases are
// loaded.
SvgPlugin::SvgPlugin(Fetch fetch) : fetch_(fetch ? std::move(fetch) : Fetch(fetch_on_local_tasks)) {}

// The camera group comes first because the renderer is created against its layout. If that fails,
// renderer_ stays empty, and ensure_stroke_gpu, render and render_overlays all return early: icons
// are not drawn, but the plugin keeps running.
void SvgPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  camera_ = renderers::stroke::create_camera_group(context);
  auto made = renderers::stroke::StrokeRenderer::create(context, camera_->layout);
  if (!made) {
    varkel_base::log::logger(kLogTarget)->error("svg-stroke-pipeline: {}", varkel_gpu::to_string(made.error()));
    return;
  }
  renderer_ = std::move(*made);
}

// Rewinds the cursor of each atlas that has GPU data. Loading, failed and not yet built atlases
// have no cursor to rewind.
void SvgPlugin::begin_frame() {
  for (auto& [url, state] : atlases_) {
    if (auto* ready = std::get_if<AtlasReady>(&state); ready != nullptr && ready->gpu) ready->gpu->cursor = 0;
  }
}

// The loading entry is stored before the fetch starts, so repeated calls for one URL start one
// fetch. Entries are kept after a failure as well, which is why a failed atlas is not fetched
// again.
void SvgPlugin::request_atlas(std::string_view url) {
  if (atlases_.contains(url)) return;
  atlases_.emplace(std::string(url), AtlasLoading{});
  if (fetch_) fetch_(std::string(url), loaded_, failed_);
}

bool SvgPlugin::world_has_icons(const VoskWorld& world) {
  bool found = false;
  world.each<SvgIconSource>([&](EntityId, const SvgIconSource&) { found = true; });
  return found;
}

// A world without icons has no atlas to wait for, so both flags are set here and is_ready can
// succeed without a call to preload.
void SvgPlugin::init_world(VoskWorld& world) {
  answer_emoji_request(world);
  if (const auto* request = world.resource<AtlasPreloadRequest>()) {
    for (const std::string& url : request->urls) request_atlas(url);
  }
  if (!world_has_icons(world)) {
    preload_requested_ = true;
    preload_stored_ = true;
  }
}

// Publishes the emoji glyph names once, after the atlas is ready. Names already present in the
// world are kept and count as published. After that, only new emoji requests are handled.
void SvgPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  answer_emoji_request(world);
  if (emoji_names_published_) return;
  if (world.resource<AtlasGlyphNames>() != nullptr) {
    emoji_names_published_ = true;
  } else if (const auto* ready = system_emoji_ready()) {
    world.insert_resource(AtlasGlyphNames{ready->atlas.glyph_names});
    emoji_names_published_ = true;
  }
  if (emoji_names_published_) set_emoji_status(EmojiAtlasStatus::NamesPublished);
}

// Text may ask for emoji after the world was set up, when its first box appears.
void SvgPlugin::answer_emoji_request(VoskWorld& world) {
  const auto* request = world.resource<EmojiAtlasRequest>();
  if (request == nullptr || request->status == nullptr) return;
  // Each status pointer is remembered once, so that a later change of state reaches every
  // requester through set_emoji_status.
  if (std::ranges::find(emoji_requests_, request->status) == emoji_requests_.end()) {
    emoji_requests_.push_back(request->status);
  }
  request_atlas(kSystemEmojiAtlasUrl);
  // Read after request_atlas, which has just created the entry if it was missing, so a first
  // request reports Loading.
  const auto* state = atlas_state(kSystemEmojiAtlasUrl);
  if (emoji_names_published_) {
    set_emoji_status(EmojiAtlasStatus::NamesPublished);
  } else if (state != nullptr && std::holds_alternative<AtlasFailed>(*state)) {
    set_emoji_status(EmojiAtlasStatus::Failed);
  } else {
    set_emoji_status(EmojiAtlasStatus::Loading);
  }
}

void SvgPlugin::set_emoji_status(EmojiAtlasStatus status) const {
  for (const auto& request : emoji_requests_) *request = status;
}

const AtlasReady* SvgPlugin::system_emoji_ready() const {
  const auto* state = atlas_state(kSystemEmojiAtlasUrl);
  return state != nullptr ? std::get_if<AtlasReady>(state) : nullptr;
}

// Requests each distinct atlas among the given entities. Only the first stored set is the one
// is_ready waits for: later calls, or a call after init_world found no icons, still request their
// atlases but do not extend that set.
void SvgPlugin::preload(const VoskWorld& world, std::span<const EntityId> entities) {
  preload_requested_ = true;
  std::set<std::string, std::less<>> urls;
  for (const EntityId entity : entities) {
    if (const auto* source = world.get<SvgIconSource>(entity)) urls.insert(source->atlas_url);
  }
  for (const std::string& url : urls) request_atlas(url);
  if (!preload_stored_) {
    preload_urls_ = std::move(urls);
    preload_stored_ = true;
  }
}

// Until a URL set is stored, only a world without icons is ready. After that, every stored URL has
// to be settled, which an empty set satisfies at once.
bool SvgPlugin::is_ready(const VoskWorld& world) const {
  if (!preload_stored_) return !world_has_icons(world);
  if (!preload_requested_) return false;
  // A failed atlas is settled: it is never retried, so waiting for it would never end.
  return std::ranges::all_of(preload_urls_, [&](const std::string& url) { return settled(atlas_state(url)); });
}

// Failures count as done here too, so the progress can reach its total when an atlas does not
// load.
runtime::Progress SvgPlugin::readiness_progress(const VoskWorld& /*world*/) const {
  const auto done = std::ranges::count_if(preload_urls_, [&](const std::string& url) { return settled(atlas_state(url)); });
  return {static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(preload_urls_.size())};
}

bool SvgPlugin::prefers_drag_snapshot(const VoskWorld& world, EntityId entity) const {
  return world.get<SvgIconSource>(entity) != nullptr;
}

// The configured atlas is fetched early but not added to preload_urls_, so is_ready does not wait
// for it unless a preloaded icon uses it too.
void SvgPlugin::configure(const varkel_base::json::Json& config) {
  if (!config.is_object()) return;
  const auto it = config.find("preloadAtlas");
  if (it != config.end() && it->is_string()) request_atlas(it->get_ref<const std::string&>());
}

// A loading entry keeps updates coming because a finished fetch only sits in a queue until prepare
// picks it up.
bool SvgPlugin::requires_continuous_update() const {
  // A ready emoji atlas still has its names to publish in the next update.
  const bool names_due = !emoji_names_published_ && system_emoji_ready() != nullptr;
  return names_due || !loaded_->empty() ||
         std::ranges::any_of(atlases_, [](const auto& entry) { return std::holds_alternative<AtlasLoading>(entry.second); });
}

bool SvgPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<SvgIconSource>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> SvgPlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Transform>(), key_of<SvgIconSource>(), key_of<BoundingBox>(), key_of<varkel_core::components::ZIndex>()};
  return keys;
}

const AtlasState* SvgPlugin::atlas_state(std::string_view url) const {
  const auto it = atlases_.find(url);
  return it == atlases_.end() ? nullptr : &it->second;
}

const std::pair<std::string, StrokeIconInstance>* SvgPlugin::instance(EntityId entity) const {
  const auto it = instances_.find(entity);
  return it == instances_.end() ? nullptr : &it->second;
}

renderers::stroke::StrokeAtlasGpu* SvgPlugin::atlas_gpu(std::string_view url) {
  const auto it = atlases_.find(url);
  if (it == atlases_.end()) return nullptr;
  auto* ready = std::get_if<AtlasReady>(&it->second);
  return ready != nullptr && ready->gpu ? &*ready->gpu : nullptr;
}

// Builds the GPU data of a ready atlas on first use and returns true once it exists. A missing
// renderer returns false without setting build_skipped, so the build is still tried if a renderer
// is there later.
bool SvgPlugin::ensure_stroke_gpu(const varkel_renderer::gpu::GpuContext& context, std::string_view url) {
  const auto it = atlases_.find(url);
  if (it == atlases_.end()) return false;
  auto* ready = std::get_if<AtlasReady>(&it->second);
  if (ready == nullptr) return false;
  if (ready->gpu) return true;
  if (ready->build_skipped || !renderer_) return false;
  ready->gpu = renderer_->build_atlas(context, ready->atlas, url);
  // A skip is final: the same atlas would not fit the next time either.
  if (!ready->gpu) ready->build_skipped = true;
  return ready->gpu.has_value();
}

void SvgPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
                        std::vector<runtime::RenderItem>& out) {
  // Nothing is drained without a GPU context, so finished loads stay queued for a later call.
  if (context.gpu == nullptr) return;
  const auto log = varkel_base::log::logger(kLogTarget);
  just_loaded_.clear();
  // Replaces the loading entry with a ready one that has no GPU data yet; the loop over
  // just_loaded_ builds that once both queues are empty.
  for (auto& [url, atlas] : std::exchange(*loaded_, {})) {
    just_loaded_.push_back(url);
    atlases_.insert_or_assign(url, AtlasReady{std::move(atlas), std::nullopt, false});
  }
  for (auto& [url, message] : std::exchange(*failed_, {})) {
    log->warn("SVG atlas load failed for {}: {}", url, message);
    if (url == kSystemEmojiAtlasUrl) set_emoji_status(EmojiAtlasStatus::Failed);
    atlases_.insert_or_assign(url, AtlasFailed{std::move(message)});
  }
  for (const std::string& url : just_loaded_) (void)ensure_stroke_gpu(*context.gpu, url);
  for (const std::string& url : std::exchange(just_loaded_, {})) {
    const auto waiting = waiting_.find(url);
    if (waiting == waiting_.end()) continue;
    // These icons drew nothing while their atlas was loading, so they are handed back through
    // follow_up, together with the parent where there is one.
    for (const EntityId entity : waiting->second) {
      context.follow_up.push_back(entity);
      if (const auto* parent = world.get<Parent>(entity)) context.follow_up.push_back(parent->entity);
    }
    waiting_.erase(waiting);
  }
  // Instances of entities that have left the world are dropped here, since such entities may not
  // appear in the list below and would still be counted in stats_.
  boost::unordered::erase_if(instances_, [&](const auto& entry) { return !world.contains(entry.first); });

  for (const EntityId entity : entities) {
    const auto* source = world.get<SvgIconSource>(entity);
    if (world.get<Transform>(entity) == nullptr || source == nullptr) {
      remove_icon(entity);
      continue;
    }
    std::optional<Transform> resolved;
    // The preview's transform wins, then the one resolved from the world; the entity's own
    // Transform is the last resort.
    if (context.preview != nullptr) resolved = context.preview->resolve_world_transform(world, entity);
    if (!resolved) resolved = varkel_core::world_transform::resolve_world_transform(world, entity);
    const Transform t = resolved.value_or(*world.get<Transform>(entity));
    float w = source->width;
    float h = source->height;
    // The negated comparisons also catch NaN. One bad side replaces both: 40 by 0 becomes 24 by
    // 24, not 40 by 24.
    if (!(w > 0.0f) || !(h > 0.0f)) w = h = kFallbackSide;

    // An icon whose glyph or atlas cannot be resolved draws nothing rather than what it was.
    bool placed = false;
    const auto state = atlases_.find(source->atlas_url);
    if (state == atlases_.end()) {
      request_atlas(source->atlas_url);
      waiting_[source->atlas_url].push_back(entity);
    } else if (std::holds_alternative<AtlasLoading>(state->second)) {
      auto& list = waiting_[source->atlas_url];
      // An icon can be prepared many times while its atlas loads but is listed once.
      if (std::ranges::find(list, entity) == list.end()) list.push_back(entity);
    } else if (const auto* ready = std::get_if<AtlasReady>(&state->second)) {
      const auto glyph = ready->atlas.get_glyph_index(source->icon_name);
      // The GPU data has to exist before atlas_gpu is asked for it. A name the atlas does not
      // know, or a skipped build, leaves placed false.
      if (glyph && ensure_stroke_gpu(*context.gpu, source->atlas_url)) {
        auto* gpu = atlas_gpu(source->atlas_url);
        const std::uint32_t glyphs[] = {*glyph};
        if (renderer_ && gpu != nullptr) renderer_->ensure_glyphs_built(*context.gpu, *gpu, glyphs);
        StrokeIconInstance instance;
        // The position is the icon's centre and the offset its minimum corner: position 100, scale
        // 2 and width 24 give offset 76 and size 48.
        instance.offset = {t.position.x - t.scale.x * w / 2.0f, t.position.y - t.scale.y * h / 2.0f};
        instance.size = {t.scale.x * w, t.scale.y * h};
        instance.glyph_index = *glyph;
        instance.rotation = t.rotation;
        instance.color = instance_color(*source);
        instances_.insert_or_assign(entity, std::pair{source->atlas_url, instance});
        placed = true;
      }
    }
    if (!placed) remove_icon(entity);

    const BoundingBox* box = world.get<BoundingBox>(entity);
    // An entity without bounds gets the same centred box that the factory would create, based on
    // the corrected w and h.
    const BoundingBox local = box != nullptr ? *box : BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    const LocalZ* local_z = world.get<LocalZ>(entity);
    // An item is emitted even when no instance was placed; render skips entities it finds no
    // instance for. Icons of one atlas share a batch key.
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = atlas_batch_key(source->atlas_url),
                                      .pass = 0,
                                      .bounds = local.to_world_rotated(t.position, t.scale, t.rotation),
                                      .z = 0,
                                      .sub_order = local_z != nullptr ? local_z->value : 0,
                                      .layer = varkel_core::components::z_index::kNormalLayer});
  }
  const auto count = static_cast<std::uint32_t>(instances_.size());
  stats_ = {count, count};
}

void SvgPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                       runtime::RenderContext& context) {
  const varkel_renderer::gpu::GpuContext* gpu = backend.gpu_context();
  if (batch.items.empty() || gpu == nullptr || !renderer_) return;
  // The camera given for this pass is preferred, and the plugin's own from init is the fallback.
  const varkel_gpu::BindGroup* camera =
      context.camera_bind_group ? &context.camera_bind_group : camera_ ? &camera_->bind_group : nullptr;
  if (camera == nullptr || !*camera) return;
  batch_.clear();
  // The first item that has an instance chooses the atlas. The batch key is only a hash of the
  // URL, so two atlases could share one, and the comparison of the full URL keeps their glyphs
  // apart.
  std::optional<std::string_view> url;
  for (const runtime::RenderItem& item : batch.items) {
    const auto it = instances_.find(item.entity);
    if (it == instances_.end()) continue;
    if (!url) url = it->second.first;
    // Only the batch's atlas: another atlas's glyph index means another glyph here.
    if (it->second.first == *url) batch_.push_back(it->second.second);
  }
  if (!url) return;
  auto* atlas = atlas_gpu(*url);
  if (atlas == nullptr) return;
  if (renderer_->draw(*gpu, *atlas, batch_, *camera, context.pass.get())) ++context.draw_calls;
}

// Draws the icon preview over the scene, centred on its x and y. It never requests an atlas, so
// the preview appears only once the atlas is ready through some other path.
void SvgPlugin::render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) {
  const varkel_renderer::gpu::GpuContext* gpu = backend.gpu_context();
  const auto* preview = context.preview.get_custom<SvgPreview>(components::kSvgPreviewKey);
  if (gpu == nullptr || preview == nullptr || !renderer_) return;
  const auto* state = atlas_state(preview->atlas_url);
  const auto* ready = state != nullptr ? std::get_if<AtlasReady>(state) : nullptr;
  if (ready == nullptr) return;
  const auto glyph = ready->atlas.get_glyph_index(preview->icon_name);
  if (!glyph || !ensure_stroke_gpu(*gpu, preview->atlas_url)) return;
  const varkel_gpu::BindGroup* camera =
      context.camera_bind_group ? &context.camera_bind_group : camera_ ? &camera_->bind_group : nullptr;
  if (camera == nullptr || !*camera) return;
  StrokeIconInstance instance;
  instance.offset = {preview->x - preview->width / 2.0f, preview->y - preview->height / 2.0f};
  instance.size = {preview->width, preview->height};
  instance.glyph_index = *glyph;
  // Created once, then rewritten for each preview. It holds a single instance, and queue writes
  // land before the next submit, so two previews drawn for the same submit would both show the
  // last one written.
  if (!preview_instance_) {
    preview_instance_ =
        varkel_renderer::gpu_objects::create_buffer(gpu->device, "svg-stroke-preview-instance",
                                                    WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst, sizeof instance);
  }
  wgpuQueueWriteBuffer(gpu->queue.get(), preview_instance_.get(), 0, &instance, sizeof instance);
  // Cannot be null here, because ensure_stroke_gpu returned true for this URL above.
  auto* atlas = atlas_gpu(preview->atlas_url);
  const std::uint32_t glyphs[] = {*glyph};
  renderer_->ensure_glyphs_built(*gpu, *atlas, glyphs);
  if (atlas->data.glyph_count == 0) return;
  renderer_->draw_single(*atlas, preview_instance_, *camera, context.pass.get());
  ++context.draw_calls;
}

}  // namespace varkel_plugin_svg::plugin
