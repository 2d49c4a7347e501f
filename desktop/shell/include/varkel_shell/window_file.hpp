#pragma once
// The window file: the last logical window size, read at start-up and written after resizes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_shell/records.hpp>

namespace varkel_shell {

inline constexpr Size kDefaultWindowSize{1024.0F, 768.0F};
// A side this long or shorter is not a window someone chose.
inline constexpr float kMinRestoredSide = 200.0F;

// The size a window file's text asks for: both sides numbers above the minimum, else the
// default. A damaged file cannot size the window past what the screen offers: sides are
// finite and at most the available size when it is known.
[[nodiscard]] Size restored_window_size(std::string_view text, std::optional<Size> available);
// The same from the file; a missing path or an unreadable file gives the default.
[[nodiscard]] Size read_window_size(const std::optional<std::filesystem::path>& path, std::optional<Size> available);

// {"height":768.0,"width":1024.0}: compact, height first, each side with a fractional part.
[[nodiscard]] std::string window_file_text(Size size);

}  // namespace varkel_shell
