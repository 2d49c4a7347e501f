/*
 * Keeps ink strokes of one kind in shared GPU tables and draws them as instanced quads. Strokes
 * are added, replaced or removed on the CPU side, which just marks slots dirty; upload then builds
 * their grids and brings the GPU copy up to date, and draws can follow. Depending on the device,
 * the tables are storage buffers, patched in place where possible, or data textures, rebuilt on
 * each change. A slot number is the stroke's index in the table and also its instance number.
 * Pipelines and layouts live in SdfResources, which several renderers can share.
 */
#include <varkel_plugin_pen_element/sdf_renderer.hpp>

#include <array>
#include <numeric>
#include <string>

#include <varkel_base/log.hpp>
#include <varkel_renderer/camera.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/instanced_quads.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "sdf_shader.wgsl.hpp"

namespace varkel_plugin_pen_element::sdf_renderer {
namespace {

namespace gpu_objects = varkel_renderer::gpu_objects;
namespace data_texture = varkel_renderer::data_texture;
namespace instanced_quads = varkel_renderer::instanced_quads;
namespace pipeline = varkel_renderer::pipeline;
using instanced_quads::buffer_entry;
using instanced_quads::view_entry;
using varkel_renderer::gpu::GpuContext;

constexpr WGPUBufferUsage kStorageUsage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst;
constexpr WGPUShaderStage kBothStages = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;

auto log() { return varkel_base::log::logger("varkel_plugin_pen_element::sdf_renderer"); }

struct Labels {
  const char* shader;
  const char* pipeline;
  const char* layout;
  const char* instances;
  const char* table;
  const char* segments;
  const char* offsets;
  const char* indices;
  const char* table_tex;
  const char* segments_tex;
  const char* offsets_tex;
  const char* indices_tex;
  const char* bind_group;
};

constexpr Labels kPenLabels{"pen-sdf-shader",          "pen-sdf-pipeline",           "pen-sdf-bind-group-layout",
                            "pen-sdf-instances-buffer", "pen-sdf-stroke-table-buffer", "pen-sdf-segments-buffer",
                            "pen-sdf-cell-offsets-buffer", "pen-sdf-cell-segments-buffer", "pen-sdf-stroke-table-tex",
                            "pen-sdf-segments-tex",     "pen-sdf-cell-offsets-tex",   "pen-sdf-cell-segments-tex",
                            "pen-sdf-bind-group"};
constexpr Labels kHighlighterLabels{
    "highlighter-sdf-shader",          "highlighter-sdf-pipeline",        "highlighter-sdf-bind-group-layout",
    "highlighter-instances-buffer",    "highlighter-stroke-table-buffer", "highlighter-segments-buffer",
    "highlighter-cell-offsets-buffer", "highlighter-cell-segments-buffer", "highlighter-stroke-table-tex",
    "highlighter-segments-tex",        "highlighter-cell-offsets-tex",    "highlighter-cell-segments-tex",
    "highlighter-sdf-bind-group"};

const Labels& labels(Kind kind) { return kind == Kind::Pen ? kPenLabels : kHighlighterLabels; }

// Anything but PenSegment counts as highlighter, which holds for the two instantiations at the
// end.
template <class Segment>
constexpr Kind kind_of() {
  return std::is_same_v<Segment, PenSegment> ? Kind::Pen : Kind::Highlighter;
}

template <class Segment>
std::size_t grown(std::size_t capacity, std::size_t needed) {
  // At least one entry is reserved, because a binding of size zero is not valid in WebGPU.
  needed = std::max<std::size_t>(needed, 1);
  return kind_of<Segment>() == Kind::Pen ? sdf_grid::pen_capacity(capacity, needed)
                                         : sdf_grid::highlighter_capacity(capacity, needed);
}

WGPUBindGroupLayoutEntry table_entry(std::uint32_t binding, bool data_textures, WGPUTextureSampleType type) {
  return instanced_quads::table_entry(binding, data_textures, kBothStages, type);
}

// Joins the WGSL pieces into one module. The flag must be the one used for the bind group layout,
// since it decides whether the tables are declared as textures or as storage buffers.
std::string shader_source(Kind kind, bool data_textures) {
  return std::string(varkel_renderer::camera::kCameraUniformWgsl) +
         (data_textures ? wgsl::kTextureBindings : wgsl::kStorageBindings) + wgsl::kStrokeInfo + wgsl::kVertex +
         (kind == Kind::Pen ? wgsl::kPenVertex : wgsl::kHighlighterVertex) + wgsl::kCell +
         (kind == Kind::Pen ? wgsl::kPenFragment : wgsl::kHighlighterFragment);
}

template <class T>
std::span<const std::byte> bytes(std::span<const T> values) {
  return std::as_bytes(values);
}

void write(const GpuContext& context, const varkel_gpu::Buffer& buffer, std::size_t offset,
           std::span<const std::byte> data) {
  if (!data.empty()) wgpuQueueWriteBuffer(context.queue.get(), buffer.get(), offset, data.data(), data.size());
}

}  // namespace

// Has the same shape as the layout InkCamera creates, one uniform at binding 0 for both stages;
// WebGPU accepts a bind group across layouts that are equivalent in this way.
varkel_gpu::BindGroupLayout camera_layout(const GpuContext& context, std::string_view label) {
  const WGPUBindGroupLayoutEntry entry = gpu_objects::uniform_entry(0, kBothStages);
  return gpu_objects::create_bind_group_layout(context.device, label, {&entry, 1});
}

// Returns null if a shader or pipeline cannot be made. Renderers accept null resources: upload and
// the draw calls then do nothing.
std::shared_ptr<const SdfResources> SdfResources::create(const GpuContext& context,
                                                         const varkel_gpu::BindGroupLayout& camera_layout, Kind kind) {
  const Labels& l = labels(kind);
  auto made = std::make_shared<SdfResources>();
  made->kind = kind;
  made->data_textures = instanced_quads::data_textures(context);
  const bool textures = made->data_textures;
  // The binding order is stroke table, segments, cell offsets, cell segments. Both places that
  // create the bind group must list their entries in the same order.
  const WGPUBindGroupLayoutEntry entries[] = {
      table_entry(0, textures, WGPUTextureSampleType_Uint),
      table_entry(1, textures, WGPUTextureSampleType_UnfilterableFloat),
      table_entry(2, textures, WGPUTextureSampleType_Uint),
      table_entry(3, textures, WGPUTextureSampleType_Uint),
  };
  // Per-instance data: the slot number at byte 0 and, for the highlighter, four floats at byte 4.
  // ClippedSlot has to keep that layout; the pen's buffer holds bare 4-byte slot numbers and uses
  // the first attribute alone.
  const WGPUVertexAttribute attributes[] = {{nullptr, WGPUVertexFormat_Uint32, 0, 0},
                                            {nullptr, WGPUVertexFormat_Float32x4, 4, 1}};
  const WGPUVertexBufferLayout buffers[] = {kind == Kind::Pen
                                                ? WGPUVertexBufferLayout{nullptr, WGPUVertexStepMode_Instance, 4, 1, attributes}
                                                : WGPUVertexBufferLayout{nullptr, WGPUVertexStepMode_Instance,
                                                                         sizeof(ClippedSlot), 2, attributes}};
  pipeline::DepthStencil depth_stencil;
  if (kind == Kind::Pen) {
    // With a zero write mask, pen strokes leave the stencil values untouched for the highlighters
    // that share the attachment.
    depth_stencil.stencil.read_mask = 0;
    depth_stencil.stencil.write_mask = 0;
  } else {
    // Lets a pixel be painted once per reference value. With reference 3, the first fragment finds
    // another value, passes and writes 3; a second one at the same pixel finds 3 and is dropped,
    // so overlapping quads do not darken the ink.
    depth_stencil.stencil.compare = WGPUCompareFunction_NotEqual;
    depth_stencil.stencil.pass = WGPUStencilOperation_Replace;
  }
  auto sdf = instanced_quads::InstancedQuads::create(
      context, camera_layout,
      {.label = l.pipeline,
       .layout_label = l.layout,
       .shader_label = l.shader,
       .shader = shader_source(kind, textures),
       .tables = entries,
       .vertex_buffers = buffers,
       .blend = kind == Kind::Pen ? pipeline::Blend::StraightAlpha : pipeline::Blend::Premultiplied,
       .depth_stencil = depth_stencil});
  if (!sdf) {
    log()->error("{}: {}", l.pipeline, varkel_gpu::to_string(sdf.error()));
    return nullptr;
  }
  made->layout = std::move(sdf->layout);
  made->pipeline = std::move(sdf->pipeline);
  if (kind == Kind::Highlighter) {
    auto clear_shader = varkel_gpu::create_shader_module(*context.gpu, "highlighter-stencil-clear-shader", wgsl::kStencilClear);
    if (!clear_shader) return nullptr;
    pipeline::DepthStencil zero;
    // Writes the current stencil reference wherever it draws and, with an empty colour mask,
    // leaves the picture alone.
    zero.stencil.pass = WGPUStencilOperation_Replace;
    auto clear = pipeline::create_pipeline(context, {.label = "highlighter-stencil-clear-pipeline",
                                                     .shader = &*clear_shader,
                                                     .blend = pipeline::Blend::None,
                                                     .write_mask = WGPUColorWriteMask(0),
                                                     .depth_stencil = zero,
                                                     .sample_count = context.sample_count});
    if (!clear) {
      log()->error("highlighter-stencil-clear-pipeline: {}", varkel_gpu::to_string(clear.error()));
      return nullptr;
    }
    made->stencil_clear = std::move(*clear);
  }
  return made;
}

template <class Segment>
SdfRenderer<Segment>::SdfRenderer(std::shared_ptr<const SdfResources> resources) : resources_(std::move(resources)) {}

// Returns a slot number that stays valid until remove. Freed slots are reused, last freed first,
// so the table does not grow while there are gaps.
template <class Segment>
std::uint32_t SdfRenderer<Segment>::add(std::vector<Segment> segments, const StrokeInfoUniform& info) {
  std::uint32_t slot = 0;
  if (free_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    // Its room in the shared arrays stays reserved for it.
    slot = free_.back();
    free_.pop_back();
    // The slot now holds another stroke, which may log its own warning.
    slots_[slot].logged = false;
  }
  // build_grid skips slots that are not live, so this must be set before the next upload.
  slots_[slot].live = true;
  set(slot, std::move(segments), info);
  return slot;
}

// Changes the CPU copy alone. Until the next upload the slot counts as not drawable, so old ink is
// not drawn with new data pending. The slot must come from add; the index is not checked.
template <class Segment>
void SdfRenderer<Segment>::set(std::uint32_t slot, std::vector<Segment> segments, const StrokeInfoUniform& info) {
  Slot& s = slots_[slot];
  s.segments = std::move(segments);
  s.info = info;
  s.dirty = true;
  any_dirty_ = true;
}

// Call once per slot: a second call would list the number twice as free, and two later strokes
// would share it. The slot stays in the table as an empty entry, so the other numbers do not
// shift.
template <class Segment>
void SdfRenderer<Segment>::remove(std::uint32_t slot) {
  Slot& s = slots_[slot];
  s.live = false;
  s.segments.clear();
  s.dirty = true;
  any_dirty_ = true;
  free_.push_back(slot);
}

template <class Segment>
bool SdfRenderer<Segment>::drawable(std::uint32_t slot) const {
  return slot < slots_.size() && slots_[slot].drawable && !slots_[slot].dirty && bind_group_;
}

// Recomputes what the GPU needs for one slot. It starts by making the slot not drawable, so a
// removed or empty stroke, or one whose grid fails, simply stays undrawn.
template <class Segment>
void SdfRenderer<Segment>::build_grid(Slot& slot) {
  slot.drawable = false;
  slot.grid = {};
  if (!slot.live || slot.segments.empty()) return;
  auto grid = sdf_grid::build(std::span<const Segment>(slot.segments), slot.info);
  if (!grid) {
    // Warns once per stroke in the slot, since a stroke that keeps changing would otherwise log on
    // each upload.
    if (!slot.logged) log()->warn("an ink stroke is not drawn: {}", sdf_grid::to_string(grid.error()));
    slot.logged = true;
    return;
  }
  // The grid's origin and size must be in the info before it is copied into the table entry, which
  // is what gets uploaded.
  sdf_grid::set_grid_fields(slot.info, *grid);
  slot.grid = std::move(*grid);
  slot.entry.info = slot.info;
  slot.drawable = true;
}

// Tells whether the dirty slots can be rewritten where they are. A slot packed while it had
// nothing to draw has no room, so giving it a stroke later leads to a relayout. Dirty slots with
// nothing to draw need no room.
template <class Segment>
bool SdfRenderer<Segment>::fits() const {
  if (!bind_group_ || table_buffer_.capacity < slots_.size()) return false;
  return std::ranges::all_of(slots_, [](const Slot& s) {
    return !s.dirty || !s.drawable ||
           (s.segments.size() <= s.segment_room && s.grid.cell_offsets.size() <= s.offset_room &&
            s.grid.cell_segments.size() <= s.index_room);
  });
}

// Call after changes and before drawing. Grids come first because fits compares their new sizes
// with the reserved room, and the dirty flags are cleared last because fits and write_slots both
// read them.
template <class Segment>
void SdfRenderer<Segment>::upload(const GpuContext& context) {
  if (!any_dirty_ || !resources_) return;
  any_dirty_ = false;
  for (Slot& slot : slots_) {
    if (slot.dirty) build_grid(slot);
  }
  if (resources_->data_textures) {
    upload_textures(context);
  } else if (fits()) {
    write_slots(context);
  } else {
    relayout(context);
  }
  for (Slot& slot : slots_) slot.dirty = false;
}

// Overwrites each changed stroke at the bases pack gave it. A stroke that shrank from 40 segments
// to 30 leaves 10 old ones behind its data; the new grid refers just to indices below 30.
template <class Segment>
void SdfRenderer<Segment>::write_slots(const GpuContext& context) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (!s.dirty || !s.drawable) continue;
    write(context, segment_buffer_.buffer, std::size_t{s.entry.segment_base} * sizeof(Segment),
          bytes(std::span<const Segment>(s.segments)));
    write(context, offset_buffer_.buffer, std::size_t{s.entry.offset_base} * 4,
          bytes(std::span<const std::uint32_t>(s.grid.cell_offsets)));
    write(context, index_buffer_.buffer, std::size_t{s.entry.index_base} * 4,
          bytes(std::span<const std::uint32_t>(s.grid.cell_segments)));
    write(context, table_buffer_.buffer, i * sizeof(TableEntry), bytes(std::span<const TableEntry>(&s.entry, 1)));
  }
}

// Lays the strokes end to end and records where each begins. Slots with 3, 0 and 5 segments get
// segment bases 0, 3 and 3. Rooms equal the current sizes, so a stroke that grows later causes
// another relayout.
template <class Segment>
typename SdfRenderer<Segment>::Packed SdfRenderer<Segment>::pack() {
  Packed packed;
  packed.table.reserve(slots_.size());
  for (Slot& s : slots_) {
    s.entry.segment_base = static_cast<std::uint32_t>(packed.segments.size());
    s.entry.offset_base = static_cast<std::uint32_t>(packed.offsets.size());
    s.entry.index_base = static_cast<std::uint32_t>(packed.indices.size());
    s.segment_room = s.offset_room = s.index_room = 0;
    if (s.drawable) {
      packed.segments.insert(packed.segments.end(), s.segments.begin(), s.segments.end());
      packed.offsets.insert(packed.offsets.end(), s.grid.cell_offsets.begin(), s.grid.cell_offsets.end());
      packed.indices.insert(packed.indices.end(), s.grid.cell_segments.begin(), s.grid.cell_segments.end());
      s.segment_room = static_cast<std::uint32_t>(s.segments.size());
      s.offset_room = static_cast<std::uint32_t>(s.grid.cell_offsets.size());
      s.index_room = static_cast<std::uint32_t>(s.grid.cell_segments.size());
    }
    // Slots with nothing to draw get an entry too, which keeps the table index equal to the slot
    // number.
    packed.table.push_back(s.entry);
  }
  return packed;
}

// Repacks all strokes and rewrites the buffers in full. Buffers that are large enough are kept,
// and so is the bind group if none of them was replaced.
template <class Segment>
void SdfRenderer<Segment>::relayout(const GpuContext& context) {
  const Labels& l = labels(kind_of<Segment>());
  const Packed packed = pack();
  const auto grow = [&](Storage& storage, const char* label, std::size_t needed, std::size_t entry) {
    const std::size_t capacity = grown<Segment>(storage.capacity, needed);
    if (capacity == storage.capacity && storage.buffer) return;
    storage.capacity = capacity;
    storage.buffer = gpu_objects::create_buffer(context.device, label, kStorageUsage, capacity * entry);
    // The group refers to the old buffer, so it is dropped here and made again at the end.
    bind_group_ = {};
  };
  grow(table_buffer_, l.table, packed.table.size(), sizeof(TableEntry));
  grow(segment_buffer_, l.segments, packed.segments.size(), sizeof(Segment));
  grow(offset_buffer_, l.offsets, packed.offsets.size(), 4);
  grow(index_buffer_, l.indices, packed.indices.size(), 4);
  write(context, table_buffer_.buffer, 0, bytes(std::span<const TableEntry>(packed.table)));
  write(context, segment_buffer_.buffer, 0, bytes(std::span<const Segment>(packed.segments)));
  write(context, offset_buffer_.buffer, 0, bytes(std::span<const std::uint32_t>(packed.offsets)));
  write(context, index_buffer_.buffer, 0, bytes(std::span<const std::uint32_t>(packed.indices)));
  // Sized by the table's capacity, so slots added within it need no new instance buffer.
  ensure_instances(context, table_buffer_.capacity);
  if (bind_group_) return;
  const WGPUBindGroupEntry entries[] = {
      buffer_entry(0, table_buffer_.buffer, table_buffer_.capacity * sizeof(TableEntry)),
      buffer_entry(1, segment_buffer_.buffer, segment_buffer_.capacity * sizeof(Segment)),
      buffer_entry(2, offset_buffer_.buffer, offset_buffer_.capacity * 4),
      buffer_entry(3, index_buffer_.buffer, index_buffer_.capacity * 4),
  };
  bind_group_ = gpu_objects::create_bind_group(context.device, l.bind_group, resources_->layout, entries);
}

// Creates new textures from all slots. The bind group is dropped first, so if packing fails
// drawable reports false for each slot until a later upload succeeds.
template <class Segment>
void SdfRenderer<Segment>::upload_textures(const GpuContext& context) {
  const Labels& l = labels(kind_of<Segment>());
  bind_group_ = {};
  Packed packed = pack();
  // A texture is never empty.
  if (packed.segments.empty()) packed.segments.emplace_back();
  if (packed.offsets.empty()) packed.offsets.push_back(0);
  if (packed.indices.empty()) packed.indices.push_back(0);
  if (packed.table.empty()) packed.table.emplace_back();
  auto table = data_texture::pack<TableEntry>(context.device, context.queue, l.table_tex,
                                              std::span<const TableEntry>(packed.table), WGPUTextureFormat_RGBA32Uint);
  auto segments = data_texture::pack<Segment>(context.device, context.queue, l.segments_tex,
                                              std::span<const Segment>(packed.segments), WGPUTextureFormat_RGBA32Float);
  auto offsets = data_texture::pack_u32(context.device, context.queue, l.offsets_tex, packed.offsets);
  auto indices = data_texture::pack_u32(context.device, context.queue, l.indices_tex, packed.indices);
  if (!table || !segments || !offsets || !indices) {
    log()->error("ink stroke tables: {}",
                 varkel_gpu::to_string(!table      ? table.error()
                                       : !segments ? segments.error()
                                       : !offsets  ? offsets.error()
                                                   : indices.error()));
    return;
  }
  table_tex_ = std::move(*table);
  segment_tex_ = std::move(*segments);
  offset_tex_ = std::move(*offsets);
  index_tex_ = std::move(*indices);
  ensure_instances(context, slots_.size());
  const WGPUBindGroupEntry entries[] = {view_entry(0, table_tex_.view), view_entry(1, segment_tex_.view),
                                        view_entry(2, offset_tex_.view), view_entry(3, index_tex_.view)};
  bind_group_ = gpu_objects::create_bind_group(context.device, l.bind_group, resources_->layout, entries);
}

// Fills a vertex buffer with 0, 1, 2 and so on. A draw whose first instance is n then reads n as
// its slot number, so the contents stay the same whatever the strokes do, and the buffer is
// replaced just to grow.
template <class Segment>
void SdfRenderer<Segment>::ensure_instances(const GpuContext& context, std::size_t slots) {
  if (instances_ && instance_capacity_ >= slots) return;
  instance_capacity_ = grown<Segment>(instance_capacity_, slots);
  std::vector<std::uint32_t> numbers(instance_capacity_);
  std::iota(numbers.begin(), numbers.end(), 0u);
  instances_ = gpu_objects::create_buffer_init(context.device, context.queue, labels(kind_of<Segment>()).instances,
                                               WGPUBufferUsage_Vertex, bytes(std::span<const std::uint32_t>(numbers)));
}

// Sets pass state that differs from what bound remembers, so a series of draws binds things once.
// Begin each pass with an empty PassBinding, since a new pass has nothing bound.
template <class Segment>
bool SdfRenderer<Segment>::bind(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                const varkel_gpu::Buffer& instances, std::uint64_t instance_bytes,
                                PassBinding& bound) const {
  if (!bind_group_ || !instances || !camera || !resources_) return false;
  if (bound.resources != resources_.get() || bound.camera != camera.get()) {
    wgpuRenderPassEncoderSetPipeline(pass, resources_->pipeline.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
    // The null table and instances force both to be set again below after a change of pipeline or
    // camera.
    bound = {resources_.get(), camera.get(), nullptr, nullptr};
  }
  if (bound.table != bind_group_.get()) {
    wgpuRenderPassEncoderSetBindGroup(pass, 1, bind_group_.get(), 0, nullptr);
    bound.table = bind_group_.get();
  }
  if (bound.instances != instances.get()) {
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, instances.get(), 0, instance_bytes);
    bound.instances = instances.get();
  }
  return true;
}

// Draws count consecutive slots from first on, six vertices for each quad. It does not look at
// single slots, so callers check drawable before they build the range. False means nothing was
// recorded.
template <class Segment>
bool SdfRenderer<Segment>::draw(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera, std::uint32_t first,
                                std::uint32_t count, PassBinding& bound) const {
  if (count == 0 || resources_ == nullptr || resources_->kind != Kind::Pen ||
      !bind(pass, camera, instances_, instance_capacity_ * 4, bound)) {
    return false;
  }
  wgpuRenderPassEncoderDraw(pass, 6, count, 0, first);
  return true;
}

// Appends clipped instances and returns the index of the first, to be passed to draw_staged. That
// call binds the current buffer, so draw a staged range before staging more: growth replaces the
// buffer without copying earlier instances.
template <class Segment>
std::uint32_t SdfRenderer<Segment>::stage(const GpuContext& context, std::span<const ClippedSlot> chunks) {
  const std::size_t first = clipped_used_;
  if (chunks.empty()) return static_cast<std::uint32_t>(first);
  if (!clipped_ || clipped_capacity_ < first + chunks.size()) {
    // Draws staged earlier in the frame keep the buffer they were given.
    clipped_capacity_ = std::max(2 * clipped_capacity_, first + chunks.size());
    clipped_ = gpu_objects::create_buffer(context.device, "highlighter-clipped-instances-buffer",
                                          WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                          clipped_capacity_ * sizeof(ClippedSlot));
  }
  write(context, clipped_, first * sizeof(ClippedSlot), bytes(chunks));
  clipped_used_ = first + chunks.size();
  return static_cast<std::uint32_t>(first);
}

// The highlighter's counterpart to draw. Ranges drawn with the same reference do not paint over
// each other, while a different reference lets the next stroke blend on top.
template <class Segment>
bool SdfRenderer<Segment>::draw_staged(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                       std::uint32_t first, std::uint32_t count, std::uint32_t stencil_reference,
                                       PassBinding& bound) const {
  if (count == 0 || resources_ == nullptr || resources_->kind != Kind::Highlighter ||
      !bind(pass, camera, clipped_, clipped_capacity_ * sizeof(ClippedSlot), bound)) {
    return false;
  }
  wgpuRenderPassEncoderSetStencilReference(pass, stencil_reference);
  wgpuRenderPassEncoderDraw(pass, 6, count, 0, first);
  return true;
}

// Adds up reserved room, not used room. Textures count as whole rows, and sizes are divided by 16
// because an RGBA32 texel has 16 bytes.
template <class Segment>
std::uint64_t SdfRenderer<Segment>::gpu_bytes() const {
  const auto texture = [](const data_texture::DataTexture& t, std::uint32_t texels, std::uint64_t texel_bytes) {
    return t.texture ? data_texture::rows_for(std::max<std::uint32_t>(t.count, 1), texels) * data_texture::kDataTexWidth *
                           texel_bytes
                     : 0;
  };
  return table_buffer_.capacity * sizeof(TableEntry) + segment_buffer_.capacity * sizeof(Segment) +
         (offset_buffer_.capacity + index_buffer_.capacity + instance_capacity_) * 4 +
         clipped_capacity_ * sizeof(ClippedSlot) +
         texture(table_tex_, sizeof(TableEntry) / 16, 16) + texture(segment_tex_, sizeof(Segment) / 16, 16) +
         texture(offset_tex_, 1, 4) + texture(index_tex_, 1, 4);
}

// The member templates are defined here, so other translation units can link against these two
// instantiations alone.
template class SdfRenderer<PenSegment>;
template class SdfRenderer<HighlighterSegment>;

}  // namespace varkel_plugin_pen_element::sdf_renderer
