/*
 * Keeps a video card's click action and text children in step with its VideoSource, Transform and
 * ZIndex, and draws its poster on a quad. A poster moves through assets_ from loading to ready or
 * failed: prepare adds the entry and starts the fetch, the task puts its result on a queue, and a
 * later prepare drains it. instances_ holds a uniform buffer and bind group per card, made once
 * the poster is ready, and render looks them up there. children_ caches the text entities by card
 * and is checked against the world before use.
 */
#include <varkel_plugin_video_element/renderer.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_base/workers.hpp>
#include <varkel_core/board_asset_urls.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_image_element/card_text.hpp>
#include <varkel_plugin_image_element/loader.hpp>
#include <varkel_plugin_image_element/renderer.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "video_shader.wgsl.hpp"

namespace varkel_plugin_video_element::renderer {
namespace {

using components::VideoOwned;
using components::VideoSource;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::z_index::kNormalLayer;
using varkel_core::components::z_index::kOverlayLayer;
using varkel_plugin_text_element::components::TextContent;
using varkel_renderer::camera::Camera;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace runtime = varkel_renderer::runtime;
namespace image = varkel_utils::image;

constexpr const char* kLogTarget = "varkel_plugin_video_element::renderer";
constexpr std::array<float, 4> kTitleColour{0.13f, 0.14f, 0.18f, 1.0f};
constexpr std::array<float, 4> kLabelColour{1.0f, 1.0f, 1.0f, 1.0f};

// Views the value as raw bytes for a buffer upload. Nothing is copied, so the value must outlive
// the span.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

namespace card_text = varkel_plugin_image_element::card_text;

// Blank covers the empty string as well. Bytes are taken as unsigned char because isspace must not
// be given a negative value.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

// Loads the bytes, decodes them off this thread and leaves the outcome on one of the two queues.
// The parameters are values because the coroutine suspends and may resume after its caller's
// arguments are gone.
boost::asio::awaitable<void> fetch_poster(std::string url, PendingQueue pending, FailedQueue failed,
                                          std::uint32_t max_side) {
  namespace loader = varkel_plugin_image_element::loader;
  auto bytes = co_await loader::load_image_bytes(url);
  if (!bytes) {
    failed->emplace_back(std::move(url), std::move(bytes.error()));
    co_return;
  }
  image::DecodeLimits limits;
  limits.fit_side = max_side;
  // A moving poster shows its first frame: the others are never decoded.
  limits.max_frames = 1;
  auto decoded = co_await loader::decode_off_thread(std::move(*bytes), std::move(limits));
  if (!decoded) {
    failed->emplace_back(std::move(url), std::move(decoded.error()));
    co_return;
  }
  // The card stands for the video, not the picture.
  image::RgbaImage first = std::holds_alternative<image::Static>(*decoded)
                               ? std::move(std::get<image::Static>(*decoded).image)
                               : std::move(std::get<image::Animated>(*decoded).frames.front());
  // The picture to show has been moved out above, so this releases what is left of the decoded
  // image.
  varkel_base::workers::free_later(std::move(*decoded));
  pending->push_back(PendingPoster{std::move(url), std::move(first)});
}

// Skips the insert when the component already has the wanted value, so a refresh that changes
// nothing writes nothing here.
template <class T>
void write_if_differs(VoskWorld& world, EntityId entity, T wanted, bool differs) {
  if (differs) (void)world.insert(entity, std::move(wanted));
}

// A card with no action yet counts as different, which gets its first one inserted.
bool same_action(const ClickAction* current, const ClickAction& wanted) {
  return current != nullptr && current->event.name == wanted.event.name && current->event.payload == wanted.event.payload;
}

}  // namespace

std::string video_title(const VideoSource& source) { return card_text::title(source.filename, source.url); }

std::string duration_label(float seconds) { return card_text::fmt_time(seconds); }

// Positions are relative to the card's centre and use its stored size, not the scaled one.
CardTexts card_texts(const VideoSource& source) {
  const float w = source.width;
  const float h = source.height;
  CardTexts texts;
  // Proportional between widths of 275 and 450 and fixed outside them: 200 gives 11, 320 gives
  // 12.8 and 600 gives 18.
  const float title_size = std::clamp(0.04f * w, 11.0f, 18.0f);
  texts.title = {video_title(source), title_size, w, {-w / 2.0f, h / 2.0f + 0.95f * title_size}, kTitleColour};
  // std::clamp is undefined when its lower bound exceeds the upper, so an h below 8 must not reach
  // the next line.
  if (h >= 8.0f) {
    // At h = 50 the floors take hold: 0.11 * 50 = 5.5 becomes b = 8, so c is 18.4 and m is 2.5,
    // and half of b is raised to a text size of 8. The label's place is measured back from the +x,
    // +y corner.
    const float b = std::clamp(0.11f * h, 8.0f, h);
    const float c = 2.3f * b;
    const float m = 0.05f * h;
    const float size = std::clamp(b / 2.0f, 8.0f, 18.0f);
    texts.duration = CardText{duration_label(source.duration), size, c,
                              {w / 2.0f - m - c + 0.4f * b, h / 2.0f - m - b / 2.0f + 0.32f * size}, kLabelColour};
  }
  return texts;
}

// The size takes the absolute scale and the sign survives in scaleX and scaleY: a height of 180 at
// scale -1.5 gives 270 and -1.5.
Json play_payload(const VoskWorld& world, EntityId card, const VideoSource& source, const Transform& transform) {
  // A card without a synced id is named by the bits of its entity id instead.
  const auto synced = world.synced_of(card);
  return Json{{"entity", synced ? synced->value : card.to_bits()},
              {"url", source.url},
              {"poster_url", source.poster_url},
              {"object_key", source.object_key},
              {"duration", from_f32(source.duration)},
              {"centerX", from_f32(transform.position.x)},
              {"centerY", from_f32(transform.position.y)},
              {"width", from_f32(source.width * std::fabs(transform.scale.x))},
              {"height", from_f32(source.height * std::fabs(transform.scale.y))},
              {"scaleX", from_f32(transform.scale.x)},
              {"scaleY", from_f32(transform.scale.y)},
              {"rotation", from_f32(transform.rotation)}};
}

// Falls back to poster_url when the world has no BoardAssetUrls or that has no URL for the
// poster's key. The result is the key into assets_, so code that asks about a card's poster has to
// go through here.
std::string effective_video_poster_url(const VoskWorld& world, const VideoSource& source) {
  if (const auto* urls = world.resource<varkel_core::board_asset_urls::BoardAssetUrls>()) {
    if (const auto mapped = urls->url(source.poster_object_key)) return std::string(*mapped);
  }
  return source.poster_url;
}

// The corner is the centre minus half the scaled size. A negative scale gives a negative size and
// puts the corner on the other side: a width of 320 at x = 100 with scale -1 gives x = 260 and a
// width of -320.
VideoUniform video_uniform(const VideoSource& source, const Transform& world_transform) {
  const float w = source.width * world_transform.scale.x;
  const float h = source.height * world_transform.scale.y;
  VideoUniform uniform;
  uniform.world_pos = {world_transform.position.x - w / 2.0f, world_transform.position.y - h / 2.0f};
  uniform.world_size = {w, h};
  uniform.rotation = world_transform.rotation;
  return uniform;
}

// A fetch passed in replaces the default one. It has to answer through the same two queues, or the
// poster's entry stays in the loading state.
VideoPlugin::VideoPlugin(Fetch fetch) : fetch_(std::move(fetch)) {
  if (fetch_) return;
  // Capturing this ties the closure to the plugin's address. The side limit is read at the time of
  // the fetch, after init may have changed it.
  fetch_ = [this](std::string url, PendingQueue pending, FailedQueue failed) {
    if (varkel_utils::net::local_tasks::LocalTaskSet::current() == nullptr) {
      failed->emplace_back(std::move(url), "Fetch error: no local task set to run the fetch");
      return;
    }
    varkel_utils::net::local_tasks::spawn_local_task(
        fetch_poster(std::move(url), std::move(pending), std::move(failed), max_side_));
  };
}

// ---- the world: click actions and texts ----

void VideoPlugin::despawn_orphans(VoskWorld& world) {
  // Collected first, so that the world is not changed while each walks it.
  std::vector<EntityId> orphans;
  world.each<VideoOwned>([&](EntityId child, const VideoOwned& owned) {
    if (!world.contains(owned.owner)) orphans.push_back(child);
  });
  for (const EntityId orphan : orphans) (void)world.despawn(orphan);
  // The cache drops cards that are gone; the children of living cards are checked when text_child
  // reads them.
  boost::unordered::erase_if(children_, [&](const auto& entry) { return !world.contains(entry.first); });
}

std::vector<EntityId> VideoPlugin::cards_to_visit(VoskWorld& world) const {
  std::vector<EntityId> cards;
  // The first run takes every video card, including those that were on the board before the plugin
  // ran.
  if (!seen_world_ || world.dirty.all_changed) {
    world.each<VideoSource>([&](EntityId card, const VideoSource&) { cards.push_back(card); });
    return cards;
  }
  using varkel_core::component_type::key_of;
  for (const EntityId entity : world.dirty.entities_for_components(
           {key_of<VideoSource>(), key_of<Transform>(), key_of<ZIndex>()})) {
    // Transform and ZIndex also change on entities that are not video cards.
    if (world.get<VideoSource>(entity) != nullptr) cards.push_back(entity);
  }
  // The same order on every run, whatever the set's.
  std::ranges::sort(cards);
  return cards;
}

// Looks in the cache, then scans the world if this update has not done so yet, and spawns a child
// when neither finds one.
EntityId VideoPlugin::text_child(VoskWorld& world, EntityId card, std::uint8_t role) {
  const std::size_t slot = role == VideoOwned::kTitle ? 0 : 1;
  const auto known = [&]() -> std::optional<EntityId> {
    const auto it = children_.find(card);
    if (it == children_.end() || !it->second[slot]) return std::nullopt;
    const auto* owned = world.get<VideoOwned>(*it->second[slot]);
    // A cached id counts while its entity still carries this card and role; one that was despawned
    // or changed owner is not returned.
    if (owned == nullptr || !(*owned == VideoOwned{card, role})) return std::nullopt;
    return it->second[slot];
  };
  if (auto child = known()) return *child;
  // Texts this plugin did not make (a board loaded before it ran): the first of each in
  // query order counts.
  if (!children_indexed_) {
    // With the reset in update_world this allows one scan per update, however many children are
    // missing.
    children_indexed_ = true;
    world.each<VideoOwned>([&](EntityId child, const VideoOwned& owned) {
      if (owned.role != VideoOwned::kTitle && owned.role != VideoOwned::kDuration) return;
      auto& entry = children_[owned.owner][owned.role == VideoOwned::kTitle ? 0 : 1];
      // A live entry that matches is kept, so of two titles for one card the first one met stays
      // and the second is passed over.
      if (!entry || world.get<VideoOwned>(*entry) == nullptr || !(*world.get<VideoOwned>(*entry) == owned)) {
        entry = child;
      }
    });
    if (auto child = known()) return *child;
  }
  const EntityId child = world.spawn(VideoOwned{card, role}, Parent{card}, NonSelectable{}, LocalZ{1});
  // Cached at once, so the next refresh finds this child and spawns no duplicate.
  children_[card][slot] = child;
  return child;
}

// A card without a ZIndex counts as z 0 in the normal layer, and one without a Transform is left
// alone.
void VideoPlugin::refresh_card(VoskWorld& world, EntityId card) {
  const auto* found_source = world.get<VideoSource>(card);
  const auto* found_transform = world.get<Transform>(card);
  if (found_source == nullptr || found_transform == nullptr) return;
  // Source and transform are copied because inserting the action and spawning texts change the
  // world that the pointers lead into.
  const VideoSource source = *found_source;
  const Transform transform = *found_transform;
  const auto* z_index = world.get<ZIndex>(card);
  const std::int32_t z = z_index != nullptr ? z_index->value : 0;
  const std::uint8_t layer = z_index != nullptr ? z_index->layer : kNormalLayer;

  const ClickAction action{{std::string(varkel_core::click_action::kind::kVideoPlay),
                            play_payload(world, card, source, transform)}};
  write_if_differs(world, card, action, !same_action(world.get<ClickAction>(card), action));

  const CardTexts texts = card_texts(source);
  // The title is raised within the card's own layer; the duration label is put in the overlay
  // layer instead.
  card_text::ensure_text(world, text_child(world, card, VideoOwned::kTitle), texts.title,
                          card_text::raised(z, 1, layer));
  if (texts.duration) {
    card_text::ensure_text(world, text_child(world, card, VideoOwned::kDuration), *texts.duration,
                            card_text::raised(z, 201, kOverlayLayer));
  }
}

void VideoPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  // Children may have come into the world since the last update, so a new scan is allowed.
  children_indexed_ = false;
  // Runs before the refresh, so that the cache is rid of dead cards before text_child reads it.
  if (!seen_world_ || !world.dirty.despawned.empty() || world.dirty.all_changed) despawn_orphans(world);
  for (const EntityId card : cards_to_visit(world)) refresh_card(world, card);
  seen_world_ = true;
}

// ---- the GPU ----

void VideoPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  // Zero is not taken as a limit: max_side_ then keeps the value it had.
  if (context.limits.max_texture_dimension_2d != 0) max_side_ = context.limits.max_texture_dimension_2d;
  // prepare, update_camera and render test quad_ first, so before this call nothing is drawn.
  quad_ = varkel_plugin_image_element::quad_pipeline::QuadPipeline::create(context, "video", kVideoShaderWgsl, kLogTarget);
}

// Tells whether the posters have reached a final state, failure included. A poster waiting in the
// queue is not final, as it has still to be uploaded.
bool VideoPlugin::assets_settled(const VoskWorld& world) const {
  if (!pending_->empty()) return false;
  bool settled = true;
  world.each<VideoSource>([&](EntityId, const VideoSource& source) {
    if (!settled) return;
    const std::string url = effective_video_poster_url(world, source);
    if (blank(url)) return;
    const auto it = assets_.find(url);
    // No entry means that prepare has not asked for this poster yet, which is unsettled just like
    // loading.
    if (it == assets_.end() || std::holds_alternative<AssetLoading>(it->second)) settled = false;
  });
  return settled;
}

// Results are taken from the queues in prepare, so passes must go on until no entry is loading.
bool VideoPlugin::requires_continuous_update() const {
  return !pending_->empty() ||
         std::ranges::any_of(assets_, [](const auto& entry) { return std::holds_alternative<AssetLoading>(entry.second); });
}

void VideoPlugin::update_camera(const Camera& camera, const varkel_renderer::gpu::GpuContext* context) {
  if (context != nullptr && quad_) quad_->update_camera(camera, *context);
}

bool VideoPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<Transform>(entity) != nullptr && world.get<VideoSource>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> VideoPlugin::deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Transform>(), key_of<VideoSource>(), key_of<BoundingBox>(), key_of<ZIndex>(),
      key_of<varkel_core::components::ZOrder>(), key_of<Parent>()};
  return keys;
}

const ImageAssetState* VideoPlugin::asset(std::string_view url) const {
  const auto it = assets_.find(url);
  return it == assets_.end() ? nullptr : &it->second;
}

// The pointer must not be kept across prepare, which can erase and add instances.
const VideoInstance* VideoPlugin::instance(EntityId entity) const {
  const auto it = instances_.find(entity);
  return it == instances_.end() ? nullptr : &it->second;
}

// Arrived posters go onto the GPU, failures into the log once.
void VideoPlugin::drain(runtime::PrepareContext& context) {
  // Exchanging the queue for an empty one takes each arrival once.
  for (PendingPoster& arrived : std::exchange(*pending_, {})) {
    const auto uploaded = varkel_plugin_image_element::renderer::ImagePlugin::upload_image(*context.gpu, arrived.image);
    // The upload has read the pixels by now, so the image can be handed over for freeing.
    varkel_base::workers::free_later(std::move(arrived.image));
    assets_.insert_or_assign(arrived.url, AssetReady{uploaded.view, uploaded.width, uploaded.height});
  }
  const auto log = varkel_base::log::logger(kLogTarget);
  for (auto& [url, error] : std::exchange(*failed_, {})) {
    // The text is logged before it is moved into the entry. The entry then stays failed, so later
    // passes neither fetch nor log this URL again while it is in use.
    log->error("Video poster load failed: {} ({})", url, error);
    assets_.insert_or_assign(url, AssetFailed{std::move(error)});
  }
}

// Compares by the effective URL: when the board maps a poster to a new URL, the asset under the
// old one is dropped unless another card still shows it.
void VideoPlugin::prune(const VoskWorld& world) {
  std::set<std::string, std::less<>> in_use;
  world.each<VideoSource>([&](EntityId, const VideoSource& source) {
    std::string url = effective_video_poster_url(world, source);
    if (!blank(url)) in_use.insert(std::move(url));
  });
  std::erase_if(assets_, [&](const auto& entry) { return !in_use.contains(entry.first); });
}

// The order matters: results are drained first, then gone instances and unused assets are dropped,
// and the loop works on what remains. A card yields an item when its poster is ready and the
// pipeline exists.
void VideoPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
                          std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  if (context.camera_changed) update_camera(context.camera, context.gpu);
  drain(context);
  boost::unordered::erase_if(instances_, [&](const auto& entry) { return !world.contains(entry.first); });
  if (!assets_.empty() && (context.camera_changed || !world.dirty.despawned.empty())) prune(world);

  for (const EntityId entity : entities) {
    const auto* source = world.get<VideoSource>(entity);
    if (world.get<Transform>(entity) == nullptr || source == nullptr) {
      instances_.erase(entity);
      continue;
    }
    const std::string url = effective_video_poster_url(world, *source);
    if (blank(url)) continue;
    // The bind group holds the old poster's view and the reuse path below rewrites just the
    // uniform, so a changed URL has to drop the instance.
    if (const auto it = instances_.find(entity); it != instances_.end() && it->second.url != url) instances_.erase(it);
    std::optional<Transform> resolved;
    // The preview's transform wins, then the one resolved through the world, then the card's own,
    // which the check above has shown to exist.
    if (context.preview != nullptr) resolved = context.preview->resolve_world_transform(world, entity);
    if (!resolved) resolved = varkel_core::world_transform::resolve_world_transform(world, entity);
    const Transform t = resolved.value_or(*world.get<Transform>(entity));

    const auto found = assets_.find(url);
    if (found == assets_.end()) {
      // Later cards with the same URL take the loading branch below and share this fetch.
      assets_.emplace(url, AssetLoading{});
      fetch_(url, pending_, failed_);
      context.follow_up.push_back(entity);
      continue;
    }
    if (std::holds_alternative<AssetLoading>(found->second)) {
      context.follow_up.push_back(entity);
      continue;
    }
    const auto* ready = std::get_if<AssetReady>(&found->second);
    // What is left here is a failed poster, which has no texture to draw.
    if (ready == nullptr) continue;
    const VideoUniform uniform = video_uniform(*source, t);
    if (!quad_) continue;

    if (const auto it = instances_.find(entity); it != instances_.end()) {
      // The bind group still refers to this buffer, so new contents are enough to move, resize or
      // turn the card.
      wgpuQueueWriteBuffer(context.gpu->queue.get(), it->second.uniform_buffer.get(), 0, &uniform, sizeof uniform);
    } else {
      VideoInstance made;
      made.url = url;
      made.uniform_buffer = gpu_objects::create_buffer_init(context.gpu->device, context.gpu->queue,
                                                            "video_uniform_buffer", WGPUBufferUsage_Uniform,
                                                            bytes_of(uniform));
      // Made after the buffer that it binds; the instance holds both, so they are released
      // together.
      made.bind_group = quad_->bind_group(*context.gpu, made.uniform_buffer, sizeof(VideoUniform), &ready->view);
      instances_.emplace(entity, std::move(made));
    }
    const BoundingBox* box = world.get<BoundingBox>(entity);
    const float w = source->width;
    const float h = source->height;
    // Without a BoundingBox the stored size, centred on the origin, is used: 320 by 180 gives
    // (-160, -90) to (160, 90). Position, scale and rotation enter in to_world_rotated.
    const BoundingBox local = box != nullptr ? *box : BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = local.to_world_rotated(t.position, t.scale, t.rotation),
                                      .z = 0,
                                      .sub_order = 0,
                                      .layer = kNormalLayer});
  }
  instance_count_ = static_cast<std::uint32_t>(instances_.size());
  // Counts among the instances made, so a visible card whose first poster is still loading is left
  // out. Without a visible set the count stays 0.
  visible_instances_ = 0;
  if (context.visible != nullptr) {
    for (const auto& [entity, instance] : instances_) visible_instances_ += context.visible->contains(entity) ? 1 : 0;
  }
}

void VideoPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                         runtime::RenderContext& context) {
  if (batch.items.empty() || backend.gpu_context() == nullptr || !quad_) return;
  // The lookup gives null for an entity that has no instance.
  quad_->draw(batch, context, [this](EntityId entity) -> const varkel_gpu::BindGroup* {
    const auto it = instances_.find(entity);
    return it == instances_.end() ? nullptr : &it->second.bind_group;
  });
}

}  // namespace varkel_plugin_video_element::renderer
