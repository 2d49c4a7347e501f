#pragma once
// How a component type is stored in the shared document.
#include <cstdint>
#include <string_view>

namespace varkel_core::component_mode {

enum class YrsComponentMode : std::uint8_t {
  FieldLww = 0,  // "field_lww", the default: one document field per record member
  Opaque = 1,    // "opaque": the whole record as one value
  CrdtText = 2,  // "crdt_text": structural text ("text.content")
};

// "field_lww", "opaque" or "crdt_text".
[[nodiscard]] constexpr std::string_view to_string(YrsComponentMode mode) {
  switch (mode) {
    case YrsComponentMode::FieldLww: return "field_lww";
    case YrsComponentMode::Opaque: return "opaque";
    case YrsComponentMode::CrdtText: return "crdt_text";
  }
  return "field_lww";
}

}  // namespace varkel_core::component_mode
