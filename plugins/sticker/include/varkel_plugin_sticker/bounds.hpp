#pragma once
// A sticky note's answers to the board: a hit area of the note with a small margin and the
// strip below it where its reaction badges sit, a selection frame that leaves room for that
// strip, corner-only resizing by dimensions (rectangle, box, text box and shadow follow at
// once) and in-place editing of its own text box, which privacy mode refuses on another
// user's note. A sticker stack answers for its whole card (the pad with its margins and the
// title band above it), resizes by dimensions without going below 32 and routes in-place
// editing to its title's text box.
#include <optional>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_sticker::bounds {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::components::bounds_provider::ResizeAxis;
using varkel_core::components::bounds_provider::SelectionBounds;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text::inline_text::TextBoxInlineText;

// Screen pixels of the reaction strip under a note that count as the note.
inline constexpr float kReactionStrip = 30.0f;

// The margin around a note of this size: 3 % of the shorter side, at least 4.
[[nodiscard]] float note_margin(float width, float height);

// The note's own text box; privacy mode refuses another user's note each request that
// starts an edit.
class StickerText final : public TextBoxInlineText {
 public:
  explicit StickerText(const varkel_base::clock::Clock& clock) : TextBoxInlineText(clock, components::kStickerType) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
};

class StickerBoundsProvider final : public BoundsProvider {
 public:
  // The clock restarts the caret blink while the note's text is edited.
  explicit StickerBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  // At zoom 1: the provider is not told the zoom here.
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  // The note with its margin and reaction strip, else the note stretched over its badges.
  [[nodiscard]] bool hit_test_geometry(const Transform& transform, const BoundingBox& local, const VoskWorld& world,
                                       EntityId entity, Vec2 point, float zoom) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  // 30 world units below the note.
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  // Below the note, the reaction strip at the size its row of badges is drawn at this zoom.
  [[nodiscard]] SelectionBounds selection_bounds_with_world(const Transform& transform, const BoundingBox& local,
                                                            const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  // Sizes below 1 become 1; the padding is the default one, whatever the record said. False
  // and nothing changed without a rectangle geometry.
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  // The whole "sticker" record before a handle resize, nothing before a move.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  StickerText text_;
};

// Where a stack's title text box sits for a note of w × h: its size and its top-left corner
// relative to the note's centre. The title ends at the note's top edge.
struct StackTitleLayout {
  float width = 0.0f;
  float height = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
};

// The stack's card around its local note box: 0.14 of the width on either side, 0.11 of the
// height above the title band of 0.3 of it, and 0.14 below the note.
[[nodiscard]] BoundingBox stack_card_bounds_from_note_bounds(const BoundingBox& note);
[[nodiscard]] StackTitleLayout stack_title_layout(float w, float h);
// The title the stack's link names while it lives, else none (no search of the children).
[[nodiscard]] std::optional<EntityId> find_stack_title_child(const VoskWorld& world, EntityId stack);
// A point measured from the top-left corner of the stack's note, in the title's own frame;
// none without a point or a StickerStack, or outside the title band.
[[nodiscard]] std::optional<Vec2> stack_title_click_local(const VoskWorld& world, EntityId stack,
                                                          std::optional<Vec2> local);

// The stack's title text box, reached through the stack: the requests with a point only when
// it lies in the title band, but editing asked for without a point edits the whole title.
// Nothing happens, and no key is used, while the stack has no title.
class StackTitleText final : public TextBoxInlineText {
 public:
  explicit StackTitleText(const varkel_base::clock::Clock& clock)
      : TextBoxInlineText(clock, components::kStickerStackType) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
  void update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void end_drag_selection(VoskWorld& world, EntityId entity) const override;
};

class StickerStackBoundsProvider final : public BoundsProvider {
 public:
  // The clock restarts the caret blink while the title is edited.
  explicit StickerStackBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  [[nodiscard]] BoundingBox world_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] bool hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const override;
  [[nodiscard]] Vec2 rotation_pivot(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds(const Transform& transform, const BoundingBox& local) const override;
  [[nodiscard]] SelectionBounds selection_bounds_with_world(const Transform& transform, const BoundingBox& local,
                                                            const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] bool uses_dimension_resize() const override { return true; }
  [[nodiscard]] bool uses_dimension_resize_axis(ResizeAxis /*axis*/) const override { return true; }
  // The note's size, at least 32 × 32; the title moves and its text scales with it. False and
  // nothing changed without a StickerStack.
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override;
  bool apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world, EntityId entity) const override;
  bool apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis axis, VoskWorld& world,
                                   EntityId entity) const override;
  // The whole "sticker-stack" record before a handle resize, nothing before a move.
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  StackTitleText text_;
};

}  // namespace varkel_plugin_sticker::bounds
