#pragma once
// The "sticker" record: one flat object (place, size, colours, text, author, reactions) read
// into the components of a sticky note (its rectangle, fill, shadow, box, z, text box and its
// own components) and folded back from them. Each key is a field of its own in the shared
// document. The reader never fails on bad values; it fails only when the entity is gone.
#include <varkel_core/component_registry.hpp>
#include <varkel_plugin_sticker/components.hpp>

namespace varkel_plugin_sticker::factory {

using varkel_base::json::Json;
using varkel_core::component_registry::ComponentResult;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The atlases a note asks to be loaded: the icons always, the emoji with reactions.
inline constexpr std::string_view kIconsAtlas = "/assets/svg/icons.atlas";
inline constexpr std::string_view kEmojiAtlas = "/assets/emoji/smiles/emoji.atlas";

class StickerFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kStickerType; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 10; }
  // Reads every key, then inserts in a fixed order; the first failed insert that has a
  // message ends the reading, and what was inserted before it stays. A live note keeps its
  // position, its fitted font size, its reserved room and its editing state.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // The reader again, without taking anything off first.
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Everything the record made but the author, its label link, the owner, the connectable
  // and kind markers and the text scale marker; the reaction entities are despawned.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // None without the marker, a transform, a geometry, a fill or a text box.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // A remote or undone change: unless the text is the one last laid out, the reaction
  // entities go (the badge pass rebuilds them) and the text is laid out again.
  void on_external_update(VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kStickerType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kStickerType, "layout-item"};
  }
};

class StickerStackFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  [[nodiscard]] std::string_view component_type() const override { return components::kStickerStackType; }
  [[nodiscard]] bool commits_during_interaction() const override { return true; }
  [[nodiscard]] std::int16_t spawn_priority() const override { return 10; }
  // Reads every key, then inserts on the stack and on its title in a fixed order; the first
  // failed insert that has a message ends the reading, and what was inserted before it stays.
  // A live stack keeps its position, its title entity and, while the title is edited or the
  // record names no text, the title's text. The hover animation starts over.
  [[nodiscard]] ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  [[nodiscard]] ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override;
  // Despawns the title and the visual children with their children, then takes off what the
  // record made; the entity keeps its EntityType.
  [[nodiscard]] ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override;
  // None without the marker, a transform or a StickerStack. The title's keys only while the
  // link names a live title with a text box.
  [[nodiscard]] std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override;
  // A title edit is a change of its stack's record.
  [[nodiscard]] std::optional<EntityId> linked_parent_for_child(VoskWorld& world, EntityId child) const override;
  [[nodiscard]] std::optional<std::string_view> entity_kind() const override { return components::kStickerStackType; }
  [[nodiscard]] std::optional<std::vector<std::string_view>> extractable_components() const override {
    return std::vector<std::string_view>{components::kStickerStackType};
  }
};

// The title the stack's link names while it lives; else the first child of the stack that
// carries the title marker; else none.
[[nodiscard]] std::optional<EntityId> find_stack_title_child(const VoskWorld& world, EntityId stack);

}  // namespace varkel_plugin_sticker::factory
