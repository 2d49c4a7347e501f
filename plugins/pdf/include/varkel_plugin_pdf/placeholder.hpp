#pragma once
// What a page shows until its content is drawn: a light grey frame of the page's size and a
// centred "Loading…" label, two ordinary children of the page drawn by the shape and text
// renderers. A page with no URL or whose load failed keeps them as they are.
#include <string_view>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_pdf/components.hpp>
#include <varkel_plugin_text_element/font_manager.hpp>

namespace varkel_plugin_pdf::placeholder {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kLoadingText = "Loading\u2026";

struct PlaceholderLinks {
  EntityId frame;
  EntityId label;
  friend bool operator==(const PlaceholderLinks&, const PlaceholderLinks&) = default;
};

// Readable on a small page, not shouting on a large one.
[[nodiscard]] float label_font_size(float page_height);

// The frame and the label, as children of the page, above it.
[[nodiscard]] PlaceholderLinks spawn(VoskWorld& world, EntityId page, const components::PdfPageSource& source);

// Lays the label out (the text system skips a layout whose inputs did not change). False
// while its font is loading.
[[nodiscard]] bool lay_out(VoskWorld& world, const PlaceholderLinks& links, varkel_plugin_text_element::font_manager::FontManager& fonts);

// The label and the frame, with everything under them.
void despawn(VoskWorld& world, const PlaceholderLinks& links);

}  // namespace varkel_plugin_pdf::placeholder
