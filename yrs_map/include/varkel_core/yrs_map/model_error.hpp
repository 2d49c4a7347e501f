#pragma once
// The error of every operation on the board's shared document.
#include <cstdint>
#include <expected>
#include <string>

#include <varkel_core/yrs_map/mapping.hpp>

namespace varkel_core::yrs_map {

struct ModelError {
  enum class Kind : std::uint8_t {
    MissingEntitiesArray,
    InvalidEntityId,
    UnsafeSyncedId,          // first: the wire id
    DuplicateEntity,         // first: the wire id
    MissingComponentType,
    DuplicateComponentType,  // first: the component type
    ComponentNotObject,
    OpaqueTypeMismatch,      // first: the record's "type" value, second: the components key
    UnexpectedShape,         // first: what was unexpected
    UnsafeRefField,          // first: the field path, second: the offending JSON value
    StrategyMismatch,        // first: the operation name, second: the component type
    ClientIdOutOfBand,       // first: the client id
    InvalidStructuralText,   // first: what is invalid
    UnknownStructuralNode,   // first: the node or attribute name
    StructuralTextLimit,     // first: which limit
    TextEntityMissing,       // first: the wire id
    LegacyTextWriterFenced,
    UnresolvedTextPosition,
    WriterVersionTooOld,     // first: the version, second: the minimum
    StaleTextSession,
    DuplicateTextRequest,    // first: the request number
    Mapping,                 // mapping: the conversion error
  };
  Kind kind = Kind::UnexpectedShape;
  std::string first;
  std::string second;
  mapping::MappingError mapping{};

  [[nodiscard]] static ModelError of(Kind kind, std::string first = {}, std::string second = {}) {
    return {kind, std::move(first), std::move(second), {}};
  }
  // Invalid structural text, saying what is invalid.
  [[nodiscard]] static ModelError invalid(std::string detail) { return of(Kind::InvalidStructuralText, std::move(detail)); }
  [[nodiscard]] static ModelError from(mapping::MappingError error) { return {Kind::Mapping, {}, {}, std::move(error)}; }
  friend bool operator==(const ModelError&, const ModelError&) = default;
};

[[nodiscard]] std::string message(const ModelError& error);

template <class T = void>
using ModelResult = std::expected<T, ModelError>;

}  // namespace varkel_core::yrs_map
