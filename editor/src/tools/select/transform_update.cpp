/*
 * Applies the current pointer position to a running transform gesture. update_transform chooses
 * move, rotate or resize, and each works out placements from the transforms recorded at the start,
 * so repeated updates do not pile up rounding errors. World placements go through
 * set_transform_from_world, which stores them in the preview relative to the parent. Elements
 * resized by their own dimensions are different: their size and position are written to the world
 * as well. Afterwards the guide lines and, for a selection of several, the frame are rebuilt.
 */
#include <varkel_editor/tools/select/transform_update.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_editor/host/groups.hpp>
#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/tools/select/snap_candidates.hpp>
#include <varkel_editor/tools/select/transform_start.hpp>

namespace varkel_editor::tools::select {

namespace {

using varkel_core::components::Group;
using varkel_core::components::NoRotation;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::preview::GuideLine;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using host::selection_frame::rotate_point;
using Kind = TransformMode::Kind;

// A scale component this close to zero is not divided by.
constexpr float kMinScale = 1.1920929e-7f;
constexpr float kSameRotation = host::selection_frame::kSameRotation;
constexpr float kQuarterTurn = 1.5707964f;

// A scale of 0.5 gives 2 and a negative one keeps its sign, while one too close to zero counts as
// 1 so that no infinite values reach a transform.
float inverse_or_one(float scale) { return std::fabs(scale) <= kMinScale ? 1.0f : 1.0f / scale; }

Vec2 add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

// Children by parent, gathered once per update rather than once per moved entity.
class Children {
 public:
  // The index is built once from the Parent components and does not notice links that change
  // afterwards.
  explicit Children(const VoskWorld& world) {
    world.each<Parent>([this](EntityId child, const Parent& parent) { of_[parent.entity].push_back(child); });
  }
  [[nodiscard]] const std::vector<EntityId>& of(EntityId parent) const {
    // A shared empty list lets the function return a reference for childless entities too.
    static const std::vector<EntityId> none;
    const auto it = of_.find(parent);
    return it == of_.end() ? none : it->second;
  }

 private:
  boost::unordered_flat_map<EntityId, std::vector<EntityId>, std::hash<EntityId>> of_;
};

// Handles direct children only. A child's stored transform is relative to its parent, so repeating
// it in the preview lets the child ride along with the parent's new placement.
void sync_children(const VoskWorld& world, PreviewState& preview, const Children& children, EntityId entity) {
  for (const EntityId child : children.of(entity)) {
    if (world.get<PreviewParentOnly>(child) != nullptr) {
      preview.clear_transform(child);
    } else if (const auto* stored = world.get<Transform>(child)) {
      preview.set_transform(child, *stored);
    }
  }
}

// Children of elements that keep their children's world size and turn: each gets its
// stored placement with the parent's preview turn or scale undone.
template <class Adjust>
void counter_children(ToolContext& context, const SelectState& state, const Children& children, Adjust adjust) {
  // Has to run after the targets' previews are written, since the turn or scale to undo is read
  // from there.
  for (const StartTransform& start : state.start_transforms) {
    if (!context.bounds.prevent_child_scale_during_resize(context.world, start.entity)) continue;
    const auto parent = context.preview.get_transform(start.entity);
    for (const EntityId child : children.of(start.entity)) {
      const auto* stored = context.world.get<Transform>(child);
      if (stored == nullptr) continue;
      // Each correction starts from the stored transform and not from the previous preview, so it
      // does not compound over updates.
      Transform placed = *stored;
      if (adjust(parent, placed)) context.preview.set_transform(child, placed);
    }
  }
}

// Shifts targets and followers by the pointer delta plus the snap offset. An empty result means
// that no snapping was computed on this call.
std::optional<std::vector<GuideLine>> move(ToolContext& context, SelectState& state, const Children& children,
                                           Vec2 delta, double now_ms) {
  std::optional<std::vector<GuideLine>> guides;
  // Snapping is computed on the first call and then at most once per interval. Calls in between
  // add the last offsets to the fresh delta, so the elements keep up with the pointer without a
  // new candidate search.
  if (state.last_snap_ms == 0.0 || now_ms - state.last_snap_ms >= kSnapIntervalMs) {
    state.last_snap_ms = now_ms;
    if (const auto& box = state.start_union_bounds ? state.start_union_bounds : state.start_frame_bounds) {
      // The tested box uses the bare pointer delta without the last offset, which lets a snap
      // release again. If a left edge starts at 0 and a delta of 48 snaps by 2 to 50, a delta of
      // 60 is tested at 60, not 62.
      const BoundingBox moving{add(box->min, delta), add(box->max, delta)};
      SnapResult snap = snap_move(context, moving);
      state.snap_offset_x = snap.offset_x;
      state.snap_offset_y = snap.offset_y;
      guides = std::move(snap.guides);
    }
  }
  delta.x += state.snap_offset_x.value_or(0.0f);
  delta.y += state.snap_offset_y.value_or(0.0f);
  for (const StartTransform& start : state.start_transforms) {
    Transform moved = start.transform;
    moved.position = add(moved.position, delta);
    set_transform_from_world(context.world, context.preview, start.entity, moved);
    sync_children(context.world, context.preview, children, start.entity);
  }
  for (const FollowerStart& follower : state.followers) {
    // Followers take the same delta as the targets, provided their leader has a preview. Writing
    // this follower's own preview is what admits the entries that follow it in turn.
    if (!context.preview.get_transform(follower.leader)) continue;
    Transform moved = follower.transform;
    moved.position = add(moved.position, delta);
    set_transform_from_world(context.world, context.preview, follower.entity, moved);
    sync_children(context.world, context.preview, children, follower.entity);
  }
  return guides;
}

// Turns the targets about the shared pivot by the angle the pointer has travelled since the start.
void rotate(ToolContext& context, SelectState& state, const Children& children) {
  const Vec2 pointer = context.input.world_position;
  const Vec2 pivot = state.transform_pivot;
  float angle = std::atan2(pointer.y - pivot.y, pointer.x - pivot.x) - state.start_angle;
  if (!context.input.modifiers.shift) {
    // What snaps is the resulting angle of the frame, not the turn itself. A frame that started at
    // 0.3 and is turned by 1.25 stands at 1.55; if that is within kQuarterTurnSnap of 1.5708, the
    // turn becomes 1.2708. Holding shift disables this.
    const float turned = angle + state.start_frame_rotation;
    const float quarters = std::round(turned / kQuarterTurn);
    if (std::fabs(turned - quarters * kQuarterTurn) < kQuarterTurnSnap) {
      angle = quarters * kQuarterTurn - state.start_frame_rotation;
    }
  }
  state.frame_rotation = state.start_frame_rotation + angle;
  for (const StartTransform& start : state.start_transforms) {
    Transform turned = start.transform;
    // An element with NoRotation still circles the pivot but keeps its own angle.
    if (context.world.get<NoRotation>(start.entity) == nullptr) turned.rotation += angle;
    // The element's pivot point is what circles; the offset is then taken off unrotated, just as
    // it was measured. With position (0, 0), offset (10, 10) and the shared pivot at (10, 10), the
    // position stays put at any angle.
    turned.position = sub(rotate_point(add(start.transform.position, start.pivot_offset), pivot, angle),
                          start.pivot_offset);
    set_transform_from_world(context.world, context.preview, start.entity, turned);
  }
  counter_children(context, state, children, [](const std::optional<Transform>& parent, Transform& child) {
    const float r = parent ? parent->rotation : 0.0f;
    if (std::fabs(r) < kSameRotation) return false;
    // Rotations add up from parent to child, so a parent at 0.5 needs a child at -0.5 to stand at
    // zero in the world.
    child.rotation = -r;
    return true;
  });
}

// The point that stays fixed during a resize. max_x and max_y tell that it lies on the frame's max
// side, so a new box has to extend from it towards smaller coordinates. axis names the dimensions
// the handle changes.
struct Anchor {
  Vec2 point;
  bool max_x = false;
  bool max_y = false;
  ResizeAxis axis = ResizeAxis::Width;
};

// Picks the corner or edge midpoint opposite the handle, in the frame's unrotated space: dragging
// the top left corner of a frame from (0, 0) to (100, 50) holds (100, 50).
Anchor anchor_of(ResizeHandle handle, const BoundingBox& f) {
  const Vec2 c = f.center();
  switch (handle) {
    case ResizeHandle::TopLeft:
      return {{f.max.x, f.max.y}, true, true, ResizeAxis::Both};
    case ResizeHandle::Top:
      return {{c.x, f.max.y}, false, true, ResizeAxis::Height};
    case ResizeHandle::TopRight:
      return {{f.min.x, f.max.y}, false, true, ResizeAxis::Both};
    case ResizeHandle::Right:
      return {{f.min.x, c.y}, false, false, ResizeAxis::Width};
    case ResizeHandle::BottomRight:
      return {{f.min.x, f.min.y}, false, false, ResizeAxis::Both};
    case ResizeHandle::Bottom:
      return {{c.x, f.min.y}, false, false, ResizeAxis::Height};
    case ResizeHandle::BottomLeft:
      return {{f.max.x, f.min.y}, true, false, ResizeAxis::Both};
    case ResizeHandle::Left:
      return {{f.max.x, c.y}, true, false, ResizeAxis::Width};
  }
  return {};
}

// -1 moves the min edge on that axis, +1 the max edge, 0 neither.
std::pair<int, int> directions_of(ResizeHandle handle) {
  switch (handle) {
    case ResizeHandle::TopLeft: return {-1, -1};
    case ResizeHandle::Top: return {0, -1};
    case ResizeHandle::TopRight: return {1, -1};
    case ResizeHandle::Right: return {1, 0};
    case ResizeHandle::BottomRight: return {1, 1};
    case ResizeHandle::Bottom: return {0, 1};
    case ResizeHandle::BottomLeft: return {-1, 1};
    case ResizeHandle::Left: return {-1, 0};
  }
  return {0, 0};
}

// Holds only as long as the corner handles have even numeric values in the enumeration.
bool is_corner(ResizeHandle handle) { return static_cast<int>(handle) % 2 == 0; }

// The frame-space point back in world space.
Vec2 to_world(Vec2 q, Vec2 c, float theta) { return rotate_point(q, c, theta); }

// Resizes an element by giving its provider a new box instead of scaling its transform. q is the
// element's start pivot point in the unrotated frame. The provider acts on the world, so the
// position is stored there as well as in the preview.
void resize_dimension(ToolContext& context, const SelectState& state, const StartTransform& start,
                      const BoundsProvider& provider, const Anchor& anchor, Vec2 factor, Vec2 q, bool centred_edge,
                      ResizeHandle handle) {
  VoskWorld& world = context.world;
  const auto size = state.dimension_start_sizes.find(start.entity);
  if (size == state.dimension_start_sizes.end()) return;
  const auto [w0, h0] = size->second;
  const BoundingBox& f = *state.start_frame_bounds;
  const Vec2 c = f.center();
  const float theta = state.start_frame_rotation;
  Vec2 local = factor;
  if (const auto* parent = world.get<Parent>(start.entity)) {
    if (const auto p = resolve_transform_for_edit(world, context.preview, parent->entity)) {
      if (std::fabs(p->scale.x) > kMinScale) local.x /= p->scale.x;
      if (std::fabs(p->scale.y) > kMinScale) local.y /= p->scale.y;
    }
  }
  const float w = std::max(local.x * w0, 1.0f);
  const float h = std::max(local.y * h0, 1.0f);
  // With the anchor on the max side, the box starts one new size before it: an anchor at 100 and a
  // width of 30 give 70 to 100, so the held edge stays in place.
  float x0 = anchor.max_x ? anchor.point.x - w : anchor.point.x;
  float y0 = anchor.max_y ? anchor.point.y - h : anchor.point.y;
  // With the aspect ratio locked, dragging an edge also changes the other dimension. That change
  // is spread evenly about the frame's centre.
  if (centred_edge && (handle == ResizeHandle::Top || handle == ResizeHandle::Bottom)) x0 = c.x - w / 2.0f;
  if (centred_edge && (handle == ResizeHandle::Left || handle == ResizeHandle::Right)) y0 = c.y - h / 2.0f;
  provider.apply_dimension_resize_axis(BoundingBox{{x0, y0}, {x0 + w, y0 + h}}, anchor.axis, world, start.entity);

  // The provider may settle on another size than requested, so the factor actually reached is read
  // back from the stored box. If a width of 100 was to become 150 and the box is now 120 wide, the
  // factor is 1.2. This has to come after the provider call.
  Vec2 actual = local;
  if (const auto* box = world.get<BoundingBox>(start.entity)) {
    actual = {std::max(box->max.x - box->min.x, 1.0f) / std::max(w0, 1.0f),
              std::max(box->max.y - box->min.y, 1.0f) / std::max(h0, 1.0f)};
  }
  // Placing with the reached factor keeps the anchor still even if the provider limited the size.
  const Vec2 moved = add(anchor.point, mul(sub(q, anchor.point), actual));
  Transform placed = start.transform;
  placed.position = sub(to_world(moved, c, theta), mul(start.pivot_offset, actual));
  set_transform_from_world(world, context.preview, start.entity, placed);
  Vec2 shift;
  (void)world.patch<Transform>(start.entity, [&](Transform& stored) {
    // The difference must be taken before the stored position is overwritten. As the stored value
    // stems from the previous update, shift holds only the step since then.
    shift = sub(placed.position, stored.position);
    stored.position = placed.position;
  });
  // Steps of up to 0.001 units are not passed on. Members receive the step and not the total,
  // because their stored positions already contain the earlier ones.
  if (shift.x * shift.x + shift.y * shift.y <= 1e-6f || world.get<Group>(start.entity) == nullptr) return;
  for (const EntityId member : host::groups::group_members(world, start.entity).value_or(std::vector<EntityId>{})) {
    (void)world.patch<Transform>(member, [&](Transform& stored) { stored.position = add(stored.position, shift); });
  }
}

// Scales the targets about the anchor opposite the dragged handle. The work is done in the frame's
// unrotated space, and the resulting points are turned back into the world at the end.
std::optional<std::vector<GuideLine>> resize(ToolContext& context, SelectState& state, const Children& children,
                                             ResizeHandle handle) {
  if (!state.start_frame_bounds) return std::nullopt;
  VoskWorld& world = context.world;
  const BoundingBox f = *state.start_frame_bounds;
  const Vec2 c = f.center();
  const float theta = state.start_frame_rotation;
  // Turning the pointer back by the frame's angle lets a rotated frame be treated as an upright
  // box, whose edges can be set from one coordinate each.
  const Vec2 l = rotate_point(context.input.world_position, c, -theta);

  float x0 = f.min.x, y0 = f.min.y, x1 = f.max.x, y1 = f.max.y;
  const auto [dir_x, dir_y] = directions_of(handle);
  // Edges that the handle does not touch keep their start coordinates.
  if (dir_x < 0) x0 = l.x;
  if (dir_x > 0) x1 = l.x;
  if (dir_y < 0) y0 = l.y;
  if (dir_y > 0) y1 = l.y;

  std::optional<std::vector<GuideLine>> guides;
  // The candidates are upright world boxes, so their edges line up only with a frame that is not
  // rotated. A rotated frame resizes without snapping.
  if (std::fabs(theta) < kSameRotation) {
    const BoundingBox resized{{x0, y0}, {x1, y1}};
    SnapResult snap = varkel_snap_guides::calculate_resize_snap_guides(
        resized, dir_x, dir_y, resize_snap_candidates(context, resized), context.input.zoom);
    // The offset goes to the dragged edge alone, which changes the size and leaves the opposite
    // edge where it was.
    if (snap.offset_x) (dir_x < 0 ? x0 : x1) += *snap.offset_x;
    if (snap.offset_y) (dir_y < 0 ? y0 : y1) += *snap.offset_y;
    guides = std::move(snap.guides);
  }
  // Clears the move's snap memory, so a later move computes a new snap at once instead of applying
  // old offsets.
  state.snap_offset_x.reset();
  state.snap_offset_y.reset();
  state.last_snap_ms = 0.0;

  const auto& starts = state.start_transforms;
  const auto provider_of = [&](EntityId e) { return context.bounds.provider_for(world, e); };
  // Both flags need the agreement of all targets; a single one that differs lets width and height
  // change separately.
  const bool all_locked = std::ranges::all_of(starts, [&](const StartTransform& s) {
    const auto* p = provider_of(s.entity);
    return p != nullptr && p->aspect_locked_resize(world, s.entity);
  });
  const bool all_corner_only = std::ranges::all_of(
      starts, [&](const StartTransform& s) { return context.bounds.corner_only_resize(world, s.entity); });
  const Anchor anchor = anchor_of(handle, f);

  Vec2 factor;
  if (is_corner(handle) && (all_corner_only || all_locked)) {
    const Vec2 o{dir_x < 0 ? f.min.x : f.max.x, dir_y < 0 ? f.min.y : f.max.y};
    const Vec2 n{dir_x < 0 ? x0 : x1, dir_y < 0 ? y0 : y1};
    const Vec2 a = anchor.point;
    // Projects the dragged corner onto the diagonal from the anchor to the original corner. With
    // the anchor at (0, 0) and the corner going from (100, 50) to (200, 50), that is 22500 / 12500
    // = 1.8 for both axes. The divisor's minimum of 1 covers a frame without extent.
    const float s = ((n.x - a.x) * (o.x - a.x) + (n.y - a.y) * (o.y - a.y)) /
                    std::max((o.x - a.x) * (o.x - a.x) + (o.y - a.y) * (o.y - a.y), 1.0f);
    // Dragging past the anchor stops at a hundredth of the size instead of mirroring the elements.
    factor = {std::max(s, 0.01f), std::max(s, 0.01f)};
  } else {
    // Sizes count as at least 1, so crossing the anchor cannot flip an element: a frame 100 wide
    // dragged to -20 gives a factor of 0.01.
    const float sx = std::max(x1 - x0, 1.0f) / std::max(f.max.x - f.min.x, 1.0f);
    const float sy = std::max(y1 - y0, 1.0f) / std::max(f.max.y - f.min.y, 1.0f);
    factor = {sx, sy};
    // An edge handle changes one dimension, so under the lock the other one takes over its factor.
    if (all_locked && dir_y == 0) factor = {sx, sx};
    if (all_locked && dir_x == 0) factor = {sy, sy};
  }
  const bool centred_edge = all_locked && !is_corner(handle);

  for (const StartTransform& start : starts) {
    const Vec2 p = add(start.transform.position, start.pivot_offset);
    // The element's pivot point in the unrotated frame, where its distance from the anchor can be
    // scaled separately on each axis.
    const Vec2 q = rotate_point(p, c, -theta);
    const BoundsProvider* provider = provider_of(start.entity);
    // A provider that resizes by dimensions on this axis gets a new box, and its element's
    // transform scale is left alone.
    if (provider != nullptr && provider->uses_dimension_resize_axis(anchor.axis)) {
      resize_dimension(context, state, start, *provider, anchor, factor, q, centred_edge, handle);
      continue;
    }
    const Vec2 scale = provider ? provider->resize_scale(factor, anchor.axis) : factor;
    // The offset grows with the element unless the provider opts out, in which case the distance
    // between position and pivot stays as it was at the start.
    const Vec2 offset = provider == nullptr || provider->scales_offset_in_group_resize()
                            ? mul(start.pivot_offset, scale)
                            : start.pivot_offset;
    Transform placed = start.transform;
    placed.scale = mul(placed.scale, scale);
    // Only the distance from the anchor is scaled: an anchor at 0, a point at 40 and a factor of
    // 1.5 give 60. The result is turned into world space before the offset is taken off.
    placed.position = sub(to_world(add(anchor.point, mul(sub(q, anchor.point), scale)), c, theta), offset);
    set_transform_from_world(world, context.preview, start.entity, placed);
  }
  counter_children(context, state, children, [](const std::optional<Transform>& parent, Transform& child) {
    const Vec2 s = parent ? parent->scale : Vec2{1.0f, 1.0f};
    // A scale within about 0.01 of 1 needs no correction. Beyond that the child gets the inverse,
    // so a parent at (2, 0.5) gives (0.5, 2).
    if ((s.x - 1.0f) * (s.x - 1.0f) + (s.y - 1.0f) * (s.y - 1.0f) < 0.0001f) return false;
    child.scale = {inverse_or_one(s.x), inverse_or_one(s.y)};
    return true;
  });
  return guides;
}

// Recomputes the frame around a multiple selection from the entities that count towards it, or
// from the whole selection if none do. The overlays are still updated for all selected entities.
void refresh_frame(ToolContext& context, const SelectState& state) {
  const auto& selection = context.preview.selection;
  std::vector<EntityId> framed;
  for (const EntityId e : selection) {
    if (context.bounds.include_in_multi_selection_frame(context.world, e)) framed.push_back(e);
  }
  if (framed.empty()) framed = selection;
  // Only a rotation has a live angle; the other modes keep the frame at the angle it started with.
  const float rotation =
      state.transform_mode.kind == Kind::Rotate ? state.frame_rotation : state.start_frame_rotation;
  const auto box = host::selection_frame::compute_frame_bounds(context, framed, rotation);
  const std::vector<EntityId> shown(selection);
  host::selection_frame::update_selection_overlays(context, shown, true, box, rotation);
}

}  // namespace

void update_transform(ToolContext& context, SelectState& state, double now_ms) {
  // Measured from the start of the gesture, not from the last update, to match the start
  // transforms it is added to.
  const Vec2 delta = sub(context.input.world_position, state.transform_start_pointer);
  const Children children(context.world);
  // None: no guide computation ran on this call, so those already shown stay.
  std::optional<std::vector<GuideLine>> computed;
  switch (state.transform_mode.kind) {
    case Kind::Move: computed = move(context, state, children, delta, now_ms); break;
    case Kind::Rotate: rotate(context, state, children); break;
    case Kind::Resize: computed = resize(context, state, children, state.transform_mode.handle); break;
    case Kind::None:
      state.snap_offset_x.reset();
      state.snap_offset_y.reset();
      state.last_snap_ms = 0.0;
      break;
  }

  PreviewState& preview = context.preview;
  std::vector<GuideLine> guides;
  if (computed) {
    guides = std::move(*computed);
  } else {
    // The lines on display are copied out here because all of them are erased below, and only this
    // list is put back.
    for (const auto& primitive : preview.overlays) {
      if (const auto* line = std::get_if<GuideLine>(&primitive)) guides.push_back(*line);
    }
  }
  if (preview.selection.size() >= 2 && state.transform_mode.kind != Kind::None) refresh_frame(context, state);
  const auto removed =
      std::erase_if(preview.overlays, [](const auto& p) { return std::holds_alternative<GuideLine>(p); });
  // Adding the lines after the frame refresh puts them at the end of the overlay list.
  for (const GuideLine& line : guides) preview.overlays.emplace_back(line);
  if (removed > 0 || !guides.empty()) preview.dirty = true;

  // Plugins are told last, when the previews of this update are in place.
  if (state.transform_mode.kind == Kind::Move && context.plugins != nullptr) {
    for (const auto& descriptor : context.plugins->descriptors()) descriptor->select_update_drag_preview(context);
  }
}

// Stores a world placement as a preview. For an entity with a parent it is converted by undoing
// the parent's position, its rotation about the scaled centre of its box, and its scale.
void set_transform_from_world(const VoskWorld& world, PreviewState& preview, EntityId entity,
                              const Transform& world_transform) {
  const auto* parent = world.get<Parent>(entity);
  if (parent == nullptr) {
    preview.set_transform(entity, world_transform);
    return;
  }
  // The parent's preview comes before its stored transform, so the child is placed relative to
  // where the parent currently appears.
  std::optional<Transform> p = preview.resolve_world_transform(world, parent->entity);
  if (!p) {
    if (const auto* stored = world.get<Transform>(parent->entity)) p = *stored;
  }
  // A parent without any placement offers no space to convert into, so the world values are stored
  // unchanged.
  if (!p) {
    preview.set_transform(entity, world_transform);
    return;
  }
  const auto* box = world.get<BoundingBox>(parent->entity);
  // k is the parent's box centre after scaling, the point it turns about. With the parent at (100,
  // 0), scale 2, no rotation and a box centre of (50, 50), k is (100, 100). A world position of
  // (140, 20) gives d = (-60, -80) and a local position of (20, 10).
  const Vec2 k = mul(box ? box->center() : Vec2{}, p->scale);
  const Vec2 d = sub(sub(world_transform.position, p->position), k);
  const float ix = inverse_or_one(p->scale.x);
  const float iy = inverse_or_one(p->scale.y);
  const float cos_r = std::cos(p->rotation);
  const float sin_r = std::sin(p->rotation);
  Transform local = world_transform;
  local.position = {ix * (d.x * cos_r + d.y * sin_r + k.x), iy * (d.y * cos_r - d.x * sin_r + k.y)};
  local.scale = {world_transform.scale.x * ix, world_transform.scale.y * iy};
  local.rotation = world_transform.rotation - p->rotation;
  preview.set_transform(entity, local);
}

// Builds the whole child index for a single entity, so calling it in a loop would scan the Parent
// links again each time.
void sync_child_preview_transforms(const VoskWorld& world, PreviewState& preview, EntityId entity) {
  sync_children(world, preview, Children(world), entity);
}

// Writes each placement to the preview and to the world, then marks the transforms of everything
// below that child as changed.
void apply_child_handle_preview_transforms(VoskWorld& world, PreviewState& preview,
                                           const std::vector<std::pair<EntityId, Transform>>& placements) {
  // The limit on levels ends the walk even if parent links form a ring.
  constexpr int kMaxDepth = 32;
  const Children children(world);
  for (const auto& [child, placed] : placements) {
    preview.set_transform(child, placed);
    if (const auto* stored = world.get<Transform>(child); stored != nullptr && !(*stored == placed)) {
      (void)world.patch<Transform>(child, [&placed](Transform& t) { t = placed; });
    }
    std::vector<EntityId> level = children.of(child);
    for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
      std::vector<EntityId> next;
      for (const EntityId descendant : level) {
        // The descendants' own values stay the same, but their place in the world depends on the
        // ancestor that was placed, so they are reported as changed.
        if (world.get<Transform>(descendant) != nullptr) world.dirty.mark_component_changed<Transform>(descendant);
        const auto& below = children.of(descendant);
        next.insert(next.end(), below.begin(), below.end());
      }
      level = std::move(next);
    }
  }
}

}  // namespace varkel_editor::tools::select
