#pragma once
// How the sticky note presents itself to the board: which entities are notes and what they
// offer the selection, the record factory and bounds provider it brings, the options the
// toolbar shows for a selected note and the colour and note shape changes it sends back. A
// sticker stack is one of its elements too: the toolbar recolours it and edits its title, and
// a press on its note with the select tool tears a new note off it.
#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/tools/tool_input.hpp>

namespace varkel_plugin_sticker {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "sticker";

// "wide" from this width-to-height ratio on.
inline constexpr float kWideRatio = 1.35f;

// Whether the pointer lies on the stack's note, turned into the stack's own frame (a side of at
// least 1); never for a stack without a transform or a box.
[[nodiscard]] bool sticker_stack_hover_hit(const varkel_core::world::VoskWorld& world,
                                           const varkel_core::tools::InputState& input,
                                           varkel_core::entity::EntityId stack);

class StickerPluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink while a note's text is edited.
  explicit StickerPluginDescriptor(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // {"text": the text options with the text's area on the board, "fillColor", and the note's
  // "stickerSizeType", "stickerWidth" and "stickerHeight" when it has a place and a box}; none
  // for a note without a text box and for other entities. A stack's: {"fillColor",
  // "stickerStack", and "text" with "textEntityId" and "textWorldBounds" while it has a title}.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // ["text", "sticker"] for a note or a stack, nothing for other entities.
  [[nodiscard]] Capabilities get_capabilities(varkel_core::world::VoskWorld& world,
                                                          varkel_core::entity::EntityId entity) const override;
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // Ahead of every provider registered before, the stacks' ahead of the notes': a note carries
  // a Geometry, which the shape entries match too.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // "fillColor" (a note's colour, read as the note reads it; a gradient goes) and
  // "stickerSizeType" ("wide" twice as wide as high, "normal" 160 by 180) on every selected
  // note; keys of another type are ignored. "fillColor" also sets a stack's colour text. A
  // changed note or stack is marked for the upkeep and the record.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_core::plugin_registry::Json& update) const override;
  // A press on a stack's note drags off a new note, 0.9 × 0.86 of the stack's, in its colour
  // and by the given author, spawned where the drag ends; the stack stays as it is.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::DetachDrag> select_begin_detach_drag(
      varkel_core::tools::ToolContext& ctx, varkel_core::entity::EntityId entity, std::string_view user_id,
      std::string_view display_name) const override;
  // A stack is a hover target only under the pointer's own test; no opinion on others.
  [[nodiscard]] std::optional<bool> select_allows_hover_target(varkel_core::tools::ToolContext& ctx,
                                                               varkel_core::entity::EntityId entity) const override;

 private:
  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_sticker
