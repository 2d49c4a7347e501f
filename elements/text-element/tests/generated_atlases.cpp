/*
 * Reads font files from the generated asset root on disk and turns them into the catalogue and
 * atlas values that the text tests draw with. Each loader builds its paths from generated_fonts(),
 * pulls the bytes in through text_of() and hands them to the plugin's own parsers. A failed read
 * or parse is recorded as a non-fatal test failure, and the caller still gets a value back, empty
 * or partly filled, so the test goes on running.
 */
#include "generated_atlases.hpp"

#include <span>

#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/paths.hpp>

namespace varkel_plugin_text_element::testing {
namespace {

std::string text_of(const std::filesystem::path& path) {
  auto bytes = varkel_base::file::read_all(path);
  EXPECT_TRUE(bytes) << path;
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Borrows the string's memory without copying, so the string must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::filesystem::path generated_fonts() { return varkel_base::testing::build_path("asset-root/assets/fonts"); }

font_config::FontConfig generated_catalogue() {
  auto config = font_config::parse_font_config(text_of(generated_fonts() / "fonts.json"));
  EXPECT_TRUE(config);
  return config ? std::move(*config) : font_config::FontConfig{};
}

sdf_atlas::SdfAtlas generated_sdf(const std::string& folder) {
  const auto files = sdf_atlas::files_of((generated_fonts() / (folder + "-sdf")).string());
  sdf_atlas::SdfAtlas atlas;
  atlas.meta = sdf_atlas::parse_description(text_of(files.description));
  // Held in a named string because decode_texture() reads through a span into it.
  const std::string png = text_of(files.texture);
  auto texture = sdf_atlas::decode_texture(bytes_of(png));
  EXPECT_TRUE(texture);
  if (texture) {
    atlas.texture = std::move(texture->texels);
    atlas.width = texture->width;
    atlas.height = texture->height;
  }
  return atlas;
}

vector_atlas::VectorAtlas generated_vector(const std::string& folder) {
  const auto files = vector_atlas::files_of((generated_fonts() / (folder + "-vector")).string());
  auto meta = vector_atlas::parse_meta(text_of(files.meta));
  EXPECT_TRUE(meta);
  if (!meta) return {};
  // These four strings own the bytes that the spans passed to read_atlas() point into, so they
  // stay alive across that call.
  const std::string curves = text_of(files.curves), glyphs = text_of(files.glyphs), infos = text_of(files.grid_info),
                    grid = text_of(files.grid);
  auto atlas = vector_atlas::read_atlas(std::move(*meta),
                                        {bytes_of(curves), bytes_of(glyphs), bytes_of(infos), bytes_of(grid)});
  EXPECT_TRUE(atlas);
  return atlas ? std::move(*atlas) : vector_atlas::VectorAtlas{};
}

}  // namespace varkel_plugin_text_element::testing
