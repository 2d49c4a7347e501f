#pragma once
// Reading other users' messages: members that may be missing or of any type.
#include <string_view>

#include <varkel_base/json.hpp>

namespace varkel_session::payload {

using varkel_base::json::Json;

// None when the value is no object or lacks the key.
inline const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// A missing or mistyped text counts as empty.
inline std::string_view text_of(const Json* value) {
  return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace varkel_session::payload
