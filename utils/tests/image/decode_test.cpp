#include <varkel_utils/image/decode.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_utils/image/media_tool.hpp>
#include <varkel_utils/testing/image_files.hpp>

namespace varkel_utils::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The picture every lossless fixture holds: red, green / blue, half-transparent white.
const Bytes kRgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
const Bytes kOpaque = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

Bytes fixture(const std::string& name) {
  auto bytes = varkel_base::file::read_all(varkel_base::testing::source_path("utils/tests/image/fixtures/" + name));
  EXPECT_TRUE(bytes) << name;
  return bytes ? *bytes : Bytes{};
}

RgbaImage still(const std::expected<DecodedImage, DecodeError>& decoded) {
  EXPECT_TRUE(decoded) << (decoded ? "" : message(decoded.error()));
  if (!decoded || !std::holds_alternative<Static>(*decoded)) return {};
  return std::get<Static>(*decoded).image;
}

void put_u32_be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG whose header declares the size, with a few bytes of data that could never fill it.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    boost::crc_32_type crc;
    crc.process_bytes(body.data(), body.size());
    put_u32_be(out, crc.checksum());
  };
  Bytes ihdr;
  put_u32_be(ihdr, width);
  put_u32_be(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9c, 0x03, 0x00});
  chunk("IEND", {});
  return out;
}

using varkel_utils::testing::gif_of_pixels;

TEST(DecodeImage, EachInProcessFormatGivesItsPixels) {
  struct Case {
    const char* file;
    const Bytes& expected;
  };
  const Case cases[] = {{"rgba.png", kRgba}, {"rgba.webp", kRgba}, {"rgb.bmp", kOpaque}, {"icon.ico", kRgba}};
  for (const Case& c : cases) {
    const RgbaImage image = still(decode_image(fixture(c.file)));
    EXPECT_EQ(image.width, 2u) << c.file;
    EXPECT_EQ(image.height, 2u) << c.file;
    EXPECT_EQ(image.pixels, c.expected) << c.file;
  }
  // Lossy: the flat colour within a few steps.
  const RgbaImage jpeg = still(decode_image(fixture("solid.jpg")));
  ASSERT_EQ(jpeg.pixels.size(), 8u * 8 * 4);
  for (std::size_t i = 0; i < jpeg.pixels.size(); i += 4) {
    EXPECT_NEAR(jpeg.pixels[i], 200, 3);
    EXPECT_NEAR(jpeg.pixels[i + 1], 100, 3);
    EXPECT_NEAR(jpeg.pixels[i + 2], 50, 3);
    EXPECT_EQ(jpeg.pixels[i + 3], 255);
  }
  // An animated WebP shows its first frame.
  const RgbaImage webp = still(decode_image(fixture("anim.webp")));
  EXPECT_EQ(webp.pixels, Bytes({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

TEST(DecodeImage, IconsAndFarbfeldBuiltByHand) {
  // An icon directory whose one entry is a PNG.
  const Bytes png = fixture("rgba.png");
  Bytes ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0};
  for (const std::uint32_t v : {static_cast<std::uint32_t>(png.size()), 22u}) {
    for (int shift = 0; shift < 32; shift += 8) ico.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  ico.insert(ico.end(), png.begin(), png.end());
  EXPECT_EQ(still(decode_image(ico)).pixels, kRgba);

  Bytes farbfeld = {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'};
  put_u32_be(farbfeld, 2);
  put_u32_be(farbfeld, 2);
  for (const std::uint8_t v : kRgba) farbfeld.insert(farbfeld.end(), {v, 0x7f});
  EXPECT_EQ(still(decode_image(farbfeld)).pixels, kRgba);
  farbfeld.pop_back();
  EXPECT_EQ(decode_image(farbfeld).error().kind, DecodeError::Kind::Damaged);
}

TEST(DecodeImage, GifFramesAreCompositedAsTheirDisposalSays) {
  const auto decoded = decode_image(fixture("anim.gif"));
  ASSERT_TRUE(decoded) << message(decoded.error());
  const auto* animated = std::get_if<Animated>(&*decoded);
  ASSERT_NE(animated, nullptr);
  ASSERT_EQ(animated->frames.size(), 3u);
  // 10 ms and 0 ms mean "fast": 100 ms; 20 ms is kept.
  EXPECT_EQ(animated->delays_ms, (std::vector<std::uint32_t>{100, 100, 20}));
  const Bytes red = {255, 0, 0, 255};
  const auto pixel = [&](std::size_t frame, std::size_t i) {
    const auto& p = animated->frames[frame].pixels;
    return Bytes(p.begin() + static_cast<std::ptrdiff_t>(i * 4), p.begin() + static_cast<std::ptrdiff_t>(i * 4 + 4));
  };
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(pixel(0, i), red);
  EXPECT_EQ(pixel(1, 1), Bytes({0, 0, 255, 255}));  // blue over red
  // The blue frame restores what was under it before the green one is drawn.
  EXPECT_EQ(pixel(2, 1), red);
  EXPECT_EQ(pixel(2, 2), Bytes({0, 255, 0, 255}));
}

TEST(DecodeImage, AnimationBudgetAndFrameCap) {
  // 1000 × 1000 × 64 frames is the whole budget; one more frame shows the first still.
  {
    varkel_base::testing::CapturedLog log("varkel_utils::image", spdlog::level::warn);
    const auto over = decode_image(gif_of_pixels(1000, 1000, 65, 2));
    ASSERT_TRUE(over);
    ASSERT_TRUE(std::holds_alternative<Static>(*over));
    EXPECT_EQ(std::get<Static>(*over).image.pixels[0], 255);  // red: frame 0
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "image-element: GIF too large to animate (1000×1000×65 frames) — showing first frame");
  }
  const auto within = decode_image(gif_of_pixels(1000, 1000, 64, 2));
  ASSERT_TRUE(within);
  ASSERT_TRUE(std::holds_alternative<Animated>(*within));
  EXPECT_EQ(std::get<Animated>(*within).frames.size(), 64u);

  // Decoding stops at the frame that passes the budget: a 10,000 × 10,000 screen of 600
  // one-pixel frames (here a tenth of each side, under a budget cut to match).
  DecodeLimits limits;
  limits.max_animation_pixels = 2'500'000;
  varkel_base::testing::CapturedLog log("varkel_utils::image", spdlog::level::warn);
  const auto giant = decode_image(gif_of_pixels(1000, 1000, 600, 0), limits);
  ASSERT_TRUE(giant && std::holds_alternative<Static>(*giant));
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "image-element: GIF too large to animate (1000×1000×3 frames) — showing first frame"});

  limits = {};
  limits.max_frames = 5;
  const auto capped = decode_image(gif_of_pixels(4, 4, 9, 2), limits);
  ASSERT_TRUE(capped && std::holds_alternative<Animated>(*capped));
  EXPECT_EQ(std::get<Animated>(*capped).frames.size(), 5u);
}

TEST(DecodeImage, RefusedInputs) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  Bytes truncated = fixture("rgba.png");
  truncated.resize(truncated.size() - 30);
  Bytes jpeg_as_png = fixture("solid.jpg");
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  jpeg_as_png.insert(jpeg_as_png.begin(), signature.begin(), signature.end());
  Bytes gif_without_frames = gif_of_pixels(2, 2, 0, 0);
  const Case cases[] = {
      {"unknown", {'h', 'e', 'l', 'l', 'o'}, "decode: unsupported image format"},
      {"empty", {}, "decode: unsupported image format"},
      {"60,000² header", png_header_only(60'000, 60'000), "decode: image too large (60000 × 60000)"},
      {"GIF without frames", gif_without_frames, "gif: no frames"},
      {"GIF cut in its header", Bytes{'G', 'I', 'F', '8', '9', 'a', 1}, "gif decode: No screen descriptor detected"},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_image(c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(message(decoded.error()), c.message) << c.name;
  }
  for (const auto& bytes : {truncated, jpeg_as_png}) {
    const auto decoded = decode_image(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, DecodeError::Kind::Damaged) << message(decoded.error());
  }
}

// A side limit refuses from the header, also a picture whose pixels would fit the byte limit.
TEST(DecodeImage, SideLimitRefusesFromTheHeader) {
  DecodeLimits limits;
  limits.max_side = 4096;
  const auto wide = decode_image(png_header_only(4097, 1), limits);
  ASSERT_FALSE(wide);
  EXPECT_EQ(message(wide.error()), "image of 4097 x 1 exceeds 4096 px a side");
  const auto tall = decode_image(png_header_only(1, 30'000), limits);
  ASSERT_FALSE(tall);
  EXPECT_EQ(tall.error().kind, DecodeError::Kind::TooLong);
  // At the limit the header passes, and the damaged body is what fails.
  const auto at_limit = decode_image(png_header_only(4096, 1), limits);
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error().kind, DecodeError::Kind::Damaged);
}

// A picture is decoded at the smallest halving of its size that still covers the side it is
// drawn at, an animation's frames at that side itself, and never larger than stored; the
// size the file declares is what the result reports as its own.
TEST(DecodeImage, PicturesDecodeAtTheSizeTheyAreDrawnAt) {
  const Bytes png = varkel_utils::testing::flat_png(1000, 600, {10, 200, 30, 255});
  const Bytes gif = gif_of_pixels(1000, 1000, 64, 2);
  struct Case {
    const char* name;
    const Bytes& bytes;
    std::uint32_t drawn_side, fit_side;
    std::uint32_t width, height;
    bool animated;
  };
  const Case cases[] = {
      {"PNG drawn smaller: the halving above", png, 300, UINT32_MAX, 500, 300, false},
      {"PNG drawn at a halving", png, 250, UINT32_MAX, 250, 150, false},
      {"PNG drawn at its size", png, 1000, UINT32_MAX, 1000, 600, false},
      {"PNG drawn larger", png, 5000, UINT32_MAX, 1000, 600, false},
      {"PNG of no drawn size", png, 0, UINT32_MAX, 1000, 600, false},
      {"PNG past the texture limit", png, 300, 200, 200, 120, false},
      {"animation drawn smaller: that size", gif, 300, UINT32_MAX, 300, 300, true},
      {"animation of no drawn size", gif, 0, UINT32_MAX, 1000, 1000, true},
  };
  for (const Case& c : cases) {
    DecodeLimits limits;
    limits.drawn_side = c.drawn_side;
    limits.fit_side = c.fit_side;
    const auto decoded = decode_image(c.bytes, limits);
    ASSERT_TRUE(decoded) << c.name << ": " << message(decoded.error());
    ASSERT_EQ(std::holds_alternative<Animated>(*decoded), c.animated) << c.name;
    const auto frames = c.animated ? std::get<Animated>(*decoded).frames : std::vector{std::get<Static>(*decoded).image};
    const SourceSize source = std::visit([](const auto& d) { return d.source; }, *decoded);
    EXPECT_EQ(source, (c.animated ? SourceSize{1000, 1000} : SourceSize{1000, 600})) << c.name;
    for (const RgbaImage& frame : frames) {
      ASSERT_EQ(frame.width, c.width) << c.name;
      ASSERT_EQ(frame.height, c.height) << c.name;
      ASSERT_EQ(frame.pixels.size(), std::size_t{c.width} * c.height * 4) << c.name;
    }
    if (!c.animated) {
      // A flat picture keeps its colour at every size, to its last pixel.
      const auto& p = frames.front().pixels;
      EXPECT_EQ(Bytes(p.end() - 4, p.end()), Bytes({10, 200, 30, 255})) << c.name;
      EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), Bytes({10, 200, 30, 255})) << c.name;
    }
  }

  // A file cut short fails as it does at full size, and a header too large to hold whole is
  // refused from the header though it would not be held whole.
  Bytes cut = png;
  cut.resize(cut.size() - 40);
  DecodeLimits limits;
  limits.drawn_side = 300;
  const auto truncated = decode_image(cut, limits);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().kind, DecodeError::Kind::Damaged);
  const auto giant = decode_image(png_header_only(60'000, 60'000), limits);
  ASSERT_FALSE(giant);
  EXPECT_EQ(giant.error().kind, DecodeError::Kind::TooLarge);
}

// ffmpeg makes each rare format from the same picture, then reads it back.
TEST(DecodeImage, FormatsReadByTheChildProcess) {
  const auto source = varkel_base::testing::source_path("utils/tests/image/fixtures/rgba.pam");
  const auto dir = std::filesystem::temp_directory_path() / ("varkel-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* file;
    const char* codec;
    const char* pixel_format;
    Bytes expected;
  };
  const Case cases[] = {
      {"a.tiff", "tiff", "rgba", kRgba},
      {"a.qoi", "qoi", "rgba", kRgba},
      {"a.pam", "pam", "rgba", kRgba},
      {"a.ppm", "ppm", "rgb24", kOpaque},
      {"a.exr", "exr", "gbrapf32le", {}},
  };
  for (const Case& c : cases) {
    const auto path = dir / c.file;
    const auto made = run_media_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", source.string(),
                                                "-c:v", c.codec, "-pix_fmt", c.pixel_format, "-update", "1",
                                                path.string()},
                                     {});
    ASSERT_TRUE(made) << c.file << ": " << message(made.error(), "ffmpeg");
    const RgbaImage image = still(decode_image(*varkel_base::file::read_all(path)));
    EXPECT_EQ(image.width, 2u) << c.file;
    if (!c.expected.empty()) {
      EXPECT_EQ(image.pixels, c.expected) << c.file;
    }
  }
  // Made elsewhere: ffmpeg writes no DDS.
  EXPECT_EQ(still(decode_image(fixture("rgba.dds"))).pixels, kRgba);

  // Without the program the format is not read at all.
  const Bytes tiff = *varkel_base::file::read_all(dir / "a.tiff");
  DecodeLimits absent;
  absent.tool = "varkel-no-such-program";
  EXPECT_EQ(message(decode_image(tiff, absent).error()), "decode: unsupported image format");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varkel_utils::image
