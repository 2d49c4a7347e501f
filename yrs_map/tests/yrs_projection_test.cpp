#include <varkel_core/yrs_map/projection.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_core/yrs_map/root.hpp>

namespace varkel_core::yrs_map::projection {
namespace {

constexpr std::uint64_t kFirst = std::uint64_t{1} << 32;
constexpr std::uint64_t kEntities = 5000;

// A board large enough to be read in several parts, written in shuffled id order so that
// the document's order is not the snapshot's: dead entities, a component of an unknown
// mode, an entity without components and a key that is no id among the good ones.
class LargeBoard : public ::testing::Test {
 protected:
  LargeBoard() {
    std::vector<std::uint64_t> order(kEntities);
    for (std::uint64_t i = 0; i < kEntities; ++i) order[i] = i;
    std::ranges::shuffle(order, std::mt19937_64(7));
    auto txn = doc.transact().value();
    for (const std::uint64_t i : order) {
      auto entity = entities.insert_map(txn, std::to_string(kFirst + i));
      entity.set(txn, "alive", i % 9 != 0);
      if (i == 2500) continue;  // no components map
      auto components = entity.insert_map(txn, "components");
      for (const char* type : {"b", "a"}) {
        auto instance = components.insert_map(txn, type);
        instance.set(txn, "alive", true);
        instance.set(txn, "mode", i % 500 == 1 && *type == 'a' ? "unknown" : "field_lww");
        instance.insert_map(txn, "fields").set(txn, "n", static_cast<double>(i));
      }
    }
    entities.insert_map(txn, "0123").set(txn, "alive", true);
  }

  crdt::Doc doc{1};
  crdt::Map entities = doc.get_map(std::string(kEntitiesRoot)).value();
};

TEST_F(LargeBoard, ProjectsAsItsEntitiesReadOneByOneInOrder) {
  // The same board read entity by entity, in the document's order.
  std::vector<std::pair<std::uint64_t, Json>> objects;
  std::vector<std::string> unreadable;
  std::optional<ModelError> first_error;
  {
    const auto txn = doc.read().value();
    for (const auto& [key, value] : entities.entries(txn)) {
      const auto id = entity_id_of_key(key);
      if (!id) {
        const Unreadable entry{key, std::nullopt, std::nullopt, ModelError::of(ModelError::Kind::InvalidEntityId)};
        unreadable.push_back(describe(entry));
        if (!first_error) first_error = entry.error;
        continue;
      }
      const auto entity = std::get<crdt::SharedType>(value).as_map().value();
      if (auto strict = project_entity(txn, *id, entity); !strict && !first_error) first_error = strict.error();
      std::vector<Unreadable> skipped;
      if (auto object = project_entity_skipping(txn, *id, entity, skipped)) objects.emplace_back(*id, *object);
      for (const auto& entry : skipped) unreadable.push_back(describe(entry));
    }
  }
  std::ranges::sort(objects, {}, &std::pair<std::uint64_t, Json>::first);
  std::vector<Json> list;
  for (auto& [id, object] : objects) list.push_back(std::move(object));
  ASSERT_GT(list.size(), kEntities / 2);
  ASSERT_EQ(unreadable.size(), 11u);  // 9 components of live entities, 1 entity without components, 1 key

  const auto skipping = doc_to_snapshot_skipping(doc).value();
  EXPECT_EQ(skipping.snapshot, root_json(list));
  std::vector<std::string> described;
  for (const auto& entry : skipping.unreadable) described.push_back(describe(entry));
  EXPECT_EQ(described, unreadable);

  const auto records = doc_to_entities_skipping(doc).value();
  ASSERT_EQ(records.entities.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(records.entities[i].id, list[i]["id"].get<std::uint64_t>());
    EXPECT_EQ(Json(records.entities[i].components), list[i]["components"]);
  }

  // The strict projection fails with the first error in the document's order.
  const auto strict = doc_to_snapshot(doc);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(), *first_error);
}

}  // namespace
}  // namespace varkel_core::yrs_map::projection
