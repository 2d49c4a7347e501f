#pragma once
// The component registry: one ComponentFactory per component type, turning
// JSON component records into components and back, and answering the per-type questions
// of spawn order, paste handling, links, despawn and document storage.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/component_refs.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/string_hash.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/component_mode.hpp>

namespace varkel_core::component_registry {

using component_refs::PasteIdMap;
using tagged_json::record_type;
using entity::EntityId;
using varkel_base::json::Json;
using world::VoskWorld;
using component_mode::YrsComponentMode;

// No message texts of its own: shown in its debug form, ParseError("Missing 'type' field").
struct ComponentError {
  enum class Kind {
    UnknownType,  // no factory for the type; the text is the type
    ParseError,   // the record was refused or the component not stored; the text says why
  };
  Kind kind = Kind::ParseError;
  std::string text;
  // The type of the record a spawn failed on, so that a failure deep in a board load can
  // name it; empty elsewhere. Context, not identity: neither the debug form nor a comparison
  // looks at it.
  std::string component;

  static ComponentError unknown_type(std::string type) { return {Kind::UnknownType, std::move(type), {}}; }
  static ComponentError parse_error(std::string text) { return {Kind::ParseError, std::move(text), {}}; }
  friend bool operator==(const ComponentError& a, const ComponentError& b) {
    return a.kind == b.kind && a.text == b.text;
  }
};

// The debug form: the variant name, then the text quoted with backslash escapes.
[[nodiscard]] std::string to_string(const ComponentError& error);

using ComponentResult = std::expected<void, ComponentError>;

// A string literal quoted the way debug forms show texts ("a\"b" for a"b).
[[nodiscard]] std::string debug_quote(std::string_view text);

// What a factory read of a record without the world (see ReadingFactory).
struct ReadComponent {
  virtual ~ReadComponent() = default;
};
using ReadResult = std::expected<std::unique_ptr<ReadComponent>, ComponentError>;

// One entity of a paste: the 64-bit form of the id it was copied from (none when it has no
// source) and its records, still with the copied ids in them.
struct PastedEntity {
  std::optional<std::uint64_t> source;
  std::vector<Json>* records = nullptr;
};

// The spawn priority of records whose type has no factory, and of every factory that
// does not say otherwise.
inline constexpr std::int16_t kDefaultSpawnPriority = 10;

// The extension point of every component type. Factories hold no state; every operation
// but component_type, add_to_entity and remove_from_entity has a default.
// Operations take the world by write access because storage queries need it.
class ComponentFactory {
 public:
  virtual ~ComponentFactory() = default;

  // The component type string (a static string).
  [[nodiscard]] virtual std::string_view component_type() const = 0;
  // A z index may be injected into this record when it is an element's primary record.
  [[nodiscard]] virtual bool accepts_z_index_injection() const { return true; }
  // Whether this type's records may carry "zIndex". A type whose records never do says so,
  // so that a search for the record holding an entity's z need not build them.
  [[nodiscard]] virtual bool may_carry_z_index() const { return true; }
  // Spawning an entity with this component produces no commit action.
  [[nodiscard]] virtual bool suppresses_spawn_commit() const { return false; }
  // Debounced commits may be flushed while the entity is under interaction.
  [[nodiscard]] virtual bool commits_during_interaction() const { return false; }
  // Members the document diff writes together whenever the after record has them.
  [[nodiscard]] virtual std::vector<std::string> canonical_coupled_fields(const Json& before,
                                                                          const Json& after) const;
  // How the component is stored in the shared document.
  [[nodiscard]] virtual YrsComponentMode yrs_component_mode() const { return YrsComponentMode::FieldLww; }
  // Lower spawns first.
  [[nodiscard]] virtual std::int16_t spawn_priority() const { return kDefaultSpawnPriority; }
  // Component types this record makes superfluous in the same spawn. Asked once per record
  // of every spawn: the list lives as long as the factory.
  [[nodiscard]] virtual std::span<const std::string_view> suppressed_spawn_components() const { return {}; }
  // Reads the record and adds the component, replacing one of the same type.
  [[nodiscard]] virtual ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const = 0;
  [[nodiscard]] virtual ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const = 0;
  // The record read without the world, on any thread, for add_read; none (the default)
  // when the factory reads records only as it adds them.
  [[nodiscard]] virtual std::optional<ReadResult> read_ahead(const Json& record) const;
  // Adds what read_ahead gave; refused by a factory that does not read ahead.
  [[nodiscard]] virtual ComponentResult add_read(VoskWorld& world, EntityId entity, ReadComponent& read) const;
  // By default remove_from_entity, then (when it succeeded) add_to_entity.
  [[nodiscard]] virtual ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const;
  // The entity's component as a record.
  [[nodiscard]] virtual std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const;
  // The record in the form that goes to the shared document; default to_value.
  [[nodiscard]] virtual std::optional<Json> to_sync_value(const VoskWorld& world, EntityId entity) const;
  // Moves a pasted record; default shifts "x", "y" and "position".
  virtual void apply_paste_offset(Json& record, float dx, float dy) const;
  // Whether apply_paste_offset applies, given every record of the pasted entity.
  [[nodiscard]] virtual bool should_apply_paste_offset(const Json& record, std::span<const Json> entity_records) const;
  // A command from outside the local tools touched the component (or a child respawned).
  virtual void on_external_update(VoskWorld& world, EntityId entity) const;
  virtual void on_linked_child_update(VoskWorld& world, EntityId parent, EntityId child) const;
  // The entity whose record owns this child's state.
  [[nodiscard]] virtual std::optional<EntityId> linked_parent_for_child(VoskWorld& world, EntityId child) const;
  // (before, after) records of the parent to commit for a child's edit.
  [[nodiscard]] virtual std::optional<std::pair<Json, Json>> linked_child_commit_values(VoskWorld& world,
                                                                                         EntityId parent,
                                                                                         EntityId child) const;
  // Entities to despawn with the entity.
  [[nodiscard]] virtual std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const;
  // Entities to copy with the entity.
  [[nodiscard]] virtual std::vector<EntityId> clipboard_dependents(VoskWorld& world, EntityId entity) const;
  // The type captured in place of `type` when a tool snapshots an entity of this kind.
  [[nodiscard]] virtual std::string_view canonical_snapshot_component(std::string_view type) const { return type; }
  // The entity kind whose primary component this is.
  [[nodiscard]] virtual std::optional<std::string_view> entity_kind() const { return std::nullopt; }
  // The component types that make up an entity of this factory's kind.
  [[nodiscard]] virtual std::optional<std::vector<std::string_view>> extractable_components() const {
    return std::nullopt;
  }
  // An unmarked entity of this kind may be marked as an element automatically.
  [[nodiscard]] virtual bool should_auto_mark_element(VoskWorld& world, EntityId entity) const;
  // Member paths that hold entity references ("entity", "start.target").
  [[nodiscard]] virtual std::vector<std::string_view> ref_fields() const { return {}; }
  // Remaps a pasted record's references; false drops it from the paste. Default: keep
  // the record unchanged.
  virtual bool remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const;
  // Rewrites this type's records where what they mean depends on what else the paste holds,
  // before each record is remapped on its own (remap_pasted_refs). Default: nothing.
  virtual void adjust_pasted_records(std::span<const PastedEntity> paste) const;
};

// A record of a spawn with what its type names, read once.
struct SpawnRecord {
  std::int16_t priority = kDefaultSpawnPriority;
  std::size_t index = 0;  // its place among the spawn's records
  std::optional<std::string_view> type;
  const ComponentFactory* factory = nullptr;
  // The component, when it was read ahead.
  std::optional<ReadResult> read;
};

// Whether a spawn's order also reads its records ahead: only records whose type holds no
// entity references, which translation may still rewrite.
enum class ReadAhead { No, Yes };

class ComponentRegistry {
 public:
  // Without any factory: the board's setup registers the core factories
  // (components::register_core_factories) and then each plugin's.
  ComponentRegistry() = default;

  ComponentRegistry(ComponentRegistry&&) = default;
  ComponentRegistry& operator=(ComponentRegistry&&) = default;
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  // A later factory of the same type replaces the earlier one silently and takes over
  // its place in the iteration order.
  void register_factory(std::unique_ptr<ComponentFactory> factory);

  // The factory of a type; null when none is registered.
  [[nodiscard]] const ComponentFactory* factory(std::string_view type) const;
  // Every factory, in registration order: the order of every walk over the factories.
  [[nodiscard]] std::span<const std::unique_ptr<ComponentFactory>> factories() const { return factories_; }
  // The factory that declared the kind of the entity's EntityType; null when none.
  [[nodiscard]] const ComponentFactory* factory_for_entity(const VoskWorld& world, EntityId entity) const;
  // The component type that declared an entity kind; none when no factory did.
  [[nodiscard]] std::optional<std::string_view> type_for_kind(std::string_view kind) const;

  [[nodiscard]] ComponentResult add_component(VoskWorld& world, EntityId entity, const Json& record) const;
  [[nodiscard]] std::expected<EntityId, ComponentError> spawn_entity_at(VoskWorld& world, EntityId entity,
                                                          std::span<const Json> records) const;
  // The same, in an order spawn_order made of `records` (what was read ahead is moved out).
  [[nodiscard]] std::expected<EntityId, ComponentError> spawn_entity_at(VoskWorld& world, EntityId entity,
                                                                        std::span<const Json> records,
                                                                        std::span<SpawnRecord> order) const;
  // The spawn order: suppressed records dropped, the rest stably sorted by priority.
  // Touches no world: safe on any thread.
  [[nodiscard]] std::vector<SpawnRecord> spawn_order(std::span<const Json> records,
                                                     ReadAhead read = ReadAhead::No) const;
  // The spawn order as the records themselves; the result points into `records`.
  [[nodiscard]] std::vector<const Json*> normalized_spawn_component_refs(std::span<const Json> records) const;

  // on_external_update, in order, for every touched type that has a factory (a type touched
  // twice is notified twice): an applied command's entity and the component types it
  // touches.
  void notify_command_applied(VoskWorld& world, EntityId entity, std::span<const std::string> touched) const;

  [[nodiscard]] std::optional<Json> component_value(const VoskWorld& world, EntityId entity, std::string_view type) const;
  [[nodiscard]] std::optional<Json> component_value_for_sync(const VoskWorld& world, EntityId entity,
                                                             std::string_view type) const;
  [[nodiscard]] std::vector<Json> extract_entity_for_sync(const VoskWorld& world, EntityId entity) const;
  [[nodiscard]] std::optional<std::vector<std::string_view>> entity_extractable_components(const VoskWorld& world,
                                                                                           EntityId entity) const;
  [[nodiscard]] YrsComponentMode yrs_component_mode_for(std::string_view type) const;
  [[nodiscard]] std::vector<std::string_view> ref_fields_for(std::string_view type) const;
  [[nodiscard]] std::optional<EntityId> linked_parent_for_child(VoskWorld& world, EntityId child) const;
  // The union of every factory's answer, ascending by 64-bit form, each once, the entity
  // itself left out.
  [[nodiscard]] std::vector<EntityId> linked_entities_on_despawn(VoskWorld& world, EntityId entity) const;

  // The paste path's treatment of one pasted entity's records: each record
  // with a factory is moved by (dx, dy) when should_apply_paste_offset answers true, then
  // remapped and dropped when remap_pasted_refs answers false; a record without a string
  // "type" or without a factory stays unchanged. Returns the records to spawn, in order.
  [[nodiscard]] std::vector<Json> prepare_pasted_records(std::span<const Json> records, float dx, float dy,
                                                         const PasteIdMap& paste_ids) const;
  // Every factory's adjust_pasted_records over the whole paste, in registration order.
  void adjust_pasted_records(std::span<const PastedEntity> paste) const;

  // The kind an element goes by in the application's lists when it carries a kind's record
  // but no entity type. A later claim is asked first, so that a kind standing on others (a
  // text box over the shapes and lines it may carry) names what it holds before them.
  using ElementClaim = std::function<bool(const VoskWorld& world, EntityId entity)>;
  void register_element_kind(std::string_view kind, ElementClaim claims) {
    element_kinds_.emplace_back(std::string(kind), std::move(claims));
  }
  [[nodiscard]] std::optional<std::string_view> inferred_kind(const VoskWorld& world, EntityId entity) const {
    for (auto it = element_kinds_.rbegin(); it != element_kinds_.rend(); ++it) {
      if (it->second(world, entity)) return it->first;
    }
    return std::nullopt;
  }

 private:
  std::vector<std::unique_ptr<ComponentFactory>> factories_;  // registration order
  varkel_base::StringMap<std::size_t> by_type_;                // type -> position in factories_
  varkel_base::StringMap<std::string> kind_to_type_;
  std::vector<std::pair<std::string, ElementClaim>> element_kinds_;  // registration order
};

}  // namespace varkel_core::component_registry
