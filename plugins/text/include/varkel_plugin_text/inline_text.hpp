#pragma once
// In-place editing of a text box: entering and leaving, pointer requests, keys, and, where
// the element takes them, the host's text and the shared document's structural positions.
// Every hook acts on the text box of the entity it is given and does nothing, or answers
// false or none, for an entity without one. An element kind whose text box edits
// differently derives from TextBoxInlineText and overrides only the hooks that differ.
#include <string>
#include <string_view>

#include <varkel_base/clock.hpp>
#include <varkel_core/components/inline_text.hpp>

namespace varkel_plugin_text::inline_text {

using varkel_core::components::inline_text::InlineText;
using varkel_core::components::inline_text::KeyInput;
using varkel_core::entity::EntityId;
using varkel_core::Vec2;
using varkel_core::world::VoskWorld;

// The requests a text box takes beyond entering, leaving, double clicks and keys; the
// others it answers as an element that is not edited in place.
struct TextBoxReach {
  // Pointer drags select text.
  bool drag_selection = true;
  // The host's seeded edits and inserted text, the selected text and the caret's boundary.
  bool host_text = false;
  // The document's text authority reads the text and places the selection.
  bool document_text = false;
};

class TextBoxInlineText : public InlineText {
 public:
  // The clock restarts the caret blink on caret activity; commit_component is the record
  // committed when editing ends.
  TextBoxInlineText(const varkel_base::clock::Clock& clock, std::string_view commit_component, TextBoxReach reach = {})
      : clock_(clock), commit_component_(commit_component), reach_(reach) {}

  [[nodiscard]] std::optional<std::string> commit_component() const override { return commit_component_; }
  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const override;
  void handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                           std::optional<Vec2> world_point) const override;
  void exit_interactive(VoskWorld& world, EntityId entity) const override;
  bool handle_key_input(VoskWorld& world, EntityId entity, const KeyInput& key) const override;
  [[nodiscard]] bool caret_at_text_boundary(const VoskWorld& world, EntityId entity,
                                            std::string_view arrow) const override;
  bool begin_edit_seeded(VoskWorld& world, EntityId entity, std::optional<std::string> seed) const override;
  [[nodiscard]] std::optional<std::string> editing_selected_text(const VoskWorld& world,
                                                                 EntityId entity) const override;
  [[nodiscard]] std::optional<varkel_core::text::CanonicalTextEditContext> canonical_text_edit_context(
      const VoskWorld& world, EntityId entity) const override;
  bool set_canonical_text_selection(VoskWorld& world, EntityId entity, varkel_core::text::TextPoint anchor,
                                    varkel_core::text::TextPoint focus) const override;
  bool insert_text(VoskWorld& world, EntityId entity, std::string_view text) const override;
  void start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void update_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const override;
  void end_drag_selection(VoskWorld& world, EntityId entity) const override;

 private:
  const varkel_base::clock::Clock& clock_;
  std::string commit_component_;
  TextBoxReach reach_;
};

}  // namespace varkel_plugin_text::inline_text
