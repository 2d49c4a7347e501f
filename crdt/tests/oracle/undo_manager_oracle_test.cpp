// Scripted undo sessions run here and in the Yjs oracle end in the same document.
#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <crdt/undo_manager.hpp>

namespace crdt {
namespace {

using Json = nlohmann::json;
using test::to_hex;

// Runs the script as undo.mjs of the oracle does.
Json run(const Json& script) {
  // The script names the client, so ids here and in the oracle come from the same client and the
  // two updates can be compared byte for byte.
  Doc doc(script["client"].get<ClientId>());
  Map map = doc.get_map("m").value();
  Text text = doc.get_text("t").value();
  // The time the undo manager reads through the lambda below. It moves only on a tick step, so
  // edits with no tick between them carry the same time, and grouping does not depend on how fast
  // the test runs.
  std::uint64_t now = 1000;
  const Origin local{"local"};
  // Transactions with the origin "local" are the tracked ones, and the scope is the map for "m"
  // and the text for anything else.
  UndoManager undo(doc, script["scope"] == "m" ? SharedType(map) : SharedType(text),
                   {{local}, script["timeout"].get<std::uint64_t>(), [&] { return now; }});
  // Makes a remote edit on a throwaway peer that first takes the document's whole state. The peer
  // is client 1000 each time, so that state matters: it carries the peer's earlier edits, and a
  // new one continues their clock instead of using an id twice.
  const auto remote = [&](auto&& edit) {
    Doc peer(1000);
    const auto state = doc.read()->encode_state_as_update();
    EXPECT_TRUE(peer.apply_update(state).has_value());
    {
      auto txn = peer.transact().value();
      edit(txn, peer);
    }
    // The edit's transaction has closed by now, so the diff holds it. The origin "remote" is not a
    // tracked one, which keeps the edit from becoming an undo step.
    const auto diff = peer.read()->encode_state_as_update(doc.read()->state_vector());
    EXPECT_TRUE(doc.apply_update(diff, Origin{"remote"}).has_value());
  };
  Json results = Json::array();
  for (const Json& step : script["steps"]) {
    const std::string op = step["op"];
    if (op == "undo") {
      results.push_back(undo.undo());
    } else if (op == "redo") {
      results.push_back(undo.redo());
    } else if (op == "stop") {
      undo.stop_capturing();
    } else if (op == "tick") {
      now += step["ms"].get<std::uint64_t>();
    } else if (op == "remote_set") {
      remote([&](Transaction& txn, Doc& peer) { peer.get_map("m")->set(txn, step["key"], Any{step["value"].get<int>()}); });
    } else if (op == "remote_insert") {
      remote([&](Transaction& txn, Doc& peer) { (void)peer.get_text("t")->insert(txn, step["index"], step["text"].get<std::string>()); });
    } else {
      // Each remaining kind of step is one local transaction, committed at the end of this branch.
      // A name that none of the checks below matches leaves it empty.
      auto txn = doc.transact(local).value();
      if (op == "set") map.set(txn, step["key"], Any{step["value"].get<int>()});
      if (op == "delete") map.remove(txn, step["key"].get<std::string>());
      if (op == "nest") {
        MapPrelim prelim;
        for (const auto& [key, value] : step["entries"].items()) prelim.set(key, Any{value.get<int>()});
        map.insert_map(txn, step["key"], prelim);
      }
      // The nested map is looked up at each step because undoing its deletion can put a new map
      // under the key. The parent must hold a map at this point, as the result is used unchecked.
      if (op == "nested_set") map.get_map(txn, step["parent"].get<std::string>())->set(txn, step["key"], Any{step["value"].get<int>()});
      if (op == "insert") {
        EXPECT_TRUE(text.insert(txn, step["index"], step["text"].get<std::string>()).has_value());
      }
      if (op == "remove") {
        EXPECT_TRUE(text.remove_range(txn, step["index"], step["length"]).has_value());
      }
      if (op == "format") {
        const Attributes attrs{{"bold", Any{step["attrs"]["bold"].get<bool>()}}};
        EXPECT_TRUE(text.format(txn, step["index"], step["length"], attrs).has_value());
      }
    }
  }
  auto txn = doc.read().value();
  return Json{{"results", results},
              {"json", {{"m", map.to_json(txn).value()}, {"t", delta_json(text.to_delta(txn))}}},
              {"update", to_hex(txn.encode_state_as_update())}};
}

Json steps(std::initializer_list<Json> list) { return Json(list); }

TEST(UndoManagerOracle, ScriptedSessionsEndInTheSameDocument) {
  test::OraclePeer oracle("undo.mjs");
  const Json set_a1 = {{"op", "set"}, {"key", "a"}, {"value", 1}};
  const Json set_a2 = {{"op", "set"}, {"key", "a"}, {"value", 2}};
  const Json set_b = {{"op", "set"}, {"key", "b"}, {"value", 3}};
  const Json del_a = {{"op", "delete"}, {"key", "a"}};
  // 600 ms is past the timeout of 500 the scripts run with, so the next edit starts a new undo
  // step. The 100 ms of small_tick lets it join the step before.
  const Json tick = {{"op", "tick"}, {"ms", 600}};
  const Json small_tick = {{"op", "tick"}, {"ms", 100}};
  const Json undo = {{"op", "undo"}};
  const Json redo = {{"op", "redo"}};
  const Json stop = {{"op", "stop"}};
  const auto insert = [](int index, const char* s) { return Json{{"op", "insert"}, {"index", index}, {"text", s}}; };
  const auto remove = [](int index, int length) { return Json{{"op", "remove"}, {"index", index}, {"length", length}}; };
  const Json bold = {{"op", "format"}, {"index", 1}, {"length", 3}, {"attrs", {{"bold", true}}}};
  const Json remote_b = {{"op", "remote_set"}, {"key", "b"}, {"value", 9}};
  const Json remote_a = {{"op", "remote_set"}, {"key", "a"}, {"value", 9}};
  const Json remote_text = {{"op", "remote_insert"}, {"index", 2}, {"text", "XY"}};
  const Json nest = {{"op", "nest"}, {"key", "e"}, {"entries", {{"x", 1}, {"y", 2}}}};
  const Json nested_x = {{"op", "nested_set"}, {"parent", "e"}, {"key", "x"}, {"value", 5}};
  const Json del_e = {{"op", "delete"}, {"key", "e"}};
  // Each script pairs the undo scope with its steps. In the third, gaps of 100 ms make the three
  // sets one step, so a single undo takes them all back. In the sixth, set_a2 falls between an
  // undo and a redo, to see what becomes of the waiting redo. In the eleventh, "abcdef" becomes
  // "abXYcdef" remotely, and the removal leaves "af", so the undo has another client's deleted
  // text to deal with. The last makes three steps and asks for four undos.
  const std::vector<std::pair<const char*, Json>> scripts = {
      {"m", steps({nest, tick, nested_x, tick, del_e, undo, undo, redo, redo, undo, undo, undo, redo})},
      {"m", steps({nest, tick, del_e, remote_b, undo, redo, undo})},
      {"m", steps({set_a1, small_tick, set_b, small_tick, set_a2, undo, redo})},
      {"m", steps({set_a1, tick, set_a2, tick, del_a, undo, undo, undo, redo, redo, redo})},
      {"m", steps({set_a1, tick, set_a2, undo, redo, undo})},
      {"m", steps({set_a1, stop, set_b, undo, set_a2, redo, undo, undo})},
      {"m", steps({set_a1, tick, remote_b, set_b, undo, undo, redo})},
      {"m", steps({set_a1, tick, remote_a, undo, redo})},
      {"t", steps({insert(0, "hello"), small_tick, insert(5, " world"), undo, redo})},
      {"t", steps({insert(0, "hello world"), tick, remove(2, 5), tick, bold, undo, undo, redo, redo, undo})},
      {"t", steps({insert(0, "abcdef"), tick, remote_text, remove(1, 6), undo, redo, undo})},
      {"t", steps({insert(0, "abc"), tick, insert(1, "12"), tick, remove(0, 3), undo, undo, undo, undo, redo, redo})},
  };
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const Json script = {{"client", 1}, {"scope", scripts[i].first}, {"timeout", 500}, {"steps", scripts[i].second}};
    SCOPED_TRACE(script.dump());
    const Json expected = oracle.call(script);
    const Json actual = run(script);
    EXPECT_EQ(actual["results"], expected["results"]);
    EXPECT_EQ(actual["json"], expected["json"]);
    // Stricter than the JSON: the bytes also cover item ids and deletions, so a document that only
    // looks the same fails here.
    EXPECT_EQ(actual["update"], expected["update"]);
  }
}

// Where this manager parts from the oracle on purpose: a step that set a key to the value it
// already held is undone without writing that value again (the write would change nothing
// here and could override a concurrent change not yet arrived). The document ends the same;
// the update lacks the write.
TEST(UndoManagerOracle, AKeySetToItsOwnValueIsLeftAloneWhereTheOracleWritesItAgain) {
  test::OraclePeer oracle("undo.mjs");
  // The nest and the first nested_set are 100 ms apart and form one step; the delete, 600 ms
  // later, is a second. The first undo brings the element back with x at 5, so the nested_set
  // after it writes the value already there.
  const Json steps = Json::array({
      {{"op", "nest"}, {"key", "e"}, {"entries", {{"x", 1}, {"y", 2}}}},
      {{"op", "tick"}, {"ms", 100}},
      {{"op", "nested_set"}, {"parent", "e"}, {"key", "x"}, {"value", 5}},
      {{"op", "tick"}, {"ms", 600}},
      {{"op", "delete"}, {"key", "e"}},
      {{"op", "undo"}},
      {{"op", "nested_set"}, {"parent", "e"}, {"key", "x"}, {"value", 5}},  // x holds 5 already
      {{"op", "undo"}},
      {{"op", "undo"}},
      {{"op", "redo"}},
  });
  const Json script = {{"client", 1}, {"scope", "m"}, {"timeout", 500}, {"steps", steps}};
  const Json expected = oracle.call(script);
  const Json actual = run(script);
  // The oracle counts that repeated write as a step: its undos take back the delete, the write and
  // the creation, and the redo has something to bring back.
  EXPECT_EQ(expected["results"], Json::array({true, true, true, true}));
  // Here the step changes nothing, so the second undo passes over it to the element's
  // creation, and the third finds nothing left.
  EXPECT_EQ(actual["results"], Json::array({true, true, false, true}));
  EXPECT_EQ(actual["json"], expected["json"]);
  // The difference is asserted on purpose: if this manager began to write the value again, the
  // updates would match and this line would fail.
  EXPECT_NE(actual["update"], expected["update"]);
}

}  // namespace
}  // namespace crdt
