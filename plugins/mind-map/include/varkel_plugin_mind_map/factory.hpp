#pragma once
// The "mindmap.node" record: one flat object read into a node's MindMapNode, its place, box,
// z and kind, and written back from them. The reader never fails on bad values (each key
// falls back to its default); it fails only when the entity is gone.
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_mind_map/components.hpp>

namespace varkel_plugin_mind_map::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::component_registry::PasteIdMap;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The node and the position a record describes, read without the world; `self` is the
// entity the record is read onto (a record without "root" names it).
struct ReadNode {
  components::MindMapNode node;
  float x = 0.0f;
  float y = 0.0f;
  std::int32_t z = 0;
};
[[nodiscard]] ReadNode read_node(const Json& record, EntityId self);

// The record of a node: `title` as given, the position, and "zIndex" when z is not 0.
[[nodiscard]] Json write_node(const components::MindMapNode& node, float x, float y, std::int32_t z);

class MindMapNodeFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kNodeType; }
  // Reads every key, then inserts the transform (only when the entity has none), the node,
  // its box and its z; the first failed insert ends the reading with its message.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // The title is the label's plain text when the node has a label.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // The node's direct children.
  [[nodiscard]] std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kEntityKind; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kNodeType};
  }
  // Only a root is a board element of its own.
  [[nodiscard]] bool should_auto_mark_element(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::vector<std::string_view> ref_fields() const override { return {"root", "parent"}; }
  // "root" and "parent" through the paste's ids; an id the paste did not copy stays.
  bool remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const override;
  // A pasted node whose parent was not copied becomes the root of the pasted map (no parent,
  // no side, its own root), and its pasted descendants name it as their root: the paste
  // never joins the map it was copied from, nor hangs on a parent that is not there.
  void adjust_pasted_records(std::span<const varkel_core::component_registry::PastedEntity> paste) const override;
};

}  // namespace varkel_plugin_mind_map::factory
