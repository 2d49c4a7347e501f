/*
 * Draws video cards as poster pictures and keeps their click action and text children in the
 * world. update_world does the world side: it refreshes the play payload, title and duration label
 * of the cards to visit. prepare does the GPU side: it drains finished fetches into assets_,
 * starts a fetch for a poster URL it has no entry for, and emits a render item once the texture is
 * ready; render then draws the batch. Fetch tasks report back through the pending and failed
 * queues, which prepare empties. init has to come before cards can be drawn.
 */
#include <varkel_plugin_video_element/render_plugin.hpp>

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
#include <varkel_plugin_image_element/card_text.hpp>
#include <varkel_plugin_image_element/loader.hpp>
#include <varkel_plugin_image_element/render_plugin.hpp>
#include <varkel_plugin_text_element/components.hpp>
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
namespace runtime = varkel_renderer::runtime;
namespace image = varkel_utils::image;

constexpr const char* kLogTarget = "varkel_plugin_video_element::renderer";
constexpr std::array<float, 4> kTitleColour{0.13f, 0.14f, 0.18f, 1.0f};
constexpr std::array<float, 4> kLabelColour{1.0f, 1.0f, 1.0f, 1.0f};

namespace card_children = varkel_plugin_image_element::card_children;
namespace card_text = varkel_plugin_image_element::card_text;
namespace media_card = varkel_plugin_image_element::media_card;

// An empty string is blank too, since all_of holds on an empty range. The unsigned char parameter
// matters: isspace is undefined for the negative values that bytes of non-ASCII text could give as
// plain char.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

// Takes its arguments by value because the coroutine can outlive the call that started it. A
// loaded poster goes on pending and a failed load on failed, under the URL that was asked for;
// assets_ is left to drain.
boost::asio::awaitable<void> fetch_poster(std::string url, PendingQueue pending, FailedQueue failed,
                                          std::uint32_t max_side) {
  image::DecodeLimits limits;
  limits.fit_side = max_side;
  // A moving poster shows its first frame: the others are never decoded.
  limits.max_frames = 1;
  auto loaded = co_await varkel_plugin_image_element::renderer::load_picture(url, std::move(limits));
  if (!loaded) {
    failed->emplace_back(std::move(url), std::move(loaded.error()));
    co_return;
  }
  // The card stands for the video, not the picture.
  auto* animated = std::get_if<image::Animated>(&loaded->image);
  PendingPoster made{std::move(url),
                     animated != nullptr ? std::move(animated->frames.front())
                                         : std::move(std::get<image::Static>(loaded->image).image),
                     std::move(loaded->mips.front())};
  // The chosen frame and its mips have been moved out by now, so this frees the remainder of the
  // loaded picture.
  varkel_base::workers::free_later(std::move(*loaded));
  pending->push_back(std::move(made));
}

// Maps a role to the index of its text child: title 0, duration 1, and 2 for a role that is
// neither.
std::size_t slot_of(std::uint8_t role) {
  switch (role) {
    case VideoOwned::kTitle:
      return 0;
    case VideoOwned::kDuration:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

std::string video_title(const VideoSource& source) { return card_text::title(source.filename, source.url); }

std::string duration_label(float seconds) { return card_text::fmt_time(seconds); }

// Lays out the texts in the card's own coordinates, with the origin at its centre. For 320 by 180
// the title size is 0.04 * 320 = 12.8 and its position is (-160, 102.16), just outside the +y
// edge.
CardTexts card_texts(const VideoSource& source) {
  const float w = source.width;
  const float h = source.height;
  CardTexts texts;
  const float title_size = std::clamp(0.04f * w, 11.0f, 18.0f);
  texts.title = {video_title(source), title_size, w, {-w / 2.0f, h / 2.0f + 0.95f * title_size}, kTitleColour};
  // A lower card gets no duration label. The test also keeps the clamp below valid, as its upper
  // bound h must not be less than 8.
  if (h >= 8.0f) {
    // For h = 180, b is 19.8, c is 45.54, m is 9 and the text size is 9.9. With w = 320 the label
    // lands at x = 160 - 9 - 45.54 + 7.92 = 113.38 and y = 90 - 9 - 9.9 + 3.168 = 74.268.
    const float b = std::clamp(0.11f * h, 8.0f, h);
    const float c = 2.3f * b;
    const float m = 0.05f * h;
    const float size = std::clamp(b / 2.0f, 8.0f, 18.0f);
    texts.duration = CardText{duration_label(source.duration), size, c,
                              {w / 2.0f - m - c + 0.4f * b, h / 2.0f - m - b / 2.0f + 0.32f * size}, kLabelColour};
  }
  return texts;
}

// The width and height are made positive while scaleX and scaleY keep their sign: a width of 320
// at scale -2 gives 640 and -2. refresh_card passes the card's own Transform, with no parent
// resolved into it.
Json play_payload(const VoskWorld& world, EntityId card, const VideoSource& source, const Transform& transform) {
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

// A URL that the board maps to the poster's object key wins over the stored poster_url. prepare,
// prune and assets_settled share this lookup, so their keys into assets_ agree.
std::string effective_video_poster_url(const VoskWorld& world, const VideoSource& source) {
  if (const auto* urls = world.resource<varkel_core::board_asset_urls::BoardAssetUrls>()) {
    if (const auto mapped = urls->url(source.poster_object_key)) return std::string(*mapped);
  }
  return source.poster_url;
}

// Turns centre and scale into a corner and a size: 320 by 180 at (100, 50) with scale 2 gives the
// corner (-220, -130) and the size (640, 360). The corner is the one before rotation, which is
// passed on separately.
VideoUniform video_uniform(const VideoSource& source, const Transform& world_transform) {
  const float w = source.width * world_transform.scale.x;
  const float h = source.height * world_transform.scale.y;
  VideoUniform uniform;
  uniform.world_pos = {world_transform.position.x - w / 2.0f, world_transform.position.y - h / 2.0f};
  uniform.world_size = {w, h};
  uniform.rotation = world_transform.rotation;
  return uniform;
}

VideoPlugin::VideoPlugin(Fetch fetch) : fetch_(std::move(fetch)), children_(slot_of) {
  if (fetch_) return;
  // The closure holds this, so the plugin must stay at one address while the fetch is in use.
  // max_side_ is read when a fetch starts, so a value set later by init still applies.
  fetch_ = [this](std::string url, PendingQueue pending, FailedQueue failed) {
    if (varkel_utils::net::local_tasks::LocalTaskSet::current() == nullptr) {
      // Reported as a failure so that the entry in assets_ leaves the loading state at the next
      // drain.
      failed->emplace_back(std::move(url), varkel_plugin_image_element::loader::no_task_set());
      return;
    }
    varkel_utils::net::local_tasks::spawn_local_task(
        fetch_poster(std::move(url), std::move(pending), std::move(failed), max_side_));
  };
}

// ---- the world: click actions and texts ----

std::vector<EntityId> VideoPlugin::cards_to_visit(VoskWorld& world) const {
  using varkel_core::component_type::key_of;
  return card_children::cards_to_visit<VideoSource>(world, !seen_world_,
                                                    {key_of<VideoSource>(), key_of<Transform>(), key_of<ZIndex>()});
}

EntityId VideoPlugin::text_child(VoskWorld& world, EntityId card, std::uint8_t role) {
  // VideoOwned records the card and the role on the child, so the two can be matched from the
  // world alone.
  return children_.child(world, card, role,
                         [&] { return world.spawn(VideoOwned{card, role}, Parent{card}, NonSelectable{}, LocalZ{1}); });
}

void VideoPlugin::refresh_card(VoskWorld& world, EntityId card) {
  const auto* found_source = world.get<VideoSource>(card);
  const auto* found_transform = world.get<Transform>(card);
  if (found_source == nullptr || found_transform == nullptr) return;
  // Copies, because the writes and spawns below change the world and pointers into it may not last
  // through that.
  const VideoSource source = *found_source;
  const Transform transform = *found_transform;
  const auto* z_index = world.get<ZIndex>(card);
  const std::int32_t z = z_index != nullptr ? z_index->value : 0;
  const std::uint8_t layer = z_index != nullptr ? z_index->layer : kNormalLayer;

  const ClickAction action{{std::string(varkel_core::click_action::kind::kVideoPlay),
                            play_payload(world, card, source, transform)}};
  card_children::ensure_action(world, card, action);

  const CardTexts texts = card_texts(source);
  // The title stays in the card's layer, while the duration label below goes to the overlay layer
  // whatever layer the card has.
  card_text::ensure_text(world, text_child(world, card, VideoOwned::kTitle), texts.title,
                          card_text::raised(z, 1, layer));
  if (texts.duration) {
    card_text::ensure_text(world, text_child(world, card, VideoOwned::kDuration), *texts.duration,
                            card_text::raised(z, 201, kOverlayLayer));
  }
}

void VideoPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  children_.begin_update();
  if (!seen_world_ || !world.dirty.despawned.empty() || world.dirty.all_changed) children_.despawn_orphans(world);
  for (const EntityId card : cards_to_visit(world)) refresh_card(world, card);
  // Set last, since both the orphan check and cards_to_visit read it to tell the first run.
  seen_world_ = true;
}

// ---- the GPU ----

void VideoPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  // A reported limit of 0 leaves max_side_ at its earlier value.
  if (context.limits.max_texture_dimension_2d != 0) max_side_ = context.limits.max_texture_dimension_2d;
  cards_.init(context, "video", kVideoShaderWgsl, kLogTarget);
}

// Settled means that no poster is still awaited. A failed poster counts as settled and a blank URL
// needs none, but a URL that prepare has not asked for yet counts as unsettled.
bool VideoPlugin::assets_settled(const VoskWorld& world) const {
  if (!pending_->empty()) return false;
  bool settled = true;
  world.each<VideoSource>([&](EntityId, const VideoSource& source) {
    if (!settled) return;
    const std::string url = effective_video_poster_url(world, source);
    if (blank(url)) return;
    const auto it = assets_.find(url);
    if (it == assets_.end() || std::holds_alternative<AssetLoading>(it->second)) settled = false;
  });
  return settled;
}

// Arrived posters are picked up in prepare, so frames have to keep coming while something is
// pending or loading.
bool VideoPlugin::requires_continuous_update() const {
  return !pending_->empty() ||
         std::ranges::any_of(assets_, [](const auto& entry) { return std::holds_alternative<AssetLoading>(entry.second); });
}

void VideoPlugin::update_camera(const Camera& camera, const varkel_renderer::gpu::GpuContext* context) {
  cards_.update_camera(camera, context);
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

// Null means that the URL was not asked for or has been pruned. The pointer leads into assets_ and
// ends with the entry.
const ImageAssetState* VideoPlugin::asset(std::string_view url) const {
  const auto it = assets_.find(url);
  return it == assets_.end() ? nullptr : &it->second;
}

const VideoInstance* VideoPlugin::instance(EntityId entity) const { return cards_.find(entity); }

// Arrived posters go onto the GPU, failures into the log once.
void VideoPlugin::drain(runtime::PrepareContext& context) {
  // The queue is swapped out whole, so it is empty again before the uploads start.
  for (PendingPoster& arrived : std::exchange(*pending_, {})) {
    const auto uploaded =
        varkel_plugin_image_element::renderer::ImagePlugin::upload_image(*context.gpu, arrived.image, arrived.mips);
    varkel_base::workers::free_later(std::move(arrived.image));
    varkel_base::workers::free_later(std::move(arrived.mips));
    AssetReady ready;
    ready.view = uploaded.view;
    ready.width = uploaded.width;
    ready.height = uploaded.height;
    // Replaces the loading entry. A poster whose entry was pruned during the fetch is stored as
    // well, and a later prune drops it if no card uses it.
    assets_.insert_or_assign(arrived.url, std::move(ready));
  }
  const auto log = varkel_base::log::logger(kLogTarget);
  for (auto& [url, error] : std::exchange(*failed_, {})) {
    log->error("Video poster load failed: {} ({})", url, varkel_plugin_image_element::loader::message(error));
    assets_.insert_or_assign(url, AssetFailed{std::move(error)});
  }
}

// Failed entries without a card go too, so a URL that comes back into use later is fetched again.
void VideoPlugin::prune(const VoskWorld& world) {
  std::set<std::string, std::less<>> in_use;
  world.each<VideoSource>([&](EntityId, const VideoSource& source) {
    std::string url = effective_video_poster_url(world, source);
    if (!blank(url)) in_use.insert(std::move(url));
  });
  std::erase_if(assets_, [&](const auto& entry) { return !in_use.contains(entry.first); });
}

void VideoPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
                          std::vector<runtime::RenderItem>& out) {
  // Without a GPU nothing is drained, and arrived posters wait in the queue.
  if (context.gpu == nullptr) return;
  if (context.camera_changed) update_camera(context.camera, context.gpu);
  // Draining comes before the loop, so a poster that has just arrived can be drawn in this same
  // pass.
  drain(context);
  cards_.erase_gone(world);
  if (!assets_.empty() && (context.camera_changed || !world.dirty.despawned.empty())) prune(world);

  for (const EntityId entity : entities) {
    const auto* source = world.get<VideoSource>(entity);
    if (world.get<Transform>(entity) == nullptr || source == nullptr) {
      cards_.erase(entity);
      continue;
    }
    const std::string url = effective_video_poster_url(world, *source);
    if (blank(url)) continue;
    // An instance belongs to one poster; when the URL changes it is dropped, and a new one is made
    // once the new texture is ready.
    if (const auto* made = cards_.find(entity); made != nullptr && made->url != url) cards_.erase(entity);
    const Transform t = media_card::drawn_transform(world, entity, context);

    const auto found = assets_.find(url);
    if (found == assets_.end()) {
      // The entry goes in at once, so a second card with the same poster finds it and starts no
      // second fetch.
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
    // A failed poster gives no item, and no new fetch while its entry stays.
    if (ready == nullptr) continue;
    if (!cards_.ready()) continue;
    // The URL noted on the instance is what the check above compares on later passes.
    cards_.write(*context.gpu, entity, video_uniform(*source, t), &ready->view,
                       [&](VideoInstance& made) { made.url = url; });
    out.push_back(media_card::card_item(world, entity, id(), t, t.scale, source->width, source->height));
  }
  cards_.count(context);
}

void VideoPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                         runtime::RenderContext& context) {
  if (backend.gpu_context() != nullptr) cards_.draw(batch, context);
}

}  // namespace varkel_plugin_video_element::renderer
