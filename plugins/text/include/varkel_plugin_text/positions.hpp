#pragma once
// Caret positions between the box's own byte offsets into the plain-text projection and
// the shared document's structural positions: a block (a paragraph or one list item)
// and UTF-16 code units inside that block's own text, markers excluded.
#include <cstddef>
#include <string_view>

#include <varkel_core/text/edit_context.hpp>
#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::positions {

using text_box::RichContent;
using varkel_core::text::TextPoint;

// The byte offset of the first character at which u UTF-16 units have passed; inside a
// surrogate pair the start of that character; at or past the end the text's length.
[[nodiscard]] std::size_t byte_for_utf16(std::string_view text, std::size_t u);
// The UTF-16 units before byte b, b clamped to the text and moved back onto a character.
[[nodiscard]] std::size_t utf16_offset(std::string_view text, std::size_t b);
// The start of character boundary at or before b, b clamped to the text.
[[nodiscard]] std::size_t floor_char_boundary(std::string_view text, std::size_t b);

// The projection offset of UTF-16 offset u in structural block k; past the last block the
// projection's length.
[[nodiscard]] std::size_t plain_byte(const RichContent& content, std::size_t k, std::size_t u);
// The structural position of projection offset b; inside a marker, the item's start.
[[nodiscard]] TextPoint local_point(const RichContent& content, std::size_t b);

}  // namespace varkel_plugin_text::positions
