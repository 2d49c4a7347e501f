/*
 * Keeps the frames on a board, their borders and titles, and the elements lying in them in step
 * with the world, once per `update`. An update turns the dirty marks into a list of frames to
 * redraw, refreshes their border and title, and then judges which elements belong to which frame.
 * Membership is stored on the element as FrameContent plus Follower, and mostly rests on more than
 * half of its area lying in the frame. Between passes the system keeps the last frame rectangles,
 * an index of element boxes and the ids whose index entry is stale, so that a small change
 * re-judges few elements.
 */
#include <varkel_plugin_frame/system.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <varkel_core/component_type.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_frame/factory.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_frame::system {
namespace {

using components::Frame;
using components::FrameContent;
using components::FrameTitleLink;
using varkel_core::component_type::key_of;
using varkel_core::components::FixedScreenSize;
using varkel_core::components::Follower;
using varkel_core::components::GroupMember;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::PreviewParentOnly;
using varkel_core::components::runtime_resources::CameraZoom;
using varkel_plugin_line_element::binding::LineBinding;
using varkel_plugin_line_element::components::LineElementNoSelection;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_text::components::TextBoxContent;
using varkel_plugin_text::text_box::TextResizeMode;

// Floor for scales and zoom used as divisors, so that a collapsed frame or a zero zoom gives a
// large finite title scale and no division by zero.
constexpr float kMinScale = 0.0001f;

// A world without the zoom resource counts as zoom 1.
float camera_zoom(const VoskWorld& world) {
  const auto* zoom = world.resource<CameraZoom>();
  return zoom != nullptr ? zoom->value : 1.0f;
}

// The overlap test compares plain min and max values, so position, scale and rotation have to be
// folded in here.
BoundingBox world_rect(const BoundingBox& local, const Transform& transform) {
  return local.to_world_rotated(transform.position, transform.scale, transform.rotation);
}

// Frames never belong to frames, titles belong to their frame and children follow their parent.
bool judged(const VoskWorld& world, EntityId entity) {
  // The box and transform checks are a precondition for `decide` and `refresh_index`, which
  // dereference both without testing.
  return world.get<BoundingBox>(entity) != nullptr && world.get<Transform>(entity) != nullptr &&
         world.get<Frame>(entity) == nullptr && world.get<FrameTitleLink>(entity) == nullptr &&
         world.get<Parent>(entity) == nullptr;
}

// The stored id is returned as it stands and may name a frame that is gone.
// `best_frame_for_entity` then does not find it among the frames and judges by overlap alone.
std::optional<EntityId> frame_of(const VoskWorld& world, EntityId entity) {
  const auto* content = world.get<FrameContent>(entity);
  return content != nullptr ? std::optional(content->frame) : std::nullopt;
}

// The frame the element belongs to after this pass.
std::optional<EntityId> decide(const VoskWorld& world, EntityId entity, std::span<const FrameRect> frames) {
  // No frame here means that an element grouped while inside a frame is released from it.
  if (world.get<GroupMember>(entity) != nullptr) return std::nullopt;
  // A line whose two ends lie in the same frame belongs to that frame, even when its own box lies
  // mostly outside. With one end free, or the ends in different frames, it is judged by its box
  // like the rest.
  if (const auto* binding = world.get<LineBinding>(entity); binding != nullptr && binding->start && binding->end) {
    const auto start = frame_for_entity(world, binding->start->target, frames);
    const auto end = frame_for_entity(world, binding->end->target, frames);
    if (start && end && *start == *end) return start;
  }
  return best_frame_for_entity(*world.get<BoundingBox>(entity), *world.get<Transform>(entity), frames,
                               frame_of(world, entity));
}

// Both components are written together: FrameContent records the membership and Follower names the
// same frame as the entity to follow.
void join(VoskWorld& world, EntityId entity, EntityId frame) {
  world.put(entity, FrameContent{frame});
  world.dirty.mark_component_changed<FrameContent>(entity);
  world.put(entity, Follower{frame});
}

// Reached only for elements that hold FrameContent, so a Follower on an element that was in no
// frame is left alone.
void release(VoskWorld& world, EntityId entity) {
  if (world.get<FrameContent>(entity) != nullptr) {
    (void)world.remove<FrameContent>(entity);
    world.dirty.mark_component_changed<FrameContent>(entity);
  }
  if (world.get<Follower>(entity) != nullptr) {
    (void)world.remove<Follower>(entity);
    world.dirty.mark_component_changed<Follower>(entity);
  }
}

// With no frame left, the elements that still name a frame gone from the board go free.
void release_orphans(VoskWorld& world) {
  // Collected first, because `release` removes the very component that `each` is walking over.
  std::vector<EntityId> orphans;
  world.each<FrameContent>([&](EntityId entity, const FrameContent& content) {
    // The test is on the Frame component alone, so members of a frame that still exists but has no
    // box or transform keep their link.
    if (world.get<Frame>(content.frame) == nullptr) orphans.push_back(entity);
  });
  for (const EntityId entity : orphans) release(world, entity);
}

// Makes the title a child of the frame, at its top left corner, and undoes the frame's scale and
// the camera zoom so that the strip keeps its size on screen. A frame without a transform counts
// as scale 1.
void place_title(VoskWorld& world, EntityId title, EntityId frame, float w, float h, const Transform* frame_transform,
                 float zoom) {
  const float sx = frame_transform != nullptr ? std::max(frame_transform->scale.x, kMinScale) : 1.0f;
  const float sy_raw = frame_transform != nullptr ? frame_transform->scale.y : 1.0f;
  const float sy = std::max(sy_raw, kMinScale);
  // The stored title id may name a title already gone, which has nothing to place.
  (void)world.insert(title, Parent{frame});
  if (world.get<FixedScreenSize>(title) == nullptr) (void)world.insert(title, FixedScreenSize{});
  if (world.get<PreviewParentOnly>(title) == nullptr) (void)world.insert(title, PreviewParentOnly{});
  if (auto* transform = world.get_mut<Transform>(title)) {
    // The frame's box is taken as centred on its origin, so (-w/2, -h/2) is the top left corner.
    // With a scale above the floor, sy_raw / sy is 1 and the title sits kTitleStrip / zoom higher:
    // half a strip at zoom 2.
    transform->position = {-w / 2.0f, -h / 2.0f + sy_raw * (-factory::kTitleStrip / (sy * zoom))};
    // For a frame 100 wide at scale 2 and zoom 4 the title's scale is 1/8 and its box is 800 wide.
    // 800 times 1/8 is 100 again, so the strip spans the frame exactly.
    transform->scale = {1.0f / (sx * zoom), 1.0f / (sy * zoom)};
  }
  if (auto* box = world.get_mut<BoundingBox>(title)) *box = BoundingBox{{0.0f, 0.0f}, {w * sx * zoom, factory::kTitleStrip}};
}

// Writes only what differs, so that an unchanged title is not laid out again.
void style_title(VoskWorld& world, EntityId title, const Frame& frame, float strip_width) {
  auto* box = world.get_mut<TextBoxContent>(title);
  if (box == nullptr) return;
  // Remembered so that the title is marked changed only when this call raises the flag, not when a
  // layout was already waiting.
  const bool was_dirty = box->needsLayout;
  // Half a unit of slack keeps tiny zoom steps from causing a layout: 300 to 300.4 leaves the
  // stored width at 300.
  if (std::fabs(box->width - strip_width) > 0.5f) {
    box->width = strip_width;
    box->needsLayout = true;
  }
  if (box->resizeMode != TextResizeMode::FixedFont) {
    box->resizeMode = TextResizeMode::FixedFont;
    box->needsLayout = true;
  }
  if (std::fabs(box->baseFontSize - factory::kTitleFontSize) > 0.01f) {
    // Minimum and maximum are set to the same value as the size itself, which leaves no range for
    // the font to be fitted in.
    box->baseFontSize = box->fontSize = box->minFontSize = box->maxFontSize = factory::kTitleFontSize;
    box->needsLayout = true;
  }
  // Written on each call and without asking for a layout, unlike the other fields.
  box->height = factory::kTitleStrip;
  if (!box->overflowClip || !box->singleLine) {
    box->overflowClip = box->singleLine = true;
    box->needsLayout = true;
  }
  if (box->color != frame.title_color) {
    box->color = frame.title_color;
    box->needsLayout = true;
  }
  // A fill with alpha 0 becomes no background at all, so that it compares equal to a title that
  // never had one.
  const std::optional<Rgba> wanted =
      frame.title_fill_color[3] > 0.0f ? std::optional(frame.title_fill_color) : std::nullopt;
  // The style at position 0 stands for the whole title, because the background is written over the
  // full text at once.
  if (box->content.get_style_at_position(0).bgColor != wanted) {
    box->content.set_bg_color_in_range(0, box->content.to_plain_text().size(), wanted);
    box->needsLayout = true;
  }
  if (box->fillColor) {
    box->fillColor.reset();
    box->needsLayout = true;
  }
  if (!was_dirty && box->needsLayout) world.dirty.mark_component_changed<TextBoxContent>(title);
}

// The title's edit waits in the debounced commits: their flush commits it on the frame through
// the factory's linked-child values, from the title as committed.
bool commit_pending(const VoskWorld& world, EntityId title) {
  const auto* debounced = world.resource<varkel_core::world_commit::DebouncedComponentCommits>();
  return debounced != nullptr &&
         std::ranges::any_of(debounced->pending, [&](const auto& entry) { return entry.first == title; });
}

// A committed edit that no linked-child hook took nor will take: the frame's title, as one
// undoable change.
void commit_title_edit(VoskWorld& world, EntityId title, EntityId frame) {
  auto* box = world.get_mut<TextBoxContent>(title);
  // While a debounced commit for the title is waiting the flag stays set, so a later refresh can
  // still take the edit up.
  if (box == nullptr || !box->hostContentChanged || commit_pending(world, title)) return;
  // Cleared before the texts are compared, so an edit that ends in the same title is used up
  // without an undo step.
  box->hostContentChanged = false;
  std::string text = box->content.to_plain_text();
  const auto* current = world.get<Frame>(frame);
  if (current == nullptr || current->title == text) return;
  const factory::FrameComponentFactory records;
  // Has to be taken before the title is written, since it becomes the inverse command.
  auto before = records.to_value(world, frame);
  world.get_mut<Frame>(frame)->title = std::move(text);
  world.dirty.mark_component_changed<Frame>(frame);
  auto after = records.to_value(world, frame);
  if (!before || !after || *before == *after) return;
  namespace world_command = varkel_core::world_command;
  using world_command::SetComponent;
  using world_command::WorldCommand;
  // Each direction is a list with one SetComponent holding the frame's full value, so undo puts
  // back the whole record and not just the title.
  varkel_core::world_commit::append_world_commit_action(
      world, varkel_base::json::Json{
                 {"forward", {world_command::to_json(WorldCommand{SetComponent{frame, std::move(*after)}})}},
                 {"inverse", {world_command::to_json(WorldCommand{SetComponent{frame, std::move(*before)}})}}});
}

}  // namespace

// Share of the element's area that lies in the frame, so the order of the arguments matters. An
// element 10 × 10 with a strip of 6 × 10 inside gives 60 / 100 = 0.6, however large the frame is.
float overlap_ratio(const BoundingBox& element, const BoundingBox& frame) {
  const float w = std::min(element.max.x, frame.max.x) - std::max(element.min.x, frame.min.x);
  const float h = std::min(element.max.y, frame.max.y) - std::max(element.min.y, frame.min.y);
  // Boxes that only touch give 0, and so does an element without width or height, such as a level
  // line. Written as a negation so that NaN ends here as well.
  if (!(w > 0.0f) || !(h > 0.0f)) return 0.0f;
  const float area = std::max(element.max.y - element.min.y, 0.0f) * std::max(element.max.x - element.min.x, 0.0f);
  if (!(area > 0.0f)) return 0.0f;
  return w * h / area;
}

// The current frame keeps the element while it covers more than half of it, even if another covers
// more: 0.6 in the current frame beats 0.9 in a second one. This stops elements from jumping
// between overlapping frames.
std::optional<EntityId> best_frame_for_entity(const BoundingBox& local, const Transform& transform,
                                              std::span<const FrameRect> frames, std::optional<EntityId> current) {
  const BoundingBox rect = world_rect(local, transform);
  if (current) {
    const auto it = std::ranges::find(frames, *current, &FrameRect::frame);
    if (it != frames.end() && overlap_ratio(rect, it->rect) > 0.5f) return current;
  }
  std::optional<EntityId> best;
  // Starting at 0.5 with a strict comparison means that exactly half is not enough, and that of
  // two equal frames the earlier in the list wins.
  float best_ratio = 0.5f;
  for (const FrameRect& frame : frames) {
    const float ratio = overlap_ratio(rect, frame.rect);
    if (ratio > best_ratio) {
      best = frame.frame;
      best_ratio = ratio;
    }
  }
  return best;
}

std::optional<EntityId> frame_for_entity(const VoskWorld& world, EntityId entity, std::span<const FrameRect> frames) {
  const auto* box = world.get<BoundingBox>(entity);
  const auto* transform = world.get<Transform>(entity);
  // The target of a line end may lack a box or transform, and then lies in no frame.
  if (box == nullptr || transform == nullptr) return std::nullopt;
  return best_frame_for_entity(*box, *transform, frames, frame_of(world, entity));
}

// The border is a closed polyline on the frame entity itself. An existing one is restyled in
// place, keeping its other fields, while `shape_outline` and LocalZ are set only when the line is
// first made.
void update_frame_stroke(VoskWorld& world, EntityId frame, const Rgba& color, LineElementPattern pattern, float width,
                         float height, float stroke_width) {
  const auto restyle = [&](PolylineGeometry& line) {
    line.points = components::rect_stroke_points(width, height);
    line.color = color;
    line.thickness = stroke_width;
    line.pattern = pattern;
    line.dash_length = varkel_plugin_line_element::components::dash_length_for(pattern, stroke_width);
    line.closed = true;
  };
  if (auto* line = world.get_mut<PolylineGeometry>(frame)) {
    restyle(*line);
  } else {
    PolylineGeometry made;
    made.shape_outline = true;
    restyle(made);
    world.put(frame, std::move(made));
    world.put(frame, LocalZ{1});
  }
  world.put(frame, LineElementNoSelection{});
}

void FrameSystem::refresh_frame(VoskWorld& world, EntityId entity, float zoom) const {
  const auto* found = world.get<Frame>(entity);
  const auto* box = world.get<BoundingBox>(entity);
  if (found == nullptr || box == nullptr) return;
  // A copy, because the calls below add, remove and write components and a pointer into the
  // storage might not survive that. For the same reason the transform is looked up again for the
  // title.
  const Frame frame = *found;
  const float w = box->max.x - box->min.x, h = box->max.y - box->min.y;
  const auto* transform = world.get<Transform>(entity);
  const float sx = transform != nullptr ? std::max(transform->scale.x, kMinScale) : 1.0f;

  if (world.get<varkel_plugin_shape_element::components::Stroke>(entity) != nullptr) {
    (void)world.remove<varkel_plugin_shape_element::components::Stroke>(entity);
  }
  update_frame_stroke(world, entity, frame.stroke_color, frame.stroke_pattern, w, h, frame.stroke_width);
  world.dirty.mark_component_changed<PolylineGeometry>(entity);

  if (!frame.title_entity) return;
  const EntityId title = *frame.title_entity;
  place_title(world, title, entity, w, h, world.get<Transform>(entity), zoom);
  // The same width that `place_title` gives the title's box: 400 wide at scale 1 and zoom 0.5
  // makes 200.
  style_title(world, title, frame, w * sx * zoom);
  // The linked-child hooks consume the editor's flag; what they left is committed here.
  commit_title_edit(world, title, entity);
}

bool FrameSystem::needs_full_pass(const VoskWorld& world) const {
  if (!judged_once_ || world.dirty.all_changed) return true;
  // Members of a vanished frame carry no mark of their own, so they are found by judging
  // everything. This reads the rectangles of the last pass and must run before `update_membership`
  // replaces them.
  return std::ranges::any_of(world.dirty.despawned, [&](EntityId gone) { return frame_rects_.contains(gone); });
}

// Rebuilds the index from scratch and, when `judged_out` is given, also lists the elements, which
// saves a full pass a second walk over the world.
void FrameSystem::index_all(VoskWorld& world, std::vector<EntityId>* judged_out) {
  std::vector<std::pair<EntityId, BoundingBox>> boxes;
  world.each<BoundingBox, Transform>([&](EntityId entity, const BoundingBox& box, const Transform& transform) {
    if (!judged(world, entity)) return;
    if (judged_out != nullptr) judged_out->push_back(entity);
    boxes.emplace_back(entity, world_rect(box, transform));
  });
  elements_.assign(boxes);
  stale_.clear();
}

// Most passes query nothing (no frame moved): the index catches up only when asked, and is
// rebuilt in one pass when much of it moved.
void FrameSystem::refresh_index(VoskWorld& world) {
  if (stale_.empty()) return;
  // With 100 indexed elements, 26 stale ones lead to a rebuild and 25 are updated one by one.
  if (stale_.size() > elements_.size() / 4) {
    index_all(world, nullptr);
    return;
  }
  for (const EntityId entity : stale_) {
    // Asked again at this point, since a stale id may since have been despawned, grouped under a
    // parent or turned into a frame.
    if (judged(world, entity)) {
      elements_.insert(entity, world_rect(*world.get<BoundingBox>(entity), *world.get<Transform>(entity)));
    } else {
      elements_.remove(entity);
    }
  }
  stale_.clear();
}

void FrameSystem::judged_since_last_pass(VoskWorld& world, std::span<const FrameRect> frames, EntitySet& out) {
  // These are the components that membership is worked out from. A new input to `decide` has to be
  // added here, or a change to it goes unnoticed.
  out = world.dirty.entities_for_components({key_of<Transform>(), key_of<BoundingBox>(), key_of<LineBinding>(),
                                             key_of<GroupMember>(), key_of<Parent>(), key_of<FrameContent>()});
  out.insert(world.dirty.created.begin(), world.dirty.created.end());
  // Noted before any query below, which would otherwise search old boxes. Ids pile up over the
  // passes until a query needs the index.
  stale_.insert(out.begin(), out.end());
  stale_.insert(world.dirty.despawned.begin(), world.dirty.despawned.end());
  const auto covered = [&](const BoundingBox& r) {
    refresh_index(world);
    for (const EntityId entity : elements_.query_aabb(r.min.x, r.min.y, r.max.x, r.max.y)) out.insert(entity);
  };
  for (const FrameRect& frame : frames) {
    const auto before = frame_rects_.find(frame.frame);
    // A frame whose rectangle is unchanged can neither gain nor lose an element that did not
    // change itself.
    if (before != frame_rects_.end() && before->second == frame.rect) continue;
    covered(frame.rect);
    // The old rectangle finds the elements left behind: when a frame moves from 0–100 to 50–150,
    // one at 10–20 lies only under the old place.
    if (before != frame_rects_.end()) covered(before->second);
  }
  if (out.empty()) return;
  // A connector follows the frame of its two ends.
  std::vector<EntityId> connectors;
  world.each<LineBinding>([&](EntityId connector, const LineBinding& binding) {
    if ((binding.start && out.contains(binding.start->target)) || (binding.end && out.contains(binding.end->target))) {
      connectors.push_back(connector);
    }
  });
  out.insert(connectors.begin(), connectors.end());
}

void FrameSystem::update_membership(VoskWorld& world) {
  std::vector<FrameRect> frames;
  world.each<Frame, BoundingBox, Transform>(
      [&](EntityId entity, const Frame&, const BoundingBox& box, const Transform& transform) {
        frames.push_back({entity, world_rect(box, transform)});
      });
  // Settled before `frame_rects_` is refilled below, since both this test and the partial pass
  // compare against the last pass.
  const bool full = needs_full_pass(world);
  std::vector<EntityId> candidates;
  if (full) {
    index_all(world, &candidates);
  } else {
    EntitySet touched;
    judged_since_last_pass(world, frames, touched);
    candidates.assign(touched.begin(), touched.end());
    // Gives the changes a fixed order by id, whatever order the set yields.
    std::ranges::sort(candidates);
    // The touched set also holds frames, titles and despawned ids, which `decide` must not be
    // given.
    std::erase_if(candidates, [&](EntityId entity) { return !judged(world, entity); });
  }
  judged_once_ = true;
  frame_rects_.clear();
  for (const FrameRect& frame : frames) frame_rects_.emplace(frame.frame, frame.rect);

  if (frames.empty()) {
    release_orphans(world);
    return;
  }
  // All decisions are made before any is written. `decide` reads the stored frame of a line's
  // targets, so writing as it goes would make the result depend on the order.
  std::vector<std::pair<EntityId, std::optional<EntityId>>> changes;
  for (const EntityId entity : candidates) {
    const auto next = decide(world, entity, frames);
    if (next != frame_of(world, entity)) changes.emplace_back(entity, next);
  }
  for (const auto& [entity, frame] : changes) {
    if (frame) {
      join(world, entity, *frame);
    } else {
      release(world, entity);
    }
  }
}

void FrameSystem::update(VoskWorld& world, PreviewState& /*preview*/) {
  std::vector<EntityId> refresh;
  // A title's text or box counts too: the FrameTitleLink leads from the title back to the frame
  // that has to be refreshed.
  const auto changed = world.dirty.entities_for_components(
      {key_of<Frame>(), key_of<BoundingBox>(), key_of<TextBoxContent>()});
  for (const EntityId entity : changed) {
    if (world.get<Frame>(entity) != nullptr) refresh.push_back(entity);
    if (const auto* link = world.get<FrameTitleLink>(entity); link != nullptr && world.get<Frame>(link->frame)) {
      refresh.push_back(link->frame);
    }
  }
  std::ranges::stable_sort(refresh);
  const auto [first, last] = std::ranges::unique(refresh);
  refresh.erase(first, last);
  // A linear search, because the frames appended below break the sort order.
  const auto listed = [&](EntityId frame) { return std::ranges::find(refresh, frame) != refresh.end(); };

  const float zoom = camera_zoom(world);
  // The stored zoom moves only when the threshold is passed, so slow drift adds up: from 1.0, a
  // step to 1.00006 is skipped and the next to 1.00012 refreshes all frames.
  const bool zoomed = std::fabs(zoom - last_zoom_) > 0.0001f;
  if (zoomed) last_zoom_ = zoom;
  std::vector<EntityId> frames;
  world.each<Frame>([&](EntityId entity, const Frame&) { frames.push_back(entity); });
  for (const EntityId frame : frames) {
    if (zoomed && !listed(frame)) refresh.push_back(frame);
  }
  for (const EntityId frame : frames) {
    // `insert` succeeds only the first time a frame is seen, so the title is ensured once per
    // frame and not on each pass.
    if (!known_frames_.insert(frame).second) continue;
    if (factory::ensure_title_entity(world, frame) && !listed(frame)) refresh.push_back(frame);
  }
  // A frame that went away is no longer known: its id may come back as another entity.
  for (const EntityId gone : world.dirty.despawned) known_frames_.erase(gone);

  // Fixed before the refresh, so the Frame mark that a committed title edit sets there does not
  // start a membership pass by itself.
  const bool membership =
      world.dirty.all_changed || !world.dirty.despawned.empty() ||
      !world.dirty
           .entities_for_components({key_of<Frame>(), key_of<Transform>(), key_of<BoundingBox>(), key_of<LineBinding>()})
           .empty();
  if (refresh.empty() && !membership) return;

  const float layout_zoom = std::max(zoom, kMinScale);
  for (const EntityId frame : refresh) refresh_frame(world, frame, layout_zoom);
  if (membership) update_membership(world);
}

}  // namespace varkel_plugin_frame::system
