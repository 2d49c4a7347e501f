// The replica's shared projection: a new version after changes to some entities equals
// the projection built afresh, and the version before is left as it was.
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/shared_projection.hpp>

namespace varkel_core::yrs_map::shared_projection {
namespace {

Json record(int x) { return Json{{"type", "transform"}, {"x", x}}; }

TEST(SharedProjection, NewVersionsEqualAFreshProjectionAndLeaveTheOldOnesAlone) {
  EntityIndex index;
  for (std::uint64_t id = 10; id < 400; id += 2) index[id]["transform"] = record(0);
  const SharedProjection first = SharedProjection::from_index(index);
  const Json first_json = first.to_json();
  ASSERT_EQ(first.size(), index.size());

  // Updates, removals, insertions at the front, inside chunks, past the end, and enough
  // insertions into one chunk to split it.
  std::set<std::uint64_t> ids;
  auto touch = [&](std::uint64_t id) { ids.insert(id); };
  for (std::uint64_t id : {10, 100, 398}) { index[id]["transform"] = record(1); touch(id); }
  for (std::uint64_t id : {12, 200, 396}) { index.erase(id); touch(id); }
  for (std::uint64_t id : {1, 401, 999}) { index[id]["locked"] = Json{{"type", "locked"}}; touch(id); }
  for (std::uint64_t id = 201; id < 400; id += 2) { index[id] = {}; touch(id); }
  touch(5);  // neither before nor after
  const SharedProjection second = first.with_entities(index, ids);
  EXPECT_EQ(second.to_json(), SharedProjection::from_index(index).to_json());
  EXPECT_EQ(second.size(), index.size());
  EXPECT_EQ(first.to_json(), first_json);
  ASSERT_NE(second.find(401), nullptr);
  EXPECT_EQ((*second.find(401))["components"][0]["type"], "locked");
  EXPECT_EQ(second.find(200), nullptr);
  EXPECT_NE(first.find(200), nullptr);

  // Everything removed, then added again.
  std::set<std::uint64_t> all;
  for (const auto& [id, components] : index) all.insert(id);
  const SharedProjection empty = second.with_entities({}, all);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.with_entities(index, all).to_json(), second.to_json());
}

}  // namespace
}  // namespace varkel_core::yrs_map::shared_projection
