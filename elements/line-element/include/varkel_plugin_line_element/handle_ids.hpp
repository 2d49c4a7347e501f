#pragma once
// The handles of a line as the select tool carries them: one unsigned 32-bit id each.
// Start 0, End 1, Middle 2, Vertex(i) i + 3, Segment(i) i | 0x8000, Label 0xC000. The id
// ranges overlap past index 0x3FFF (Segment(0x4000) would be the Label id, Vertex(0x7FFD)
// a segment id), so no handle is offered beyond kMaxHandleIndex.
#include <cstdint>

namespace varkel_plugin_line_element::handle_ids {

inline constexpr std::uint32_t kSegmentBit = 0x8000;
inline constexpr std::uint32_t kLabelId = 0xC000;
inline constexpr std::uint32_t kMaxHandleIndex = 0x3FFF;

enum class LineHandleKind : std::uint8_t { Start, End, Middle, Vertex, Segment, Label };

struct LineHandle {
  LineHandleKind kind = LineHandleKind::Start;
  std::uint32_t index = 0;  // vertex or segment index; 0 for the others

  static constexpr LineHandle start() { return {LineHandleKind::Start, 0}; }
  static constexpr LineHandle end() { return {LineHandleKind::End, 0}; }
  static constexpr LineHandle middle() { return {LineHandleKind::Middle, 0}; }
  static constexpr LineHandle vertex(std::uint32_t i) { return {LineHandleKind::Vertex, i}; }
  static constexpr LineHandle segment(std::uint32_t i) { return {LineHandleKind::Segment, i}; }
  static constexpr LineHandle label() { return {LineHandleKind::Label, 0}; }

  // Neither checks an index against a point count; the users of the id do.
  [[nodiscard]] static constexpr LineHandle decode(std::uint32_t id) {
    if (id == 0) return start();
    if (id == 1) return end();
    if (id == 2) return middle();
    if (id == kLabelId) return label();
    if ((id & kSegmentBit) != 0) return segment(id & ~kSegmentBit);
    return vertex(id - 3);
  }
  // Only the kind, for callers that need no index.
  [[nodiscard]] static constexpr LineHandleKind decode_kind(std::uint32_t id) { return decode(id).kind; }

  [[nodiscard]] constexpr std::uint32_t encode() const {
    switch (kind) {
      case LineHandleKind::Start: return 0;
      case LineHandleKind::End: return 1;
      case LineHandleKind::Middle: return 2;
      case LineHandleKind::Vertex: return index + 3;
      case LineHandleKind::Segment: return index | kSegmentBit;
      case LineHandleKind::Label: return kLabelId;
    }
    return 0;
  }

  friend constexpr bool operator==(LineHandle, LineHandle) = default;
};

}  // namespace varkel_plugin_line_element::handle_ids
