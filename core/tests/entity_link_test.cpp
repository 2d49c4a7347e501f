/*
 * Pins how an address is read as a link to an entity on the same board, how the synced id in it
 * becomes a local entity, and how the index of such links follows changes. The table of addresses
 * needs just a LinkBoardContext. The world tests store that context as a resource and create
 * targets with materialize_synced, so that an address can resolve. The index is tested first as a
 * bare structure, then through the refresh and rebuild functions.
 */
#include <varkel_core/components/entity_link.hpp>

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace varkel_core::components::entity_link {
namespace {

constexpr const char* kOrigin = "https://boards.example";

struct UrlCase {
  // GoogleTest finds this by argument-dependent lookup, so a failing case is printed by its name
  // and not as raw bytes.
  friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string address;
  // Empty when the address must not count as a link to an entity of board b1.
  std::optional<std::uint64_t> synced;
};

class LinkUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LinkUrl, NamesTheSyncedIdOfThisBoard) {
  const LinkBoardContext context{kOrigin, "b1"};
  EXPECT_EQ(parse_same_board_link(context, GetParam().address), GetParam().synced) << GetParam().address;
}

const std::string O = kOrigin;

// 4294967297 is 2^32 + 1; an id below 2^32, such as 5, is refused. The first pair with an equals
// sign decides: x=1 ends the search, while a bare flag is passed over. The value runs up to the
// next ampersand and must be a number as a whole, so 4294967297=1 and 4294967297#x give none. One
// leading plus is accepted, two are not. 18446744073709551616 is 2^64, one more than 64 bits hold.
// GoogleTest needs the case names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Urls, LinkUrl,
    ::testing::Values(
        UrlCase{"absolute", O + "/board/b1?entity_id=4294967297", 4294967297},
        UrlCase{"relative", "/board/b1?entity_id=4294967297", 4294967297},
        UrlCase{"relative_without_slash", "board/b1?entity_id=4294967297", std::nullopt},
        UrlCase{"first_pair_other_key", "/board/b1?x=1&entity_id=4294967297", std::nullopt},
        UrlCase{"flag_without_equals_skipped", "/board/b1?flag&entity_id=4294967297", 4294967297},
        UrlCase{"other_board", "/board/b2?entity_id=4294967297", std::nullopt},
        UrlCase{"trailing_slash", "/board/b1/?entity_id=4294967297", std::nullopt},
        UrlCase{"below_2_32", "/board/b1?entity_id=5", std::nullopt},
        UrlCase{"plus_sign", "/board/b1?entity_id=+4294967297", 4294967297},
        UrlCase{"no_query", "/board/b1", std::nullopt},
        UrlCase{"empty_query", "/board/b1?", std::nullopt},
        UrlCase{"only_flags", "/board/b1?a&b", std::nullopt},
        UrlCase{"not_a_number", "/board/b1?entity_id=12ab", std::nullopt},
        UrlCase{"empty_value", "/board/b1?entity_id=", std::nullopt},
        UrlCase{"minus", "/board/b1?entity_id=-4294967297", std::nullopt},
        UrlCase{"double_plus", "/board/b1?entity_id=++4294967297", std::nullopt},
        UrlCase{"overflow", "/board/b1?entity_id=18446744073709551616", std::nullopt},
        UrlCase{"u64_max", "/board/b1?entity_id=18446744073709551615", 18446744073709551615ull},
        UrlCase{"percent_not_decoded", "/board/b1?entity%5Fid=4294967297", std::nullopt},
        UrlCase{"later_pairs_ignored", "/board/b1?entity_id=4294967297&entity_id=x", 4294967297},
        UrlCase{"value_with_equals", "/board/b1?entity_id=4294967297=1", std::nullopt},
        UrlCase{"other_origin", "https://other.example/board/b1?entity_id=4294967297", std::nullopt},
        UrlCase{"board_prefix_of_id", "/board/b10?entity_id=4294967297", std::nullopt},
        UrlCase{"fragment_is_part_of_value", "/board/b1?entity_id=4294967297#x", std::nullopt}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

TEST(LinkUrlContext, EmptyOriginOrBoardIdGivesNone) {
  // The path matches an empty board id letter for letter, so the refusal has to come from a check
  // of the context itself.
  EXPECT_FALSE(parse_same_board_link({kOrigin, ""}, "/board/?entity_id=4294967297"));
  EXPECT_FALSE(parse_same_board_link({"", "b1"}, "/board/b1?entity_id=4294967297"));
}

TEST(SameBoardLinkTarget, MapsTheSyncedIdToTheLocalEntity) {
  VoskWorld world;
  EXPECT_FALSE(same_board_link_target(world, "/board/b1?entity_id=4294967297"));  // no context
  world.insert_resource(LinkBoardContext{kOrigin, "b1"});
  // Before any entity has that synced id: none, not a raw local id.
  const EntityId unrelated = world.spawn_empty();  // local 4294967296 + 0
  // 4294967296 is 2^32, the bit form of index 0 with generation 1. Taking the number for a local
  // id would return unrelated.
  EXPECT_FALSE(same_board_link_target(world, "/board/b1?entity_id=4294967296"));
  (void)unrelated;

  const entity::SyncedId synced{(std::uint64_t{1} << 52) + 7};
  const EntityId local = world.materialize_synced(synced);
  const std::string url = std::string(kOrigin) + "/board/b1?entity_id=" + std::to_string(synced.value);
  EXPECT_EQ(same_board_link_target(world, url), local);
  // Once despawned, the synced id names no local entity any more.
  ASSERT_TRUE(world.despawn(local));
  EXPECT_FALSE(same_board_link_target(world, url));
}

TEST(SameBoardLinkIndexOps, UpsertAndRemoveKeepTheInvariant) {
  // sources maps a source to its one target, and targets maps a target to the set of its sources.
  // Both must change together, and a target whose set runs empty loses its key.
  SameBoardLinkIndex index;
  const EntityId s1{1, 1}, s2{2, 1}, t{3, 1}, t2{4, 1};
  index.upsert(s1, t);
  index.upsert(s2, t);
  EXPECT_EQ(index.targets.at(t).size(), 2u);
  index.remove_source(s1);
  EXPECT_EQ(index.targets.at(t), std::unordered_set<EntityId>{s2});
  index.remove_source(s2);
  EXPECT_TRUE(index.targets.empty());
  EXPECT_TRUE(index.sources.empty());
  index.remove_source(s2);  // absent: nothing happens

  index.upsert(s1, t);
  index.upsert(s1, t2);  // moves the source
  EXPECT_FALSE(index.targets.contains(t));
  EXPECT_EQ(index.sources.at(s1), t2);
  EXPECT_EQ(index.take_sources_of(t2), std::unordered_set<EntityId>{s1});
  EXPECT_TRUE(index.take_sources_of(t2).empty());
}

TEST(SameBoardLinkIndexOps, RefreshAndRebuild) {
  VoskWorld world;
  world.insert_resource(LinkBoardContext{kOrigin, "b1"});
  const EntityId target = world.materialize_synced(entity::SyncedId{4294967297 + 10});
  const EntityId a = world.spawn_empty(), b = world.spawn_empty(), c = world.spawn_empty();
  const std::string link = "/board/b1?entity_id=" + std::to_string(4294967297 + 10);
  ASSERT_TRUE(world.insert(a, EntityLink{link}));
  ASSERT_TRUE(world.insert(b, EntityLink{std::string(kOrigin) + link}));
  ASSERT_TRUE(world.insert(c, EntityLink{"https://elsewhere.example/"}));

  refresh_same_board_link_index_for_entity(world, a);  // inserts the index
  ASSERT_NE(world.resource<SameBoardLinkIndex>(), nullptr);
  EXPECT_EQ(world.resource<SameBoardLinkIndex>()->sources.at(a), target);

  rebuild_same_board_link_index(world);
  const auto* index = world.resource<SameBoardLinkIndex>();
  // The relative and the absolute address resolve to the same target, so both sources share one
  // set.
  EXPECT_EQ(index->targets.at(target), (std::unordered_set<EntityId>{a, b}));
  EXPECT_FALSE(index->sources.contains(c));

  // The link changes to another board: the entry goes.
  world.get_mut<EntityLink>(a)->link_url = "/board/b2?entity_id=4294967307";
  // 4294967307 is still the target's synced id (4294967297 + 10), so the entry has to go because
  // of b2 alone.
  refresh_same_board_link_index_for_entity(world, a);
  EXPECT_FALSE(world.resource<SameBoardLinkIndex>()->sources.contains(a));
  // The link component goes: the entry goes too.
  ASSERT_TRUE(world.remove<EntityLink>(b));
  refresh_same_board_link_index_for_entity(world, b);
  EXPECT_TRUE(world.resource<SameBoardLinkIndex>()->targets.empty());
}

}  // namespace
}  // namespace varkel_core::components::entity_link
