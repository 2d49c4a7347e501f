#pragma once
// The values a page record, the tool's options and the selection toolbar share, read from
// JSON the same way wherever they arrive.
#include <cstdint>
#include <optional>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_pdf/components.hpp>

namespace varkel_plugin_pdf::record_values {

using varkel_base::json::Json;

// A non-negative JSON integer's low 32 bits; none for anything else (2.5, -1, "3").
[[nodiscard]] std::optional<std::uint32_t> count(const Json& object, std::string_view key);

// The page's values under their record keys: "docId", "pageIndex", "pageCount", "svgUrl",
// "urlTemplate", "sourceObjectKey", "sourceName", "width", "height".
[[nodiscard]] Json page_values(const components::PdfPageSource& page);

// Nothing but white space: a page URL that names no page document.
[[nodiscard]] bool blank(std::string_view text);

}  // namespace varkel_plugin_pdf::record_values
