// Fonts loaded in the background against a folder served on the loopback interface: the
// catalogue task's order, failures that end failed instead of loading for ever, the requests
// text makes, the waiters released and the "font_status" events.
#include <varkel_plugin_text_element/font_loading.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/file.hpp>
#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/testing/served_assets.hpp>

namespace varkel_plugin_text_element::font_loading {
namespace {

namespace fs = std::filesystem;
using varkel_base::json::Json;
using varkel_core::world::VoskWorld;
using varkel_utils::net::local_tasks::LocalTaskSet;

constexpr FontVariant R = FontVariant::Regular;
constexpr FontVariant B = FontVariant::Bold;
constexpr FontVariant I = FontVariant::Italic;

// Creates the parent folders, then replaces the file in one step. A failed assertion leaves only
// this helper, not the calling test, which would go on with whatever the folder holds.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  ASSERT_TRUE(varkel_base::file::write_atomically(path, bytes, fs::perms::owner_read | fs::perms::owner_write));
}

// Font "a" (regular, bold, italic; the default) and "b" (regular, bold), each face a minimal
// pair of atlases; `broken` faces lack their signed-distance texture.
class FontLoadingTest : public ::testing::Test {
 protected:
  // Font "b" declares no italic, which the tests on undeclared faces rely on. Each folder name
  // becomes a pair of folders, as "a-bold" gives "a-bold-sdf" and "a-bold-vector". Nothing is
  // served yet: a test may first hide or spoil a file and then start the service.
  void SetUp() override {
    write(fonts / "fonts.json", R"({"defaultFont": "a", "fonts": [
      {"id": "a", "name": "A", "sdf": true, "vector": true,
       "variants": {"regular": "a-regular", "bold": "a-bold", "italic": "a-italic"}},
      {"id": "b", "name": "B", "sdf": true, "vector": true, "variants": {"regular": "b-regular", "bold": "b-bold"}}]})");
    for (const char* folder : {"a-regular", "a-bold", "a-italic", "b-regular", "b-bold"}) face(folder);
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes both atlases of one face. The heights are positive because a cap height of 0 is refused
  // as malformed, and the outline files hold only zero bytes to match a description without glyphs
  // or curves. Calling it again for the same folder would restore a spoiled face.
  void face(const std::string& folder) {
    const auto png = *varkel_gpu::encode_png({2, 1, {9, 0, 0, 255, 7, 0, 0, 255}});
    write(fonts / (folder + "-sdf") / (folder + ".js"), "cap_height: 10,\nascent: 10,\ndescent: 3,\n");
    write(fonts / (folder + "-sdf") / (folder + ".png"), std::string(png.begin(), png.end()));
    const fs::path vector = fonts / (folder + "-vector");
    write(vector / "atlas_meta.json", R"({"version": 1, "grid_size": 8, "units_per_em": 1000, "grid_width": 0,
      "grid_height": 0, "glyph_count": 0, "curve_count": 0, "char_map": []})");
    write(vector / "curves.bin", std::string(4, '\0'));
    write(vector / "glyphs.bin", std::string(4, '\0'));
    write(vector / "grid_info.bin", std::string(4, '\0'));
    write(vector / "grid.bin", std::string(8, '\0'));
  }

  // Runs `step` with the set current, then drives the set until every task has ended.
  template <class F>
  void frame(F&& step, bool drive = true) {
    {
      // The guard makes `set` the current task set, so fetches started by `step` land in it. The
      // inner block ends the guard before the set is driven below.
      const auto entered = set.enter();
      step();
    }
    // With `drive` false the tasks stay queued, which lets a test look at the state between a
    // request and its answer, or join several steps before one run.
    if (drive) set.run();
  }

  // Takes the events queued since the last call and empties the queue, so each expectation sees
  // just the updates made in between. A world that has never been sent an event may have no such
  // resource, which counts as no events.
  std::vector<Json> status_events() {
    std::vector<Json> out;
    if (auto* pending = world.resource_mut<varkel_core::ui_event::PendingUIEvents>()) {
      for (auto& event : pending->events) {
        EXPECT_EQ(event.name, "font_status");
        out.push_back(*event.payload);
      }
      pending->events.clear();
    }
    return out;
  }

  // `fonts` is built from `root` and so must stay below it. The process id keeps test processes
  // running at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / fmt::format("varkel_font_loading_{}", getpid());
  fs::path fonts = root / "assets/fonts";
  LocalTaskSet set;
  VoskWorld world;
  FontLoading loading;
};

// The list of one entry that `request_fonts` takes: this entity draws text with this face.
std::vector<std::pair<EntityId, FontRequest>> uses(EntityId entity, std::string font, FontVariant variant) {
  return {{entity, FontRequest{std::move(font), variant}}};
}

TEST_F(FontLoadingTest, CatalogueThenTheDefaultFontsFacesSignedDistanceFirst) {
  const varkel_utils::testing::ServedAssets served(root);
  // Two logs are captured because the catalogue's line and the atlases' lines are written under
  // different logger names.
  varkel_base::testing::CapturedLog config_log("varkel_plugin_text_element::font_loading", spdlog::level::info);
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loader", spdlog::level::info);
  frame([&] { loading.spawn_default_font_loading(); });
  EXPECT_EQ(config_log.lines(), std::vector<std::string>{"Loading font config: /assets/fonts/fonts.json"});
  std::vector<std::string> loads;
  for (const std::string& line : log.lines()) {
    // The loader also logs its parsing steps at this level; only the starting lines show the order
    // of the requests.
    if (line.starts_with("Loading ")) loads.push_back(line);
  }
  EXPECT_EQ(loads, (std::vector<std::string>{
                       "Loading SDF atlas: /assets/fonts/a-regular-sdf/a-regular.js and /assets/fonts/a-regular-sdf/a-regular.png",
                       "Loading SDF atlas: /assets/fonts/a-bold-sdf/a-bold.js and /assets/fonts/a-bold-sdf/a-bold.png",
                       "Loading SDF atlas: /assets/fonts/a-italic-sdf/a-italic.js and /assets/fonts/a-italic-sdf/a-italic.png",
                       "Loading Vector atlas from: /assets/fonts/a-regular-vector",
                       "Loading Vector atlas from: /assets/fonts/a-bold-vector",
                       "Loading Vector atlas from: /assets/fonts/a-italic-vector",
                   }));
  EXPECT_TRUE(loading.font_manager->is_font_fully_loaded_with_vector("a"));
  // The catalogue declares "b" too, but its faces wait until some text asks for them.
  EXPECT_FALSE(loading.font_manager->is_sdf_loading("b", R));
  EXPECT_TRUE(loading.signals->fonts_updated);
  EXPECT_EQ(loading.font_manager->catalogue, font_manager::CatalogueState::Arrived);
}

// A fetch resumes only when the board's thread drives its tasks, once a frame: the atlases
// start together when the catalogue arrives, not one after another's files.
TEST_F(FontLoadingTest, TheDefaultFontsAtlasesAreAllFetchedOnceTheCatalogueArrives) {
  const varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loader", spdlog::level::info);
  // The catalogue's fetch is started but not driven, so the loop below controls each step.
  frame([&] { loading.spawn_default_font_loading(); }, false);
  const auto loads = [&] {
    return std::ranges::count_if(log.lines(), [](const std::string& line) { return line.starts_with("Loading "); });
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // Polls by hand until the first atlas starts, then stops at once. The sleep gives the loopback
  // service time to answer, and the limit of one minute turns a fetch that never ends into a
  // failed expectation instead of a hang.
  while (loads() == 0 && std::chrono::steady_clock::now() < limit) {
    set.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Three faces with two atlases each make 6, and all of them must have started within the same
  // poll that started the first. Loading one after another would show 1 here.
  EXPECT_EQ(loads(), 6);
  set.run();
  EXPECT_TRUE(loading.font_manager->is_font_fully_loaded_with_vector("a"));
}

// A failed face is settled: named once, its waiters released to be drawn with another face,
// nothing asks for frames, and its fetch is tried again after 2 s, then 4 s, until it loads.
TEST_F(FontLoadingTest, AFailedFetchIsSettledNamedOnceReleasesItsWaitersAndIsTriedAgain) {
  const fs::path texture = fonts / "a-bold-sdf/a-bold.png";
  const fs::path hidden = root / "a-bold.png";
  // Moved out of the font folder, the texture answers 404 while the description beside it is still
  // served; moving it back later mends the face.
  fs::rename(texture, hidden);
  const varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loading", spdlog::level::warn);
  const EntityId parent = world.spawn_empty();
  // The run has a parent so that the release can be seen to reach the parent as well.
  const EntityId run = world.spawn(varkel_core::components::Parent{parent});
  frame([&] {
    loading.spawn_default_font_loading();
    // The returned entities are those that have to wait for their face; at this point not even the
    // catalogue has arrived.
    EXPECT_EQ(loading.request_fonts(uses(run, "a", B)), std::vector<EntityId>{run});
  });
  EXPECT_TRUE(loading.font_manager->is_sdf_failed("a", B));
  EXPECT_FALSE(loading.font_manager->is_any_loading());
  // The one failure gives one warning. The assertion also guards the index on the next line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "Font a Bold signed-distance atlas failed, its text is drawn with another face: HTTP error: 404"))
      << log.lines()[0];
  // Drawable does not mean loaded: the bold face has failed, but another face can stand in for it,
  // so its text need not wait.
  EXPECT_TRUE(is_drawable(*loading.font_manager, {"a", B}));
  std::vector<EntityId> released;
  loading.flush_ready_fonts(world, released);
  // The order is fixed here: the waiting run first, then its parent.
  EXPECT_EQ(released, (std::vector<EntityId>{run, parent}));
  EXPECT_TRUE(loading.font_waiters.empty());
  EXPECT_TRUE(loading.loading_fonts().empty());
  EXPECT_TRUE(loading.is_ready(world));
  // The run is counted although its face failed, so it is ready by being settled, not by being
  // left out.
  EXPECT_EQ(loading.readiness(world).total, 1u);

  // Lowered so that an update still to be shown cannot be the reason for the answers that follow.
  loading.signals->fonts_updated = false;
  EXPECT_TRUE(loading.requires_continuous_update(1'000.0));  // the failure waits to be scheduled
  // The first call after a failure fetches nothing yet; it fixes the time of the next try at 1000
  // + 2000 = 3000 ms. That is why no frame is wanted at 2999 and one is wanted at 3000.
  frame([&] { loading.retry_failed_fetches(1'000.0); });
  EXPECT_FALSE(loading.requires_continuous_update(2'999.0));
  EXPECT_TRUE(loading.requires_continuous_update(3'000.0));
  frame([&] { loading.retry_failed_fetches(3'000.0); });  // fails again, quietly
  EXPECT_TRUE(loading.font_manager->is_sdf_failed("a", B));
  EXPECT_EQ(log.lines().size(), 1u);
  // The second failure doubles the pause, and the call that notices it counts from its own time:
  // 3000 + 4000 = 7000 ms.
  frame([&] { loading.retry_failed_fetches(3'000.0); });
  EXPECT_FALSE(loading.requires_continuous_update(6'999.0));
  EXPECT_TRUE(loading.requires_continuous_update(7'000.0));

  fs::rename(hidden, texture);
  frame([&] { loading.retry_failed_fetches(7'000.0); });
  EXPECT_TRUE(loading.font_manager->is_sdf_loaded("a", B));
  EXPECT_TRUE(loading.signals->fonts_updated);
  // The try that succeeded leaves its entry behind until the next call, which finds the face
  // loaded and drops it.
  frame([&] { loading.retry_failed_fetches(7'000.0); });
  EXPECT_TRUE(loading.retries.empty());
}

// Read ahead whole, the default font starts a board's loading with every face and no fetch; a
// read-ahead with a face missing, or of another service, leaves the board to load its own.
TEST_F(FontLoadingTest, TheDefaultFontReadAheadStartsABoardWithItsFaces) {
  const fs::path texture = fonts / "a-italic-sdf/a-italic.png";
  const fs::path hidden = root / "a-italic.png";
  // Hidden before the service starts, so the first read-ahead finds the italic face incomplete.
  fs::rename(texture, hidden);
  {
    const varkel_utils::testing::ServedAssets served(root);
    EXPECT_FALSE(varkel_utils::testing::run_task(preload_default_font()));
    fs::rename(hidden, texture);
    // A separate object, so that `loading` is still untouched when the complete read-ahead is
    // tried. Pending shows that it began its own catalogue fetch; the faces that did load are not
    // handed over.
    FontLoading partial;
    frame([&] { partial.spawn_default_font_loading(); }, false);
    EXPECT_EQ(partial.font_manager->catalogue, font_manager::CatalogueState::Pending);

    varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loading", spdlog::level::info);
    EXPECT_TRUE(varkel_utils::testing::run_task(preload_default_font()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Loading font config: /assets/fonts/fonts.json",
                                                     "Default font a read ahead"}));
    // Not driven: nothing is fetched.
    frame([&] { loading.spawn_default_font_loading(); }, false);
    // Still the two lines of the read-ahead: starting the board did not log another catalogue
    // load.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(loading.font_manager->catalogue, font_manager::CatalogueState::Arrived);
    EXPECT_TRUE(loading.font_manager->is_font_fully_loaded_with_vector("a"));
    // The whole catalogue comes with the read-ahead, but atlases come for the default font alone.
    EXPECT_FALSE(loading.font_manager->is_sdf_loaded("b", R));
    EXPECT_TRUE(loading.signals->fonts_updated);
  }
  {
    // The folder and its files are the same as before, so the service they came from is the one
    // thing that can rule the read-ahead out.
    const varkel_utils::testing::ServedAssets elsewhere(root);
    FontLoading other;
    frame([&] { other.spawn_default_font_loading(); }, false);
    EXPECT_EQ(other.font_manager->catalogue, font_manager::CatalogueState::Pending);
  }
  // A failed read-ahead keeps nothing: the tests that follow load their own.
  const fs::path empty = root / "empty";
  // An empty folder has no catalogue, so the read-ahead fails at its first fetch. What was read
  // ahead lives longer than a fixture, which is why the test has to end with this step.
  fs::create_directories(empty);
  const varkel_utils::testing::ServedAssets served(empty);
  EXPECT_FALSE(varkel_utils::testing::run_task(preload_default_font()));
}

// The pause is 2000 ms doubled for each failure after the first. The fifth gives 32,000; the sixth
// would give 64,000 and is held at 60,000, as are the later ones. The count starts at 1, since a
// pause is only asked for after a failure.
TEST(FontLoadingRetry, PausesDoubleFromTwoSecondsToAMinute) {
  std::vector<double> pauses;
  for (std::uint32_t failures = 1; failures <= 8; ++failures) pauses.push_back(retry_pause_ms(failures));
  EXPECT_EQ(pauses, (std::vector<double>{2'000, 4'000, 8'000, 16'000, 32'000, 60'000, 60'000, 60'000}));
}

// A malformed atlas stays malformed: settled and named, never fetched again.
TEST_F(FontLoadingTest, AMalformedAtlasIsNotTriedAgain) {
  // The file is fetched without trouble and refused by the parser, because its cap height is not
  // positive. That is what sets this failure apart from a 404, which is tried again.
  write(fonts / "a-italic-sdf/a-italic.js", "cap_height: 0,\nascent: 10,\ndescent: 3,\n");
  const varkel_utils::testing::ServedAssets served(root);
  frame([&] { loading.spawn_default_font_loading(); });
  EXPECT_TRUE(loading.font_manager->is_sdf_failed("a", I));
  EXPECT_TRUE(loading.font_manager->is_font_settled("a"));
  // A frame may still be wanted to show the faces that did load. The expectation fails only if
  // frames are asked for while no such update is pending.
  EXPECT_FALSE(loading.requires_continuous_update(0.0) && !loading.signals->fonts_updated);
  // Called without a current task set, since no fetch is to be started; the empty list shows that
  // nothing was scheduled either.
  loading.retry_failed_fetches(0.0);
  EXPECT_TRUE(loading.retries.empty());
}

// An address the fetcher refuses (no asset base: the catalogue's is no http URL) stays refused:
// the catalogue is settled as failed once, and no retry asks the board for frames, as it would
// every few seconds for as long as the board is open.
TEST_F(FontLoadingTest, ACatalogueAtAnAddressTheFetcherRefusesIsNotTriedAgain) {
  varkel_utils::net::asset_cache::set_asset_base("");
  frame([&] { loading.spawn_default_font_loading(); });
  EXPECT_EQ(loading.font_manager->catalogue, font_manager::CatalogueState::Failed);
  // With the update flag lowered, a true answer below could only come from a scheduled retry.
  loading.signals->fonts_updated = false;
  EXPECT_FALSE(loading.requires_continuous_update(0.0));
  loading.retry_failed_fetches(0.0);
  EXPECT_TRUE(loading.retries.empty());
  // 60 s is the longest pause between tries, so a retry scheduled at 0 would be due by now.
  EXPECT_FALSE(loading.requires_continuous_update(60'000.0));
}

TEST_F(FontLoadingTest, ReadinessOverTheRunsOfTheWorldUntilFacesAreRequested) {
  const varkel_utils::testing::ServedAssets served(root);
  EXPECT_TRUE(loading.is_ready(world));  // no text at all
  // The run exists only as a component; no face has been requested for it. Readiness must
  // therefore find it by going through the world, or the board would look ready before its first
  // request.
  const EntityId run = world.spawn(components::TextContent::make("x", 10.0f).with_font("b"));
  EXPECT_FALSE(loading.is_ready(world));
  EXPECT_EQ(loading.readiness(world).total, 1u);
  // Left undriven so that the catalogue is still on its way, during which the board has to keep
  // asking for frames.
  frame([&] { loading.spawn_default_font_loading(); }, false);
  EXPECT_TRUE(loading.requires_continuous_update(0.0));
  set.run();
  // Once the request is made and driven to its end, the regular face of "b" is loaded, and the one
  // run counts as settled.
  frame([&] { loading.request_fonts(uses(run, "b", R)); });
  EXPECT_TRUE(loading.is_ready(world));
  EXPECT_EQ(loading.readiness(world).settled, 1u);
}

TEST_F(FontLoadingTest, StatusOnStartChangeEveryTwentiethAndOnceEmpty) {
  const varkel_utils::testing::ServedAssets served(root);
  const EntityId one = world.spawn_empty();
  const EntityId two = world.spawn_empty();
  // Asked for before the catalogue arrived: its arrival drops the marks, a later frame asks again.
  frame([&] { loading.request_fonts(uses(one, "a", I)); }, false);
  // The order matters: the request above is made first, and the catalogue is still pending when
  // the status is read.
  frame([&] { loading.spawn_default_font_loading(); }, false);
  // Update 1 of the count that the rest of this test depends on.
  loading.emit_font_status(world);
  EXPECT_EQ(status_events(), (std::vector<Json>{Json{{"loadingFonts", {"a"}}}}));
  // A second font joins the list, and this change alone makes update 2 send an event.
  frame([&] { loading.request_fonts(uses(two, "b", R)); }, false);
  loading.emit_font_status(world);
  EXPECT_EQ(status_events(), (std::vector<Json>{Json{{"loadingFonts", {"a", "b"}}}}));
  // Updates 3 to 19 find the same two fonts and stay silent; the 20th below repeats the list
  // although nothing has changed.
  for (int update = 3; update < 20; ++update) loading.emit_font_status(world);
  EXPECT_TRUE(status_events().empty());
  loading.emit_font_status(world);  // the 20th
  EXPECT_EQ(status_events(), (std::vector<Json>{Json{{"loadingFonts", {"a", "b"}}}}));

  set.run();  // the catalogue replaced the manager and with it "b"'s mark
  // "a" is gone because the default font loads with the catalogue. "b" stays listed because its
  // waiter is still there, even though nothing is fetching the face at this moment.
  EXPECT_EQ(loading.loading_fonts(), std::vector<std::string>{"b"});
  // An empty list of new uses still asks again for the faces of entities that already wait, which
  // is how "b" gets fetched after its mark was dropped.
  frame([&] { loading.request_fonts({}); });
  std::vector<EntityId> released;
  loading.flush_ready_fonts(world, released);
  // Sorted because the order of release between different faces is not part of what is checked.
  std::ranges::sort(released);
  EXPECT_EQ(released, (std::vector<EntityId>{one, two}));
  // Update 21: the list has just become empty, which is a change and is sent once as an empty
  // array.
  loading.emit_font_status(world);
  // Every face in use is ready: the rest of "b" follows once asked for.
  EXPECT_EQ(status_events(), (std::vector<Json>{Json{{"loadingFonts", Json::array()}}}));
  // Only the regular face was in use, so the bold one has not been fetched yet.
  EXPECT_FALSE(loading.font_manager->is_sdf_loaded("b", B));
  // No text asks for the bold face. This further call fetches it all the same, now that nobody is
  // waiting for a face.
  frame([&] { loading.request_fonts({}); });
  EXPECT_TRUE(loading.font_manager->is_font_fully_loaded_with_vector("b"));
  // Updates 22 and 23 with the list still empty: no change and no twentieth update, so nothing is
  // sent.
  loading.emit_font_status(world);
  loading.emit_font_status(world);
  EXPECT_TRUE(status_events().empty());
}

TEST_F(FontLoadingTest, AFontTheCatalogueLacksFails) {
  const varkel_utils::testing::ServedAssets served(root);
  const EntityId run = world.spawn_empty();
  frame([&] { loading.spawn_default_font_loading(); });
  // The catalogue has already arrived, so the missing entry is final. Both atlases are marked
  // failed, which settles the face and lets the waiting run go instead of holding it for ever.
  frame([&] { loading.request_fonts(uses(run, "zz", R)); });
  EXPECT_TRUE(loading.font_manager->is_sdf_failed("zz", R));
  EXPECT_TRUE(loading.font_manager->is_vector_failed("zz", R));
  // Released, to be drawn with the default font.
  std::vector<EntityId> released;
  loading.flush_ready_fonts(world, released);
  EXPECT_EQ(released, std::vector<EntityId>{run});
  EXPECT_TRUE(loading.font_waiters.empty());
  EXPECT_TRUE(loading.loading_fonts().empty());
}

// A failed catalogue settles every face, before and after, is named once, and is fetched again
// until it arrives.
TEST_F(FontLoadingTest, AFailedCatalogueFailsEveryFaceBeforeAndAfterWarnsOnceAndIsTriedAgain) {
  const fs::path catalogue = fonts / "fonts.json";
  const fs::path hidden = root / "fonts.json";
  // Only the catalogue is hidden. The atlases are still served, but without it there is no way to
  // know their folders.
  fs::rename(catalogue, hidden);
  const varkel_utils::testing::ServedAssets served(root);
  varkel_base::testing::CapturedLog log("varkel_plugin_text_element::font_loading", spdlog::level::warn);
  const EntityId before = world.spawn_empty();
  const EntityId after = world.spawn_empty();
  frame([&] {
    // Requested before the catalogue is even asked for, so the later failure has to reach back to
    // a face that is already waited for.
    loading.request_fonts(uses(before, "a", R));
    loading.spawn_default_font_loading();
  });
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().back().starts_with("Font config failed, no text is drawn until it loads: HTTP error: ")) << log.lines().back();
  EXPECT_EQ(loading.font_manager->catalogue, font_manager::CatalogueState::Failed);
  // Requested after the failure: the face must fail at once, as no catalogue is on its way that
  // could settle it.
  frame([&] { loading.request_fonts(uses(after, "b", B)); });
  for (const FontRequest& r : {FontRequest{"a", R}, FontRequest{"b", B}}) {
    EXPECT_TRUE(loading.font_manager->is_sdf_failed(r.font_id, r.variant)) << r.font_id;
    EXPECT_TRUE(loading.font_manager->is_vector_failed(r.font_id, r.variant)) << r.font_id;
  }
  std::vector<EntityId> released;
  loading.flush_ready_fonts(world, released);
  // The two entities wait for different faces, so their order of release is left open.
  std::ranges::sort(released);
  EXPECT_EQ(released, (std::vector<EntityId>{before, after}));
  EXPECT_TRUE(loading.font_waiters.empty());
  EXPECT_TRUE(loading.loading_fonts().empty());
  EXPECT_TRUE(loading.font_manager->is_font_settled("a"));
  EXPECT_TRUE(loading.is_ready(world));

  // Schedules the first retry for 0 + 2000 ms without fetching. The call at 2000 does the fetch,
  // which fails again without a second warning.
  frame([&] { loading.retry_failed_fetches(0.0); });
  frame([&] { loading.retry_failed_fetches(2'000.0); });  // fails again, quietly
  EXPECT_EQ(log.lines().size(), 1u);
  fs::rename(hidden, catalogue);
  // The file is back, but this call only notes the second failure and sets the next try to 2000 +
  // 4000 = 6000 ms. Just before that, at 5999, no frame may be asked for on account of the retry.
  frame([&] { loading.retry_failed_fetches(2'000.0); });
  EXPECT_FALSE(loading.requires_continuous_update(5'999.0) && !loading.signals->fonts_updated);
  frame([&] { loading.retry_failed_fetches(6'000.0); });
  EXPECT_EQ(loading.font_manager->catalogue, font_manager::CatalogueState::Arrived);
  // The arriving catalogue also starts the default font's faces, although "a" had been marked
  // failed before.
  EXPECT_TRUE(loading.font_manager->is_font_fully_loaded_with_vector("a"));
}

TEST_F(FontLoadingTest, TheWorldSharesTheManagerAndFacesGetTheMeasuredCorrection) {
  share_with_world(world, loading.font_manager);
  ASSERT_NE(world.resource<FontManagerResource>(), nullptr);
  // Both hold the same manager, so atlases stored through `loading` are seen by whatever reads the
  // resource.
  EXPECT_EQ(world.resource<FontManagerResource>()->manager, loading.font_manager);

  sdf_text::Tables tables;
  sdf_atlas::SdfAtlas sdf;
  sdf.meta.cap_height = 10.0f;
  sdf.meta.ascent = 10.0f;
  sdf.meta.descent = 3.0f;
  // The face has to be in the tables before its correction can be set, as the update writes to an
  // entry that is already there.
  sdf_text::install_face(tables, {"a", B}, sdf);
  FontManager& m = *loading.font_manager;
  m.store_sdf("a", B, sdf);
  update_sdf_corrections(tables, m, {"a", B});
  EXPECT_EQ(tables.faces().at({"a", B}).size_correction, 1.0f);  // no vector atlas yet
  vector_atlas::VectorAtlas vector;
  vector.meta.line_metrics.units_per_em = 1000.0f;
  vector.meta.line_metrics.ascender = 800.0f;
  m.store_vector("a", B, vector);
  update_sdf_corrections(tables, m, {"a", B});
  // The ascender of the outlines is 800 / 1000 = 0.8 em. The signed-distance atlas has a line of
  // 10 + 3 = 13, so its cap height and its ascent are both 10/13 of it; the two cancel in (10/13)
  // * (0.8 / (10/13)), which leaves 0.8.
  EXPECT_FLOAT_EQ(tables.faces().at({"a", B}).size_correction, 0.8f);
  EXPECT_EQ(tables.faces().at({"a", B}).size_correction, m.size_correction_of("a", B));
}

TEST_F(FontLoadingTest, AnUndeclaredFaceOfAnotherFontAsksForItsRegularFace) {
  const varkel_utils::testing::ServedAssets served(root);
  const EntityId run = world.spawn_empty();
  frame([&] { loading.spawn_default_font_loading(); });
  // "b" declares regular and bold only. The italic request is answered by the regular face, so the
  // italic counts as ready and the waiter is released once that one is loaded.
  frame([&] { loading.request_fonts(uses(run, "b", I)); });
  EXPECT_TRUE(loading.font_manager->is_variant_ready_with_vector("b", I));
  std::vector<EntityId> released;
  loading.flush_ready_fonts(world, released);
  EXPECT_EQ(released, std::vector<EntityId>{run});
}

TEST_F(FontLoadingTest, FullFontRequestsAddOnlyFacesNotYetAskedFor) {
  const varkel_utils::testing::ServedAssets served(root);
  frame([&] { loading.spawn_default_font_loading(); });
  // Left undriven, so the bold face is still loading when the whole font is requested.
  frame([&] { loading.request_fonts(uses(world.spawn_empty(), "b", B)); }, false);
  EXPECT_TRUE(loading.font_manager->is_sdf_loading("b", B));
  loading.font_manager->request_font_loading_full("b");
  frame([&] { loading.process_font_requests(); }, false);
  EXPECT_TRUE(loading.font_manager->load_queue.empty());
  // The bold face keeps its one entry from before and only the regular face is added after it. The
  // queue being empty shows that the request for the full font has been used up.
  EXPECT_EQ(loading.sdf_requests, (std::vector<FontRequest>{{"b", B}, {"b", R}}));
  set.run();
  EXPECT_TRUE(loading.font_manager->is_font_fully_loaded_with_vector("b"));
}

}  // namespace
}  // namespace varkel_plugin_text_element::font_loading
