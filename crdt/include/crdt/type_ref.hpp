#pragma once
// Kinds of shared type, numbered as type content carries them on the wire.
#include <cstdint>

namespace crdt::wire {

enum class TypeRef : std::uint8_t {
  Array = 0,
  Map = 1,
  Text = 2,
  XmlElement = 3,
  XmlFragment = 4,
  XmlHook = 5,
  XmlText = 6,
};

}  // namespace crdt::wire
