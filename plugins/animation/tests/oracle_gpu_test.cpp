// Compositions drawn by the shader against the same files rendered by librlottie, where both
// draw alike: square 256 × 256 compositions of opaque layers, one fill and one stroke after a
// group's shapes, round joins or straight strokes, round or butt caps, parenting and a
// precomposition inside its bounds, at frames 0, 15 and 30. The packaged library draws nothing
// of a layer with a track matte and leaves out a parent's rotation, so mattes and turning
// parents are left to the shader's and the bake's own tests.
#include <rlottie_capi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_animation/lottie/parser.hpp>

#include "sdf_gpu_pass.hpp"

namespace varkel_plugin_animation::renderer_sdf {
namespace {

using testing::SdfPass;

constexpr std::uint32_t kSide = 256;

std::string root(const std::string& assets, const std::string& layers) {
  return R"({"v":"5.7.0","fr":30,"ip":0,"op":60,"w":256,"h":256,"assets":[)" + assets + R"(],"layers":[)" + layers +
         "]}";
}

std::string fixed(const std::string& value) { return R"({"a":0,"k":)" + value + "}"; }

// Linear from one value at frame 0 to another at frame 60.
std::string moving(const std::string& from, const std::string& to) {
  return R"({"a":1,"k":[{"t":0,"s":)" + from + R"(,"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":60,"s":)" + to + "}]}";
}

std::string transform(const std::string& position = fixed("[0,0]"), const std::string& rotation = fixed("0")) {
  return R"({"a":)" + fixed("[0,0]") + R"(,"p":)" + position + R"(,"s":)" + fixed("[100,100]") + R"(,"r":)" + rotation +
         R"(,"o":)" + fixed("100") + "}";
}

std::string fill(const char* rgb) { return R"({"ty":"fl","c":)" + fixed(std::string("[") + rgb + ",1]") + R"(,"o":)" + fixed("100") + R"(,"r":1})"; }

std::string stroke(const char* rgb, int width, int cap, int join) {
  return R"({"ty":"st","c":)" + fixed(std::string("[") + rgb + ",1]") + R"(,"o":)" + fixed("100") + R"(,"w":)" +
         fixed(std::to_string(width)) + R"(,"lc":)" + std::to_string(cap) + R"(,"lj":)" + std::to_string(join) +
         R"(,"ml":4})";
}

std::string group(const std::string& items) {
  return R"({"ty":"gr","it":[)" + items + R"(,{"ty":"tr","p":)" + fixed("[0,0]") + R"(,"a":)" + fixed("[0,0]") +
         R"(,"s":)" + fixed("[100,100]") + R"(,"r":)" + fixed("0") + R"(,"o":)" + fixed("100") + "}]}";
}

std::string rect(const std::string& position, const char* size) {
  return R"({"ty":"rc","p":)" + position + R"(,"s":)" + fixed(size) + R"(,"r":)" + fixed("0") + "}";
}

std::string ellipse(const char* position, const char* size) {
  return R"({"ty":"el","p":)" + fixed(position) + R"(,"s":)" + fixed(size) + "}";
}

std::string polyline(const char* points) {
  return R"({"ty":"sh","ks":{"a":0,"k":{"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]],"v":)" + std::string(points) +
         R"(,"c":false}}})";
}

std::string shape_layer(int index, const std::string& shapes, const std::string& extra = "",
                        const std::string& ks = transform()) {
  return R"({"ty":4,"ind":)" + std::to_string(index) + R"(,"ip":0,"op":60,"st":0,"ks":)" + ks + extra +
         R"(,"shapes":[)" + shapes + "]}";
}

struct Case {
  const char* name;
  std::string json;
};

std::vector<Case> cases() {
  const std::string red = "0.85,0.2,0.15", blue = "0.1,0.3,0.8", green = "0.2,0.65,0.3";
  return {
      // The stroke listed first is drawn over the fill.
      {"round-joined stroke over a fill, moving",
       root("", shape_layer(1, group(rect(moving("[90,100]", "[160,150]"), "[110,80]") + "," +
                                        stroke(blue.c_str(), 10, 2, 2) + "," + fill(red.c_str())))) },
      {"butt-capped straight strokes over an ellipse",
       root("", shape_layer(1, group(polyline("[[40,200],[128,60],[216,200]]") + "," + stroke(green.c_str(), 14, 1, 2)) +
                                   "," + group(ellipse("[128,150]", "[150,110]") + "," + fill(red.c_str())))) },
      {"a parent that moves",
       root("", R"({"ty":3,"ind":1,"ip":0,"op":60,"st":0,"ks":)" +
                    transform(moving("[100,128]", "[150,128]")) + "}," +
                    shape_layer(2, group(rect(fixed("[40,0]"), "[60,40]") + "," + fill(blue.c_str())), R"(,"parent":1)"))},
      {"a precomposition inside its bounds",
       root(R"({"id":"inner","layers":[)" + shape_layer(1, group(ellipse("[128,128]", "[120,120]") + "," + fill(green.c_str()))) +
                "]}",
            R"({"ty":0,"ind":1,"refId":"inner","w":256,"h":256,"ip":0,"op":60,"st":0,"ks":)" +
                transform(moving("[-40,0]", "[40,20]")) + "}")},
  };
}

struct Difference {
  double mean = 0.0;     // of every channel, in 0 … 255
  double far_share = 0.0;  // pixels with a channel more than 48 off
};

// Ours is premultiplied RGBA; the library's premultiplied ARGB words.
Difference compare(const varkel_gpu::TexelImage& ours, const std::vector<std::uint32_t>& theirs) {
  double total = 0.0;
  std::size_t far = 0;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const auto mine = varkel_gpu::harness::rgba_at(ours, x, y);
      const std::uint32_t word = theirs[std::size_t{y} * kSide + x];
      const int other[4] = {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                            static_cast<int>(word & 0xFF), static_cast<int>(word >> 24)};
      int worst = 0;
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(int{mine[c]} - other[c]);
        total += d;
        worst = std::max(worst, d);
      }
      if (worst > 48) ++far;
    }
  }
  const double pixels = double{kSide} * kSide;
  return {total / (pixels * 4.0), static_cast<double>(far) / pixels};
}

TEST(AnimationOracle, ShaderDrawsAsTheReferenceRenderer) {
  SdfPass pass(varkel_renderer::gpu::Backend::WebGPU, kSide);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto composition = lottie::LottieParser::load(c.json);
    ASSERT_TRUE(composition) << lottie::message(composition.error());
    auto baked = bake_composition(*composition);
    ASSERT_TRUE(baked) << message(baked.error());
    const std::unique_ptr<Lottie_Animation, decltype(&lottie_animation_destroy)> reference(
        lottie_animation_from_data(c.json.c_str(), c.name, ""), &lottie_animation_destroy);
    ASSERT_NE(reference, nullptr);
    for (const std::uint32_t frame : {0u, 15u, 30u}) {
      SCOPED_TRACE(frame);
      std::vector<std::uint32_t> theirs(std::size_t{kSide} * kSide);
      lottie_animation_render(reference.get(), frame, theirs.data(), kSide, kSide, kSide * 4);
      const Difference d = compare(pass.draw(*baked, frame), theirs);
      EXPECT_LE(d.mean, 3.0);
      EXPECT_LE(d.far_share, 0.01);
    }
  }
}

}  // namespace
}  // namespace varkel_plugin_animation::renderer_sdf
