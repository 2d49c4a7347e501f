#include <varkel_plugin_sticker/components.hpp>

#include <algorithm>

namespace varkel_plugin_sticker::components {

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

}  // namespace varkel_plugin_sticker::components
