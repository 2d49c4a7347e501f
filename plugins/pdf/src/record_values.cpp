/*
 * Holds the small conversions between page records and page values: reading a count, writing a
 * page's fields under camelCase keys and testing for blank text.
 */
#include <varkel_plugin_pdf/record_values.hpp>

#include <algorithm>

#include <varkel_core/tagged_json.hpp>

namespace varkel_plugin_pdf::record_values {

std::optional<std::uint32_t> count(const Json& object, std::string_view key) {
  const auto whole = varkel_core::tagged_json::count(object, key);
  // No value is different from zero, so the caller can choose its own default.
  if (!whole) return std::nullopt;
  return static_cast<std::uint32_t>(*whole);
}

Json page_values(const components::PdfPageSource& page) {
  using varkel_base::json::from_f32;
  return Json{{"docId", page.doc_id},
              {"pageIndex", page.page_index},
              {"pageCount", page.page_count},
              {"svgUrl", page.svg_url},
              {"urlTemplate", page.url_template},
              {"sourceObjectKey", page.source_object_key},
              {"sourceName", page.source_name},
              {"width", from_f32(page.width)},
              {"height", from_f32(page.height)}};
}

bool blank(std::string_view text) {
  // Blank means only spaces and the codes 9 to 13, such as tab and line feed. Text without
  // characters is blank too.
  return std::ranges::all_of(text, [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace varkel_plugin_pdf::record_values
