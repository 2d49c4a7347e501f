#pragma once
// A file card: an uploaded file shown as a page with a folded corner, a coloured type label
// on it and the file's name and size under it. The card is one entity; its label, the
// label's background and the two lines under it are children the file system keeps.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_file::components {

inline constexpr std::string_view kFileType = "file";

// Red, green, blue, alpha in 0..1.
using Rgba = std::array<float, 4>;

struct FileElement {
  std::string label;  // blank: derived from the file name by the file system
  std::string fileName;
  std::string url;
  std::string object_key;
  std::uint64_t sizeBytes = 0;  // 0: unknown
  Rgba labelTextColor{1.0f, 1.0f, 1.0f, 1.0f};
  Rgba labelFillColor{0.0f, 0.0f, 0.0f, 1.0f};
  std::optional<varkel_core::entity::EntityId> label_text;
  std::optional<varkel_core::entity::EntityId> label_background;
  std::optional<varkel_core::entity::EntityId> name_text;
  std::optional<varkel_core::entity::EntityId> size_text;
};

}  // namespace varkel_plugin_file::components
