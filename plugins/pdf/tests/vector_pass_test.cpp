// The coverage pass's shader text and instance records, without a GPU.
#include <gtest/gtest.h>

#include <varkel_plugin_pdf/document/parse_error.hpp>
#include <varkel_plugin_pdf/renderer/vector_renderer.hpp>

namespace {

using namespace varkel_plugin_pdf;
using namespace varkel_plugin_pdf::renderer::vector;

TEST(PdfVectorPass, ShaderTextHoldsOneBackEndsBindings) {
  const std::string textures = vector_shader(true);
  const std::string storage = vector_shader(false);
  // Each list names text that must appear in one back end's shader and be missing from the
  // other's; a binding left in both would declare data that back end does not supply.
  for (const char* part : {"const DATA_TEX_WIDTH", "var glyphs_tex: texture_2d<i32>",
                           "var curves_tex: texture_2d<f32>", "var grid_infos_tex: texture_2d<u32>"}) {
    EXPECT_NE(textures.find(part), std::string::npos) << part;
    EXPECT_EQ(storage.find(part), std::string::npos) << part;
  }
  for (const char* part : {"var<storage", "gridInfos"}) {
    EXPECT_EQ(textures.find(part), std::string::npos) << part;
    EXPECT_NE(storage.find(part), std::string::npos) << part;
  }
  for (const std::string* text : {&textures, &storage}) {
    // The marker line stands where the chosen bindings go, so finding it in either text means the
    // substitution did not happen.
    EXPECT_EQ(text->find("//__PDF_GEOM_BINDINGS__"), std::string::npos);
    EXPECT_NE(text->find("var gridTex: texture_2d<u32>"), std::string::npos);
  }
}

TEST(PdfVectorPass, InstanceBufferGrowsToTwiceTheCountAndNeverShrinks) {
  // 5000 does not fit the initial capacity, so the result is twice the count, 10000; a later 3000
  // fits in 10000 and changes nothing.
  EXPECT_EQ(grown_capacity(kInitialInstanceCapacity, 5000), 10000U);
  EXPECT_EQ(grown_capacity(10000, 3000), 10000U);
  // An exact fit does not grow: 4096 stays 4096 instead of doubling to 8192.
  EXPECT_EQ(grown_capacity(kInitialInstanceCapacity, 4096), 4096U);
  EXPECT_EQ(grown_capacity(kInitialInstanceCapacity, 2100), 4096U);
  // The parser's instance cap bounds the buffer well under the default 256 MiB buffer limit.
  const std::uint64_t largest =
      std::uint64_t{grown_capacity(kInitialInstanceCapacity, document::kMaxGlyphInstances)} * sizeof(GlyphInstance);
  EXPECT_LE(largest, 256U << 20U);
}

TEST(PdfVectorPass, WorldInstancesComposePageInstanceAndQuad) {
  const document::Affine32 page{2, 0, 0, -2, 100, 50};  // page to world: doubled, y flipped
  const std::vector<document::Affine32> quads{{12, 0, 0, -3.6F, -1, 3.3F}};
  std::vector<document::DocInstance> instances(2);
  instances[0].affine = {1, 0, 0, 1, 5, 7};
  instances[0].color = {1, 0.5F, 0};
  instances[0].alpha = 0.25F;
  instances[1].glyph = 1;  // past the atlas: not drawn
  // The order is page after instance after quad. Scale x is 2 * 1 * 12 = 24 and scale y is -2 * 1
  // * -3.6 = 7.2, positive again after two flips.
  const auto out = world_instances(page, instances, quads);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_FLOAT_EQ(out[0].affine_ab[0], 24);
  EXPECT_FLOAT_EQ(out[0].affine_cd[1], 7.2F);
  // The quad's own offset is moved by the instance before the page scales it: x is 2 * 4 + 100 =
  // 108, y is -2 * 10.3 + 50 = 29.4.
  EXPECT_FLOAT_EQ(out[0].affine_t[0], 2 * (5 - 1) + 100);
  EXPECT_FLOAT_EQ(out[0].affine_t[1], -2 * (7 + 3.3F) + 50);
  EXPECT_EQ(out[0].color, (std::array<float, 4>{1, 0.5F, 0, 0.25F}));
}

}  // namespace
