#pragma once
// What the media cards (pictures, video posters, audio players) share on the GPU: each drawn
// card is one quad of the kind's shader with a uniform buffer and a bind group of its own,
// placed by the transform it is drawn with and handed on as one render item over its box.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_plugin_image_element/quad_pipeline.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_image_element::media_card {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

// The transform a card is drawn with: a preview's (a drag under way), else its resolved world
// transform, else its own. The card has a Transform.
[[nodiscard]] varkel_core::components::Transform drawn_transform(const VoskWorld& world, EntityId card,
                                                                 const varkel_renderer::runtime::PrepareContext& context);

// The card's render item: its bounding box, or the w × h box about its centre, placed by `t`
// at `scale`.
[[nodiscard]] varkel_renderer::runtime::RenderItem card_item(const VoskWorld& world, EntityId card,
                                                             std::string_view plugin_id,
                                                             const varkel_core::components::Transform& t,
                                                             varkel_core::Vec2 scale, float w, float h,
                                                             std::uint32_t sub_order = 0);

// What every drawn card keeps on the GPU; a kind's instance adds what it needs beside.
struct CardGpu {
  varkel_gpu::Buffer uniform_buffer;
  varkel_gpu::BindGroup bind_group;
};

// A kind's quad pipeline and its drawn cards.
template <std::derived_from<CardGpu> Instance>
class CardQuads {
 public:
  using Group = quad_pipeline::QuadPipeline::Group;
  using ClippedOf = quad_pipeline::QuadPipeline::ClippedOf;

  // The pipeline over the kind's fragment stage; none when it fails (logged), and then no card
  // is drawn.
  void init(const varkel_renderer::gpu::GpuContext& context, std::string_view label, std::string_view shader_wgsl,
            const char* log_target, Group group = Group::Textured) {
    quad_ = quad_pipeline::QuadPipeline::create(context, label, shader_wgsl, log_target, group);
  }
  [[nodiscard]] bool ready() const { return quad_.has_value(); }
  void update_camera(const varkel_renderer::camera::Camera& camera, const varkel_renderer::gpu::GpuContext* context) {
    if (context != nullptr && quad_) quad_->update_camera(camera, *context);
  }

  [[nodiscard]] const Instance* find(EntityId card) const {
    const auto it = instances_.find(card);
    return it == instances_.end() ? nullptr : &it->second;
  }
  void erase(EntityId card) { instances_.erase(card); }
  template <class Pred>
  void erase_if(Pred pred) {
    boost::unordered::erase_if(instances_, [&](const auto& entry) { return pred(entry.first, entry.second); });
  }
  void erase_gone(const VoskWorld& world) {
    erase_if([&](EntityId card, const Instance&) { return !world.contains(card); });
  }
  [[nodiscard]] auto begin() const { return instances_.begin(); }
  [[nodiscard]] auto end() const { return instances_.end(); }

  // The card's instance with `uniform` written into its buffer. A new card's buffer
  // "<label>_uniform_buffer" and its bind group (over `view` in a textured pipeline) are made
  // first, and `fill` sets the kind's own fields. Needs `ready()`.
  template <class Uniform, class Fill = void (*)(Instance&)>
  Instance& write(const varkel_renderer::gpu::GpuContext& context, EntityId card, const Uniform& uniform,
                  const varkel_gpu::TextureView* view = nullptr, Fill fill = [](Instance&) {}) {
    if (const auto it = instances_.find(card); it != instances_.end()) {
      wgpuQueueWriteBuffer(context.queue.get(), it->second.uniform_buffer.get(), 0, &uniform, sizeof uniform);
      return it->second;
    }
    Instance made;
    fill(made);
    made.uniform_buffer = varkel_renderer::gpu_objects::create_buffer_init(
        context.device, context.queue, quad_->label + "_uniform_buffer", WGPUBufferUsage_Uniform,
        std::as_bytes(std::span<const Uniform, 1>(&uniform, 1)));
    made.bind_group = quad_->bind_group(context, made.uniform_buffer, sizeof(Uniform), view);
    return instances_.emplace(card, std::move(made)).first->second;
  }
  // The card's bind group again, over another texture (a frame of an animation).
  template <class Uniform>
  void rebind(const varkel_renderer::gpu::GpuContext& context, Instance& instance,
              const varkel_gpu::TextureView& view) const {
    instance.bind_group = quad_->bind_group(context, instance.uniform_buffer, sizeof(Uniform), &view);
  }

  // After a prepare: how many cards are drawn, and how many of them are visible.
  void count(const varkel_renderer::runtime::PrepareContext& context) {
    stats_ = {0, static_cast<std::uint32_t>(instances_.size())};
    if (context.visible == nullptr) return;
    for (const auto& [card, instance] : instances_) stats_[0] += context.visible->contains(card) ? 1 : 0;
  }
  // {visible, all}, as a render plugin's stats.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const { return stats_; }

  void draw(const varkel_renderer::runtime::RenderBatch& batch, varkel_renderer::runtime::RenderContext& context,
            const ClippedOf& clipped_of = {}) const {
    if (batch.items.empty() || !quad_) return;
    quad_->draw(
        batch, context,
        [this](EntityId card) -> const varkel_gpu::BindGroup* {
          const auto it = instances_.find(card);
          return it == instances_.end() ? nullptr : &it->second.bind_group;
        },
        clipped_of);
  }

 private:
  std::optional<quad_pipeline::QuadPipeline> quad_;
  boost::unordered_flat_map<EntityId, Instance, std::hash<EntityId>> instances_;
  std::array<std::uint32_t, 2> stats_{0, 0};
};

}  // namespace varkel_plugin_image_element::media_card
