#pragma once
// The page parser: the SVG text the service makes of one PDF page, read into a page document.
// Only the subset of SVG that page documents use is read; everything else is passed over.
#include <expected>
#include <string_view>

#include <varkel_plugin_pdf/document/parse_error.hpp>
#include <varkel_plugin_pdf/document/types.hpp>

namespace varkel_plugin_pdf::document {

[[nodiscard]] std::expected<SvgDocument, ParseError> parse_svg_document(std::string_view text);

}  // namespace varkel_plugin_pdf::document
