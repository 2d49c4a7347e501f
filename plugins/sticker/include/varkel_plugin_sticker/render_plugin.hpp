#pragma once
// The sticky note's render plugin. Its notes are drawn by the shape-element, text-box and
// text-run kinds; each frame, before anything is drawn, it keeps what is derived from the
// notes in step with them: a scale left by a resize is folded into the size, the text box is
// held to the note's rules, the author is shown as a label at the bottom (while authors are
// shown) and the note's sort keys are offered to auto-layout containers. Unchanged notes are
// not visited, and an unchanged note visited again records no change.
//
// Sticker stacks are drawn the same way, as five layered children built here, but for their
// top sheet: a card with a peeling corner that curls up while the pointer is over the stack,
// drawn by this plugin as one instanced quad per stack. Only hovered, changed and still moving
// stacks are visited.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_sticker::plugin {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "sticker";
// Time after the frame's first text layout within which further notes are laid out.
inline constexpr double kLayoutBudgetMs = 6.0;
inline constexpr std::uint32_t kInitialSheetCapacity = 64;

// One stack's top sheet, vertex slot 1 per instance. Colours are straight alpha.
struct StickerSheetInstance {
  std::array<float, 2> position{};  // world, the sheet's centre
  std::array<float, 2> scale{};
  std::array<float, 2> size{};
  float rotation = 0.0f;
  float curl = 0.0f;  // 0.82 at rest, 1 fully hovered
  std::array<float, 4> color_start{};
  std::array<float, 4> color_end{};
  friend bool operator==(const StickerSheetInstance&, const StickerSheetInstance&) = default;
};
static_assert(sizeof(StickerSheetInstance) == 64);

// The WGSL of "sticker_sheet_shader", after the shared camera block.
[[nodiscard]] const char* sheet_shader_source();

class StickerPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // The board's clock times the text layout budget.
  explicit StickerPlugin(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // The sheet pipeline and its buffers; a second init (a new device) makes them afresh.
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  void begin_frame() override { frame_cursor_ = 0; }
  // Every note when authors were switched on or off or the whole world changed; else the
  // notes changed in this frame, in entity order. Stacks likewise, with the hovered stack and
  // every stack whose sheet is still curling or flattening.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  // "showAuthors": a boolean that differs switches the labels and revisits every note.
  void configure(const varkel_base::json::Json& config) override;
  [[nodiscard]] bool configure_needs_full_rebuild() const override { return true; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool transform_requires_full_render(const VoskWorld& world, EntityId entity) const override {
    return owns_entity(world, entity);
  }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  // The sheet instances, twice.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override;
  [[nodiscard]] bool requires_continuous_update() const override { return animating_; }
  [[nodiscard]] std::optional<double> continuous_update_delay_ms() const override;
  // One sheet item per stack among the entities, at its sheet child's world (or dragged)
  // placement.
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  // One instanced draw for the batch's sheets.
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

  [[nodiscard]] bool show_authors() const { return show_authors_; }
  [[nodiscard]] bool authors_dirty() const { return authors_dirty_; }
  // Some stack's sheet was away from where it is heading when the last update began.
  [[nodiscard]] bool animating() const { return animating_; }
  [[nodiscard]] std::uint32_t instance_capacity() const { return capacity_; }
  [[nodiscard]] const StickerSheetInstance* sheet_instance(EntityId sheet) const;

 private:
  [[nodiscard]] std::vector<EntityId> visit_list(const VoskWorld& world) const;
  // Grows, never shrinks, by powers of two.
  void ensure_sheet_instance_buffer(const varkel_renderer::gpu::GpuContext& context, std::uint32_t needed);

  const varkel_base::clock::Clock& clock_;
  bool show_authors_ = false;
  bool authors_dirty_ = true;
  bool animating_ = false;

  std::vector<StickerSheetInstance> staging_;
  boost::unordered_flat_map<EntityId, StickerSheetInstance, std::hash<EntityId>> sheets_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::Buffer quad_buffer_;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::BindGroup camera_bind_group_;
  varkel_gpu::Buffer instance_buffer_;
  std::uint32_t capacity_ = kInitialSheetCapacity;
  // Sheets already written this frame: every batch of a frame has its own part of the buffer,
  // since all writes land before the frame's pass runs.
  std::uint32_t frame_cursor_ = 0;
};

}  // namespace varkel_plugin_sticker::plugin
