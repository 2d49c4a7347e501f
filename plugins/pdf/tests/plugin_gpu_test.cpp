// The render plugin with a GPU: page content built from loaded documents, placed when a page
// moves, and kept within its memory budget across a board of scanned pages.
#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_plugin_pdf/factory.hpp>
#include <varkel_plugin_pdf/plugin.hpp>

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
  std::vector<EntityId> pages;

  Board() { plugin.init(gpu); }
  EntityId add(Json record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory::PdfPageFactory{}.add_to_entity(world, entity, record));
    pages.push_back(entity);
    return entity;
  }
  // One host frame over the pages in view.
  void frame(std::span<const EntityId> in_view) {
    clock.advance(16);
    plugin.update_world(world, pages, clock.now_ms());
    varkel_renderer::runtime::PrepareContext context;
    context.gpu = &gpu;
    std::vector<varkel_renderer::runtime::RenderItem> items;
    plugin.prepare(world, in_view, context, items);
  }
  [[nodiscard]] bool has_content(EntityId page) const { return plugin.content().contains(page); }
};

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
  EXPECT_LE(most, plugin::kContentBudgetBytes);
  EXPECT_GT(most, plugin::kContentBudgetBytes / 2);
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

}  // namespace
