#pragma once
// Why a page document is refused, and the limits that refuse it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace varkel_plugin_pdf::document {

// What a page may hold before it is refused: pages come from outside, and these bound the
// memory and time of reading and drawing one.
inline constexpr std::size_t kMaxElements = 1'000'000;
inline constexpr std::size_t kMaxVisits = 2'000'000;
inline constexpr std::size_t kMaxMeshVertices = 4'000'000;
inline constexpr std::size_t kMaxGlyphInstances = 1'000'000;
inline constexpr std::size_t kMaxGlyphCurves = 2'000'000;
inline constexpr std::size_t kMaxImageBytes = std::size_t{256} << 20;

enum class ParseError : std::uint8_t {
  NotXml,
  DocumentType,
  TooManyElements,
  TooManyVisits,
  TooManyMeshVertices,
  TooManyGlyphInstances,
  TooManyGlyphCurves,
  TooManyImageBytes,
};

// "page document is not well-formed XML", "page document too large to draw: more than 4000000 mesh vertices", ...
[[nodiscard]] std::string message(ParseError error);

}  // namespace varkel_plugin_pdf::document
