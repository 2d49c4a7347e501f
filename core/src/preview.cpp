/*
 * Holds the temporary state shown while a tool is in use: overlays, transform overrides, the
 * interactive stack, foreground entities and the cursor. Methods that alter what is drawn set
 * `dirty`; none of them here clears it. World transforms are resolved with the overrides taken
 * into account, without writing them to the world.
 */
#include <varkel_core/preview.hpp>

#include <algorithm>

namespace varkel_core::preview {

CursorStyle CursorStyle::custom(std::string name) {
  CursorStyle style(Custom);
  style.name_ = std::move(name);
  return style;
}

std::string_view CursorStyle::to_css() const {
  switch (kind_) {
    case Default: return "default";
    case Pointer: return "pointer";
    case Crosshair: return "crosshair";
    case Move: return "move";
    case Grab: return "grab";
    case Grabbing: return "grabbing";
    case EwResize: return "ew-resize";
    case NsResize: return "ns-resize";
    case NeswResize: return "nesw-resize";
    case NwseResize: return "nwse-resize";
    case Text: return "text";
    case NotAllowed: return "not-allowed";
    case Custom: return name_;
  }
  return "default";
}

// Ignores the order of the selection but not repeats. It relies on `entities` being stored sorted:
// a selection of 3, 1 matches a stored 1, 3, whereas a stored 3, 1 would never match.
bool SelectionFrameCache::matches_selection(std::span<const EntityId> selection) const {
  std::vector<EntityId> sorted(selection.begin(), selection.end());
  std::ranges::sort(sorted);
  return sorted == entities;
}

void PreviewState::set_cursor(CursorStyle style) {
  // A cursor change does not set `dirty`, unlike the other setters.
  if (style != cursor) cursor = std::move(style);
}

void PreviewState::add_overlay(OverlayPrimitive primitive) {
  overlays.push_back(std::move(primitive));
  dirty = true;
}

void PreviewState::clear_overlays() {
  overlays.clear();
  dirty = true;
}

std::optional<Transform> PreviewState::get_transform(EntityId entity) const {
  const auto it = transforms.find(entity);
  if (it == transforms.end()) return std::nullopt;
  return it->second;
}

void PreviewState::set_transform(EntityId entity, const Transform& transform) {
  transforms.insert_or_assign(entity, transform);
  dirty = true;
}

void PreviewState::clear_transform(EntityId entity) {
  transforms.erase(entity);
  dirty = true;
}

void PreviewState::clear_transforms() {
  transforms.clear();
  dirty = true;
}

void PreviewState::push_interactive(EntityId entity) {
  // An entity already on the stack keeps its position rather than moving to the top, so one pop is
  // enough to remove it.
  if (std::ranges::find(interactive_stack, entity) != interactive_stack.end()) return;
  interactive_stack.push_back(entity);
  dirty = true;
}

std::optional<EntityId> PreviewState::pop_interactive() {
  if (interactive_stack.empty()) return std::nullopt;
  const EntityId last = interactive_stack.back();
  interactive_stack.pop_back();
  dirty = true;
  return last;
}

void PreviewState::add_foreground_entity(EntityId entity) {
  // Only a real addition sets `dirty`; repeating an entity has no effect.
  if (foreground.insert(entity).second) dirty = true;
}

void PreviewState::remove_custom(std::string_view key) {
  if (const auto it = custom.find(key); it != custom.end()) custom.erase(it);
  // Set even when the key was not found.
  dirty = true;
}

std::optional<Transform> PreviewState::resolve_world_transform(const world::VoskWorld& world,
                                                               EntityId entity) const {
  // The overrides go in with the chain walk, and the Unresolved mode selects how a parent that
  // cannot be resolved is treated; the result is then optional.
  return world_transform::resolve_parent_chain(world, entity, &transforms,
                                               world_transform::UnresolvedParent::Unresolved);
}

void PreviewState::reset() {
  transforms.clear();
  overlays.clear();
  selection.clear();
  interactive_stack.clear();
  custom.clear();
  foreground.clear();
  cursor = CursorStyle::Default;
  dragging = false;
  dirty = true;
}

}  // namespace varkel_core::preview
