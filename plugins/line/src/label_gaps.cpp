/*
 * Keeps connector labels, their texts and the gaps they cut into lines in step. A pass settles
 * which text each label owns and at which parameter it sits, places and fits that text, turns it
 * into a world-space region, and gives the lines under the region matching gap rectangles. The
 * regions are kept in the LineLabelRegionCache resource, so a later pass can also reach lines that
 * a moved label has left. GapLines finds candidate lines through a spatial index and has to be
 * refreshed before it is queried.
 */
#include <varkel_plugin_line/label_gaps.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/spatial/index.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_line/components.hpp>
#include <varkel_plugin_line/geometry_helpers.hpp>
#include <varkel_plugin_line/label_factory.hpp>
#include <varkel_plugin_line/label_utils.hpp>
#include <varkel_plugin_line/labels.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_line_element/curve.hpp>
#include <varkel_plugin_line_element/handle_ids.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_line::label_gaps {
namespace {

using components::LineLabel;
using label_geometry::label_region_aabb;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::dirty::EntitySet;
using varkel_plugin_line_element::components::LineDoubleClickMarker;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::LineGap;
using varkel_plugin_line_element::components::LineGapList;
using varkel_plugin_line_element::components::LineGapRect;
using varkel_plugin_line_element::components::LineGeometry;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_text::components::TextBoxContent;
namespace key = varkel_core::component_type;

using RegionMap = std::unordered_map<EntityId, LabelRegion>;

constexpr float kCreatedGapHalfSize = 10.0f;
constexpr float kRegionMargin = 2.0f;
// Applied to the line's box and again to the region's box, so the two still count as near when up
// to 4 units apart on an axis.
constexpr float kQueryGrowth = 2.0f;
// Smaller angle differences are not stored, so rounding noise does not mark the gap as changed in
// pass after pass.
constexpr float kRotationTolerance = 0.001f;
constexpr float kMinLabelWidth = 20.0f;
constexpr float kMaxLabelWidth = 250.0f;

// What can move a label, its text or a line under it.
std::span<const key::Key> watched_types() {
  // A component type left out of this list neither starts a pass by its change nor selects a line
  // for the incremental one.
  static const std::array<key::Key, 8> types{
      key::key_of<LineGeometry>(), key::key_of<PolylineGeometry>(), key::key_of<LineLabel>(),
      key::key_of<LineGap>(),      key::key_of<TextBoxContent>(),   key::key_of<Transform>(),
      key::key_of<BoundingBox>(),  key::key_of<Parent>()};
  return types;
}

void mark_line_drawn_changed(VoskWorld& world, EntityId line) {
  // Both types are marked without asking which one the line has, so callers can use this for
  // straight lines and polylines alike.
  world.dirty.mark_component_changed<LineGeometry>(line);
  world.dirty.mark_component_changed<PolylineGeometry>(line);
}

bool is_line(const VoskWorld& world, EntityId e) {
  return world.get<LineGeometry>(e) != nullptr || world.get<PolylineGeometry>(e) != nullptr;
}

BoundingBox grown(BoundingBox box, float by) {
  return {{box.min.x - by, box.min.y - by}, {box.max.x + by, box.max.y + by}};
}

Json remove_component_command(EntityId entity, std::string_view type) {
  return Json{{"type", "remove_component"}, {"entity", varkel_core::entity::to_json(entity)}, {"component_type", type}};
}

Json set_component_command(EntityId entity, Json record) {
  return Json{{"type", "set_component"}, {"entity", varkel_core::entity::to_json(entity)}, {"component", std::move(record)}};
}

// Lines that may take gaps: drawn lines, not another element's derived outline nor a shape's.
bool takes_gaps(const VoskWorld& world, EntityId e) {
  return is_line(world, e) && world.get<LineElementNoSelection>(e) == nullptr &&
         world.get<varkel_plugin_shape_element::components::Geometry>(e) == nullptr;
}

// The line's board box grown for the queries; none without a box or a Transform.
std::optional<BoundingBox> world_box(const VoskWorld& world, EntityId e) {
  const auto* box = world.get<BoundingBox>(e);
  const auto* t = world.get<Transform>(e);
  if (box == nullptr || t == nullptr) return std::nullopt;
  return grown(box->to_world_rotated(t->position, t->scale, t->rotation), kQueryGrowth);
}

std::vector<EntityId> hits(const GapLines& lines, const LabelRegion& region) {
  const BoundingBox box = grown(label_region_aabb(region), kQueryGrowth);
  return lines.query(box);
}

// Drops the line's cross gaps and, when no label owns it, its own gap.
void clear_gaps(VoskWorld& world, EntityId line) {
  bool removed = false;
  if (world.get<LineGapList>(line) != nullptr) removed = world.remove<LineGapList>(line).has_value();
  if (const auto* gap = world.get<LineGap>(line); gap != nullptr && !gap->label) {
    // The removal stands left of the ||. On the right it would be skipped whenever a gap list had
    // just been removed.
    removed = world.remove<LineGap>(line).has_value() || removed;
  }
  if (removed) mark_line_drawn_changed(world, line);
}

// The entity a label names may be given back to its line: a plain text no other line labels.
bool may_adopt(const VoskWorld& world, EntityId line, EntityId text) {
  const auto* type = world.get<EntityType>(text);
  if (world.get<TextBoxContent>(text) == nullptr || type == nullptr || type->kind != "text") return false;
  bool labels_other = false;
  // This walks every label in the world, so the pass asks only for texts that are not yet children
  // of their line.
  world.each<LineLabel>([&](EntityId other, const LineLabel& label) {
    labels_other = labels_other || (other != line && label.text_entity == text);
  });
  return !labels_other;
}

// Makes the text a child of the line with one undoable action. The former parent is read before it
// is removed, because the inverse has to restore it; a text that had none gets its Parent removed
// on undo.
void adopt(VoskWorld& world, EntityId line, EntityId text) {
  std::optional<EntityId> former;
  if (const auto* parent = world.get<Parent>(text)) {
    former = parent->entity;
    (void)world.remove<Parent>(text);
  }
  world.put(text, Parent{line});
  const Json forward = set_component_command(text, Json{{"type", "parent"}, {"entity", varkel_core::entity::to_json(line)}});
  const Json inverse = former ? set_component_command(text, Json{{"type", "parent"}, {"entity", varkel_core::entity::to_json(*former)}})
                              : remove_component_command(text, "parent");
  varkel_core::world_commit::append_world_commit_action(
      world, Json{{"forward", Json::array({forward})}, {"inverse", Json::array({inverse})}});
}

// Drops a label whose text is gone or may not be taken in. The inverse list is empty, so undoing
// this action does not bring the label back.
void remove_orphan(VoskWorld& world, EntityId line) {
  const bool had_label = world.get<LineLabel>(line) != nullptr && world.remove<LineLabel>(line).has_value();
  if (world.get<LineGap>(line) != nullptr) (void)world.remove<LineGap>(line);
  if (!had_label) return;
  mark_line_drawn_changed(world, line);
  varkel_core::world_commit::append_world_commit_action(
      world, Json{{"forward", Json::array({remove_component_command(line, components::kLineLabelType)})},
                  {"inverse", Json::array()}});
}

// The label parameter under the dragged pointer.
std::optional<float> drag_parameter(const VoskWorld& world, const std::optional<LabelDrag>& drag) {
  if (!drag || world.get<Transform>(drag->line) == nullptr || world.get<BoundingBox>(drag->line) == nullptr) {
    return std::nullopt;
  }
  // The pointer is in world space while both projections below work in the line's own space, so it
  // is converted first.
  const Vec2 local = label_geometry::world_to_line(world, drag->line, drag->point);
  if (const auto* straight = world.get<LineGeometry>(drag->line)) {
    return varkel_plugin_line_element::curve::project_point_to_line(*straight, local);
  }
  if (const auto* polyline = world.get<PolylineGeometry>(drag->line)) {
    return label_utils::project_point_to_polyline(*polyline, local);
  }
  return std::nullopt;
}

// The entities of the watched types' marks that name a labelled line or a line.
EntitySet affected_lines(const VoskWorld& world) {
  EntitySet affected;
  // A changed entity that is no line itself counts through its Parent, so an edited text leads to
  // the line it labels. Changed entities that lead to no line are dropped.
  for (const EntityId e : world.dirty.entities_for_components(watched_types())) {
    if (is_line(world, e) || world.get<LineLabel>(e) != nullptr || world.get<LineGap>(e) != nullptr) {
      affected.insert(e);
    } else if (const auto* parent = world.get<Parent>(e);
               parent != nullptr &&
               (world.get<LineLabel>(parent->entity) != nullptr || world.get<LineGap>(parent->entity) != nullptr)) {
      affected.insert(parent->entity);
    }
  }
  return affected;
}

// A label that passed the ownership check, with the parameter its gap holds. These are gathered
// first, so that adoption and orphan removal are finished before any text is placed.
struct Kept {
  EntityId line;
  EntityId text;
  float t;
};

// positionT takes the gap's parameter, with one undoable change.
void follow_up_position(VoskWorld& world, EntityId line, float t) {
  auto* label = world.get_mut<LineLabel>(line);
  // The negated comparison also stops on NaN, so a broken parameter is never written into the
  // label or the commit.
  if (label == nullptr || !(std::abs(label->position - t) > 0.0001f)) return;
  const auto before = label_factory::label_record(*label);
  label->position = t;
  world.dirty.mark_component_changed<LineLabel>(line);
  geometry_helpers::push_set_component_action(world, line, before, label_factory::label_record(*label));
}

}  // namespace

// Gathers the lines anew: lines_ keeps them in storage order, members_ answers membership, and the
// index holds their boxes. A line without a box or Transform is still listed but cannot be found
// by a query.
void GapLines::rebuild(const VoskWorld& world) {
  lines_.clear();
  members_.clear();
  std::vector<std::pair<EntityId, BoundingBox>> boxes;
  const auto take = [&](EntityId e) {
    if (!takes_gaps(world, e)) return;
    lines_.push_back(e);
    members_.insert(e);
    if (const auto box = world_box(world, e)) boxes.emplace_back(e, *box);
  };
  world.each<LineGeometry>([&](EntityId e, const LineGeometry&) { take(e); });
  world.each<PolylineGeometry>([&](EntityId e, const PolylineGeometry&) {
    // An entity with both geometries was already taken by the first walk, and this test keeps it
    // from being listed twice.
    if (world.get<LineGeometry>(e) == nullptr) take(e);
  });
  index_.assign(boxes);
  stale_ = false;
}

void GapLines::refresh(const VoskWorld& world) {
  const auto& dirty = world.dirty;
  // A despawned line would otherwise stay in the lists, since the loop below visits only entities
  // with a changed component.
  if (stale_ || dirty.all_changed || !dirty.despawned.empty()) {
    rebuild(world);
    return;
  }
  namespace key = varkel_core::component_type;
  const auto changed = dirty.entities_for_components(
      {key::key_of<LineGeometry>(), key::key_of<PolylineGeometry>(), key::key_of<BoundingBox>(),
       key::key_of<Transform>(), key::key_of<LineElementNoSelection>(),
       key::key_of<varkel_plugin_shape_element::components::Geometry>()});
  for (const EntityId e : changed) {
    const bool was = members_.contains(e), is = takes_gaps(world, e);
    // Membership changes leave the storage order unknown: gathered again.
    if (was != is) {
      rebuild(world);
      return;
    }
    if (!is) continue;
    // The old box goes out even when there is no new one, so a line that lost its box or Transform
    // is no longer found at its former place.
    index_.remove(e);
    if (const auto box = world_box(world, e)) index_.insert(e, *box);
  }
}

std::vector<EntityId> GapLines::query(const BoundingBox& box) const {
  return index_.query_aabb(box.min.x, box.min.y, box.max.x, box.max.y);
}

// Fits the box to its text, between 20 and 250 wide, and returns the resulting width. It returns 0
// for an entity without a text box, which makes the pass skip the region.
float fit_label_width(VoskWorld& world, EntityId text) {
  auto* box = world.get_mut<TextBoxContent>(text);
  if (box == nullptr) return 0.0f;
  // The cached lines are out of date until the pending layout has run, so no width is derived from
  // them.
  if (box->needsLayout) return box->width;
  bool changed = false;
  if (!box->layoutCache || box->layoutCache->lines.empty()) {
    if (!box->isEditing) {
      box->needsLayout = true;
      changed = true;
    }
  } else {
    const auto& lines = box->layoutCache->lines;
    float widest = 0.0f;
    for (const auto& line : lines) {
      if (!std::isnan(line.trimmed_width)) widest = std::max(widest, line.trimmed_width);
    }
    // The half unit of slack lets text that nearly fills the box count as full despite rounding.
    const float available = std::max(box->width - 2.0f * box->padding, 0.0f) - 0.5f;
    if (widest >= available) {
      // Full lines that already wrap do not tell how wide the text wants to be, so the box opens
      // to the maximum. With width 100 and padding 5, available is 89.5, and two lines reaching
      // 89.7 widen it to 250; a later call can shrink it to the measured text.
      if (lines.size() >= 2 && box->width < kMaxLabelWidth) {
        box->width = kMaxLabelWidth;
        box->needsLayout = true;
        changed = true;
      }
    } else if (!box->isEditing) {
      // A widest line of 80 with padding 5 gives 80 + 10 + 6 = 96. At that width available is
      // 85.5, still above 80, so the next call arrives at 96 again and the fitting settles. While
      // the text is being edited the box does not shrink.
      const float target = std::min(kMaxLabelWidth, std::max(kMinLabelWidth, widest + 2.0f * box->padding + 6.0f));
      if (std::abs(box->width - target) > 0.5f) {
        box->width = target;
        box->needsLayout = true;
        changed = true;
      }
    }
  }
  if (!changed) return box->width;
  world.dirty.mark_component_changed<TextBoxContent>(text);
  // Laid out here and now: the text plugin's pass of this frame is over, and it picks only the
  // boxes that change while it runs, so the fitted width would wait for some other change.
  if (const auto* fonts = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
      fonts != nullptr && fonts->manager != nullptr) {
    (void)varkel_plugin_text::system::sync_textbox(text, world, *fonts->manager);
  }
  // The box is fetched again, because sync_textbox has worked on the same component in the
  // meantime.
  return world.get<TextBoxContent>(text)->width;
}

// Replaces the line's whole gap list with the rectangles of the given regions. The caller must
// therefore pass every region that may meet the line, not just those that moved.
void apply_cross_line_label_gaps(VoskWorld& world, EntityId line, std::span<const LabelRegion> regions) {
  // A region away from the line's box cannot meet its path: the exact test only near it.
  const auto reach = world_box(world, line);
  std::vector<LineGapRect> rects;
  for (const LabelRegion& region : regions) {
    // A label opens its own line through that line's LineGap, so its region must not cut the line
    // a second time.
    if (region.line == line) continue;
    const BoundingBox box = grown(label_region_aabb(region), kQueryGrowth);
    if (reach && (box.min.x > reach->max.x || box.max.x < reach->min.x || box.min.y > reach->max.y ||
                  box.max.y < reach->min.y)) {
      continue;
    }
    if (!label_geometry::line_intersects_label_region(world, line, box)) continue;
    // The rectangle reaches one unit past the region on each side: a half width of 52 becomes 53.
    // The floor of 0.5 keeps it from vanishing.
    rects.push_back({region.center.x, region.center.y, std::max(region.half_width + 1.0f, 0.5f),
                     std::max(region.half_height + 1.0f, 0.5f), region.rotation});
  }
  // Sorting makes the same rectangles compare equal to the stored list whatever order the regions
  // came in.
  label_geometry::sort_gap_rects(rects);
  if (rects.empty()) {
    clear_gaps(world, line);
    return;
  }
  // An unchanged list is neither stored nor marked, so a label at rest does not cause its
  // neighbours to be drawn again.
  if (!label_geometry::gap_list_changed(world.get<LineGapList>(line), rects)) return;
  world.put(line, LineGapList{std::move(rects)});
  mark_line_drawn_changed(world, line);
}

// Works in one of two modes. After a despawn, a change of everything or with no cache it
// recomputes every label and checks every line; otherwise it recomputes only the affected labels
// and carries the other regions over from the cache. The previewed text is still fitted and
// measured but not moved, since its place comes from the preview.
void update_line_label_gaps_preserving_preview_text(VoskWorld& world, std::optional<EntityId> previewed_text,
                                                    std::optional<LabelDrag> drag, GapLines* kept_lines) {
  GapLines fresh_lines;
  GapLines& lines = kept_lines != nullptr ? *kept_lines : fresh_lines;
  const auto drag_t = drag_parameter(world, drag);
  const auto* cache = world.resource<LineLabelRegionCache>();
  const bool full = world.dirty.all_changed || !world.dirty.despawned.empty() || cache == nullptr;
  EntitySet affected;
  if (!full) {
    affected = affected_lines(world);
    // The drag lives in the preview and may have marked nothing in the world, so its line is added
    // by hand.
    if (drag_t) affected.insert(drag->line);
    if (affected.empty()) return;
  }
  // The cache is replaced at the end of the pass: its regions are taken, not copied.
  RegionMap previous;
  // From here until insert_resource at the end, the stored cache no longer holds its regions. An
  // early return in between would lose them.
  if (cache != nullptr) previous = std::move(world.resource_mut<LineLabelRegionCache>()->regions);

  // The labels are copied out first, because the loop below adds and changes components and must
  // not do so while they are being walked.
  std::vector<std::pair<EntityId, LineLabel>> labels;
  world.each<LineLabel>([&](EntityId line, const LineLabel& label) {
    if (full || affected.contains(line)) labels.emplace_back(line, label);
  });

  std::vector<EntityId> orphans;
  std::vector<Kept> kept;
  for (const auto& [line, label] : labels) {
    const EntityId text = label.text_entity;
    const auto* parent = world.get<Parent>(text);
    const bool adopted = parent != nullptr && parent->entity == line;
    // Only a plain text that is no other line's label may be taken in; anything else the label
    // names is left where it is.
    if (!world.contains(text) || (!adopted && !may_adopt(world, line, text))) {
      orphans.push_back(line);
      continue;
    }
    float t = label.position;
    if (const auto* gap = world.get<LineGap>(line)) {
      // An existing gap's parameter wins over the label's own, and follow_up_position then brings
      // the label into line. Only a newly made gap starts from the label.
      t = gap->t;
    } else {
      world.put(line, LineGap{kCreatedGapHalfSize, kCreatedGapHalfSize, text, label.position, 0.0f});
      mark_line_drawn_changed(world, line);
    }
    if (!adopted) adopt(world, line, text);
    kept.push_back({line, text, t});
  }
  for (const EntityId line : orphans) remove_orphan(world, line);

  std::vector<LabelRegion> fresh;
  RegionMap fresh_by_line;
  for (const auto& [line, text, t] : kept) {
    follow_up_position(world, line, t);
    // The dragged parameter decides only where the text and its region are shown. What was stored
    // just above is t, so the drag itself adds no commit here.
    const float at = drag && drag_t && drag->line == line ? *drag_t : t;
    const auto* label = world.get<LineLabel>(line);
    const auto [point, angle] = label_utils::label_placement(world, line, at, label == nullptr || label->horizontal);
    if (point && text != previewed_text) (void)labels::place_label_text(world, text, *point, angle);
    const float width = fit_label_width(world, text);
    const auto* box = world.get<BoundingBox>(text);
    if (box == nullptr) continue;
    const float height = box->max.y - box->min.y;
    // Written as negated comparisons so that NaN is refused along with zero. Such a label yields
    // no region, and its gap keeps the size it had.
    if (!(width > 0.0f) || !(height > 0.0f)) continue;
    // A text of 100 by 20 gives half sizes of 52 and 12.
    const float hx = width * 0.5f + kRegionMargin, hy = height * 0.5f + kRegionMargin;
    if (auto* gap = world.get_mut<LineGap>(line)) {
      bool changed = false;
      if (gap->half_width != hx || gap->half_height != hy) {
        gap->half_width = hx;
        gap->half_height = hy;
        changed = true;
      }
      if (std::abs(gap->rotation - angle) > kRotationTolerance) {
        gap->rotation = angle;
        changed = true;
      }
      if (changed) world.dirty.mark_component_changed<LineGap>(line);
    }
    if (point && world.get<Transform>(line) != nullptr && world.get<BoundingBox>(line) != nullptr) {
      // The placement point is in the line's space. Regions are compared across lines, so their
      // centre is converted to world space.
      const LabelRegion region{line, label_geometry::line_to_world(world, line, *point), hx, hy, angle};
      fresh.push_back(region);
      fresh_by_line.insert_or_assign(line, region);
    }
  }

  RegionMap next;
  if (full) {
    // With no region there is nothing to cut other lines, so every list goes and no query is
    // needed.
    if (fresh.empty()) {
      // The ids are gathered first, so that the storage is not changed while it is being walked.
      std::vector<EntityId> listed;
      world.each<LineGapList>([&](EntityId e, const LineGapList&) { listed.push_back(e); });
      for (const EntityId e : listed) {
        (void)world.remove<LineGapList>(e);
        mark_line_drawn_changed(world, e);
      }
    } else {
      lines.refresh(world);
      std::vector<EntityId> stale;
      world.each<LineGapList>([&](EntityId e, const LineGapList&) {
        // These entities still carry a list but no longer take gaps, so the walk over the kept
        // lines below would not reach them.
        if (!lines.contains(e)) stale.push_back(e);
      });
      for (const EntityId e : stale) {
        (void)world.remove<LineGapList>(e);
        mark_line_drawn_changed(world, e);
      }
      for (const EntityId e : lines.lines()) {
        // A gap that names no label has no owner to keep it up to date, so the full pass removes
        // it.
        if (const auto* gap = world.get<LineGap>(e); gap != nullptr && !gap->label) {
          (void)world.remove<LineGap>(e);
          mark_line_drawn_changed(world, e);
        }
      }
      // Each hit line is given the regions that found it: the others lie away from it.
      std::unordered_map<EntityId, std::vector<LabelRegion>> hit;
      for (const LabelRegion& region : fresh) {
        for (const EntityId e : hits(lines, region)) {
          if (e != region.line) hit[e].push_back(region);
        }
      }
      for (const EntityId e : lines.lines()) {
        if (const auto found = hit.find(e); found != hit.end()) {
          // Lines found by a region get a fresh list, and the branch below strips the list from
          // lines that no region reaches any more.
          apply_cross_line_label_gaps(world, e, found->second);
        } else if (world.get<LineGapList>(e) != nullptr) {
          (void)world.remove<LineGapList>(e);
          mark_line_drawn_changed(world, e);
        }
      }
    }
    next = std::move(fresh_by_line);
  } else {
    lines.refresh(world);
    EntitySet targets = affected;
    for (const EntityId line : affected) {
      // Both the old and the new region are searched. The new one finds lines that need a gap, the
      // old one finds lines whose gap must close after the label has moved away.
      for (const auto* regions : std::array<const RegionMap*, 2>{&previous, &fresh_by_line}) {
        if (const auto found = regions->find(line); found != regions->end()) {
          for (const EntityId e : hits(lines, found->second)) targets.insert(e);
        }
      }
    }
    next = std::move(previous);
    // Affected entries are erased before the fresh ones go in, so a label that yields no region
    // this time leaves no outdated one behind.
    for (const EntityId line : affected) next.erase(line);
    for (const EntityId line : orphans) next.erase(line);
    for (const auto& [line, region] : fresh_by_line) next.insert_or_assign(line, region);
    // The rectangles are sorted before they are compared: the regions' order does not matter.
    std::vector<LabelRegion> all;
    all.reserve(next.size());
    for (const auto& [line, region] : next) all.push_back(region);
    // Each target's gaps are its own: the order they are visited in does not matter.
    for (const EntityId e : targets) {
      if (!lines.contains(e)) continue;
      if (all.empty()) {
        clear_gaps(world, e);
      } else {
        // Each target is given all regions, also those that did not move, because its list is
        // replaced as a whole. With only the fresh ones it would lose the gaps cut by labels at
        // rest.
        apply_cross_line_label_gaps(world, e, all);
      }
    }
  }
  world.insert_resource(LineLabelRegionCache{std::move(next)});
}

// Takes any handle edit from the preview, decides whether a pass is needed, runs it, and then
// copies the previewed transform onto the edited line's label text.
void LineLabelGapSystem::update(VoskWorld& world, varkel_core::preview::PreviewState& preview) {
  std::optional<EntityId> edited;
  std::optional<LabelDrag> drag;
  if (const auto* edit =
          preview.get_custom<varkel_core::components::handles::HandleEditPreview>("handle_edit_preview")) {
    edited = edit->entity;
    using varkel_plugin_line_element::handle_ids::LineHandle;
    using varkel_plugin_line_element::handle_ids::LineHandleKind;
    // Only the label handle moves the label itself. Other handle edits still protect the text's
    // previewed place through previewed_text.
    if (LineHandle::decode_kind(edit->handle) == LineHandleKind::Label) drag = LabelDrag{edit->entity, edit->point};
  }
  const auto worth_a_pass = [&] {
    const auto& dirty = world.dirty;
    // A running edit forces a pass even when nothing is marked, since its changes are held in the
    // preview. A pending label or a double-click marker does the same just by being present.
    if (edited || dirty.all_changed || !dirty.despawned.empty()) return true;
    bool waiting = false;
    world.each<components::PendingLineLabel>([&](EntityId, const components::PendingLineLabel&) { waiting = true; });
    world.each<LineDoubleClickMarker>([&](EntityId, const LineDoubleClickMarker&) { waiting = true; });
    return waiting || (!dirty.is_empty() && !dirty.entities_for_components(watched_types()).empty());
  };
  if (!worth_a_pass()) return;
  std::optional<EntityId> previewed_text;
  if (edited) {
    if (const auto* label = world.get<LineLabel>(*edited)) previewed_text = label->text_entity;
  }
  update_line_label_gaps_preserving_preview_text(world, previewed_text, drag, &lines_);
  if (!previewed_text) return;
  const auto previewed = preview.get_transform(*previewed_text);
  auto* own = world.get_mut<Transform>(*previewed_text);
  // The pass left this text where it was, so its stored Transform is brought to the previewed one
  // here. Comparing first avoids a mark in every update while the pointer rests.
  if (previewed && own != nullptr && !(*own == *previewed)) {
    *own = *previewed;
    world.dirty.mark_component_changed<Transform>(*previewed_text);
  }
}

}  // namespace varkel_plugin_line::label_gaps
