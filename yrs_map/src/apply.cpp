/*
 * Builds and edits the entity and component maps of the document inside the caller's write
 * transaction. An entity map holds "alive" and "components"; each component instance under it
 * holds "alive", "mode" and whatever its mode needs. Callers first get an entity's "components"
 * map, by creating, ensuring or looking up the entity, and pass it on to the functions that write
 * or remove one component. Removal marks an instance dead and keeps its key, so a present key
 * alone does not mean a live component.
 */
#include <varkel_core/yrs_map/apply.hpp>

#include <varkel_core/yrs_map/record_fields.hpp>
#include <varkel_core/yrs_map/root.hpp>

namespace varkel_core::yrs_map::apply {

using varkel_base::json::Json;
using schema::YrsSchema;

namespace {

crdt::Any mode_value(YrsComponentMode mode) { return crdt::Any{std::string(to_string(mode))}; }

// The entity's "components" map, a new empty one when it is missing.
crdt::Map components_of(crdt::Transaction& txn, crdt::Map entity) {
  if (auto components = entity.get_map(txn, "components")) return *components;
  return entity.insert_map(txn, "components");
}

// A missing key, a shared type and a value that is not a string all answer false, as each step
// passes a null pointer on to the next.
bool holds_string(const crdt::TransactionView& txn, const crdt::Map& map, std::string_view key,
                  std::string_view expected) {
  const auto value = map.get(txn, key);
  const crdt::Any* any = value ? std::get_if<crdt::Any>(&*value) : nullptr;
  const std::string* text = any != nullptr ? any->get_if<std::string>() : nullptr;
  return text != nullptr && *text == expected;
}

}  // namespace

std::string entity_key(SyncedId id) { return std::to_string(id.value); }

// None stands for a missing or non-boolean "alive", apart from an explicit false. Callers compare
// with true, so both count as not alive.
std::optional<bool> read_alive(const crdt::TransactionView& txn, const crdt::Map& map) {
  const auto value = map.get(txn, "alive");
  const crdt::Any* any = value ? std::get_if<crdt::Any>(&*value) : nullptr;
  const bool* alive = any != nullptr ? any->get_if<bool>() : nullptr;
  if (alive == nullptr) return std::nullopt;
  return *alive;
}

// Returns the new "components" map, not the entity. Inserting under a key already in use replaces
// the value there, which create_entity relies on for a dead entity.
crdt::Map insert_fresh_entity(crdt::Transaction& txn, crdt::Map entities, const std::string& key, bool alive) {
  crdt::Map entity = entities.insert_map(txn, key);
  entity.set(txn, "alive", crdt::Any{alive});
  return entity.insert_map(txn, "components");
}

// An existing entity keeps its "alive" as it stands; only a missing one is made, and made alive.
crdt::Map ensure_entity_for_write(crdt::Transaction& txn, crdt::Map entities, SyncedId id) {
  const std::string key = entity_key(id);
  if (auto entity = entities.get_map(txn, key)) return components_of(txn, *entity);
  return insert_fresh_entity(txn, entities, key, true);
}

// The flag tells whether something was replaced: a missing key gives a fresh entity and false, a
// live entity is reused with false, and a dead or malformed one is replaced with true.
CreatedEntity create_entity(crdt::Transaction& txn, crdt::Map entities, SyncedId id) {
  const std::string key = entity_key(id);
  if (!entities.contains(txn, key)) return {insert_fresh_entity(txn, entities, key, true), false};
  if (auto entity = entities.get_map(txn, key); entity && read_alive(txn, *entity) == true) {
    return {components_of(txn, *entity), false};
  }
  return {insert_fresh_entity(txn, entities, key, true), true};
}

// A lookup that still needs a write transaction, because a live entity without a "components" map
// is given one.
std::optional<crdt::Map> live_components(crdt::Transaction& txn, crdt::Map entities, SyncedId id) {
  auto entity = entities.get_map(txn, entity_key(id));
  if (!entity || read_alive(txn, *entity) != true) return std::nullopt;
  return components_of(txn, *entity);
}

// The mode counts only for a fresh instance; a live one comes back with the mode it already has.
crdt::Map ensure_live_instance(crdt::Transaction& txn, crdt::Map components, std::string_view type,
                               YrsComponentMode mode) {
  if (auto instance = components.get_map(txn, type); instance && read_alive(txn, *instance) == true) {
    return *instance;
  }
  crdt::Map instance = components.insert_map(txn, std::string(type));
  instance.set(txn, "alive", crdt::Any{true});
  instance.set(txn, "mode", mode_value(mode));
  if (mode == YrsComponentMode::FieldLww) instance.insert_map(txn, "fields");
  return instance;
}

void remove_component(crdt::Transaction& txn, crdt::Map components, std::string_view type, const YrsSchema& schema,
                      const StructuralTextWriter& text) {
  // Only the flag changes, so the fields and mode stay in place under the dead instance.
  if (auto instance = components.get_map(txn, type)) {
    instance->set(txn, "alive", crdt::Any{false});
    return;
  }
  // A type with no instance yet still gets a dead one, laid out as its mode requires, so the
  // removal itself is recorded in the document.
  crdt::Map instance = components.insert_map(txn, std::string(type));
  instance.set(txn, "alive", crdt::Any{false});
  const auto mode = schema::strategy_for(schema, type);
  instance.set(txn, "mode", mode_value(mode));
  switch (mode) {
    case YrsComponentMode::Opaque: break;
    case YrsComponentMode::CrdtText:
      instance.set(txn, "content_version", crdt::Any{1});
      instance.insert_map(txn, "fields");
      text.insert_empty_content(txn, instance);
      break;
    case YrsComponentMode::FieldLww: instance.insert_map(txn, "fields"); break;
  }
}

// Takes one of three routes: a live field-by-field instance gets only its changed fields, a live
// structural text goes through the fence, and everything else is written as a new instance. Force
// skips the first two.
ModelResult<> write_whole_component(crdt::Transaction& txn, crdt::Map components, const Json& record, bool force,
                                    const YrsSchema& schema, const StructuralTextWriter& text) {
  if (!record.is_object()) return std::unexpected(ModelError::of(ModelError::Kind::ComponentNotObject));
  const auto type = record.find("type");
  if (type == record.end() || !type->is_string()) {
    return std::unexpected(ModelError::of(ModelError::Kind::MissingComponentType));
  }
  const auto& name = type->get_ref<const std::string&>();
  if (!force && schema::strategy_for(schema, name) == YrsComponentMode::FieldLww) {
    // Field by field, so that another user's concurrent change to a different field stays.
    const auto existing = components.get_map(txn, name);
    // The stored mode is checked besides the schema's: an instance written under another mode
    // lacks the expected layout and is replaced below.
    if (existing && read_alive(txn, *existing) == true &&
        holds_string(txn, *existing, "mode", to_string(YrsComponentMode::FieldLww))) {
      return record_fields::write_changed(txn, *existing, record, {"type"});
    }
  }
  if (schema::is_structural_text(schema, name) && !force) {
    // A removed text component added again may carry any text: it is written fresh, as
    // every other mode is, rather than fenced against the text it had before.
    const auto existing = components.get_map(txn, name);
    if (existing && read_alive(txn, *existing) == true &&
        holds_string(txn, *existing, "mode", to_string(YrsComponentMode::CrdtText))) {
      return text.write_box_fields_if_content_unchanged(txn, *existing, record);
    }
  }
  // Replaces the whole instance under this key, so concurrent edits inside the old one do not
  // carry over.
  return write_instance(txn, components.insert_map(txn, name), name, record, schema, text);
}

}  // namespace varkel_core::yrs_map::apply
