/*
 * Reads values out of JSON records in two styles. The lenient readers give null, a fallback or an
 * empty optional when a member is absent or of the wrong type, while the strict ones return an
 * error with a kind and a message. Strict field readers start from field, so a missing key is
 * reported before a wrong type. Errors are built without a position; to_string adds the record
 * name and index once those are filled in.
 */
#include <varkel_core/tagged_json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace varkel_core::tagged_json {

namespace {

ReadError error_of(ReadError::Kind kind, std::string message) { return {kind, std::move(message), std::nullopt, {}}; }

}  // namespace

std::string to_string(const ReadError& error) {
  if (!error.element) return error.message;
  // With record "shapes" and element 3 this gives "shapes at index 3: " followed by the message.
  return fmt::format("{} at index {}: {}", error.record, *error.element, error.message);
}

// Also null for a value that is not an object, so callers need no test of their own. A member
// holding JSON null is still returned. The pointer leads into object and must not outlive it.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

float number_or(const Json* value, float fallback) {
  return value != nullptr && value->is_number() ? static_cast<float>(value->get<double>()) : fallback;
}

float number_or(const Json& object, std::string_view key, float fallback) { return number_or(member(object, key), fallback); }

// Accepts whole numbers stored as integers, so 3 counts but 3.0 and -3 do not.
std::optional<std::uint64_t> count(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // Unsigned values are read first, since those above the int64 range would not survive the signed
  // read below.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const auto whole = value->get<std::int64_t>();
  if (whole < 0) return std::nullopt;
  return static_cast<std::uint64_t>(whole);
}

std::optional<std::uint64_t> count(const Json& object, std::string_view key) { return count(member(object, key)); }

std::int32_t record_z(const Json& record, std::int32_t absent) {
  const Json* value = member(record, "zIndex");
  // "z" is read only when "zIndex" is absent: a "zIndex" of null gives absent even beside a
  // numeric "z".
  if (value == nullptr) value = member(record, "z");
  if (value == nullptr || !value->is_number()) return absent;
  const double z = value->get<double>();
  if (std::isnan(z)) return 0;
  // Clamps before the cast, which is undefined for values out of range. 1e12 becomes 2147483647,
  // while 2.9 and -2.9 are cut to 2 and -2.
  if (z <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (z >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(z);
}

// The view points into the record's own string, so the record must outlive it.
std::optional<std::string_view> record_type(const Json& record) {
  const Json* type = member(record, "type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  return std::string_view(type->get_ref<const std::string&>());
}

ReadError wrong_type(std::string_view key, const Json& value, std::string_view expected) {
  return error_of(ReadError::Kind::InvalidValue,
                  fmt::format("invalid type for `{}`: {}, expected {}", key, value.type_name(), expected));
}

ReadError not_an_array(const Json& value, std::string_view what) {
  return error_of(ReadError::Kind::NotAnArray, fmt::format("invalid type: {}, expected {}", value.type_name(), what));
}

ReadResult<const Json*> object(const Json& value, std::string_view what) {
  if (value.is_object()) return &value;
  return std::unexpected(
      error_of(ReadError::Kind::NotAnObject, fmt::format("invalid type: {}, expected {}", value.type_name(), what)));
}

// A member that is JSON null counts as present, so string_field reports it as a wrong type, not as
// missing.
ReadResult<const Json*> field(const Json& object, std::string_view key) {
  if (const Json* value = member(object, key)) return value;
  return std::unexpected(error_of(ReadError::Kind::MissingField, fmt::format("missing field `{}`", key)));
}

ReadResult<std::string> string_field(const Json& object, std::string_view key) {
  const Json* value = VARKEL_TRY(field(object, key));
  if (!value->is_string()) return std::unexpected(wrong_type(key, *value, "a string"));
  return value->get<std::string>();
}

ReadResult<const Json*> array_field(const Json& object, std::string_view key) {
  const Json* value = VARKEL_TRY(field(object, key));
  if (!value->is_array()) return std::unexpected(wrong_type(key, *value, "an array"));
  return value;
}

ReadResult<std::string_view> tag(const Json& object, std::string_view key, std::span<const std::string_view> tags) {
  const Json* value = VARKEL_TRY(field(object, key));
  if (!value->is_string()) return std::unexpected(wrong_type(key, *value, "a string"));
  const auto& name = value->get_ref<const std::string&>();
  const auto known = std::ranges::find(tags, std::string_view(name));
  if (known == tags.end()) {
    return std::unexpected(error_of(ReadError::Kind::UnknownVariant,
                                    fmt::format("unknown variant `{}`, expected one of `{}`", name,
                                                fmt::join(tags, "`, `"))));
  }
  // Returns the entry from tags instead of the JSON text, so the result does not depend on the
  // document staying alive.
  return *known;
}

}  // namespace varkel_core::tagged_json
