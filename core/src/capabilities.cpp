/*
 * Translates between capability values and their text names, and lists the names a set contains.
 */
#include <varkel_core/capabilities.hpp>

#include <array>

namespace varkel_core::capabilities {

namespace {

// Indexed by the enumerator's numeric value, so the order and count here must match the enum.
constexpr std::array<std::string_view, 10> kNames{"button", "frame", "layout", "layout-item", "link",
                                                  "pdf",    "shape", "sticker", "table",       "text"};

}  // namespace

std::string_view name(Capability capability) { return kNames.at(static_cast<std::size_t>(capability)); }

std::vector<std::string_view> Capabilities::names() const {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (contains(static_cast<Capability>(i))) out.push_back(kNames[i]);
  }
  return out;
}

}  // namespace varkel_core::capabilities
