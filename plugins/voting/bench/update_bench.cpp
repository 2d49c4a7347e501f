// The vote badges of 1,000 candidates: the system's update with nothing changed, and after a
// zoom (every badge moved), each against the rebuild after one count changed. Prints
//   voting idle candidates=1000 a_us=<idle> b_us=<rebuild> ratio=<a/b>
//   voting zoom candidates=1000 a_us=<zoom> b_us=<rebuild> ratio=<a/b>
#include <cstdio>
#include <string>
#include <vector>

#include <varkel_base/testing/timing.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_voting/system.hpp>

namespace {

using varkel_base::json::Json;
using varkel_core::components::runtime_resources::CameraZoom;
using varkel_core::components::runtime_resources::PluginConfigs;

constexpr std::size_t kCandidates = 1000;
// An odd number of rounds, so the median is one of the measured times rather than the mean of two.
constexpr int kRounds = 31;

// Four of five votes remain, so the candidates with a zero count get a "+" badge too and all 1,000
// have one. The given count, 7 or 8 here, lies outside the 0 to 3 of the others, so it surely
// changes the content.
Json session(std::size_t changed, std::uint32_t count) {
  Json config{{"status", "active"}, {"myStatus", "joined"}, {"votesPerParticipant", 5}, {"myVotesUsed", 1},
              {"candidateIds", Json::array()}, {"counts", Json::object()}};
  for (std::size_t i = 0; i < kCandidates; ++i) {
    const std::string id = std::to_string(100 + i);
    config["candidateIds"].push_back(id);
    config["counts"][id] = i == changed ? count : static_cast<std::uint32_t>(i % 4);
  }
  return config;
}

}  // namespace

int main() {
  varkel_core::world::VoskWorld world;
  world.insert_resource(PluginConfigs{});
  world.insert_resource(CameraZoom{1.0f});
  for (std::size_t i = 0; i < kCandidates; ++i) {
    const auto entity = world.materialize_synced(varkel_core::entity::SyncedId{100 + i});
    varkel_core::components::Transform at;
    // A grid of 40 columns and 25 rows, 200 units apart.
    at.position = {static_cast<float>(i % 40) * 200.0f, static_cast<float>(i / 40) * 200.0f};
    world.put(entity, at);
    world.put(entity, varkel_core::components::BoundingBox{{-50.0f, -50.0f}, {50.0f, 50.0f}});
  }
  varkel_plugin_voting::VotingBadgeSystem system;
  varkel_core::preview::PreviewState preview;
  std::vector<double> idle, zoom, rebuild;
  for (int round = 0; round < kRounds; ++round) {
    // The candidate changed in the round before falls back to i % 4, so from the second round on
    // two counts differ. The timed update covers reading the configuration, removing the old
    // badges and making the new ones.
    world.resource_mut<PluginConfigs>()->set("voting", session(static_cast<std::size_t>(round), 7 + round % 2));
    rebuild.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    world.dirty.clear();
    // Must come straight after the rebuild, with the same configuration, zoom and positions, so
    // that both signatures match and the update returns early.
    idle.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    // Alternates between 2 and 1, so the zoom differs in each round and the badges have to move.
    // The next rebuild runs at the zoom left here.
    world.resource_mut<CameraZoom>()->value = round % 2 == 0 ? 2.0f : 1.0f;
    zoom.push_back(varkel_base::testing::time_us([&] { system.update(world, preview); }));
    world.dirty.clear();
  }
  const double b = varkel_base::testing::median(rebuild);
  const double idle_us = varkel_base::testing::median(idle), zoom_us = varkel_base::testing::median(zoom);
  std::printf("voting idle candidates=%zu a_us=%.1f b_us=%.1f ratio=%.3f\n", kCandidates, idle_us, b, idle_us / b);
  std::printf("voting zoom candidates=%zu a_us=%.1f b_us=%.1f ratio=%.3f\n", kCandidates, zoom_us, b, zoom_us / b);
  return 0;
}
