/*
 * Projects a CRDT document into JSON records, either strictly, where a malformed entity or
 * component fails the read, or skipping, where it is logged, noted and left out. Both
 * whole-document paths open a read transaction, list the entries under the entities root, cut them
 * into runs for worker threads, and project each entity component by component according to its
 * stored mode. Every run fills its own result, so the threads share only what they read. The
 * results are then joined and sorted by id, and the transaction has to stay open until the runs
 * are done.
 */
#include <varkel_core/yrs_map/projection.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <span>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/check.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_base/workers.hpp>
#include <varkel_core/yrs_map/mapping.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/box_fields.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>

namespace varkel_core::yrs_map::projection {

namespace {

using Kind = ModelError::Kind;
using Records = std::vector<Json>;

ModelError shape(std::string detail) { return ModelError::of(Kind::UnexpectedShape, std::move(detail)); }

// Points into the caller's optional, so that optional must live in a named local for as long as
// the result is used. Null stands both for a missing key and for a shared type.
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
    // The record may already hold some of the fields at this point, so a caller must drop it on
    // error.
    if (any == nullptr) return std::unexpected(not_plain);
    record[key] = VARKEL_TRY_WITH(mapping::any_to_json(*any), ModelError::from);
  }
  return {};
}

ModelResult<Json> structural_record(const crdt::TransactionView& txn, const std::string& type,
                                    const crdt::Map& instance) {
  // When this yields a record, the checks below for content_version, fields and content are never
  // reached.
  if (auto record = text::legacy_projection(txn, instance, type)) return std::move(*record);
  const auto stored_version = instance.get(txn, "content_version");
  const crdt::Any* version = plain(stored_version);
  const double* number = version != nullptr ? version->get_if<double>() : nullptr;
  // A missing version, one not held as a double and one other than 1 all end in the same error.
  if (number == nullptr || *number != 1) return std::unexpected(ModelError::invalid("unsupported content_version"));
  Json record = Json{{"type", type}};
  const auto fields = instance.get_map(txn, "fields");
  if (!fields) return std::unexpected(ModelError::invalid("crdt_text instance missing fields"));
  // The type was already set from the component's key and must not be overwritten by a stored
  // field. The blocks are left out because they are built from the content below.
  VARKEL_TRY(add_fields(txn, *fields, record, {"type", "blocks"}, ModelError::invalid("box field is not Any")));
  const auto content = VARKEL_TRY(text::content_ref(txn, instance));
  record["blocks"] = text::project_legacy_blocks(VARKEL_TRY(text::read_blocks(txn, content)));
  return record;
}

// The whole record sits under "value", including its own type, which has to agree with the key the
// component is stored under.
ModelResult<Json> opaque_record(const crdt::TransactionView& txn, const std::string& type, const crdt::Map& instance) {
  const auto stored = instance.get(txn, "value");
  const crdt::Any* value = plain(stored);
  if (value == nullptr) return std::unexpected(shape("opaque instance missing value"));
  Json record = VARKEL_TRY_WITH(mapping::any_to_json(*value), ModelError::from);
  const auto named = record.is_object() ? record.find("type") : record.end();
  const bool has_type = record.is_object() && named != record.end() && named->is_string();
  // An instance stored under "a" whose record says "b" fails here with "b" as the found type and
  // "a" as the expected one.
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
  // The flag is tested before the mode, so a removed component is dropped quietly even if the rest
  // of it is malformed. A missing flag is still an error.
  if (!VARKEL_TRY(alive_checked(txn, *instance))) return std::optional<Json>{};
  const auto stored_mode = instance->get(txn, "mode");
  const crdt::Any* mode_value = plain(stored_mode);
  const std::string* mode = mode_value != nullptr ? mode_value->get_if<std::string>() : nullptr;
  if (mode == nullptr) return std::unexpected(shape("component instance missing mode"));
  if (*mode == "crdt_text") return VARKEL_TRY(structural_record(txn, type, *instance));
  if (*mode == "opaque") return VARKEL_TRY(opaque_record(txn, type, *instance));
  if (*mode == "field_lww") {
    Json record = Json{{"type", type}};
    // Without a fields map the record holds its type alone; for crdt_text the same absence is an
    // error.
    if (const auto fields = instance->get_map(txn, "fields")) {
      VARKEL_TRY(add_fields(txn, *fields, record, {"type"}, shape("field value not Any")));
    }
    return record;
  }
  return std::unexpected(shape("unknown component mode"));
}

void record_unreadable(std::vector<Unreadable>& unreadable, Unreadable entry) {
  // The text has to be made before the entry is moved into the list on the next line.
  varkel_base::log::logger("varkel_core::yrs_map::projection")->warn("{}", describe(entry));
  unreadable.push_back(std::move(entry));
}

// With `skipped`, a malformed component is recorded there and left out; without, it
// fails the entity.
ModelResult<std::optional<Records>> project(const crdt::TransactionView& txn, const std::string& key,
                                            std::uint64_t id, const crdt::Map& entity,
                                            std::vector<Unreadable>* skipped) {
  // A removed entity gives none before its components are looked at, so nothing malformed inside
  // it is reported.
  if (!VARKEL_TRY(alive_checked(txn, entity))) return std::optional<Records>{};
  const auto components = entity.get_map(txn, "components");
  // This error, like one from the alive flag, fails the entity even when `skipped` is given, since
  // that list takes only single components. Both come before the first component is read, so an
  // entity is never recorded as a whole after some of its components were.
  if (!components) return std::unexpected(shape("entity missing components map"));
  std::map<std::string, Json> records;  // byte order of the type
  for (const auto& [type, value] : components->entries(txn)) {
    auto record = project_component(txn, type, value);
    if (!record && skipped == nullptr) return std::unexpected(std::move(record.error()));
    if (!record) {
      record_unreadable(*skipped, Unreadable{key, id, type, std::move(record.error())});
    } else if (*record) {
      // A removed component is a success without a record: it matches neither branch and leaves no
      // trace.
      records.emplace(type, std::move(**record));
    }
  }
  // A living entity whose components were all removed or skipped still gives an empty list, which
  // is not the same as none.
  Records list;
  list.reserve(records.size());
  for (auto& [type, record] : records) list.push_back(std::move(record));
  return list;
}

Json entity_object(std::uint64_t id, Records records) {
  return Json{{"components", std::move(records)}, {"id", id}};
}

// None covers two cases: a removed entity, for which nothing is recorded, and one that cannot be
// read as a whole, which is.
std::optional<Records> project_skipping(const crdt::TransactionView& txn, const std::string& key, std::uint64_t id,
                                        const crdt::Map& entity, std::vector<Unreadable>& unreadable) {
  auto projected = project(txn, key, id, entity, &unreadable);
  if (projected) return std::move(*projected);
  // The absent component type marks the entity as a whole. keep_unreadable in the reconcile code
  // relies on it to restore the full earlier entity rather than one component.
  record_unreadable(unreadable, Unreadable{key, id, std::nullopt, std::move(projected.error())});
  return std::nullopt;
}

struct EntityEntry {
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
      // The key is judged before the value, so an entry with both wrong is reported as an invalid
      // id.
      out.emplace_back(key, std::unexpected(ModelError::of(Kind::InvalidEntityId)));
    } else if (!entity) {
      out.emplace_back(key, std::unexpected(shape("entity not a map")));
    } else {
      out.emplace_back(key, EntityEntry{*id, *entity});
    }
  }
  return out;
}

// None for a document that never held an entity: an empty root map is never encoded, so a
// new board's document has no root at all, and it reads as a board without entities.
std::optional<crdt::Map> entities_root(const crdt::TransactionView& txn) {
  return crdt::find_root_map(txn, kEntitiesRoot);
}

using Entries = std::vector<std::pair<std::string, ModelResult<EntityEntry>>>;
using Entry = Entries::value_type;

// What one thread made of its run of entries.
struct Run {
  std::vector<EntityRecords> entities;
  std::vector<Unreadable> unreadable;
  std::optional<ModelError> error;  // the strict projection stops at its run's first
};

using ProjectRun = std::function<void(std::span<Entry>, Run&)>;

// A large board is read by several threads, each over its own run of the entries in their
// order: the projection only reads, and a document nobody writes may be read from several
// threads at once. A small one stays on the caller's thread, which costs less than handing
// any of it over.
constexpr std::size_t kEntitiesPerThread = 1024;

// The callback runs on several threads at once, so it may write only to its own span and its own
// Run. The span is mutable so that errors can be moved out of the entries.
std::vector<Run> project_runs(Entries& entries, const ProjectRun& project) {
  const std::size_t count = varkel_base::workers::parts_for(entries.size(), kEntitiesPerThread);
  // Sized before the threads start: each writes to its own element, and the vector must not
  // reallocate under them.
  std::vector<Run> runs(count);
  // The lambda borrows locals of this function, so every part has to be finished when split
  // returns.
  varkel_base::workers::split(count, [&](std::size_t i) {
    const auto [first, last] = varkel_base::workers::range_of(entries.size(), count, i);
    project(std::span(entries).subspan(first, last - first), runs[i]);
  });
  return runs;
}

std::vector<EntityRecords> sorted_entities(std::vector<Run> runs) {
  std::vector<EntityRecords> entities;
  std::size_t total = 0;
  for (const Run& run : runs) total += run.entities.size();
  entities.reserve(total);
  for (Run& run : runs) std::ranges::move(run.entities, std::back_inserter(entities));
  // Ids are compared as numbers, so 9 comes before 10. Ties cannot occur within one document,
  // because entity_id_of_key accepts a single spelling for each number; the unstable sort
  // therefore still gives one fixed order.
  std::ranges::sort(entities, {}, &EntityRecords::id);
  return entities;
}

Json snapshot_of(std::vector<EntityRecords> entities) {
  std::vector<Json> list;
  list.reserve(entities.size());
  for (auto& [id, records] : entities) list.push_back(entity_object(id, std::move(records)));
  return root_json(std::move(list));
}

crdt::ReadTransaction read(const crdt::Doc& doc) {
  auto txn = doc.read();
  // An open write transaction counts as a mistake of the caller, not as a fault of the document,
  // so it is not returned as a ModelError.
  VARKEL_CHECK(txn.has_value(), "the projection was asked for while a write transaction is open");
  return std::move(*txn);
}

}  // namespace

// Accepts only the plain decimal spelling, so that two keys can never mean the same entity: "0"
// and "70" pass, while "", "07" and "+7" do not.
std::optional<std::uint64_t> entity_id_of_key(std::string_view key) {
  if (key.empty() || (key.size() > 1 && key.front() == '0')) return std::nullopt;
  std::uint64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [stop, failure] = std::from_chars(key.data(), end, id);
  // from_chars stops quietly at the first non-digit, so "7a" yields 7 with `stop` short of the
  // end. A number too large for 64 bits, such as 18446744073709551616, sets the failure instead.
  if (failure != std::errc{} || stop != end) return std::nullopt;
  return id;
}

// Strict: the null list makes the first malformed component fail the entity. An empty optional
// means the entity was removed.
ModelResult<std::optional<Json>> project_entity(const crdt::TransactionView& txn, std::uint64_t id,
                                                const crdt::Map& entity) {
  auto records = VARKEL_TRY(project(txn, std::to_string(id), id, entity, nullptr));
  if (!records) return std::optional<Json>{};
  return entity_object(id, std::move(*records));
}

ModelResult<Json> doc_to_snapshot(const crdt::Doc& doc) {
  const auto txn = read(doc);
  const auto entities = entities_root(txn);
  if (!entities) return snapshot_of({});
  auto entries = entity_entries(txn, *entities);
  auto runs = project_runs(entries, [&txn](std::span<Entry> run, Run& done) {
    for (auto& [key, entry] : run) {
      if (!entry) {
        // This ends only the current run; the others carry on, and the error is looked at once all
        // are done.
        done.error = std::move(entry.error());
        return;
      }
      auto records = project(txn, key, entry->id, entry->entity, nullptr);
      if (!records) {
        done.error = std::move(records.error());
        return;
      }
      if (*records) done.entities.push_back({entry->id, std::move(**records)});
    }
  });
  // Runs follow the order of the entries and each stops at its first error, so the earliest run
  // with an error holds the document's first one. If runs 0 and 2 both fail, run 0's is returned,
  // whichever thread finished first.
  for (Run& run : runs) {
    if (run.error) return std::unexpected(std::move(*run.error));
  }
  return snapshot_of(sorted_entities(std::move(runs)));
}

// Names the entity by its key because the id is absent when the key is not a valid one.
std::string describe(const Unreadable& unreadable) {
  if (unreadable.component_type) {
    return fmt::format("skipped component {} of entity {}: {}", *unreadable.component_type, unreadable.entity_key,
                       message(unreadable.error));
  }
  return fmt::format("skipped entity {}: {}", unreadable.entity_key, message(unreadable.error));
}

// Appends to the caller's list without clearing it. When the result is none, a grown list tells an
// unreadable entity from a removed one.
std::optional<Json> project_entity_skipping(const crdt::TransactionView& txn, std::uint64_t id,
                                            const crdt::Map& entity, std::vector<Unreadable>& unreadable) {
  auto records = project_skipping(txn, std::to_string(id), id, entity, unreadable);
  if (!records) return std::nullopt;
  return entity_object(id, std::move(*records));
}

ModelResult<SkippingEntities> doc_to_entities_skipping(const crdt::Doc& doc) {
  const auto txn = read(doc);
  const auto entities = entities_root(txn);
  SkippingEntities out;
  if (!entities) return out;
  auto entries = entity_entries(txn, *entities);
  auto runs = project_runs(entries, [&txn](std::span<Entry> run, Run& done) {
    for (auto& [key, entry] : run) {
      if (!entry) {
        // The id is worked out again from the key, as the failed entry carries none. It is present
        // for an entity that is not a map and absent for an invalid key, and keep_unreadable
        // passes over entries without an id.
        record_unreadable(done.unreadable, Unreadable{key, entity_id_of_key(key), std::nullopt, std::move(entry.error())});
      } else if (auto records = project_skipping(txn, key, entry->id, entry->entity, done.unreadable)) {
        done.entities.push_back({entry->id, std::move(*records)});
      }
    }
  });
  // The notes are taken out first, since the next step consumes the runs. They stay in entry
  // order, while the entities are sorted by id.
  for (Run& run : runs) std::ranges::move(run.unreadable, std::back_inserter(out.unreadable));
  out.entities = sorted_entities(std::move(runs));
  return out;
}

ModelResult<SkippingSnapshot> doc_to_snapshot_skipping(const crdt::Doc& doc) {
  auto projected = VARKEL_TRY(doc_to_entities_skipping(doc));
  return SkippingSnapshot{snapshot_of(std::move(projected.entities)), std::move(projected.unreadable)};
}

}  // namespace varkel_core::yrs_map::projection
