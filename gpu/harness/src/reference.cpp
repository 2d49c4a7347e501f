#include <varkel_gpu/harness/reference.hpp>

#include <algorithm>
#include <cstdlib>

#include <varkel_base/testing/paths.hpp>

namespace varkel_gpu::harness {
namespace {

struct Difference {
  RgbaImage image;
  std::size_t pixels = 0;
  int largest = 0;
};

Difference compare(const RgbaImage& actual, const RgbaImage& expected, int tolerance) {
  Difference diff{RgbaImage{expected.width, expected.height,
                            std::vector<std::uint8_t>(expected.rgba.size())}};
  for (std::size_t i = 0; i < expected.rgba.size(); i += 4) {
    int largest = 0;
    for (std::size_t c = 0; c < 4; ++c)
      largest = std::max(largest, std::abs(int{actual.rgba[i + c]} - int{expected.rgba[i + c]}));
    diff.largest = std::max(diff.largest, largest);
    std::uint8_t* out = &diff.image.rgba[i];
    if (largest > tolerance) {
      ++diff.pixels;
      out[0] = 255, out[1] = 0, out[2] = 0;
    } else {
      for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(expected.rgba[i + c] / 4);
    }
    out[3] = 255;
  }
  return diff;
}

// Keeps an image for inspection; the note says where it went or why it could not be kept.
std::string keep(const RgbaImage& image, const std::filesystem::path& path) {
  if (auto written = write_png(path, image); !written) return message(written.error());
  return path.string();
}

}  // namespace

std::filesystem::path output_dir() { return varkel_base::testing::program_dir() / "gpu-test-output"; }

::testing::AssertionResult matches_reference(const RgbaImage& actual,
                                             const std::filesystem::path& reference, int tolerance) {
  const std::string name = reference.stem().string();
  const auto actual_path = output_dir() / (name + ".actual.png");
  const auto expected = read_png(reference);
  if (!expected)
    return ::testing::AssertionFailure()
           << expected.error() << "; rendered image kept at " << keep(actual, actual_path);
  if (expected->width != actual.width || expected->height != actual.height)
    return ::testing::AssertionFailure()
           << "rendered " << actual.width << " x " << actual.height << ", reference "
           << expected->width << " x " << expected->height << "; rendered image kept at "
           << keep(actual, actual_path);
  const Difference diff = compare(actual, *expected, tolerance);
  if (diff.pixels == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << diff.pixels << " pixels differ from " << reference.string() << " by more than "
         << tolerance << " (largest difference " << diff.largest << "); rendered image kept at "
         << keep(actual, actual_path) << ", difference at "
         << keep(diff.image, output_dir() / (name + ".diff.png"));
}

}  // namespace varkel_gpu::harness
