// The loaders against a folder served on the loopback interface: their log lines, their
// failure texts, and a malformed file that leaves the disk cache so that a mended one loads.
#include <varkel_plugin_text_element/font_loader.hpp>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_text_element::font_loader {
namespace {

namespace fs = std::filesystem;
using varkel_utils::testing::run_task;

// Replaces or creates one file below the served folder, making its parent folders first. The
// assertion sits in a void helper, so a failed write marks the test failed but returns only from
// here; the caller carries on with the old file.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  ASSERT_TRUE(varkel_base::file::write_atomically(path, bytes, fs::perms::owner_read | fs::perms::owner_write));
}

// Two opaque RGBA pixels whose red values, 9 and 7, differ from each other, so a test can tell
// which channel was kept and in which order.
std::string png_2x1() {
  const auto bytes = *varkel_gpu::encode_png({2, 1, {9, 0, 0, 255, 7, 0, 0, 255}});
  return std::string(bytes.begin(), bytes.end());
}

// An outline atlas with no glyphs, no curves and a grid of size 0, so binary files holding nothing
// but zero bytes agree with it.
constexpr const char* kMeta = R"({"version": 1, "grid_size": 8, "units_per_em": 1000, "grid_width": 0,
  "grid_height": 0, "glyph_count": 0, "curve_count": 0, "char_map": []})";

// Gives each test a folder of its own, removed in TearDown. The process id in its name keeps test
// processes that run at the same time apart, and `fonts` is declared after `root` because its
// initialiser reads it.
class Loaders : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(root); }
  fs::path root = fs::temp_directory_path() / fmt::format("varkel_font_loader_{}", getpid());
  fs::path fonts = root / "assets/fonts";
};

TEST_F(Loaders, SignedDistanceAtlasLogsEachStepAndDropsAnUndecodableTexture) {
  // One character with an advance of 5, in the loose JS notation with unquoted keys and trailing
  // commas. Its length is needed again below for the expected byte count.
  const std::string description = "cap_height: 10,\nchars: {\n \"A\": { advance_x: 5 },\n}\n";
  write(fonts / "a-sdf/a.js", description);
  write(fonts / "a-sdf/a.png", "not an image");
  const varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loader", spdlog::level::info);

  auto failed = run_task(load_sdf_atlas("/assets/fonts/a-sdf"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message.starts_with("Atlas parse error: ")) << failed.error().message;
  // Only the texture is replaced; the description and the address stay the same, so the second
  // load succeeds only if the bad bytes are not served again from a cache.
  write(fonts / "a-sdf/a.png", png_2x1());
  auto loaded = run_task(load_sdf_atlas("/assets/fonts/a-sdf"));
  ASSERT_TRUE(loaded) << loaded.error().message;
  // One byte is kept per pixel, the red one: (9, 0, 0, 255) and (7, 0, 0, 255) become 9 and 7.
  EXPECT_EQ(loaded->texture, (std::vector<std::uint8_t>{9, 7}));
  EXPECT_EQ(loaded->get_char(U'A')->advance_x, 5.0f);
  const auto lines = log.lines();
  // The failed load has logged lines too, so the lines of the good load are counted from the end.
  // The check stops the test before `size() - 4` could wrap round on a shorter log.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "Loading SDF atlas: /assets/fonts/a-sdf/a.js and /assets/fonts/a-sdf/a.png");
  EXPECT_EQ(lines[lines.size() - 3], fmt::format("SdfAtlas: parsing JS ({} bytes) and PNG ({} bytes)", description.size(), png_2x1().size()));
  EXPECT_EQ(lines[lines.size() - 2], "SdfAtlas: parsed 1 characters");
  EXPECT_EQ(lines.back(), "SdfAtlas: texture 2x1");

  auto missing = run_task(load_sdf_atlas("/assets/fonts/none-sdf"));
  ASSERT_FALSE(missing);
  // Only the prefix is compared, which tells a fetch that failed from a file that was fetched but
  // could not be parsed.
  EXPECT_TRUE(missing.error().message.starts_with("HTTP error: ")) << missing.error().message;
}

TEST_F(Loaders, SignedDistanceAtlasWithoutAPositiveCapHeightFails) {
  write(fonts / "z-sdf/z.js", "cap_height: 0,\n");
  write(fonts / "z-sdf/z.png", png_2x1());
  const varkel_utils::testing::ServedAssets served(root);
  auto failed = run_task(load_sdf_atlas("/assets/fonts/z-sdf"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Atlas parse error: cap_height is not positive");
  // Same texture, positive height: it loads even with no characters described, so the height alone
  // caused the failure above.
  write(fonts / "z-sdf/z.js", "cap_height: 12,\n");
  EXPECT_TRUE(run_task(load_sdf_atlas("/assets/fonts/z-sdf")));
}

TEST_F(Loaders, VectorAtlasFailuresAndAMendedTable) {
  // Valid JSON that lacks the grid size, so the first load must stop at the description although
  // the binary files are there.
  write(fonts / "v-vector/atlas_meta.json", R"({"version": 1})");
  write(fonts / "v-vector/curves.bin", std::string(4, '\0'));
  // The length is given because the constructor from a plain C string would stop at the first zero
  // byte. A leading 1 instead of 0 announces data that the four-byte file does not hold.
  write(fonts / "v-vector/glyphs.bin", std::string("\x01\0\0\0", 4));
  write(fonts / "v-vector/grid_info.bin", std::string(4, '\0'));
  write(fonts / "v-vector/grid.bin", std::string(8, '\0'));
  const varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loader", spdlog::level::info);

  auto bad_meta = run_task(load_vector_atlas("/assets/fonts/v-vector"));
  ASSERT_FALSE(bad_meta);
  EXPECT_EQ(bad_meta.error().message, "Vector atlas parse error: missing key \"grid_size\"");
  // The failure reaches the caller as a value and adds no line at this level, so the starting line
  // is still the last one.
  EXPECT_EQ(log.lines().back(), "Loading Vector atlas from: /assets/fonts/v-vector");
  write(fonts / "v-vector/atlas_meta.json", kMeta);
  auto short_glyphs = run_task(load_vector_atlas("/assets/fonts/v-vector"));
  ASSERT_FALSE(short_glyphs);
  EXPECT_EQ(short_glyphs.error().message, "Vector atlas parse error: glyphs.bin: unexpected end of data");
  // With the four bytes all zero the file announces nothing and may end there, so the same folder
  // now loads.
  write(fonts / "v-vector/glyphs.bin", std::string(4, '\0'));
  auto loaded = run_task(load_vector_atlas("/assets/fonts/v-vector"));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->meta.units_per_em, 1000);
}

}  // namespace
}  // namespace varkel_plugin_text_element::font_loader
