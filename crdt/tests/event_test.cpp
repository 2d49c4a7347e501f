/*
 * Checks which events a deep observer gets, in what order, and with which paths, kinds and keys.
 * Each test builds nested types before it subscribes, changes them, and compares what the callback
 * recorded with a fixed list. The callback runs once for each transaction that changes something
 * inside the observed type and receives all its events together.
 */
#include <crdt/event.hpp>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

// The parts of an event that are compared, copied out during the callback; the defaulted
// comparison lets whole lists be checked at once.
struct Seen {
  std::vector<PathSegment> path;
  std::optional<wire::TypeRef> kind;
  std::vector<std::string> keys;
  bool operator==(const Seen&) const = default;
};

using P = std::vector<PathSegment>;

// Yjs reports these events, in this order, for the same edits of a text component nested
// as the board nests it.
TEST(DeepObserver, PathsKindsAndKeysMatchYjs) {
  Doc doc(1);
  Map entities = doc.get_map("entities").value();
  // Optionals, because the types are made inside the first transaction and used again in later
  // ones.
  std::optional<XmlFragment> fragment;
  std::optional<XmlText> text;
  std::optional<Map> entity;
  std::optional<Map> instance;
  {
    auto txn = doc.transact().value();
    entity = entities.insert_map(txn, "7");
    Map components = entity->insert_map(txn, "components");
    instance = components.insert_map(txn, "text.content");
    fragment = instance->insert_xml_fragment(txn, "content");
    ASSERT_TRUE(fragment->insert_element(txn, 0, "block").has_value());
    XmlElement second = fragment->insert_element(txn, 1, "block").value();
    text = second.insert_text(txn, 0).value();
  }
  // One inner list for each call of the callback. The nested types were built before the
  // subscription, so building them is not heard.
  std::vector<std::vector<Seen>> heard;
  auto subscription = doc.observe_deep(entities, [&](const std::vector<Event>& events, const Transaction&) {
    std::vector<Seen> seen;
    for (const auto& event : events) seen.push_back(Seen{event.path, event.target.kind(), event.keys_changed});
    heard.push_back(std::move(seen));
  });
  {
    auto txn = doc.transact().value();
    // The edits go in a mixed order, deepest first, so that the order of the events can't simply
    // follow the order of the edits.
    ASSERT_TRUE(text->insert(txn, 0, "hi").has_value());
    entity->set(txn, "alive", Any{false});
    ASSERT_TRUE(fragment->insert_element(txn, 2, "block").has_value());
    instance->set(txn, "mode", Any{"x"});
    instance->set(txn, "a", Any{1});
    std::get<SharedType>(*fragment->get(txn, 1)).as_xml_element()->set_attribute(txn, "kind", "bullet");
  }
  {
    auto txn = doc.transact().value();
    entities.set(txn, "8", Any{1});
  }
  using K = std::vector<std::string>;
  using wire::TypeRef;
  ASSERT_EQ(heard.size(), 2u);
  // Events run from the shallowest type to the deepest, with paths of 1, 3, 4, 5 and 6 segments.
  // The two sets on one map share an event whose keys stand in the order set, "mode" before "a".
  // Changes to children or text list no keys. In the last paths 1u is the second block in the
  // fragment and 0u the text within it.
  EXPECT_EQ(heard[0], (std::vector<Seen>{
                          {P{"7"}, TypeRef::Map, K{"alive"}},
                          {P{"7", "components", "text.content"}, TypeRef::Map, K{"mode", "a"}},
                          {P{"7", "components", "text.content", "content"}, TypeRef::XmlFragment, K{}},
                          {P{"7", "components", "text.content", "content", 1u}, TypeRef::XmlElement, K{"kind"}},
                          {P{"7", "components", "text.content", "content", 1u, 0u}, TypeRef::XmlText, K{}},
                      }));
  // Paths start at the observed type, so a change to entities itself has an empty path.
  EXPECT_EQ(heard[1], (std::vector<Seen>{{P{}, TypeRef::Map, K{"8"}}}));
  // Fourteen structs of client 1 in the order of the edits, from the map under "7" to the key "8";
  // the final 00 is an empty delete set.
  EXPECT_EQ(test::to_hex(doc.read()->encode_state_as_update()),
            "010e0100270108656e746974696573013701270001000a636f6d706f6e656e747301270001010c746578742e636f6e74656e7401"
            "2700010207636f6e74656e7404070001030305626c6f636b8701040305626c6f636b0700010506040001060268692800010005616c"
            "69766501798701050305626c6f636b28000102046d6f646501770178280001020161017d0128000105046b696e6401770662756c6c"
            "6574280108656e7469746965730138017d0100");

  // Dropping the subscription ends the observation; types created in a transaction are
  // not reported by it, and nor are changes outside the observed type.
  {
    auto txn = doc.transact().value();
    doc.get_map("other").value().set(txn, "k", Any{1});
  }
  // The write to the root "other" lies outside entities, so the callback was not called.
  EXPECT_EQ(heard.size(), 2u);
  subscription = Subscription();
  {
    auto txn = doc.transact().value();
    entities.set(txn, "9", Any{1});
  }
  EXPECT_EQ(heard.size(), 2u);
}

// A remote update reports the types it changed that the receiver already had.
TEST(DeepObserver, RemoteUpdatesReportWhatExistedBefore) {
  Doc a(1);
  Doc b(2);
  Map root = a.get_map("m").value();
  {
    auto txn = a.transact().value();
    root.insert_map(txn, "k");
  }
  // Gives b the map under "k" before it subscribes, so that the second update finds it already
  // there.
  ASSERT_TRUE(b.apply_update(a.read()->encode_state_as_update()).has_value());
  {
    auto txn = a.transact().value();
    Map k = std::get<SharedType>(*root.get(txn, "k")).as_map().value();
    k.insert_map(txn, "fresh").set(txn, "inside", Any{1});
  }
  std::vector<P> paths;
  auto subscription = b.observe_deep(b.get_map("m").value(), [&](const std::vector<Event>& events, const Transaction&) {
    for (const auto& event : events) paths.push_back(event.path);
  });
  // This is the whole state of a again, including the "k" that b holds. Only "k" is reported: the
  // root gains nothing new, and "fresh" arrives in this very update, so the key set inside it
  // makes no event of its own.
  ASSERT_TRUE(b.apply_update(a.read()->encode_state_as_update()).has_value());
  EXPECT_EQ(paths, (std::vector<P>{P{"k"}}));
}

}  // namespace
}  // namespace crdt
