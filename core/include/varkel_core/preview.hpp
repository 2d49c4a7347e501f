#pragma once
// What a board shows that is not yet in the world while a user drags, draws or edits in
// place: overlay primitives, preview placements, the cursor, the in-place editing stack
// and the tools' own transient state. Nothing here is stored or sent to other users.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/handles.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_transform.hpp>

namespace varkel_core::preview {

using components::BoundingBox;
using components::Transform;
using entity::EntityId;

// Red, green, blue, alpha in 0..1.
using Colour = std::array<float, 4>;

// ---- overlay primitives: the editing overlay's drawing, one kind per alternative ----
//
// The alternative's index is the kind's one-byte number, so the order below is fixed.
// "Screen" coordinates are view pixels with y downward, "world" coordinates are board
// units; widths and radii marked px are screen pixels. A rectangle is its minimum corner
// (x0, y0) and its maximum corner (x1, y1).

// 0: a solid outline in screen pixels (the marquee).
struct ScreenRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
// 1: a dashed path in screen pixels (the lasso).
struct ScreenPolyline {
  std::vector<Vec2> points;
  friend bool operator==(const ScreenPolyline&, const ScreenPolyline&) = default;
};
// 2: an outline in world units.
struct WorldRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  friend bool operator==(const WorldRect&, const WorldRect&) = default;
};
// 3: a dashed outline in screen pixels.
struct DashedScreenRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  friend bool operator==(const DashedScreenRect&, const DashedScreenRect&) = default;
};
// 4: a highlighted segment in world units, drawn below the other chrome.
struct HighlightLine {
  Vec2 start, end;
  friend bool operator==(const HighlightLine&, const HighlightLine&) = default;
};
// 5: a highlighted area in world units, drawn below the other chrome.
struct HighlightRect {
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  friend bool operator==(const HighlightRect&, const HighlightRect&) = default;
};

using components::handles::HandleMode;

// 6: the frame around the selection with its handles; the world rectangle is the frame
// unrotated, turned by rotation about its centre.
struct SelectionBox {
  HandleMode handle_mode = HandleMode::CornersAndEdges;
  bool rotation_handle = false;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float rotation = 0.0f;
  std::optional<Vec2> pivot;
  friend bool operator==(const SelectionBox&, const SelectionBox&) = default;
};
// 7: a snap or distribution guide in world units.
struct GuideLine {
  Vec2 start, end;
  Colour colour{};
  friend bool operator==(const GuideLine&, const GuideLine&) = default;
};
// 8 and 9: reserved kinds. They carry data for whoever produces them, which the overlay
// neither reads nor draws, and they hold their numbers so that the kinds after them keep
// theirs.
struct ReservedWords {
  std::array<std::uint32_t, 3> words{};
  friend bool operator==(const ReservedWords&, const ReservedWords&) = default;
};
struct ReservedFlaggedWords {
  bool flag = false;
  std::array<std::uint32_t, 2> words{};
  friend bool operator==(const ReservedFlaggedWords&, const ReservedFlaggedWords&) = default;
};
// 10: the outline of an entity's world bounds.
struct EntityOutline {
  EntityId entity;
  friend bool operator==(const EntityOutline&, const EntityOutline&) = default;
};
// 11: a rectangle outline in world units turned about its centre.
struct RotatedRect {
  float rotation = 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  friend bool operator==(const RotatedRect&, const RotatedRect&) = default;
};
// 12: a circle with a transparent inside.
struct Ring {
  float radius = 0.0f;        // px
  float border_width = 0.0f;  // px
  Vec2 center;                // world
  Colour colour{};
  friend bool operator==(const Ring&, const Ring&) = default;
};
// 13: one line of a given width and colour.
struct StyledLine {
  float width = 0.0f;  // px
  Vec2 start, end;     // world
  Colour colour{};
  friend bool operator==(const StyledLine&, const StyledLine&) = default;
};
// 14: a dashed rectangle outline in world units turned about its centre.
struct DashedRotatedRect {
  float rotation = 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  friend bool operator==(const DashedRotatedRect&, const DashedRotatedRect&) = default;
};
// 15: a filled circle with a border.
struct Dot {
  float radius = 0.0f;        // px
  float border_width = 0.0f;  // px
  Vec2 center;                // world
  Colour fill{};
  Colour border{};
  friend bool operator==(const Dot&, const Dot&) = default;
};

using OverlayPrimitive =
    std::variant<ScreenRect, ScreenPolyline, WorldRect, DashedScreenRect, HighlightLine, HighlightRect, SelectionBox,
                 GuideLine, ReservedWords, ReservedFlaggedWords, EntityOutline, RotatedRect, Ring, StyledLine,
                 DashedRotatedRect, Dot>;

// ---- cursor ----

class CursorStyle {
 public:
  enum Kind : std::uint8_t {
    Default,
    Pointer,
    Crosshair,
    Move,
    Grab,
    Grabbing,
    EwResize,
    NsResize,
    NeswResize,
    NwseResize,
    Text,
    NotAllowed,
    Custom,
  };

  // Implicit, so that a kind reads as its style: set_cursor(CursorStyle::Move).
  constexpr CursorStyle(Kind kind = Default) : kind_(kind) {}
  // A cursor named by the caller; its CSS name is the name itself.
  [[nodiscard]] static CursorStyle custom(std::string name);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The CSS cursor keyword.
  [[nodiscard]] std::string_view to_css() const;

  // Same kind and, for Custom, the same name byte for byte.
  friend bool operator==(const CursorStyle&, const CursorStyle&) = default;

 private:
  Kind kind_ = Default;
  std::string name_;  // Custom only
};

// ---- records the core keeps in custom entries ----

// The frame of a multi-selection as it stood when the last transform ended, so that a
// rotated group of elements keeps its rotated frame.
struct SelectionFrameCache {
  // Ascending by their 64-bit form.
  std::vector<EntityId> entities;
  BoundingBox bounds;
  float rotation = 0.0f;

  // The cache applies only while the selection, sorted the same way, equals entities.
  [[nodiscard]] bool matches_selection(std::span<const EntityId> selection) const;
};

// Keys of the custom entries the core defines.
inline constexpr std::string_view kSelectFrameCacheKey = "select.frame_cache";
inline constexpr std::string_view kSelectStateKey = "select.state";
inline constexpr std::string_view kSelectDragTextureReadyKey = "select.drag_texture_ready";
inline constexpr std::string_view kHandleEditPreviewKey = "handle_edit_preview";

// ---- the preview ----

// Every change that a frame must show sets dirty; the frame builder clears it. The
// operations say which changes are silent.
struct PreviewState {
  // Drawn in list order above the board.
  std::vector<OverlayPrimitive> overlays;
  // The current selection in the order it was made (kept by the host and the select tool).
  std::vector<EntityId> selection;
  // Entities in in-place editing, innermost last, each at most once.
  std::vector<EntityId> interactive_stack;
  CursorStyle cursor;
  // Placements shown instead of the stored Transform while a drag or resize runs.
  world_transform::TransformOverrides transforms;
  // Tools' and plugins' own transient state, each value remembered with its type.
  std::map<std::string, std::any, std::less<>> custom;
  // Entities drawn above everything else, with their descendants.
  boost::unordered_flat_set<EntityId, std::hash<EntityId>> foreground;
  // A move, resize or rotation of the selection is in progress: the one transform flag,
  // set by the select tool for the length of the gesture and read by whatever asks whether
  // a drag is under way.
  bool dragging = false;
  bool dirty = false;

  // Stores style only when it differs from the current one; never touches dirty.
  void set_cursor(CursorStyle style);
  void add_overlay(OverlayPrimitive primitive);
  void clear_overlays();
  [[nodiscard]] std::optional<Transform> get_transform(EntityId entity) const;
  void set_transform(EntityId entity, const Transform& transform);
  // Sets dirty also when the entity had no preview transform.
  void clear_transform(EntityId entity);
  void clear_transforms();
  // Nothing (and no dirty) when the entity is anywhere on the stack already.
  void push_interactive(EntityId entity);
  // Sets dirty only when an entity was removed.
  std::optional<EntityId> pop_interactive();
  // Sets dirty only when the entity was new to the set.
  void add_foreground_entity(EntityId entity);

  // None when the key is absent or holds a value of another type.
  template <class T>
  [[nodiscard]] const T* get_custom(std::string_view key) const {
    const auto it = custom.find(key);
    return it == custom.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  // Replaces whatever the key held, of any type.
  template <class T>
  void set_custom(std::string_view key, T value) {
    set_custom_silent(key, std::move(value));
    dirty = true;
  }
  // For state the frame does not show, or that is written on every pointer move and must
  // not force a redraw by itself.
  template <class T>
  void set_custom_silent(std::string_view key, T value) {
    custom.insert_or_assign(std::string(key), std::any(std::move(value)));
  }
  // Sets dirty also when the key was absent.
  void remove_custom(std::string_view key);

  // The entity's world placement with preview transforms taken first at every level; a
  // parent without any placement (or gone, or closing a cycle) leaves the child none.
  [[nodiscard]] std::optional<Transform> resolve_world_transform(const world::VoskWorld& world,
                                                                 EntityId entity) const;

  // Back to empty when the active tool changes; dirty so that the next frame shows it.
  void reset();
};

}  // namespace varkel_core::preview
