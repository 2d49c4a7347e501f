// The web view manager over fake web views: where a surface goes, when it shows, which page
// controls are taken, and what a sign-in yields.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <varkel_base/clock.hpp>
#include <varkel_desktop_qt/shell_web_views.hpp>
#include <varkel_desktop_qt/web_views.hpp>

namespace varkel_desktop_qt::web_views {
namespace {

// What the fake views saw, kept by the factory so that it outlives the views.
struct ViewLog {
  int surfaces = 0;
  int sign_ins = 0;
  // Raised by a view's constructor and lowered by its destructor, so it tells a destroyed view
  // from one that is merely hidden.
  int alive = 0;
  bool hidden = false;
  // Only later moves land here; a surface's first placement comes with its page and is read from
  // last_surface.
  std::vector<Placement> placements;
  std::string token;
  SurfacePage last_surface;
};

// Each view writes into the factory's log by reference, so the factory must outlive the views it
// made.
class FakeView final : public WebView {
 public:
  explicit FakeView(ViewLog& log) : log_(log) { ++log_.alive; }
  ~FakeView() override { --log_.alive; }
  // A copy would lower the alive count on destruction without having raised it.
  FakeView(const FakeView&) = delete;
  FakeView& operator=(const FakeView&) = delete;
  void set_hidden(bool hidden) override { log_.hidden = hidden; }
  void place(const Placement& placement) override { log_.placements.push_back(placement); }
  // The exchange empties the token, so a second take yields an empty string.
  std::string take_auth_token(const std::string&) override { return std::exchange(log_.token, {}); }

 private:
  ViewLog& log_;
};

class FakeFactory final : public WebViewFactory {
 public:
  ViewLog log;
  std::expected<std::unique_ptr<WebView>, Error> surface(const SurfacePage& page) override {
    ++log.surfaces;
    log.last_surface = page;
    return std::make_unique<FakeView>(log);
  }
  std::expected<std::unique_ptr<WebView>, Error> sign_in(const SignInPage&) override {
    ++log.sign_ins;
    return std::make_unique<FakeView>(log);
  }
};

// Tests vary only the embed address: equal cards count as the same request, and a different
// address makes a new surface.
SurfaceRequest card(std::string embed = "https://example.com/e") {
  return {.board_id = "b", .external_url = "https://example.com/open", .embed_url = std::move(embed), .entity = 7,
          .x = 0, .y = 0, .width = 1, .height = 1, .viewport = std::nullopt};
}

struct WebViewManagerTest : ::testing::Test {
  FakeFactory factory;
  varkel_base::clock::ManualClock clock{10'000};
  // Declared after the factory and the clock it refers to, so it is destroyed first, while the log
  // its views write to still exists.
  WebViewManager manager{factory, clock, "http://h:8787/"};
  const Size window{1280, 800};
};

TEST_F(WebViewManagerTest, AnIdenticalRequestMovesTheSurfaceWithoutReloading) {
  ASSERT_TRUE(manager.activate(card(), {10, 10, 300, 200}));
  EXPECT_EQ(factory.log.last_surface.referrer_url, "http://h:8787/");
  EXPECT_EQ(factory.log.last_surface.embed_url, "https://example.com/e");
  // The request equals the active one, so the existing view is placed again and the generation
  // stays at 1.
  ASSERT_TRUE(manager.activate(card(), {40, 10, 300, 200}));
  EXPECT_EQ(factory.log.surfaces, 1);
  EXPECT_EQ(manager.generation(), 1U);
  ASSERT_FALSE(factory.log.placements.empty());
  EXPECT_EQ(factory.log.placements.back().frame, (Rect{40, 10, 300, 200}));

  ASSERT_TRUE(manager.activate(card("https://example.com/other"), {40, 10, 300, 200}));
  EXPECT_EQ(factory.log.surfaces, 2);
  // Two views were made and one is alive: the replaced one was destroyed.
  EXPECT_EQ(factory.log.alive, 1);
  EXPECT_EQ(manager.generation(), 2U);
}

TEST_F(WebViewManagerTest, AViewportLaysThePageOutWideAndScalesItDown) {
  auto request = card();
  request.viewport = varkel_shell::Size{1280.0F, 720.0F};
  ASSERT_TRUE(manager.activate(request, {0, 0, 300, 200}));
  EXPECT_EQ(manager.page().width, 1280.0F);
  // The page takes the viewport's width but the card's proportions: 1280 × 200 / 300 = 853.33, so
  // the viewport's own height of 720 plays no part. The scale is 300 / 1280 = 0.234375.
  EXPECT_NEAR(manager.page().height, 853.33F, 0.01F);
  EXPECT_FLOAT_EQ(factory.log.last_surface.placement.scale, 0.234375F);

  // A rectangle wider than the page's aspect ratio: equal gaps left and right.
  const auto wide = fit(manager.page(), {0, 0, 600, 200});
  // Height is the limit here: 200 / 853.33 gives the same scale, the page comes out 300 wide, and
  // the remaining 300 is split into 150 on each side.
  EXPECT_FLOAT_EQ(wide.frame.x, (600 - 300) / 2.0F);
  EXPECT_FLOAT_EQ(wide.frame.width, 300);
  EXPECT_FLOAT_EQ(wide.frame.y, 0);
}

TEST_F(WebViewManagerTest, SmallMovesAreIgnoredAndFullWindowKeepsTheInlineRectangle) {
  ASSERT_TRUE(manager.activate(card(), {10, 10, 300, 200}));
  const auto before = factory.log.placements.size();
  manager.set_inline_bounds({10.2F, 10, 300, 200});
  EXPECT_EQ(factory.log.placements.size(), before);
  // The difference is measured from the last rectangle applied, 10, not from the ignored 10.2;
  // otherwise this step of 0.1 would be ignored too.
  manager.set_inline_bounds({10.3F, 10, 300, 200});
  EXPECT_EQ(factory.log.placements.size(), before + 1);

  // Controls wait in a queue until apply_controls runs, and carry the generation of the view they
  // came from. Fullscreen is a toggle: the second one below returns to the card.
  manager.push_control({ControlKind::Fullscreen, 1, {}});
  EXPECT_EQ(manager.apply_controls(window), std::nullopt);
  // The page keeps its aspect ratio, centred in the window, outside the board's area.
  const Placement filled{{40, 0, 1200, 800}, 4, true};
  // The scale is the smaller of 1280 / 300 and 800 / 200, which is 4; the 1200 wide page then
  // leaves 40 on each side.
  EXPECT_EQ(factory.log.placements.back(), filled);
  // While the page fills the window, a card move is remembered but the view is not placed again.
  manager.set_inline_bounds({50, 60, 300, 200});
  EXPECT_EQ(factory.log.placements.back(), filled);
  EXPECT_EQ(manager.inline_bounds(), (Rect{50, 60, 300, 200}));
  manager.push_control({ControlKind::Fullscreen, 1, {}});
  (void)manager.apply_controls(window);
  // Leaving full window uses the rectangle set meanwhile, not the one from before it.
  EXPECT_EQ(factory.log.placements.back(), (Placement{{50, 60, 300, 200}, 1, false}));
}

TEST_F(WebViewManagerTest, PopupsAndDeselectionHideTheSurfaceAndUndoingShowsIt) {
  ASSERT_TRUE(manager.activate(card(), {10, 10, 300, 200}));
  EXPECT_TRUE(manager.surface_visible());
  EXPECT_FALSE(factory.log.hidden);
  manager.set_ui_occluded(true);
  EXPECT_TRUE(factory.log.hidden);
  manager.set_ui_occluded(false);
  EXPECT_FALSE(factory.log.hidden);
  manager.set_selected(false);
  EXPECT_TRUE(factory.log.hidden);
  // Hiding keeps the view, so selecting the card again needs no new page.
  EXPECT_EQ(factory.log.alive, 1);
  manager.set_selected(true);
  EXPECT_FALSE(factory.log.hidden);
}

TEST_F(WebViewManagerTest, OnlyAPressOnTheSurfaceOpensAPageAndOnlyOne) {
  ASSERT_TRUE(manager.activate(card(), {10, 10, 300, 200}));
  // A page's script posting on its own, with no press.
  manager.push_control({ControlKind::OpenUrl, 1, "https://ads.example/"});
  // The control is dropped, not kept for the next press.
  EXPECT_EQ(manager.apply_controls(window), std::nullopt);

  manager.record_press();
  clock.advance(500);
  manager.push_control({ControlKind::Open, 1, {}});
  manager.push_control({ControlKind::OpenUrl, 1, "https://example.com/link"});
  // Both controls fall under one press taken 500 earlier; a single address comes back, that of the
  // later one.
  EXPECT_EQ(manager.apply_controls(window), "https://example.com/link");
  // The same press opens nothing more.
  manager.push_control({ControlKind::Open, 1, {}});
  EXPECT_EQ(manager.apply_controls(window), std::nullopt);

  manager.record_press();
  // A press this old no longer counts, though one of 500 did.
  clock.advance(1001);
  manager.push_control({ControlKind::Open, 1, {}});
  EXPECT_EQ(manager.apply_controls(window), std::nullopt);
  manager.record_press();
  manager.push_control({ControlKind::Open, 1, {}});
  // Open carries no address of its own, so the card's external address is returned.
  EXPECT_EQ(manager.apply_controls(window), "https://example.com/open");
}

TEST_F(WebViewManagerTest, ControlsOfAReplacedViewAreDropped) {
  ASSERT_TRUE(manager.activate(card(), {10, 10, 300, 200}));
  ASSERT_TRUE(manager.activate(card("https://example.com/second"), {10, 10, 300, 200}));
  // Hiding and showing must not change the generation: the Close for 2 further down still has to
  // match.
  manager.set_ui_occluded(true);
  manager.set_ui_occluded(false);
  // Generation 1 was the first card's view, so this late Close must not shut the second.
  manager.push_control({ControlKind::Close, 1, {}});
  (void)manager.apply_controls(window);
  EXPECT_TRUE(manager.active().has_value());
  manager.push_control({ControlKind::Close, 2, {}});
  (void)manager.apply_controls(window);
  EXPECT_FALSE(manager.active().has_value());
  EXPECT_EQ(factory.log.alive, 0);
}

TEST_F(WebViewManagerTest, ASurfaceNeedsAnHttpWebBase) {
  // The constructor takes any base; the refusal comes from activate, and leaves no surface active.
  WebViewManager without{factory, clock, "ftp://a"};
  const auto activated = without.activate(card(), {0, 0, 10, 10});
  ASSERT_FALSE(activated);
  EXPECT_EQ(message(activated.error()), "native surface host requires an HTTP asset origin");
  EXPECT_FALSE(without.active().has_value());
}

TEST_F(WebViewManagerTest, SignInTakesTheTokenOnceOrReportsTheCancel) {
  ASSERT_TRUE(manager.activate_oauth("http://h/oauth/fake/web-login", "http://h/", {800, 600}));
  ASSERT_TRUE(manager.signing_in());
  manager.push_control({ControlKind::OAuthCheck, 1, {}});
  (void)manager.apply_controls(window);
  // A check that finds no token reports nothing and leaves the sign-in page open for a later
  // check.
  EXPECT_TRUE(manager.oauth_results.empty());
  factory.log.token = "secret";
  manager.push_control({ControlKind::OAuthCheck, 1, {}});
  (void)manager.apply_controls(window);
  // Taking the token also ends the sign-in and destroys its view.
  EXPECT_EQ(manager.oauth_results, (std::vector<OAuthResult>{{true, "secret"}}));
  EXPECT_FALSE(manager.signing_in());
  EXPECT_EQ(factory.log.alive, 0);

  // Results pile up until the caller removes them; without this the success would still be in the
  // list compared below.
  manager.oauth_results.clear();
  ASSERT_TRUE(manager.activate_oauth("http://h/oauth/fake/web-login", "http://h/", {800, 600}));
  // The second sign-in has generation 2, as each new page takes the next number.
  manager.push_control({ControlKind::OAuthCancel, 2, {}});
  (void)manager.apply_controls(window);
  EXPECT_EQ(manager.oauth_results, (std::vector<OAuthResult>{{false, "Вход отменён"}}));
  EXPECT_EQ(factory.log.alive, 0);
}

TEST_F(WebViewManagerTest, TheShellsFramesAreTheBoardItemsMappedIntoTheWindow) {
  QQuickWindow shown;
  QQuickItem board(shown.contentItem());
  // Below the tab strip and its line.
  board.setPosition(QPointF(0, 39));
  ShellWebViews shell(manager);
  shell.set_board_item(&board);
  ASSERT_TRUE(shell.show({card(), varkel_shell::Frame{100, 50, 300, 200}, {}}));
  // The board item sits 39 down in the window, so the frame's y of 50 becomes 89 while x is
  // unchanged.
  EXPECT_EQ(factory.log.last_surface.placement.frame, (Rect{100, 89, 300, 200}));
  shell.follow({120, 50, 300, 200});
  EXPECT_EQ(factory.log.placements.back().frame, (Rect{120, 89, 300, 200}));
  EXPECT_EQ(shell.active_surface(), card());

  ASSERT_TRUE(manager.activate_oauth("https://id.example/", "http://h:8787/", window));
  // The surface has already used a number, so the sign-in's generation is read from the manager.
  manager.push_control({ControlKind::OAuthCancel, manager.generation(), {}});
  (void)shell.apply_controls({1280, 800});
  EXPECT_EQ(shell.take_sign_ins(), (std::vector<varkel_shell::WebSignIn>{{false, "Вход отменён"}}));
  // Taking the results empties them, so each sign-in is reported once.
  EXPECT_TRUE(shell.take_sign_ins().empty());
}

TEST(WebViews, PageMessagesBecomeControls) {
  using enum ControlKind;
  EXPECT_EQ(surface_message("varkel:surface-host:ready", 3), (Control{Ready, 3, {}}));
  // A message that is not one of the page controls gives nothing.
  EXPECT_EQ(surface_message("varkel:surface-host:start", 3), std::nullopt);
  EXPECT_EQ(surface_message("varkel:open", 3), (Control{Open, 3, {}}));
  // An embed address is turned into the ordinary watch page before it is opened.
  EXPECT_EQ(surface_message(R"({"type":"varkel:open-url","url":"https://www.youtube.com/embed/ID"})", 3),
            (Control{OpenUrl, 3, "https://www.youtube.com/watch?v=ID"}));
  EXPECT_EQ(surface_message(R"({"type":"varkel:open-url","url":"javascript:x"})", 3), std::nullopt);
  EXPECT_EQ(surface_message("varkel:close", 3), (Control{Close, 3, {}}));
  EXPECT_EQ(surface_message("varkel:fullscreen", 3), (Control{Fullscreen, 3, {}}));
}

TEST(WebViews, OnlyCookiesThatCoverTheServiceAreTaken) {
  const struct {
    const char* domain;
    const char* path;
    bool taken;
  } cases[] = {
      {"h", "/", true},           {".h", "/", true},         {"provider.example", "/", false},
      {".example", "/", false},   {"h", "/oauth", false},    {"H", "", true},
      {"sub.h", "/", false},
  };
  // The port plays no part. Host case is ignored and an empty path counts as the root, while a
  // cookie for a subdomain or a deeper path does not cover the service.
  for (const auto& c : cases) EXPECT_EQ(cookie_covers(c.domain, c.path, "http://h:8787/"), c.taken) << c.domain << c.path;
  // A leading dot lets the domain cover subdomains, and a path covers what lies below it.
  EXPECT_TRUE(cookie_covers(".h", "/app", "http://a.h/app/x"));
  // Sharing the first letters is not enough: the path has to end at a slash boundary.
  EXPECT_FALSE(cookie_covers(".h", "/app", "http://a.h/apple"));
}

}  // namespace
}  // namespace varkel_desktop_qt::web_views
