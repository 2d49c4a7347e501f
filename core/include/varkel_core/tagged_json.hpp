#pragma once
// Reading tagged JSON records: objects whose variant is named by one string member ("type"
// of world commands and component records, "op" of document mutations). One reader, so
// that every record kind words its errors alike: "missing field `entity`", "invalid type
// for `type`: number, expected a string", "unknown variant `x`, expected one of `a`, `b`".
#include <cstddef>
#include <expected>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_base/try.hpp>

namespace varkel_core::tagged_json {

using varkel_base::json::Json;

struct ReadError {
  enum class Kind {
    NotAnArray,      // a record list that is not an array
    NotAnObject,     // a record that is not an object
    MissingField,    // the tag or a field of the variant is absent
    UnknownVariant,  // the tag names none of the variants
    InvalidValue,    // a field holds a value of the wrong type or an invalid one
  };
  Kind kind = Kind::NotAnObject;
  std::string message;
  // The position of the failing record in a list; none for a single record.
  std::optional<std::size_t> element;
  // What the list holds ("command", "mutation"); names the element in to_string.
  std::string record;
};

// The message, prefixed with the failing element's position when read from a list.
[[nodiscard]] std::string to_string(const ReadError& error);

template <class T>
using ReadResult = std::expected<T, ReadError>;

// The member, or null when the value is no object or lacks it. For records whose absent
// members have defaults.
[[nodiscard]] const Json* member(const Json& object, std::string_view key);
// Any JSON number narrowed to a float (no saturation: a number beyond the float range gives
// an infinity); anything else, a missing member too, is the fallback.
[[nodiscard]] float number_or(const Json* value, float fallback);
[[nodiscard]] float number_or(const Json& object, std::string_view key, float fallback);
// A whole number of zero or more, stored signed or unsigned alike: 3 parsed from text is
// unsigned, while 3 built from an `int` (as the application builds tool options) is signed.
// None for a negative, a fraction, anything else and a missing member.
[[nodiscard]] std::optional<std::uint64_t> count(const Json* value);
[[nodiscard]] std::optional<std::uint64_t> count(const Json& object, std::string_view key);
// A record's stacking order: "zIndex", else "z", toward zero and saturated at the 32-bit
// limits; NaN is 0; absent or no number is the kind's default.
[[nodiscard]] std::int32_t record_z(const Json& record, std::int32_t absent = 1);

// The "type" of a record when it is a string; none otherwise (also for non-objects).
[[nodiscard]] std::optional<std::string_view> record_type(const Json& record);

// An error of kind InvalidValue: "invalid type for `key`: <JSON type>, expected <expected>".
[[nodiscard]] ReadError wrong_type(std::string_view key, const Json& value, std::string_view expected);

// The value itself when it is an object; "invalid type: <JSON type>, expected <what>".
[[nodiscard]] ReadResult<const Json*> object(const Json& value, std::string_view what);

// The member; a missing one is an error naming it.
[[nodiscard]] ReadResult<const Json*> field(const Json& object, std::string_view key);
[[nodiscard]] ReadResult<std::string> string_field(const Json& object, std::string_view key);
[[nodiscard]] ReadResult<const Json*> array_field(const Json& object, std::string_view key);

// The string member `key` when it is one of `tags`.
[[nodiscard]] ReadResult<std::string_view> tag(const Json& object, std::string_view key,
                                               std::span<const std::string_view> tags);

// "invalid type: <JSON type>, expected <what>", of kind NotAnArray.
[[nodiscard]] ReadError not_an_array(const Json& value, std::string_view what);

// Every element read by `read_one`, all or nothing: the first failing element fails the
// whole list and is named by its position. A value that is not an array fails with
// "invalid type: <JSON type>, expected <what>".
template <class ReadOne>
[[nodiscard]] auto read_list(const Json& value, std::string_view what, std::string_view record, ReadOne&& read_one)
    -> ReadResult<std::vector<typename std::invoke_result_t<ReadOne&, const Json&>::value_type>> {
  using T = typename std::invoke_result_t<ReadOne&, const Json&>::value_type;
  if (!value.is_array()) return std::unexpected(not_an_array(value, what));
  std::vector<T> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    out.push_back(VARKEL_TRY_WITH(read_one(value[i]), [&](ReadError error) {
      error.element = i;
      error.record = std::string(record);
      return error;
    }));
  }
  return out;
}

}  // namespace varkel_core::tagged_json
