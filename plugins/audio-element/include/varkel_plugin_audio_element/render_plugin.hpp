#pragma once
// The render plugin "audio-element": lays out each player card (its height follows its width
// and title), keeps its four children (title, time, and the clickable play button and
// progress bar that carry "audio_play" and "audio_seek"), and draws the card body as one quad
// whose fragment shader composites background, button, icon and progress bar. While a card
// plays it asks for an update every 80 ms; a board at rest is left alone.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_audio_element/components.hpp>
#include <varkel_plugin_audio_element/layout.hpp>
#include <varkel_plugin_image_element/card_children.hpp>
#include <varkel_plugin_image_element/media_card.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_audio_element::renderer {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

inline constexpr double kPlayingUpdateDelayMs = 80.0;

// The per-card uniform, as the shader declares it.
struct AudioUniform {
  std::array<float, 2> world_pos{};   // top-left of the unrotated card
  std::array<float, 2> world_size{};  // always positive: a mirrored card is drawn unmirrored
  float rotation = 0.0f;
  float is_playing = 0.0f;
  float progress = 0.0f;
  float pad = 0.0f;
  std::array<float, 4> accent{0.42f, 0.36f, 0.91f, 1.0f};
  std::array<float, 4> bg{1.0f, 1.0f, 1.0f, 1.0f};
  friend bool operator==(const AudioUniform&, const AudioUniform&) = default;
};
static_assert(sizeof(AudioUniform) == 64);

struct AudioInstance : varkel_plugin_image_element::media_card::CardGpu {};

// The "audio_play" payload: {"entity", "url", "duration", "object_key"}.
[[nodiscard]] varkel_base::json::Json play_payload(const VoskWorld& world, EntityId card,
                                                   const components::AudioSource& source);
// The "audio_seek" payload: the play payload and the bar's world start, direction and length.
[[nodiscard]] varkel_base::json::Json seek_payload(const VoskWorld& world, EntityId card,
                                                   const components::AudioSource& source,
                                                   const varkel_core::components::Transform& transform,
                                                   const layout::CardLayout& layout);
[[nodiscard]] AudioUniform audio_uniform(const components::AudioSource& source,
                                         const varkel_core::components::Transform& world_transform,
                                         const components::AudioPlayback& playback);

class AudioPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  AudioPlugin();

  [[nodiscard]] std::string_view id() const override { return "audio-element"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  // Only the cards that are new, playing, or whose source, playback, transform or z index
  // changed, and the children of cards that are gone.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return cards_.stats(); }
  [[nodiscard]] bool requires_continuous_update() const override { return !playing_.empty(); }
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override;
  void update_camera(const varkel_renderer::camera::Camera& camera, const varkel_renderer::gpu::GpuContext* context) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

 private:
  using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

  void despawn_orphans(VoskWorld& world);
  void refresh_card(VoskWorld& world, EntityId card);
  [[nodiscard]] EntityId child(VoskWorld& world, EntityId card, std::uint8_t role);

  bool seen_world_ = false;
  EntitySet playing_;
  varkel_plugin_image_element::card_children::CardChildren<components::AudioOwned, 4> children_;
  varkel_plugin_image_element::media_card::CardQuads<AudioInstance> cards_;
};

}  // namespace varkel_plugin_audio_element::renderer
