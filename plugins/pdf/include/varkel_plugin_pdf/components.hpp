#pragma once
// A PDF page element: one page of an uploaded document, which the service serves as an SVG
// page document at `svg_url`; the page is centred on the entity's transform.
#include <cstdint>
#include <string>
#include <string_view>

namespace varkel_plugin_pdf::components {

inline constexpr std::string_view kPdfPageType = "pdf.page";
inline constexpr std::string_view kPdfEntityKind = "pdf";

inline constexpr float kDefaultPageWidth = 595.5F;
inline constexpr float kDefaultPageHeight = 842.25F;

struct PdfPageSource {
  std::string doc_id;
  std::string svg_url;
  // The document's page URLs with "{n}" for the page index; kept and written back, expanded
  // only by the desktop's page commands.
  std::string url_template;
  std::string source_object_key;
  std::string source_name;
  float width = kDefaultPageWidth;  // at least 1
  float height = kDefaultPageHeight;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  friend bool operator==(const PdfPageSource&, const PdfPageSource&) = default;
};

}  // namespace varkel_plugin_pdf::components
