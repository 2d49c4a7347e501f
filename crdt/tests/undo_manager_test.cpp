#include <crdt/undo_manager.hpp>

#include <gtest/gtest.h>

#include <crdt/relative_position.hpp>

namespace crdt {
namespace {

const Origin kLocal{"varkel:local"};
const Origin kText{"varkel:local_text"};

// A board-like document: an "entities" map, edited locally under the tracked origins, with
// a clock the test moves.
struct Board {
  Doc doc{1};
  Map entities = doc.get_map("entities").value();
  std::uint64_t now = 1'000;
  UndoManager undo{doc, entities, options()};

  UndoManager::Options options() {
    return UndoManager::Options{{kLocal, kText}, 500, [this] { return now; }};
  }
  void set(const std::string& key, Any value, const Origin& origin = kLocal) {
    auto txn = doc.transact(origin).value();
    entities.set(txn, key, std::move(value));
  }
  nlohmann::json json() { return entities.to_json(doc.read().value()).value(); }
};

TEST(UndoManager, GroupsChangesWithinTheCaptureTimeoutAndSplitsBeyondIt) {
  Board b;
  b.set("a", Any{1});
  b.now += 499;
  b.set("b", Any{2});  // joins the first step
  b.now += 500;
  b.set("c", Any{3});  // a step of its own
  EXPECT_EQ(b.undo.undo_stack().size(), 2U);
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 1}, {"b", 2}}));
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), nlohmann::json::object());
  EXPECT_FALSE(b.undo.can_undo());
  EXPECT_FALSE(b.undo.undo());  // nothing left: reported, nothing changes
  ASSERT_TRUE(b.undo.redo());
  ASSERT_TRUE(b.undo.redo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 1}, {"b", 2}, {"c", 3}}));
  EXPECT_FALSE(b.undo.redo());
}

TEST(UndoManager, StopCapturingStartsANewStep) {
  Board b;
  b.set("a", Any{1});
  b.undo.stop_capturing();
  b.set("b", Any{2});
  EXPECT_EQ(b.undo.undo_stack().size(), 2U);
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 1}}));
}

TEST(UndoManager, IgnoresUntrackedOriginsAndOtherTypes) {
  Board b;
  b.set("a", Any{1}, Origin{"varkel:remote"});
  b.set("b", Any{1}, Origin{});
  {
    auto txn = b.doc.transact(kLocal).value();
    b.doc.get_map("other").value().set(txn, "x", Any{1});
  }
  EXPECT_FALSE(b.undo.can_undo());
}

TEST(UndoManager, LeavesRemoteEditsBetweenLocalOnesAlone) {
  Board b;
  Doc peer(2);
  b.set("mine", Any{1});
  b.now += 1'000;
  const auto from_board = b.doc.read()->encode_state_as_update();
  ASSERT_TRUE(peer.apply_update(from_board).has_value());
  {
    auto txn = peer.transact().value();
    peer.get_map("entities").value().set(txn, "theirs", Any{2});
    peer.get_map("entities").value().set(txn, "mine", Any{5});
  }
  const auto from_peer = peer.read()->encode_state_as_update(b.doc.read()->state_vector());
  ASSERT_TRUE(b.doc.apply_update(from_peer, Origin{"varkel:remote"}).has_value());
  ASSERT_EQ(b.json(), (nlohmann::json{{"mine", 5}, {"theirs", 2}}));
  b.set("later", Any{3});
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"mine", 5}, {"theirs", 2}}));
  // The first step's value was overwritten by the peer: undoing it deletes the local
  // insertion only if it is still current, so the peer's value stays.
  b.undo.undo();
  EXPECT_EQ(b.json(), (nlohmann::json{{"mine", 5}, {"theirs", 2}}));
}

TEST(UndoManager, RestoresOverwrittenAndDeletedMapValues) {
  Board b;
  b.set("a", Any{1});
  b.now += 1'000;
  b.set("a", Any{2});
  b.now += 1'000;
  {
    auto txn = b.doc.transact(kLocal).value();
    b.entities.remove(txn, "a");
  }
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 2}}));
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 1}}));
  ASSERT_TRUE(b.undo.redo());
  ASSERT_TRUE(b.undo.redo());
  EXPECT_EQ(b.json(), nlohmann::json::object());
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 2}}));
}

// A step that set a key to the value it held (a whole record written again) changed nothing
// there: its undo leaves the key alone, so a peer's concurrent change of it that arrives
// after the undo still stands, while the key the step did change goes back.
TEST(UndoManager, LeavesKeysTheStepSetToTheirOwnValue) {
  Board b;
  b.set("x", Any{1}, Origin{"varkel:remote"});
  b.set("fill", Any{"red"}, Origin{"varkel:remote"});
  Doc peer(0);  // ordered before this board: of two concurrent values of a key, the board's would win
  ASSERT_TRUE(peer.apply_update(b.doc.read()->encode_state_as_update()).has_value());
  {
    auto txn = b.doc.transact(kLocal).value();
    b.entities.set(txn, "x", Any{1});
    b.entities.set(txn, "fill", Any{"blue"});
  }
  const auto local = b.doc.read()->encode_state_as_update(peer.read()->state_vector());
  ASSERT_TRUE(peer.apply_update(local).has_value());
  {
    auto txn = peer.transact().value();
    peer.get_map("entities").value().set(txn, "x", Any{5});
  }
  const auto since = b.doc.read()->state_vector();
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"fill", "red"}, {"x", 1}}));
  const auto undone = b.doc.read()->encode_state_as_update(since);
  const auto concurrent = peer.read()->encode_state_as_update(b.doc.read()->state_vector());
  ASSERT_TRUE(b.doc.apply_update(concurrent).has_value());
  ASSERT_TRUE(peer.apply_update(undone).has_value());
  EXPECT_EQ(b.json(), (nlohmann::json{{"fill", "red"}, {"x", 5}}));
  EXPECT_EQ(peer.get_map("entities").value().to_json(peer.read().value()).value(), b.json());
  ASSERT_TRUE(b.undo.redo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"fill", "blue"}, {"x", 5}}));
}

TEST(UndoManager, UndoesMapAndTextChangesOfOneStepTogether) {
  Board b;
  // The entity's text as markup, empty when the entity is gone.
  const auto markup = [&] {
    auto txn = b.doc.read().value();
    const auto entity = b.entities.get_map(txn, "7");
    if (!entity) return std::string();
    return std::get<SharedType>(*entity->get(txn, "text")).as_xml_fragment()->to_string(txn);
  };
  {
    auto txn = b.doc.transact(kLocal).value();
    Map entity = b.entities.insert_map(txn, "7", MapPrelim{}.set("x", Any{1}));
    XmlText line = entity.insert_xml_fragment(txn, "text").insert_text(txn, 0).value();
    ASSERT_TRUE(line.insert(txn, 0, "hello").has_value());
  }
  const std::string created = markup();
  ASSERT_NE(created.find("hello"), std::string::npos);
  b.now += 1'000;
  {
    auto txn = b.doc.transact(kLocal).value();
    b.entities.get_map(txn, "7")->set(txn, "x", Any{2});
  }
  b.now += 100;  // a text edit close behind joins the map change's step
  {
    auto txn = b.doc.transact(kText).value();
    Map entity = b.entities.get_map(txn, "7").value();
    XmlFragment text = *std::get<SharedType>(*entity.get(txn, "text")).as_xml_fragment();
    XmlText line = *std::get<SharedType>(*text.get(txn, 0)).as_xml_text();
    ASSERT_TRUE(line.insert(txn, 5, "!").has_value());
  }
  const nlohmann::json edited = b.json();
  const std::string edited_markup = markup();
  ASSERT_NE(edited_markup.find("hello!"), std::string::npos);
  ASSERT_EQ(b.undo.undo_stack().size(), 2U);
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json()["7"]["x"], 1);
  EXPECT_EQ(markup(), created);
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), nlohmann::json::object());
  ASSERT_TRUE(b.undo.redo());
  EXPECT_EQ(markup(), created);  // the entity and its text are restored as new types
  ASSERT_TRUE(b.undo.redo());
  EXPECT_EQ(b.json(), edited);
  EXPECT_EQ(markup(), edited_markup);
}

TEST(UndoManager, UndoesTextEditsAndPositionsFollowRestoredText) {
  Doc doc(1);
  Text text = doc.get_text("t").value();
  std::uint64_t now = 0;
  UndoManager undo(doc, text, {{kText}, 500, [&] { return now; }});
  {
    auto txn = doc.transact(kText).value();
    ASSERT_TRUE(text.insert(txn, 0, "hello world").has_value());
  }
  now += 1'000;
  // A position inside the text that gets deleted and restored.
  const RelativePosition cursor = relative_position_from_index(doc.read().value(), text, 8);
  {
    auto txn = doc.transact(kText).value();
    ASSERT_TRUE(text.remove_range(txn, 5, 6).has_value());
    ASSERT_TRUE(text.format(txn, 0, 5, {{"bold", Any{true}}}).has_value());
  }
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(text.to_string(doc.read().value()), "hello world");
  EXPECT_EQ(delta_json(text.to_delta(doc.read().value())), (nlohmann::json::array({{{"insert", "hello world"}}})));
  EXPECT_EQ(resolve(doc.read().value(), cursor)->index, 8U);
  ASSERT_TRUE(undo.redo());
  EXPECT_EQ(text.to_string(doc.read().value()), "hello");
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(resolve(doc.read().value(), cursor)->index, 8U);  // follows through two restorations
  ASSERT_TRUE(undo.undo());
  EXPECT_EQ(text.to_string(doc.read().value()), "");
}

TEST(UndoManager, KeepsRestorableContentFromCollection) {
  Board b;
  b.set("a", Any{"value"});
  b.now += 1'000;
  {
    auto txn = b.doc.transact(kLocal).value();
    b.entities.remove(txn, "a");
  }
  // The deletion's commit would collect the value's content had the step not kept it.
  ASSERT_TRUE(b.undo.undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", "value"}}));
  b.undo.clear();
  {
    auto txn = b.doc.transact(kLocal).value();
    b.entities.remove(txn, "a");
  }
  EXPECT_EQ(b.undo.undo_stack().size(), 1U);
}

TEST(UndoManager, ReportsAddedAndUpdatedItemsWithTheItemAnUndoPops) {
  Board b;
  std::vector<std::string> heard;
  b.undo.on_added([&](const StackEvent& event) {
    heard.push_back(event.stack == StackKind::Undo ? "added undo" : "added redo");
    // A step pushed by an undo or redo reverts the popped one and starts with its meta.
    if (event.popped != nullptr) {
      EXPECT_EQ(event.item.meta, event.popped->meta);
    } else {
      event.item.meta = nlohmann::json{{"n", heard.size()}};
    }
  });
  b.undo.on_updated([&](const StackEvent& event) {
    heard.push_back("updated");
    event.item.meta["grown"] = true;
  });
  b.set("a", Any{1});
  b.set("b", Any{1});
  ASSERT_TRUE(b.undo.undo());
  ASSERT_TRUE(b.undo.redo());
  EXPECT_EQ(heard, (std::vector<std::string>{"added undo", "updated", "added redo", "added undo"}));
  const nlohmann::json meta = {{"n", 1}, {"grown", true}};
  ASSERT_EQ(b.undo.undo_stack().size(), 1U);
  EXPECT_EQ(b.undo.undo_stack().back().meta, meta);
}

TEST(UndoManager, StartsFromGivenStacksKeepingOrderMetasAndProtection) {
  Board b;
  int steps = 0;
  b.undo.on_added([&](const StackEvent& event) {
    if (event.popped == nullptr) event.item.meta = nlohmann::json{{"step", ++steps}};
  });
  b.set("a", Any{1});
  b.now += 1'000;
  b.set("b", Any{2});
  b.now += 1'000;
  {
    auto txn = b.doc.transact(kLocal).value();
    b.entities.remove(txn, "a");
  }
  ASSERT_TRUE(b.undo.undo());  // the removal moves to the redo stack
  std::vector<StackItem> undo_stack = b.undo.undo_stack();
  std::vector<StackItem> redo_stack = b.undo.redo_stack();
  b.undo.clear();  // releases what the old stacks protected
  auto rebuilt = std::make_unique<UndoManager>(b.doc, b.entities, b.options(), std::move(undo_stack), std::move(redo_stack));
  ASSERT_EQ(rebuilt->undo_stack().size(), 2U);
  EXPECT_EQ(rebuilt->undo_stack()[0].meta, (nlohmann::json{{"step", 1}}));
  EXPECT_EQ(rebuilt->undo_stack()[1].meta, (nlohmann::json{{"step", 2}}));
  EXPECT_EQ(rebuilt->redo_stack().back().meta, (nlohmann::json{{"step", 3}}));
  ASSERT_TRUE(rebuilt->redo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"b", 2}}));
  // The rebuilt manager protects the value its undo stack restores.
  ASSERT_TRUE(rebuilt->undo());
  EXPECT_EQ(b.json(), (nlohmann::json{{"a", 1}, {"b", 2}}));
  ASSERT_TRUE(rebuilt->undo());
  ASSERT_TRUE(rebuilt->undo());
  EXPECT_EQ(b.json(), nlohmann::json::object());
}

}  // namespace
}  // namespace crdt
