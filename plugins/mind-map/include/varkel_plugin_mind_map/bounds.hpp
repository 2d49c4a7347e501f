#pragma once
// How nodes are moved, resized and edited in place. Only roots and the nodes of manual maps
// move; a resize is folded into the font size and size, so no scale stays on a node; a node
// of a manual map dragged across its root takes its subtree to the other side; the label is
// edited through the text box's own editing.
#include <varkel_base/clock.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_text/inline_text.hpp>

namespace varkel_plugin_mind_map::bounds {

using varkel_core::Vec2;
using varkel_core::components::bounds_provider::BoundsProvider;
using varkel_core::components::bounds_provider::ComponentTypes;
using varkel_core::components::bounds_provider::InlineText;
using varkel_core::components::bounds_provider::KeyInput;
using varkel_core::components::bounds_provider::TransformGesture;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The label's plain text becomes the node's title (unmarked: the interactive commit carries it).
void sync_title_into_node(VoskWorld& world, EntityId node);

// The node's label, edited in place without drag selection; the node's title, body and the
// map's layout follow the edit.
class LabelText final : public varkel_plugin_text::inline_text::TextBoxInlineText {
 public:
  explicit LabelText(const varkel_base::clock::Clock& clock)
      : TextBoxInlineText(clock, components::kNodeType, {.drag_selection = false}) {}

  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
};

class MindMapNodeBoundsProvider final : public BoundsProvider {
 public:
  // The clock restarts the caret blink while a label is edited.
  explicit MindMapNodeBoundsProvider(const varkel_base::clock::Clock& clock) : text_(clock) {}

  // A root moves; a child only in a manual map whose root exists.
  [[nodiscard]] bool allow_translate(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool corner_only_resize() const override { return true; }
  [[nodiscard]] varkel_core::components::handles::HandleMode resize_handle_mode() const override {
    return varkel_core::components::handles::HandleMode::CornersOnly;
  }
  [[nodiscard]] std::optional<ComponentTypes> transform_snapshot_components(TransformGesture gesture) const override;
  // Resized: the scale goes into font size, width and height. Moved: a node of a manual map
  // that crossed its root flips its subtree to that side.
  void finish_transform(VoskWorld& world, EntityId entity, TransformGesture gesture) const override;
  [[nodiscard]] const InlineText* inline_text() const override { return &text_; }

 private:
  LabelText text_;
};

}  // namespace varkel_plugin_mind_map::bounds
