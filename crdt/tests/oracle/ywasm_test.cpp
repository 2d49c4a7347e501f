// Differential tests against a second peer, ywasm (tools/ywasm-oracle): documents that receive
// what Yjs peers emitted, and the boards the benchmark opens, must hold what ywasm holds, byte
// for byte once the orders ywasm picks its own way are made one (the keys of an object value,
// the clients of the delete set and of the state vector) and its known departures from Yjs
// are undone (canonical_value, join, and the cleanups of Receivers::apply). Text typed in the sessions stays in the basic plane:
// where a receiver cuts a surrogate pair, Yjs (and we) hold two U+FFFD and ywasm keeps the
// character whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <crdt/doc.hpp>
#include "encoding/update.hpp"
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <crdt/testing/state.hpp>

namespace crdt {
namespace {

using test::from_hex;
using test::to_hex;
using Json = nlohmann::json;

// The value with every object's keys sorted, 64-bit integers as floats and negative zero as
// zero: ywasm writes an integer that arrived as one, and a negative zero, as a float and as
// zero (Yjs keeps both, and so do we).
Any canonical_value(const Any& value) {
  if (const auto* big = std::get_if<BigInt>(&value.value())) return Any{static_cast<double>(big->value)};
  if (const auto* number = std::get_if<double>(&value.value()); number != nullptr && *number == 0) return Any{0.0};
  if (const auto* array = std::get_if<AnyArray>(&value.value())) {
    AnyArray out;
    for (const Any& element : *array) out.push_back(canonical_value(element));
    return Any{std::move(out)};
  }
  if (const auto* object = std::get_if<AnyObject>(&value.value())) {
    std::vector<AnyMember> members;
    for (const AnyMember& member : object->members()) members.push_back(AnyMember{member.key, canonical_value(member.value)});
    std::ranges::sort(members, {}, &AnyMember::key);
    return Any{AnyObject::from_members(std::move(members))};
  }
  return value;
}

// Appends right to left when it continues it (the next clock, the left's last unit as its
// origin, the same right origin, content that joins): Yjs joins such runs once a transaction
// deleted them, where ywasm may leave them apart.
bool join(StructRecord& left, StructRecord& right) {
  const Id start = record_id(left);
  const Id end{start.client, start.clock + record_length(left)};
  if (record_id(right) != end) return false;
  if (auto* gc = std::get_if<GcRecord>(&left)) {
    const auto* next = std::get_if<GcRecord>(&right);
    if (next != nullptr) gc->length += next->length;
    return next != nullptr;
  }
  auto* l = std::get_if<ItemRecord>(&left);
  auto* r = std::get_if<ItemRecord>(&right);
  return l != nullptr && r != nullptr && r->origin == MaybeId(Id{end.client, end.clock - 1}) &&
         r->right_origin == l->right_origin && merge_content(l->content, r->content);
}

// The update re-encoded with clients from the highest down (the delete set reads into that
// order), runs that continue each other joined and its values made canonical.
std::string canonical(const std::vector<std::uint8_t>& bytes) {
  auto update = decode_update(bytes);
  EXPECT_TRUE(update.has_value());
  if (!update) return {};
  std::ranges::stable_sort(update->clients, std::greater<>{}, &ClientStructs::client);
  for (auto& section : update->clients) {
    StructRecords joined;
    for (StructRecord& record : section.structs) {
      if (joined.empty() || !join(joined.back(), record)) joined.push_back(std::move(record));
    }
    section.structs = std::move(joined);
    for (StructRecord& record : section.structs) {
      auto* item = std::get_if<ItemRecord>(&record);
      auto* any = item == nullptr ? nullptr : std::get_if<AnyContent>(&item->content);
      if (any == nullptr) continue;
      AnyContent sorted;
      for (std::size_t i = 0; i < any->values.size(); ++i) sorted.values.push_back_read(canonical_value(any->values[i]));
      item->content = std::move(sorted);
    }
  }
  return to_hex(encode_update(*update));
}

// A document of ours and one of ywasm that receive the same updates.
class Receivers {
 public:
  explicit Receivers(ClientId client) : ours_(client) {
    ywasm_.call({{"cmd", "new"}, {"doc", 0}, {"client", client}});
  }

  // ywasm does not clean up formatting after a remote transaction as Yjs does: it is sent the
  // cleanups ours made, as the other peers would be.
  void apply(const std::string& update) {
    std::vector<std::string> cleanups;
    {
      const auto subscription = ours_.observe_after_transaction([&](const Transaction& txn) {
        const auto bytes = txn.encode_update();
        if (txn.is_local() && !bytes.empty()) cleanups.push_back(to_hex(bytes));
      });
      ASSERT_TRUE(ours_.apply_update(from_hex(update), "remote").has_value());
    }
    ywasm_.call({{"cmd", "apply"}, {"doc", 0}, {"update", update}});
    for (const auto& cleanup : cleanups) ywasm_.call({{"cmd", "apply"}, {"doc", 0}, {"update", cleanup}});
  }
  void load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty()) << file;
    ASSERT_TRUE(ours_.apply_update(bytes).has_value());
    ywasm_.call({{"cmd", "load"}, {"doc", 0}, {"path", file.string()}});
  }
  void expect_same(const std::string& where) {
    const Json theirs = ywasm_.call({{"cmd", "state"}, {"doc", 0}});
    // Clients in an order of ywasm's own there too.
    EXPECT_EQ(ours_.read()->state_vector(), StateVector::decode(from_hex(theirs["sv"].get<std::string>()))) << where;
    EXPECT_EQ(canonical(test::full_state(ours_)), canonical(from_hex(theirs["update"].get<std::string>()))) << where;
  }

 private:
  Doc ours_;
  test::OraclePeer ywasm_{"peer.mjs", test::ywasm_dir()};
};

// Three Yjs peers set, replace and delete map entries (nested maps among them), each round
// unaware of the others' edits of that round, then take them all.
TEST(Ywasm, MapsEndAsInYwasm) {
  test::OraclePeer yjs;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int doc = 0; doc < 3; ++doc) yjs.call({{"cmd", "new"}, {"doc", doc}, {"client", seed * 8 + doc}});
    Receivers receivers(1000 + seed);
    for (int round = 0; round < 12 && !::testing::Test::HasFailure(); ++round) {
      std::vector<std::vector<std::string>> emitted(3);
      for (int doc = 0; doc < 3; ++doc) {
        emitted[doc] = yjs.call({{"cmd", "edit"}, {"doc", doc}, {"seed", seed * 1000 + round * 3 + doc}, {"transactions", 2}})["updates"]
                           .get<std::vector<std::string>>();
      }
      for (int doc = 0; doc < 3; ++doc) {
        for (const auto& update : emitted[doc]) {
          receivers.apply(update);
          for (int other = 0; other < 3; ++other) {
            if (other != doc) yjs.call({{"cmd", "apply"}, {"doc", other}, {"update", update}});
          }
        }
      }
      receivers.expect_same("round " + std::to_string(round));
    }
  }
}

// Formatted text and XML blocks edited concurrently, every update the peers emitted (their
// formatting cleanups included) received in the order emitted.
TEST(Ywasm, FormattedTextAndXmlEndAsInYwasm) {
  test::OraclePeer yjs;
  for (const char* only : {"text", "xml"}) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(std::string(only) + " seed " + std::to_string(seed));
      const Json clients = {seed * 16 + 1, (ClientId{1} << 40) + seed * 16 + 2, seed * 16 + 3};
      const auto updates = yjs.call({{"cmd", "session"}, {"seed", seed}, {"clients", clients}, {"steps", 60}, {"only", only}, {"basic_plane", true}})["updates"]
                               .get<std::vector<std::string>>();
      Receivers receivers((ClientId{1} << 41) + seed);
      for (std::size_t i = 0; i < updates.size() && !::testing::Test::HasFailure(); ++i) {
        receivers.apply(updates[i]);
        if (i % 8 == 7 || i + 1 == updates.size()) receivers.expect_same("after update " + std::to_string(i));
      }
    }
  }
}

// The benchmark's boards as Yjs wrote them, opened.
TEST(Ywasm, BoardsOpenAsInYwasm) {
  for (const char* script : {"board.mjs", "board_text.mjs", "board_team.mjs"}) {
    SCOPED_TRACE(script);
    const auto file = std::filesystem::path(::testing::TempDir()) / (std::string(script) + ".update");
    const std::string command = "cd '" + test::oracle_dir() + "' && node " + script + " > '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "is node installed and scripts/setup run?";
    Receivers receivers(99);
    receivers.load(file);
    receivers.expect_same(script);
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace crdt
