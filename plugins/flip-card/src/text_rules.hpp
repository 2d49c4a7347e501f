#pragma once
// What the card's parts agree on about texts: which bytes are white space, and where the
// board's font manager is found.
#include <string_view>

#include <varkel_core/world.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_flip_card::text_rules {

[[nodiscard]] inline bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

[[nodiscard]] inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// None while the board has no fonts: text is then left unlaid.
[[nodiscard]] inline varkel_plugin_text_element::font_manager::FontManager* font_manager(
    const varkel_core::world::VoskWorld& world) {
  const auto* resource = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  return resource != nullptr ? resource->manager.get() : nullptr;
}

}  // namespace varkel_plugin_flip_card::text_rules
