#include <varkel_core/yrs_map/projection.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/mapping.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/box_fields.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>

namespace varkel_core::yrs_map::projection {

namespace {

using Kind = ModelError::Kind;

ModelError shape(std::string detail) { return ModelError::of(Kind::UnexpectedShape, std::move(detail)); }

const crdt::Any* plain(const std::optional<crdt::Value>& value) {
  return value ? std::get_if<crdt::Any>(&*value) : nullptr;
}

std::optional<crdt::Map> map_of(const crdt::Value& value) {
  const auto* type = std::get_if<crdt::SharedType>(&value);
  return type != nullptr ? type->as_map() : std::nullopt;
}

// Plain values converted under their keys, leaving out the reserved ones.
ModelResult<> add_fields(const crdt::TransactionView& txn, const crdt::Map& fields, Json& record,
                         std::initializer_list<std::string_view> reserved, const ModelError& not_plain) {
  for (const auto& [key, value] : fields.entries(txn)) {
    if (std::ranges::find(reserved, key) != reserved.end()) continue;
    const auto* any = std::get_if<crdt::Any>(&value);
    if (any == nullptr) return std::unexpected(not_plain);
    record[key] = VARKEL_TRY_WITH(mapping::any_to_json(*any), ModelError::from);
  }
  return {};
}

ModelResult<Json> structural_record(const crdt::TransactionView& txn, const std::string& type,
                                    const crdt::Map& instance) {
  if (auto record = text::legacy_projection(txn, instance, type)) return std::move(*record);
  const auto stored_version = instance.get(txn, "content_version");
  const crdt::Any* version = plain(stored_version);
  const double* number = version != nullptr ? version->get_if<double>() : nullptr;
  if (number == nullptr || *number != 1) return std::unexpected(ModelError::invalid("unsupported content_version"));
  Json record = Json{{"type", type}};
  const auto fields = instance.get_map(txn, "fields");
  if (!fields) return std::unexpected(ModelError::invalid("crdt_text instance missing fields"));
  VARKEL_TRY(add_fields(txn, *fields, record, {"type", "blocks"}, ModelError::invalid("box field is not Any")));
  const auto content = VARKEL_TRY(text::content_ref(txn, instance));
  record["blocks"] = text::project_legacy_blocks(VARKEL_TRY(text::read_blocks(txn, content)));
  return record;
}

ModelResult<Json> opaque_record(const crdt::TransactionView& txn, const std::string& type, const crdt::Map& instance) {
  const auto stored = instance.get(txn, "value");
  const crdt::Any* value = plain(stored);
  if (value == nullptr) return std::unexpected(shape("opaque instance missing value"));
  Json record = VARKEL_TRY_WITH(mapping::any_to_json(*value), ModelError::from);
  const auto named = record.is_object() ? record.find("type") : record.end();
  const bool has_type = record.is_object() && named != record.end() && named->is_string();
  if (!has_type || named->get_ref<const std::string&>() != type) {
    return std::unexpected(ModelError::of(Kind::OpaqueTypeMismatch,
                                          has_type ? named->get<std::string>() : std::string("<none>"), type));
  }
  return record;
}

// The record of one instance; none for a removed component.
ModelResult<std::optional<Json>> project_component(const crdt::TransactionView& txn, const std::string& type,
                                                   const crdt::Value& value) {
  const auto instance = map_of(value);
  if (!instance) return std::unexpected(shape("component instance not a map"));
  if (!VARKEL_TRY(alive_checked(txn, *instance))) return std::optional<Json>{};
  const auto stored_mode = instance->get(txn, "mode");
  const crdt::Any* mode_value = plain(stored_mode);
  const std::string* mode = mode_value != nullptr ? mode_value->get_if<std::string>() : nullptr;
  if (mode == nullptr) return std::unexpected(shape("component instance missing mode"));
  if (*mode == "crdt_text") return VARKEL_TRY(structural_record(txn, type, *instance));
  if (*mode == "opaque") return VARKEL_TRY(opaque_record(txn, type, *instance));
  if (*mode == "field_lww") {
    Json record = Json{{"type", type}};
    if (const auto fields = instance->get_map(txn, "fields")) {
      VARKEL_TRY(add_fields(txn, *fields, record, {"type"}, shape("field value not Any")));
    }
    return record;
  }
  return std::unexpected(shape("unknown component mode"));
}

void record_unreadable(std::vector<Unreadable>& unreadable, Unreadable entry) {
  varkel_base::log::logger("varkel_core::yrs_map::projection")->warn("{}", describe(entry));
  unreadable.push_back(std::move(entry));
}

// With `skipped`, a malformed component is recorded there and left out; without, it
// fails the entity.
ModelResult<std::optional<Json>> project(const crdt::TransactionView& txn, const std::string& key,
                                         std::uint64_t id, const crdt::Map& entity,
                                         std::vector<Unreadable>* skipped) {
  if (!VARKEL_TRY(alive_checked(txn, entity))) return std::optional<Json>{};
  const auto components = entity.get_map(txn, "components");
  if (!components) return std::unexpected(shape("entity missing components map"));
  std::map<std::string, Json> records;  // byte order of the type
  for (const auto& [type, value] : components->entries(txn)) {
    auto record = project_component(txn, type, value);
    if (!record && skipped == nullptr) return std::unexpected(std::move(record.error()));
    if (!record) {
      record_unreadable(*skipped, Unreadable{key, id, type, std::move(record.error())});
    } else if (*record) {
      records.emplace(type, std::move(**record));
    }
  }
  Json list = Json::array();
  for (auto& [type, record] : records) list.push_back(std::move(record));
  return Json{{"components", std::move(list)}, {"id", id}};
}

struct EntityEntry {
  std::string key;
  std::uint64_t id;
  crdt::Map entity;
};

// Each entry of "entities" with its id, or the error that makes it unreadable.
std::vector<std::pair<std::string, ModelResult<EntityEntry>>> entity_entries(const crdt::TransactionView& txn,
                                                                             const crdt::Map& entities) {
  std::vector<std::pair<std::string, ModelResult<EntityEntry>>> out;
  for (const auto& [key, value] : entities.entries(txn)) {
    const auto id = entity_id_of_key(key);
    const auto entity = map_of(value);
    if (!id) {
      out.emplace_back(key, std::unexpected(ModelError::of(Kind::InvalidEntityId)));
    } else if (!entity) {
      out.emplace_back(key, std::unexpected(shape("entity not a map")));
    } else {
      out.emplace_back(key, EntityEntry{key, *id, *entity});
    }
  }
  return out;
}

// None for a document that never held an entity: an empty root map is never encoded, so a
// new board's document has no root at all, and it reads as a board without entities.
std::optional<crdt::Map> entities_root(const crdt::TransactionView& txn) {
  return crdt::find_root_map(txn, kEntitiesRoot);
}

Json sorted_snapshot(std::vector<std::pair<std::uint64_t, Json>> entities) {
  std::ranges::sort(entities, {}, &std::pair<std::uint64_t, Json>::first);
  std::vector<Json> list;
  list.reserve(entities.size());
  for (auto& [id, entity] : entities) list.push_back(std::move(entity));
  return root_json(std::move(list));
}

crdt::ReadTransaction read(const crdt::Doc& doc) {
  auto txn = doc.read();
  VARKEL_CHECK(txn.has_value(), "the projection was asked for while a write transaction is open");
  return std::move(*txn);
}

}  // namespace

std::optional<std::uint64_t> entity_id_of_key(std::string_view key) {
  if (key.empty() || (key.size() > 1 && key.front() == '0')) return std::nullopt;
  std::uint64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [stop, failure] = std::from_chars(key.data(), end, id);
  if (failure != std::errc{} || stop != end) return std::nullopt;
  return id;
}

ModelResult<std::optional<Json>> project_entity(const crdt::TransactionView& txn, std::uint64_t id,
                                                const crdt::Map& entity) {
  return project(txn, std::to_string(id), id, entity, nullptr);
}

ModelResult<Json> doc_to_snapshot(const crdt::Doc& doc) {
  const auto txn = read(doc);
  const auto entities = entities_root(txn);
  if (!entities) return sorted_snapshot({});
  std::vector<std::pair<std::uint64_t, Json>> projected;
  for (auto& [key, entry] : entity_entries(txn, *entities)) {
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (auto entity = VARKEL_TRY(project(txn, key, entry->id, entry->entity, nullptr))) {
      projected.emplace_back(entry->id, std::move(*entity));
    }
  }
  return sorted_snapshot(std::move(projected));
}

std::string describe(const Unreadable& unreadable) {
  if (unreadable.component_type) {
    return fmt::format("skipped component {} of entity {}: {}", *unreadable.component_type, unreadable.entity_key,
                       message(unreadable.error));
  }
  return fmt::format("skipped entity {}: {}", unreadable.entity_key, message(unreadable.error));
}

std::optional<Json> project_entity_skipping(const crdt::TransactionView& txn, std::uint64_t id,
                                            const crdt::Map& entity, std::vector<Unreadable>& unreadable) {
  const std::string key = std::to_string(id);
  auto projected = project(txn, key, id, entity, &unreadable);
  if (projected) return std::move(*projected);
  record_unreadable(unreadable, Unreadable{key, id, std::nullopt, std::move(projected.error())});
  return std::nullopt;
}

ModelResult<SkippingSnapshot> doc_to_snapshot_skipping(const crdt::Doc& doc) {
  const auto txn = read(doc);
  const auto entities = entities_root(txn);
  SkippingSnapshot out;
  std::vector<std::pair<std::uint64_t, Json>> projected;
  if (!entities) {
    out.snapshot = sorted_snapshot({});
    return out;
  }
  for (auto& [key, entry] : entity_entries(txn, *entities)) {
    if (!entry) {
      record_unreadable(out.unreadable, Unreadable{key, entity_id_of_key(key), std::nullopt, std::move(entry.error())});
    } else if (auto entity = project_entity_skipping(txn, entry->id, entry->entity, out.unreadable)) {
      projected.emplace_back(entry->id, std::move(*entity));
    }
  }
  out.snapshot = sorted_snapshot(std::move(projected));
  return out;
}

}  // namespace varkel_core::yrs_map::projection
