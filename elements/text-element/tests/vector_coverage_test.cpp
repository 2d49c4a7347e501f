// The outline coverage of "Ag@Ж" at 64 px from the generated vector atlas against FreeType's
// rasterisation of the same characters, which the generator wrote beside the assets. A
// flipped y, a reversed contour or a wrong inside flag must not pass.
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>
#include <varkel_base/testing/paths.hpp>

#include "vector_coverage.hpp"

namespace varkel_plugin_text_element::vector_atlas {
namespace {

namespace fs = std::filesystem;

constexpr float kPixelSize = 64.0f;
// The generator drew the reference with the pen a quarter pixel right of and above the grid:
// an outline vertex lying exactly on a pixel centre is decided by rounding in the crossing
// test, and real text stands at any fraction of a pixel.
constexpr float kPenOffset = 0.25f;
const fs::path kRoot = varkel_base::testing::build_path("asset-root");

std::vector<std::uint8_t> read(const fs::path& path) {
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) ADD_FAILURE() << "cannot read " << path;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

VectorAtlas load_regular() {
  const fs::path folder = kRoot / "assets/fonts/roboto-regular-vector";
  const auto meta_bytes = read(folder / "atlas_meta.json");
  auto meta = parse_meta(std::string(meta_bytes.begin(), meta_bytes.end()));
  EXPECT_TRUE(meta);
  const auto curves = read(folder / "curves.bin"), glyphs = read(folder / "glyphs.bin");
  const auto grid_info = read(folder / "grid_info.bin"), grid = read(folder / "grid.bin");
  auto atlas = read_atlas(std::move(*meta), {curves, glyphs, grid_info, grid});
  EXPECT_TRUE(atlas);
  return std::move(*atlas);
}

struct Difference {
  double mean = 0.0;  // of full scale
  double worst = 0.0;
};

// Both coverages over the reference bitmap and two pixels around it.
Difference compare(const VectorAtlas& atlas, char32_t c) {
  const auto bytes = read(kRoot / fmt::format("reference/coverage-64/roboto-regular/{:x}.bin", static_cast<std::uint32_t>(c)));
  auto word = [&](std::size_t at) {
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  const int width = word(0), rows = word(4), left = word(8), top = word(12);
  const auto glyph = *atlas.glyph_of(c);
  const float scale = kPixelSize / atlas.meta.units_per_em;
  const auto& box = atlas.bounds[glyph];
  const float w = scale * (box[2] - box[0]), h = scale * (box[3] - box[1]);
  Difference difference;
  int count = 0;
  for (int j = -2; j < rows + 2; ++j) {
    for (int i = -2; i < width + 2; ++i) {
      const bool in_bitmap = i >= 0 && j >= 0 && i < width && j < rows;
      const double expected = in_bitmap ? bytes[16 + static_cast<std::size_t>(j * width + i)] / 255.0 : 0.0;
      // The pixel's centre, y up from the baseline, then across the drawn box.
      const float x = static_cast<float>(left + i) + 0.5f - kPenOffset;
      const float y = static_cast<float>(top - j) - 0.5f - kPenOffset;
      const float u = (x - scale * box[0]) / w, v = (scale * box[3] - y) / h;
      const bool in_box = u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
      const double actual = in_box ? varkel_plugin_text_element::testing::vector_coverage(atlas, glyph, u, v, w, h) : 0.0;
      difference.mean += std::abs(actual - expected);
      difference.worst = std::max(difference.worst, std::abs(actual - expected));
      ++count;
    }
  }
  difference.mean /= count;
  return difference;
}

const std::u32string kText = U"Ag@Ж";

TEST(VectorCoverage, MatchesFreeTypeRasterisation) {
  const VectorAtlas atlas = load_regular();
  for (char32_t c : kText) {
    const auto d = compare(atlas, c);
    EXPECT_LT(d.mean, 0.03) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_LE(d.worst, 0.5) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(VectorCoverage, BrokenConventionsAreCaught) {
  const VectorAtlas good = load_regular();
  const struct {
    const char* name;
    std::function<void(VectorAtlas&)> damage;
  } cases[] = {
      {"y flipped", [](VectorAtlas& a) { for (std::size_t i = 1; i < a.curves.size(); i += 2) a.curves[i] = 1.0f - a.curves[i]; }},
      {"contours reversed",
       [](VectorAtlas& a) {
         for (std::size_t i = 0; i < a.curves.size(); i += 6) {
           std::swap(a.curves[i], a.curves[i + 4]);
           std::swap(a.curves[i + 1], a.curves[i + 5]);
         }
       }},
      {"inside flag inverted",
       [](VectorAtlas& a) {
         // The first texel of every cell: for each glyph, the first n texels of each row.
         for (const auto& info : a.grid_infos) {
           for (std::uint32_t row = 0; row < info[2]; ++row) {
             for (std::uint32_t col = 0; col < info[2]; ++col) {
               const std::size_t t = (std::size_t{info[1] + row} * a.grid_texture_width + info[0] + col) * 4;
               std::swap(a.grid[t + 2], a.grid[t + 3]);
             }
           }
         }
       }},
  };
  for (const auto& c : cases) {
    VectorAtlas broken = good;
    c.damage(broken);
    bool caught = false;
    for (char32_t ch : kText) {
      const auto d = compare(broken, ch);
      caught = caught || d.mean >= 0.03 || d.worst > 0.5;
    }
    EXPECT_TRUE(caught) << c.name;
  }
}

}  // namespace
}  // namespace varkel_plugin_text_element::vector_atlas
