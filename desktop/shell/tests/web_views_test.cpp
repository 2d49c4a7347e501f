// The web views on the tick over fake web views: requests asked for, surfaces kept over their
// elements, shown and hidden, dismissed, addresses opened, and a provider sign-in's outcome.
#include <gtest/gtest.h>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_shell/update.hpp>
#include <varkel_shell/web_views.hpp>

#include "drive.hpp"
#include "fake_session.hpp"
#include "task_lines.hpp"

namespace varkel_shell {
namespace {

using Lines = std::vector<std::string>;
using varkel_base::clock::ManualClock;
using varkel_base::json::Json;

// Stands in for the native web views. Tests set what the tick should find, and the fake keeps what
// the tick tells it: the flags hold the latest value, follows keeps every frame and dismissals
// counts calls.
class FakeWebViews final : public WebViews {
 public:
  std::optional<SurfaceRequest> surface;
  bool occluded = false;
  bool selected = false;
  std::vector<Frame> follows;
  std::optional<Size> window;
  std::optional<std::string> to_open;
  int dismissals = 0;
  std::vector<WebSignIn> sign_ins;

  std::optional<SurfaceRequest> active_surface() const override { return surface; }
  void set_ui_occluded(bool value) override { occluded = value; }
  void set_selected(bool value) override { selected = value; }
  void follow(const Frame& frame) override { follows.push_back(frame); }
  // Hands the address out once and forgets it, so a second tick does not open the browser again.
  std::optional<std::string> apply_controls(Size size) override {
    window = size;
    return std::exchange(to_open, std::nullopt);
  }
  // Clears the surface as well as counting, so later ticks find nothing to dismiss. A test that
  // needs another dismissal must set the surface again.
  void dismiss() override {
    ++dismissals;
    surface.reset();
  }
  // Empties the list as it returns it, so each outcome reaches one tick.
  std::vector<WebSignIn> take_sign_ins() override { return std::exchange(sign_ins, {}); }
};

// The outside address differs from the embedded one, so a test can tell whether the surface or the
// browser was used. Entity 7 is the element that WebTicks places on the board.
SurfaceRequest card(std::string embed, std::uint64_t entity = 7) {
  SurfaceRequest request;
  request.board_id = "b-roadmap";
  request.external_url = "https://example.com/open";
  request.embed_url = std::move(embed);
  request.entity = entity;
  return request;
}

Json selection_of(std::uint64_t id) {
  return Json{{"selection", Json::array({Json{{"id", id}, {"entity_type", "embed"}}})},
              {"screen_bounds", {{"min", {{"x", 0}, {"y", 0}}}, {"max", {{"x", 10}, {"y", 10}}}}}};
}

// The window query somewhere in a task.
const task::WindowQuery* window_query(const Task& job) {
  // Searches batches depth first and returns the first match. The pointer leads into the given
  // task, so that task must outlive it.
  if (const auto* found = std::get_if<task::WindowQuery>(&job.value())) return found;
  if (const auto* batch = std::get_if<task::Batch>(&job.value())) {
    for (const auto& each : batch->tasks)
      if (const auto* found = window_query(each)) return found;
  }
  return nullptr;
}

// The app's active tab and the session's active board both name b-roadmap, and element 7 has a
// rectangle there. The surface tests break one of these at a time.
struct WebTicks {
  ManualClock clock{1'000'000.0};
  testing::FakeSession session;
  FakeWebViews views;
  App app = testing::restored_app({{std::nullopt, "Home"}, {"b-roadmap", "Roadmap"}}, 1);

  WebTicks() {
    session.active = "b-roadmap";
    session.rects[7] = {100, 50, 300, 200};
    app.window.size = Size{1280, 800};
  }
  Task run(Message message) { return testing::drive(app, std::move(message), UpdateContext{clock, no_players(), views}, session); }
  Task tick() { return run(Message::make<Tag::Tick>()); }
};

TEST(WebViewTickTest, OnlyTheNewestRequestOfATickIsAskedFor) {
  WebTicks t;
  // Both requests arrive in one tick, and the last in the list is the newest.
  t.session.board_tick.external_surfaces = {card("https://example.com/first"), card("https://example.com/second")};
  const auto asked = t.tick();
  EXPECT_EQ(testing::lines(asked), Lines{"window id"});
  const auto* query = window_query(asked);
  ASSERT_NE(query, nullptr);
  // Opening takes two steps: the tick asks for the window's id, and the answer to that query makes
  // the open message. The test answers with id 1 by hand and then runs the message.
  const auto open = query->then(WindowId{1});
  ASSERT_EQ(open.tag(), Tag::NativeSurfaceOpen);
  EXPECT_EQ(open.get<Tag::NativeSurfaceOpen>().request.embed_url, "https://example.com/second");
  // Its element at (100, 50), 300 × 200 on the board: the whole of it.
  EXPECT_EQ(testing::lines(t.run(open)), Lines{"surface view https://example.com/second at 100 50 300 200"});
}

TEST(WebViewTickTest, TheSurfaceShowsWhileSelectedWithNoPopupAndTheButtonUp) {
  WebTicks t;
  t.views.surface = card("https://example.com/e");
  // The selected id 7 is the surface's own entity, which is what makes it selected.
  t.session.board_tick.selection = std::make_shared<const Json>(selection_of(7));
  (void)t.tick();
  EXPECT_TRUE(t.views.selected);
  EXPECT_FALSE(t.views.occluded);
  EXPECT_EQ(t.views.follows.back(), (Frame{100, 50, 300, 200}));
  EXPECT_EQ(t.views.window, (Size{1280, 800}));

  // A popup raises the occluded flag, and closing it lowers the flag again on the next tick.
  t.app.screen.open_popup = "shape";
  (void)t.tick();
  EXPECT_TRUE(t.views.occluded);
  t.app.screen.open_popup.reset();
  (void)t.tick();
  EXPECT_FALSE(t.views.occluded);

  // While the primary button is down the surface counts as not selected, although the selection
  // has not changed. Releasing the button brings it back.
  t.session.board_tick.primary_held = true;
  (void)t.tick();
  EXPECT_FALSE(t.views.selected);
  t.session.board_tick.primary_held = false;
  (void)t.tick();
  EXPECT_TRUE(t.views.selected);

  // Another element is selected, so the surface for element 7 is not.
  t.session.board_tick.selection = std::make_shared<const Json>(selection_of(8));
  (void)t.tick();
  EXPECT_FALSE(t.views.selected);
}

TEST(WebViewTickTest, TheSurfaceGoesWithItsElementOrItsBoard) {
  WebTicks t;
  t.views.surface = card("https://example.com/e");
  (void)t.tick();
  // Nothing is selected here, which does not by itself dismiss the surface.
  EXPECT_EQ(t.views.dismissals, 0);
  // An element without a rectangle is gone from the board, so its surface goes too.
  t.session.rects.erase(7);
  (void)t.tick();
  EXPECT_EQ(t.views.dismissals, 1);

  // The element and the surface are both put back, because the dismissal cleared the surface. That
  // leaves the changed board as the only reason for the second dismissal.
  t.session.rects[7] = {100, 50, 300, 200};
  t.views.surface = card("https://example.com/e");
  t.session.active = "b-other";
  (void)t.tick();
  EXPECT_EQ(t.views.dismissals, 2);
}

TEST(WebViewTickTest, TheChosenAddressOpensInTheBrowser) {
  WebTicks t;
  t.views.to_open = "https://example.com/page";
  EXPECT_EQ(testing::lines(t.tick()), Lines{"open https://example.com/page"});
  // Without a known window size a sign-in covers 1024 × 768.
  t.app.window.size.reset();
  (void)t.tick();
  EXPECT_EQ(t.views.window, (Size{1024, 768}));
}

TEST(WebViewSurfaceTest, ARequestPlacesItsFractionOfTheElementOrFallsBackToTheBrowser) {
  WebTicks t;
  // The request's numbers are fractions of the element at (100, 50), 300 × 200: x is 100 + 0.5 ×
  // 300 = 250, y is 50 + 0.25 × 200 = 100, and the size is 150 × 100.
  auto request = card("https://example.com/e");
  request.x = 0.5F;
  request.y = 0.25F;
  request.width = 0.5F;
  request.height = 0.5F;
  EXPECT_EQ(testing::lines(t.run(Message::make<Tag::NativeSurfaceOpen>(SurfaceOpen{WindowId{1}, request}))),
            Lines{"surface view https://example.com/e at 250 100 150 100"});

  // An element not on the active board asks for nothing.
  auto elsewhere = request;
  // Element 99 has no rectangle in the session, so there is no place to put a surface.
  elsewhere.entity = 99;
  EXPECT_TRUE(t.run(Message::make<Tag::NativeSurfaceOpen>(SurfaceOpen{WindowId{1}, elsewhere})).is_none());

  // Must be in place before the message runs, since the warning is logged during that run.
  varkel_base::testing::CapturedLog log("varkel::update", spdlog::level::warn);
  // Without the window the session answers with the failure, which opens the browser.
  EXPECT_EQ(testing::lines(t.run(Message::make<Tag::NativeSurfaceOpen>(SurfaceOpen{std::nullopt, request}))),
            Lines{"open https://example.com/open"});
  EXPECT_EQ(log.lines(), Lines{"native interactive surface unavailable: desktop window is no longer available"});
  // A surface that opened well needs no follow-up, so the outside address is left alone.
  EXPECT_TRUE(t.run(Message::make<Tag::NativeSurfaceResult>(SurfaceResult{"https://example.com/open", Done{}})).is_none());
}

struct WebSignInTicks : WebTicks {
  // A provider sign-in under way: its page is open.
  void start_provider() {
    // The attempt starts from the signed-out state, and the provider must be chosen before its
    // page is opened.
    app.sign_in.auth = AuthState::SignedOut;
    (void)run(Message::make<Tag::LoginProvider>(OAuthProvider::Yandex));
    (void)run(Message::make<Tag::OpenOAuthView>(OAuthView{OAuthProvider::Yandex, WindowId{1}}));
  }
};

TEST(WebViewSignInTest, TheTokenSignsInOnceItComes) {
  WebSignInTicks t;
  t.start_provider();
  // Ticks while the page is still loading bring no outcome and must not end the attempt.
  for (int load = 0; load < 3; ++load) EXPECT_EQ(testing::lines(t.tick()), Lines{});
  // The flag tells success from failure, and the text is the token or the error message
  // accordingly.
  t.views.sign_ins = {{true, "token-1"}};
  const auto taken = t.tick();
  // The tick does not sign in by itself: it emits the ordinary login result, which then goes
  // through the same message as other sign-ins.
  EXPECT_EQ(testing::lines(taken), Lines{"emit LoginResult"});
  const auto& result = std::get<task::Emit>(taken.value()).message;
  EXPECT_EQ(*result.get<Tag::LoginResult>(), "token-1");
  // The outcome was used up by the tick before, so no second result follows.
  EXPECT_EQ(testing::lines(t.tick()), Lines{});
}

TEST(WebViewSignInTest, ACancelIsTheSignInsFailure) {
  WebSignInTicks t;
  t.start_provider();
  t.views.sign_ins = {{false, "Вход отменён"}};
  const auto taken = t.tick();
  const auto& result = std::get<task::Emit>(taken.value()).message;
  // The failure's text travels in the error side of the result. Running that message puts it on
  // the sign-in screen and clears busy.
  EXPECT_EQ(result.get<Tag::LoginResult>().error(), "Вход отменён");
  (void)t.run(result);
  EXPECT_EQ(t.app.sign_in.error, "Вход отменён");
  EXPECT_FALSE(t.app.sign_in.busy);
}

TEST(WebViewSignInTest, AnEarlierAttemptsOutcomeNeverSignsInALaterOne) {
  WebSignInTicks t;
  t.start_provider();
  // The provider attempt ends another way; an e-mail sign-in starts.
  (void)t.run(Message::make<Tag::LoginResult>(TextResult(std::unexpected(std::string("Сервер недоступен")))));
  (void)t.run(Message::make<Tag::LoginEmailInput>(Text{"anna@example.test"}));
  (void)t.run(Message::make<Tag::LoginPwInput>(Text{"secret"}));
  (void)t.run(Message::make<Tag::LoginSubmit>());
  // The e-mail attempt is now the busy one, so busy alone cannot tell whose token arrives next.
  ASSERT_TRUE(t.app.sign_in.busy);
  // The provider's page, still open, gives its token late.
  t.views.sign_ins = {{true, "late-token"}};
  EXPECT_EQ(testing::lines(t.tick()), Lines{});
  // The late outcome is still taken from the views and dropped, so it cannot turn up again on a
  // later tick.
  EXPECT_TRUE(t.views.sign_ins.empty());
}

}  // namespace
}  // namespace varkel_shell
