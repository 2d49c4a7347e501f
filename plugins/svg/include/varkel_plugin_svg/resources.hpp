#pragma once
// The board world's resources through which other element kinds ask for icon atlases and
// learn which emoji the system emoji atlas can draw.
#include <string>
#include <string_view>
#include <vector>

namespace varkel_plugin_svg {

inline constexpr std::string_view kIconsAtlasUrl = "/assets/svg/icons.atlas";
inline constexpr std::string_view kEmojiAtlasUrl = "/assets/emoji/smiles/emoji.atlas";
inline constexpr std::string_view kSystemEmojiAtlasUrl = "/assets/emoji/system_emoji.atlas";

// Present: the system emoji atlas is requested when the icon plugin sets up the world.
struct EmojiAtlasRequest {};

// Atlas URLs requested, in order, when the icon plugin sets up the world.
struct AtlasPreloadRequest {
  std::vector<std::string> urls;
};

// The glyph names of the system emoji atlas, once it is ready.
struct AtlasGlyphNames {
  std::vector<std::string> names;
};

}  // namespace varkel_plugin_svg
