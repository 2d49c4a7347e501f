/*
 * Changes the fields of a text component around its content, and lets a whole record through just
 * when it leaves the text as it is. An instance may carry a JSON copy of the record, which
 * single-field writes update along with the live field. A whole record is compared by its blocks,
 * against that copy if it is usable and otherwise against the content projected to the old form; a
 * difference is refused before anything is written.
 */
#include <varkel_core/yrs_map/text/box_fields.hpp>

#include <string>
#include <utility>

#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/mapping.hpp>
#include <varkel_core/yrs_map/record_fields.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>

namespace varkel_core::yrs_map::text {

namespace {

using Kind = ModelError::Kind;

// Key in the instance map; its value is a whole record as JSON text.
constexpr const char* kLegacyProjection = "legacy_projection_v1";


bool reserved(std::string_view key) { return key == "type" || key == "blocks"; }

ModelResult<std::string> encode_projection(const Json& record) {
  try {
    return record.dump();
  } catch (const Json::exception&) {
    return std::unexpected(ModelError::invalid("cannot encode legacy text projection"));  // a string that is not UTF-8
  }
}

// The second argument chooses what a missing key equals: null, so that it matches an explicit
// null, or an empty array.
Json blocks_or(const Json& object, Json absent) {
  const auto blocks = object.find("blocks");
  return canonical_json(blocks == object.end() ? absent : *blocks);
}

}  // namespace

// A copy that is missing, does not parse or names another component type gives nullopt, not an
// error, so callers go on as if there were none.
std::optional<Json> legacy_projection(const crdt::TransactionView& txn, const crdt::Map& instance,
                                      std::string_view component_type) {
  const auto text = out_string(instance.get(txn, kLegacyProjection));
  if (!text) return std::nullopt;
  auto record = varkel_base::json::parse(*text);
  if (!record || !record->is_object()) return std::nullopt;
  const auto type = record->find("type");
  if (type == record->end() || !type->is_string() || type->get_ref<const std::string&>() != component_type) {
    return std::nullopt;
  }
  return std::move(*record);
}

ModelResult<> validate_box_field(std::string_view field) {
  if (reserved(field)) return std::unexpected(ModelError::invalid("reserved structural text field cannot be changed as a box field"));
  return {};
}

ModelResult<> update_legacy_box_field(crdt::Transaction& txn, crdt::Map instance, std::string_view component_type,
                                      std::string_view field, const Json* value) {
  auto record = legacy_projection(txn, instance, component_type);
  // Without a usable copy there is nothing to keep in step.
  if (!record) return {};
  if (value != nullptr) {
    (*record)[std::string(field)] = *value;
  } else {
    record->erase(std::string(field));
  }
  instance.set(txn, kLegacyProjection, crdt::Any{VARKEL_TRY(encode_projection(*record))});
  return {};
}

// A null pointer removes the field, while a JSON null is converted and set like other values. The
// field name is checked after the lookup, so a missing entity is reported first.
ModelResult<> write_box_field(crdt::Transaction& txn, const crdt::Map& entities, std::uint64_t entity_id,
                              std::string_view component_type, std::string_view field, const Json* value) {
  const auto location = VARKEL_TRY(find_content(txn, entities, entity_id, component_type));
  VARKEL_TRY(validate_box_field(field));
  auto fields = location.instance.get_map(txn, "fields");
  if (!fields) return std::unexpected(ModelError::invalid("crdt_text instance missing fields"));
  if (value != nullptr) {
    fields->set(txn, std::string(field), VARKEL_TRY_WITH(mapping::json_to_any(*value), ModelError::from));
  } else {
    fields->remove(txn, field);
  }
  return update_legacy_box_field(txn, location.instance, component_type, field, value);
}

ModelResult<> write_box_fields_if_content_unchanged(crdt::Transaction& txn, crdt::Map instance, const Json& record) {
  const auto type = record.find("type");
  const std::string component_type = type != record.end() && type->is_string() ? type->get<std::string>() : "";
  const auto fenced = [] { return std::unexpected(ModelError::of(Kind::LegacyTextWriterFenced)); };
  if (const auto projection = legacy_projection(txn, instance, component_type)) {
    if (!varkel_base::json::strict_equal(blocks_or(*projection, nullptr), blocks_or(record, nullptr))) return fenced();
    // Encoded before the first write, so a record that cannot be encoded leaves the instance
    // unchanged.
    std::string text = VARKEL_TRY(encode_projection(record));
    VARKEL_TRY(record_fields::write_changed(txn, instance, record, {"type", "blocks"}));
    instance.set(txn, kLegacyProjection, crdt::Any{std::move(text)});
  } else {
    const auto content = VARKEL_TRY(content_ref(txn, instance));
    const auto stored = VARKEL_TRY(read_blocks(txn, content));
    // read_blocks gives at least one block, so the projection is never empty and a record without
    // blocks is refused.
    if (!varkel_base::json::strict_equal(canonical_json(project_legacy_blocks(stored)),
                                         blocks_or(record, Json::array()))) {
      return fenced();
    }
    VARKEL_TRY(record_fields::write_changed(txn, instance, record, {"type", "blocks"}));
  }
  // Reached from both branches: a record that gets through also marks the instance alive.
  instance.set(txn, "alive", crdt::Any{true});
  return {};
}

}  // namespace varkel_core::yrs_map::text
