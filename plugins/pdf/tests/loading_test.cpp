// Which page documents are fetched and when, with a clock and fetches of the test's own.
#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_pdf/factory.hpp>
#include <varkel_plugin_pdf/loading.hpp>

namespace {

using namespace varkel_plugin_pdf;
using loading::PageLoading;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;

// A board of pages, the loading state, and fetches that finish when the test says.
struct Board {
  varkel_core::world::VoskWorld world;
  // Time moves only through advance, so the delays are exact to the millisecond.
  varkel_base::clock::ManualClock clock{1000};
  std::vector<std::string> requests;
  loader::Completed completed;
  PageLoading loading{clock, [this](std::string url, loader::Completed queue) {
                        requests.push_back(std::move(url));
                        completed = std::move(queue);
                      }};
  std::vector<EntityId> pages;

  EntityId add(const std::string& url) {
    const EntityId entity = world.spawn_empty();
    const Json record{{"svgUrl", url}};
    EXPECT_TRUE(factory::PdfPageFactory{}.add_to_entity(world, entity, record));
    pages.push_back(entity);
    return entity;
  }
  // Answers the latest request, with an empty document or, for a failure, with none. The result
  // just lies in the queue until the next frame drains it.
  void finish(bool ok = true) {
    ASSERT_FALSE(requests.empty());
    std::optional<document::SvgDocument> page;
    if (ok) page = document::SvgDocument{};
    completed->emplace_back(requests.back(), std::move(page));
  }
  // One prepare: every page in view builds its content from a loaded document.
  std::vector<EntityId> frame() {
    std::vector<EntityId> again;
    // The order matters: removed pages are forgotten before the rest are scheduled, and the queue
    // is drained before the next fetch is chosen, so a finished fetch makes room for another in
    // the same frame. Eviction comes last, after pages have had the chance to use their loaded
    // documents.
    loading.begin_frame(false);
    loading.forget_removed(world);
    const auto kept = loading.schedule(world, pages);
    loading.drain(again, [](EntityId) { return false; });
    loading.choose_next();
    for (const EntityId entity : kept) {
      const auto url = loading.current_url(entity);
      const auto* state = loading.state(*url);
      // The last argument says whether the page's content could be built in this frame, which
      // takes a loaded document.
      loading.page_step(entity, false, state != nullptr && std::holds_alternative<loading::Loaded>(*state));
    }
    loading.evict();
    return again;
  }
};

// The first page is seen at 1000 and the second at 1010. Nothing is requested at 1149; at 1150 the
// first has waited its 150 ms. At 1250 the second is due as well, but has to wait for the fetch in
// flight.
TEST(PdfLoading, PagesWaitTheirDelayAndLoadOneAtATime) {
  Board b;
  b.add("/a.svg");
  b.frame();
  b.clock.advance(10);
  b.add("/b.svg");
  b.frame();
  b.clock.advance(139);
  b.frame();
  EXPECT_TRUE(b.requests.empty());  // 149 ms after the first was seen
  b.clock.advance(1);
  b.frame();
  EXPECT_EQ(b.requests, std::vector<std::string>{"/a.svg"});
  b.clock.advance(100);
  b.frame();
  EXPECT_EQ(b.requests.size(), 1U);  // one in flight
  b.finish();
  // This one frame takes in the first document, shows it and starts the second fetch.
  b.frame();
  EXPECT_EQ(b.requests, (std::vector<std::string>{"/a.svg", "/b.svg"}));
  EXPECT_EQ(b.loading.displayed_url(b.pages[0]), "/a.svg");
}

// State belongs to the address, not to the page: one completion serves both entities.
TEST(PdfLoading, PagesOfOneUrlShareOneFetch) {
  Board b;
  b.add("/same.svg");
  b.add("/same.svg");
  b.frame();
  b.clock.advance(150);
  b.frame();
  b.finish();
  b.frame();
  EXPECT_EQ(b.requests.size(), 1U);
  EXPECT_EQ(b.loading.displayed_url(b.pages[0]), "/same.svg");
  EXPECT_EQ(b.loading.displayed_url(b.pages[1]), "/same.svg");
  EXPECT_FALSE(b.loading.has_pending_work());
}

TEST(PdfLoading, ANewUrlShowsOnlyOnceLoaded) {
  Board b;
  const EntityId page = b.add("/old.svg");
  b.frame();
  b.clock.advance(150);
  b.frame();
  b.finish();
  b.frame();
  // Changes the component in place, so the entity keeps the picture it already shows.
  const auto change = [&](const std::string& url) {
    (void)b.world.patch<components::PdfPageSource>(page, [&](components::PdfPageSource& p) { p.svg_url = url; });
  };
  change("/new.svg");
  b.frame();
  b.clock.advance(150);
  b.frame();
  // The new fetch is running by now, and until it completes the displayed address stays the old
  // one.
  EXPECT_EQ(b.loading.displayed_url(page), "/old.svg");
  b.finish(false);  // the new one fails: the old picture stays
  b.frame();
  EXPECT_EQ(b.loading.displayed_url(page), "/old.svg");
  EXPECT_TRUE(std::holds_alternative<loading::Failed>(*b.loading.state("/new.svg")));
  // A failed address must not block the page: another change loads and replaces the old picture.
  change("/third.svg");
  b.frame();
  b.clock.advance(150);
  b.frame();
  b.finish();
  b.frame();
  EXPECT_EQ(b.loading.displayed_url(page), "/third.svg");
}

TEST(PdfLoading, ACompletionForADeletedPageLeavesNoState) {
  Board b;
  const EntityId page = b.add("/gone.svg");
  b.frame();
  b.clock.advance(150);
  b.frame();
  ASSERT_TRUE(b.world.despawn(page));
  b.pages.clear();
  // This frame notices the removal while the fetch is still out, so the completion that follows
  // belongs to no page.
  b.frame();
  b.finish();
  b.frame();
  EXPECT_EQ(b.loading.state("/gone.svg"), nullptr);
  EXPECT_FALSE(b.loading.has_pending_work());
}

// Twelve documents in view, eight kept: each page that has drawn its document needs it no
// more, so evicting one does not fetch it again.
TEST(PdfLoading, MorePagesThanKeptDocumentsSettle) {
  Board b;
  for (int i = 0; i < 12; ++i) b.add("/p" + std::to_string(i) + ".svg");
  // 200 frames of 16 ms are 3.2 seconds, enough for twelve fetches in turn after the first delay.
  for (int frame = 0; frame < 200; ++frame) {
    b.frame();
    // Without this check finish would answer the last request a second time.
    if (b.loading.in_flight()) b.finish();
    b.clock.advance(16);
  }
  // Exactly one request per document: a thirteenth would mean that an evicted document was fetched
  // again.
  EXPECT_EQ(b.requests.size(), 12U);
  EXPECT_FALSE(b.loading.has_pending_work());
  EXPECT_TRUE(b.loading.assets_settled(b.world, [](EntityId) { return false; }));
}

TEST(PdfLoading, SettledWithBlankOrFailedPages) {
  Board b;
  // An address of blanks asks for no document, so there is nothing to wait for.
  b.add("   ");
  b.frame();
  EXPECT_TRUE(b.loading.assets_settled(b.world, [](EntityId) { return false; }));
  b.add("/bad.svg");
  b.frame();
  EXPECT_FALSE(b.loading.assets_settled(b.world, [](EntityId) { return false; }));  // due
  b.clock.advance(150);
  b.frame();
  EXPECT_FALSE(b.loading.assets_settled(b.world, [](EntityId) { return false; }));  // running
  b.finish(false);
  // The failure is in the queue but not yet taken in, so the board does not count as settled until
  // the next frame drains it.
  EXPECT_FALSE(b.loading.assets_settled(b.world, [](EntityId) { return false; }));  // undrained
  b.frame();
  // A failed page counts as settled; otherwise one bad address would keep the board waiting for
  // good.
  EXPECT_TRUE(b.loading.assets_settled(b.world, [](EntityId) { return false; }));
}

}  // namespace
