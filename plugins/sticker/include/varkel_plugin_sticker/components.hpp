#pragma once
// The sticky note's own components, all on the note's entity but the label marker: what
// makes it a note, who wrote it, the reactions on it and the entities made to show them; and
// a sticker stack's, a pad of notes with a title that new notes are torn off.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_sticker::components {

using varkel_core::entity::EntityId;

inline constexpr std::string_view kStickerType = "sticker";
inline constexpr std::string_view kStickerStackType = "sticker-stack";

// The entity is a sticky note.
struct StickerMarker {
  friend bool operator==(const StickerMarker&, const StickerMarker&) = default;
};

// Who wrote the note; empty texts mean no author.
struct StickerAuthor {
  std::string user_id;
  std::string display_name;
  friend bool operator==(const StickerAuthor&, const StickerAuthor&) = default;
};

// The child that shows the author's name, kept by the plugin's world upkeep.
struct StickerAuthorLink {
  std::optional<EntityId> author_label;
  friend bool operator==(const StickerAuthorLink&, const StickerAuthorLink&) = default;
};

// On the author label child.
struct StickerAuthorLabel {
  friend bool operator==(const StickerAuthorLabel&, const StickerAuthorLabel&) = default;
};

// One user's reaction with one emoji; the emoji is never empty.
struct ReactionEntry {
  std::string emoji;
  std::string userId;
  std::string displayName;
  friend bool operator==(const ReactionEntry&, const ReactionEntry&) = default;
};

struct StickerReactions {
  std::vector<ReactionEntry> entries;  // in the order added

  // One (emoji, count) per distinct emoji, in the order each first appears.
  [[nodiscard]] std::vector<std::pair<std::string, std::size_t>> counts() const;
  // Takes the user's entry with this emoji away, or adds one at the end (exact texts; the
  // others keep their places and names).
  void toggle_with_name(std::string_view emoji, std::string_view user_id, std::string_view display_name);
  friend bool operator==(const StickerReactions&, const StickerReactions&) = default;
};

// Bookkeeping of the entities made for the reactions, and the room at the bottom of the text
// box that reactions and the author label ask for: the box keeps the larger of the two.
struct StickerReactionLink {
  std::vector<std::pair<std::string, EntityId>> badges;  // in badge order
  std::optional<EntityId> trigger_button;
  // What the badges were last built for; the fingerprint is that of the entries (each
  // emoji, user id and display name, in order), so that a swap keeping the count rebuilds.
  float cached_x = 0.0f;
  float cached_y = 0.0f;
  float cached_zoom = 0.0f;
  std::size_t cached_entries = 0;
  std::uint64_t cached_fingerprint = 0;
  float reaction_text_reserve = 0.0f;  // world units
  float author_text_reserve = 0.0f;    // world units
  friend bool operator==(const StickerReactionLink&, const StickerReactionLink&) = default;
};

// On every badge and trigger button: the note it was made for.
struct ReactionButtonOwner {
  EntityId sticker;
  friend bool operator==(const ReactionButtonOwner&, const ReactionButtonOwner&) = default;
};

// The entity is a sticker stack.
struct StickerStackMarker {
  friend bool operator==(const StickerStackMarker&, const StickerStackMarker&) = default;
};

// A pad is drawn at least this large on either side, whatever its note's size.
inline constexpr float kMinStackDrawSize = 48.0f;

// The pad's note: its colour text as the record holds it (read as a colour only where it is
// drawn) and its size in world units.
struct StickerStack {
  std::string color;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const StickerStack&, const StickerStack&) = default;
};

// How far the top sheet has curled up under the pointer (0 flat, 1 fully), and what the
// visual children were last built for.
struct StickerStackAnimation {
  float progress = 0.0f;
  float applied_progress = 0.0f;
  float applied_width = 0.0f;
  float applied_height = 0.0f;
  std::string applied_color;
  friend bool operator==(const StickerStackAnimation&, const StickerStackAnimation&) = default;
};

// The stack's children: its title text and the five layers of the pad (0 the back card, 1 a
// thin strip near the bottom, 2 the body, 3 the top sheet drawn by the sheet shader, 4 a band
// near the bottom).
struct StickerStackVisualLink {
  enum Slot : std::size_t { kVisual0, kTitle, kVisual1, kVisual2, kVisual3, kVisual4, kSlots };
  std::array<std::optional<EntityId>, kSlots> slots{};

  // The slot of visual k (0 to 4).
  [[nodiscard]] static constexpr Slot visual_slot(std::size_t k) {
    constexpr std::array<Slot, 5> kVisuals{kVisual0, kVisual1, kVisual2, kVisual3, kVisual4};
    return kVisuals[k];
  }
  friend bool operator==(const StickerStackVisualLink&, const StickerStackVisualLink&) = default;
};

// On a stack's title text child.
struct StickerStackTitleLabel {
  friend bool operator==(const StickerStackTitleLabel&, const StickerStackTitleLabel&) = default;
};

}  // namespace varkel_plugin_sticker::components
