// Where badges go and which favicon each shows, without a GPU: the favicon table, its
// pruning and cap, and how many fetches run at once.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_link/factory.hpp>
#include <varkel_plugin_link/render_plugin.hpp>

namespace varkel_plugin_link::render {
namespace {

using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_renderer::camera::Camera;

// A world with the link plugin whose fetch function only notes the URL. Nothing ever reaches the
// result queues by itself, so a started fetch counts as running until a test pushes a result for
// it. The lambda captures this, so a Board must stay where it was built.
struct Board {
  VoskWorld world;
  std::vector<EntityId> entities;
  std::vector<std::string> fetched;
  LinkRenderPlugin plugin{[this](std::string url, PendingQueue, FailureQueue) { fetched.push_back(std::move(url)); }};

  // Adds the element to the end of entities, and that order is the one gather receives, so the
  // order of calls decides which badges and fetches come first. The rotation is in radians.
  EntityId linked(float x, float y, float w, float h, Json record, float rotation = 0.0f) {
    const EntityId e = world.spawn_empty();
    world.put_all(e, Transform{{x, y}, {1, 1}, rotation, 0}, BoundingBox{{0, 0}, {w, h}});
    (void)factory::LinkFactory().add_to_entity(world, e, record);
    entities.push_back(e);
    return e;
  }
  void gather(const Camera& camera, bool rebuild = false) { plugin.gather(world, entities, camera, nullptr, rebuild); }
};

// An empty favicon leaves the key out of the record instead of writing an empty string.
Json web(std::string url, std::string favicon = {}) {
  Json record{{"type", "link"}, {"url", std::move(url)}};
  if (!favicon.empty()) record["faviconUrl"] = std::move(favicon);
  return record;
}

// A 400 x 300 view centred on (200,150) at zoom 1, so world coordinates and screen pixels are the
// same numbers: x = 300 lands on 300 - 200 + 200 = 300.
const Camera kCamera{400, 300, 200, 150, 1};

TEST(LinkBadges, TheElementMustBeThirtyTwoPixelsOnScreen) {
  const Camera half{800, 600, 0, 0, 0.5f};
  // At zoom 0.5 a width of 64 is exactly 32 pixels and still gets a badge, while 62 is 31 pixels
  // and gets none. The height stays at 32 pixels, so the width alone decides.
  for (const auto& [width, badged] : {std::pair{64.0f, true}, std::pair{62.0f, false}}) {
    Board b;
    b.linked(0, 0, width, 64, web("https://web.example/"));
    b.gather(half);
    EXPECT_EQ(b.plugin.badges().size(), badged ? 1u : 0u) << width;
  }
}

TEST(LinkBadges, AnUprightBadgeSitsInsideTheCornerOnThePixelGrid) {
  Board b;
  b.linked(100, 50, 200, 200, web("https://web.example/"));
  b.gather(kCamera);
  ASSERT_EQ(b.plugin.badges().size(), 1u);
  // The element's top-right corner is (300,50). Four pixels inwards give the right edge 296 and
  // the top 54, and a side of 24 gives 272 and 78.
  EXPECT_EQ(b.plugin.badges()[0], (LinkBadgeInstance{{272, 54}, {296, 78}, kExternalBadge, {}}));
}

TEST(LinkBadges, ARotatedElementsBadgeFollowsItsCornerAndStaysUpright) {
  Board b;
  const float quarter = std::numbers::pi_v<float> / 2;
  b.linked(100, 50, 200, 100, web("/board/x"), quarter);
  b.gather(kCamera);
  ASSERT_EQ(b.plugin.badges().size(), 1u);
  const auto& badge = b.plugin.badges()[0];
  // The box (100,50)-(300,150) turned a quarter about (200,100) brings its top-right corner
  // to (250,200), which the camera shows at (250,200).
  EXPECT_EQ(badge.rect_min, (std::array<float, 2>{250 - 28, 200 + 4}));
  // The 28 above is the inset of 4 plus the side of 24, so the right edge is at 246, still 4
  // pixels left of the turned corner.
  EXPECT_EQ(badge.rect_max[0] - badge.rect_min[0], 24);
  EXPECT_EQ(badge.rect_max[1] - badge.rect_min[1], 24);
}

TEST(LinkBadges, AtMost256BadgesInTheFramesOrder) {
  Board b;
  // Twenty columns and fifteen rows, 10 units apart. The view reaches far beyond them and 40
  // pixels is large enough, so only the cap can leave a badge out.
  for (int i = 0; i < 300; ++i) b.linked(static_cast<float>(i % 20) * 10, static_cast<float>(i / 20) * 10, 40, 40, web("x"));
  b.gather(Camera{4000, 3000, 100, 100, 1});
  ASSERT_EQ(b.plugin.badges().size(), kMaxBadges);
  // The last badge belongs to element 255, in column 255 % 20 = 15. Its right edge is 150 + 40 =
  // 190, shown at 2000 + 90 = 2090, less the inset of 4. The 44 elements after it in the frame's
  // order are the ones dropped.
  EXPECT_EQ(b.plugin.badges().back().rect_max[0], std::round(4000 / 2 + (15 * 10 + 40 - 100)) - 4);
}

TEST(LinkBadges, TheBadgeTypeAndTheFaviconFollowTheLink) {
  struct Case {
    const char* url;
    float type;
    bool fetches;
  };
  // A link to the configured board keeps the external arrow but asks for no favicon, while another
  // path on the same origin does ask. The scheme is compared with case, so HTTPS in capitals
  // counts as internal and fetches nothing.
  const Case cases[] = {
      {"/board/x", kInternalBadge, false},
      {"https://app.example/board/b1?entity_id=4294967307", kExternalBadge, false},
      {"https://app.example/boards/other", kExternalBadge, true},
      {"https://web.example/page", kExternalBadge, true},
      {"HTTPS://web.example/page", kInternalBadge, false},
  };
  for (const Case& c : cases) {
    Board b;
    // The origin and board have to be known before gather, since they decide whether a favicon is
    // wanted at all.
    b.plugin.configure(Json{{"currentOrigin", "https://app.example"}, {"currentBoardId", "b1"}});
    b.linked(100, 50, 200, 200, web(c.url, "https://icons.example/a.png"));
    b.gather(kCamera);
    ASSERT_EQ(b.plugin.badges().size(), 1u) << c.url;
    EXPECT_EQ(b.plugin.badges()[0].badge_type, c.type) << c.url;
    EXPECT_EQ(b.fetched.size(), c.fetches ? 1u : 0u) << c.url;
    // The table gets an entry when the fetch starts, not when it ends, so an entry exists here for
    // just the links that fetch.
    EXPECT_EQ(b.plugin.favicon("https://icons.example/a.png") != nullptr, c.fetches) << c.url;
    // While the fetch runs there is no picture to draw, and the badge keeps its arrow.
    EXPECT_TRUE(b.plugin.favicon_instances().empty()) << c.url;
    // A running fetch asks for further frames, because its result is picked up by a frame. The
    // recorder never finishes one, so the request stands.
    EXPECT_EQ(b.plugin.requires_continuous_update(), c.fetches) << c.url;
  }
}

TEST(LinkBadges, FaviconUrlFor) {
  const std::optional<std::string> origin = "https://app.example";
  const std::optional<std::string> board = "b1";
  struct Case {
    const char* url;
    std::optional<std::string> favicon;
    bool configured;
    std::optional<std::string> expected;
  };
  // A missing or empty favicon gives none, as does a link to the open board, even with a doubled
  // slash, a query, a fragment or "boards" in its path. Without a configured origin and board such
  // a link can't be recognised and keeps its favicon. The origin must match whole, scheme
  // included, so a longer host name or http is another site. Relative and ftp links are not
  // external and get none.
  const Case cases[] = {
      {"https://web.example/", "f", true, "f"},
      {"https://web.example/", std::nullopt, true, std::nullopt},
      {"https://web.example/", "", true, std::nullopt},
      {"https://app.example/board/b1", "f", true, std::nullopt},
      {"https://app.example//board/b1?entity_id=1", "f", true, std::nullopt},
      {"https://app.example/boards/b1#x", "f", true, std::nullopt},
      {"https://app.example/board/b1", "f", false, "f"},
      {"https://app.example/board/b2", "f", true, "f"},
      {"https://app.example/board/", "f", true, "f"},
      {"https://app.example", "f", true, "f"},
      {"https://app.example.evil/board/b1", "f", true, "f"},
      {"http://app.example/board/b1", "f", true, "f"},
      {"/board/b1", "f", true, std::nullopt},
      {"ftp://web.example/", "f", true, std::nullopt},
  };
  for (const Case& c : cases) {
    const EntityLink link{c.url, c.favicon};
    EXPECT_EQ(favicon_url_for(link, c.configured ? origin : std::nullopt, c.configured ? board : std::nullopt),
              c.expected)
        << c.url;
  }
  // Only the lower-case scheme makes a URL external, which agrees with the capitals case of the
  // test before.
  EXPECT_TRUE(is_external_url("http://x"));
  EXPECT_FALSE(is_external_url("Http://x"));
}

TEST(LinkFavicons, AtMostEightFetchesRunAtOnce) {
  Board b;
  for (int i = 0; i < 20; ++i) {
    // Each link has its own favicon URL; shared URLs would share one table entry and make the
    // counts below meaningless.
    b.linked(static_cast<float>(i) * 50, 0, 40, 40, web("https://web.example/", "https://icons.example/" + std::to_string(i)));
  }
  // Covers x from -500 to 1500, so all twenty elements, from 0 to 990, are in view.
  const Camera wide{2000, 300, 500, 0, 1};
  b.gather(wide);
  EXPECT_EQ(b.fetched.size(), kFetchesAtOnce);
  // All twenty URLs are entered at once, though only eight fetches have started; the other twelve
  // wait in the table.
  EXPECT_EQ(b.plugin.favicon_count(), 20u);
  // Three end: three more start, in the frame's order.
  for (int i = 0; i < 3; ++i) b.plugin.failure_queue()->emplace_back(b.fetched[i], "HTTP error: 404 Not Found");
  // Taking the failures frees their three places, and the gather after it fills them. In the other
  // order gather would still find eight fetches running and start none.
  b.plugin.take_results(nullptr);
  b.gather(wide);
  ASSERT_EQ(b.fetched.size(), kFetchesAtOnce + 3);
  // The first frame started 0 to 7, so the next three are 8, 9 and 10.
  EXPECT_EQ(b.fetched.back(), "https://icons.example/10");
  EXPECT_EQ(b.plugin.fetches_running(), kFetchesAtOnce);
  EXPECT_TRUE(std::holds_alternative<FaviconFailed>(*b.plugin.favicon(b.fetched[0])));
}

// A peer rewriting favicon URLs must not grow the table: a changed link prunes it, and
// however many URLs pass through, at most 512 stay.
TEST(LinkFavicons, TheTableIsPrunedWhenLinksChangeAndCapped) {
  Board b;
  const EntityId e = b.linked(100, 50, 200, 200, web("https://web.example/", "https://icons.example/old"));
  b.gather(kCamera);
  ASSERT_NE(b.plugin.favicon("https://icons.example/old"), nullptr);
  // Drops the marks left by creating the link, so that the next gather sees only the change made
  // by set_on_entity. No rebuild is asked for either, so the change alone must cause the pruning.
  b.world.dirty.clear();
  ASSERT_TRUE(factory::LinkFactory().set_on_entity(b.world, e, web("https://web.example/", "https://icons.example/new")));
  b.gather(kCamera);
  EXPECT_EQ(b.plugin.favicon("https://icons.example/old"), nullptr);
  EXPECT_NE(b.plugin.favicon("https://icons.example/new"), nullptr);

  Board many;
  for (int i = 0; i < 1000; ++i) {
    // Four rows of 250 elements, 50 units apart in a row and 1000 between rows, each with its own
    // favicon URL.
    many.linked(static_cast<float>(i % 250) * 50, static_cast<float>(i / 250) * 1000, 40, 40,
                web("https://web.example/", "https://icons.example/" + std::to_string(i)));
  }
  // With no link marked as changed, the table is not pruned for that reason and only the cap can
  // hold it down.
  many.world.dirty.clear();
  for (int row = 0; row < 4; ++row) {
    const std::span<const EntityId> view(many.entities.data() + row * 250, 250);
    // The view spans x from -3750 to 16250, which takes in a whole row, but is only 300 high, so
    // one row is seen at a time. Two rows leave 500 URLs; the third would bring 750, and from
    // there older entries must go.
    many.plugin.gather(many.world, view, Camera{20000, 300, 6250, static_cast<float>(row) * 1000, 1}, nullptr, false);
    ASSERT_EQ(many.plugin.badges().size(), 250u);
    EXPECT_LE(many.plugin.favicon_count(), kMaxFavicons);
    // What this frame needs stays.
    EXPECT_NE(many.plugin.favicon("https://icons.example/" + std::to_string(row * 250)), nullptr);
  }
  // The table ends exactly full after 1000 URLs, so reaching the cap does not empty it.
  EXPECT_EQ(many.plugin.favicon_count(), kMaxFavicons);
}

}  // namespace
}  // namespace varkel_plugin_link::render
