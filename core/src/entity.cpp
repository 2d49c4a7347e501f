/*
 * Converts entity ids to display text and to and from JSON, where an id is its packed 64-bit
 * number. Reading fails with WrongType for anything but a non-negative integer, and with
 * NoGeneration when the bits form no id.
 */
#include <varkel_core/entity.hpp>

#include <fmt/format.h>

namespace varkel_core::entity {

std::string to_string(EntityId id) { return fmt::format("Entity({}v{})", id.index, id.generation); }

varkel_base::json::Json to_json(EntityId id) { return id.to_bits(); }

std::expected<EntityId, IdError> from_json(const varkel_base::json::Json& value) {
  std::uint64_t bits = 0;
  if (value.is_number_unsigned()) {
    bits = value.get<std::uint64_t>();
  } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    bits = static_cast<std::uint64_t>(value.get<std::int64_t>());
  } else {
    return std::unexpected(IdError{IdError::Kind::WrongType,
                                   fmt::format("invalid type: {} {}, expected an unsigned 64-bit integer",
                                               value.type_name(), varkel_base::json::dump(value))});
  }
  if (auto id = EntityId::from_bits(bits)) return *id;
  return std::unexpected(IdError{IdError::Kind::NoGeneration, "invalid entity id"});
}

}  // namespace varkel_core::entity
