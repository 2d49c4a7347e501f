#pragma once
// The XML of a page document read into a flat element list, without recursion.
#include <expected>
#include <string_view>

#include <varkel_plugin_pdf/document/element.hpp>
#include <varkel_plugin_pdf/document/parse_error.hpp>

namespace varkel_plugin_pdf::document::reader {

// Namespace-aware; a document type declaration or more than kMaxElements elements refuse the
// text. Elements at any depth are kept (the walk stops at its own level, the list is flat).
// Only the attributes the parser reads are kept.
[[nodiscard]] std::expected<ElementList, ParseError> read_elements(std::string_view text);

}  // namespace varkel_plugin_pdf::document::reader
