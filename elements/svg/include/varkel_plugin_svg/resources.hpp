#pragma once
// The board world's resources through which other element kinds ask for icon atlases and
// learn which emoji the system emoji atlas can draw.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_plugin_svg {

inline constexpr std::string_view kIconsAtlasUrl = "/assets/svg/icons.atlas";
inline constexpr std::string_view kEmojiAtlasUrl = "/assets/emoji/smiles/emoji.atlas";
inline constexpr std::string_view kSystemEmojiAtlasUrl = "/assets/emoji/system_emoji.atlas";

// How far the system emoji atlas has come, written by the icon plugin.
enum class EmojiAtlasStatus : std::uint8_t { Asked, Loading, NamesPublished, Failed };

// Present: the system emoji atlas is requested, at set-up or whenever it appears. The
// requester keeps the status: between its own updates it learns whether names are still to
// come, and keeps frames coming until it has read them.
struct EmojiAtlasRequest {
  std::shared_ptr<EmojiAtlasStatus> status = std::make_shared<EmojiAtlasStatus>(EmojiAtlasStatus::Asked);
};

// Atlas URLs requested, in order, when the icon plugin sets up the world.
struct AtlasPreloadRequest {
  std::vector<std::string> urls;
};

// The glyph names of the system emoji atlas, once it is ready.
struct AtlasGlyphNames {
  std::vector<std::string> names;
};

}  // namespace varkel_plugin_svg
