#pragma once
// Local entity ids and the synced ids of the shared document: two distinct types,
// converted only where the world maps one to the other.
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <varkel_base/json.hpp>

namespace varkel_core::entity {

struct EntityId {
  std::uint32_t index = 0;
  std::uint32_t generation = 1;  // never 0 for a valid id

  [[nodiscard]] constexpr std::uint64_t to_bits() const {
    return (static_cast<std::uint64_t>(generation) << 32) | index;
  }
  // None when the generation part (the high 32 bits) is 0.
  [[nodiscard]] static constexpr std::optional<EntityId> from_bits(std::uint64_t bits) {
    const auto generation = static_cast<std::uint32_t>(bits >> 32);
    if (generation == 0) return std::nullopt;
    return EntityId{static_cast<std::uint32_t>(bits), generation};
  }

  friend constexpr bool operator==(EntityId, EntityId) = default;
  // Ordered by the 64-bit form.
  friend constexpr auto operator<=>(EntityId a, EntityId b) { return a.to_bits() <=> b.to_bits(); }
};

// "Entity(7v2)": index, the letter v, generation.
[[nodiscard]] std::string to_string(EntityId id);

// The JSON form: one unsigned integer, generation * 2^32 + index.
[[nodiscard]] varkel_base::json::Json to_json(EntityId id);

struct IdError {
  enum class Kind {
    WrongType,     // not an unsigned integer: "invalid type: number -1, expected an unsigned 64-bit integer"
    NoGeneration,  // an integer below 2^32: "invalid entity id"
  };
  Kind kind = Kind::WrongType;
  std::string message;
  friend bool operator==(const IdError&, const IdError&) = default;
};

// Refuses integers below 2^32 (NoGeneration); negatives, fractions and other JSON types
// are refused as values of the wrong type.
[[nodiscard]] std::expected<EntityId, IdError> from_json(const varkel_base::json::Json& value);

// The id of an entity in the shared document, laid out like an EntityId's 64-bit form.
struct SyncedId {
  std::uint64_t value = 0;

  [[nodiscard]] constexpr std::uint32_t index_part() const { return static_cast<std::uint32_t>(value); }
  friend constexpr auto operator<=>(SyncedId, SyncedId) = default;
};

}  // namespace varkel_core::entity

template <>
struct std::hash<varkel_core::entity::EntityId> {
  std::size_t operator()(varkel_core::entity::EntityId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.to_bits());
  }
};

template <>
struct std::hash<varkel_core::entity::SyncedId> {
  std::size_t operator()(varkel_core::entity::SyncedId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
