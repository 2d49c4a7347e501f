#include <varkel_board/load.hpp>

#include <gtest/gtest.h>

#include <varkel_board/bundle_registry.hpp>

namespace {

using varkel_base::json::Json;
namespace load = varkel_board::load;

constexpr std::uint64_t kKept = 4503599627370497;
constexpr std::uint64_t kRefused = 4503599627370498;

std::unique_ptr<load::RenderHost> empty_host(const varkel_base::clock::Clock& clock) {
  auto bundles = varkel_board::bundle_registry::build_bundle_registry();
  auto runtime = load::gpu_runtime(bundles, clock);
  return load::assemble_host(std::move(bundles), std::move(runtime), clock);
}

const Json kSnapshot = Json::parse(R"({"entities": [
  {"id": 4503599627370497, "components": [{"type": "transform", "position": [0, 0], "scale": [1, 1], "rotation": 0}]},
  {"id": 4503599627370498, "components": [{"type": "no_such_kind"}]}
]})");

TEST(LoadSnapshot, RefusedEntityIsReportedByIdAndTheOthersAreSpawned) {
  varkel_base::clock::ManualClock clock(0.0);
  auto host = empty_host(clock);
  const auto failures = load::load_snapshot(*host, kSnapshot, load::DefaultGrid::None);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].id, kRefused);
  EXPECT_TRUE(host->world.lookup_synced({kKept}).has_value());
  EXPECT_TRUE(host->world.dirty.all_changed);
}

// A refusal names the record it was on, so that a board that fails to open says where.
TEST(LoadSnapshot, RefusalNamesTheComponentItWasOn) {
  varkel_base::clock::ManualClock clock(0.0);
  auto host = empty_host(clock);
  const Json snapshot = Json::parse(R"({"entities": [{"id": 4503599627370497, "components": [
    {"type": "transform", "position": [0, 0], "scale": [1, 1], "rotation": 0}, {"type": "entity_type"}]}]})");
  const auto failures = load::load_snapshot(*host, snapshot, load::DefaultGrid::None);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(load::describe(failures[0]), R"(component entity_type: Component(ParseError("Missing entity_type")))");
  EXPECT_EQ(load::describe(load::load_snapshot(*empty_host(clock), kSnapshot, load::DefaultGrid::None).at(0)),
            R"(Component(UnknownType("no_such_kind")))");
}

TEST(LoadSnapshot, DefaultGridIsAddedOnlyWhenAsked) {
  for (const auto grid : {load::DefaultGrid::Add, load::DefaultGrid::None}) {
    varkel_base::clock::ManualClock clock(0.0);
    auto host = empty_host(clock);
    (void)load::load_snapshot(*host, kSnapshot, grid);
    // The refused entity's id is spoken for, so a grid lands on a third wire id.
    std::size_t synced = 0;
    host->world.each<>([&](varkel_core::entity::EntityId entity) { synced += host->world.synced_of(entity) ? 1 : 0; });
    EXPECT_EQ(synced, grid == load::DefaultGrid::Add ? 3u : 2u);
  }
}

}  // namespace

// Content that fits at the fitted zoom keeps the fitted view; content that does not even at
// the smallest zoom is shown from its top-left corner at the zoom that fits its shorter
// side, centred along a side that fits.
TEST(ContentFraming, WholeWhenItFitsElseTheStartAtTheShorterSidesZoom) {
  using varkel_core::components::BoundingBox;
  struct Case {
    const char* what;
    BoundingBox content;
    load::View fit;
    bool whole;
    load::View view;
  };
  const Case cases[] = {
      {"fits", {{0, 0}, {1000, 500}}, {500, 250, 0.9f}, true, {500, 250, 0.9f}},
      {"fits at the smallest zoom", {{0, 0}, {50000, 10}}, {25000, 5, 0.02f}, true, {25000, 5, 0.02f}},
      // 1000 / 400 x 0.9 = 2.25; the top edge 5 % of the viewport below the image's.
      {"tall box", {{-200, 100}, {200, 400100}}, {0, 200100, 0.02f}, false, {0, 100 + 0.45f * 800 / 2.25f, 2.25f}},
      // 800 / 20 x 0.9 = 36, at most 4.
      {"long line", {{0, 0}, {8000000, 20}}, {4000000, 10, 0.02f}, false, {0.45f * 1000 / 4, 10, 4}},
      {"both sides too long", {{0, 0}, {100000, 200000}}, {50000, 100000, 0.02f}, false,
       {0.45f * 1000 / 0.02f, 0.45f * 800 / 0.02f, 0.02f}},
  };
  for (const Case& c : cases) {
    const load::Framing framing = load::frame_content(c.content, 1000, 800, c.fit);
    EXPECT_EQ(framing.whole, c.whole) << c.what;
    EXPECT_FLOAT_EQ(framing.view.x, c.view.x) << c.what;
    EXPECT_FLOAT_EQ(framing.view.y, c.view.y) << c.what;
    EXPECT_FLOAT_EQ(framing.view.zoom, c.view.zoom) << c.what;
    EXPECT_EQ(framing.content_width, c.content.size().x) << c.what;
    EXPECT_EQ(framing.content_height, c.content.size().y) << c.what;
  }
}
