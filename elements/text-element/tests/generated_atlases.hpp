#pragma once
// The generated asset root's font atlases read straight from their files, for the tests
// that draw text without a fetch.
#include <filesystem>
#include <string>

#include <varkel_plugin_text_element/font_config.hpp>
#include <varkel_plugin_text_element/sdf_atlas.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace varkel_plugin_text_element::testing {

[[nodiscard]] std::filesystem::path generated_fonts();
[[nodiscard]] font_config::FontConfig generated_catalogue();
// `folder` as the catalogue names it, such as "roboto-regular".
[[nodiscard]] sdf_atlas::SdfAtlas generated_sdf(const std::string& folder);
[[nodiscard]] vector_atlas::VectorAtlas generated_vector(const std::string& folder);

}  // namespace varkel_plugin_text_element::testing
