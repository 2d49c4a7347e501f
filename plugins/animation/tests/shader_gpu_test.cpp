// The signed-distance shader on both back ends: colours written as baked, the grid cell of
// the quad's last texels, the discard threshold, fill rules, stroke ends and mattes.
#include <varkel_plugin_animation/renderer_sdf/pipeline.hpp>

#include <gtest/gtest.h>

#include "sdf_gpu_pass.hpp"

namespace varkel_plugin_animation::renderer_sdf {
namespace {

using namespace testing;
using varkel_renderer::gpu::Backend;

constexpr std::array<float, 4> kWhite{1, 1, 1, 1};

// Over the whole unit square and beyond, so that no edge is near.
std::vector<Vec2> everywhere() { return rectangle(-1, -1, 2, 2); }

bool near(std::array<std::uint8_t, 4> actual, std::array<std::uint8_t, 4> expected) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int{actual[i]} - int{expected[i]}) > 1) return false;
  }
  return true;
}

struct AnimationShader : ::testing::TestWithParam<Backend> {
  SdfPass pass{GetParam()};
};

TEST_P(AnimationShader, CoveredFragmentWritesTheRecordsColour) {
  const auto image = pass.draw(one_frame({{everywhere(), fill({0.5f, 0.5f, 0.5f, 0.5f})}}));
  EXPECT_PRED2(near, at(image, 0.5f, 0.5f), (std::array<std::uint8_t, 4>{128, 128, 128, 128}));
  EXPECT_PRED2(near, at(image, 0.0f, 0.99f), (std::array<std::uint8_t, 4>{128, 128, 128, 128}));
}

// A colour brighter than its alpha shows whether the fragment was blended or discarded.
TEST_P(AnimationShader, NearlyTransparentFragmentsAreDiscarded) {
  EXPECT_EQ(at(pass.draw(one_frame({{everywhere(), fill({1, 0, 0, 0.0005f})}})), 0.5f, 0.5f)[0], 0);
  EXPECT_EQ(at(pass.draw(one_frame({{everywhere(), fill({1, 0, 0, 0.002f})}})), 0.5f, 0.5f)[0], 255);
}

// Texels of the last column and row read cell 31; the one before reads cell 30.
TEST_P(AnimationShader, LastTexelsReadTheLastCell) {
  const auto column = pass.draw(one_frame({{everywhere(), fill(kWhite)}},
                                          [](std::uint32_t, std::uint32_t gx, std::uint32_t) { return gx == 31; }));
  EXPECT_EQ(at(column, 0.999f, 0.5f)[3], 255);
  EXPECT_EQ(at(column, 0.96f, 0.5f)[3], 0);
  const auto row = pass.draw(one_frame({{everywhere(), fill(kWhite)}},
                                       [](std::uint32_t, std::uint32_t, std::uint32_t gy) { return gy == 31; }));
  EXPECT_EQ(at(row, 0.5f, 0.999f)[3], 255);
  EXPECT_EQ(at(row, 0.5f, 0.96f)[3], 0);
}

TEST_P(AnimationShader, FillRules) {
  std::vector<Vec2> nested = rectangle(0.1f, 0.1f, 0.9f, 0.9f);
  const std::vector<Vec2> inner = rectangle(0.3f, 0.3f, 0.7f, 0.7f);
  nested.insert(nested.end(), inner.begin(), inner.end());
  const auto even_odd = pass.draw(one_frame({{nested, fill(kWhite, 1)}}));
  EXPECT_EQ(at(even_odd, 0.5f, 0.5f)[3], 0);
  EXPECT_EQ(at(even_odd, 0.2f, 0.5f)[3], 255);
  EXPECT_EQ(at(even_odd, 0.05f, 0.5f)[3], 0);
  const auto nonzero = pass.draw(one_frame({{nested, fill(kWhite, 0)}}));
  EXPECT_EQ(at(nonzero, 0.5f, 0.5f)[3], 255);
  EXPECT_EQ(at(nonzero, 0.2f, 0.5f)[3], 255);
}

// A stroke from (0.3, 0.5) to (0.7, 0.5), 0.2 wide: what each cap adds beyond the ends.
TEST_P(AnimationShader, StrokeEnds) {
  struct Case {
    std::uint32_t cap;
    bool beyond_end;    // (0.758, 0.5): 0.058 past the end, on the axis
    bool beyond_start;  // (0.242, 0.5)
    bool corner;        // (0.789, 0.586): inside the square cap, outside the half disc
  };
  for (const Case c : {Case{kLineCapButt, false, false, false}, Case{kLineCapRound, true, true, false},
                       Case{kLineCapSquare, true, true, true}}) {
    const auto image = pass.draw(one_frame({{line({0.3f, 0.5f}, {0.7f, 0.5f}), stroke(kWhite, 0.2f, c.cap)}}));
    const auto covered = [&](float u, float v) { return at(image, u, v)[3] > 200; };
    const auto empty = [&](float u, float v) { return at(image, u, v)[3] < 20; };
    EXPECT_TRUE(covered(0.5f, 0.55f)) << c.cap;
    EXPECT_TRUE(empty(0.5f, 0.65f)) << c.cap;
    EXPECT_TRUE(c.beyond_end ? covered(0.75f, 0.5f) : empty(0.75f, 0.5f)) << c.cap;
    EXPECT_TRUE(c.beyond_start ? covered(0.24f, 0.5f) : empty(0.24f, 0.5f)) << c.cap;
    EXPECT_TRUE(c.corner ? covered(0.785f, 0.59f) : empty(0.785f, 0.59f)) << c.cap;
    EXPECT_TRUE(empty(0.86f, 0.5f)) << c.cap;
    // Inside the ends the body is whole whatever the cap.
    EXPECT_TRUE(covered(0.69f, 0.58f)) << c.cap;
  }
}

// The mask (record 0, not drawn itself) covers everything at 30 % alpha.
TEST_P(AnimationShader, MattesScaleByTheMasksCoverage) {
  for (const auto& [flags, alpha] : {std::pair{kPathFlagVisible, 77}, std::pair{kPathFlagVisible | kPathFlagMatteInverted, 179}}) {
    PathGpu mask = fill({0.3f, 0.3f, 0.3f, 0.3f});
    mask.flags = 0;
    PathGpu target = fill(kWhite);
    target.matte_path_start = 0;
    target.matte_path_count = 1;
    target.flags = flags;
    const auto image = pass.draw(one_frame({{everywhere(), mask}, {everywhere(), target}}));
    EXPECT_PRED2(near, at(image, 0.5f, 0.5f),
                 (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(alpha), static_cast<std::uint8_t>(alpha),
                                              static_cast<std::uint8_t>(alpha), static_cast<std::uint8_t>(alpha)}));
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, AnimationShader, ::testing::Values(Backend::WebGPU, Backend::WebGL2),
                         [](const auto& info) { return std::string(varkel_renderer::gpu::to_string(info.param)); });

TEST(AnimationShaderText, EachBackEndDeclaresOnlyItsOwnBindings) {
  const std::string storage = fragment_shader_text(false);
  const std::string textures = fragment_shader_text(true);
  EXPECT_NE(storage.find("var<storage, read> grid"), std::string::npos);
  EXPECT_EQ(storage.find("texture_2d"), std::string::npos);
  EXPECT_NE(textures.find("fn data_coord"), std::string::npos);
  EXPECT_NE(textures.find("texture_2d<i32>"), std::string::npos);
  EXPECT_EQ(textures.find("var<storage"), std::string::npos);
  for (const std::string& text : {storage, textures}) EXPECT_EQ(text.find("//__ANIM_GEOM_BINDINGS__"), std::string::npos);
}

}  // namespace
}  // namespace varkel_plugin_animation::renderer_sdf
