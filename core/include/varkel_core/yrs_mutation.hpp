#pragma once
// Document mutations: one change to the shared document in its own terms (a field, a
// text box field, a whole component, a removal, an entity's creation or deletion), and
// their JSON form. Entities are named by wire (synced) id.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_base/json.hpp>

namespace varkel_core::yrs_mutation {

using entity::SyncedId;
using varkel_base::json::Json;

struct SetField {
  SyncedId entity;
  std::string component;
  std::string field;
  Json value;
};
struct SetTextField {
  SyncedId entity;
  std::string component;
  std::string field;
  Json value;
};
struct RemoveTextField {
  SyncedId entity;
  std::string component;
  std::string field;
};
struct SetOpaque {
  SyncedId entity;
  std::string component;
  Json value;  // the whole component record
};
struct RemoveComponent {
  SyncedId entity;
  std::string component;
};
struct Create {
  SyncedId entity;
};
struct Delete {
  SyncedId entity;
};

struct YrsMutation {
  std::variant<SetField, SetTextField, RemoveTextField, SetOpaque, RemoveComponent, Create, Delete> value;

  [[nodiscard]] SyncedId entity() const;
};

struct ReadError {
  enum class Kind {
    NotAnArray,      // a mutation list that is not an array
    NotAnObject,     // a mutation that is not an object
    MissingField,    // "op" or a field of the variant is absent
    UnknownVariant,  // "op" names none of the seven variants
    InvalidValue,    // a field holds a value of the wrong type
  };
  Kind kind = Kind::NotAnObject;
  std::string message;
  // The position of the failing mutation in a list; none for a single mutation.
  std::optional<std::size_t> element;
};

// The message, prefixed with the failing element's position when read from a list.
[[nodiscard]] std::string to_string(const ReadError& error);

[[nodiscard]] std::expected<YrsMutation, ReadError> from_json(const Json& value);
// All or nothing: the first failing element fails the whole list.
[[nodiscard]] std::expected<std::vector<YrsMutation>, ReadError> list_from_json(const Json& value);
[[nodiscard]] Json to_json(const YrsMutation& mutation);
[[nodiscard]] Json list_to_json(std::span<const YrsMutation> mutations);

}  // namespace varkel_core::yrs_mutation
