#pragma once
// The "frame" record: read into the frame's primitives (a rectangle with its fill, the border
// polyline) and its Frame, with the title text box spawned beside it; written back from them.
// The title is the frame's linked child: its edits are committed as changes of the record.
#include <optional>
#include <utility>
#include <vector>

#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_frame/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_frame::factory {

using components::Frame;
using components::Rgba;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_text::components::TextBoxContent;

// The height of the title strip above a frame, in screen pixels.
inline constexpr float kTitleStrip = 40.0f;
inline constexpr float kTitleFontSize = 13.0f;

// Spawns the title text box of a frame w × h, 40 units above its top-left corner in the
// frame's space, and records it as created.
EntityId spawn_title_entity(VoskWorld& world, EntityId frame, std::string_view title, const Rgba& title_color,
                            float width, float height, const Rgba& title_fill_color);
// The candidate exists, links to exactly this frame and carries a text box.
[[nodiscard]] bool frame_title_is_valid(const VoskWorld& world, EntityId frame, EntityId candidate);
// The frame's valid title, spawned anew when it has none; none without a Frame or a bounding box.
std::optional<EntityId> ensure_title_entity(VoskWorld& world, EntityId frame);
// The title box's colour, its whole text's background (none at alpha 0) and no box fill.
void style_title_text(TextBoxContent& box, const Rgba& title_color, const Rgba& title_fill_color);

class FrameComponentFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kFrameType; }
  [[nodiscard]] std::vector<std::string> canonical_coupled_fields(const Json& /*before*/,
                                                                  const Json& /*after*/) const override {
    return {};
  }
  // Builds every frame component and, unless a valid one is kept, the title.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Frames leave the board by despawn only.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // An existing frame updated in place; an entity without a Frame is refused unchanged.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  void on_external_update(VoskWorld& world, EntityId entity) const override;
  // A title whose content the editor replaced: its text becomes the frame's title.
  void on_linked_child_update(VoskWorld& world, EntityId parent, EntityId child) const override;
  [[nodiscard]] std::optional<EntityId> linked_parent_for_child(VoskWorld& world, EntityId child) const override;
  // The frame as committed, then with the title's text.
  [[nodiscard]] std::optional<std::pair<Json, Json>> linked_child_commit_values(VoskWorld& world, EntityId parent,
                                                                                EntityId child) const override;
  // The title, the elements on the frame and the followers of the entity (frame or not).
  [[nodiscard]] std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const override;
  // Followers that are neither children nor frames, and connectors between them.
  [[nodiscard]] std::vector<EntityId> clipboard_dependents(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kFrameKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kFrameType};
  }
};

}  // namespace varkel_plugin_frame::factory
