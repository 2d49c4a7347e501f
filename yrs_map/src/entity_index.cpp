/*
 * Turns the "entities" array of a projection into a map from entity id to that entity's records by
 * type. The lenient functions pass over entries they cannot use and let a later duplicate win,
 * while the strict one stops at the first fault and returns it as an error that message puts into
 * words. Code that relies on ids having a generation, or on no record being dropped, needs the
 * strict one.
 */
#include <varkel_core/yrs_map/entity_index.hpp>

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <varkel_core/entity.hpp>

namespace varkel_core::yrs_map::entity_index {

namespace {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json* entities_of(const Json& projection) {
  const Json* entities = member(projection, "entities");
  return entities != nullptr && entities->is_array() ? entities : nullptr;
}

// The pointer leads into the record. An empty type string is returned like any other; index_strict
// refuses it, the lenient path does not.
const std::string* type_of(const Json& record) {
  const Json* type = member(record, "type");
  return type != nullptr && type->is_string() ? &type->get_ref<const std::string&>() : nullptr;
}

}  // namespace

EntityIndex index_entities(std::span<const Json> entities) {
  EntityIndex out;
  for (const Json& entity : entities) {
    const Json* id = member(entity, "id");
    if (id == nullptr || !id->is_number_integer()) continue;
    // A negative id would wrap in the unsigned read below, -1 becoming 2^64 - 1, so it is dropped
    // first.
    if (!id->is_number_unsigned() && id->get<std::int64_t>() < 0) continue;
    ComponentMap components;
    // An entity without a components array is still listed, with an empty map.
    if (const Json* records = member(entity, "components"); records != nullptr && records->is_array()) {
      for (const Json& record : *records) {
        if (const std::string* type = type_of(record)) components.insert_or_assign(*type, record);
      }
    }
    // A repeated id replaces the earlier entity whole; their records are not merged.
    out.insert_or_assign(id->get<std::uint64_t>(), std::move(components));
  }
  return out;
}

EntityIndex index(const Json& projection) {
  const Json* entities = entities_of(projection);
  // A missing array and an empty one give the same empty index here; index_strict tells them
  // apart.
  if (entities == nullptr) return {};
  return index_entities(entities->get_ref<const Json::array_t&>());
}

std::string message(const IndexError& error) {
  using Kind = IndexError::Kind;
  switch (error.kind) {
    case Kind::NoEntitiesArray: return "canonical projection has no entities array";
    // This error carries no usable id, so the text names none.
    case Kind::UnsafeEntityId: return "canonical projection contains an unsafe entity id";
    case Kind::NoGeneration: return fmt::format("unsafe canonical entity id {}", error.entity);
    case Kind::NoComponentsArray: return fmt::format("canonical entity {} has no components array", error.entity);
    case Kind::UntypedComponent: return fmt::format("canonical entity {} has an untyped component", error.entity);
    case Kind::DuplicateComponent:
      return fmt::format("canonical entity {} has duplicate component {}", error.entity, error.component);
    case Kind::DuplicateEntity: return fmt::format("canonical projection has duplicate entity {}", error.entity);
  }
  return {};
}

std::expected<EntityIndex, IndexError> index_strict(const Json& projection) {
  using Kind = IndexError::Kind;
  const Json* entities = entities_of(projection);
  if (entities == nullptr) return std::unexpected(IndexError{Kind::NoEntitiesArray, 0, {}});
  EntityIndex out;
  for (const Json& entity : *entities) {
    const Json* id_value = member(entity, "id");
    if (id_value == nullptr || !id_value->is_number_unsigned()) return std::unexpected(IndexError{Kind::UnsafeEntityId, 0, {}});
    const auto id = id_value->get<std::uint64_t>();
    // Lets callers dereference from_bits for the ids of a strict index without testing it again.
    if (!entity::EntityId::from_bits(id)) return std::unexpected(IndexError{Kind::NoGeneration, id, {}});
    const Json* records = member(entity, "components");
    if (records == nullptr || !records->is_array()) return std::unexpected(IndexError{Kind::NoComponentsArray, id, {}});
    ComponentMap components;
    for (const Json& record : *records) {
      const std::string* type = type_of(record);
      if (type == nullptr || type->empty()) return std::unexpected(IndexError{Kind::UntypedComponent, id, {}});
      // emplace keeps the first record and reports false for a repeated type, so a duplicate
      // becomes an error instead of a silent overwrite.
      if (!components.emplace(*type, record).second) {
        return std::unexpected(IndexError{Kind::DuplicateComponent, id, *type});
      }
    }
    if (!out.emplace(id, std::move(components)).second) return std::unexpected(IndexError{Kind::DuplicateEntity, id, {}});
  }
  return out;
}

}  // namespace varkel_core::yrs_map::entity_index
