// libFuzzer target for the signed-distance atlas description: the text arrives from the
// service's assets and never fails to read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <varkel_plugin_text_element/sdf_atlas.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto meta = varkel_plugin_text_element::sdf_atlas::parse_description(
      std::string_view(reinterpret_cast<const char*>(data), size));
  // Every key is one character: at most one record per byte of the text.
  if (meta.chars.size() > size) __builtin_trap();
  return 0;
}
