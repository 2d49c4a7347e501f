/*
 * Keeps each audio card's children and height in step with its components, then draws the card.
 * update_world chooses the cards to visit, and refresh_card lays each one out, stores a changed
 * height and updates its button, bar, title and time. prepare then turns cards into uniforms and
 * render items, taking the height from the record refresh_card maintains, and render draws the
 * batch. The set playing_ joins the passes: refresh_card fills it, update_world revisits its
 * cards, and updates keep being requested while it is not empty.
 */
#include <varkel_plugin_audio_element/render_plugin.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_audio_element/factory.hpp>
#include <varkel_plugin_image_element/card_text.hpp>

#include <varkel_renderer/sdf_wgsl.hpp>

#include "audio_shader.wgsl.hpp"

namespace varkel_plugin_audio_element::renderer {
namespace {

using components::AudioHitTarget;
using components::AudioOwned;
using components::AudioPlayback;
using components::AudioSource;
using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::click_action::ClickAction;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::z_index::kNormalLayer;
using varkel_core::components::z_index::kOverlayLayer;
namespace card_children = varkel_plugin_image_element::card_children;
namespace card_text = varkel_plugin_image_element::card_text;
namespace media_card = varkel_plugin_image_element::media_card;
namespace runtime = varkel_renderer::runtime;

constexpr const char* kLogTarget = "varkel_plugin_audio_element::renderer";
constexpr std::array<float, 4> kTitleColour{0.13f, 0.14f, 0.18f, 1.0f};
constexpr std::array<float, 4> kTimeColour{0.45f, 0.46f, 0.52f, 1.0f};
// Smaller differences leave the record alone, so rounding does not cause a commit on each visit: a
// stored 95 stands against a computed 95.2, while 102 is replaced.
constexpr float kHeightTolerance = 0.5f;

using card_children::write_if_differs;

// Each role needs its own index below 4, the number of slots in children_. The default takes the
// time text, so a further role needs a case here and a larger slot count.
std::size_t slot_of(std::uint8_t role) {
  switch (role) {
    case AudioOwned::kPlayButton:
      return 0;
    case AudioOwned::kProgressBar:
      return 1;
    case AudioOwned::kTitle:
      return 2;
    default:
      return 3;
  }
}

// A mirrored card is laid out, hit and drawn as its unmirrored self: its text stays readable.
Vec2 unmirrored(Vec2 scale) { return {std::fabs(scale.x), std::fabs(scale.y)}; }

// The world point of a local point (from the card's top-left) of a card W × H.
Vec2 world_point(const Transform& transform, float w, float h, Vec2 local) {
  const Vec2 s = unmirrored(transform.scale);
  // Offsets are taken from the card's centre, because transform.position is the centre. For a 300
  // × 95.18 card the bar's start (18, 72.98) becomes (-132, 25.39) before scaling and rotation.
  const float dx = (local.x - w / 2.0f) * s.x;
  const float dy = (local.y - h / 2.0f) * s.y;
  const float c = std::cos(transform.rotation);
  const float sn = std::sin(transform.rotation);
  return {transform.position.x + dx * c - dy * sn, transform.position.y + dx * sn + dy * c};
}

// A clickable child of the card: world placement, the card's rotation, unscaled.
void ensure_hit_target(VoskWorld& world, EntityId target, Vec2 at, Vec2 size, const Transform& card, std::int32_t z,
                       ClickAction action) {
  const Vec2 s = unmirrored(card.scale);
  // The target has no Parent, so it must carry the card's rotation and a world position itself.
  // Its scale stays 1 because the card's scale goes into the box below.
  const Transform placed{at, {1.0f, 1.0f}, card.rotation, 0.0f};
  const auto* transform = world.get<Transform>(target);
  write_if_differs(world, target, placed, transform == nullptr || !(*transform == placed));
  const BoundingBox box{{-size.x * s.x / 2.0f, -size.y * s.y / 2.0f}, {size.x * s.x / 2.0f, size.y * s.y / 2.0f}};
  const auto* current_box = world.get<BoundingBox>(target);
  write_if_differs(world, target, box, current_box == nullptr || !(*current_box == box));
  // Targets go to the overlay layer whatever layer the card is in, unlike the texts, which keep
  // the card's layer.
  const ZIndex raised = card_text::raised(z, 200, kOverlayLayer);
  const auto* current_z = world.get<ZIndex>(target);
  write_if_differs(world, target, raised, current_z == nullptr || !(*current_z == raised));
  card_children::ensure_action(world, target, std::move(action));
}

// The height the card's title gives it, written into its record and committed, so that every
// client and the stored board agree on the card's box.
void store_height(VoskWorld& world, EntityId card, AudioSource source, float height) {
  const factory::AudioSourceFactory records;
  // Must be read before the puts below, since it becomes the inverse that restores the old record.
  const std::optional<Json> before = records.to_value(world, card);
  source.height = height;
  // Saved before the move on the next line empties `source` of its contents.
  const float w = source.width;
  world.put(card, std::move(source));
  // The box is centred on the card's origin and has to change together with the recorded height.
  world.put(card, BoundingBox{{-w / 2.0f, -height / 2.0f}, {w / 2.0f, height / 2.0f}});
  const std::optional<Json> after = records.to_value(world, card);
  // Without both values there is nothing to commit or invert; the new height and box still stay in
  // this world.
  if (!before || !after) return;
  const Json id = varkel_core::entity::to_json(card);
  varkel_core::world_commit::append_world_commit_action(
      world, Json{{"forward", Json::array({Json{{"type", "set_component"}, {"entity", id}, {"component", *after}}})},
                  {"inverse", Json::array({Json{{"type", "set_component"}, {"entity", id}, {"component", *before}}})}});
}

}  // namespace

Json play_payload(const VoskWorld& world, EntityId card, const AudioSource& source) {
  // A card with no synced id is named by its local entity bits instead.
  const auto synced = world.synced_of(card);
  return Json{{"entity", synced ? synced->value : card.to_bits()},
              {"url", source.url},
              {"duration", from_f32(source.duration)},
              {"object_key", source.object_key}};
}

Json seek_payload(const VoskWorld& world, EntityId card, const AudioSource& source, const Transform& transform,
                  const layout::CardLayout& layout) {
  Json payload = play_payload(world, card, source);
  // Start, unit direction and length describe the bar's centre line in world units, enough to
  // project a world point onto it. The length carries the horizontal scale: a 300-wide card at
  // scale 2 gives 264 × 2 = 528.
  const Vec2 start = world_point(transform, layout.width, layout.height, {layout.pad, layout.bar_y});
  payload["barStartX"] = from_f32(start.x);
  payload["barStartY"] = from_f32(start.y);
  payload["barDirX"] = from_f32(std::cos(transform.rotation));
  payload["barDirY"] = from_f32(std::sin(transform.rotation));
  payload["barLen"] = from_f32(layout.bar_len * std::fabs(transform.scale.x));
  return payload;
}

AudioUniform audio_uniform(const AudioSource& source, const Transform& world_transform, const AudioPlayback& playback) {
  const Vec2 s = unmirrored(world_transform.scale);
  const float w = source.width * s.x;
  const float h = source.height * s.y;
  AudioUniform uniform;
  // This corner is that of the box before rotation, which travels separately in the uniform.
  // Accent and background keep the struct's defaults.
  uniform.world_pos = {world_transform.position.x - w / 2.0f, world_transform.position.y - h / 2.0f};
  uniform.world_size = {w, h};
  uniform.rotation = world_transform.rotation;
  uniform.is_playing = playback.playing ? 1.0f : 0.0f;
  uniform.progress = layout::progress(playback.position, source.duration);
  return uniform;
}

// ---- the world: layout, texts and hit targets ----

AudioPlugin::AudioPlugin() : children_(slot_of) {}

void AudioPlugin::despawn_orphans(VoskWorld& world) {
  children_.despawn_orphans(world);
  // A despawned card left in this set would keep requires_continuous_update true for good.
  boost::unordered::erase_if(playing_, [&](EntityId card) { return !world.contains(card); });
}

EntityId AudioPlugin::child(VoskWorld& world, EntityId card, std::uint8_t role) {
  // The button and bar are spawned without a Parent, since ensure_hit_target places them in the
  // world; the title and time get one and are placed relative to the card. None of them can be
  // selected on its own.
  return children_.child(world, card, role, [&] {
    return role == AudioOwned::kPlayButton || role == AudioOwned::kProgressBar
               ? world.spawn(AudioOwned{card, role}, AudioHitTarget{card}, NonSelectable{})
               : world.spawn(AudioOwned{card, role}, Parent{card}, NonSelectable{}, LocalZ{1});
  });
}

void AudioPlugin::refresh_card(VoskWorld& world, EntityId card) {
  const auto* playback_found = world.get<AudioPlayback>(card);
  const AudioPlayback playback = playback_found != nullptr ? *playback_found : AudioPlayback{};
  // Updated on each visit, so a card that stops playing is dropped on the visit that notices it.
  if (playback.playing) {
    playing_.insert(card);
  } else {
    playing_.erase(card);
  }
  const auto* found_source = world.get<AudioSource>(card);
  const auto* found_transform = world.get<Transform>(card);
  if (found_source == nullptr || found_transform == nullptr) return;
  // Copies, because store_height and child write to the world and may leave pointers from get
  // invalid.
  AudioSource source = *found_source;
  const Transform transform = *found_transform;

  const float w = source.width;
  const layout::WrappedTitle title =
      layout::wrap_title(card_text::title(source.filename, source.url), layout::chars_per_line(w));
  const layout::CardLayout l = layout::card_layout(w, title.lines);
  // The local `source` keeps its old height after this call, so the placement below must use h.
  if (std::fabs(source.height - l.height) > kHeightTolerance) store_height(world, card, source, l.height);
  const float h = l.height;
  const auto* z_index = world.get<ZIndex>(card);
  const std::int32_t z = z_index != nullptr ? z_index->value : 0;
  const std::uint8_t layer = z_index != nullptr ? z_index->layer : kNormalLayer;

  // The target is a square 2.4 radii wide, a little larger than the drawn button: 41.8 against
  // 34.8 for W = 300.
  ensure_hit_target(world, child(world, card, AudioOwned::kPlayButton), world_point(transform, w, h, l.button_centre),
                    {2.4f * l.radius, 2.4f * l.radius}, transform, z,
                    ClickAction{{std::string(varkel_core::click_action::kind::kAudioPlay),
                                 play_payload(world, card, source)}});
  // The target is centred on the bar and far taller than it, 30 against 8.4 for W = 300, so the
  // thin bar is easy to hit.
  ensure_hit_target(world, child(world, card, AudioOwned::kProgressBar),
                    world_point(transform, w, h, {l.pad + l.bar_len / 2.0f, l.bar_y}), {l.bar_len, 0.1f * w},
                    transform, z,
                    ClickAction{{std::string(varkel_core::click_action::kind::kAudioSeek),
                                 seek_payload(world, card, source, transform, l)}});

  // Only the font sizes are limited; the positions below still use the layout's own sizes. W = 100
  // asks for a title of 5.2 and gets 8.
  const float title_size = std::clamp(l.title_size, 8.0f, 60.0f);
  const float time_size = std::clamp(l.time_size, 7.0f, 40.0f);
  // The texts are children of the card and are placed from its centre, while the layout counts
  // from the top-left corner; this offset converts between them.
  const Vec2 corner{-w / 2.0f, -h / 2.0f};
  card_text::ensure_text(world, child(world, card, AudioOwned::kTitle),
                         {title.text, title_size, l.text_width,
                          {corner.x + l.text_left, corner.y + l.column_top + 0.78f * l.title_size}, kTitleColour},
                         card_text::raised(z, 1, layer));
  // The label is rebuilt from the playback position on each visit, which is why a playing card has
  // to be revisited.
  card_text::ensure_text(
      world, child(world, card, AudioOwned::kTime),
      {layout::time_label(playback.position, source.duration), time_size, l.text_width,
       {corner.x + l.text_left, corner.y + l.column_top + l.line_gap + l.title_block + 0.78f * l.time_size},
       kTimeColour},
      card_text::raised(z, 1, layer));
}

void AudioPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  children_.begin_update();
  // Orphans are looked for only on the first update, after a despawn or when everything counts as
  // changed.
  if (!seen_world_ || !world.dirty.despawned.empty() || world.dirty.all_changed) despawn_orphans(world);
  using varkel_core::component_type::key_of;
  // A playing card's time moves with nothing else changed.
  const std::vector<EntityId> playing(playing_.begin(), playing_.end());
  // The list handed over is a copy because refresh_card inserts into and erases from playing_
  // during this loop.
  for (const EntityId card : card_children::cards_to_visit<AudioSource>(
           world, !seen_world_, {key_of<AudioSource>(), key_of<AudioPlayback>(), key_of<Transform>(), key_of<ZIndex>()},
           playing)) {
    refresh_card(world, card);
  }
  // Set last: both tests above need to know whether this is the first update, when cards that
  // existed before the plugin must be visited.
  seen_world_ = true;
}

std::optional<double> AudioPlugin::continuous_update_delay_ms() const {
  if (playing_.empty()) return std::nullopt;
  return kPlayingUpdateDelayMs;
}

// ---- the GPU ----

void AudioPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  // The prepended text supplies sd_triangle, which draws the play icon. UniformOnly fits a shader
  // that binds nothing but the card's uniform in its group.
  cards_.init(context, "audio", std::string(varkel_renderer::sdf::kSdTriangleWgsl) + kAudioShaderWgsl, kLogTarget,
              media_card::CardQuads<AudioInstance>::Group::UniformOnly);
}

void AudioPlugin::update_camera(const varkel_renderer::camera::Camera& camera,
                                const varkel_renderer::gpu::GpuContext* context) {
  cards_.update_camera(camera, context);
}

bool AudioPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<AudioSource>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> AudioPlugin::deps() const {
  using varkel_core::component_type::key_of;
  // Wider than the four types update_world visits by: BoundingBox, ZOrder and Parent are listed
  // here as well.
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Transform>(), key_of<AudioSource>(), key_of<AudioPlayback>(), key_of<BoundingBox>(),
      key_of<ZIndex>(),    key_of<varkel_core::components::ZOrder>(), key_of<Parent>()};
  return keys;
}

void AudioPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
                          std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  if (context.camera_changed) update_camera(context.camera, context.gpu);
  // Entries of vanished cards are released before the readiness check, so this happens even when
  // nothing can be drawn yet.
  cards_.erase_gone(world);
  if (!cards_.ready()) return;
  for (const EntityId entity : entities) {
    const auto* source = world.get<AudioSource>(entity);
    if (world.get<Transform>(entity) == nullptr || source == nullptr) {
      // An entity that has lost its source or transform gives up its GPU entry and produces no
      // render item.
      cards_.erase(entity);
      continue;
    }
    // The uniform and the render item must use this same transform, or the card's picture and its
    // item would disagree on where it is.
    const Transform t = media_card::drawn_transform(world, entity, context);
    const auto* playback = world.get<AudioPlayback>(entity);
    cards_.write(*context.gpu, entity, audio_uniform(*source, t, playback != nullptr ? *playback : AudioPlayback{}));
    out.push_back(media_card::card_item(world, entity, id(), t, unmirrored(t.scale), source->width, source->height));
  }
  cards_.count(context);
}

void AudioPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                         runtime::RenderContext& context) {
  if (backend.gpu_context() != nullptr) cards_.draw(batch, context);
}

}  // namespace varkel_plugin_audio_element::renderer
