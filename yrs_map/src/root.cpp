/*
 * Writes component records into CRDT maps and holds the checks used when reading them back.
 * write_instance picks one of three layouts from the schema and, for structural text, from the
 * version stored in the document, then marks the instance alive and names its mode. The projection
 * later chooses its reader by that mode and leaves out instances whose alive flag is false.
 */
#include <varkel_core/yrs_map/root.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/mapping.hpp>

namespace varkel_core::yrs_map {

using varkel_base::json::Json;
using schema::YrsSchema;

namespace {

ModelError shape(std::string what) { return ModelError::of(ModelError::Kind::UnexpectedShape, std::move(what)); }

// Copies every member of the record but the skipped ones into "fields", in key order.
ModelResult<> write_fields(crdt::Transaction& txn, crdt::Map instance, const Json& record,
                           std::initializer_list<std::string_view> skipped) {
  crdt::Map fields = instance.insert_map(txn, "fields");
  for (const auto& [key, entry] : record.items()) {
    if (std::ranges::find(skipped, key) != skipped.end()) continue;
    // Fields before a failing one are already written to the transaction when the error returns.
    fields.set(txn, key, VARKEL_TRY_WITH(mapping::json_to_any(entry), ModelError::from));
  }
  return {};
}

}  // namespace

ModelResult<std::uint64_t> schema_version(const crdt::TransactionView& txn) {
  const auto meta = crdt::find_root_map(txn, kMetaRoot);
  if (!meta) return std::unexpected(shape("missing meta root"));
  const auto value = meta->get(txn, "schema_version");
  const crdt::Any* any = value ? std::get_if<crdt::Any>(&*value) : nullptr;
  const double* number = any != nullptr ? any->get_if<double>() : nullptr;
  // The version is stored as a double, so only whole, non-negative values pass: 3.0 does, while
  // 2.5, -1, NaN and infinity are refused.
  if (number == nullptr || !std::isfinite(*number) || *number < 0 || std::trunc(*number) != *number) {
    return std::unexpected(shape("invalid schema_version"));
  }
  // The largest 64-bit value rounds up to 2^64 as a double, and casting that back would be
  // undefined. Anything from there on is therefore clamped.
  constexpr auto kTop = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  return *number >= kTop ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(*number);
}

ModelResult<> write_instance(crdt::Transaction& txn, crdt::Map instance, std::string_view type, const Json& record,
                             const YrsSchema& schema, const StructuralTextWriter& text) {
  if (!record.is_object()) return std::unexpected(ModelError::of(ModelError::Kind::ComponentNotObject));
  const auto mode = schema::strategy_for(schema, type);
  // An unreadable version is no error here: the record is then stored whole.
  const auto version = mode == YrsComponentMode::CrdtText ? schema_version(txn) : ModelResult<std::uint64_t>{0};
  // For the other modes the version is a plain 0, which keeps them out of this branch as long as
  // the constant is above 0.
  if (version && *version >= kStructuralTextSchemaVersion) {
    instance.set(txn, "alive", crdt::Any{true});
    instance.set(txn, "mode", crdt::Any{std::string(to_string(YrsComponentMode::CrdtText))});
    instance.set(txn, "content_version", crdt::Any{1});
    VARKEL_TRY(write_fields(txn, instance, record, {"type", "blocks"}));
    text.insert_empty_content(txn, instance);
    const auto blocks = record.find("blocks");
    // A record without blocks passes null rather than failing.
    return text.append_legacy_blocks(txn, instance, blocks == record.end() ? nullptr : &*blocks);
  }
  instance.set(txn, "alive", crdt::Any{true});
  // Structural text also lands here when the document's version is too low or unreadable, and is
  // then stored with the opaque mode, its type and blocks inside the value.
  if (mode != YrsComponentMode::FieldLww) {
    instance.set(txn, "mode", crdt::Any{std::string(to_string(YrsComponentMode::Opaque))});
    instance.set(txn, "value", VARKEL_TRY_WITH(mapping::json_to_any(record), ModelError::from));
    return {};
  }
  instance.set(txn, "mode", crdt::Any{std::string(to_string(YrsComponentMode::FieldLww))});
  return write_fields(txn, instance, record, {"type"});
}

// A missing flag is an error and not read as removed, so a damaged map is not mistaken for a
// deletion.
ModelResult<bool> alive_checked(const crdt::TransactionView& txn, const crdt::Map& map) {
  const auto value = map.get(txn, "alive");
  const crdt::Any* any = value ? std::get_if<crdt::Any>(&*value) : nullptr;
  const bool* alive = any != nullptr ? any->get_if<bool>() : nullptr;
  if (alive == nullptr) return std::unexpected(shape("missing or non-bool `alive`"));
  return *alive;
}

Json root_json(std::vector<Json> entities) {
  // Moved in whole: a board's records are never copied on their way into the snapshot.
  Json out = Json::object();
  out["entities"] = std::move(entities);
  return out;
}

Json root_json(std::span<const Json> entities) { return root_json(std::vector<Json>(entities.begin(), entities.end())); }

}  // namespace varkel_core::yrs_map
