/*
 * Keeps one factory per component type name and routes work on entity records to it. For a spawn,
 * records are paired with their factories, suppressed ones are dropped, the rest are sorted by
 * priority and then added one by one to the entity. Sync, paste and link queries go either to the
 * factory of a named type or to all factories in registration order. The base factory's defaults
 * live here too, so a factory overrides only the steps where it differs.
 */
#include <varkel_core/component_registry.hpp>

#include <algorithm>

#include <boost/container/small_vector.hpp>
#include <fmt/format.h>

#include <varkel_base/try.hpp>

#include <varkel_core/components/core.hpp>

namespace varkel_core::component_registry {

// ---- errors ----

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// The text is quoted and escaped, so an unknown type named foo reads UnknownType("foo").
std::string to_string(const ComponentError& error) {
  const char* name = error.kind == ComponentError::Kind::UnknownType ? "UnknownType" : "ParseError";
  return fmt::format("{}({})", name, debug_quote(error.text));
}

// ---- factory defaults ----

std::vector<std::string> ComponentFactory::canonical_coupled_fields(const Json&, const Json&) const { return {}; }

ComponentResult ComponentFactory::set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const {
  // A factory has no parse-only step: keep the old record, so that a refused add can put it
  // back and the entity stays as it was.
  const std::optional<Json> previous = to_value(world, entity);
  VARKEL_TRY(remove_from_entity(world, entity));
  auto added = add_to_entity(world, entity, record);
  // The result of putting the old record back is dropped, so the caller sees why the new record
  // was refused. A factory that keeps the default to_value has no old record to put back.
  if (!added && previous) (void)add_to_entity(world, entity, *previous);
  return added;
}

// An empty result means that the record was not read, and add_record then falls back to
// add_to_entity. A factory that returns a component here must also override add_read, since the
// default below refuses it.
std::optional<ReadResult> ComponentFactory::read_ahead(const Json&) const { return std::nullopt; }

ComponentResult ComponentFactory::add_read(VoskWorld&, EntityId, ReadComponent&) const {
  return std::unexpected(ComponentError::parse_error("this component is not read ahead"));
}

std::optional<Json> ComponentFactory::to_value(const VoskWorld&, EntityId) const { return std::nullopt; }

// Sync sees the same record as to_value unless a factory overrides this to send something else.
std::optional<Json> ComponentFactory::to_sync_value(const VoskWorld& world, EntityId entity) const {
  return to_value(world, entity);
}

void ComponentFactory::apply_paste_offset(Json& record, float dx, float dy) const {
  component_refs::default_apply_paste_offset(record, dx, dy);
}

bool ComponentFactory::should_apply_paste_offset(const Json&, std::span<const Json>) const { return true; }

void ComponentFactory::on_external_update(VoskWorld&, EntityId) const {}

void ComponentFactory::on_linked_child_update(VoskWorld&, EntityId, EntityId) const {}

// An empty answer lets the registry go on and ask the next factory.
std::optional<EntityId> ComponentFactory::linked_parent_for_child(VoskWorld&, EntityId) const {
  return std::nullopt;
}

std::optional<std::pair<Json, Json>> ComponentFactory::linked_child_commit_values(VoskWorld&, EntityId,
                                                                                   EntityId) const {
  return std::nullopt;
}

std::vector<EntityId> ComponentFactory::linked_entities_on_despawn(VoskWorld&, EntityId) const { return {}; }

std::vector<EntityId> ComponentFactory::clipboard_dependents(VoskWorld&, EntityId) const { return {}; }

bool ComponentFactory::should_auto_mark_element(VoskWorld&, EntityId) const { return true; }

// True keeps the record in the paste; prepare_pasted_records drops a record when this returns
// false.
bool ComponentFactory::remap_pasted_refs(Json&, const PasteIdMap&) const { return true; }

void ComponentFactory::adjust_pasted_records(std::span<const PastedEntity>) const {}

// ---- registry ----

void ComponentRegistry::register_factory(std::unique_ptr<ComponentFactory> factory) {
  if (!factory) return;
  // The name is copied before the factory is moved from, because both maps need it afterwards.
  const std::string type(factory->component_type());
  if (auto kind = factory->entity_kind()) kind_to_type_.insert_or_assign(std::string(*kind), type);
  if (auto it = by_type_.find(type); it != by_type_.end()) {
    factories_[it->second] = std::move(factory);
    return;
  }
  by_type_.emplace(type, factories_.size());
  factories_.push_back(std::move(factory));
}

const ComponentFactory* ComponentRegistry::factory(std::string_view type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : factories_[it->second].get();
}

// The view points into the map's own string and goes stale when the kind is registered again.
std::optional<std::string_view> ComponentRegistry::type_for_kind(std::string_view kind) const {
  auto it = kind_to_type_.find(kind);
  if (it == kind_to_type_.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Goes from the entity's EntityType component to its kind, then to the type name, then to the
// factory. The result is null if the entity has no such component or if the kind or type is not
// registered.
const ComponentFactory* ComponentRegistry::factory_for_entity(const VoskWorld& world, EntityId entity) const {
  const auto* kind = world.get<components::EntityType>(entity);
  if (kind == nullptr) return nullptr;
  const auto type = type_for_kind(kind->kind);
  return type ? factory(*type) : nullptr;
}

namespace {

// A record without a type and a record with an unregistered type fail with different errors. An
// error from reading ahead is held until this point, so it surfaces in spawn order. The error is
// moved out and the read component is handed over for storing, so a SpawnRecord that was read
// ahead serves for one add only.
ComponentResult add_record(SpawnRecord& spawn, VoskWorld& world, EntityId entity, const Json& record) {
  if (!spawn.type) return std::unexpected(ComponentError::parse_error("Missing 'type' field"));
  if (spawn.factory == nullptr) return std::unexpected(ComponentError::unknown_type(std::string(*spawn.type)));
  if (!spawn.read) return spawn.factory->add_to_entity(world, entity, record);
  ReadResult& read = *spawn.read;
  if (!read) return std::unexpected(std::move(read.error()));
  return spawn.factory->add_read(world, entity, **read);
}

SpawnRecord spawn_record(const ComponentRegistry& registry, const Json& record, std::size_t index) {
  const auto type = record_type(record);
  // An empty type name gets no factory but still counts as present, so add_record reports it as an
  // unknown type and not as a missing field.
  const ComponentFactory* factory = type && !type->empty() ? registry.factory(*type) : nullptr;
  return {factory != nullptr ? factory->spawn_priority() : kDefaultSpawnPriority, index, type, factory, std::nullopt};
}

}  // namespace

// Each entry keeps the index of its record, so the same records must be passed along when the
// order is used. Suppressions are gathered from all records before any is removed. If A suppresses
// B and B suppresses C, a list with all three keeps only A, wherever the three stand in the list.
std::vector<SpawnRecord> ComponentRegistry::spawn_order(std::span<const Json> records, ReadAhead read) const {
  std::vector<SpawnRecord> order;
  order.reserve(records.size());
  // Boards are read by the thousand entities, each of a few records: no heap for this list.
  boost::container::small_vector<std::string_view, 4> suppressed;
  for (std::size_t i = 0; i < records.size(); ++i) {
    order.push_back(spawn_record(*this, records[i], i));
    if (const ComponentFactory* f = order.back().factory) {
      for (const std::string_view s : f->suppressed_spawn_components()) suppressed.push_back(s);
    }
  }
  std::erase_if(order, [&](const SpawnRecord& spawn) {
    return std::ranges::find(suppressed, spawn.type.value_or(std::string_view{})) != suppressed.end();
  });
  // Lower numbers come first and the sort is stable: priorities 5, -1, 5 at indexes 0, 1, 2 give
  // the order 1, 0, 2.
  std::ranges::stable_sort(order, {}, &SpawnRecord::priority);
  if (read == ReadAhead::Yes) {
    for (SpawnRecord& spawn : order) {
      // Only types without reference fields are read ahead; the others are read when they are
      // added. The lookup goes through spawn.index because the sort has moved the entries.
      if (spawn.factory != nullptr && spawn.factory->ref_fields().empty()) {
        spawn.read = spawn.factory->read_ahead(records[spawn.index]);
      }
    }
  }
  return order;
}

// Adds a single record without the suppression step, so it is not dropped in favour of another
// component. The index 0 is only a filler, as add_record takes the record directly.
ComponentResult ComponentRegistry::add_component(VoskWorld& world, EntityId entity, const Json& record) const {
  SpawnRecord spawn = spawn_record(*this, record, 0);
  return add_record(spawn, world, entity, record);
}

// The pointers refer to the caller's records and last only as long as those do.
std::vector<const Json*> ComponentRegistry::normalized_spawn_component_refs(std::span<const Json> records) const {
  std::vector<const Json*> out;
  for (const SpawnRecord& spawn : spawn_order(records)) out.push_back(&records[spawn.index]);
  return out;
}

std::expected<EntityId, ComponentError> ComponentRegistry::spawn_entity_at(VoskWorld& world, EntityId entity,
                                                                           std::span<const Json> records) const {
  auto order = spawn_order(records);
  return spawn_entity_at(world, entity, records, order);
}

// Works for a new id and for an entity that is already live. A live entity keeps the components
// that the records do not touch. Order must come from spawn_order over these same records, and its
// entries may be used up by the call.
std::expected<EntityId, ComponentError> ComponentRegistry::spawn_entity_at(VoskWorld& world, EntityId entity,
                                                                           std::span<const Json> records,
                                                                           std::span<SpawnRecord> order) const {
  std::optional<EntityId> former_parent;
  if (world.contains(entity)) {
    // The parent is copied before the records are added, because a parent record among them may
    // replace it.
    if (const auto* parent = world.get<components::Parent>(entity)) former_parent = parent->entity;
  } else {
    const auto to_component_error = [](const world::WorldError& error) {
      return ComponentError::parse_error(world::to_string(error));
    };
    // The entity itself is not live here, so an occupied index belongs to something else and the
    // spawn is refused before the world is changed.
    if (world.index_in_use(entity.index)) {
      return std::unexpected(to_component_error({world::WorldError::Kind::IndexInUse, entity, {}}));
    }
    VARKEL_TRY_WITH(world.spawn_empty_at(entity), to_component_error);
  }
  for (SpawnRecord& spawn : order) {
    // The first refused record ends the spawn, and its type name is put into the error so the
    // caller can tell which one failed. Later records and the notice to the former parent are then
    // skipped.
    VARKEL_TRY_WITH(add_record(spawn, world, entity, records[spawn.index]), [&](ComponentError error) {
      error.component = std::string(spawn.type.value_or(""));
      return error;
    });
  }
  // Factories are told about the former parent only after all records are in, so they see the
  // entity's final state. The parent is checked again because it may no longer be live.
  if (former_parent && world.contains(*former_parent)) {
    for (const auto& f : factories_) f->on_external_update(world, *former_parent);
  }
  return entity;
}

// Names without a factory are skipped, and a name listed twice notifies its factory twice.
void ComponentRegistry::notify_command_applied(VoskWorld& world, EntityId entity,
                                               std::span<const std::string> touched) const {
  for (const std::string& type : touched) {
    if (const ComponentFactory* f = factory(type)) f->on_external_update(world, entity);
  }
}

std::optional<Json> ComponentRegistry::component_value(const VoskWorld& world, EntityId entity,
                                                       std::string_view type) const {
  const ComponentFactory* f = factory(type);
  return f != nullptr ? f->to_value(world, entity) : std::nullopt;
}

std::optional<Json> ComponentRegistry::component_value_for_sync(const VoskWorld& world, EntityId entity,
                                                                std::string_view type) const {
  const ComponentFactory* f = factory(type);
  return f != nullptr ? f->to_sync_value(world, entity) : std::nullopt;
}

// If the factory for the entity's kind supplies a list of types, only those are written, in the
// list's order; an empty list therefore gives no records. Without a list, all factories are asked
// in registration order and those with nothing to write add nothing.
std::vector<Json> ComponentRegistry::extract_entity_for_sync(const VoskWorld& world, EntityId entity) const {
  std::vector<Json> out;
  if (auto types = entity_extractable_components(world, entity)) {
    for (const std::string_view type : *types) {
      if (const ComponentFactory* f = factory(type)) {
        if (auto record = f->to_sync_value(world, entity)) out.push_back(std::move(*record));
      }
    }
    return out;
  }
  for (const auto& f : factories_) {
    if (auto record = f->to_sync_value(world, entity)) out.push_back(std::move(*record));
  }
  return out;
}

std::optional<std::vector<std::string_view>> ComponentRegistry::entity_extractable_components(
    const VoskWorld& world, EntityId entity) const {
  const ComponentFactory* f = factory_for_entity(world, entity);
  return f != nullptr ? f->extractable_components() : std::nullopt;
}

// An unregistered type falls back to FieldLww.
YrsComponentMode ComponentRegistry::yrs_component_mode_for(std::string_view type) const {
  const ComponentFactory* f = factory(type);
  return f != nullptr ? f->yrs_component_mode() : YrsComponentMode::FieldLww;
}

std::vector<std::string_view> ComponentRegistry::ref_fields_for(std::string_view type) const {
  const ComponentFactory* f = factory(type);
  return f != nullptr ? f->ref_fields() : std::vector<std::string_view>{};
}

// The first factory to name a parent wins, so registration order decides between two that would
// answer.
std::optional<EntityId> ComponentRegistry::linked_parent_for_child(VoskWorld& world, EntityId child) const {
  for (const auto& f : factories_) {
    if (auto parent = f->linked_parent_for_child(world, child)) return parent;
  }
  return std::nullopt;
}

// Several factories may name the same entity, and some may name the one being despawned. Sorting
// comes first because unique removes only neighbouring duplicates. For entity 7, the lists {9, 7}
// and {9, 8} give {8, 9}.
std::vector<EntityId> ComponentRegistry::linked_entities_on_despawn(VoskWorld& world, EntityId entity) const {
  std::vector<EntityId> out;
  for (const auto& f : factories_) {
    auto linked = f->linked_entities_on_despawn(world, entity);
    out.insert(out.end(), linked.begin(), linked.end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::erase(out, entity);
  return out;
}

// Returns changed copies and leaves the input alone. Records without a known factory are copied as
// they are, with neither offset nor new ids. The result can be shorter than the input, because a
// factory may drop a record, so indexes need not match.
std::vector<Json> ComponentRegistry::prepare_pasted_records(std::span<const Json> records, float dx, float dy,
                                                            const PasteIdMap& paste_ids) const {
  std::vector<Json> out;
  out.reserve(records.size());
  for (const Json& original : records) {
    const auto type = record_type(original);
    const ComponentFactory* f = type ? factory(*type) : nullptr;
    if (f == nullptr) {
      out.push_back(original);
      continue;
    }
    Json record = original;
    // The factory decides from the unshifted record and all the records passed in, so the answer
    // does not depend on which were handled before.
    if (f->should_apply_paste_offset(original, records)) f->apply_paste_offset(record, dx, dy);
    if (f->remap_pasted_refs(record, paste_ids)) out.push_back(std::move(record));
  }
  return out;
}

// Each factory receives the whole paste at once, so it can adjust records in relation to other
// pasted entities.
void ComponentRegistry::adjust_pasted_records(std::span<const PastedEntity> paste) const {
  for (const auto& f : factories_) f->adjust_pasted_records(paste);
}

}  // namespace varkel_core::component_registry
