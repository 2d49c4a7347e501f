/*
 * Exercises the shared map through whole documents: values are written in transactions, read back
 * through views, and carried to other documents as encoded updates. Besides visible content,
 * several tests compare full-state bytes, which also cover deleted and overwritten items that the
 * JSON view hides. Documents get fixed client ids because those ids decide which concurrent write
 * wins and appear in the expected bytes. Write transactions are mostly held in a scope of their
 * own, so that they end before the document is read or encoded.
 */
#include <crdt/map.hpp>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include "encoding/update.hpp"
#include <crdt/testing/hex.hpp>
#include <crdt/testing/state.hpp>

namespace crdt {
namespace {

using test::full_state;

// Both diffs are taken before either is applied, so each side is sent just what it lacked at the
// start. A failed assertion returns from this helper only; the calling test goes on.
void sync(Doc& a, Doc& b) {
  const auto to_b = a.read()->encode_state_as_update(b.read()->state_vector());
  const auto to_a = b.read()->encode_state_as_update(a.read()->state_vector());
  ASSERT_TRUE(b.apply_update(to_b).has_value());
  ASSERT_TRUE(a.apply_update(to_a).has_value());
}

// The temporary read view lives until the end of the full expression, long enough for to_json. An
// error at any step throws from value() and fails the test.
nlohmann::json json_of(Doc& doc, const char* root = "m") {
  return doc.get_map(root).value().to_json(doc.read().value()).value();
}

TEST(Map, TellsAbsentValuesAndNestedTypesApart) {
  Doc doc(1);
  Map m = doc.get_map("m").value();
  {
    auto txn = doc.transact().value();
    m.set(txn, "b", Any{1});
    m.set(txn, "a", Any{"x"});
    m.set(txn, "b", Any{2});  // an overwrite keeps the key's first place
    m.insert_map(txn, "n", MapPrelim{}.set("k", Any{true}).set("inner", MapPrelim{}.set("z", Any{nullptr})));
    m.set(txn, "bytes", Any{Bytes{1, 2}});
    m.set(txn, "undefined", Any{});
  }
  auto txn = doc.read().value();
  // An absent key gives an empty optional, while a key holding undefined gives a present Any{},
  // checked below.
  EXPECT_FALSE(m.get(txn, "absent").has_value());
  EXPECT_EQ(std::get<Any>(*m.get(txn, "b")), Any{2});
  EXPECT_EQ(std::get<Any>(*m.get(txn, "bytes")), (Any{Bytes{1, 2}}));
  EXPECT_EQ(std::get<Any>(*m.get(txn, "undefined")), Any{});  // present, holding undefined
  // Asking for a map where a plain value is stored gives nothing rather than an error.
  EXPECT_FALSE(m.get_map(txn, "a").has_value());
  const auto nested = m.get_map(txn, "n");
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(std::get<SharedType>(*m.get(txn, "n")).kind(), wire::TypeRef::Map);
  EXPECT_EQ(std::get<Any>(*nested->get(txn, "k")), Any{true});

  std::vector<std::string> keys;
  for (const auto& [key, value] : m.entries(txn)) keys.push_back(key);
  // Entries follow the first write of each key, so "b" stays ahead of "a" after its overwrite.
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "n", "bytes", "undefined"}));
  EXPECT_EQ(m.size(txn), 5u);
  // JSON loses two things seen above: its keys come out sorted, and undefined becomes null.
  EXPECT_EQ(m.to_json(txn).value().dump(),
            R"({"a":"x","b":2,"bytes":[1,2],"n":{"inner":{"z":null},"k":true},"undefined":null})");
}

TEST(Map, RemoveThenWriteAgain) {
  Doc doc(1);
  Map m = doc.get_map("m").value();
  auto txn = doc.transact().value();
  m.set(txn, "k", Any{1});
  // The result tells whether there was a live value to remove, so a second removal and an unknown
  // key both give false. All of this is seen inside the open transaction.
  EXPECT_TRUE(m.remove(txn, "k"));
  EXPECT_FALSE(m.remove(txn, "k"));
  EXPECT_FALSE(m.remove(txn, "never"));
  EXPECT_FALSE(m.contains(txn, "k"));
  EXPECT_EQ(m.size(txn), 0u);
  m.set(txn, "k", Any{2});
  EXPECT_EQ(std::get<Any>(*m.get(txn, "k")), Any{2});
}

TEST(Map, KeysStayFoundAsTheMapGrows) {
  // A few keys are looked up one way and many another; keys written before and after the
  // map grows past a few must all be found, overwritten in place and kept in order.
  Doc doc(1);
  Map m = doc.get_map("m").value();
  constexpr int kKeys = 40;
  for (int i = 0; i < kKeys; ++i) {
    // One transaction per key, so the map grows over many commits.
    auto txn = doc.transact().value();
    m.set(txn, "k" + std::to_string(i), Any{i});
  }
  {
    auto txn = doc.transact().value();
    for (const int i : {0, 15, 16, 17, 39}) m.set(txn, "k" + std::to_string(i), Any{-i});
    EXPECT_TRUE(m.remove(txn, "k3"));
  }
  // The copy receives all keys in one update instead of growing write by write, and must end with
  // the same entries in the same order.
  Doc copy(2);
  ASSERT_TRUE(copy.apply_update(full_state(doc)).has_value());
  for (Doc* d : {&doc, &copy}) {
    const auto txn = d->read().value();
    const auto entries = d->get_map("m").value().entries(txn);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kKeys - 1));
    // Two counters, because the removed "k3" leaves no entry: from "k4" on, the entry index at is
    // one behind i.
    for (std::size_t at = 0, i = 0; i < kKeys; ++i) {
      if (i == 3) continue;
      EXPECT_EQ(entries[at].first, "k" + std::to_string(i));
      const bool rewritten = i == 0 || i == 15 || i == 16 || i == 17 || i == 39;
      EXPECT_EQ(std::get<Any>(entries[at++].second), Any{rewritten ? -static_cast<int>(i) : static_cast<int>(i)});
    }
    EXPECT_FALSE(d->get_map("m").value().contains(txn, "k3"));
  }
}

TEST(Map, ConcurrentWritesToOneKeyConverge) {
  // The write of the higher client id wins, whichever arrives first.
  Doc low(10);
  Doc high(20);
  // Neither document has seen the other, so both keys are true conflicts.
  for (Doc* doc : {&low, &high}) {
    auto txn = doc->transact().value();
    Map m = doc->get_map("m").value();
    m.set(txn, "k", Any{static_cast<double>(doc->client_id())});
    m.insert_map(txn, "n", MapPrelim{}.set("from", Any{static_cast<double>(doc->client_id())}));
  }
  sync(low, high);
  EXPECT_EQ(json_of(low), json_of(high));
  // The nested maps do not merge: the whole map written by client 20 replaces the other.
  EXPECT_EQ(json_of(low).dump(), R"({"k":20,"n":{"from":20}})");
  EXPECT_EQ(full_state(low), full_state(high));
}

TEST(Map, AValueWrittenLeftOfAnotherKeepsItsRightOrigin) {
  // Peers write a key's values each after the last, with no right origin, but the format
  // lets a value name one: it loses to the value on its right and is written back with it,
  // as the values of the key come and go around it.
  Doc doc(1);
  Map m = doc.get_map("m").value();
  {
    auto txn = doc.transact().value();
    m.set(txn, "k", Any{1});
  }
  Update left;
  // The update is built by hand, since Map::set would write the value after the last one. Id{1, 0}
  // is the first item of client 1, the value 1 set above, and the new item asks to stand to its
  // left.
  ClientStructs written{.client = 2, .structs = {}};
  ItemRecord item;
  item.id = Id{2, 0};
  item.right_origin = Id{1, 0};
  item.in_map = true;
  AnyContent value;
  value.values.push_back(Any{2});
  item.content = std::move(value);
  written.structs.emplace_back(std::move(item));
  left.clients.push_back(std::move(written));
  ASSERT_TRUE(doc.apply_update(encode_update(left)).has_value());
  // Three more overwrites push further values onto the same key, ending at 5.
  for (int i = 3; i < 6; ++i) {
    auto txn = doc.transact().value();
    m.set(txn, "k", Any{i});
  }
  EXPECT_EQ(json_of(doc).dump(), R"({"k":5})");
  const auto state = decode_update(doc.read()->encode_state_as_update());
  ASSERT_TRUE(state.has_value());
  for (const ClientStructs& client : state->clients) {
    if (client.client != 2) continue;
    // The overwritten value must still be an item with its origins, not a bare collected range,
    // for its place to be written back.
    const auto* read = std::get_if<ItemRecord>(&client.structs[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->right_origin, MaybeId(Id{1, 0}));
    EXPECT_FALSE(read->origin);
  }
  Doc copy(3);
  ASSERT_TRUE(copy.apply_update(doc.read()->encode_state_as_update()).has_value());
  // Equal bytes show that a document loading this state places the item just as the first one did.
  EXPECT_EQ(full_state(copy), full_state(doc));
}

TEST(Map, WritesIntoADeletedNestedMapAreDeletedAtOnce) {
  Doc doc(1);
  Map m = doc.get_map("m").value();
  // The lambda ends its transaction on return, while the Map handle outlives it and is used after
  // the map is deleted.
  Map nested = [&] {
    auto txn = doc.transact().value();
    return m.insert_map(txn, "n", MapPrelim{}.set("x", Any{1}));
  }();
  {
    auto txn = doc.transact().value();
    m.remove(txn, "n");
  }
  {
    auto txn = doc.transact().value();
    EXPECT_EQ(nested.size(txn), 0u);  // its content was collected
    // Writing through the stale handle is allowed and still adds an item, but the value is never
    // visible.
    nested.set(txn, "late", Any{2});
    EXPECT_FALSE(nested.contains(txn, "late"));
  }
  // As Yjs has it: the late write stays a deleted item under the collected map; a peer
  // that receives it stores a collected range, since its parent is gone.
  EXPECT_EQ(test::to_hex(full_state(doc)), "010301002101016d016e01000121000100046c617465010101010003");
  Doc peer(2);
  ASSERT_TRUE(peer.apply_update(full_state(doc)).has_value());
  EXPECT_EQ(json_of(peer).dump(), "{}");
  // The peer's bytes differ from the sender's, yet both describe the same deleted content.
  EXPECT_EQ(test::to_hex(full_state(peer)), "010201002101016d016e0100020101010003");
}

TEST(Map, RootsNamedByAnUpdateCanBeDeclaredLater) {
  Doc doc(1);
  // Asking twice for the same root with the same type succeeds both times.
  ASSERT_TRUE(doc.get_map("m").has_value());
  EXPECT_TRUE(doc.get_map("m").has_value());
  Doc writer(2);
  {
    auto txn = writer.transact().value();
    writer.get_map("fresh").value().set(txn, "k", Any{1});
  }
  ASSERT_TRUE(doc.apply_update(full_state(writer)).has_value());
  // The root arrived with content before this document asked for it; declaring it as a map must
  // expose that content, not start an empty one.
  const auto fresh = doc.get_map("fresh");
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->to_json(doc.read().value()).value().dump(), R"({"k":1})");
}

TEST(Map, FindRootMapNeverCreatesARoot) {
  Doc doc(1);
  // Unlike get_map, this lookup works from a read view and reports a missing root as empty.
  EXPECT_FALSE(find_root_map(doc.read().value(), "meta").has_value());
  Doc writer(2);
  {
    auto txn = writer.transact().value();
    writer.get_map("meta").value().set(txn, "v", Any{2});
  }
  ASSERT_TRUE(doc.apply_update(full_state(writer)).has_value());
  auto read = doc.read().value();
  const auto meta = find_root_map(read, "meta");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->to_json(read).value().dump(), R"({"v":2})");
  // Still empty after an update brought in a different root.
  EXPECT_FALSE(find_root_map(read, "other").has_value());
}

}  // namespace
}  // namespace crdt
