/*
 * Turns each reason for refusing a page document into one English message, with the limits
 * formatted in from shared constants so that the wording follows a change to them.
 */
#include <varkel_plugin_pdf/document/parse_error.hpp>

#include <fmt/format.h>

namespace varkel_plugin_pdf::document {

std::string message(ParseError error) {
  switch (error) {
    case ParseError::NotXml: return "page document is not well-formed XML";
    case ParseError::DocumentType: return "page document has a document type declaration";
    case ParseError::TooManyElements: return fmt::format("page document has more than {} elements", kMaxElements);
    case ParseError::TooManyVisits:
      return fmt::format("page document too large to draw: more than {} element visits", kMaxVisits);
    case ParseError::TooManyMeshVertices:
      return fmt::format("page document too large to draw: more than {} mesh vertices", kMaxMeshVertices);
    case ParseError::TooManyGlyphInstances:
      return fmt::format("page document too large to draw: more than {} glyph instances", kMaxGlyphInstances);
    case ParseError::TooManyGlyphCurves:
      return fmt::format("page document too large to draw: more than {} glyph curves", kMaxGlyphCurves);
    case ParseError::TooManyImageBytes:
      // The limit is held in bytes; shifting by 20 bits divides by 1,048,576 and drops the
      // remainder, so 1.5 MiB would read as 1.
      return fmt::format("page document too large to draw: more than {} MiB of decoded images", kMaxImageBytes >> 20);
  }
  // Reached by a value with no case above.
  return "page document refused";
}

}  // namespace varkel_plugin_pdf::document
