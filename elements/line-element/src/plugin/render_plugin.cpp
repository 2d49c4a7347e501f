/*
 * Draws line and polyline elements and, for a single selected one, an overlay with handle dots.
 * prepare gathers the lines that a world change or a preview may affect, rebuilds the outdated
 * ones in the line renderer, uploads, and emits items for lines in view; render turns those items
 * back into line ids through entity_lines_. That map and the renderer's list must stay in step:
 * ids dropped from one have to be removed from the other. Until init has succeeded, prepare
 * returns at once. render_overlays borrows the same renderer for temporary polylines.
 */
#include <varkel_plugin_line_element/render_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line_element/anchors.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/bound_ends.hpp>
#include <varkel_plugin_line_element/bounds.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/curve_sides.hpp>
#include <varkel_plugin_line_element/factory.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_line_element/line_preview.hpp>
#include <varkel_plugin_line_element/polyline_edit.hpp>
#include <varkel_plugin_line_element/rect_outline.hpp>
#include <varkel_renderer/gpu_objects.hpp>
#include <varkel_renderer/pipeline.hpp>

#include "plugin/line_timing.hpp"
#include "vec_math.hpp"

namespace varkel_plugin_line_element::plugin {
namespace {

using namespace vec_math;
using components::ArrowMode;
using components::LineElementPattern;
using components::LineGap;
using components::LineGapList;
using components::LineGapRect;
using components::LineGeometry;
using components::PolylineGeometry;
using handle_ids::LineHandle;
using handle_ids::LineHandleKind;
using renderer::Line;
using renderer::LineKind;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::handles::HandleEditPreview;
using varkel_core::preview::PreviewState;
namespace runtime = varkel_renderer::runtime;
namespace gpu_objects = varkel_renderer::gpu_objects;
namespace timing = line_timing;

constexpr const char* kLogTarget = "varkel_plugin_line_element::plugin";
// Scans that take less than this many milliseconds are left out of the log.
constexpr double kScanLogMs = 1.0;
// render() tells its two jobs apart by this value: batches on the overlay layer draw the
// selection, others draw the elements themselves.
constexpr std::uint8_t kLineLayer = 1;
constexpr std::uint8_t kOverlayLayer = 2;
// The selection overlay's item batches alone: −15, in the host's unsigned key.
constexpr std::uint64_t kOverlayBatchKey = static_cast<std::uint64_t>(std::int64_t{-15});
constexpr renderer::Color kOverlayColour{0.05f, 0.6f, 1.0f, 1.0f};

bool has_line_record(const VoskWorld& world, EntityId entity) {
  return world.get<LineGeometry>(entity) != nullptr || world.get<PolylineGeometry>(entity) != nullptr;
}

// The frame's changed-entity set, created entities included.
bool is_changed(const VoskWorld& world, EntityId entity) {
  return world.dirty.all_changed || world.dirty.changed.contains(entity);
}

// `test` is asked about each bound target and its ancestors, since a target is also displaced when
// something above it in the hierarchy is.
bool target_or_ancestor(const VoskWorld& world, const binding::LineBinding& binding, auto&& test) {
  for (const auto* end : {&binding.start, &binding.end}) {
    if (end->has_value() && line_preview::entity_or_ancestor_matches(world, (*end)->target, test)) return true;
  }
  return false;
}

const HandleEditPreview* handle_edit_of(const PreviewState* preview) {
  return preview == nullptr ? nullptr
                            : preview->get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey);
}

// A bound target, or an ancestor of one, has a preview override.
bool bound_target_moved(line_preview::PreviewFacts& facts, const binding::LineBinding& binding) {
  for (const auto* end : {&binding.start, &binding.end}) {
    if (end->has_value() && facts.moved((*end)->target)) return true;
  }
  return false;
}

// Lines whose parent passes `parent_test`, then lines whose binding passes `binding_test`.
template <class ParentTest, class BindingTest, class Add>
void scan_surroundings(const VoskWorld& world, ParentTest&& parent_test, BindingTest&& binding_test, Add&& add) {
  // A line can be passed to `add` twice, once for its parent and once for its binding, so the
  // receiver has to cope with duplicates.
  world.each<Parent, LineGeometry>([&](EntityId e, const auto& parent, const auto&) {
    if (parent_test(parent.entity)) add(e);
  });
  world.each<Parent, PolylineGeometry>([&](EntityId e, const auto& parent, const auto&) {
    if (parent_test(parent.entity)) add(e);
  });
  world.each<binding::LineBinding>([&](EntityId e, const auto& binding) {
    if (has_line_record(world, e) && binding_test(binding)) add(e);
  });
}

// Boxes that share only an edge count as touching: one that ends at x = 10 touches a view that
// starts at x = 10.
bool touches(const BoundingBox& b, const BoundingBox& v) {
  return b.max.x >= v.min.x && v.max.x >= b.min.x && b.max.y >= v.min.y && v.max.y >= b.min.y;
}

// Brings a direction into the range from -π/2 to π/2, so that a line drawn right to left gives the
// same angle as one drawn left to right. An angle of 3.0 becomes 3.0 - 3.1416 = -0.1416. One half
// turn is applied at most, so the input must lie within -π to π, as atan2 returns it.
float fold_angle(float a) {
  constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
  if (a > half_pi) return a - std::numbers::pi_v<float>;
  if (a < -half_pi) return a + std::numbers::pi_v<float>;
  return a;
}

float spacing_for(LineElementPattern pattern, float thickness, float dash_length) {
  return dash_length > 0.0f ? dash_length : components::dash_length_for(pattern, thickness);
}

// Ends the measurement of a prepare that passed the fast-path check's set-up.
class LineDiagGuard {
 public:
  LineDiagGuard(const varkel_base::clock::Clock& clock, double start) : clock_(clock), start_(start) {}
  LineDiagGuard(const LineDiagGuard&) = delete;
  LineDiagGuard& operator=(const LineDiagGuard&) = delete;
  ~LineDiagGuard() {
    // The accumulators are emptied before the early return below, so a prepare that logs nothing
    // still hands its times to the window and leaves zeros behind.
    const double route = std::exchange(timing::LINE_ROUTE_MS, 0.0);
    const double contour = std::exchange(anchors::line_contour_ms(), 0.0);
    const double scan = std::exchange(timing::LINE_SCAN_MS, 0.0);
    const double now = clock_.now_ms();
    auto& w = timing::LINE_WINDOW;
    if (w.prepares == 0) w.start = start_;
    w.total += now - start_;
    w.route += route;
    w.contour += contour;
    w.scan += scan;
    w.prepares += 1;
    // The window closes with the first prepare that ends at least a second after the window began.
    // Prepares ending 0, 400 and 1100 ms after the start are thus reported together at 1100. The
    // window is reset even when the debug level is off.
    if (now - w.start < 1000.0) return;
    const auto log = varkel_base::log::logger(kLogTarget);
    if (log->should_log(spdlog::level::debug)) {
      log->debug("[line-diag] {} prepares/{:.0f}ms | total {:.1f}ms | route {:.1f} | resolve {:.1f} | scan {:.1f} | "
                 "other {:.1f}ms",
                 w.prepares, now - w.start, w.total, w.route, w.contour, w.scan,
                 std::max(0.0, w.total - w.route - w.contour - w.scan));
    }
    w = {};
  }

 private:
  const varkel_base::clock::Clock& clock_;
  double start_;
};


// A drag of one of the line's own handles, with the pointer in the line's frame.
struct EditContext {
  std::optional<LineHandle> handle;
  Vec2 pointer;        // board
  Vec2 pointer_local;  // the line's frame
};

// For any other entity the context comes back without a handle, and callers take that to mean no
// drag of this line. With a transform the pointer is carried back through it, so that it can be
// compared with the record's own points.
EditContext edit_context(const HandleEditPreview* handle_edit, EntityId entity, const std::optional<Transform>& transform,
                         Vec2 pivot) {
  if (handle_edit == nullptr || handle_edit->entity != entity) return {};
  const Vec2 local =
      transform ? coords::inverse_transform_point(*transform, handle_edit->point, pivot) : handle_edit->point;
  return {LineHandle::decode(handle_edit->handle), handle_edit->point, local};
}

// The point at parameter one half of a cubic Bézier curve, where the four weights are 1/8, 3/8,
// 3/8 and 1/8. Coordinates 0, 0, 8 and 8 give 0 + 0 + 3 + 1 = 4.
Vec2 cubic_middle(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  return add(add(add(mul(p0, 0.125f), mul(c1, 0.375f)), mul(c2, 0.375f)), mul(p3, 0.125f));
}

// A gap label follows its line through the preview: a label placed by its parent alone
// drops an override of its own (unless the label itself is dragged); any other label is
// placed at c with the placement's rotation. Written only when it differs from what the
// preview shows now, so that a still pointer settles.
std::optional<runtime::PreviewTransformWrite> label_preview_write(const VoskWorld& world, const PreviewState& preview,
                                                                  EntityId label, Vec2 c, float rotation,
                                                                  bool label_drag) {
  const auto shown = preview.get_transform(label);
  if (world.get<varkel_core::components::PreviewParentOnly>(label) != nullptr) {
    if (shown && !label_drag) return runtime::PreviewTransformWrite{label, std::nullopt};
    return std::nullopt;
  }
  const auto* stored = world.get<Transform>(label);
  if (stored == nullptr) return std::nullopt;
  const Transform& current = shown ? *shown : *stored;
  // Differences up to 0.01 in position and 0.0001 in rotation count as equal. Without this
  // tolerance, rounding alone could cause a new write on each frame.
  if (distance_squared(current.position, c) <= 1e-4f && std::abs(current.rotation - rotation) <= 1e-4f) {
    return std::nullopt;
  }
  // Starts from the stored transform and not from the shown one, so the label keeps its stored
  // scale.
  Transform placed = *stored;
  placed.position = c;
  placed.rotation = rotation;
  return runtime::PreviewTransformWrite{label, placed};
}

// What line_working_copy hands back. When `split` is set, its two legs are drawn in place of
// `line`, which still holds the end points and the style.
struct LineWork {
  LineGeometry line;  // local
  // A straight line whose middle is dragged: two legs meeting at the pointer (board).
  std::optional<std::array<Vec2, 3>> split;
  // Set by a label drag: the place along the line under the pointer, used in place of the stored
  // one.
  std::optional<float> gap_t;
};

// The record as this frame draws it: bound ends re-resolved (when a binding is given), then
// the line's own handle drag applied.
LineWork line_working_copy(line_preview::PreviewFacts* facts, const binding::LineBinding* binding,
                           const LineGeometry& record, const std::optional<Transform>& transform, Vec2 pivot,
                           const EditContext& edit, bool rebuild_controls) {
  // The bindings are applied before the drag, so that an end under the pointer follows the pointer
  // even when it is bound to a target.
  LineWork work{record, std::nullopt, std::nullopt};
  LineGeometry& w = work.line;
  if (binding != nullptr && facts != nullptr) {
    bound_ends::resolve_line_ends(*facts, *binding, w, transform, pivot, rebuild_controls);
  }
  if (!edit.handle) return work;
  const auto map = [&](Vec2 p) { return transform ? coords::transform_point(*transform, p, pivot) : p; };
  switch (edit.handle->kind) {
    case LineHandleKind::Start: w.start = edit.pointer_local; break;
    case LineHandleKind::End: w.end = edit.pointer_local; break;
    case LineHandleKind::Middle:
      if (w.is_cubic()) {
        // Moving both control points by d moves the middle by 0.375d + 0.375d = 0.75d, hence the
        // division. To bring the middle 6 units further, both controls move by 8.
        const Vec2 d = mul(sub(edit.pointer_local, cubic_middle(w.start, *w.ctrl1, *w.ctrl2, w.end)), 1.0f / 0.75f);
        w.ctrl1 = add(*w.ctrl1, d);
        w.ctrl2 = add(*w.ctrl2, d);
      } else {
        // A straight record has no control point that could hold the bend, so the record stays as
        // it is and the bend is returned beside it.
        work.split = std::array<Vec2, 3>{map(w.start), edit.pointer, map(w.end)};
      }
      break;
    case LineHandleKind::Label: work.gap_t = curve::project_point_to_line(w, edit.pointer_local); break;
    case LineHandleKind::Vertex:
    case LineHandleKind::Segment: break;
  }
  return work;
}

std::optional<BoundingBox> target_world_box(const VoskWorld& world, const PreviewState& preview,
                                            const std::optional<binding::LineBindingEnd>& end) {
  if (!end) return std::nullopt;
  const auto* box = world.get<BoundingBox>(end->target);
  auto t = preview.resolve_world_transform(world, end->target);
  if (!t) {
    // Falls back to the target's own transform when the preview resolves none. Without a box or a
    // placement there is no result.
    if (const auto* own = world.get<Transform>(end->target)) t = *own;
  }
  if (box == nullptr || !t) return std::nullopt;
  return box->to_world_rotated(t->position, t->scale, t->rotation);
}

// The points and handles in use as this frame draws them (auto_smooth resolved), local.
// `always_orthogonal`: the selection overlay squares every orthogonal route.
PolylineGeometry polyline_working_copy(const VoskWorld& world, const PreviewState* preview,
                                       const binding::LineBinding* binding, const PolylineGeometry& record,
                                       const std::optional<Transform>& transform, Vec2 pivot, const EditContext& edit,
                                       bool always_orthogonal, std::optional<float>& gap_t) {
  PolylineGeometry w = record;
  // The handles are made explicit here and auto_smooth is switched off on the copy, so that later
  // steps work with the handles in `w` instead of deriving them again. The record's own flag is
  // still consulted at the end.
  w.handles = curve::effective_handles(record);
  w.auto_smooth = false;
  const auto map = [&](Vec2 p) { return transform ? coords::transform_point(*transform, p, pivot) : p; };
  bool resolved = false;
  // Two points are the least the code below can index, as it reads stored[1] and stored[n - 2].
  if (binding != nullptr && preview != nullptr && w.points.size() >= 2) {
    const auto& stored = record.points;
    const std::size_t n = stored.size();
    // The hint for one end is the other end's current anchor if that end is bound. Otherwise it is
    // a stored point: the neighbouring vertex for an orthogonal route, the opposite end for the
    // others.
    const auto hint = [&](const std::optional<binding::LineBindingEnd>& other, Vec2 fallback) {
      if (other) {
        if (const auto at = bound_ends::current_anchor_pos_preview(world, *preview, *other)) return *at;
      }
      return map(fallback);
    };
    // Both ends are resolved before either is written back, so neither result depends on which is
    // applied first.
    const auto start = bound_ends::resolve_bound_endpoint(
        binding->start, world, *preview, hint(binding->end, w.orthogonal ? stored[1] : stored[n - 1]));
    const auto end = bound_ends::resolve_bound_endpoint(
        binding->end, world, *preview, hint(binding->start, w.orthogonal ? stored[n - 2] : stored[0]));
    bool moved = false;
    const auto take = [&](const std::optional<bound_ends::ResolvedEnd>& r, bool at_start) {
      if (!r) return;
      resolved = true;
      const Vec2 local = bound_ends::line_world_to_local(transform, r->point, pivot);
      const Vec2 before = at_start ? w.points.front() : w.points.back();
      if (w.orthogonal) {
        bound_ends::set_bound_orthogonal_endpoint(w.points, at_start, r->side, local);
      } else {
        (at_start ? w.points.front() : w.points.back()) = local;
      }
      // Steps of 0.01 or less do not count as movement, so they do not start the search for better
      // sides below.
      moved = moved || distance_squared(before, local) > 1e-4f;
    };
    take(start, true);
    take(end, false);
    const bool handle_drag = edit.handle && edit.handle->kind != LineHandleKind::Label;
    if (w.orthogonal && !handle_drag) {
      // A route shows its re-resolved ends only while one of its own handles is dragged.
      w.points = stored;
      // Cleared together with the points, so that the re-resolved ends, now dropped, do not cause
      // the stored route to be squared at the end.
      resolved = false;
    } else if (!w.orthogonal && moved && !edit.handle && w.handles) {
      // Sides are chosen anew only when an end has moved and no handle is held. The input carries
      // the stored points next to the current ends. It also points into w.handles, which must
      // therefore stay unchanged until the choice is made.
      curve_sides::CurveSideInput input;
      input.start = binding->start;
      input.end = binding->end;
      input.points = stored;
      input.handles = &*w.handles;
      input.start_bounds = target_world_box(world, *preview, binding->start);
      input.end_bounds = target_world_box(world, *preview, binding->end);
      input.current_start = w.points.front();
      input.current_end = w.points.back();
      if (auto choice = curve_sides::choose_best_curve_sides_preview(input, world, *preview)) {
        w.points = std::move(choice->points);
        w.handles = std::move(choice->handles);
      }
    }
  }
  // A label drag moves only the gap along the polyline; the points stay as they are. The other
  // handles reshape the points themselves.
  if (edit.handle && edit.handle->kind == LineHandleKind::Label) {
    gap_t = coords::project_point_to_polyline(w.points, w.handles ? &*w.handles : nullptr, edit.pointer_local);
  } else if (edit.handle) {
    polyline_edit::preview_handle_drag(w.points, w.handles, w.orthogonal, *edit.handle, edit.pointer_local);
  }
  // Comes after the drag, because the smooth handles are derived from the final points. Computed
  // earlier, they would fit the shape before the drag.
  if (record.auto_smooth) w.handles = curve::auto_smooth_handles_for(w.points);
  if (w.orthogonal && (resolved || always_orthogonal)) bound_ends::force_orthogonal(w.points);
  return w;
}

}  // namespace

const varkel_base::clock::SteadyClock LineElementPlugin::steady_clock_{};

void LineElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::LineGeometryFactory>());
  components.register_factory(std::make_unique<factory::PolylineGeometryFactory>());
  components.register_factory(std::make_unique<factory::LineElementNoSelectionFactory>());
}

void LineElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_for_component<LineGeometry>(std::make_shared<const bounds::LineElementBoundsProvider>());
  bounds.register_for_component<PolylineGeometry>(std::make_shared<const bounds::LineElementBoundsProvider>());
}

// Returns the parts of the segment outside the rectangles, as pairs of fractions from 0 at p0 to 1
// at p1, in rising order. Without rectangles the answer is the single piece (0, 1); a segment that
// is covered completely gives an empty list.
std::vector<std::pair<float, float>> visible_pieces(Vec2 p0, Vec2 p1, std::span<const LineGapRect> rects) {
  const Vec2 d = sub(p1, p0);
  std::vector<std::pair<float, float>> intervals;
  for (const LineGapRect& r : rects) {
    const float c = std::abs(std::cos(r.rotation)), s = std::abs(std::sin(r.rotation));
    // A turned rectangle is replaced by the upright box around it, so the cut can be wider than
    // the rectangle. Half sizes of 10 and 10 at 45 degrees give about 14.1 both ways.
    const float ex = c * std::abs(r.half_width) + s * std::abs(r.half_height);
    const float ey = s * std::abs(r.half_width) + c * std::abs(r.half_height);
    float lo = 0.0f, hi = 1.0f;
    bool inside = true;
    // Clips the segment against the four edges in turn. From (0, 0) to (100, 0) with a rectangle
    // at (50, 0) of half sizes 10 and 5, the left edge gives -40 / -100 = 0.4 and the right one 60
    // / 100 = 0.6. The hidden interval is (0.4, 0.6), which leaves the pieces (0, 0.4) and (0.6,
    // 1).
    const float ps[4] = {-d.x, d.x, -d.y, d.y};
    const float qs[4] = {p0.x - (r.center_x - ex), (r.center_x + ex) - p0.x, p0.y - (r.center_y - ey),
                         (r.center_y + ey) - p0.y};
    for (int i = 0; i < 4 && inside; ++i) {
      // The segment runs parallel to this edge, so dividing would be meaningless. It is hidden
      // only if it lies on the inner side of the edge.
      if (std::abs(ps[i]) < 1e-6f) {
        inside = qs[i] >= 0.0f;
        continue;
      }
      const float t = qs[i] / ps[i];
      if (ps[i] < 0.0f) {
        lo = std::max(lo, t);
      } else {
        hi = std::min(hi, t);
      }
    }
    if (!inside) continue;
    lo = std::clamp(lo, 0.0f, 1.0f);
    hi = std::clamp(hi, 0.0f, 1.0f);
    // Also drops rectangles the segment misses, for which `lo` ends up above `hi`.
    if (hi - lo > 1e-4f) intervals.emplace_back(lo, hi);
  }
  std::ranges::stable_sort(intervals, [](const auto& a, const auto& b) {
    return std::strong_order(a.first, b.first) < 0;
  });
  std::vector<std::pair<float, float>> merged;
  for (const auto& iv : intervals) {
    // Relies on the sorting above: an interval can then only extend the last one or start a new
    // one. (0.2, 0.5) and (0.4, 0.7) become (0.2, 0.7).
    if (!merged.empty() && iv.first <= merged.back().second + 1e-4f) {
      merged.back().second = std::max(merged.back().second, iv.second);
    } else {
      merged.push_back(iv);
    }
  }
  std::vector<std::pair<float, float>> pieces;
  float cursor = 0.0f;
  for (const auto& [start, end] : merged) {
    if (start > cursor + 1e-4f) pieces.emplace_back(cursor, std::min(start, 1.0f));
    // The cursor marks how far the segment is accounted for. A visible piece runs from there to
    // the next hidden interval, and slivers up to 0.0001 are dropped.
    cursor = std::max(cursor, end);
    if (cursor >= 1.0f) break;
  }
  if (cursor < 0.9999f) pieces.emplace_back(cursor, 1.0f);
  return pieces;
}

// What one prepare gathers while it walks its targets.
struct LineElementPlugin::Frame {
  const PreviewState* preview = nullptr;
  // Present with a preview.
  std::optional<line_preview::PreviewFacts> facts;
  const HandleEditPreview* handle_edit = nullptr;
  std::vector<runtime::PreviewTransformWrite>* preview_writes = nullptr;
  // Ids to take out of the renderer. They are gathered during the walk and removed in one go after
  // it, before the upload.
  boost::unordered_flat_set<std::uint64_t> removals;
  BoundingBox visible;
  bool full_rebuild = false;
  // The world recorded a change since the last frame.
  bool world_changed = true;
};

// Null means that the entity has no entry. An entry can also hold an empty list, for instance when
// gaps hide the whole line. The pointer goes into the map and must not be kept over a prepare.
const std::vector<std::uint64_t>* LineElementPlugin::lines_of(EntityId entity) const {
  const auto it = entity_lines_.find(entity);
  return it == entity_lines_.end() ? nullptr : &it->second;
}

bool LineElementPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return has_line_record(world, entity);
}

std::optional<varkel_plugin_shape_element::renderer::RectOutline> LineElementPlugin::rect_outline(
    const VoskWorld& world, EntityId entity) const {
  // With the switch off no outline is left to the shape, so rect_outlines_ gains no entries and
  // render() draws the borders as lines.
  if (!leaves_rect_outlines_) return std::nullopt;
  return rect_outline::plain_rect_outline(world, entity);
}

std::vector<varkel_core::component_type::Key> LineElementPlugin::outline_deps() const {
  using varkel_core::component_type::key_of;
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<LineGeometry>(), key_of<PolylineGeometry>(), key_of<LineGap>(), key_of<LineGapList>(),
      key_of<binding::LineBinding>()};
  return keys;
}

std::vector<varkel_core::component_type::Key> LineElementPlugin::deps() const {
  using varkel_core::component_type::key_of;
  namespace c = varkel_core::components;
  static const std::vector<varkel_core::component_type::Key> keys{
      key_of<LineGeometry>(), key_of<PolylineGeometry>(), key_of<LineGap>(),       key_of<LineGapList>(),
      key_of<LocalZ>(),       key_of<c::NonSelectable>(), key_of<Transform>(),     key_of<BoundingBox>(),
      key_of<c::ZIndex>(),    key_of<c::ZOrder>(),        key_of<Parent>()};
  return keys;
}

void LineElementPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  const auto log = varkel_base::log::logger(kLogTarget);
  const WGPUBindGroupLayoutEntry camera_entry =
      gpu_objects::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment);
  camera_layout_ =
      gpu_objects::create_bind_group_layout(context.device, "lines_camera_bind_group_layout", {&camera_entry, 1});
  // Both renderers are dropped first and replaced only at the very end. If a step in between
  // fails, line_renderer_ stays empty and prepare does nothing, instead of working with half of
  // the resources.
  line_renderer_.reset();
  overlay_renderer_.reset();
  renderer::LinesRenderer main, overlay;
  if (auto made = main.init_gpu(context, camera_layout_); !made) {
    log->error("line renderer: {}", varkel_gpu::to_string(made.error()));
    return;
  }
  if (auto made = overlay.init_gpu(context, camera_layout_); !made) {
    log->error("overlay line renderer: {}", varkel_gpu::to_string(made.error()));
    return;
  }
  auto shader = varkel_gpu::create_shader_module(*context.gpu, "lines_handle_shader", renderer::handle_shader_source());
  if (!shader) {
    log->error("lines_handle_shader: {}", varkel_gpu::to_string(shader.error()));
    return;
  }
  const WGPUBindGroupLayout layouts[] = {camera_layout_.get()};
  // The offsets must match the layout of HandleInstance, and the last number of each entry must
  // match the shader's location. The single float at 8 ends at 12, while the next vector starts at
  // 16.
  const WGPUVertexAttribute attributes[] = {
      {nullptr, WGPUVertexFormat_Float32x2, 0, 0},  {nullptr, WGPUVertexFormat_Float32, 8, 1},
      {nullptr, WGPUVertexFormat_Float32x4, 16, 2}, {nullptr, WGPUVertexFormat_Float32x4, 32, 3},
      {nullptr, WGPUVertexFormat_Float32, 48, 4},
  };
  const WGPUVertexBufferLayout buffers[] = {{nullptr, WGPUVertexStepMode_Instance, sizeof(renderer::HandleInstance),
                                             std::size(attributes), attributes}};
  varkel_renderer::pipeline::DepthStencil untouched;
  // Zero masks keep the dots from changing the stencil contents.
  untouched.stencil.read_mask = 0;
  untouched.stencil.write_mask = 0;
  auto handles = varkel_renderer::pipeline::create_pipeline(
      context, {.label = "lines_handle_pipeline",
                .shader = &*shader,
                .bind_group_layouts = layouts,
                .vertex_buffers = buffers,
                .blend = varkel_renderer::pipeline::Blend::Premultiplied,
                .depth_stencil = untouched,
                .sample_count = context.sample_count});
  if (!handles) {
    log->error("lines_handle_pipeline: {}", varkel_gpu::to_string(handles.error()));
    return;
  }
  handle_pipeline_ = std::move(*handles);
  const auto camera = varkel_renderer::camera::CameraUniform::from_camera({});
  camera_buffer_ = gpu_objects::create_buffer_init(context.device, context.queue, "lines_camera_buffer",
                                                   WGPUBufferUsage_Uniform,
                                                   std::as_bytes(std::span<const decltype(camera), 1>(&camera, 1)));
  // Remembers what the buffer holds, so that prepare writes it again only when the camera differs.
  last_camera_ = camera;
  const WGPUBindGroupEntry binding{nullptr, 0, camera_buffer_.get(), 0, sizeof camera, nullptr, nullptr};
  camera_bind_group_ =
      gpu_objects::create_bind_group(context.device, "lines_camera_bind_group", camera_layout_, {&binding, 1});
  line_renderer_ = std::move(main);
  overlay_renderer_ = std::move(overlay);
  // The ids in the map belonged to the previous renderer. Kept, they would make prepare take
  // entities for drawn although the new renderer holds none of their lines.
  entity_lines_.clear();
  settled_.clear();
}

void LineElementPlugin::update_camera(const varkel_renderer::camera::Camera& camera,
                                      const varkel_renderer::gpu::GpuContext* /*context*/) {
  if (line_renderer_) line_renderer_->set_zoom(camera.zoom);
}

void LineElementPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                                runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr || !line_renderer_) return;
  // The plugin's own camera stands in when the host shares none.
  const auto uniform = varkel_renderer::camera::CameraUniform::from_camera(context.camera);
  if (camera_buffer_ && last_camera_ != uniform) {
    wgpuQueueWriteBuffer(context.gpu->queue.get(), camera_buffer_.get(), 0, &uniform, sizeof uniform);
    last_camera_ = uniform;
  }
  // Zeroed before the guard exists, so that time added since the last prepare is not charged to
  // this one.
  timing::LINE_ROUTE_MS = 0.0;
  anchors::line_contour_ms() = 0.0;
  timing::LINE_SCAN_MS = 0.0;
  const double start = clock_->now_ms();
  const LineDiagGuard guard(*clock_, start);
  const auto log = varkel_base::log::logger(kLogTarget);

  if (context.full_regather) {
    settled_.clear();
  }
  // Must run before the frame's facts are made, as they read settled_ and would otherwise serve
  // entries from before the change.
  settled_.sync(world);
  Frame frame;
  frame.preview = context.preview;
  // The frame's facts share settled_, so what is known of entities that do not move lasts from one
  // frame of a drag to the next.
  if (context.preview != nullptr) frame.facts.emplace(world, *context.preview, &settled_);
  frame.handle_edit = handle_edit_of(context.preview);
  frame.preview_writes = &context.preview_writes;
  frame.full_rebuild = context.full_regather;
  const PreviewState* preview = frame.preview;
  static const varkel_core::world_transform::TransformOverrides kNoOverrides;
  const auto& overrides = preview != nullptr ? preview->transforms : kNoOverrides;
  // The frame's facts exist exactly when there is a preview.
  const auto overridden = [&](EntityId e) { return frame.facts && frame.facts->overridden(e); };
  // A drag frame usually changes nothing in the world: then no line asks its targets, nor
  // the changed set after itself.
  const bool world_changed = world.dirty.all_changed || !world.dirty.changed.empty();
  frame.world_changed = world_changed;
  const auto changed = [&](EntityId e) { return world_changed && is_changed(world, e); };

  // The renderer and the map are emptied together, because the ids in one name lines in the other.
  if (frame.full_rebuild) {
    line_renderer_->clear();
    entity_lines_.clear();
  }
  // With no entities passed in, only the preview can call for work. The checks below look for one
  // reason to go on; if there is none, the frame ends without emitting items.
  if (!frame.full_rebuild && entities.empty()) {
    const double check_start = clock_->now_ms();
    bool affects = false;
    if (preview != nullptr) {
      if (!overrides.empty()) {
        const double scan_start = clock_->now_ms();
        bool parent_hit = false;
        world.each<Parent, LineGeometry>([&](EntityId, const auto& p, const auto&) {
          parent_hit = parent_hit || overridden(p.entity);
        });
        world.each<Parent, PolylineGeometry>([&](EntityId, const auto& p, const auto&) {
          parent_hit = parent_hit || overridden(p.entity);
        });
        const double took = clock_->now_ms() - scan_start;
        if (took >= kScanLogMs) {
          log->info("perf line_element.prepare fast_parent_preview_scan took {:.2f}ms preview_overrides={}", took,
                    overrides.size());
        }
        affects = parent_hit;
        // The bindings are scanned only when no overridden parent was found, since one hit is
        // enough to continue.
        if (!affects) {
          world.each<binding::LineBinding>([&](EntityId, const auto& binding) {
            affects = affects || bound_target_moved(*frame.facts, binding);
          });
        }
      }
      // A held handle, a lone selected line or an override on a line itself is also reason enough
      // to go on.
      affects = affects || (frame.handle_edit != nullptr && has_line_record(world, frame.handle_edit->entity));
      affects = affects || (preview->selection.size() == 1 && has_line_record(world, preview->selection.front()));
      for (const auto& entry : overrides) affects = affects || has_line_record(world, entry.first);
    }
    const double took = clock_->now_ms() - check_start;
    if (took >= kScanLogMs) {
      log->info("perf line_element.prepare fast_path_check took {:.2f}ms full_rebuild={} entities={} "
                "preview_affects_lines={}",
                took, false, 0, affects);
    }
    if (!affects) return;
  }

  // Stale scan: lines of entities that are gone.
  const double stale_start = clock_->now_ms();
  // The entity can no longer be visited as a target, so its lines are handed over for removal
  // here, before the entry that knows their ids is dropped.
  boost::unordered::erase_if(entity_lines_, [&](const auto& entry) {
    if (world.contains(entry.first)) return false;
    frame.removals.insert(entry.second.begin(), entry.second.end());
    return true;
  });
  boost::unordered::erase_if(rect_outlines_, [&](const auto& entry) { return !world.contains(entry.first); });
  timing::LINE_SCAN_MS += clock_->now_ms() - stale_start;
  lines_considered_ = 0;
  items_emitted_ = 0;
  frame.visible = context.camera.visible_bounds();

  std::vector<EntityId> targets;
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> seen;
  // Keeps the order of first arrival and ignores repeats. The sources below overlap, for example
  // when a changed line is also bound to a changed target.
  const auto add_target = [&](EntityId e) {
    if (seen.insert(e).second) targets.push_back(e);
  };
  // A full rebuild starts from the visible entities and adds those passed in. Otherwise the passed
  // entities are taken as they are, and those without a line are skipped in the loop below.
  if (frame.full_rebuild) {
    if (context.visible != nullptr) {
      for (const EntityId e : *context.visible) {
        if (has_line_record(world, e)) add_target(e);
      }
    }
    for (const EntityId e : entities) {
      if (has_line_record(world, e)) add_target(e);
    }
  } else {
    for (const EntityId e : entities) add_target(e);
  }
  // Finds lines that did not change themselves but whose parent or bound target did: when a target
  // is resized, for example, the line attached to it has to be drawn anew.
  if (!frame.full_rebuild && world_changed) {
    const double scan_start = clock_->now_ms();
    const std::size_t before = targets.size();
    scan_surroundings(
        world, changed, [&](const binding::LineBinding& b) { return target_or_ancestor(world, b, changed); },
        add_target);
    const double took = clock_->now_ms() - scan_start;
    timing::LINE_SCAN_MS += took;
    if (took >= kScanLogMs) {
      log->info("perf line_element.prepare changed_parent_children_scan took {:.2f}ms changed_entities={} added={}",
                took, world.dirty.changed.size(), targets.size() - before);
    }
  }
  if (preview != nullptr) {
    if (frame.handle_edit != nullptr && has_line_record(world, frame.handle_edit->entity)) {
      add_target(frame.handle_edit->entity);
    }
    for (const auto& entry : overrides) {
      if (has_line_record(world, entry.first)) {
        add_target(entry.first);
      } else {
        seen.insert(entry.first);
      }
    }
    if (!overrides.empty()) {
      const double scan_start = clock_->now_ms();
      const std::size_t before = targets.size();
      for (const EntityId e : lines_reached_by_preview(world, frame)) add_target(e);
      const double took = clock_->now_ms() - scan_start;
      timing::LINE_SCAN_MS += took;
      if (took >= kScanLogMs) {
        log->info("perf line_element.prepare preview_parent_children_scan took {:.2f}ms preview_overrides={} added={}",
                  took, overrides.size(), targets.size() - before);
      }
    }
  }

  // One timing scope for the frame's lines: what they resolve is not timed line by line.
  const anchors::ContourScope resolving;
  for (const EntityId entity : targets) {
    // A drag frame reads the records of its lines as the last frame found them.
    const line_preview::LineParts parts =
        frame.facts ? settled_.line_parts(world, entity) : line_preview::LineParts::of(world, entity);
    if (!parts.drawn()) continue;
    // The line is built even when the shape may draw this border. Only the thickness is noted
    // here; render() decides with the zoom at hand who draws it.
    if (const auto outline = rect_outline(world, entity)) {
      rect_outlines_.insert_or_assign(entity, outline->thickness);
    } else {
      rect_outlines_.erase(entity);
    }
    const BoundingBox* box = parts.box;
    const auto* parent = parts.parent;
    const auto* binding = parts.binding;
    const auto [transform, rigid] =
        frame.facts ? line_preview::place_line(*frame.facts, entity, binding)
                    : line_preview::LinePlacement{
                          line_preview::resolve_effective_transform_for_line_entity(world, nullptr, entity), false};
    ++lines_considered_;
    // A line without a box keeps zero bounds. It is also exempt from the view test below, as
    // nothing tells where it lies.
    BoundingBox bounds{};
    if (box != nullptr) {
      bounds = transform ? box->to_world_rotated(transform->position, transform->scale, transform->rotation) : *box;
    }
    // The stored lines can be reused unless the entity, its parent or a bound target changed in
    // the world or is moved by the preview, or one of the entity's handles is being dragged.
    const bool must_rebuild =
        frame.full_rebuild || changed(entity) || (parent != nullptr && changed(parent->entity)) ||
        (binding != nullptr && world_changed && target_or_ancestor(world, *binding, changed)) ||
        (preview != nullptr &&
         (overridden(entity) || (parent != nullptr && overridden(parent->entity)) ||
          (binding != nullptr && bound_target_moved(*frame.facts, *binding)) ||
          (frame.handle_edit != nullptr && frame.handle_edit->entity == entity)));
    const auto known = entity_lines_.find(entity);
    if (box != nullptr && !touches(bounds, frame.visible)) {
      // Out of view its drawing may stay, unless it is out of date: then it goes, and the
      // entity is rebuilt when it is next in view.
      if (must_rebuild && known != entity_lines_.end()) {
        frame.removals.insert(known->second.begin(), known->second.end());
        entity_lines_.erase(known);
      }
      continue;
    }
    // `known` must not be used after the rebuild, which can insert into the map and so invalidate
    // the iterator.
    if (!must_rebuild && known != entity_lines_.end()) {
      ++items_emitted_;
    } else {
      rebuild(world, entity, parts, transform, rigid, frame);
      ++items_emitted_;
    }
    const LocalZ* local_z = parts.local_z;
    // One above the local z: no LocalZ gives 1, 0 also gives 1, and 5 gives 6. The largest value
    // stays as it is, because adding one would wrap round to 0 and send the line to the back.
    const std::uint32_t sub_order =
        local_z == nullptr ? 1
                           : (local_z->value == std::numeric_limits<std::uint32_t>::max() ? local_z->value
                                                                                            : local_z->value + 1);
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = kPluginId,
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = bounds,
                                      .z = 0,
                                      .sub_order = sub_order,
                                      .layer = kLineLayer});
  }
  // Removal, zoom and upload follow the loop in this order, so that the upload sees the final set
  // of lines.
  if (!frame.removals.empty()) line_renderer_->remove_ids(frame.removals);
  line_renderer_->set_zoom(context.camera.zoom);
  line_renderer_->sync(*context.gpu);
  ++syncs_;
  // Runs last because it searches `out` for the selected line's own item.
  build_selection_overlay(world, context, out);
}

// Remembers the lines found for a set of overridden entities. During a drag the positions change
// but the set usually does not, so the scan over the world need not be repeated for each frame.
// The list may contain a line twice; add_target sorts that out.
const std::vector<EntityId>& LineElementPlugin::lines_reached_by_preview(const VoskWorld& world, Frame& frame) {
  boost::container::small_vector<EntityId, 8> keys;
  for (const auto& entry : frame.preview->transforms) keys.push_back(entry.first);
  // Sorted, so that the comparison does not depend on the order in which the preview lists its
  // overrides.
  std::ranges::sort(keys);
  PreviewReach& reach = preview_reach_;
  // The epoch stands for the state of the world: once it has moved on, parents and bindings may be
  // different and the list is found again.
  if (reach.epoch == settled_.epoch() && std::ranges::equal(reach.overridden, keys)) return reach.lines;
  reach.epoch = settled_.epoch();
  reach.overridden.assign(keys.begin(), keys.end());
  reach.lines.clear();
  scan_surroundings(
      world, [&](EntityId e) { return frame.facts->overridden(e); },
      [&](const binding::LineBinding& b) { return bound_target_moved(*frame.facts, b); },
      [&](EntityId e) { reach.lines.push_back(e); });
  return reach.lines;
}

void LineElementPlugin::build_selection_overlay(const VoskWorld& world, runtime::PrepareContext& context,
                                                std::vector<runtime::RenderItem>& out) {
  // Cleared before anything can return, so that render() does not show the dots of an earlier
  // selection.
  handles_ready_ = false;
  if (overlay_renderer_) overlay_renderer_->clear();
  handle_instances_.clear();
  const PreviewState* preview = context.preview;
  std::vector<Vec2> dots;
  // How many leading entries of `dots` are end dots. The middle dots must come after them, since
  // size, colour and the search for the dragged dot go by this border.
  std::size_t end_dots = 0;
  if (preview != nullptr && preview->selection.size() == 1) {
    const EntityId e = preview->selection.front();
    if (world.get<varkel_core::components::NonSelectable>(e) != nullptr ||
        world.get<components::LineElementNoSelection>(e) != nullptr) {
      return;
    }
    const LineGeometry* line_record = world.get<LineGeometry>(e);
    const PolylineGeometry* polyline_record = line_record == nullptr ? world.get<PolylineGeometry>(e) : nullptr;
    if (line_record != nullptr || polyline_record != nullptr) {
      const BoundingBox* box = world.get<BoundingBox>(e);
      // Stays at the origin for a line with a parent. Otherwise it is the centre of the box or,
      // without a box, the middle of the geometry.
      Vec2 pivot;
      if (world.get<Parent>(e) == nullptr) {
        pivot = box != nullptr ? box->center()
                : line_record != nullptr ? mul(add(line_record->start, line_record->end), 0.5f)
                                         : curve::bounds(*polyline_record).center();
      }
      const auto transform = line_preview::resolve_effective_transform_for_line_entity(world, preview, e);
      const auto map = [&](Vec2 p) { return transform ? coords::transform_point(*transform, p, pivot) : p; };
      const auto* binding = world.get<binding::LineBinding>(e);
      line_preview::PreviewFacts facts(world, *preview, &settled_);
      const HandleEditPreview* handle_edit = handle_edit_of(preview);
      const EditContext edit = edit_context(handle_edit, e, transform, pivot);
      const auto add_overlay_line = [&](Line line) {
        if (overlay_renderer_) overlay_renderer_->add(line);
      };
      if (line_record != nullptr) {
        const LineWork work =
            line_working_copy(&facts, binding, *line_record, transform, pivot, edit, /*rebuild_controls=*/false);
        const LineGeometry& w = work.line;
        const float half = w.thickness * 0.5f;
        if (work.split) {
          const auto& [a, h, b] = *work.split;
          add_overlay_line(Line::straight(a, h, kOverlayColour, half));
          add_overlay_line(Line::straight(h, b, kOverlayColour, half));
          // Both ends come first and the middle last, to agree with end_dots = 2 below.
          dots = {a, b, h};
        } else {
          Line outline = Line::straight(map(w.start), map(w.end), kOverlayColour, half);
          Vec2 middle = mul(add(outline.p0, outline.p3), 0.5f);
          if (w.is_cubic()) {
            outline.kind = LineKind::Curved;
            outline.p1 = map(*w.ctrl1);
            outline.p2 = map(*w.ctrl2);
            middle = cubic_middle(outline.p0, outline.p1, outline.p2, outline.p3);
          }
          add_overlay_line(outline);
          dots = {outline.p0, outline.p3, middle};
        }
        end_dots = 2;
      } else {
        std::optional<float> unused_t;
        const PolylineGeometry w = polyline_working_copy(world, preview, binding, *polyline_record, transform, pivot,
                                                         edit, /*always_orthogonal=*/true, unused_t);
        // The overlay keeps the shape but not the style: half the thickness, solid, with no arrows
        // or fill.
        PolylineGeometry mapped = w;
        mapped.color = kOverlayColour;
        mapped.thickness = w.thickness * 0.5f;
        mapped.pattern = LineElementPattern::Solid;
        mapped.dash_length = 0.0f;
        mapped.arrow_mode = ArrowMode::None;
        mapped.fill.reset();
        mapped.handles.reset();
        for (std::size_t i = 0; i < w.points.size(); ++i) mapped.points[i] = map(w.points[i]);
        if (w.handles) {
          components::HandleList list;
          for (std::size_t i = 0; i < w.handles->size() && i < w.points.size(); ++i) {
            const auto& h = (*w.handles)[i];
            components::VertexHandles moved;
            // Handles are offsets from their vertex, so the tip is mapped as a point and the
            // mapped vertex subtracted again. At scale 2, a vertex at (10, 0) with an offset of
            // (5, 0) gets an offset of (10, 0). Mapping the offset directly would wrongly add the
            // position as well.
            if (h.in_handle) moved.in_handle = sub(map(add(w.points[i], *h.in_handle)), mapped.points[i]);
            if (h.out_handle) moved.out_handle = sub(map(add(w.points[i], *h.out_handle)), mapped.points[i]);
            list.push_back(moved);
          }
          mapped.handles = std::move(list);
        }
        renderer::Polyline outline = renderer::to_polyline(mapped);
        outline.pattern_spacing = 0.0f;
        if (overlay_renderer_) overlay_renderer_->add_polyline(outline);

        std::vector<Vec2> world_points = mapped.points;
        const bool linear = !w.handles || coords::handles_are_linear(*w.handles);
        // Puts the dot on the rounded corner instead of on the sharp one it replaces. For points
        // (0, 0), (100, 0) and (100, 100) the radius is 8, the rounding runs from (92, 0) to (100,
        // 8), and the dot lands at (98, 2).
        if (w.joint_rounded && !w.orthogonal && linear && world_points.size() >= 3) {
          for (std::size_t i = 1; i + 1 < world_points.size(); ++i) {
            const Vec2 prev = world_points[i - 1], p = world_points[i], next = world_points[i + 1];
            const float r0 = std::min(0.4f * distance(p, prev), 8.0f), r1 = std::min(0.4f * distance(next, p), 8.0f);
            const Vec2 u0 = normalize(sub(p, prev)), u1 = normalize(sub(next, p));
            world_points[i] = mul(add(add(sub(p, mul(u0, r0)), add(p, mul(u1, r1))), mul(p, 2.0f)), 0.25f);
          }
        }
        // An orthogonal route gets end dots at its first and last point, the others at each
        // vertex.
        if (w.orthogonal) {
          if (!world_points.empty()) dots.push_back(world_points.front());
          if (world_points.size() > 1) dots.push_back(world_points.back());
        } else {
          dots = world_points;
        }
        end_dots = dots.size();
        const std::size_t n = w.points.size();
        // Remembers which segment each middle dot belongs to, since segments next to a bound end
        // get none. With four points and a bound start it holds 1 and 2, and their dots follow
        // directly after the end dots.
        std::vector<std::size_t> middle_segments;
        for (std::size_t i = 0; i + 1 < n; ++i) {
          if (i == 0 && binding != nullptr && binding->start) continue;
          if (i + 2 == n && binding != nullptr && binding->end) continue;
          const auto controls = coords::segment_controls(w.points, w.handles ? &*w.handles : nullptr, i, i + 1);
          const Vec2 m = controls ? cubic_middle(w.points[i], controls->c1, controls->c2, w.points[i + 1])
                                  : mul(add(w.points[i], w.points[i + 1]), 0.5f);
          dots.push_back(map(m));
          middle_segments.push_back(i);
        }
        // The dot under the pointer follows it exactly.
        if (edit.handle) {
          std::optional<std::size_t> dragged;
          const std::size_t k = edit.handle->index;
          switch (edit.handle->kind) {
            case LineHandleKind::Start:
              if (end_dots > 0) dragged = 0;
              break;
            case LineHandleKind::End:
              if (end_dots > 0) dragged = end_dots - 1;
              break;
            case LineHandleKind::Vertex:
              if (!w.orthogonal && k < end_dots) dragged = k;
              if (w.orthogonal && k == 0 && end_dots > 0) dragged = 0;
              if (w.orthogonal && end_dots > 0 && k == end_dots - 1) dragged = end_dots - 1;
              break;
            case LineHandleKind::Segment:
              if (w.orthogonal) {
                // The place in middle_segments gives the place among the middle dots. If it holds
                // 1 and 2 and there are two end dots, segment 2 is dots[2 + 1].
                const auto it = std::ranges::find(middle_segments, k);
                if (it != middle_segments.end()) {
                  dragged = end_dots + static_cast<std::size_t>(it - middle_segments.begin());
                }
              } else if (k < polyline_record->points.size() && k + 1 < end_dots) {
                dragged = k + 1;  // the vertex the drag inserted
              } else if (k < middle_segments.size()) {
                dragged = end_dots + k;
              }
              break;
            case LineHandleKind::Middle:
            case LineHandleKind::Label: break;
          }
          if (dragged) dots[*dragged] = edit.pointer;
        }
      }
      if (overlay_renderer_) {
        for (std::size_t i = 0; i < dots.size(); ++i) {
          renderer::HandleInstance dot;
          dot.center = {dots[i].x, dots[i].y};
          const bool end_dot = i < end_dots;
          dot.radius = end_dot ? 8.0f : 6.0f;
          dot.fill_color = end_dot ? std::array<float, 4>{1, 1, 1, 1} : kOverlayColour;
          dot.border_color = kOverlayColour;
          dot.border_width = end_dot ? 2.0f : 0.0f;
          handle_instances_.push_back(dot);
        }
        // An item of its own, with its own layer and batch key, so that render() reaches the
        // overlay branch for it.
        out.push_back(runtime::RenderItem{.entity = e,
                                          .plugin_id = kPluginId,
                                          .batch_key = kOverlayBatchKey,
                                          .pass = 0,
                                          .bounds = box != nullptr ? *box : BoundingBox{},
                                          .z = 0,
                                          .sub_order = 0,
                                          .layer = kOverlayLayer});
        handles_ready_ = true;
      }
      // The selected line is drawn even on a frame that did not rebuild it.
      const bool drawn = std::ranges::any_of(out, [&](const auto& item) {
        return item.entity == e && item.layer != kOverlayLayer;
      });
      // Needs stored lines to be of use, because render() finds what to draw through
      // entity_lines_. The check on `out` keeps the line from being listed twice.
      if (entity_lines_.contains(e) && !drawn) {
        BoundingBox bounds = box != nullptr ? *box : BoundingBox{};
        if (box != nullptr) {
          auto placed = preview->resolve_world_transform(world, e);
          if (!placed) {
            if (const auto* own = world.get<Transform>(e)) placed = *own;
          }
          if (placed) bounds = box->to_world_rotated(placed->position, placed->scale, placed->rotation);
        }
        const LocalZ* local_z = world.get<LocalZ>(e);
        const std::uint32_t sub_order =
            local_z == nullptr ? 1
                               : (local_z->value == std::numeric_limits<std::uint32_t>::max() ? local_z->value
                                                                                                : local_z->value + 1);
        out.push_back(runtime::RenderItem{.entity = e,
                                          .plugin_id = kPluginId,
                                          .batch_key = 0,
                                          .pass = 0,
                                          .bounds = bounds,
                                          .z = 0,
                                          .sub_order = sub_order,
                                          .layer = kLineLayer});
      }
    }
  }
  if (!overlay_renderer_) return;
  // Also reached when nothing is selected, so that the emptied overlay is synced too.
  overlay_renderer_->set_zoom(context.camera.zoom);
  overlay_renderer_->sync(*context.gpu);
  if (handle_instances_.empty()) return;
  const auto count = static_cast<std::uint32_t>(handle_instances_.size());
  // Grows when the dots no longer fit and is otherwise reused. It starts with room for 16, so
  // small changes of selection need no new buffer; 20 dots make one of 20.
  if (!handle_buffer_ || handle_capacity_ < count) {
    handle_capacity_ = std::max<std::uint32_t>(16, count);
    handle_buffer_ = gpu_objects::create_buffer(context.gpu->device, "lines_handle_instance_buffer",
                                                WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                                                std::uint64_t{handle_capacity_} * sizeof(renderer::HandleInstance));
  }
  wgpuQueueWriteBuffer(context.gpu->queue.get(), handle_buffer_.get(), 0, handle_instances_.data(),
                       handle_instances_.size() * sizeof(renderer::HandleInstance));
}

// Replaces the entity's stored lines with what this frame should show. The working copy is made
// first, then turned into renderer lines, which are written over the old ones; gaps come last
// because they alter lines that are already stored.
void LineElementPlugin::rebuild(const VoskWorld& world, EntityId entity, const line_preview::LineParts& parts,
                                const std::optional<Transform>& transform, bool rigid, Frame& frame) {
  renderer::LinesRenderer& lines = *line_renderer_;
  // The entity's ids, rewritten in place: nothing else enters the map while it is held.
  std::vector<std::uint64_t>& ids = entity_lines_[entity];
  const std::size_t old_count = ids.size();
  // One line, or the two legs of a split middle, without a heap allocation.
  boost::container::small_vector<Line, 2> fresh;
  const BoundingBox* box = parts.box;
  // With a parent, or without a box, the line turns about its origin.
  const Vec2 pivot = parts.parent == nullptr && box != nullptr ? box->center() : Vec2{};
  const auto map = [&](Vec2 p) { return transform ? coords::transform_point(*transform, p, pivot) : p; };

  const LineGeometry* line_record = parts.line;
  const PolylineGeometry* polyline_record = parts.polyline;
  const PreviewState* preview = frame.preview;
  const auto* binding = parts.binding;
  const EditContext edit = edit_context(frame.handle_edit, entity, transform, pivot);
  const bool label_drag = edit.handle && edit.handle->kind == LineHandleKind::Label;
  // Bound ends are worked out again only under a preview. A record changed in this very frame is
  // drawn as written, a label drag leaves the ends alone, and a rigid line already has its whole
  // movement in the transform.
  const bool resolve_ends = frame.facts && binding != nullptr && !(frame.world_changed && is_changed(world, entity)) &&
                            !label_drag && !rigid;

  std::optional<LineWork> working_line;
  std::optional<PolylineGeometry> working_polyline;
  std::optional<float> gap_t;
  if (line_record != nullptr) {
    working_line = line_working_copy(frame.facts ? &*frame.facts : nullptr, resolve_ends ? binding : nullptr,
                                     *line_record, transform, pivot, edit, /*rebuild_controls=*/true);
    gap_t = working_line->gap_t;
  } else if (polyline_record != nullptr) {
    working_polyline = polyline_working_copy(world, preview, resolve_ends ? binding : nullptr, *polyline_record,
                                             transform, pivot, edit, /*always_orthogonal=*/false, gap_t);
  }
  const auto& split = working_line ? working_line->split : std::nullopt;
  const Vec2 pointer_local = edit.pointer_local;
  const bool own_edit = edit.handle.has_value();
  if (split) {
    const auto& [a, h, b] = *split;
    const LineGeometry& w = working_line->line;
    const auto leg = [&](Vec2 p0, Vec2 p3, ArrowMode mode) {
      // Takes the style from the record but replaces the geometry. The legs are plain strokes
      // without a dash pattern while the drag lasts.
      Line l = renderer::to_line(w);
      l.kind = LineKind::Straight;
      l.p0 = p0;
      l.p3 = p3;
      l.p1 = add(p0, mul(sub(p3, p0), 0.33f));
      l.p2 = add(p0, mul(sub(p3, p0), 0.66f));
      l.arrow_mode = mode;
      l.pattern_spacing = 0.0f;
      l.pattern_offset = 0.0f;
      return l;
    };
    // Bit 0 of the arrow mode goes to the leg that finishes at b, the remaining bits to the leg
    // that leaves a. A value of 3 is split into 2 and 1, so no arrow appears at the bend.
    const auto bits = static_cast<std::uint8_t>(w.arrow_mode);
    Line first = leg(a, h, static_cast<ArrowMode>(bits & ~1u));
    Line second = leg(h, b, static_cast<ArrowMode>(bits & 1u));
    fresh = {first, second};
  } else if (working_line) {
    const LineGeometry& w = working_line->line;
    Line line = renderer::to_line(w);
    line.p0 = map(w.start);
    line.p3 = map(w.end);
    if (line.kind == LineKind::Curved) {
      line.p1 = map(*w.ctrl1);
      line.p2 = map(*w.ctrl2);
    } else {
      // A straight line gets control points too, at about a third and two thirds of its length:
      // from 0 to 100 they lie at 33 and 66.
      line.p1 = add(line.p0, mul(sub(line.p3, line.p0), 0.33f));
      line.p2 = add(line.p0, mul(sub(line.p3, line.p0), 0.66f));
    }
    float spacing = spacing_for(w.pattern, w.thickness, w.dash_length);
    // The sign tells curved lines from straight ones and the size stays the dash length: 8 becomes
    // -8 for a line with a control point. Zero, meaning no pattern, is left alone.
    if (spacing > 0.0f && (w.ctrl1 || w.ctrl2)) spacing = -spacing;
    // While one of its own handles is dragged the line is drawn without dashes. Moving the label
    // does not count, as the shape stays the same.
    line.pattern_spacing = own_edit && !label_drag ? 0.0f : spacing;
    fresh.push_back(line);
  } else if (working_polyline) {
    const PolylineGeometry& w = *working_polyline;
    PolylineGeometry mapped = w;
    mapped.handles.reset();
    for (std::size_t i = 0; i < mapped.points.size(); ++i) mapped.points[i] = map(w.points[i]);
    if (w.handles) {
      components::HandleList list;
      for (std::size_t i = 0; i < w.handles->size() && i < w.points.size(); ++i) {
        const Vec2 p = w.points[i];
        const auto& h = (*w.handles)[i];
        components::VertexHandles out;
        if (h.in_handle) out.in_handle = sub(map(add(p, *h.in_handle)), mapped.points[i]);
        if (h.out_handle) out.out_handle = sub(map(add(p, *h.out_handle)), mapped.points[i]);
        list.push_back(out);
      }
      mapped.handles = std::move(list);
    }
    renderer::Polyline polyline = renderer::to_polyline(mapped);
    float spacing = spacing_for(polyline_record->pattern, polyline_record->thickness, polyline_record->dash_length);
    if (spacing > 0.0f && polyline.has_handles) spacing = -spacing;
    polyline.pattern_spacing = spacing;
    // One polyline becomes a number of separate lines, so the count of ids can change whenever its
    // points do.
    const std::vector<Line> expanded = renderer::expand_polyline(polyline);
    fresh.assign(expanded.begin(), expanded.end());
  }
  // The new lines take the slots of the old ones where they can, so that an edit uploads
  // only what it changed.
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    // The old id leads to the slot. If the renderer no longer knows that id, the line is added as
    // new, and the id list is corrected below in either case.
    const auto slot = i < old_count ? lines.index_of(ids[i]) : std::nullopt;
    if (slot) {
      lines.replace(*slot, fresh[i]);
    } else {
      lines.add(fresh[i]);
    }
    if (i < old_count) {
      ids[i] = fresh[i].id;
    } else {
      ids.push_back(fresh[i].id);
    }
  }
  // Old ids beyond the new count must be noted before the list is shortened. Going from three
  // lines to two reuses two slots and removes the third line.
  for (std::size_t i = fresh.size(); i < old_count; ++i) frame.removals.insert(ids[i]);
  ids.resize(fresh.size());

  if (!ids.empty()) {
    if (const LineGap* gap = parts.gap) {
      Vec2 c;
      std::optional<float> angle;
      // Leaves the angle empty when the two points give no direction. The stored rotation of the
      // gap or the label then stands.
      const auto direction = [&](Vec2 a, Vec2 b) {
        const Vec2 d = normalize(sub(b, a));
        if (length_squared(d) > 1e-4f) angle = fold_angle(std::atan2(d.y, d.x));
      };
      // A stored rotation near zero marks a gap that stays level. With any other value the gap
      // turns with the line, and the stored number is only a fallback.
      const bool turned = std::abs(gap->rotation) > 0.001f;
      const float t = gap_t.value_or(gap->t);
      if (split) {
        // Along the two legs, in local units.
        const Vec2 a = working_line->line.start, h = pointer_local, b = working_line->line.end;
        const float l1 = distance(h, a), l2 = distance(b, h);
        if (l1 + l2 < 1e-4f) {
          c = a;
        } else {
          // Walks t of the joint length of both legs. With legs of 30 and 70 and t = 0.5 the
          // target is 50, which is past the bend, so the point lies 20 / 70 along the second leg.
          // The lower limits keep a leg of no length from causing a division by zero.
          const float s = (l1 + l2) * std::clamp(t, 0.0f, 1.0f);
          c = l1 >= s ? add(a, mul(sub(h, a), s / std::max(l1, 1e-4f)))
                      : add(h, mul(sub(b, h), (s - l1) / std::max(l2, 1e-4f)));
          if (turned) l1 >= s ? direction(a, h) : direction(h, b);
        }
      } else if (working_line) {
        const LineGeometry& w = working_line->line;
        const bool curved = w.is_cubic();
        // On a curve t is a share of the arc length, on a straight line a plain share of the way
        // from start to end.
        c = curved ? curve::evaluate_at_arc_length(w, t) : add(w.start, mul(sub(w.end, w.start), t));
        if (turned) {
          if (curved) {
            // The direction on a curve comes from two points a little before and after t. Clamping
            // keeps them on the curve, so at t = 0 the pair is 0 and 0.001.
            direction(curve::evaluate_at_arc_length(w, std::clamp(t - 0.001f, 0.0f, 1.0f)),
                      curve::evaluate_at_arc_length(w, std::clamp(t + 0.001f, 0.0f, 1.0f)));
          } else {
            direction(w.start, w.end);
          }
        }
      } else {
        const PolylineGeometry& w = *working_polyline;
        c = curve::evaluate_at_arc_length(w, t);
        if (turned) {
          direction(curve::evaluate_at_arc_length(w, std::clamp(t - 0.005f, 0.0f, 1.0f)),
                    curve::evaluate_at_arc_length(w, std::clamp(t + 0.005f, 0.0f, 1.0f)));
        }
      }
      Vec2 centre = map(c);
      float rotation = angle.value_or(gap->rotation);
      if (gap->label && world.contains(*gap->label)) {
        const auto* label_transform = world.get<Transform>(*gap->label);
        Transform placement;
        placement.position = c;
        placement.rotation = angle.value_or(label_transform != nullptr ? label_transform->rotation : 0.0f);
        placement.scale = label_transform != nullptr ? label_transform->scale : Vec2{1.0f, 1.0f};
        if (preview != nullptr && frame.preview_writes != nullptr) {
          // The write takes c as it is, in the line's local units. It therefore has to come before
          // the placement is carried over to the board below.
          if (auto write = label_preview_write(world, *preview, *gap->label, c, placement.rotation, label_drag)) {
            frame.preview_writes->push_back(std::move(*write));
          }
        }
        auto line_world = transform;
        if (!line_world) line_world = varkel_core::world_transform::resolve_world_transform(world, entity);
        if (line_world) {
          placement.position = coords::transform_point(*line_world, c, pivot);
          placement.rotation = line_world->rotation + placement.rotation;
          placement.scale = mul(line_world->scale, placement.scale);
        }
        rotation = placement.rotation;
        // The gap is centred on the label's box, which need not be centred on the label's own
        // position.
        if (const BoundingBox* label_box = world.get<BoundingBox>(*gap->label)) {
          centre = label_box->to_world_rotated(placement.position, placement.scale, placement.rotation).center();
        }
      }
      const Vec2 half{gap->half_width, gap->half_height};
      // All of the entity's lines get the same gap, so that one lying across a joint cuts the
      // lines on both sides of it.
      for (const std::uint64_t id : ids) {
        const auto index = lines.index_of(id);
        if (!index) continue;
        Line* line = lines.line_mut(*index);
        const bool differs = std::abs(line->gap_center.x - centre.x) > 1e-4f ||
                             std::abs(line->gap_center.y - centre.y) > 1e-4f ||
                             std::abs(line->gap_half_size.x - half.x) > 1e-4f ||
                             std::abs(line->gap_half_size.y - half.y) > 1e-4f ||
                             std::abs(line->gap_rotation - rotation) > 1e-4f;
        if (differs) {
          line->gap_center = centre;
          line->gap_half_size = half;
          line->gap_rotation = rotation;
        }
        lines.mark_dirty(*index);
      }
    }
    // A labelled line is cut under the labels it crosses as well as under its own: the pieces
    // keep the own gap set above.
    if (const LineGapList* list = parts.gaps; list != nullptr && !list->rects.empty()) {
      std::vector<std::uint64_t> kept;
      for (const std::uint64_t id : ids) {
        const auto index = lines.index_of(id);
        if (!index) continue;
        // A copy and not a reference, because the renderer's list is changed below while the
        // values are still needed.
        const Line uncut = lines.lines()[*index];
        // The cuts are computed along a straight segment, so curved lines are kept whole.
        if (uncut.kind != LineKind::Straight) {
          kept.push_back(id);
          continue;
        }
        const auto pieces = visible_pieces(uncut.p0, uncut.p3, list->rects);
        // The line is not crossed at all. It keeps its id and its slot instead of being replaced
        // by an identical piece.
        if (pieces.size() == 1 && pieces[0].first <= 1e-4f && pieces[0].second >= 1.0f - 1e-4f) {
          kept.push_back(id);
          continue;
        }
        // Removed even when no piece is left, so a line hidden completely disappears together with
        // its id.
        lines.remove_by_id(id);
        const Vec2 d = sub(uncut.p3, uncut.p0);
        for (const auto& [a, b] : pieces) {
          if (b - a <= 1e-4f) continue;
          // Made only for its fresh id and its points. The rest is copied from the uncut line,
          // which would overwrite both, so they are saved first and put back afterwards.
          Line piece = Line::straight(add(uncut.p0, mul(d, a)), add(uncut.p0, mul(d, b)), uncut.color, uncut.thickness);
          const std::uint64_t piece_id = piece.id;
          const Vec2 p0 = piece.p0, p1 = piece.p1, p2 = piece.p2, p3 = piece.p3;
          piece = uncut;
          piece.id = piece_id;
          piece.p0 = p0, piece.p1 = p1, piece.p2 = p2, piece.p3 = p3;
          piece.kind = LineKind::Straight;
          piece.dirty = true;
          // Keeps the dashes in step across the cut: on a line of length 200, a piece that starts
          // at 0.6 has its pattern moved on by 120.
          piece.pattern_offset = a * length(d) + uncut.pattern_offset;
          // An arrow survives only on the piece that still holds the end it belongs to. The edges
          // of a cut get none.
          const bool start_arrow = components::has_start_arrow(uncut.arrow_mode) && a <= 1e-4f;
          const bool end_arrow = components::has_end_arrow(uncut.arrow_mode) && b >= 0.9999f;
          piece.arrow_mode = start_arrow && end_arrow ? ArrowMode::Both
                             : start_arrow            ? ArrowMode::Start
                             : end_arrow              ? ArrowMode::End
                                                      : ArrowMode::None;
          lines.add(piece);
          kept.push_back(piece_id);
        }
      }
      // The loop above reads `ids`, so the new list takes its place only afterwards.
      ids = std::move(kept);
    }
  }
}

// A single point makes no line and gives nothing. A closed preview gets its first point again at
// the end, so that the last side is drawn: three points become four.
std::optional<renderer::Polyline> preview_polyline(const components::PolylinePreview& preview) {
  if (preview.points.size() < 2) return std::nullopt;
  renderer::Polyline polyline;
  for (const Vec2 p : preview.points) polyline.points.push_back({std::nullopt, std::nullopt, p});
  if (preview.closed) polyline.points.push_back({std::nullopt, std::nullopt, preview.points.front()});
  polyline.color = preview.color;
  polyline.arrow_mode = preview.arrow_mode;
  polyline.arrow_style = preview.arrow_style;
  polyline.thickness = preview.thickness;
  polyline.closed = preview.closed;
  polyline.pattern_spacing = 0.0f;
  polyline.corner_radius = 8.0f;
  return polyline;
}

void LineElementPlugin::render_overlays(varkel_renderer::backend::RenderBackend& backend,
                                        runtime::RenderContext& context) {
  // The host's camera is preferred; the plugin's own one is the fallback when the host shares
  // none.
  const varkel_gpu::BindGroup& camera = context.camera_bind_group ? context.camera_bind_group : camera_bind_group_;
  const auto* gpu = backend.gpu_context();
  if (!line_renderer_ || gpu == nullptr || !camera) return;
  const PreviewState& preview = context.preview;
  // Every preview is added before the one upload, so that no draw reads slots a later
  // preview overwrote before the frame is submitted.
  const auto draw_all = [&](std::span<const components::PolylinePreview> previews) {
    std::vector<std::vector<std::uint64_t>> drawn;
    for (const auto& p : previews) {
      const auto polyline = preview_polyline(p);
      if (!polyline) continue;
      std::vector<std::uint64_t> ids;
      for (const std::uint32_t index : line_renderer_->add_polyline(*polyline)) {
        // Indices are turned into ids at once, because an index names a slot whose content can
        // change as lines come and go.
        if (index < line_renderer_->lines().size()) ids.push_back(line_renderer_->lines()[index].id);
      }
      drawn.push_back(std::move(ids));
    }
    if (drawn.empty()) return;
    line_renderer_->set_zoom(context.camera.zoom);
    line_renderer_->sync(*gpu);
    for (const auto& ids : drawn) {
      context.draw_calls += line_renderer_->render_regular_subset(context.pass.get(), camera, ids);
    }
    // These lines belong to no entity, so nothing else would remove them. They are taken out by id
    // once their draws are recorded.
    for (const auto& ids : drawn) {
      for (const std::uint64_t id : ids) line_renderer_->remove_by_id(id);
    }
  };
  if (const auto* single = preview.get_custom<components::PolylinePreview>(components::kPolylinePreviewKey)) {
    draw_all({single, 1});
  }
  if (const auto* list =
          preview.get_custom<std::vector<components::PolylinePreview>>(components::kPolylinePreviewListKey)) {
    const double start = clock_->now_ms();
    draw_all(*list);
    const double took = clock_->now_ms() - start;
    const auto log = varkel_base::log::logger(kLogTarget);
    if (took >= 0.5 && log->should_log(spdlog::level::info)) {
      log->info("perf line_element.render extra_preview_polylines took {:.2f}ms count={}", took, list->size());
    }
  }
}

void LineElementPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                               runtime::RenderContext& context) {
  const varkel_gpu::BindGroup& camera = context.camera_bind_group ? context.camera_bind_group : camera_bind_group_;
  if (!camera) return;
  const WGPURenderPassEncoder pass = context.pass.get();
  if (batch.layer == kOverlayLayer) {
    // Set by the last selection overlay that had something to show, so leftover buffers are not
    // drawn after the selection is gone.
    if (!handles_ready_) return;
    if (overlay_renderer_ && (!overlay_renderer_->instances().empty() || !overlay_renderer_->arrows().empty())) {
      if (overlay_renderer_->render_all(pass, camera) > 0) ++context.draw_calls;
    }
    if (!handle_instances_.empty() && handle_buffer_ && handle_pipeline_) {
      wgpuRenderPassEncoderSetPipeline(pass, handle_pipeline_.get());
      wgpuRenderPassEncoderSetBindGroup(pass, 0, camera.get(), 0, nullptr);
      wgpuRenderPassEncoderSetVertexBuffer(pass, 0, handle_buffer_.get(), 0, WGPU_WHOLE_SIZE);
      // Six vertices for each dot, which make two triangles. The buffer advances per dot and not
      // per vertex, so the corners have to come from the vertex index.
      wgpuRenderPassEncoderDraw(pass, 6, static_cast<std::uint32_t>(handle_instances_.size()), 0, 0);
      ++context.draw_calls;
    }
    return;
  }
  if (!line_renderer_ || backend.gpu_context() == nullptr) return;
  std::vector<std::uint64_t> ids;
  const float zoom = context.camera.zoom;
  for (const runtime::RenderItem& item : batch.items) {
    // Borders the shape draws at this zoom are skipped, or they would appear twice. Their lines
    // stay in the renderer, so a change of zoom can switch between the two without a rebuild.
    if (const auto outline = rect_outlines_.find(item.entity);
        outline != rect_outlines_.end() && varkel_plugin_shape_element::renderer::shape_draws_outline(outline->second, zoom)) {
      continue;
    }
    if (const auto it = entity_lines_.find(item.entity); it != entity_lines_.end()) {
      ids.insert(ids.end(), it->second.begin(), it->second.end());
    }
  }
  // The ids of the whole batch go into one call, in the order of its items.
  if (!ids.empty()) context.draw_calls += line_renderer_->render_regular_subset(pass, camera, ids);
}

}  // namespace varkel_plugin_line_element::plugin
