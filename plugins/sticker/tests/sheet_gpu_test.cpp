// Stack sheets drawn through the plugin interface into an offscreen sRGB target.
#include <varkel_plugin_sticker/render_plugin.hpp>

#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_sticker/colors.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

#include "sticker_world.hpp"

namespace varkel_plugin_sticker::plugin {
namespace {

using components::StickerStackAnimation;
using components::StickerStackVisualLink;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

std::filesystem::path reference(const char* name) {
  return varkel_base::testing::source_path("plugins/sticker/tests/references") / name;
}

// The members are built in the order they are declared: the clock must stand before the plugin
// made from it, and the plugin before the list that holds its address. A test adds its stacks
// first, then calls prepare() for the items and draw() for the pixels.
struct SheetFixture : ::testing::Test, testing::StickerWorld {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  varkel_base::clock::ManualClock clock;
  StickerPlugin plugin{clock};
  std::vector<EntityId> stacks;
  std::uint32_t width = 240, height = 240;
  varkel_renderer::camera::Camera camera{240, 240, 0.0f, 0.0f, 1.0f};
  std::vector<runtime::RenderPlugin*> plugins{&plugin};

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    // The GPU context has to be set on the backend before the plugin's init, which is handed that
    // same context. Errors are checked straight after, so that one raised by init is reported here
    // and not by a later draw.
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    plugin.init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  // A stack with its layers built.
  EntityId add(std::string_view record) {
    const EntityId entity = stack(record);
    // The stack is marked changed by hand so that the update visits it and builds its layers. The
    // marks are cleared afterwards, so the next add() starts with none left over from this one.
    world.dirty.mark_component_changed<components::StickerStack>(entity);
    plugin.update_world(world, {}, 0.0);
    world.dirty.clear();
    stacks.push_back(entity);
    return entity;
  }
  EntityId sheet(EntityId entity) const {
    // The slot is an optional that is read unchecked: it is filled once add() has run a world
    // update for the stack, so a stack made by other means must not be passed in.
    return *get<StickerStackVisualLink>(entity).slots[StickerStackVisualLink::kVisual3];
  }

  std::vector<runtime::RenderItem> prepare() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    // The items come from the stacks in the order in which add() recorded them, and no preview is
    // set, so positions are those of the world.
    plugin.prepare(world, stacks, context, items);
    return items;
  }

  varkel_gpu::RgbaImage draw(std::vector<runtime::RenderBatch> batches, std::uint32_t* draws = nullptr) {
    varkel_gpu::harness::OffscreenTarget target(*gpu, width, height);
    const runtime::PreviewState preview;
    // One begin_frame covers all the batches passed in, which is what lets a test put several
    // batches into a single frame.
    plugin.begin_frame();
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), width, height, {1, 1, 1, 1}}, camera,
                                                preview, plugins, batches);
    EXPECT_TRUE(drawn);
    // The count is written only when drawing succeeded; after a failure the caller's value stays
    // as it was and the expectation above has already failed the test.
    if (draws != nullptr && drawn) *draws = *drawn;
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    // A failed read gives an empty image instead of dereferencing the error, so the caller's own
    // checks still run.
    return image ? *image : varkel_gpu::RgbaImage{};
  }

  // The coordinates count from the middle of the image, as board positions do under this camera:
  // (-60, -20) reads pixel (60, 100) of the 240 by 240 target. Both must stay within -120 to 119,
  // since a lower sum would turn into a huge unsigned index.
  std::array<int, 4> at(const varkel_gpu::RgbaImage& image, int x, int y) const {
    const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + static_cast<int>(width) / 2),
                                        static_cast<std::uint32_t>(y + static_cast<int>(height) / 2));
    return {p[0], p[1], p[2], p[3]};
  }
};

// Both sides of the 30 by 20 pad are below the least size of 48, so each is raised on its own and
// the sheet becomes a square reaching 24 to every side of the centre.
TEST_F(SheetFixture, ASmallPadsSheetIsDrawnAtTheLeastSize) {
  const EntityId pad = add(R"({"type": "sticker-stack", "width": 30, "height": 20, "color": "red"})");
  const auto items = prepare();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, sheet(pad));
  EXPECT_EQ(items[0].sub_order, 3u);
  EXPECT_EQ(items[0].bounds, (varkel_core::components::BoundingBox{{-24.0f, -24.0f}, {24.0f, 24.0f}}));
  // Instances are looked up by the sheet child, not by the stack, and are there once prepare() has
  // run.
  const StickerSheetInstance* instance = plugin.sheet_instance(sheet(pad));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->size, (std::array<float, 2>{48.0f, 48.0f}));
  // Nothing hovers the pad, yet its sheet has this much curl: a resting sheet is not quite flat.
  EXPECT_FLOAT_EQ(instance->curl, 0.82f);
  // Not hexadecimal: the default yellow, lightened toward white.
  const auto end = colors::mix_shape_color(colors::kDefaultStickerColor, {1, 1, 1, 1}, 0.12f);
  EXPECT_EQ(instance->color_end, end.to_array());
}

TEST_F(SheetFixture, ADraggedStacksSheetFollowsThePreview) {
  const EntityId pad = add(R"({"type": "sticker-stack", "x": 10, "y": 20})");
  runtime::PreviewState preview;
  varkel_core::components::Transform dragged;
  dragged.position = {110.0f, -30.0f};
  // The preview is keyed by the stack while the instance belongs to its child, so prepare has to
  // carry the parent's dragged position over. The transform in the world stays at (10, 20).
  preview.set_transform(pad, dragged);
  runtime::PrepareContext context;
  context.gpu = backend.gpu_context();
  context.preview = &preview;
  std::vector<runtime::RenderItem> items;
  plugin.prepare(world, stacks, context, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(plugin.sheet_instance(sheet(pad))->position, (std::array<float, 2>{110.0f, -30.0f}));
  (void)prepare();
  // Without a preview the next prepare returns to the world's position, so nothing of the drag is
  // kept in the instance.
  EXPECT_EQ(plugin.sheet_instance(sheet(pad))->position, (std::array<float, 2>{10.0f, 20.0f}));
}

TEST_F(SheetFixture, TheInstanceBufferGrowsByPowersOfTwo) {
  // 64 stacks fill a capacity of 64 exactly, without growth to spare; the 65th then doubles it to
  // 128.
  for (int i = 0; i < 64; ++i) add(R"({"type": "sticker-stack"})");
  (void)prepare();
  EXPECT_EQ(plugin.instance_capacity(), 64u);
  add(R"({"type": "sticker-stack"})");
  (void)prepare();
  EXPECT_EQ(plugin.instance_capacity(), 128u);
  // Both counts are 65 and not 64 + 65 = 129, so they describe the last prepare alone.
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{65, 65}));
}

TEST_F(SheetFixture, RestingAndCurledSheets) {
  const EntityId pad = add(R"({"type": "sticker-stack", "width": 200, "height": 200})");
  std::uint32_t draws = 0;
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(test_scene::batches_of(prepare()), &draws),
                                                     reference("sheet_rest.png")));
  EXPECT_EQ(draws, 1u);
  // The progress is set directly and no world update follows before the draw, so no easing can
  // move it away from fully curled.
  world.get_mut<StickerStackAnimation>(pad)->progress = 1.0f;
  EXPECT_TRUE(
      varkel_gpu::harness::matches_reference(draw(test_scene::batches_of(prepare())), reference("sheet_curled.png")));
}

// Two batches of one frame, as when another element lies between two stacks: each draws its
// own sheet, not the one written last.
TEST_F(SheetFixture, EachBatchOfAFrameDrawsItsOwnSheets) {
  // The pads span -110 to -10 and 10 to 110 across, so they do not overlap and a point in one
  // shows nothing of the other.
  const EntityId left = add(R"({"type": "sticker-stack", "x": -60, "width": 100, "height": 100, "color": "#FF0000"})");
  const EntityId right = add(R"({"type": "sticker-stack", "x": 60, "width": 100, "height": 100, "color": "#0000FF"})");
  const auto items = prepare();
  ASSERT_EQ(items.size(), 2u);
  std::vector<runtime::RenderBatch> batches;
  for (const runtime::RenderItem& item : items) {
    // The batches are put together by hand, one item in each with that item's own keys, so that
    // the two sheets are certain to arrive separately.
    batches.push_back(runtime::RenderBatch{{item}, item.plugin_id, item.z, item.batch_key, item.pass, item.sub_order,
                                           item.layer});
  }
  std::uint32_t draws = 0;
  const auto image = draw(batches, &draws);
  EXPECT_EQ(draws, 2u);
  // Both points lie 20 above the centre of their pad. The limits are loose because the sheet is
  // shaded, and the upper limit on the other channel is needed too: a white point would pass the
  // first check of each pair but not the second.
  const auto red = at(image, -60, -20);
  const auto blue = at(image, 60, -20);
  EXPECT_GT(red[0], 200) << sheet(left).to_bits();
  EXPECT_LT(red[2], 150);
  EXPECT_GT(blue[2], 200) << sheet(right).to_bits();
  EXPECT_LT(blue[0], 150);
}

}  // namespace
}  // namespace varkel_plugin_sticker::plugin
