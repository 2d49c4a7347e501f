/*
 * Builds text runs by value and derives a run's font key from its font id and its bold and italic
 * flags.
 */
#include <varkel_plugin_text_element/components.hpp>

#include <utility>

namespace varkel_plugin_text_element::components {

TextContent TextContent::make(std::string text, float font_size) {
  TextContent run;
  run.text = std::move(text);
  run.font_size = font_size;
  return run;
}

// Moves the run out, so chaining on a temporary does not copy its text.
TextContent TextContent::with_font(std::string font) && {
  font_id = std::move(font);
  return std::move(*this);
}

// Works on a copy, leaving the original run unchanged.
TextContent TextContent::with_font(std::string font) const& {
  TextContent copy = *this;
  return std::move(copy).with_font(std::move(font));
}

font_config::FontVariant TextContent::variant() const { return font_config::variant_of(bold, italic); }

font_config::FontKey TextContent::font_key() const { return {font_id, variant()}; }

}  // namespace varkel_plugin_text_element::components
