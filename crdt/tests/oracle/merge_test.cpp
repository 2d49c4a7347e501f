// Updates merged without a document must come out of the merge byte for byte as out of
// Yjs's, above all where several updates hold structs at one clock.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "encoding/merge.hpp"
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>

namespace crdt {
namespace {

using test::from_hex;
using test::to_hex;
using Json = nlohmann::json;

// One client's structs from a clock on, written "client:clock" then a struct a word: "gN"
// a collected range, "iN" an item of N characters, "sN" a skip. Sections are separated by
// "|". Items continue their left neighbour, the first of a section hangs off a root.
Update parse(const std::string& text) {
  Update update;
  std::istringstream sections(text);
  for (std::string section; std::getline(sections, section, '|');) {
    std::istringstream words(section);
    std::string head;
    words >> head;
    const auto colon = head.find(':');
    ClientStructs out{std::stoull(head.substr(0, colon)), {}};
    Clock clock = std::stoull(head.substr(colon + 1));
    for (std::string word; words >> word;) {
      const std::uint64_t length = std::stoull(word.substr(1));
      const Id id{out.client, clock};
      if (word[0] == 'g') {
        out.structs.emplace_back(GcRecord{id, length});
      } else if (word[0] == 's') {
        out.structs.emplace_back(SkipRecord{id, length});
      } else {
        ItemRecord item;
        item.id = id;
        if (clock > 0) {
          item.origin = Id{out.client, clock - 1};
        } else {
          item.parent = update.parents.add(CarriedParent{"r", {}, std::nullopt});
        }
        std::u16string text;
        for (std::uint64_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + (clock + i) % 26));
        item.content = StringContent{std::move(text)};
        out.structs.emplace_back(std::move(item));
      }
      clock += length;
    }
    update.clients.push_back(std::move(out));
  }
  return update;
}

void expect_merged_as_in_yjs(test::OraclePeer& oracle, const std::vector<std::string>& inputs) {
  std::vector<Update> updates;
  Json hex = Json::array();
  for (const auto& input : inputs) {
    hex.push_back(to_hex(encode_update(parse(input))));
    updates.push_back(decode_update(from_hex(hex.back().get<std::string>())).value());
  }
  EXPECT_EQ(to_hex(encode_update(merge_updates(std::move(updates)))),
            oracle.call({{"cmd", "merge"}, {"updates", hex}})["update"].get<std::string>())
      << hex.dump();
}

TEST(MergeUpdates, StructsAtOneClockAsYjsKeepsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      {"a collected range, then an item alike", {"5:0 g2", "5:0 i2"}},
      {"an item, then a collected range alike", {"5:0 i2", "5:0 g2"}},
      {"items alike: the first stays", {"5:0 i2", "5:0 i2", "5:0 i2"}},
      {"a longer item behind a collected range", {"5:0 g2", "5:0 i3"}},
      {"a longer item before a collected range", {"5:0 i3", "5:0 g2"}},
      {"a shorter item behind a collected range", {"5:0 g3", "5:0 i2"}},
      {"a shorter item before a collected range", {"5:0 i2", "5:0 g3"}},
      {"three, the range between the items", {"5:0 i2", "5:0 g2", "5:0 i2"}},
      {"three, the item between the ranges", {"5:0 g2", "5:0 i2", "5:0 g2"}},
      {"an earlier client in both reorders the two", {"9:0 i1 | 5:0 g2", "9:0 i1 | 5:0 i2"}},
      {"an earlier client in both, the other way", {"9:0 i1 | 5:0 i2", "9:0 i1 | 5:0 g2"}},
      {"an earlier client, longer in the second", {"9:0 i1 | 5:0 g2", "9:1 i1 | 5:0 i2"}},
      {"an earlier client, longer in the first", {"9:1 i1 | 5:0 g2", "9:0 i1 | 5:0 i2"}},
      {"an earlier client in the first only", {"9:0 i1 | 5:0 g2", "5:0 i2"}},
      {"an earlier client in the second only", {"5:0 g2", "9:0 i1 | 5:0 i2"}},
      {"collected ranges that meet join", {"5:0 g2", "5:2 g3", "5:1 g1 i1"}},
      {"a range joined, then an item at its end", {"5:0 g2 i1", "5:0 g3"}},
      {"a gap between the updates", {"5:0 i1", "5:3 g1 i2"}},
      {"skips in the inputs are gaps", {"5:0 i1 s2 g1", "5:1 g1 s2 i1"}},
  };
  test::OraclePeer oracle;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_merged_as_in_yjs(oracle, c.inputs);
  }
}

// Random updates over a few clients, overlapping each other in every way: collected ranges
// and items of various lengths at the same clocks, gaps, and clients some updates lack.
TEST(MergeUpdates, RandomOverlapsAsInYjs) {
  test::OraclePeer oracle;
  std::mt19937_64 rng(17);
  auto below = [&](std::uint64_t n) { return rng() % n; };
  for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
    std::vector<std::string> inputs(2 + below(3));
    for (auto& input : inputs) {
      for (const ClientId client : {ClientId{1} << 40, ClientId{9}, ClientId{5}, ClientId{3}}) {
        if (below(3) == 0) continue;
        if (!input.empty()) input += " | ";
        input += std::to_string(client) + ":" + std::to_string(below(5));
        const std::uint64_t count = 1 + below(4);
        for (std::uint64_t i = 0; i < count; ++i) {
          const bool skip = i > 0 && i + 1 < count && below(5) == 0;
          input += std::string(" ") + (skip ? 's' : below(2) == 0 ? 'g' : 'i') + std::to_string(1 + below(3));
        }
      }
      if (input.empty()) input = "5:0 g1";
    }
    expect_merged_as_in_yjs(oracle, inputs);
  }
}

}  // namespace
}  // namespace crdt
