// The render plugin's loading wired into prepare, and the placeholders update_world keeps.
#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_pdf/factory.hpp>
#include <varkel_plugin_pdf/render_plugin.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace {

using namespace varkel_plugin_pdf;
using placeholder::PlaceholderLinks;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::Parent;
using varkel_core::components::ZIndex;
using varkel_core::entity::EntityId;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_text::components::TextBoxContent;

// A board of pages under the plugin, with fetches that finish when the test says.
struct Board {
  varkel_core::world::VoskWorld world;
  // Starts at 1000 and stands still until a test advances it, since frame() only reads it.
  varkel_base::clock::ManualClock clock{1000};
  std::vector<std::string> requests;
  // Unset until the plugin first asks for a document, so a test must have seen a request, or check
  // this, before pushing a result.
  loader::Completed completed;
  // The fetch just notes its URL and keeps the queue; nothing finishes until a test pushes into
  // that queue. The lambda writes to requests and completed through this, so both are declared
  // before the plugin, and a Board must not be copied or moved.
  plugin::PdfPlugin plugin{clock, [this](std::string url, loader::Completed queue) {
                             requests.push_back(std::move(url));
                             completed = std::move(queue);
                           }};
  // The loading half reads no GPU handles, only whether there is a context.
  varkel_renderer::gpu::GpuContext gpu;
  std::vector<EntityId> pages;

  EntityId add(Json record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory::PdfPageFactory{}.add_to_entity(world, entity, record));
    pages.push_back(entity);
    return entity;
  }
  // What the host does in one frame: the world update, then the prepare.
  void frame() {
    // Placeholders are brought up to date first, then prepare takes up finished loads and may ask
    // for new ones. Time does not pass here: a test that waits for something has to advance the
    // clock itself.
    plugin.update_world(world, pages, clock.now_ms());
    varkel_renderer::runtime::PrepareContext context;
    context.gpu = &gpu;
    std::vector<varkel_renderer::runtime::RenderItem> items;
    plugin.prepare(world, pages, context, items);
  }
  // Returned by value, so the two child entities can still be looked up after the page and its
  // entry are gone.
  PlaceholderLinks links(EntityId page) const { return plugin.placeholders().at(page); }
  std::string label(EntityId page) const {
    return world.get<TextBoxContent>(links(page).label)->content.to_plain_text();
  }
};

TEST(PdfPlaceholders, FrameAndLabelFollowThePageSize) {
  struct Case {
    float width, height, font_size;
  };
  // The expected font sizes fit a twentieth of the height held between 12 and 42: 400 gives 20,
  // while 100 would give 5 and 2000 would give 100.
  for (const Case c : {Case{200, 100, 12}, Case{300, 400, 20}, Case{300, 2000, 42}, Case{0, 0, 12}}) {
    Board b;
    const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"width", c.width}, {"height", c.height}});
    b.plugin.update_world(b.world, b.pages, 0);
    const PlaceholderLinks links = b.links(page);
    const auto* text = b.world.get<TextBoxContent>(links.label);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->fontSize, c.font_size) << c.height;
    EXPECT_EQ(text->content.to_plain_text(), placeholder::kLoadingText);
    // Read back from the page's component, not from the case, so the checks below hold whatever
    // size is stored for a zero.
    const float w = b.world.get<varkel_plugin_pdf::components::PdfPageSource>(page)->width;
    const float h = b.world.get<varkel_plugin_pdf::components::PdfPageSource>(page)->height;
    // The drawn rectangle is at least 1 by 1, while the bounding box below keeps the page's own
    // width.
    EXPECT_EQ(*b.world.get<Geometry>(links.frame),
              Geometry::sized(varkel_plugin_shape_element::components::ShapeKind::Rect, std::max(w, 1.0f),
                              std::max(h, 1.0f)));
    EXPECT_FLOAT_EQ(b.world.get<BoundingBox>(links.frame)->size().x, w);
    EXPECT_EQ(b.world.get<Parent>(links.label)->entity, page);
  }
}

TEST(PdfPlaceholders, StackAboveThePage) {
  Board b;
  const EntityId page = b.add({{"svgUrl", "/p.svg"}, {"zIndex", 4}});
  // One below the largest value leaves room for a single step: the frame reaches the maximum, and
  // the label must stop there too, not wrap round to 0.
  ASSERT_TRUE(b.world.insert(page, LocalZ{std::numeric_limits<std::uint32_t>::max() - 1}));
  b.plugin.update_world(b.world, b.pages, 0);
  const PlaceholderLinks links = b.links(page);
  EXPECT_EQ(b.world.get<LocalZ>(links.frame)->value, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(b.world.get<LocalZ>(links.label)->value, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(*b.world.get<ZIndex>(links.frame), *b.world.get<ZIndex>(page));
  // With both children at the same LocalZ, the higher ZIndex is what puts the label over the
  // frame.
  EXPECT_EQ(b.world.get<ZIndex>(links.label)->value, b.world.get<ZIndex>(page)->value + 1);
}

TEST(PdfPlaceholders, ADeletedPageLosesBothChildrenInTheNextUpdate) {
  Board b;
  const EntityId page = b.add({{"svgUrl", "/p.svg"}});
  b.frame();
  const PlaceholderLinks links = b.links(page);
  ASSERT_TRUE(b.world.despawn(page));
  // Despawning does not touch the test's own list, which would otherwise still hand the dead
  // entity to the plugin.
  b.pages.clear();
  b.frame();
  EXPECT_FALSE(b.world.contains(links.frame));
  EXPECT_FALSE(b.world.contains(links.label));
  EXPECT_TRUE(b.plugin.placeholders().empty());
}

// A page without a URL, one still loading and one whose load failed all say "Loading…",
// and a failure leaves the board nothing more to do.
TEST(PdfPlaceholders, LabelsSayLoadingWhateverBecameOfThePage) {
  Board b;
  // A URL of blanks counts as none: the only request expected below is the other page's.
  const EntityId blank = b.add({{"svgUrl", "  "}});
  const EntityId missing = b.add({{"svgUrl", "/pdf/x.svg"}});
  b.frame();
  EXPECT_EQ(b.label(blank), "Loading\u2026");
  EXPECT_EQ(b.label(missing), "Loading\u2026");
  const PlaceholderLinks waiting = b.links(missing);
  EXPECT_FALSE(b.plugin.assets_settled(b.world));
  b.clock.advance(150);
  b.frame();
  ASSERT_EQ(b.requests, std::vector<std::string>{"/pdf/x.svg"});
  // An empty result stands for a failed load.
  b.completed->emplace_back("/pdf/x.svg", std::nullopt);
  // The second frame gives a repeated request the chance to show up in the count at the end.
  b.frame();
  b.frame();
  EXPECT_EQ(b.label(blank), "Loading\u2026");
  EXPECT_EQ(b.label(missing), "Loading\u2026");
  // The same two entities as before the failure: the placeholder is kept, not built again.
  EXPECT_EQ(b.links(missing), waiting);
  EXPECT_FALSE(b.plugin.requires_continuous_update());
  EXPECT_TRUE(b.plugin.assets_settled(b.world));
  EXPECT_EQ(b.requests.size(), 1U);
}

TEST(PdfPlugin, MorePagesThanKeptDocumentsAreEachFetchedOnce) {
  Board b;
  for (int i = 0; i < 12; ++i) b.add({{"svgUrl", "/p" + std::to_string(i) + ".svg"}});
  // The first pass runs regardless, because the plugin has seen no page before it. The cap of 200
  // frames, 3.2 seconds on the manual clock, ends the loop if loading never settles.
  for (int frame = 0; frame < 200 && (b.plugin.requires_continuous_update() || frame == 0); ++frame) {
    b.clock.advance(16);
    b.frame();
    // Answers the one URL in flight, and only once the queue has been drained, so a document is
    // not delivered twice for the same request.
    if (b.completed && b.completed->empty() && b.plugin.loading().in_flight()) {
      b.completed->emplace_back(*b.plugin.loading().in_flight(), document::SvgDocument{});
    }
  }
  // Twelve requests for twelve pages: a document dropped from the kept ones must not be fetched
  // again for a page that already had it.
  EXPECT_EQ(b.requests.size(), 12U);
  EXPECT_FALSE(b.plugin.requires_continuous_update());
  for (const EntityId page : b.pages) EXPECT_NE(b.plugin.page_document(page), nullptr);
  EXPECT_TRUE(b.plugin.placeholders().empty());
  EXPECT_TRUE(b.plugin.assets_settled(b.world));
}

TEST(PdfPlugin, NothingHappensWithoutAGpu) {
  Board b;
  b.add({{"svgUrl", "/p.svg"}});
  // Unlike in frame(), the context's gpu stays unset, so prepare must not start a load that would
  // keep the board updating.
  varkel_renderer::runtime::PrepareContext context;
  std::vector<varkel_renderer::runtime::RenderItem> items;
  b.plugin.prepare(b.world, b.pages, context, items);
  EXPECT_FALSE(b.plugin.requires_continuous_update());
}

}  // namespace
