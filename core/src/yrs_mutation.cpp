/*
 * Converts document mutations to and from JSON objects tagged by an op name. from_json checks the
 * shape, then the op, then the entity, and after that the members the op needs; list_from_json
 * applies it to each element and adds the index to a failure. Errors come back as values through
 * std::expected, and the first one ends the reading. to_json writes the same op names and members
 * that from_json reads.
 */
#include <varkel_core/yrs_mutation.hpp>

#include <array>
#include <string_view>

#include <fmt/format.h>

#include <varkel_base/overloaded.hpp>

namespace varkel_core::yrs_mutation {

namespace {

constexpr std::string_view kSetField = "set_field";
constexpr std::string_view kSetTextField = "set_text_field";
constexpr std::string_view kRemoveTextField = "remove_text_field";
constexpr std::string_view kSetOpaque = "set_opaque";
constexpr std::string_view kRemoveComponent = "remove_component";
constexpr std::string_view kCreate = "create";
constexpr std::string_view kDelete = "delete";
// Serves both as the test for a known op and as the list printed in the error. from_json relies on
// it: a name added here without a branch of its own would be read as set_opaque.
constexpr std::array kOps = {kSetField, kSetTextField, kRemoveTextField, kSetOpaque, kRemoveComponent, kCreate, kDelete};

ReadError read_error(ReadError::Kind kind, std::string message) { return {kind, std::move(message), std::nullopt}; }

// The result points into the given object, so it is valid only while that object lives unchanged.
// A member that is present but null is found, not missing.
std::expected<const Json*, ReadError> field(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) {
    return std::unexpected(read_error(ReadError::Kind::MissingField, fmt::format("missing field `{}`", key)));
  }
  return &*it;
}

ReadError wrong_type(std::string_view key, const Json& value, std::string_view expected) {
  return read_error(ReadError::Kind::InvalidValue,
                    fmt::format("invalid type for `{}`: {}, expected {}", key, value.type_name(), expected));
}

std::expected<std::string, ReadError> string_field(const Json& object, std::string_view key) {
  auto value = field(object, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(wrong_type(key, **value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<SyncedId, ReadError> entity_field(const Json& object) {
  auto value = field(object, "entity");
  if (!value) return std::unexpected(value.error());
  const Json& v = **value;
  if (v.is_number_unsigned()) return SyncedId{v.get<std::uint64_t>()};
  // A Json built in code can hold a non-negative id as a signed integer, so that is accepted too.
  // Negative numbers and floats such as 5.0 are rejected.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return SyncedId{v.get<std::uint64_t>()};
  return std::unexpected(wrong_type("entity", v, "u64"));
}

// The fields of one variant, read after its "entity".
struct Fields {
  // Held by reference, so a Fields must not outlive the JSON it reads.
  const Json& object;
  SyncedId entity;

  // Reads component, field and value in that order, which settles the error reported when several
  // are missing. The two ops share the same members, so the flag only picks the variant; the value
  // may be any JSON, also for text.
  std::expected<YrsMutation, ReadError> component_field_value(bool text) const {
    auto component = string_field(object, "component");
    if (!component) return std::unexpected(component.error());
    auto name = string_field(object, "field");
    if (!name) return std::unexpected(name.error());
    auto value = field(object, "value");
    if (!value) return std::unexpected(value.error());
    if (text) return YrsMutation{SetTextField{entity, std::move(*component), std::move(*name), **value}};
    return YrsMutation{SetField{entity, std::move(*component), std::move(*name), **value}};
  }
};

}  // namespace

SyncedId YrsMutation::entity() const {
  // Compiles only while every alternative has an entity member of the same type, so a new kind of
  // mutation must have one too.
  return std::visit([](const auto& m) { return m.entity; }, value);
}

std::string to_string(const ReadError& error) {
  // The index is present only on errors that passed through list_from_json, giving for example:
  // mutation at index 2: missing field `op`.
  if (!error.element) return error.message;
  return fmt::format("mutation at index {}: {}", *error.element, error.message);
}

std::expected<YrsMutation, ReadError> from_json(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected(read_error(ReadError::Kind::NotAnObject,
                                      fmt::format("invalid type: {}, expected a document mutation object",
                                                  value.type_name())));
  }
  auto op = string_field(value, "op");
  if (!op) return std::unexpected(op.error());
  // Checked before the entity, so an unknown op is reported as such even when the entity is
  // missing as well.
  if (std::ranges::find(kOps, *op) == kOps.end()) {
    return std::unexpected(read_error(
        ReadError::Kind::UnknownVariant,
        fmt::format("unknown variant `{}`, expected one of `{}`", *op, fmt::join(kOps, "`, `"))));
  }
  auto entity = entity_field(value);
  if (!entity) return std::unexpected(entity.error());
  const Fields fields{value, *entity};
  // These two need nothing beyond the entity; other members in the object are ignored.
  if (*op == kCreate) return YrsMutation{Create{*entity}};
  if (*op == kDelete) return YrsMutation{Delete{*entity}};
  if (*op == kSetField) return fields.component_field_value(false);
  if (*op == kSetTextField) return fields.component_field_value(true);
  // The three ops still left all need a component, so it is read once here.
  auto component = string_field(value, "component");
  if (!component) return std::unexpected(component.error());
  if (*op == kRemoveComponent) return YrsMutation{RemoveComponent{*entity, std::move(*component)}};
  if (*op == kRemoveTextField) {
    auto name = string_field(value, "field");
    if (!name) return std::unexpected(name.error());
    return YrsMutation{RemoveTextField{*entity, std::move(*component), std::move(*name)}};
  }
  // Only set_opaque gets this far, since the op is known to be in kOps and the other six have
  // returned.
  auto whole = field(value, "value");
  if (!whole) return std::unexpected(whole.error());
  return YrsMutation{SetOpaque{*entity, std::move(*component), **whole}};
}

std::expected<std::vector<YrsMutation>, ReadError> list_from_json(const Json& value) {
  if (!value.is_array()) {
    return std::unexpected(read_error(
        ReadError::Kind::NotAnArray,
        fmt::format("invalid type: {}, expected a list of document mutations", value.type_name())));
  }
  std::vector<YrsMutation> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto mutation = from_json(value[i]);
    if (!mutation) {
      // One bad element fails the whole list, and the mutations read before it are dropped. The
      // index counts from zero.
      ReadError error = std::move(mutation.error());
      error.element = i;
      return std::unexpected(std::move(error));
    }
    out.push_back(std::move(*mutation));
  }
  return out;
}

Json to_json(const YrsMutation& mutation) {
  Json out = Json::object();
  // One lambda per alternative and no catch-all, so a new alternative fails to compile until it is
  // handled here.
  std::visit(varkel_base::Overloaded{
                 [&](const SetField& m) {
                   out["op"] = kSetField;
                   out["component"] = m.component;
                   out["field"] = m.field;
                   out["value"] = m.value;
                 },
                 [&](const SetTextField& m) {
                   out["op"] = kSetTextField;
                   out["component"] = m.component;
                   out["field"] = m.field;
                   out["value"] = m.value;
                 },
                 [&](const RemoveTextField& m) {
                   out["op"] = kRemoveTextField;
                   out["component"] = m.component;
                   out["field"] = m.field;
                 },
                 [&](const SetOpaque& m) {
                   out["op"] = kSetOpaque;
                   out["component"] = m.component;
                   out["value"] = m.value;
                 },
                 [&](const RemoveComponent& m) {
                   out["op"] = kRemoveComponent;
                   out["component"] = m.component;
                 },
                 [&](const Create&) { out["op"] = kCreate; },
                 [&](const Delete&) { out["op"] = kDelete; },
             },
             mutation.value);
  // Common to all alternatives, so it is written once, as the bare number that entity_field reads
  // back.
  out["entity"] = mutation.entity().value;
  return out;
}

Json list_to_json(std::span<const YrsMutation> mutations) {
  // Starting from an explicit array makes an empty span give an empty list rather than null, which
  // list_from_json would reject.
  Json out = Json::array();
  for (const auto& mutation : mutations) out.push_back(to_json(mutation));
  return out;
}

}  // namespace varkel_core::yrs_mutation
