/*
 * Checks how a document guards its transactions, what it reports once they commit, and how updates
 * carry its state to other documents. Updates are taken from a transaction, from the whole state,
 * or against an earlier state vector, and documents are compared by the bytes of their full state.
 * The last tests build updates by hand to reach the limits on pending structs, clients and clocks,
 * where a refused update must leave the document as it was. Most transactions sit in a block of
 * their own, because leaving it commits them and frees the document for the next step.
 */
#include <crdt/doc.hpp>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <crdt/testing/hex.hpp>
#include <crdt/testing/state.hpp>
#include "encoding/update.hpp"

namespace crdt {
namespace {

using test::to_hex;

using test::full_state;

TEST(Transactions, OneWriterOrManyReaders) {
  Doc doc(1);
  EXPECT_TRUE(doc.can_write());
  {
    auto write = doc.transact("a").value();
    EXPECT_FALSE(doc.can_write());
    EXPECT_EQ(doc.transact().error(), Error::TransactionBusy);
    EXPECT_EQ(doc.read().error(), Error::TransactionBusy);
    // The bytes 0, 0 are a valid update with no structs and no deletions, so the error can only
    // come from the open transaction.
    EXPECT_EQ(doc.apply_update(std::vector<std::uint8_t>{0, 0}).error(), Error::TransactionBusy);
    // An explicit commit frees the document even though the transaction object is still in scope.
    write.commit();
    EXPECT_TRUE(doc.can_write());
  }
  {
    // Two readers may be open together, and either is enough to keep a writer out.
    auto first = doc.read().value();
    auto second = doc.read().value();
    EXPECT_FALSE(doc.can_write());
    EXPECT_EQ(doc.transact().error(), Error::TransactionBusy);
  }
  EXPECT_TRUE(doc.can_write());
}

TEST(Transactions, ObserversRunAfterCommitWithOriginAndUpdate) {
  Doc doc(1);
  Map m = doc.get_map("m").value();
  struct Seen {
    std::string origin;
    const void* identity;
    bool local;
    std::vector<std::uint8_t> update;
  };
  std::vector<Seen> seen;
  // The callback copies what it needs into Seen, as the transaction is only lent to it for the
  // call.
  auto subscription = doc.observe_after_transaction([&](const Transaction& txn) {
    EXPECT_TRUE(doc.can_write());  // committed: the document is free again
    seen.push_back(Seen{txn.origin().name() ? *txn.origin().name() : "", txn.origin().identity(),
                        txn.is_local(), txn.encode_update()});
  });
  const int owner = 0;
  {
    auto txn = doc.transact("varkel:local").value();
    m.set(txn, "k", Any{1});
    // Nothing is reported while the transaction is open; the callback runs when the block ends.
    EXPECT_TRUE(seen.empty());
  }
  {
    auto txn = doc.transact(Origin::object(&owner)).value();
    m.remove(txn, "k");
  }
  { auto txn = doc.transact().value(); }  // changes nothing
  Doc peer(2);
  {
    auto txn = peer.transact().value();
    peer.get_map("m").value().set(txn, "p", Any{true});
  }
  // The peer's state arrives as a transaction of its own, which is reported with the given origin
  // and as not local.
  ASSERT_TRUE(doc.apply_update(full_state(peer), "varkel:remote").has_value());

  // Four reports: the set, the removal, the transaction without changes, and the peer's update.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].origin, "varkel:local");
  EXPECT_TRUE(seen[0].local);
  // One struct of client 1 at clock 0: root "m", key "k", the integer 1. The last 00 is an empty
  // delete set.
  EXPECT_EQ(to_hex(seen[0].update), "010101002801016d016b017d0100");
  // An object origin is told by its address, so owner has to outlive the comparison.
  EXPECT_EQ(seen[1].identity, &owner);
  // No structs, then a delete set with one range for client 1: clock 0, length 1.
  EXPECT_EQ(to_hex(seen[1].update), "000101010001");  // only a deletion
  EXPECT_TRUE(seen[2].update.empty());
  EXPECT_EQ(seen[3].origin, "varkel:remote");
  EXPECT_FALSE(seen[3].local);

  // An update of each transaction, applied in order, rebuilds the document.
  Doc copy(3);
  for (const auto& s : seen) {
    // A transaction without changes gives no bytes at all, which is not an encoded update; an
    // encoded empty one would be 0000.
    if (!s.update.empty()) {
      ASSERT_TRUE(copy.apply_update(s.update).has_value());
    }
  }
  EXPECT_EQ(full_state(copy), full_state(doc));

  // Assigning an empty subscription drops the old one, so the write below goes unreported and the
  // count stays at four.
  subscription = Subscription();
  {
    auto txn = doc.transact().value();
    m.set(txn, "after", Any{1});
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST(Transactions, ObserversMayWrite) {
  Doc doc(1);
  Map m = doc.get_map("m").value();
  int runs = 0;
  auto subscription = doc.observe_after_transaction([&](const Transaction&) {
    // The write below commits when the callback returns and so calls the observer again. Without
    // this guard each run would cause another, without end; with it the second run stops and runs
    // ends at 2.
    if (++runs > 1) return;
    auto txn = doc.transact("echo").value();
    m.set(txn, "echo", Any{true});
  });
  {
    auto txn = doc.transact().value();
    m.set(txn, "k", Any{1});
  }
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(m.contains(doc.read().value(), "echo"));
}

TEST(Updates, ADiffOfOneFieldIsSmall) {
  // A client id this large takes five bytes as a variable-length integer, so the size limit below
  // is met with a long id and not just a short one.
  Doc doc(0x7fffffff);
  Map m = doc.get_map("entities").value();
  {
    auto txn = doc.transact().value();
    for (int i = 0; i < 5000; ++i) {
      m.insert_map(txn, std::to_string(i), MapPrelim{}.set("alive", Any{true}).set("x", Any{static_cast<double>(i)}));
    }
  }
  // Taken before the edit, so that the diff against it has to carry only what the edit adds.
  const StateVector before = doc.read()->state_vector();
  std::vector<std::uint8_t> event;
  auto subscription = doc.observe_after_transaction([&](const Transaction& txn) { event = txn.encode_update(); });
  {
    auto txn = doc.transact().value();
    m.get_map(txn, "2500")->set(txn, "x", Any{0.5});
  }
  const auto diff = doc.read()->encode_state_as_update(before);
  std::printf("diff of one field in a map of 5000 entries: %zu bytes (full state %zu bytes)\n", diff.size(),
              full_state(doc).size());
  EXPECT_LT(diff.size(), 64u);
  // The diff computed from the state vector and the update reported by the transaction must be the
  // same bytes.
  EXPECT_EQ(diff, event);

  Doc peer(2);
  ASSERT_TRUE(peer.apply_update(full_state(doc)).has_value());
  ASSERT_TRUE(peer.apply_update(diff).has_value());
  EXPECT_EQ(full_state(peer), full_state(doc));
}

TEST(Updates, OutOfOrderUpdatesWaitThenApplyOnce) {
  Doc writer(5);
  Map m = writer.get_map("m").value();
  std::vector<std::vector<std::uint8_t>> updates;
  auto subscription = writer.observe_after_transaction([&](const Transaction& txn) { updates.push_back(txn.encode_update()); });
  // The clocks show why order matters: the first transaction writes clock 0, the second clocks 1
  // to 3 (k, n and v), the third clock 4 and the fourth clock 5 plus the removal of n.
  for (int i = 0; i < 4; ++i) {
    auto txn = writer.transact().value();
    m.set(txn, "k", Any{static_cast<double>(i)});
    if (i == 1) m.insert_map(txn, "n", MapPrelim{}.set("v", Any{1}));
    if (i == 3) m.remove(txn, "n");
  }
  Doc reader(6);
  // Applies updates 3, 2 and 1 and leaves out 0. Each is accepted but has to wait, so the state
  // vector stays 00, which lists no clients.
  for (std::size_t i = updates.size(); i-- > 1;) {
    ASSERT_TRUE(reader.apply_update(updates[i]).has_value());
    EXPECT_TRUE(reader.read()->has_pending());
    EXPECT_EQ(to_hex(reader.read()->encode_state_vector()), "00");
  }
  // Update 0 fills the gap at clock 0, and everything waiting is applied with it.
  ASSERT_TRUE(reader.apply_update(updates[0]).has_value());
  EXPECT_FALSE(reader.read()->has_pending());
  EXPECT_EQ(full_state(reader), full_state(writer));
  // Updates already held change nothing when they arrive again.
  for (const auto& update : updates) ASSERT_TRUE(reader.apply_update(update).has_value());
  EXPECT_EQ(full_state(reader), full_state(writer));
}

TEST(Updates, PendingContentIsCapped) {
  // A client's structs after a gap wait; beyond the cap they are refused and nothing else
  // changes.
  Update update;
  ClientStructs section{9, {}};
  // Clock 0 is left out, so none of the 200,001 records can be applied and all of them would have
  // to wait.
  for (Clock clock = 1; clock <= 200'001; ++clock) {
    section.structs.emplace_back(std::in_place_type<GcRecord>, Id{9, clock}, 1);
  }
  update.clients.push_back(std::move(section));
  Doc doc(1);
  const auto result = doc.apply_update(encode_update(update));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), Error::TooManyPending);
  EXPECT_FALSE(doc.read()->has_pending());
  EXPECT_EQ(to_hex(full_state(doc)), "0000");
}

TEST(Updates, MoreClientsThanADocumentNumbersAreRefused) {
  // Structs hold their clients' numbers in 20 bits: with the document's own client, 2^20
  // clients more are one too many, refused before anything changes.
  Update update;
  // Makes exactly 2^20 clients, numbered from 101 so that none is the document's own client 1.
  for (ClientId client = 1; client <= ClientId{1} << 20; ++client) {
    ClientStructs section{client + 100, {}};
    section.structs.emplace_back(std::in_place_type<GcRecord>, Id{client + 100, 0}, 1);
    update.clients.push_back(std::move(section));
  }
  Doc doc(1);
  const auto result = doc.apply_update(encode_update(update));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), Error::TooManyClients);
  EXPECT_EQ(to_hex(full_state(doc)), "0000");
  // Cut to clients 101, 102 and 103, the update is accepted by the same document, so the refusal
  // used up none of its room for clients.
  update.clients.resize(3);
  ASSERT_TRUE(doc.apply_update(encode_update(update)).has_value());
  EXPECT_EQ(doc.read()->state_vector().get(103), 1U);
}

TEST(Updates, ClocksUpTo2To31AreHeldAndBeyondAreRefused) {
  // Client 7: a collected range from clock 0, then map "m" key "k" set to 1 right after it.
  struct Case {
    const char* name;
    const char* gc_length;  // var uint
    bool held;
  };
  const Case cases[] = {
      {"the item ends at 2^31", "ffffffff07", true},
      {"the item ends one past 2^31", "8080808008", false},
  };
  for (const auto& c : cases) {
    // One client with two structs, client 7 from clock 0; then the collected range (a 00 and its
    // length), the item, and an empty delete set.
    const std::string hex = std::string("010207") + "00" + "00" + c.gc_length + "2801016d016b017d01" + "00";
    Doc doc(1);
    const auto map = doc.get_map("m");
    const auto result = doc.apply_update(test::from_hex(hex));
    const auto json = map->to_json(*doc.read());
    ASSERT_TRUE(json.has_value());
    if (c.held) {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << message(result.error());
      EXPECT_EQ(*json, nlohmann::json::parse(R"({"k":1})")) << c.name;
      // Written back whole, the collected range as deleted: the clocks and lengths kept at
      // the top of the range.
      const std::string structs = hex.substr(0, hex.size() - 2);
      // The empty delete set, the last two digits, gives way to one range of client 7 from clock 0
      // over the collected length.
      EXPECT_EQ(to_hex(full_state(doc)), structs + "01070100" + c.gc_length) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), Error::ClockBeyondDocument) << c.name;
      // The whole update is refused: neither the item nor the range before it is kept.
      EXPECT_EQ(*json, nlohmann::json::object()) << c.name;
      EXPECT_EQ(to_hex(full_state(doc)), "0000") << c.name;
    }
  }
}

}  // namespace
}  // namespace crdt
