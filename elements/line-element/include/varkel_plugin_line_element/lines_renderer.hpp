#pragma once
// The instanced line renderer: every stroke is one 116-byte instance holding its control
// points, expanded on the GPU (the vertex stage tessellates curves into quads, the fragment
// stage computes coverage, caps, junction clips, patterns and label gaps), plus up to two
// 40-byte arrowhead instances. The line tables live on the CPU; `sync` hands the changed
// parts to an upload sink, so the same tables are exercised with and without a GPU.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_gpu/gpu.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_renderer/gpu_context.hpp>

namespace varkel_plugin_line_element::renderer {

using components::ArrowMode;
using components::ArrowStyle;
using components::Color;
using components::LineElementPattern;
using components::Vec2;

enum class LineKind : std::uint8_t { Straight = 0, Curved = 1, CornerFill = 2 };

// Which ends of a line are true ends of the drawn path (flat anti-aliased there).
enum class CapEnds : std::uint8_t { Both = 0, Start = 1, Neither = 2, End = 3 };

struct Line {
  std::optional<std::uint64_t> group;  // shared by the lines of one polyline
  std::uint64_t id = 0;
  // A corner fill keeps corner, incoming and outgoing unit directions in p0, p1, p2.
  Vec2 p0, p1, p2, p3;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  Vec2 gap_center;
  Vec2 gap_half_size;  // (0, 0): no gap
  Vec2 start_clip_normal;
  Vec2 end_clip_normal;
  ArrowMode arrow_mode = ArrowMode::None;
  LineElementPattern pattern = LineElementPattern::Solid;
  ArrowStyle arrow_style = ArrowStyle::Triangle;
  float thickness = 2.0f;
  float pattern_offset = 0.0f;   // arc length covered before this line
  float pattern_spacing = 0.0f;  // 0: the shader's period; negative: continues over sub-segments
  float gap_rotation = 0.0f;
  bool round_caps = false;
  bool dirty = true;
  LineKind kind = LineKind::Straight;
  CapEnds cap_ends = CapEnds::Both;

  // A new id; controls at 0.33 and 0.66 of the chord.
  [[nodiscard]] static Line straight(Vec2 start, Vec2 end, Color color, float thickness);
};

// A fresh id from the thread's counter.
[[nodiscard]] std::uint64_t next_line_id();

struct ControlPoint {
  std::optional<Vec2> in_handle;   // offsets from the position
  std::optional<Vec2> out_handle;
  Vec2 position;
};

struct Polyline {
  std::vector<ControlPoint> points;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<Color> fill;
  LineElementPattern pattern = LineElementPattern::Solid;
  ArrowMode arrow_mode = ArrowMode::None;
  ArrowStyle arrow_style = ArrowStyle::Triangle;
  float thickness = 2.0f;
  float pattern_spacing = 0.0f;
  float corner_radius = 8.0f;
  bool rounded_joint = false;
  bool round_caps = false;
  bool closed = false;
  bool has_handles = false;
};

struct LineInstance {
  std::array<float, 2> p0{}, p1{}, p2{}, p3{};
  std::array<float, 4> color{};
  std::array<float, 4> line_params{};  // thickness, segment count, arrow mode (−1 corner fill), style
  float line_pattern = 0.0f;
  float pattern_offset = 0.0f;
  float pattern_spacing = 0.0f;
  std::array<float, 2> arrow_dir_start{};  // or the start clip normal
  std::array<float, 2> arrow_dir_end{};    // or the end clip normal
  std::array<float, 2> caps_stroke{};      // cap flags, gap rotation
  std::array<float, 4> gap_data{};         // gap centre, gap half size
  friend bool operator==(const LineInstance&, const LineInstance&) = default;
};
static_assert(sizeof(LineInstance) == 116);

struct ArrowInstance {
  std::array<float, 2> tip{};
  std::array<float, 2> direction{};
  std::array<float, 4> color{};
  float thickness = 0.0f;
  float style = 0.0f;
  friend bool operator==(const ArrowInstance&, const ArrowInstance&) = default;
};
static_assert(sizeof(ArrowInstance) == 40);

// Bytes between instances in the vertex buffers.
inline constexpr std::uint64_t kLineStride = sizeof(LineInstance);
inline constexpr std::uint64_t kArrowStride = sizeof(ArrowInstance);

struct HandleInstance {
  std::array<float, 2> center{};
  float radius = 0.0f;  // screen pixels
  float _pad0 = 0.0f;
  std::array<float, 4> fill_color{};
  std::array<float, 4> border_color{};
  float border_width = 0.0f;  // screen pixels
  std::array<float, 3> _pad1{};
};
static_assert(sizeof(HandleInstance) == 64);

// Cap flags: 1 round both ends, 2 flat anti-aliased start, 4 flat end, 8 round start, 16 round end.
[[nodiscard]] std::uint32_t cap_flags(const Line& line);
// trunc(50·max(√zoom, 0.5)) within [60, 300].
[[nodiscard]] std::uint32_t curve_segment_count(float zoom);
// The sum of 16 chords.
[[nodiscard]] float bezier_arc_length(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);
// The unit direction an arrowhead of the given length points along at p3.
[[nodiscard]] Vec2 arrow_direction_at_end(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float length);
// A record as a renderer line: curved with both control points, else straight; offset and
// spacing start at 0.
[[nodiscard]] Line to_line(const components::LineGeometry& record);
// The effective handles (automatic or stored) when there are any; the spacing is the
// record's when positive, else 12 (dashed) or 3 (dotted) widths.
[[nodiscard]] Polyline to_polyline(const components::PolylineGeometry& record);

// The lines a polyline is drawn with, with new ids; none below two points.
[[nodiscard]] std::vector<Line> expand_polyline(const Polyline& polyline);

// A line with a non-finite value becomes an instance of no segments: it draws nothing.
[[nodiscard]] LineInstance to_instance(const Line& line, std::uint32_t segments);

// Where `sync` sends its uploads: capacities grow before the writes that need them.
class InstanceSink {
 public:
  virtual ~InstanceSink() = default;
  virtual void grow_lines(std::uint32_t capacity) = 0;
  virtual void grow_arrows(std::uint32_t capacity) = 0;
  virtual void write_lines(std::uint64_t byte_offset, std::span<const LineInstance> instances) = 0;
  virtual void write_arrows(std::uint64_t byte_offset, std::span<const ArrowInstance> arrows) = 0;
};

inline constexpr std::uint32_t kInitialCapacity = 64;

// One draw: instances [first, first + count) with `vertices` vertices each.
struct DrawRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t vertices = 0;
  friend bool operator==(const DrawRun&, const DrawRun&) = default;
};
struct SubsetRuns {
  std::vector<DrawRun> lines;
  std::vector<DrawRun> arrows;
};

class LinesRenderer {
 public:
  LinesRenderer() = default;
  // The two pipelines and the two instance buffers; camera at group 0.
  [[nodiscard]] std::expected<void, varkel_gpu::GpuError> init_gpu(const varkel_renderer::gpu::GpuContext& context,
                                                                    const varkel_gpu::BindGroupLayout& camera_layout);

  std::uint32_t add(Line line);
  std::vector<std::uint32_t> add_polyline(const Polyline& polyline);
  // Puts a line in the slot of another: the old id goes, and only that slot is uploaded again.
  void replace(std::uint32_t index, Line line);
  void remove_by_id(std::uint64_t id);
  void remove_ids(const boost::unordered_flat_set<std::uint64_t>& ids);
  void clear();
  void set_zoom(float zoom) { zoom_ = zoom; }
  // Marks a line edited in place (gap, colour) for the next sync.
  void mark_dirty(std::uint32_t index);

  void sync(InstanceSink& sink);
  void sync(const varkel_renderer::gpu::GpuContext& context);

  // The merged instance runs of the given ids, each with its own largest segment count.
  [[nodiscard]] SubsetRuns subset_runs(std::span<const std::uint64_t> ids) const;
  std::uint32_t render_regular_subset(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                      std::span<const std::uint64_t> ids) const;
  std::uint32_t render_regular_subset_compacted(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera,
                                                std::span<const std::uint64_t> ids,
                                                const varkel_renderer::gpu::GpuContext& context) const;
  // Every instance and arrow in two draws at most.
  std::uint32_t render_all(WGPURenderPassEncoder pass, const varkel_gpu::BindGroup& camera) const;

  [[nodiscard]] std::span<const Line> lines() const { return lines_; }
  [[nodiscard]] Line* line_mut(std::uint32_t index) { return index < lines_.size() ? &lines_[index] : nullptr; }
  [[nodiscard]] std::optional<std::uint32_t> index_of(std::uint64_t id) const;
  [[nodiscard]] std::span<const LineInstance> instances() const { return instances_; }
  [[nodiscard]] std::span<const ArrowInstance> arrows() const { return arrows_; }
  [[nodiscard]] std::uint32_t max_segments() const { return max_segments_; }
  [[nodiscard]] std::uint32_t line_capacity() const { return line_capacity_; }
  [[nodiscard]] std::uint32_t arrow_capacity() const { return arrow_capacity_; }
  [[nodiscard]] bool renderer_dirty() const { return renderer_dirty_; }
  [[nodiscard]] bool gpu_ready() const { return static_cast<bool>(line_pipeline_); }

 private:
  void rebuild_arrows();
  void full_rebuild();
  [[nodiscard]] std::uint32_t segments_for(const Line& line) const;

  std::vector<ArrowInstance> arrows_;
  std::vector<Line> lines_;
  std::vector<std::uint32_t> draw_order_;
  std::vector<std::array<std::uint32_t, 2>> arrow_spans_;  // first, count
  std::vector<LineInstance> instances_;
  std::vector<std::uint32_t> dirty_indices_;
  varkel_gpu::RenderPipeline line_pipeline_;
  varkel_gpu::Buffer line_buffer_;
  std::uint32_t line_capacity_ = kInitialCapacity;
  varkel_gpu::RenderPipeline arrow_pipeline_;
  varkel_gpu::Buffer arrow_buffer_;
  std::uint32_t arrow_capacity_ = kInitialCapacity;
  boost::unordered_flat_map<std::uint64_t, std::uint32_t> id_to_index_;
  std::uint32_t max_segments_ = 1;
  float zoom_ = 1.0f;
  bool renderer_dirty_ = false;
};

// The WGSL of the two line programs and of the handle program.
[[nodiscard]] const char* line_shader_source();
[[nodiscard]] const char* arrow_shader_source();
[[nodiscard]] const char* handle_shader_source();

}  // namespace varkel_plugin_line_element::renderer
