/*
 * Tests the way from PNG bytes to a texture: decode_png on a small palette file and on damaged
 * variants of it, then upload_rgba on sizes it must refuse. Failures are expected as error values
 * with a particular kind, so the tests compare kinds and not only success.
 */
#include <varkel_gpu/image.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <varkel_base/testing/paths.hpp>

namespace varkel_gpu {
namespace {

// A file that cannot be opened gives an empty vector, not an error; the damaged variants below
// need at least 40 bytes.
std::vector<std::uint8_t> file_bytes(const char* name) {
  std::ifstream file(varkel_base::testing::source_path("gpu/tests/data") / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DecodePng, PaletteWithTransparencyBecomesStraightRgba) {
  // Three colours, the second half transparent and the third fully so, in two rows.
  const auto image = decode_png(file_bytes("palette_3x2.png"), 16);
  ASSERT_TRUE(image) << to_string(image.error());
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  // Row two mirrors row one. Colours are not multiplied by alpha: the fully transparent pixel
  // keeps 10, 20, 30.
  const std::vector<std::uint8_t> expected{255, 0,   0,  255, 0,   128, 255, 128, 10,  20,  30, 0,
                                           10,  20,  30, 0,   0,   128, 255, 128, 255, 0,   0,  255};
  EXPECT_EQ(image->rgba, expected);
}

TEST(DecodePng, BadInputIsAnErrorNotACrash) {
  const auto png = file_bytes("palette_3x2.png");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint32_t max_side;
    GpuErrorKind kind;
  };
  std::vector<std::uint8_t> corrupt = png;
  // The end chunk takes the last 12 bytes and the checksum before it 4, so this byte is still
  // pixel data.
  corrupt[corrupt.size() - 20] ^= 0xFF;  // inside the compressed pixels: its checksum fails
  // After the header, a chunk that declares almost 2 GB in a file of a few dozen bytes.
  std::vector<std::uint8_t> overlong(png.begin(), png.begin() + 33);
  // The 33 bytes kept are the 8-byte signature and the 25-byte header chunk. The length 0x73737373
  // is 1,936,946,035, within PNG's limit of 2^31 - 1, but only four bytes follow the chunk's type.
  overlong.insert(overlong.end(), {0x73, 0x73, 0x73, 0x73, 's', 's', 's', 's', 0, 0, 0, 0});
  for (const Case& c : {Case{"empty", {}, 16, GpuErrorKind::ImageDecode},
                        Case{"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, 16, GpuErrorKind::ImageDecode},
                        Case{"cut after the header", {png.begin(), png.begin() + 40}, 16, GpuErrorKind::ImageDecode},
                        Case{"damaged pixels", corrupt, 16, GpuErrorKind::ImageDecode},
                        Case{"a chunk longer than the file", overlong, 16, GpuErrorKind::ImageDecode},
                        Case{"wider than allowed", png, 2, GpuErrorKind::TooLarge}}) {
    const auto image = decode_png(c.bytes, c.max_side);
    ASSERT_FALSE(image) << c.what;
    EXPECT_EQ(image.error().kind, c.kind) << c.what << ": " << to_string(image.error());
  }
}

TEST(UploadRgba, EmptyOrOversizedImagesAreRefused) {
  auto gpu = shared_gpu();
  ASSERT_TRUE(gpu) << to_string(gpu.error());
  const std::uint32_t side = (*gpu)->limits().max_texture_dimension_2d + 1;
  // The buffer fits the declared size, so only the side, one over the device's limit, is wrong.
  for (const RgbaImage& image : {RgbaImage{}, RgbaImage{side, 1, std::vector<std::uint8_t>(std::size_t{side} * 4)}}) {
    const auto texture = upload_rgba(**gpu, "refused", image, WGPUTextureFormat_RGBA8UnormSrgb);
    ASSERT_FALSE(texture);
    EXPECT_EQ(texture.error().kind, GpuErrorKind::TooLarge);
  }
  // The refusal comes back as a value and leaves no error recorded on the device.
  EXPECT_TRUE((*gpu)->take_errors().empty());
}

}  // namespace
}  // namespace varkel_gpu
