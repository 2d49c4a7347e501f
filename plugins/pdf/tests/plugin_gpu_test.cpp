// The render plugin with a GPU: page content built from loaded documents, placed when a page
// moves, and kept within its memory budget across a board of scanned pages.
#include <algorithm>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>
#include <varkel_plugin_pdf/factory.hpp>
#include <varkel_plugin_pdf/render_plugin.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_renderer/backend.hpp>

namespace {

using namespace varkel_plugin_pdf;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;

// Pages whose documents the test hands over when they are asked for.
struct Board {
  varkel_core::world::VoskWorld world;
  varkel_base::clock::ManualClock clock{1000};
  loader::Completed completed;
  std::function<document::SvgDocument(const std::string&)> make_document;
  plugin::PdfPlugin plugin{clock, [this](std::string url, loader::Completed queue) {
                             completed = std::move(queue);
                             completed->emplace_back(url, make_document(url));
                           }};
  varkel_renderer::gpu::GpuContext gpu = varkel_renderer::gpu::GpuContext::for_board(varkel_gpu::harness::test_gpu());
  varkel_core::preview::PreviewState preview;
  std::vector<EntityId> pages;
  std::vector<varkel_renderer::runtime::RenderItem> items;  // the last frame's

  Board() { plugin.init(gpu); }
  EntityId add(Json record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory::PdfPageFactory{}.add_to_entity(world, entity, record));
    pages.push_back(entity);
    return entity;
  }
  varkel_renderer::camera::Camera camera;
  std::vector<EntityId> follow_up;  // the last frame's
  // One host frame over the pages in view, `camera_changed` as the host tells it.
  void frame(std::span<const EntityId> in_view, bool camera_changed = false) {
    clock.advance(16);
    plugin.update_world(world, pages, clock.now_ms());
    varkel_renderer::runtime::PrepareContext context;
    context.gpu = &gpu;
    context.preview = &preview;
    context.camera = camera;
    context.camera_changed = camera_changed;
    items.clear();
    plugin.prepare(world, in_view, context, items);
    follow_up = std::move(context.follow_up);
  }
  [[nodiscard]] bool has_content(EntityId page) const { return plugin.content().contains(page); }
  [[nodiscard]] document::Affine32 placed(EntityId page) const { return *plugin.content().at(page).gpu.page_to_world; }
};

// Half a letter page with one square glyph on it, 10 units wide at (150, 195): 20 units
// wide at (-6, -6) in the world for a letter-sized element at the origin.
document::SvgDocument page_with_text(const std::string& /*url*/) {
  document::SvgDocument page;
  page.view_box = {0, 0, 306, 396};
  const std::vector<document::Curve> edges{
      {0, 0, 5, 0, 10, 0}, {10, 0, 10, 5, 10, 10}, {10, 10, 5, 10, 0, 10}, {0, 10, 0, 5, 0, 0}};
  page.glyphs = {{std::make_shared<const document::CurveSet>(document::CurveSet{edges, {0, 0, 10, 10}})}};
  document::DocInstance instance;
  instance.affine = {1, 0, 0, 1, 150, 195};
  page.instances = {instance};
  return page;
}

// A scan at half the resolution of a letter page at 300 dpi, 11.6 MB with its levels: 120 of
// them need 1.4 GB.
document::SvgDocument scanned_page(const std::string& /*url*/) {
  document::SvgDocument page;
  page.view_box = {0, 0, 612, 792};
  document::DocImage scan;
  scan.image = {1240, 1754, std::vector<std::uint8_t>(std::size_t{1240} * 1754 * 4, 200)};
  scan.size = {612, 792};
  scan.affine = {1, 0, 0, 1, 0, 0};
  page.images = {std::move(scan)};
  page.ops = {{document::PaintOp::Tag::Image, 0, 0}};
  return page;
}

TEST(PdfPluginGpu, ScannedPagesStayWithinTheContentBudget) {
  Board b;
  b.make_document = scanned_page;
  constexpr int kPages = 120;
  for (int i = 0; i < kPages; ++i) b.add({{"svgUrl", "/scan" + std::to_string(i) + ".svg"}, {"x", 700 * i}});
  // A view of two pages steps across the board, and back to its start.
  std::vector<int> steps;
  for (int i = 0; i < kPages; i += 2) steps.push_back(i);
  steps.push_back(0);
  std::uint64_t most = 0;
  for (const int first : steps) {
    const std::vector<EntityId> view{b.pages[first], b.pages[first + 1]};
    for (int frame = 0; frame < 60 && !(b.has_content(view[0]) && b.has_content(view[1])); ++frame) {
      b.frame(view);
      most = std::max(most, b.plugin.content_bytes());
    }
    ASSERT_TRUE(b.has_content(view[0]) && b.has_content(view[1])) << "pages " << first << " and " << first + 1;
  }
  EXPECT_LE(most, varkel_renderer::budgets::kPdfPageBytes);
  EXPECT_GT(most, varkel_renderer::budgets::kPdfPageBytes / 2);
}

// Forty scans on screen at once need more than the budget: those past it are left out with
// their reason, and drawn once the view leaves the others.
TEST(PdfPluginGpu, PagesOnScreenPastTheBudgetWaitForRoom) {
  Board b;
  b.make_document = scanned_page;
  constexpr int kPages = 40;
  for (int i = 0; i < kPages; ++i) b.add({{"svgUrl", "/scan" + std::to_string(i) + ".svg"}, {"x", 700 * i}});
  const auto settled = [&](const std::vector<EntityId>& view, const auto& done) {
    for (int frame = 0; frame < 400 && !done(); ++frame) b.frame(view);
    return done();
  };
  const auto omitted = [&] { return b.plugin.omissions(b.world).size(); };
  ASSERT_TRUE(settled(b.pages, [&] { return b.plugin.content().size() + omitted() == kPages; }));
  EXPECT_LE(b.plugin.content_bytes(), varkel_renderer::budgets::kPdfPageBytes);
  EXPECT_GT(omitted(), 0U);
  for (const auto& omission : b.plugin.omissions(b.world)) {
    EXPECT_EQ(omission.reason, "page content beyond the board's PDF page budget");
  }
  const EntityId waiting = b.plugin.omissions(b.world).back().entity;
  ASSERT_TRUE(settled({waiting}, [&] { return b.has_content(waiting); }));
  EXPECT_LE(b.plugin.content_bytes(), varkel_renderer::budgets::kPdfPageBytes);
  EXPECT_TRUE(std::ranges::none_of(b.plugin.omissions(b.world), [&](const auto& o) { return o.entity == waiting; }));
}

TEST(PdfPluginGpu, APageIsPlacedAgainOnlyWhenItMoves) {
  Board b;
  b.make_document = [](const std::string&) {
    document::SvgDocument page;
    page.view_box = {0, 0, 306, 396};
    return page;
  };
  const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"width", 612}, {"height", 792}});
  for (int frame = 0; frame < 30 && !b.has_content(page); ++frame) b.frame(b.pages);
  ASSERT_TRUE(b.has_content(page));
  const auto placed = b.plugin.content().at(page).gpu.page_to_world;
  ASSERT_TRUE(placed);
  EXPECT_FLOAT_EQ((*placed)[0], 2.0F);  // the element is twice the view box
  b.world.get_mut<varkel_core::components::Transform>(page)->position.x = 40;
  b.frame(b.pages);
  EXPECT_FLOAT_EQ((*b.plugin.content().at(page).gpu.page_to_world)[4], 40.0F - 306.0F);
}

TEST(PdfPluginGpu, AStillFrameWritesNothingAndAMovedPageIsPlacedOnce) {
  Board b;
  b.make_document = page_with_text;
  const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"width", 612}, {"height", 792}});
  for (int frame = 0; frame < 30 && !b.has_content(page); ++frame) b.frame(b.pages);
  ASSERT_TRUE(b.has_content(page));
  // Counted per preparation: pages placed again, text pictures drawn.
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
  b.frame(b.pages);
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{0, 0}));
  // By whole pixels at zoom 1 the picture moves with the page; by half a pixel it is drawn anew.
  auto* transform = b.world.get_mut<varkel_core::components::Transform>(page);
  transform->position.x = 40;
  b.frame(b.pages);
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{1, 0}));
  transform->position.x = 40.5F;
  b.frame(b.pages);
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
  b.frame(b.pages);
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{0, 0}));
}

TEST(PdfPluginGpu, AZoomInMotionDrawsNoPictureUntilTheCameraStands) {
  Board b;
  b.make_document = page_with_text;
  const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"width", 612}, {"height", 792}});
  for (int frame = 0; frame < 30 && !b.has_content(page); ++frame) b.frame(b.pages);
  ASSERT_TRUE(b.has_content(page));
  // Panned by whole pixels while moving: the picture moves along.
  b.camera.centre_x += 25;
  b.frame(b.pages, true);
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_TRUE(b.follow_up.empty());
  // Zooming: the page asks to be prepared again, and its picture is drawn once the camera stands.
  for (const float zoom : {1.1F, 1.2F}) {
    b.camera.zoom = zoom;
    b.frame(b.pages, true);
    EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(b.follow_up, std::vector<EntityId>{page});
  }
  b.frame(b.follow_up);
  EXPECT_EQ(b.plugin.stats(), (std::array<std::uint32_t, 2>{0, 1}));
  EXPECT_TRUE(b.follow_up.empty());
}

TEST(PdfPluginGpu, ADraggedPageIsPlacedAtItsPreview) {
  Board b;
  b.make_document = page_with_text;
  const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"width", 612}, {"height", 792}});
  for (int frame = 0; frame < 30 && !b.has_content(page); ++frame) b.frame(b.pages);
  ASSERT_TRUE(b.has_content(page));
  varkel_core::components::Transform dragged;
  dragged.position = {120, -30};
  b.preview.set_transform(page, dragged);
  b.frame(b.pages);
  // The view box's centre (153, 198) at the preview's position, twice the view box's size.
  EXPECT_EQ(b.placed(page), (document::Affine32{2, 0, 0, 2, 120 - 306, -30 - 396}));
  b.preview.clear_transform(page);
  b.frame(b.pages);
  EXPECT_EQ(b.placed(page), (document::Affine32{2, 0, 0, 2, -306, -396}));
}

TEST(PdfPluginGpu, RenderItemDrawsThePageThroughTheCameraOfLastResort) {
  Board b;
  b.make_document = page_with_text;
  const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"width", 612}, {"height", 792}});
  for (int frame = 0; frame < 30 && !b.has_content(page); ++frame) b.frame(b.pages);
  ASSERT_TRUE(b.has_content(page));
  ASSERT_EQ(b.items.size(), 1U);

  // No shared camera: the plugin's own, 800 × 600 at zoom 1 around the origin.
  varkel_renderer::backend::WgpuBackend backend;
  backend.set_gpu_context(b.gpu);
  const auto target = varkel_gpu::harness::make_texture(
      varkel_gpu::harness::test_gpu(), 800, 600, b.gpu.config.format,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "pdf-test-target");
  auto frame = backend.begin_texture_frame_clear(target, 800, 600, {0, 0, 0, 0});
  ASSERT_TRUE(frame);
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Load, WGPUStoreOp_Store, {}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load, WGPUStoreOp_Store,
                                                   0.0F, 0, WGPULoadOp_Load, WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("pdf-test-pass"), 1, &colour, &depth,
                                            nullptr, nullptr};
  std::uint32_t draw_calls = 0;
  varkel_renderer::runtime::RenderContext context{
      .pass = varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor)),
      .camera = {},
      .draw_calls = draw_calls,
      .width = 800,
      .height = 600,
      .preview = b.preview,
      .camera_bind_group = {},
      .scale_factor = 1.0F};
  b.plugin.render_item(backend, b.items[0], context);
  wgpuRenderPassEncoderEnd(context.pass.get());
  backend.end_texture_frame(std::move(*frame));
  const auto image = varkel_gpu::read_texture(varkel_gpu::harness::test_gpu(), target);
  ASSERT_TRUE(image);
  // The page's white background and its text picture.
  EXPECT_EQ(draw_calls, 2U);
  const auto texel = [&](std::uint32_t x, std::uint32_t y) {
    const auto t = image->texel(x, y);
    return std::array<std::uint8_t, 4>{t[0], t[1], t[2], t[3]};
  };
  EXPECT_EQ(texel(404, 304), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));     // the glyph
  EXPECT_EQ(texel(300, 300), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));  // the page
  EXPECT_EQ(texel(50, 300), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));         // left of it
  EXPECT_TRUE(varkel_gpu::harness::test_gpu().take_errors().empty());
}

}  // namespace
