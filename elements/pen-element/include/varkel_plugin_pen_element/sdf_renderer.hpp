#pragma once
// Draws ink strokes (the pen's) or chunks of them (the highlighter's) as signed-distance
// fields: a quad over each one's box, each pixel measuring its distance to the segments of
// its grid cell. The shaders and the pipeline are compiled once per plugin (SdfResources).
// A renderer holds a table of slots, one stroke or chunk each, packed into one storage set
// (buffers that only grow, or data textures rebuilt on each upload) under one bind group, so
// that one draw call covers a run of consecutive slots, a quad per instance.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_pen_element/sdf_grid.hpp>
#include <varkel_renderer/data_texture.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_pen_element::sdf_renderer {

using sdf_grid::HighlighterSegment;
using sdf_grid::PenSegment;
using sdf_grid::StrokeInfoUniform;

// The pen blends straight alpha and never touches the stencil; the highlighter blends
// premultiplied and writes its stroke's reference where the stencil does not hold it yet, so
// that a stroke covers a pixel once however often it crosses it.
enum class Kind : std::uint8_t { Pen, Highlighter };

struct SdfResources {
  Kind kind = Kind::Pen;
  bool data_textures = false;
  varkel_gpu::BindGroupLayout layout;
  varkel_gpu::RenderPipeline pipeline;
  // Highlighter: sets the stencil to 0 over the whole target, colour untouched.
  varkel_gpu::RenderPipeline stencil_clear;

  // None when the GPU refuses a shader or pipeline (logged).
  [[nodiscard]] static std::shared_ptr<const SdfResources> create(const varkel_renderer::gpu::GpuContext& context,
                                                                  const varkel_gpu::BindGroupLayout& camera_layout,
                                                                  Kind kind);
};

// What a pass holds bound already, so that draws one after another set only what differs. A
// draw of anything else in the pass in between resets it.
struct PassBinding {
  const SdfResources* resources = nullptr;
  WGPUBindGroup camera = nullptr;
  WGPUBindGroup table = nullptr;
  WGPUBuffer instances = nullptr;
};

// A highlighter chunk and the pixels of the target it may colour, [x0, x1) x [y0, y1): its
// fragments elsewhere are discarded, exactly as a scissor of that rectangle would, so that
// chunks with different rectangles share one draw.
struct ClippedSlot {
  std::uint32_t slot = 0;
  std::array<float, 4> pixels{};  // x0, y0, x1, y1
};
static_assert(sizeof(ClippedSlot) == 20);

// A slot's row of the stroke table: its uniform, then where its segments, cell offsets and
// cell entries start in the shared arrays (its offsets and entries count from its own start).
struct TableEntry {
  StrokeInfoUniform info;
  std::uint32_t segment_base = 0;
  std::uint32_t offset_base = 0;
  std::uint32_t index_base = 0;
  std::uint32_t pad = 0;
};
static_assert(sizeof(TableEntry) == 80);

template <class Segment>
class SdfRenderer {
 public:
  explicit SdfRenderer(std::shared_ptr<const SdfResources> resources);

  // A slot holding the stroke (a freed one first); its grid fields are computed on upload.
  std::uint32_t add(std::vector<Segment> segments, const StrokeInfoUniform& info);
  // Replaces a slot's segments and uniform.
  void set(std::uint32_t slot, std::vector<Segment> segments, const StrokeInfoUniform& info);
  // Frees a slot; it draws nothing until reused.
  void remove(std::uint32_t slot);
  [[nodiscard]] const std::vector<Segment>& segments(std::uint32_t slot) const { return slots_[slot].segments; }
  [[nodiscard]] const StrokeInfoUniform& info(std::uint32_t slot) const { return slots_[slot].info; }
  // Builds the grids of the slots set since the last upload and writes them: in place when
  // each fits where it was, else the whole table anew. A box that is not finite draws
  // nothing (logged once per slot).
  void upload(const varkel_renderer::gpu::GpuContext& context);
  // Whether the slot has something to draw after the last upload.
  [[nodiscard]] bool drawable(std::uint32_t slot) const;
  // Pen: draws `count` slots from `first`, all drawable. Whether it drew.
  bool draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, std::uint32_t first, std::uint32_t count,
            PassBinding& bound) const;
  // Highlighter: the frame's clipped chunks are written after those staged before in the same
  // frame (the frame's draws read them all when it is submitted); the first one's index.
  void begin_frame() { clipped_used_ = 0; }
  [[nodiscard]] std::uint32_t stage(const varkel_renderer::gpu::GpuContext& context,
                                    std::span<const ClippedSlot> chunks);
  // Draws `count` staged chunks from `first`, all drawable. Whether it drew.
  bool draw_staged(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, std::uint32_t first,
                   std::uint32_t count, std::uint32_t stencil_reference, PassBinding& bound) const;
  // The bytes of GPU memory its tables hold.
  [[nodiscard]] std::uint64_t gpu_bytes() const;

 private:
  struct Slot {
    std::vector<Segment> segments;
    StrokeInfoUniform info;
    sdf_grid::SpatialGrid grid;
    TableEntry entry;
    // Room reserved in the shared arrays.
    std::uint32_t segment_room = 0, offset_room = 0, index_room = 0;
    bool live = false;
    bool dirty = false;
    bool drawable = false;
    bool logged = false;
  };
  struct Storage {
    varkel_gpu::Buffer buffer;
    std::size_t capacity = 0;  // entries
  };
  // Every slot's arrays one after another, and the table pointing into them.
  struct Packed {
    std::vector<Segment> segments;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> indices;
    std::vector<TableEntry> table;
  };
  void build_grid(Slot& slot);
  // Lays the slots out one after another, each with room for what it holds now.
  [[nodiscard]] Packed pack();
  [[nodiscard]] bool fits() const;
  void write_slots(const varkel_renderer::gpu::GpuContext& context);
  void relayout(const varkel_renderer::gpu::GpuContext& context);
  void upload_textures(const varkel_renderer::gpu::GpuContext& context);
  void ensure_instances(const varkel_renderer::gpu::GpuContext& context, std::size_t slots);
  // Binds the pipeline, the camera, the table and the instances where the pass lacks them.
  bool bind(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, const varkel_gpu::Buffer& instances,
            std::uint64_t instance_bytes, PassBinding& bound) const;

  std::shared_ptr<const SdfResources> resources_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  bool any_dirty_ = false;
  Storage table_buffer_, segment_buffer_, offset_buffer_, index_buffer_;
  varkel_renderer::data_texture::DataTexture table_tex_, segment_tex_, offset_tex_, index_tex_;
  // Slot numbers 0, 1, 2, ...: each instance's slot, a per-instance attribute.
  varkel_gpu::Buffer instances_;
  std::size_t instance_capacity_ = 0;
  // Highlighter: this frame's clipped chunks.
  varkel_gpu::Buffer clipped_;
  std::size_t clipped_capacity_ = 0, clipped_used_ = 0;
  varkel_gpu::BindGroup bind_group_;
};

using PenSdfRenderer = SdfRenderer<PenSegment>;
using HighlighterSdfRenderer = SdfRenderer<HighlighterSegment>;

// A camera bind group layout with the camera at binding 0 for both stages.
[[nodiscard]] varkel_gpu::BindGroupLayout camera_layout(const varkel_renderer::gpu::GpuContext& context,
                                                        std::string_view label);

}  // namespace varkel_plugin_pen_element::sdf_renderer
