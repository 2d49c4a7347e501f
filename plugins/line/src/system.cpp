/*
 * Runs the per-frame upkeep of connectors: their labels, geometry, bindings, routes and stacking
 * order. A previewed label position is written to the world first; then, if something relevant
 * changed or a drag is on or just over, a main pass bakes transforms into points, updates
 * bindings, reroutes blocked elbows and sets z. During a drag, the values a connector had before
 * its targets moved are kept as baselines, and once the drag ends they are paired with the final
 * values and pushed as actions. Label cleanup and obstacle tracking come last and run on frames
 * without a main pass too.
 */
#include <varkel_plugin_line/system.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/exited_interactive.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_line/binding_upkeep.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/factory.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/labels.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/coords.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_line::system {
namespace {

using components::LineLabel;
using components::PendingLineLabelCleanup;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::components::exited_interactive::ExitedInteractive;
using varkel_core::dirty::EntitySet;
using varkel_core::entity::EntityId;
using varkel_core::preview::PreviewState;
using varkel_core::world::VoskWorld;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_text::components::TextBoxContent;
namespace coords = varkel_plugin_line_element::coords;
namespace curve = varkel_plugin_line_element::curve;
namespace key = varkel_core::component_type;

float distance_squared(Vec2 a, Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Position and scale are compared by squared distance, so 0.000001 means 0.001 units: a shift of
// 0.002 gives 0.000004 and counts, while 0.0005 gives 0.00000025 and does not. Rotation is
// compared directly against the same number.
bool differs(const Transform& a, const Transform& b) {
  return distance_squared(a.position, b.position) > 0.000001f || distance_squared(a.scale, b.scale) > 0.000001f ||
         std::abs(a.rotation - b.rotation) > 0.000001f;
}

// The label's parameter: its gap's when it has one.
void set_label_parameter(VoskWorld& world, EntityId line, float t) {
  // Both components receive the same value, so the gap in the line stays under its label. Either
  // may be absent.
  if (auto* label = world.get_mut<LineLabel>(line)) label->position = t;
  if (auto* gap = world.get_mut<LineGap>(line)) gap->t = t;
}

// Scale and rotation folded into the points about the bounds' centre; the label keeps its
// point on the board.
template <class G, class Map, class Project, class Point>
void bake(VoskWorld& world, Map&& map_geometry, Project&& project, Point&& label_point_of) {
  // Entities are collected first because the loop below rewrites the very components this query
  // walks. Those with a shape Geometry are left out.
  std::vector<EntityId> baked;
  world.each<G, Transform, BoundingBox>([&](EntityId e, const G&, const Transform& t, const BoundingBox&) {
    if (needs_bake(t) && world.get<Geometry>(e) == nullptr) baked.push_back(e);
  });
  for (const EntityId e : baked) {
    const Transform t = *world.get<Transform>(e);
    // The pivot has to be read before the box is recomputed further down, since the mapping turns
    // and scales about the old centre.
    const Vec2 pivot = world.get<BoundingBox>(e)->center();
    G& geometry = *world.get_mut<G>(e);
    const auto map = [&](Vec2 p) { return coords::transform_point(t, p, pivot); };
    std::optional<Vec2> label_point;
    // The label's board point is taken from the geometry as it was, then mapped. After
    // map_geometry the same parameter could lie at another place on the line.
    if (const auto* label = world.get<LineLabel>(e)) label_point = map(label_point_of(geometry, label->position));
    map_geometry(geometry, map);
    auto* own = world.get_mut<Transform>(e);
    // The transform is now contained in the points; leaving it set would apply it a second time.
    own->position = {0, 0};
    own->scale = {1, 1};
    own->rotation = 0;
    *world.get_mut<BoundingBox>(e) = curve::bounds(geometry);
    world.dirty.mark_components_changed<Transform, BoundingBox, G>(e);
    // Projecting the saved point onto the new geometry gives the parameter that keeps the label
    // where it was.
    if (label_point) set_label_parameter(world, e, project(geometry, *label_point));
  }
}

void bake_lines(VoskWorld& world) {
  bake<LineGeometry>(
      world,
      [](LineGeometry& line, auto&& map) {
        line.start = map(line.start);
        line.end = map(line.end);
        if (line.ctrl1) line.ctrl1 = map(*line.ctrl1);
        if (line.ctrl2) line.ctrl2 = map(*line.ctrl2);
      },
      [](const LineGeometry& line, Vec2 p) { return curve::project_point_to_line(line, p); },
      [](const LineGeometry& line, float t) { return label_utils::evaluate_line_at_t(line, t); });
  bake<PolylineGeometry>(
      world,
      [](PolylineGeometry& polyline, auto&& map) {
        // Handles are offsets from their vertex, so the tip is mapped and the mapped vertex
        // subtracted. With a scale of 2 about the origin, vertex (10,0) with handle (5,0) has its
        // tip at (15,0), which maps to (30,0); less the vertex at (20,0), the handle becomes
        // (10,0). This must come before the points are overwritten, as it needs the old vertices.
        if (polyline.handles) {
          for (std::size_t i = 0; i < polyline.handles->size() && i < polyline.points.size(); ++i) {
            const Vec2 v = polyline.points[i], mapped = map(v);
            for (auto* h : {&(*polyline.handles)[i].in_handle, &(*polyline.handles)[i].out_handle}) {
              if (!*h) continue;
              const Vec2 tip = map(Vec2{v.x + (*h)->x, v.y + (*h)->y});
              *h = Vec2{tip.x - mapped.x, tip.y - mapped.y};
            }
          }
        }
        for (Vec2& p : polyline.points) p = map(p);
      },
      [](const PolylineGeometry& polyline, Vec2 p) { return label_utils::project_point_to_polyline(polyline, p); },
      [](const PolylineGeometry& polyline, float t) { return label_utils::evaluate_polyline_at_t(polyline, t); });
}

// A connector whose chain of connector targets leads back to it.
bool in_binding_cycle(const VoskWorld& world, EntityId line) {
  // Walks the targets with an explicit stack, and the seen list ends loops that do not pass
  // through the starting line. If A is bound to B, and B and C to each other, the answer is false
  // for A and true for B.
  std::vector<EntityId> seen, todo{line};
  while (!todo.empty()) {
    const EntityId e = todo.back();
    todo.pop_back();
    const auto* binding = world.get<LineBinding>(e);
    if (binding == nullptr) continue;
    for (const auto* end : {&binding->start, &binding->end}) {
      if (!*end) continue;
      const EntityId target = (*end)->target;
      if (target == line) return true;
      if (std::ranges::find(seen, target) != seen.end()) continue;
      seen.push_back(target);
      todo.push_back(target);
    }
  }
  return false;
}

// One step above the highest target: the highest layer first, then the highest z in it.
// `held` gathers the connectors left as they are because they lie on a cycle.
void z_from_bindings(VoskWorld& world, std::span<const EntityId> lines, EntitySet& held) {
  // Writes are held back until all lines are judged, so the result does not depend on their order.
  // A connector bound to another one raised in this call still sees its old z.
  std::vector<std::pair<EntityId, ZIndex>> writes;
  for (const EntityId e : lines) {
    const auto* binding = world.get<LineBinding>(e);
    if (binding == nullptr) continue;
    std::optional<ZIndex> top;
    for (const auto* end : {&binding->start, &binding->end}) {
      const auto* z = *end ? world.get<ZIndex>((*end)->target) : nullptr;
      if (z == nullptr) continue;
      // Layer outranks value: targets at layer 0, value 9 and layer 1, value 2 give layer 1, value
      // 3 for the connector.
      if (!top || z->layer > top->layer || (z->layer == top->layer && z->value > top->value)) top = *z;
    }
    if (!top) continue;
    const ZIndex wanted{top->value + 1, top->layer};
    const auto* own = world.get<ZIndex>(e);
    // Checked ahead of the cycle search, so a connector already at its wanted z costs no walk and
    // is not held.
    if (own != nullptr && *own == wanted) continue;
    // Connectors bound to each other would lift each other every frame.
    if (in_binding_cycle(world, e)) {
      held.insert(e);
      continue;
    }
    writes.emplace_back(e, wanted);
  }
  for (const auto& [e, z] : writes) world.put(e, z);
}

void record_baselines(VoskWorld& world, const PreviewState& preview,
                      std::unordered_map<EntityId, DragCommitBaseline>& baselines) {
  world.each<LineBinding>([&](EntityId e, const LineBinding& binding) {
    // The first baseline stays for the whole drag; replacing it on a later frame would record a
    // half-dragged state as the starting one.
    if (baselines.contains(e)) return;
    const auto moved = [&](const auto& end) {
      if (!end) return false;
      // The target counts as moved when its previewed world transform departs from the committed
      // one, which also covers targets carried along by a moving ancestor.
      const auto committed = varkel_core::world_transform::resolve_world_transform(world, end->target);
      const auto previewed = preview.resolve_world_transform(world, end->target);
      if (committed && previewed && differs(*committed, *previewed)) return true;
      // A resize by dimensions writes the target itself: its box leaves the one cached.
      const auto* box = world.get<BoundingBox>(end->target);
      return box != nullptr && end->cached_target_box && !(*end->cached_target_box == *box);
    };
    if (!moved(binding.start) && !moved(binding.end)) return;
    baselines.emplace(e, DragCommitBaseline{factory::LineFactory{}.to_value(world, e),
                                            varkel_plugin_line_element::binding::LineBindingFactory{}.to_value(world, e)});
  });
}

void label_steps(VoskWorld& world) {
  (void)labels::process_pending_line_labels(world);
  if (auto* exited = world.resource_mut<ExitedInteractive>()) {
    // The list is swapped for an empty one before the walk, so anything added during cleanup does
    // not disturb the iteration.
    for (const auto entity : std::exchange(exited->entities, {})) labels::cleanup_empty_line_label(world, entity);
  }
  auto* pending = world.resource_mut<PendingLineLabelCleanup>();
  if (pending == nullptr) return;
  for (const auto line : std::exchange(pending->lines, {})) {
    const auto* label = world.get<LineLabel>(line);
    if (label == nullptr) continue;
    const auto* box = world.get<TextBoxContent>(label->text_entity);
    // A label still being edited may be empty just for the moment, so its line is queued again for
    // the next frame. It goes into the fresh set rather than the one being walked, and the loop
    // ends.
    if (box != nullptr && (box->isEditing || box->jsEditing)) {
      if (auto* again = world.resource_mut<PendingLineLabelCleanup>()) {
        again->lines.insert(line);
      } else {
        world.insert_resource(PendingLineLabelCleanup{{line}});
      }
      continue;
    }
    labels::cleanup_empty_line_label(world, line);
  }
}

}  // namespace

bool needs_bake(const Transform& transform) {
  const float sx = transform.scale.x - 1.0f, sy = transform.scale.y - 1.0f;
  return sx * sx + sy * sy > 0.0001f || std::abs(transform.rotation) > 0.0001f;
}

// Picks the connectors whose z may be out of date and passes them to z_from_bindings. The binding
// index must be refreshed beforehand, as it supplies the connectors bound to entities whose z
// changed.
void LineSystem::update_z(VoskWorld& world) {
  std::vector<EntityId> lines;
  if (world.dirty.all_changed || !world.dirty.despawned.empty()) {
    z_held_.clear();
    world.each<LineBinding>([&](EntityId e, const LineBinding&) { lines.push_back(e); });
  } else {
    // A connector's wanted z moves only with its binding, its own z or a target's z; those on a
    // cycle are tried again, as a changed binding elsewhere may have broken it.
    EntitySet candidates = world.dirty.entities_for_components({key::key_of<LineBinding>(), key::key_of<ZIndex>()});
    binding_index_.add_bound_to(world, world.dirty.entities_for_components({key::key_of<ZIndex>()}), candidates);
    candidates.insert(z_held_.begin(), z_held_.end());
    // Held connectors are released once they are candidates; z_from_bindings puts back those that
    // still lie on a cycle.
    for (const EntityId e : candidates) z_held_.erase(e);
    lines.assign(candidates.begin(), candidates.end());
  }
  z_from_bindings(world, lines, z_held_);
}

void LineSystem::update(VoskWorld& world, PreviewState& preview) {
  const auto label_line = binding_upkeep::label_drag_line(&preview);
  world.insert_resource(components::ActiveLineLabelPreview{label_line});
  if (label_line) {
    const auto* label = world.get<LineLabel>(*label_line);
    const auto previewed = label != nullptr ? preview.get_transform(label->text_entity) : std::nullopt;
    if (previewed) {
      auto* own = world.get_mut<Transform>(label->text_entity);
      // Writing only on a difference keeps a label held still during a drag from being marked
      // changed every frame.
      if (own != nullptr && !(*own == *previewed)) {
        *own = *previewed;
        world.dirty.mark_component_changed<Transform>(label->text_entity);
      }
    }
  }

  const bool dragging = preview.dragging;
  const auto worth_a_pass = [&] {
    // Remaining baselines force one more pass on the first frame after a drag, even if nothing is
    // dirty, so that the dropped connectors get their final update.
    if (dragging || !drag_baselines_.empty() || world.dirty.all_changed || !world.dirty.despawned.empty()) return true;
    if (world.dirty.is_empty()) return false;
    return !world.dirty
                .entities_for_components({key::key_of<Transform>(), key::key_of<LineBinding>(), key::key_of<ZIndex>()})
                .empty();
  };
  if (worth_a_pass()) {
    ++main_passes_;
    // Must come before baking and the binding update, both of which may rewrite the values being
    // recorded.
    if (dragging) record_baselines(world, preview, drag_baselines_);
    bake_lines(world);
    ortho_upkeep::DragRouteCache skip;
    if (!dragging) {
      // Copied because the cache is cleared after the binding update, while the rerouting that
      // follows still has to know which lines have a route from the drag.
      for (const auto& [line, entry] : drag_route_cache_) {
        if (entry.route) skip.emplace(line, entry);
      }
    }
    std::vector<EntityId> dropped;
    if (!dragging) {
      for (const auto& entry : drag_baselines_) dropped.push_back(entry.first);
    }
    binding_index_.refresh(world);
    binding_upkeep::update_line_bindings(world, &preview, drag_route_cache_, router_, dropped, &binding_index_);
    if (!dragging) drag_route_cache_.clear();
    if (!dragging && !world.dirty.all_changed) reroute_triggers_.reroute_blocked(world, skip, router_);
    // Stacking comes after the bindings are settled, since a connector's z is derived from its
    // current targets.
    update_z(world);
  }

  if (!dragging && !drag_baselines_.empty()) {
    // Reads the final values after the main pass, so each action spans the whole drag from
    // baseline to result. Swapping the map out also ends the reason for further passes.
    for (auto& [line, baseline] : std::exchange(drag_baselines_, {})) {
      geometry_helpers::push_set_component_action(world, line, baseline.line, factory::LineFactory{}.to_value(world, line));
      geometry_helpers::push_set_component_action(
          world, line, baseline.binding,
          varkel_plugin_line_element::binding::LineBindingFactory{}.to_value(world, line));
    }
  }
  label_steps(world);
  // Runs last so that changes from the label steps, and from frames that did no rerouting, still
  // reach the tracked boxes.
  reroute_triggers_.note_changes(world);
}

}  // namespace varkel_plugin_line::system
