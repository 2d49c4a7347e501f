/*
 * Reads XML through Expat callbacks that share one ReadState, handed over as user data. A start
 * tag appends an element and pushes its index on the stack of open ones; the matching end tag pops
 * it and records where its subtree stops. The list is therefore in document order, and the nesting
 * can be recovered from indices alone. A callback that refuses the document records the reason and
 * stops the parser.
 */
#include "document/reader.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace varkel_plugin_pdf::document::reader {

namespace {

// Expat joins a namespace and a local name with this; XML names never contain it.
constexpr char kSeparator = '\x01';

constexpr std::array<std::string_view, 17> kReadAttributes{
    "viewBox", "width",   "height",       "id",     "d",              "transform",
    "fill",    "stroke",  "stroke-width", "opacity", "fill-opacity",  "stroke-opacity",
    "clip-path", "mask",  "href",         "x",      "y"};

// Drops the namespace, so a prefixed and a plain attribute with the same local name are treated
// alike. Names outside a namespace carry no separator and are returned whole.
std::string_view local_name(const XML_Char* name) {
  const std::string_view full(name);
  const auto at = full.rfind(kSeparator);
  return at == std::string_view::npos ? full : full.substr(at + 1);
}

struct ReadState {
  XML_Parser parser = nullptr;
  ElementList elements;
  std::vector<std::uint32_t> open;  // indices of the elements not yet ended
  std::optional<ParseError> refused;

  // The first reason is kept. XML_FALSE makes the stop final, and XML_Parse then reports an error.
  void refuse(ParseError error) {
    if (!refused) refused = error;
    XML_StopParser(parser, XML_FALSE);
  }
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ReadState*>(data);
  if (state.elements.size() >= kMaxElements) return state.refuse(ParseError::TooManyElements);
  Element element;
  element.name = local_name(name);
  for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
    const auto attribute = local_name(a[0]);
    for (const auto read : kReadAttributes) {
      if (attribute == read) {
        element.attributes.push_back({std::string(attribute), a[1]});
        break;
      }
    }
  }
  state.open.push_back(static_cast<std::uint32_t>(state.elements.size()));
  state.elements.push_back(std::move(element));
}

void on_end(void* data, const XML_Char* /*name*/) {
  auto& state = *static_cast<ReadState*>(data);
  // One past the last descendant. In <a><b/><c/></a> the indices are 0, 1 and 2, and the ends are
  // 3 for a, 2 for b and 3 for c.
  state.elements[state.open.back()].end = static_cast<std::uint32_t>(state.elements.size());
  state.open.pop_back();
}

void on_doctype(void* data, const XML_Char* /*name*/, const XML_Char* /*sysid*/, const XML_Char* /*pubid*/,
                int /*has_internal_subset*/) {
  static_cast<ReadState*>(data)->refuse(ParseError::DocumentType);
}

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::expected<ElementList, ParseError> read_elements(std::string_view text) {
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreateNS(nullptr, kSeparator));
  if (!parser) return std::unexpected(ParseError::NotXml);
  ReadState state;
  state.parser = parser.get();
  // Every element starts with "<": room for all of them up front (within the limit).
  state.elements.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::ranges::count(text, '<')), kMaxElements));
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), &on_start, &on_end);
  XML_SetStartDoctypeDeclHandler(parser.get(), &on_doctype);
  // Expat takes at most INT_MAX bytes at a time.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  XML_Status status = XML_STATUS_OK;
  // The body runs at least once, so empty text still reaches Expat as a final chunk and is
  // reported as an error.
  do {
    const auto chunk = text.substr(0, kChunk);
    text.remove_prefix(chunk.size());
    status = XML_Parse(parser.get(), chunk.data(), static_cast<int>(chunk.size()), text.empty() ? XML_TRUE : XML_FALSE);
  } while (status == XML_STATUS_OK && !text.empty());
  // Checked before the status, because a refusal also shows up as a parse error and would
  // otherwise be reported as NotXml.
  if (state.refused) return std::unexpected(*state.refused);
  if (status != XML_STATUS_OK || state.elements.empty()) return std::unexpected(ParseError::NotXml);
  return std::move(state.elements);
}

}  // namespace varkel_plugin_pdf::document::reader
