// The readers of the board's assets on files already in memory: the regular face's
// signed-distance and vector atlases and the icon atlas, then the same on files of twice the
// glyphs. Prints
//   assets parse sdf_ms=<t> vector_ms=<t> icons_ms=<t> scale_ratio=<r>
// where r is the largest of the three ratios (twice the glyphs / once); linear readers keep it
// near 2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <varkel_base/file.hpp>
#include <varkel_plugin_svg/atlas.hpp>
#include <varkel_plugin_text_element/sdf_atlas.hpp>
#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace {

namespace fs = std::filesystem;
namespace sdf = varkel_plugin_text_element::sdf_atlas;
namespace vec = varkel_plugin_text_element::vector_atlas;

std::vector<std::uint8_t> read(const fs::path& path) {
  auto bytes = varkel_base::file::read_all(path, std::uintmax_t{1} << 30);
  if (!bytes) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return std::move(*bytes);
}

struct Files {
  std::string description;
  std::vector<std::uint8_t> texture;
  std::string meta;
  std::vector<std::uint8_t> curves, glyphs, grid_info, grid, icons;

  explicit Files(const fs::path& folder) {
    const auto js = read(folder / "roboto-regular.js");
    description.assign(js.begin(), js.end());
    texture = read(folder / "roboto-regular.png");
    const auto meta_bytes = read(folder / "vector/atlas_meta.json");
    meta.assign(meta_bytes.begin(), meta_bytes.end());
    curves = read(folder / "vector/curves.bin");
    glyphs = read(folder / "vector/glyphs.bin");
    grid_info = read(folder / "vector/grid_info.bin");
    grid = read(folder / "vector/grid.bin");
    icons = read(folder / "icons.atlas");
  }
};

double median_ms(const std::function<bool()>& parse, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!parse()) {
      std::fprintf(stderr, "an atlas did not parse\n");
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Times {
  double sdf_ms, vector_ms, icons_ms;
};

Times measure(const Files& f) {
  constexpr int kRuns = 21;
  return {
      median_ms([&] { return sdf::parse_description(f.description).chars.size() > 0 && sdf::decode_texture(f.texture).has_value(); },
                kRuns),
      median_ms(
          [&] {
            auto meta = vec::parse_meta(f.meta);
            return meta && vec::read_atlas(std::move(*meta), {f.curves, f.glyphs, f.grid_info, f.grid}).has_value();
          },
          kRuns),
      median_ms([&] { return varkel_plugin_svg::read_atlas(f.icons).has_value(); }, kRuns),
  };
}

}  // namespace

int main() {
  const Files single(fs::path(VARKEL_BENCH_ASSETS) / "single");
  const Files twice(fs::path(VARKEL_BENCH_ASSETS) / "double");
  measure(single);  // warm the caches and the allocator
  const Times once = measure(single);
  const Times doubled = measure(twice);
  const double ratio = std::max({doubled.sdf_ms / once.sdf_ms, doubled.vector_ms / once.vector_ms,
                                 doubled.icons_ms / once.icons_ms});
  std::printf("assets parse sdf_ms=%.2f vector_ms=%.2f icons_ms=%.2f scale_ratio=%.2f\n", once.sdf_ms, once.vector_ms,
              once.icons_ms, ratio);
  return 0;
}
