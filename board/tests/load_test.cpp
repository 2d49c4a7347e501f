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
