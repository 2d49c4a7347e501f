#include "row.hpp"

#include <algorithm>

namespace varkel_plugin_button::row {

float label_width(std::string_view text, float font_size) {
  // A scalar starts at every byte that is not a continuation byte.
  const auto scalars = std::ranges::count_if(text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u; });
  return kCharWidth * font_size * static_cast<float>(scalars);
}

ContentRow content_row(bool has_icon, bool has_label, float label_width) {
  ContentRow row;
  row.icon = has_icon ? kIconSize : 0.0f;
  row.gap = has_icon && has_label ? kGap : 0.0f;
  row.label = has_label ? label_width : 0.0f;
  row.start = -(row.icon + row.gap + row.label) / 2.0f;
  return row;
}

}  // namespace varkel_plugin_button::row
