#pragma once
// The XML of a page document read into a flat element list, without recursion.
#include <expected>
#include <string_view>

#include <varkel_plugin_pdf/document/element.hpp>
#include <varkel_plugin_pdf/document/parse_error.hpp>

namespace varkel_plugin_pdf::document::reader {

// Namespace-aware; a document type declaration, more than kMaxElements elements or nesting
// deeper than kMaxNesting refuse the text. Only the attributes the parser reads are kept.
[[nodiscard]] std::expected<ElementList, ParseError> read_elements(std::string_view text);

}  // namespace varkel_plugin_pdf::document::reader
