#pragma once
// The board's background colour with an adaptive grid of lines or dots over it, evaluated
// per pixel by one full-screen triangle, so its cost does not depend on the zoom.
#include <array>
#include <cstdint>
#include <optional>

#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_grid::renderer {

using varkel_renderer::runtime::EntityId;
using varkel_renderer::runtime::VoskWorld;

enum class GridType : std::uint8_t { None = 0, Lines = 1, Dots = 2 };

// Spacings in world units; the fade is the 0..1 weight of the minor lines.
struct GridParams {
  float line_step = 0.0f;
  float line_major_step = 0.0f;
  float line_fade = 0.0f;
  float dot_spacing = 0.0f;
  friend bool operator==(const GridParams&, const GridParams&) = default;
};

// The shader's settings block, 48 bytes.
struct GridSettingsUniform {
  std::uint32_t grid_type = 0;
  std::uint32_t _pad1 = 0;
  std::uint32_t _pad2 = 0;
  std::uint32_t _pad3 = 0;
  std::array<float, 4> background_color{};
  float line_step = 0.0f;
  float line_major_step = 0.0f;
  float line_fade = 0.0f;
  float dot_spacing = 0.0f;
  friend bool operator==(const GridSettingsUniform&, const GridSettingsUniform&) = default;
};
static_assert(sizeof(GridSettingsUniform) == 48);

class GridPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // Minor lines 20 to 200 screen pixels apart at a power of ten of world units, major
  // lines ten times that; dots about 16 to 40 pixels apart in the 1-2-5 series. A zoom of
  // 0 or less is read as 0.0001.
  [[nodiscard]] static GridParams grid_params(float zoom);
  [[nodiscard]] GridSettingsUniform settings_uniform(float zoom) const;

  [[nodiscard]] GridType grid_type() const { return grid_type_; }
  [[nodiscard]] const std::array<float, 4>& background_color() const { return background_; }

  [[nodiscard]] std::string_view id() const override { return "grid"; }
  void init(const varkel_renderer::gpu::GpuContext& context) override;
  // "gridType": "none", "dots", any other text lines; "backgroundColor": any colour form.
  // A non-text type or an unreadable colour leaves the setting as it was.
  void configure(const varkel_base::json::Json& config) override;
  bool set_background_color(WGPUColor colour) override;
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override { return deps_; }
  [[nodiscard]] bool regather_on_camera_change() const override { return true; }
  [[nodiscard]] bool contributes_to_export_bounds() const override { return false; }
  // Camera uniform writes and settings writes so far.
  [[nodiscard]] std::array<std::uint32_t, 2> stats() const override { return {camera_writes_, settings_writes_}; }
  void prepare(const VoskWorld& world, std::span<const EntityId> entities,
               varkel_renderer::runtime::PrepareContext& context,
               std::vector<varkel_renderer::runtime::RenderItem>& out) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const varkel_renderer::runtime::RenderBatch& batch,
              varkel_renderer::runtime::RenderContext& context) override;

 private:
  GridType grid_type_ = GridType::Lines;
  std::array<float, 4> background_{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
  std::vector<varkel_core::component_type::Key> deps_ = make_deps();

  varkel_gpu::Buffer compat_vertex_buffer_;
  varkel_gpu::Buffer camera_buffer_;
  varkel_gpu::Buffer settings_buffer_;
  varkel_gpu::RenderPipeline pipeline_;
  varkel_gpu::BindGroup bind_group_;

  std::optional<varkel_renderer::camera::CameraUniform> last_camera_;
  std::uint8_t last_grid_type_ = 255;  // nothing uploaded yet
  std::optional<std::array<float, 4>> last_background_;
  std::optional<GridParams> last_params_;
  std::uint32_t camera_writes_ = 0;
  std::uint32_t settings_writes_ = 0;

  static std::vector<varkel_core::component_type::Key> make_deps();
};

}  // namespace varkel_plugin_grid::renderer
