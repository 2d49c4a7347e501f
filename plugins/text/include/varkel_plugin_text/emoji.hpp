#pragma once
// Which grapheme clusters are drawn as icons of the system emoji atlas.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varkel_plugin_text::emoji {

struct StringHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// From the exact text of one cluster to its icon name.
struct EmojiGlyphMap {
  std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> icons;

  [[nodiscard]] std::optional<std::string_view> get_icon_name(std::string_view grapheme) const {
    const auto it = icons.find(grapheme);
    if (it == icons.end()) return std::nullopt;
    return std::string_view(it->second);
  }
};

}  // namespace varkel_plugin_text::emoji
