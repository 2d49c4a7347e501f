// Page documents come from the service: any bytes must give a document or a refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <varkel_plugin_pdf/document/parse.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document =
      varkel_plugin_pdf::document::parse_svg_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (document) {
    for (const auto& instance : document->instances) {
      if (instance.glyph >= document->glyphs.size()) __builtin_trap();
    }
  }
  return 0;
}
