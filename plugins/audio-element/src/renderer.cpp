/*
 * Keeps audio cards laid out, clickable and drawn. On a world update, update_world picks the cards
 * that may have changed, and refresh_card works out a card's layout from its width and title and
 * brings its play button, progress bar, title and time children into line with it. prepare turns
 * the entities it is given into GPU uniforms and render items, and render draws a batch from the
 * instances prepare left. refresh_card also keeps the set of playing cards, which decides who is
 * visited again and whether updates go on. init must run before prepare can emit an item.
 */
#include <varkel_plugin_audio_element/renderer.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_audio_element/factory.hpp>
#include <varkel_plugin_image_element/card_text.hpp>
#include <varkel_renderer/gpu_objects.hpp>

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
namespace card_text = varkel_plugin_image_element::card_text;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace runtime = varkel_renderer::runtime;

constexpr const char* kLogTarget = "varkel_plugin_audio_element::renderer";
constexpr std::array<float, 4> kTitleColour{0.13f, 0.14f, 0.18f, 1.0f};
constexpr std::array<float, 4> kTimeColour{0.45f, 0.46f, 0.52f, 1.0f};
// A stored height this close to the laid-out one counts as equal, so rounding alone does not cause
// a rewrite and a commit.
constexpr float kHeightTolerance = 0.5f;

// The span looks into the caller's object and owns nothing, so it is good only while that object
// lives.
template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}

template <class T>
void write_if_differs(VoskWorld& world, EntityId entity, T wanted, bool differs) {
  if (differs) (void)world.insert(entity, std::move(wanted));
}

// The index into a card's array of cached children. The time text takes the default slot, as does
// a role not named here, so readers of the cache compare the stored role too.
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
  // The offset from the card's centre is scaled first and rotated after, then moved to the card's
  // position. For a card 300 wide at the origin with scale 1 and no rotation, local x = 18 gives
  // 18 - 150 = -132.
  const Vec2 s = unmirrored(transform.scale);
  const float dx = (local.x - w / 2.0f) * s.x;
  const float dy = (local.y - h / 2.0f) * s.y;
  const float c = std::cos(transform.rotation);
  const float sn = std::sin(transform.rotation);
  return {transform.position.x + dx * c - dy * sn, transform.position.y + dx * sn + dy * c};
}

bool same_action(const ClickAction* current, const ClickAction& wanted) {
  return current != nullptr && current->event.name == wanted.event.name && current->event.payload == wanted.event.payload;
}

// A clickable child of the card: world placement, the card's rotation, unscaled.
void ensure_hit_target(VoskWorld& world, EntityId target, Vec2 at, Vec2 size, const Transform& card, std::int32_t z,
                       ClickAction action) {
  const Vec2 s = unmirrored(card.scale);
  // The scale goes into the box and not into the transform, so it is applied once. A bar of 264 ×
  // 30 on a card scaled by (2, 1) gets a box reaching 264 to each side and 15 up and down.
  const Transform placed{at, {1.0f, 1.0f}, card.rotation, 0.0f};
  const auto* transform = world.get<Transform>(target);
  write_if_differs(world, target, placed, transform == nullptr || !(*transform == placed));
  const BoundingBox box{{-size.x * s.x / 2.0f, -size.y * s.y / 2.0f}, {size.x * s.x / 2.0f, size.y * s.y / 2.0f}};
  const auto* current_box = world.get<BoundingBox>(target);
  write_if_differs(world, target, box, current_box == nullptr || !(*current_box == box));
  // Raised 200 above the card and put in the overlay layer: a card at z 5 gets targets at 205.
  const ZIndex raised = card_text::raised(z, 200, kOverlayLayer);
  const auto* current_z = world.get<ZIndex>(target);
  write_if_differs(world, target, raised, current_z == nullptr || !(*current_z == raised));
  // Compared before the move: inside the call below, the action could already have been moved from
  // when it is read.
  const bool differs = !same_action(world.get<ClickAction>(target), action);
  write_if_differs(world, target, std::move(action), differs);
}

// The height the card's title gives it, written into its record and committed, so that every
// client and the stored board agree on the card's box.
void store_height(VoskWorld& world, EntityId card, AudioSource source, float height) {
  const factory::AudioSourceFactory records;
  // Both records are taken from the world itself, one on each side of the inserts, so the commit
  // can be undone to exactly what stood before. If either cannot be read, the new height stays in
  // this world and no commit is appended.
  const std::optional<Json> before = records.to_value(world, card);
  source.height = height;
  const float w = source.width;
  (void)world.insert(card, std::move(source));
  (void)world.insert(card, BoundingBox{{-w / 2.0f, -height / 2.0f}, {w / 2.0f, height / 2.0f}});
  const std::optional<Json> after = records.to_value(world, card);
  if (!before || !after) return;
  const Json id = varkel_core::entity::to_json(card);
  varkel_core::world_commit::append_world_commit_action(
      world, Json{{"forward", Json::array({Json{{"type", "set_component"}, {"entity", id}, {"component", *after}}})},
                  {"inverse", Json::array({Json{{"type", "set_component"}, {"entity", id}, {"component", *before}}})}});
}

}  // namespace

// The id is the synced one where the card has it and the local entity bits otherwise. refresh_card
// stores this payload in the play button's action, and seek_payload extends it.
Json play_payload(const VoskWorld& world, EntityId card, const AudioSource& source) {
  const auto synced = world.synced_of(card);
  return Json{{"entity", synced ? synced->value : card.to_bits()},
              {"url", source.url},
              {"duration", from_f32(source.duration)},
              {"object_key", source.object_key}};
}

Json seek_payload(const VoskWorld& world, EntityId card, const AudioSource& source, const Transform& transform,
                  const layout::CardLayout& layout) {
  Json payload = play_payload(world, card, source);
  // Start, direction and length describe the bar as a line in world space, enough to turn a point
  // p into a fraction: (p - start) · dir / barLen. With the start at x = -132 and a length of 264,
  // a point at x = 0 is 132 / 264 = 0.5. The length uses the absolute x scale, as world_point
  // does, so a mirrored card's bar still runs from its start.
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
  // The top-left corner of the card before rotation; the angle travels separately. A 300 × 102
  // card at the origin with scale (-2, 1) gives a size of 600 × 102 and a corner at (-300, -51),
  // so the size never turns negative through the scale.
  uniform.world_pos = {world_transform.position.x - w / 2.0f, world_transform.position.y - h / 2.0f};
  uniform.world_size = {w, h};
  uniform.rotation = world_transform.rotation;
  uniform.is_playing = playback.playing ? 1.0f : 0.0f;
  uniform.progress = layout::progress(playback.position, source.duration);
  return uniform;
}

// ---- the world: layout, texts and hit targets ----

void AudioPlugin::despawn_orphans(VoskWorld& world) {
  // Orphans are gathered first and despawned afterwards, so the world is not changed while it is
  // being walked.
  std::vector<EntityId> orphans;
  world.each<AudioOwned>([&](EntityId child, const AudioOwned& owned) {
    if (!world.contains(owned.owner)) orphans.push_back(child);
  });
  for (const EntityId orphan : orphans) (void)world.despawn(orphan);
  // The caches are keyed by card and must forget the dead ones too: an entry left in playing_
  // would keep continuous updates running for a card that is gone.
  boost::unordered::erase_if(children_, [&](const auto& entry) { return !world.contains(entry.first); });
  boost::unordered::erase_if(playing_, [&](EntityId card) { return !world.contains(card); });
}

std::vector<EntityId> AudioPlugin::cards_to_visit(VoskWorld& world) const {
  std::vector<EntityId> cards;
  // The first update, or a change of everything, visits every card; the dirty list cannot be
  // relied on to name them then. The walk meets each card once, so this path needs no sorting.
  if (!seen_world_ || world.dirty.all_changed) {
    world.each<AudioSource>([&](EntityId card, const AudioSource&) { cards.push_back(card); });
    return cards;
  }
  using varkel_core::component_type::key_of;
  // Only what refresh_card reads from a card is watched. Transform belongs here because the hit
  // targets are placed in world space and do not follow the card by themselves.
  for (const EntityId entity : world.dirty.entities_for_components(
           {key_of<AudioSource>(), key_of<AudioPlayback>(), key_of<Transform>(), key_of<ZIndex>()})) {
    if (world.get<AudioSource>(entity) != nullptr) cards.push_back(entity);
  }
  // A playing card's time moves with nothing else changed.
  for (const EntityId card : playing_) {
    if (world.get<AudioSource>(card) != nullptr) cards.push_back(card);
  }
  // A playing card that also changed is in the list twice by now; sorting brings the copies
  // together for unique, and the card is refreshed once.
  std::ranges::sort(cards);
  cards.erase(std::ranges::unique(cards).begin(), cards.end());
  return cards;
}

EntityId AudioPlugin::child(VoskWorld& world, EntityId card, std::uint8_t role) {
  const std::size_t slot = slot_of(role);
  // A cached id is trusted only if the entity still carries the same owner and role. A child
  // despawned by someone else fails this test and is looked up or made again.
  const auto known = [&]() -> std::optional<EntityId> {
    const auto it = children_.find(card);
    if (it == children_.end() || !it->second[slot]) return std::nullopt;
    const auto* owned = world.get<AudioOwned>(*it->second[slot]);
    if (owned == nullptr || !(*owned == AudioOwned{card, role})) return std::nullopt;
    return it->second[slot];
  };
  if (auto found = known()) return *found;
  // Children this plugin did not make (a board loaded before it ran): the first of each in
  // query order counts.
  if (!children_indexed_) {
    // Set before the scan and cleared by update_world, so the whole world is searched at most once
    // per update however many children are lacking.
    children_indexed_ = true;
    world.each<AudioOwned>([&](EntityId entity, const AudioOwned& owned) {
      auto& entry = children_[owned.owner][slot_of(owned.role)];
      // An entry that still names a matching child is kept, which is what makes the first one win;
      // an empty or stale entry is replaced.
      const auto* held = entry ? world.get<AudioOwned>(*entry) : nullptr;
      if (held == nullptr || !(*held == owned)) entry = entity;
    });
    if (auto found = known()) return *found;
  }
  // Button and bar carry no Parent and are given world positions, while title and time hang on the
  // card and are placed relative to its centre. Code that moves one kind must not treat it as the
  // other.
  const EntityId made = role == AudioOwned::kPlayButton || role == AudioOwned::kProgressBar
                            ? world.spawn(AudioOwned{card, role}, AudioHitTarget{card}, NonSelectable{})
                            : world.spawn(AudioOwned{card, role}, Parent{card}, NonSelectable{}, LocalZ{1});
  children_[card][slot] = made;
  return made;
}

void AudioPlugin::refresh_card(VoskWorld& world, EntityId card) {
  const auto* playback_found = world.get<AudioPlayback>(card);
  const AudioPlayback playback = playback_found != nullptr ? *playback_found : AudioPlayback{};
  // Done before the early return below, so a card that has stopped leaves the set even when it
  // lacks a transform and cannot be laid out.
  if (playback.playing) {
    playing_.insert(card);
  } else {
    playing_.erase(card);
  }
  const auto* found_source = world.get<AudioSource>(card);
  const auto* found_transform = world.get<Transform>(card);
  if (found_source == nullptr || found_transform == nullptr) return;
  // Copies, because the inserts and spawns below change the world the pointers look into.
  AudioSource source = *found_source;
  const Transform transform = *found_transform;

  const float w = source.width;
  const layout::WrappedTitle title =
      layout::wrap_title(card_text::title(source.filename, source.url), layout::chars_per_line(w));
  // Height follows from width and line count alone, never from the stored height, so a second pass
  // over an unchanged card comes to the same result and store_height is not called again.
  const layout::CardLayout l = layout::card_layout(w, title.lines);
  if (std::fabs(source.height - l.height) > kHeightTolerance) store_height(world, card, source, l.height);
  const float h = l.height;
  const auto* z_index = world.get<ZIndex>(card);
  const std::int32_t z = z_index != nullptr ? z_index->value : 0;
  const std::uint8_t layer = z_index != nullptr ? z_index->layer : kNormalLayer;

  // The target is a square of 2.4 radii, so it reaches a fifth of a radius past the button's edge
  // on each side.
  ensure_hit_target(world, child(world, card, AudioOwned::kPlayButton), world_point(transform, w, h, l.button_centre),
                    {2.4f * l.radius, 2.4f * l.radius}, transform, z,
                    ClickAction{{std::string(varkel_core::click_action::kind::kAudioPlay),
                                 play_payload(world, card, source)}});
  ensure_hit_target(world, child(world, card, AudioOwned::kProgressBar),
                    world_point(transform, w, h, {l.pad + l.bar_len / 2.0f, l.bar_y}), {l.bar_len, 0.1f * w},
                    transform, z,
                    ClickAction{{std::string(varkel_core::click_action::kind::kAudioSeek),
                                 seek_payload(world, card, source, transform, l)}});

  // The limits hold whatever the layout gives: a title is never set below 8 or above 60, a time
  // never below 7 or above 40.
  const float title_size = std::clamp(l.title_size, 8.0f, 60.0f);
  const float time_size = std::clamp(l.time_size, 7.0f, 40.0f);
  // The texts are children of the card, whose local origin is its centre; the layout measures from
  // the top-left corner, hence the shift by half the size.
  const Vec2 corner{-w / 2.0f, -h / 2.0f};
  card_text::ensure_text(world, child(world, card, AudioOwned::kTitle),
                         {title.text, title_size, l.text_width,
                          {corner.x + l.text_left, corner.y + l.column_top + 0.78f * l.title_size}, kTitleColour},
                         card_text::raised(z, 1, layer));
  card_text::ensure_text(
      world, child(world, card, AudioOwned::kTime),
      {layout::time_label(playback.position, source.duration), time_size, l.text_width,
       {corner.x + l.text_left, corner.y + l.column_top + l.line_gap + l.title_block + 0.78f * l.time_size},
       kTimeColour},
      card_text::raised(z, 1, layer));
}

void AudioPlugin::update_world(VoskWorld& world, std::span<const EntityId> /*entities*/, double /*now_ms*/) {
  // The order matters: orphans go before cards are visited, so the caches are clean when child()
  // reads them, and seen_world_ is set last because both earlier steps ask whether this is the
  // first update. cards_to_visit returns its own list, which lets refresh_card add to and erase
  // from playing_ during the loop.
  children_indexed_ = false;
  if (!seen_world_ || !world.dirty.despawned.empty() || world.dirty.all_changed) despawn_orphans(world);
  for (const EntityId card : cards_to_visit(world)) refresh_card(world, card);
  seen_world_ = true;
}

std::optional<double> AudioPlugin::continuous_update_delay_ms() const {
  // No value means no timed update is wanted. The set is as fresh as the last update_world.
  if (playing_.empty()) return std::nullopt;
  return kPlayingUpdateDelayMs;
}

// ---- the GPU ----

void AudioPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  // The triangle distance function and the card shader are joined into one module, so the shader
  // can call it. Until this has run, quad_ is empty and the camera, prepare and render steps pass
  // over it.
  quad_ = varkel_plugin_image_element::quad_pipeline::QuadPipeline::create(
      context, "audio", std::string(varkel_renderer::sdf::kSdTriangleWgsl) + kAudioShaderWgsl, kLogTarget,
      varkel_plugin_image_element::quad_pipeline::QuadPipeline::Group::UniformOnly);
}

void AudioPlugin::update_camera(const varkel_renderer::camera::Camera& camera,
                                const varkel_renderer::gpu::GpuContext* context) {
  if (context != nullptr && quad_) quad_->update_camera(camera, *context);
}

bool AudioPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<AudioSource>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> AudioPlugin::deps() const {
  using varkel_core::component_type::key_of;
  // Built on the first call and copied out on later ones. It is wider than the list in
  // cards_to_visit: prepare also reads the bounding box, and the world transform it resolves can
  // depend on the parent.
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<Transform>(), key_of<AudioSource>(), key_of<AudioPlayback>(), key_of<BoundingBox>(),
      key_of<ZIndex>(),    key_of<varkel_core::components::ZOrder>(), key_of<Parent>()};
  return keys;
}

void AudioPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities, runtime::PrepareContext& context,
                          std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  if (context.camera_changed) update_camera(context.camera, context.gpu);
  // Instances outlive a frame, so those of despawned entities are dropped here, together with
  // their buffer and bind group.
  boost::unordered::erase_if(instances_, [&](const auto& entry) { return !world.contains(entry.first); });
  if (!quad_) return;
  for (const EntityId entity : entities) {
    const auto* source = world.get<AudioSource>(entity);
    const auto* own = world.get<Transform>(entity);
    if (own == nullptr || source == nullptr) {
      instances_.erase(entity);
      continue;
    }
    std::optional<Transform> resolved;
    // A preview's transform wins over the committed one, and the entity's own transform is the
    // last resort when neither can be resolved.
    if (context.preview != nullptr) resolved = context.preview->resolve_world_transform(world, entity);
    if (!resolved) resolved = varkel_core::world_transform::resolve_world_transform(world, entity);
    const Transform t = resolved.value_or(*own);
    const auto* playback = world.get<AudioPlayback>(entity);
    const AudioUniform uniform = audio_uniform(*source, t, playback != nullptr ? *playback : AudioPlayback{});
    if (const auto it = instances_.find(entity); it != instances_.end()) {
      // The uniform has a fixed size, so an existing buffer is overwritten in place and its bind
      // group stays valid.
      wgpuQueueWriteBuffer(context.gpu->queue.get(), it->second.uniform_buffer.get(), 0, &uniform, sizeof uniform);
    } else {
      AudioInstance made;
      made.uniform_buffer = gpu_objects::create_buffer_init(context.gpu->device, context.gpu->queue,
                                                            "audio_uniform_buffer", WGPUBufferUsage_Uniform,
                                                            bytes_of(uniform));
      // The bind group refers to the buffer, so the buffer is made first and both are kept in the
      // same instance.
      made.bind_group = quad_->bind_group(*context.gpu, made.uniform_buffer, sizeof(AudioUniform));
      instances_.emplace(entity, std::move(made));
    }
    const BoundingBox* box = world.get<BoundingBox>(entity);
    const float w = source->width;
    const float h = source->height;
    // A card whose box has not been written yet is bounded by its source size around the centre.
    const BoundingBox local = box != nullptr ? *box : BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = local.to_world_rotated(t.position, unmirrored(t.scale), t.rotation),
                                      .z = 0,
                                      .sub_order = 0,
                                      .layer = kNormalLayer});
  }
  // Counted over the instances kept, not just over the entities of this call. Without a visible
  // set the visible count is 0.
  instance_count_ = static_cast<std::uint32_t>(instances_.size());
  visible_instances_ = 0;
  if (context.visible != nullptr) {
    for (const auto& [entity, instance] : instances_) visible_instances_ += context.visible->contains(entity) ? 1 : 0;
  }
}

void AudioPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                         runtime::RenderContext& context) {
  if (batch.items.empty() || backend.gpu_context() == nullptr || !quad_) return;
  // The lookup hands out a pointer into instances_, so no entry may be erased while the batch is
  // drawn. An entity prepare made no instance for yields null.
  quad_->draw(batch, context, [this](EntityId entity) -> const varkel_gpu::BindGroup* {
    const auto it = instances_.find(entity);
    return it == instances_.end() ? nullptr : &it->second.bind_group;
  });
}

}  // namespace varkel_plugin_audio_element::renderer
