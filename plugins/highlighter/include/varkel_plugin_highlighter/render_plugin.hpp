#pragma once
// HighlighterElementPlugin "highlighter": draws committed highlighter strokes in chunks (one
// slot each of one signed-distance table), each chunk within a small rectangle of the target,
// and the stroke a highlighter is drawing. All chunks of one stroke share a stencil
// reference, so a stroke covers a pixel once; strokes of a batch that overlap none of the
// current run share its reference and its draw (stencil_runs.hpp); references run through
// the frame, and when they run out the stencil is cleared and they start again.
#include <cstdint>
#include <string_view>
#include <vector>

#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_pen_element/ink_plugin.hpp>
#include <varkel_plugin_pen_element/sdf_renderer.hpp>
#include <varkel_plugin_pen_element/sdf_stroke.hpp>
#include <varkel_plugin_highlighter/stencil_runs.hpp>

namespace varkel_plugin_highlighter::plugin {

using varkel_plugin_pen_element::ink_plugin::EntityId;
namespace runtime = varkel_renderer::runtime;
namespace sdf_renderer = varkel_plugin_pen_element::sdf_renderer;
namespace sdf_stroke = varkel_plugin_pen_element::sdf_stroke;

using stencil_runs::StencilReferences;

// A highlighter stroke is one slot of the table per chunk.
struct HighlighterInk {
  using Geometry = components::HighlighterGeometry;
  using Data = sdf_stroke::HighlighterStrokeData;
  using Table = sdf_renderer::HighlighterSdfRenderer;
  struct Sync {
    std::vector<std::uint32_t> slots;  // one per chunk
    std::uint64_t version = 0;
  };
  static constexpr std::string_view kLabel = "highlighter_element";
  static constexpr sdf_renderer::Kind kKind = sdf_renderer::Kind::Highlighter;

  [[nodiscard]] static Data build(const Geometry& geometry, const varkel_core::components::Transform& world,
                                  varkel_core::Vec2 pivot) {
    return sdf_stroke::highlighter_stroke(geometry, world, pivot);
  }
  [[nodiscard]] static varkel_core::components::BoundingBox covered(const Data& data);
  static void store(Table& table, Sync& sync, const Data& data);
  static void release(Table& table, const Sync& sync);
};

class HighlighterElementPlugin final : public varkel_plugin_pen_element::ink_plugin::InkPlugin<HighlighterInk> {
 public:
  [[nodiscard]] std::string_view id() const override { return "highlighter"; }
  void begin_frame() override;
  void render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
              runtime::RenderContext& context) override;
  void render_overlays(varkel_renderer::backend::RenderBackend& backend, runtime::RenderContext& context) override;

  // The references of the strokes drawn in this frame, in order (for tests).
  [[nodiscard]] const std::vector<std::pair<EntityId, std::uint32_t>>& drawn_references() const { return drawn_; }

 private:
  // Clears the stencil first when the references wrap around.
  std::uint32_t take_reference(runtime::RenderContext& context, sdf_renderer::PassBinding& bound);
  // The pixels a chunk may colour: its box grown by half the thickness, within the visible
  // rectangle and the target, rounded outwards; empty when out of sight.
  [[nodiscard]] stencil_runs::PixelRect chunk_pixels(const runtime::RenderContext& context,
                                                     const varkel_core::components::BoundingBox& visible,
                                                     std::uint32_t slot) const;

  StencilReferences references_;
  stencil_runs::RunFootprint footprint_;
  std::vector<std::pair<EntityId, std::uint32_t>> drawn_;
};

}  // namespace varkel_plugin_highlighter::plugin
