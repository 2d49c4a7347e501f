#pragma once
// Every constant of the version-1 update format in one table.
#include <cstdint>

#include <crdt/type_ref.hpp>

namespace crdt::wire {

// The info byte that opens every struct: the low five bits name the content, the high
// three say which of origin, right origin and parent key follow.
inline constexpr std::uint8_t kContentMask = 0x1f;
inline constexpr std::uint8_t kHasOrigin = 0x80;
inline constexpr std::uint8_t kHasRightOrigin = 0x40;
inline constexpr std::uint8_t kHasParentSub = 0x20;

// Content kinds, as the low five bits of the info byte.
enum class ContentRef : std::uint8_t {
  Gc = 0,
  Deleted = 1,
  Json = 2,
  Binary = 3,
  String = 4,
  Embed = 5,
  Format = 6,
  Type = 7,
  Any = 8,
  Doc = 9,
  Skip = 10,
};

// How many kinds of shared type there are (TypeRef).
inline constexpr std::uint8_t kTypeRefCount = 7;

// Parent info of an item that carries neither origin: 1 = a root type named by a string,
// 0 = the id of the item that holds the parent type.
inline constexpr std::uint64_t kParentIsRootName = 1;
inline constexpr std::uint64_t kParentIsItem = 0;

// The literal that stands for undefined inside JSON content.
inline constexpr const char* kJsonUndefined = "undefined";

// Tags of plain values.
namespace any_tag {
inline constexpr std::uint8_t kUndefined = 127;
inline constexpr std::uint8_t kNull = 126;
inline constexpr std::uint8_t kInteger = 125;
inline constexpr std::uint8_t kFloat32 = 124;
inline constexpr std::uint8_t kFloat64 = 123;
inline constexpr std::uint8_t kBigInt = 122;
inline constexpr std::uint8_t kFalse = 121;
inline constexpr std::uint8_t kTrue = 120;
inline constexpr std::uint8_t kString = 119;
inline constexpr std::uint8_t kObject = 118;
inline constexpr std::uint8_t kArray = 117;
inline constexpr std::uint8_t kBytes = 116;
}  // namespace any_tag

// Integers on the wire are numbers of the peers' language: exact below 2^53.
inline constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;
// A plain number is written as a tagged integer only within 31 bits.
inline constexpr double kMaxTaggedInteger = 2147483647.0;

}  // namespace crdt::wire
