/*
 * Keeps each stroke's chunks in table slots and draws them with stencil references that rise
 * through the frame. A frame starts with begin_frame, then render runs for each batch and
 * render_overlays draws the live stroke from a table of its own. Within a batch, chunks are first
 * clipped to pixels and strokes grouped into runs, then everything is staged at once, and at last
 * each run is drawn with its own reference. The reference counter and the list of drawn strokes
 * carry over from batch to batch, so later batches blend over earlier ones.
 */
#include <varkel_plugin_highlighter/render_plugin.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_highlighter/components.hpp>
#include <varkel_plugin_highlighter/tool.hpp>

namespace varkel_plugin_highlighter::plugin {
namespace {

using components::HighlighterPreview;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// Rounds 12.3 to 12, or to 13 when `up` is set. The clamp comes before the cast because converting
// a negative or too large float to an unsigned integer is undefined.
std::uint32_t to_pixel(float v, bool up, std::uint32_t limit) {
  const float clamped = std::clamp(up ? std::ceil(v) : std::floor(v), 0.0f, static_cast<float>(limit));
  return static_cast<std::uint32_t>(clamped);
}

}  // namespace

// The ink reaches half the thickness beyond the centre line, so a box from 10 to 50 with thickness
// 20 covers 0 to 60. Without chunks, a default box is grown instead of the data's.
BoundingBox HighlighterInk::covered(const Data& data) {
  const float half = data.thickness / 2.0f;
  const BoundingBox box = data.chunks.empty() ? BoundingBox{} : data.box;
  return {{box.min.x - half, box.min.y - half}, {box.max.x + half, box.max.y + half}};
}

// Reuses the slots the stroke already holds: going from five chunks to three removes two slots and
// overwrites three, while going from three to five overwrites three and adds two. Afterwards slot
// i belongs to chunk i, which release relies on to free them all.
void HighlighterInk::store(Table& table, Sync& sync, const Data& data) {
  const auto& chunks = data.chunks;
  while (sync.slots.size() > chunks.size()) {
    table.remove(sync.slots.back());
    sync.slots.pop_back();
  }
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i < sync.slots.size()) {
      table.set(sync.slots[i], chunks[i].segments, chunks[i].info);
    } else {
      sync.slots.push_back(table.add(chunks[i].segments, chunks[i].info));
    }
  }
}

void HighlighterInk::release(Table& table, const Sync& sync) {
  for (const std::uint32_t slot : sync.slots) table.remove(slot);
}

// Must run before the frame's first render: it restarts the references at 1 and empties `drawn_`,
// which otherwise keeps growing over the batches.
void HighlighterElementPlugin::begin_frame() {
  references_.begin_frame();
  drawn_.clear();
  if (table_) table_->begin_frame();
  if (preview_) preview_->begin_frame();
}

// Call it right before the draw that uses the reference, because on a wrap it records a clearing
// draw into the pass at that point. The 256th call of a frame clears and returns 1; without the
// clear, pixels still holding 1 from the first run would reject the new ink.
std::uint32_t HighlighterElementPlugin::take_reference(runtime::RenderContext& context,
                                                      sdf_renderer::PassBinding& bound) {
  const StencilReferences::Next next = references_.next();
  if (next.clear_first && resources_) {
    WGPURenderPassEncoder pass = context.pass.get();
    wgpuRenderPassEncoderSetPipeline(pass, resources_->stencil_clear.get());
    wgpuRenderPassEncoderSetStencilReference(pass, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    ++context.draw_calls;
    // The clear has set another pipeline, so what `bound` remembers no longer holds and the next
    // draw has to bind its state again.
    bound = {};
  }
  return next.reference;
}

stencil_runs::PixelRect HighlighterElementPlugin::chunk_pixels(const runtime::RenderContext& context,
                                                               const BoundingBox& visible, std::uint32_t slot) const {
  const auto& info = table_->info(slot);
  const float half = info.thickness / 2.0f;
  const BoundingBox box{{std::max(info.bbox_min.x - half, visible.min.x), std::max(info.bbox_min.y - half, visible.min.y)},
                        {std::min(info.bbox_max.x + half, visible.max.x), std::min(info.bbox_max.y + half, visible.max.y)}};
  // Written as a negated test so that a NaN coordinate, for which each comparison is false, also
  // counts as out of sight.
  if (!(box.min.x <= box.max.x && box.min.y <= box.max.y)) return {};
  // The corners may swap order on the way to the screen, hence the min and max below. Rounding
  // outwards keeps partly covered pixels inside, so two strokes meeting in one pixel are seen to
  // overlap.
  const Vec2 a = context.camera.world_to_screen(box.min), b = context.camera.world_to_screen(box.max);
  const float s = context.scale_factor;
  return {to_pixel(std::min(a.x, b.x) * s, false, context.width), to_pixel(std::min(a.y, b.y) * s, false, context.height),
          to_pixel(std::max(a.x, b.x) * s, true, context.width), to_pixel(std::max(a.y, b.y) * s, true, context.height)};
}

void HighlighterElementPlugin::render(varkel_renderer::backend::RenderBackend& backend,
                                      const runtime::RenderBatch& batch, runtime::RenderContext& context) {
  const auto* gpu = backend.gpu_context();
  if (!camera_ || !table_ || gpu == nullptr || batch.items.empty()) return;
  const BoundingBox visible = context.camera.visible_bounds();
  // The batch cut into runs of strokes that overlap none of their run: each run's chunks
  // lie one after another among the staged ones, its strokes one after another in `drawn_`.
  struct Run {
    std::size_t first_chunk = 0, first_stroke = 0;
  };
  std::vector<Run> runs;
  std::vector<sdf_renderer::ClippedSlot> chunks;
  // Each batch starts with an empty footprint, so its first stroke opens a new run and never
  // shares a reference with an earlier batch.
  footprint_.start(context.width, context.height);
  for (const runtime::RenderItem& item : batch.items) {
    const auto state = sync_.find(item.entity);
    if (state == sync_.end() || state->second.slots.empty()) continue;
    // Noted before the stroke's chunks are pushed, since a run opened by this stroke must begin
    // with the first of them.
    const std::size_t own = chunks.size();
    stencil_runs::PixelRect whole;
    for (const std::uint32_t slot : state->second.slots) {
      if (!table_->drawable(slot)) continue;
      const stencil_runs::PixelRect pixels = chunk_pixels(context, visible, slot);
      if (pixels.empty()) continue;
      chunks.push_back({slot, {static_cast<float>(pixels.x0), static_cast<float>(pixels.y0),
                               static_cast<float>(pixels.x1), static_cast<float>(pixels.y1)}});
      whole = stencil_runs::union_of(whole, pixels);
    }
    // A stroke is tested as one rectangle around all its visible chunks, so a long diagonal one
    // may start a new run without touching any ink; that costs a draw but changes no pixel. A
    // stroke out of sight has an empty rectangle, overlaps nothing and is still listed in
    // `drawn_`.
    if (runs.empty() || footprint_.overlaps(whole)) {
      footprint_.clear();
      runs.push_back({own, drawn_.size()});
    }
    footprint_.add(whole);
    drawn_.emplace_back(item.entity, 0);
  }
  if (runs.empty()) return;
  // One staging serves the whole batch, and runs address ranges of it: with five chunks and runs
  // starting at 0 and 3, the draws take three chunks from `staged` and two from `staged` + 3.
  const std::uint32_t staged = table_->stage(*gpu, chunks);
  const varkel_gpu::BindGroup& camera = camera_->choose(context.camera_bind_group);
  sdf_renderer::PassBinding bound;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const bool last = r + 1 == runs.size();
    const std::size_t chunk_end = last ? chunks.size() : runs[r + 1].first_chunk;
    const std::size_t stroke_end = last ? drawn_.size() : runs[r + 1].first_stroke;
    const std::uint32_t reference = take_reference(context, bound);
    // Replaces the 0 entered while the runs were being cut, when the reference was not yet known.
    for (std::size_t k = runs[r].first_stroke; k < stroke_end; ++k) drawn_[k].second = reference;
    const auto count = static_cast<std::uint32_t>(chunk_end - runs[r].first_chunk);
    if (table_->draw_staged(context.pass.get(), camera, staged + static_cast<std::uint32_t>(runs[r].first_chunk), count,
                            reference, bound)) {
      ++context.draw_calls;
    }
  }
}

// Rebuilds the live stroke in slot 0 of the preview table on each call, as a single slot without
// chunks. It takes the next reference after the committed strokes, so it blends over them but not
// over itself.
void HighlighterElementPlugin::render_overlays(varkel_renderer::backend::RenderBackend& backend,
                                               runtime::RenderContext& context) {
  const auto* shown = context.preview.get_custom<HighlighterPreview>(tool::kHighlighterPreviewKey);
  const auto* gpu = backend.gpu_context();
  if (shown == nullptr || shown->points.size() < 2 || gpu == nullptr || !preview_ || !camera_) return;
  auto segments = sdf_stroke::highlighter_segments(*shown, Transform{}, {0.0f, 0.0f});
  varkel_plugin_pen_element::sdf_grid::StrokeInfoUniform info;
  BoundingBox box{segments.front().p0, segments.front().p0};
  for (const auto& s : segments) box = box.union_with(varkel_plugin_pen_element::sdf_grid::control_box(s));
  const float half = shown->thickness / 2.0f;
  info.bbox_min = {box.min.x - half, box.min.y - half};
  info.bbox_max = {box.max.x + half, box.max.y + half};
  info.color = shown->color;
  info.thickness = shown->thickness;
  info.segment_count = static_cast<std::uint32_t>(segments.size());
  preview_->set(0, std::move(segments), info);
  preview_->upload(*gpu);
  if (!preview_->drawable(0)) return;
  const sdf_renderer::ClippedSlot whole{0, {0.0f, 0.0f, static_cast<float>(context.width), static_cast<float>(context.height)}};
  const std::uint32_t staged = preview_->stage(*gpu, std::span(&whole, 1));
  sdf_renderer::PassBinding bound;
  const std::uint32_t reference = take_reference(context, bound);
  if (preview_->draw_staged(context.pass.get(), camera_->choose(context.camera_bind_group), staged, 1, reference, bound)) {
    ++context.draw_calls;
  }
}

}  // namespace varkel_plugin_highlighter::plugin
