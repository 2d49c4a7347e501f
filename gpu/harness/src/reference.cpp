/*
 * Judges a rendered image against a reference PNG and writes evidence to disk when they disagree.
 * The reference is read first, then the sizes are compared, and only equal sizes reach the pixel
 * comparison. That step counts the pixels beyond the tolerance and paints the difference image in
 * the same pass. Images are written only on failure, while the assertion message is being built.
 */
#include <varkel_gpu/harness/reference.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/image.hpp>

namespace varkel_gpu::harness {
namespace {

struct Difference {
  RgbaImage image;
  std::size_t pixels = 0;
  // The largest channel difference of the whole image, including pixels within the tolerance.
  int largest = 0;
};

// How many steps of the sRGB target lie between two decoded bytes: the fewest between any
// target bytes that decode to them. A byte no target byte decodes to sits between two steps.
int srgb_steps(std::uint8_t a, std::uint8_t b) {
  // If target bytes 254 and 255 decode to 253 and 255, nothing decodes to 254: its lowest is 255
  // and its highest 254. Comparing 253 with 255, or 254 with either, then gives 255 - 254 = 1
  // step.
  struct Steps {
    std::array<int, 256> lowest{};   // the first target byte decoding to the value or above
    std::array<int, 256> highest{};  // the last target byte decoding to the value or below
  };
  static const Steps kSteps = [] {
    Steps steps;
    // Decoded values rise with the target byte, so encoded carries on from where the previous
    // value left it. The loop ends because 255 decodes to 255, and the downward one because 0
    // decodes to 0.
    for (int value = 0, encoded = 0; value < 256; ++value) {
      while (varkel_gpu::decoded_srgb(static_cast<std::uint8_t>(encoded)) < value) ++encoded;
      steps.lowest[value] = encoded;
    }
    for (int value = 255, encoded = 255; value >= 0; --value) {
      while (varkel_gpu::decoded_srgb(static_cast<std::uint8_t>(encoded)) > value) --encoded;
      steps.highest[value] = encoded;
    }
    return steps;
  }();
  if (a == b) return 0;
  // The table lookup needs the smaller byte in a; the distance is the same either way round.
  if (a > b) std::swap(a, b);
  return kSteps.lowest[b] - kSteps.highest[a];
}

int channel_difference(std::uint8_t actual, std::uint8_t expected, bool decoded) {
  return decoded ? srgb_steps(actual, expected) : std::abs(int{actual} - int{expected});
}

// Both images must have the same size, since the loop indexes actual by the length of expected.
Difference compare(const RgbaImage& actual, const RgbaImage& expected, int tolerance, Bytes bytes) {
  Difference diff{RgbaImage{expected.width, expected.height,
                            std::vector<std::uint8_t>(expected.rgba.size())}};
  for (std::size_t i = 0; i < expected.rgba.size(); i += 4) {
    int largest = 0;
    for (std::size_t c = 0; c < 4; ++c) {
      // Alpha is stored linearly even in an sRGB texture, so it is compared byte by byte.
      const bool decoded = bytes == Bytes::DecodedSrgb && c != 3;
      largest = std::max(largest, channel_difference(actual.rgba[i + c], expected.rgba[i + c], decoded));
    }
    diff.largest = std::max(diff.largest, largest);
    std::uint8_t* out = &diff.image.rgba[i];
    // With a tolerance of 2, a difference of 2 passes and 3 is painted red. A matching reference
    // byte of 200 is dimmed to 50.
    if (largest > tolerance) {
      ++diff.pixels;
      out[0] = 255, out[1] = 0, out[2] = 0;
    } else {
      for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(expected.rgba[i + c] / 4);
    }
    // Opaque whatever the reference's alpha, so that differences in alpha alone are visible too.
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
                                             const std::filesystem::path& reference, int tolerance,
                                             Bytes bytes) {
  // A reference a.png gives a.actual.png and a.diff.png.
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
  const Difference diff = compare(actual, *expected, tolerance, bytes);
  if (diff.pixels == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << diff.pixels << " pixels differ from " << reference.string() << " by more than "
         << tolerance << (bytes == Bytes::DecodedSrgb ? " steps of the sRGB target" : "")
         << " (largest difference " << diff.largest << "); rendered image kept at "
         << keep(actual, actual_path) << ", difference at "
         << keep(diff.image, output_dir() / (name + ".diff.png"));
}

}  // namespace varkel_gpu::harness
