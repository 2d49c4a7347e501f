/*
 * Keeps a note's reactions as a flat list with one entry per emoji and user, and derives the
 * totals from it on demand. No separate tally is stored, so toggling can't leave one stale.
 */
#include <varkel_plugin_sticker/components.hpp>

#include <algorithm>

namespace varkel_plugin_sticker::components {

// Emojis come out in order of first appearance: entries A, B, A give A 2, then B 1.
std::vector<std::pair<std::string, std::size_t>> StickerReactions::counts() const {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const ReactionEntry& entry : entries) {
    const auto found = std::ranges::find(out, entry.emoji, &std::pair<std::string, std::size_t>::first);
    if (found == out.end()) {
      out.emplace_back(entry.emoji, 1);
    } else {
      ++found->second;
    }
  }
  return out;
}

void StickerReactions::toggle_with_name(std::string_view emoji, std::string_view user_id,
                                        std::string_view display_name) {
  // Emoji and user id decide the match; the display name doesn't, so a renamed user still removes
  // the earlier reaction.
  const auto found = std::ranges::find_if(
      entries, [&](const ReactionEntry& entry) { return entry.emoji == emoji && entry.userId == user_id; });
  if (found != entries.end()) {
    entries.erase(found);
    return;
  }
  entries.push_back({std::string(emoji), std::string(user_id), std::string(display_name)});
}

}  // namespace varkel_plugin_sticker::components
