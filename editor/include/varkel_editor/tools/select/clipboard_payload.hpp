#pragma once
// What a copy puts on the system clipboard: the records of the copied elements with their
// ids on the board they came from, which of them were the roots of the copy, which followed
// which, which formed plain groups, and the anchor that a paste puts under the pointer.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_editor::tools::select {

using varkel_base::json::Json;

inline constexpr std::uint32_t kClipboardSchemaVersion = 1;

struct ClipboardPayload {
  std::uint32_t schema_version = kClipboardSchemaVersion;
  // One record list per copied element, in copy order.
  std::vector<std::vector<Json>> components;
  // Per element: its 64-bit id on the source board.
  std::vector<std::uint64_t> source_entities;
  // The roots of the copy, in no particular order.
  std::vector<std::uint64_t> selected_sources;
  // Per element: the leader it follows when that leader is a root.
  std::vector<std::optional<std::uint64_t>> follower_leader_sources;
  // The average centre of the copied top-level elements, in world units.
  varkel_core::Vec2 center;
  // Positions in `components` of the members of one copied plain group, ascending.
  std::vector<std::vector<std::size_t>> groups;
  // The board the ids belong to; none from writers that did not say, whose ids name
  // nothing certain on any board.
  std::optional<std::string> source_board;

  friend bool operator==(const ClipboardPayload&, const ClipboardPayload&) = default;
};

struct ClipboardReadError {
  enum class Kind : std::uint8_t { NotJson, NotPayload, MissingKey, BadValue };
  Kind kind = Kind::NotPayload;
  // The parser's words, or the key concerned.
  std::string detail;
};
[[nodiscard]] std::string to_string(const ClipboardReadError& error);

// Compact JSON with the keys in field order ("source_board" last, when known); the anchor in the shortest form that reads
// back as the same 32-bit float.
[[nodiscard]] std::string to_text(const ClipboardPayload& payload);
// An object with the keys in any order (others ignored; the selected and follower lists and
// the source board may be missing), or an array of the seven values in field order. The
// version is not checked.
[[nodiscard]] std::expected<ClipboardPayload, ClipboardReadError> read_clipboard_payload(std::string_view text);

}  // namespace varkel_editor::tools::select
