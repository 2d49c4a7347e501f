#pragma once
// Loading one font variant's atlases through the asset fetcher: tasks of the board's local
// task set, whose failure text is what the font manager records.
#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include <varkel_plugin_text_element/sdf_atlas.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace varkel_plugin_text_element::font_loader {

// The fetcher's text, or the parse error of the file that was malformed. A failed fetch may
// succeed later; a malformed file stays malformed, and an address the fetcher refuses stays
// refused.
struct LoadError {
  enum class Kind : std::uint8_t { Fetch, Refused, Parse };
  Kind kind = Kind::Fetch;
  std::string message;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

// The description, then the texture, of the folder's signed-distance atlas. A texture that
// does not decode, or a description without a positive cap height, is dropped from the disk
// cache and fails the load.
[[nodiscard]] boost::asio::awaitable<std::expected<sdf_atlas::SdfAtlas, LoadError>> load_sdf_atlas(
    std::string folder_url);

// The folder's five vector atlas files, one after the other. Files that do not parse are
// dropped from the disk cache.
[[nodiscard]] boost::asio::awaitable<std::expected<vector_atlas::VectorAtlas, LoadError>> load_vector_atlas(
    std::string folder_url);

}  // namespace varkel_plugin_text_element::font_loader
