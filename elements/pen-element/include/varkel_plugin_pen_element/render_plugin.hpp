#pragma once
// PenElementPlugin "pen-element": draws committed pen strokes, one slot each of one
// signed-distance table (a run of strokes in consecutive slots is one draw call), and the
// stroke a pen is drawing. A stroke is rebuilt and uploaded only when its
// placement, point count, thickness or colour changed, or its record was marked changed; a
// scale or turn of its element is folded into its points first.
#include <cstdint>
#include <optional>
#include <string_view>

#include <varkel_plugin_pen_element/ink_plugin.hpp>
#include <varkel_plugin_pen_element/sdf_renderer.hpp>
#include <varkel_plugin_pen_element/sdf_stroke.hpp>

namespace varkel_plugin_pen_element::plugin {

using ink_plugin::EntityId;
namespace runtime = varkel_renderer::runtime;

// A pen stroke is one slot of the table.
struct PenInk {
  using Geometry = components::PenGeometry;
  using Data = sdf_stroke::PenStrokeData;
  using Table = sdf_renderer::PenSdfRenderer;
  struct Sync {
    std::optional<std::uint32_t> slot;
    std::uint64_t version = 0;
  };
  static constexpr std::string_view kLabel = "pen_element";
  static constexpr sdf_renderer::Kind kKind = sdf_renderer::Kind::Pen;

  [[nodiscard]] static Data build(const Geometry& geometry, const ink_plugin::Transform& world,
                                  components::Vec2 pivot) {
    return sdf_stroke::pen_stroke(geometry, world, pivot);
  }
  [[nodiscard]] static components::BoundingBox covered(const Data& data);
  static void store(Table& table, Sync& sync, const Data& data);
  static void release(Table& table, const Sync& sync);
};

class PenElementPlugin final : public ink_plugin::InkPlugin<PenInk> {
 public:
  [[nodiscard]] std::string_view id() const override { return "pen-element"; }
  void update_world(runtime::VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  void render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
              runtime::RenderContext& context) override;
  void render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) override;
};

}  // namespace varkel_plugin_pen_element::plugin
