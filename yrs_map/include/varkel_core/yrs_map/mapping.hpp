#pragma once
// The conversion between JSON values and the document's plain values. Numbers in the
// document are 64-bit floats, so integers travel exactly only within 2^53 in magnitude.
#include <cstdint>
#include <expected>
#include <string>

#include <crdt/any.hpp>

#include <varkel_base/json.hpp>

namespace varkel_core::yrs_map::mapping {

using varkel_base::json::Json;

// The largest magnitude an integer may have to pass through the document exactly.
inline constexpr std::uint64_t kMaxSafeInteger = std::uint64_t{1} << 53;

struct MappingError {
  enum class Kind : std::uint8_t {
    NonFinite,          // NaN or an infinity
    IntegerOutOfRange,  // detail: the integer's decimal text
    Unrepresentable,    // detail: the plain-value kind, "Undefined" or "Buffer"
    NestingTooDeep,     // arrays and objects nested deeper than a peer's decoder reads
    Unreadable,         // a value from outside that the document keeps unread; detail: why
  };
  Kind kind = Kind::NonFinite;
  std::string detail;
  friend bool operator==(const MappingError&, const MappingError&) = default;
};

[[nodiscard]] std::string message(const MappingError& error);

// Refuses arrays and objects nested deeper than crdt::kMaxAnyDepth: every peer of ours would
// keep them unread, and a peer reading records would have none.
[[nodiscard]] std::expected<crdt::Any, MappingError> json_to_any(const Json& value);

// An integral number within 2^53 comes back as an integer whatever form it was written
// in: 3.0 reads as 3 and -0 as 0. A value the document keeps unread (nested too deeply, or
// holding a string that is not UTF-8) has no JSON.
[[nodiscard]] std::expected<Json, MappingError> any_to_json(const crdt::Any& value);

}  // namespace varkel_core::yrs_map::mapping
