// Opening a document in one update places its structs as they arrive, in the order the
// peers write them. The same document received client by client, lowest first, makes most
// structs wait for others and be tried again in later transactions. Both must end in the
// same document, byte for byte, and stay one as later edits arrive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <algorithm>
#include <ranges>
#include <string>
#include <vector>

#include <crdt/doc.hpp>
#include <crdt/testing/oracle_peer.hpp>

namespace crdt {
namespace {

Bytes state_of(const Doc& doc) { return doc.read()->encode_state_as_update(); }

// Where two encodings first differ (the shorter one's end when one begins the other), or
// none: a board's encoding is megabytes, too long to print whole.
std::optional<std::size_t> first_difference(const Bytes& a, const Bytes& b) {
  const auto [at, _] = std::ranges::mismatch(a, b);
  if (at == a.end() && a.size() == b.size()) return std::nullopt;
  return static_cast<std::size_t>(at - a.begin());
}

// A board as a script of tools/yjs-oracle writes it.
Bytes board_document(const char* script) {
  // A name of its own: other tests write these boards beside it at the same time.
  const auto file = std::filesystem::path(::testing::TempDir()) / ("load-order-" + std::string(script) + ".update");
  const std::string command = "cd '" + test::oracle_dir() + "' && node " + script + " > '" + file.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "is node installed and scripts/setup run?";
  std::ifstream in(file, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(file);
  return bytes;
}

// Two users edit one text at once, merging every few edits: insertions that conflict.
Bytes conflicts_document() {
  Doc a(1);
  Doc b(2);
  Doc* docs[] = {&a, &b};
  std::uint32_t random = 2463534242U;
  const auto below = [&](std::uint64_t n) {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random % n;
  };
  for (int round = 0; round < 30; ++round) {
    for (Doc* doc : docs) {
      Text text = doc->get_text("text").value();
      for (int edit = 0; edit < 30; ++edit) {
        auto txn = doc->transact().value();
        const std::uint64_t length = text.length(txn);
        if (length > 0 && below(3) == 0) {
          EXPECT_TRUE(text.remove_range(txn, below(length), 1 + below(2) % length).has_value());
        } else {
          EXPECT_TRUE(text.insert(txn, below(length + 1), std::string(1 + below(3), static_cast<char>('a' + below(26)))).has_value());
        }
      }
    }
    const auto to_b = a.read()->encode_state_as_update(b.read()->state_vector());
    const auto to_a = b.read()->encode_state_as_update(a.read()->state_vector());
    EXPECT_TRUE(b.apply_update(to_b).has_value());
    EXPECT_TRUE(a.apply_update(to_a).has_value());
  }
  EXPECT_EQ(state_of(a), state_of(b));
  return state_of(a);
}

// The document's structs client by client from the lowest id, each piece with the whole
// delete set: the reverse of the order the peers write, so that structs wait on others.
void receive_by_client(const Doc& whole, Doc& into) {
  const StateVector all = whole.read()->state_vector();
  for (const auto& [client, clock] : std::views::reverse(all.clocks())) {
    StateVector::Clocks others = all.clocks();
    others.erase(client);
    const auto piece = whole.read()->encode_state_as_update(StateVector(std::move(others)));
    ASSERT_TRUE(into.apply_update(piece).has_value()) << "client " << client;
  }
}

// An edit made on a copy of the document: a map key set and one removed, text typed in
// the middle of a text and some deleted.
Bytes later_edit(const Bytes& document) {
  Doc later(7);
  EXPECT_TRUE(later.apply_update(document).has_value());
  const StateVector before = later.read()->state_vector();
  Map entities = later.get_map("entities").value();
  Text text = later.get_text("text").value();
  {
    auto txn = later.transact().value();
    entities.set(txn, "later", Any{"added"});
    const auto keys = entities.entries(txn);
    if (!keys.empty()) entities.remove(txn, keys[keys.size() / 2].first);
    const std::uint64_t length = text.length(txn);
    EXPECT_TRUE(text.insert(txn, length / 2, "typed later").has_value());
    if (length > 10) {
      EXPECT_TRUE(text.remove_range(txn, length / 3, 5).has_value());
    }
  }
  return later.read()->encode_state_as_update(before);
}

TEST(LoadOrder, OneUpdateAndClientByClientEndInTheSameDocument) {
  struct Case {
    const char* name;
    Bytes document;
  };
  // board.mjs is one client's, which has nothing to wait for.
  const Case cases[] = {
      {"conflicts", conflicts_document()},
      {"board_text.mjs", board_document("board_text.mjs")},
      {"board_team.mjs", board_document("board_team.mjs")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.document.empty());
    Doc placed(99);
    ASSERT_TRUE(placed.apply_update(c.document).has_value());
    ASSERT_GT(placed.read()->state_vector().clocks().size(), 1U);
    Doc waited(99);
    receive_by_client(placed, waited);
    EXPECT_EQ(first_difference(state_of(waited), state_of(placed)), std::nullopt);

    const Bytes edit = later_edit(c.document);
    ASSERT_TRUE(placed.apply_update(edit).has_value());
    ASSERT_TRUE(waited.apply_update(edit).has_value());
    EXPECT_EQ(first_difference(state_of(waited), state_of(placed)), std::nullopt);
  }
}

}  // namespace
}  // namespace crdt
