#pragma once
// The options object of one text box, as the selection toolbar and the host-side rich-text
// editor read it: the style at the selection and the box's settings always; while the box
// is edited also its text, selection, HTML, box sizes and the metrics of its laid-out text.
#include <cstddef>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_text::ui_json {

using components::TextBoxContent;
using varkel_base::json::Json;
using varkel_plugin_text_element::font_manager::FontManager;

// The font metrics are written only with a font manager.
[[nodiscard]] Json build_text_ui_json(const TextBoxContent& box, const FontManager* fonts);

// "#RRGGBB": each channel clamped to 0..1, × 255, rounded half up; alpha never written.
[[nodiscard]] std::string rgba_to_hex(float r, float g, float b, float a);

// The names the options and the element records give the box's alignments: "left", "center",
// "right"; "top", "middle", "bottom".
[[nodiscard]] std::string_view alignment_name(text_box::TextAlignment alignment);
[[nodiscard]] std::string_view vertical_align_name(text_box::VerticalAlign align);

// The scalar values before byte b, b clamped to the text and moved down onto a character.
[[nodiscard]] std::size_t byte_to_char_idx(std::string_view text, std::size_t b);

}  // namespace varkel_plugin_text::ui_json
