// Without a GPU: the text skeleton's bars and mode switch, the image textures' levels, the
// page scissors and the page-to-world placement.
#include <gtest/gtest.h>

#include <cmath>

#include <varkel_plugin_pdf/renderer/image_pass.hpp>
#include <varkel_plugin_pdf/renderer/page_content.hpp>
#include <varkel_plugin_pdf/skeleton.hpp>

namespace {

using namespace varkel_plugin_pdf;
using renderer::image_pass::Scissor;
using skeleton::Rect;

// Glyph boxes given directly: the identity quad and an instance that scales the unit square.
std::vector<Rect> bars(const std::vector<Rect>& boxes) {
  std::vector<document::DocInstance> instances;
  for (const Rect& r : boxes) {
    document::DocInstance instance;
    instance.affine = {r[2] - r[0], 0, 0, r[3] - r[1], r[0], r[1]};
    instance.glyph = 7;  // no quad: the identity
    instances.push_back(instance);
  }
  return skeleton::build_text_skeleton_rects(instances, {});
}

TEST(TextSkeleton, GapsJoinRunsUpToTwelve) {
  EXPECT_EQ(bars({{0, 0, 10, 10}, {15, 0, 25, 10}, {30, 0, 40, 10}}), (std::vector<Rect>{{0, 0, 40, 10}}));
  EXPECT_EQ(bars({{0, 0, 10, 10}, {23, 0, 33, 10}}), (std::vector<Rect>{{0, 0, 10, 10}, {23, 0, 33, 10}}));
}

TEST(TextSkeleton, LinesMakeBlocksUpToThreePointTwoLines) {
  EXPECT_EQ(bars({{0, 0, 30, 10}, {0, 14, 30, 24}}), (std::vector<Rect>{{0, 0, 30, 24}}));
  EXPECT_EQ(bars({{0, 0, 30, 10}, {0, 14, 30, 24}, {0, 28, 30, 38}}),
            (std::vector<Rect>{{0, 0, 30, 24}, {0, 28, 30, 38}}));
}

TEST(TextSkeleton, ACentreSevenBelowJoinsTheLine) {
  // The middle box bridges the gap of 14 between the outer two only as part of their line.
  EXPECT_EQ(bars({{0, 0, 10, 10}, {12, 7, 22, 17}, {24, 0, 34, 10}}), (std::vector<Rect>{{0, 0, 34, 17}}));
  EXPECT_EQ(bars({{0, 0, 10, 10}, {12, 7.5F, 22, 17.5F}, {24, 0, 34, 10}}),
            (std::vector<Rect>{{0, 0, 10, 10}, {12, 0, 34, 17.5F}}));
}

TEST(TextSkeleton, DegenerateBoxesAddNothing) {
  EXPECT_TRUE(bars({}).empty());
  EXPECT_TRUE(bars({{0, 0, 0, 10}, {5, 5, 9, 5}}).empty());
}

TEST(TextSkeleton, ModeSwitchHasABandAndLeavesOnlyAtRest) {
  struct Step {
    float height;
    bool still;
    bool skeleton;
  };
  bool skeleton = false;
  for (const Step step : {Step{60, false, false}, {45, false, false}, {41, false, true}, {49, false, true},
                          {51, false, true}, {51, true, false}}) {
    skeleton = skeleton::next_skeleton_flag(skeleton, step.height, step.still);
    EXPECT_EQ(skeleton, step.skeleton) << step.height << (step.still ? " still" : " moving");
  }
}

TEST(ImageLevels, ThreeByOneAveragesItsFirstTwoTexelsTwice) {
  const varkel_utils::image::RgbaImage image{3, 1, {10, 20, 30, 255, 50, 60, 70, 255, 250, 250, 250, 255}};
  const auto levels = renderer::image_pass::mip_levels(image, 8192);
  ASSERT_EQ(levels.size(), 2U);
  EXPECT_EQ(levels[1].width, 1U);
  EXPECT_EQ(levels[1].height, 1U);
  EXPECT_EQ(levels[1].pixels, (std::vector<std::uint8_t>{30, 40, 50, 255}));
}

TEST(ImageLevels, LevelZeroIsPremultiplied) {
  const auto levels = renderer::image_pass::mip_levels({1, 1, {200, 100, 50, 128}}, 8192);
  EXPECT_EQ(levels[0].pixels, (std::vector<std::uint8_t>{100, 50, 25, 128}));
}

TEST(ImageLevels, ImagesOverTheTextureLimitShrinkToFit) {
  varkel_utils::image::RgbaImage wide{64, 16, std::vector<std::uint8_t>(64 * 16 * 4, 255)};
  const auto levels = renderer::image_pass::mip_levels(wide, 16);
  EXPECT_EQ(levels[0].width, 16U);
  EXPECT_EQ(levels[0].height, 4U);
  EXPECT_EQ(levels.size(), 5U);
  // A zero-sized image is one texel.
  EXPECT_EQ(renderer::image_pass::mip_levels({0, 5, {}}, 16)[0].width, 1U);
}

TEST(PageScissor, RectanglesOffScreenGiveNoneAndCoveringOnesTheViewport) {
  const varkel_renderer::camera::Camera camera{800, 600, 0, 0, 1};
  using renderer::image_pass::world_rect_to_scissor;
  EXPECT_EQ(world_rect_to_scissor(camera, {-1000, -10, -500, 10}, 1600, 1200, 2), std::nullopt);
  EXPECT_EQ(world_rect_to_scissor(camera, {-1000, -1000, 1000, 1000}, 1600, 1200, 2), (Scissor{0, 0, 1600, 1200}));
  EXPECT_EQ(world_rect_to_scissor(camera, {-10.2F, -10, 10, 10}, 1600, 1200, 2), (Scissor{779, 580, 41, 40}));
  EXPECT_EQ(renderer::image_pass::intersect({0, 0, 10, 10}, {5, 5, 10, 10}), (Scissor{5, 5, 5, 5}));
  EXPECT_EQ(renderer::image_pass::intersect({0, 0, 10, 10}, {10, 0, 10, 10}), std::nullopt);
}

TEST(PagePlacement, ViewBoxStretchedToTheElementAndCentredOnIt) {
  using renderer::page_content::page_to_world;
  const auto p = page_to_world({100, 50, 1, 1, 0, 612, 792}, {0, 0, 306, 396});
  EXPECT_FLOAT_EQ(p[0], 2.0F);
  EXPECT_FLOAT_EQ(p[3], 2.0F);
  EXPECT_FLOAT_EQ(p[4], 100.0F - 306.0F);
  EXPECT_FLOAT_EQ(p[5], 50.0F - 396.0F);
  const auto flat = page_to_world({0, 0, 1, 1, 0, 612, 792}, {0, 0, 0, 396});
  EXPECT_FLOAT_EQ(flat[0], 1.0F);
  EXPECT_FLOAT_EQ(flat[3], 2.0F);
}

}  // namespace

namespace {

namespace text_picture = renderer::text_picture;

// A 612 × 792 page at the world origin, seen at zoom 1 in an 800 × 600 view.
const document::Affine32 kPage{1, 0, 0, 1, 0, 0};
constexpr std::array<float, 4> kViewBox{0, 0, 612, 792};

text_picture::View view_at(float centre_x, float centre_y, float zoom = 1.0F) {
  return {{800, 600, centre_x, centre_y, zoom}, 800, 600, 1.0F};
}

TEST(TextPicture, CoversThePageWithinTheViewAndItsMargin) {
  // The page's top left at (100, 150) of the view; its bottom is cut 256 pixels below the view.
  EXPECT_EQ(text_picture::needed_pixels(kPage, kViewBox, view_at(300, 150), 4096),
            (text_picture::PixelRect{100, 150, 612, 600 + 256 - 150}));
  EXPECT_EQ(text_picture::needed_pixels(kPage, kViewBox, view_at(300, 250), 4096),
            (text_picture::PixelRect{100, 50, 612, 792}));
  // Far off the view, or larger than a texture.
  EXPECT_EQ(text_picture::needed_pixels(kPage, kViewBox, view_at(-2000, 250), 4096), std::nullopt);
  EXPECT_EQ(text_picture::needed_pixels(kPage, kViewBox, view_at(300, 250), 600), std::nullopt);
  // Not a number anywhere: none.
  EXPECT_EQ(text_picture::needed_pixels({NAN, 0, 0, 1, 0, 0}, kViewBox, view_at(300, 250), 4096), std::nullopt);
}

TEST(TextPicture, IsShownAgainAfterWholePixelsAtTheSameZoom) {
  text_picture::Picture picture;
  const auto view = view_at(300, 150);
  picture.camera = view.camera;
  picture.page_to_world = kPage;
  picture.pixels = *text_picture::needed_pixels(kPage, kViewBox, view, 4096);
  picture.world = {612, 0, 0, 706, 0, 0};
  const auto reuse = [&](const document::Affine32& page, const text_picture::View& now) {
    const auto needed = text_picture::needed_pixels(page, kViewBox, now, 4096);
    return needed ? text_picture::reuse(picture, page, *needed, now) : std::nullopt;
  };
  EXPECT_EQ(reuse(kPage, view), picture.world);
  // Panned 20 pixels: the same world place. Half a pixel, another zoom or a page grown: none.
  EXPECT_EQ(reuse(kPage, view_at(320, 150)), picture.world);
  EXPECT_EQ(reuse(kPage, view_at(300.5F, 150)), std::nullopt);
  EXPECT_EQ(reuse(kPage, view_at(300, 150, 1.5F)), std::nullopt);
  EXPECT_EQ(reuse({1.01F, 0, 0, 1, 0, 0}, view), std::nullopt);
  // The page moved 30 units to the right: the picture with it.
  EXPECT_EQ(reuse({1, 0, 0, 1, 30, 0}, view), (document::Affine32{612, 0, 0, 706, 30, 0}));
  // Panned down by 200 pixels, the part cut off would show: drawn anew.
  EXPECT_EQ(reuse(kPage, view_at(300, 350)), std::nullopt);
}

}  // namespace
