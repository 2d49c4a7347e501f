#include "encoding/update.hpp"
#include <crdt/update.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <crdt/delete_set.hpp>
#include <crdt/doc.hpp>
#include <crdt/state_vector.hpp>
#include "fixtures.hpp"
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

using test::from_hex;
using test::to_hex;

// A client id no fixture uses.
constexpr ClientId kReader = 0x7fffffff;

std::vector<std::vector<std::uint8_t>> fixture_updates(const test::Fixture& fixture) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& hex : fixture.data["updates"]) out.push_back(from_hex(hex.get<std::string>()));
  out.push_back(from_hex(fixture.data["state"].get<std::string>()));
  for (const auto& diff : fixture.data["diffs"]) out.push_back(from_hex(diff["update"].get<std::string>()));
  return out;
}

// The fixture's roots: maps as JSON, texts as deltas, XML fragments as XML text.
nlohmann::json roots_json(Doc& doc, const nlohmann::json& fixture) {
  auto out = nlohmann::json::object();
  auto txn = doc.read().value();
  for (const auto& name : fixture["maps"]) {
    out[name.get<std::string>()] = doc.get_map(name.get<std::string>()).value().to_json(txn).value();
  }
  for (const auto& name : fixture["texts"]) {
    out[name.get<std::string>()] = delta_json(doc.get_text(name.get<std::string>()).value().to_delta(txn));
  }
  for (const auto& name : fixture["xmls"]) {
    out[name.get<std::string>()] = doc.get_xml_fragment(name.get<std::string>()).value().to_string(txn);
  }
  return out;
}

TEST(UpdateFixtures, ReEncodingReproducesEveryUpdate) {
  for (const auto& fixture : test::load_fixtures()) {
    for (const auto& bytes : fixture_updates(fixture)) {
      const auto update = decode_update(bytes);
      ASSERT_TRUE(update.has_value()) << fixture.name << ": " << message(update.error());
      EXPECT_EQ(to_hex(encode_update(*update)), to_hex(bytes)) << fixture.name;
    }
  }
}

TEST(UpdateFixtures, ApplyingGivesTheOraclesState) {
  for (const auto& fixture : test::load_fixtures()) {
    SCOPED_TRACE(fixture.name);
    Doc doc(kReader);
    for (const auto& hex : fixture.data["updates"]) {
      ASSERT_TRUE(doc.apply_update(from_hex(hex.get<std::string>())).has_value());
    }
    {
      auto txn = doc.read().value();
      EXPECT_EQ(to_hex(txn.encode_state_vector()), fixture.data["state_vector"].get<std::string>());
      EXPECT_EQ(to_hex(txn.encode_state_as_update()), fixture.data["state"].get<std::string>());
      for (const auto& diff : fixture.data["diffs"]) {
        const auto since = from_hex(diff["sv"].get<std::string>());
        EXPECT_EQ(to_hex(txn.encode_state_as_update(std::span(since)).value()), diff["update"].get<std::string>());
      }
    }
    EXPECT_EQ(roots_json(doc, fixture.data), nlohmann::json::parse(fixture.data["json"].get<std::string>()));

    // The full state loads into a fresh document as it stands.
    Doc copy(kReader);
    ASSERT_TRUE(copy.apply_update(from_hex(fixture.data["state"].get<std::string>())).has_value());
    EXPECT_EQ(to_hex(copy.read()->encode_state_as_update()), fixture.data["state"].get<std::string>());
  }
}

TEST(UpdateFixtures, TruncatedUpdatesAreRefused) {
  for (const auto& fixture : test::load_fixtures()) {
    for (const auto& bytes : fixture_updates(fixture)) {
      for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::span<const std::uint8_t> prefix(bytes.data(), size);
        ASSERT_FALSE(validate_update(prefix).has_value()) << fixture.name << " cut at " << size;
        Doc doc(kReader);
        ASSERT_FALSE(doc.apply_update(prefix).has_value());
        EXPECT_EQ(to_hex(doc.read()->encode_state_as_update()), "0000");
      }
    }
  }
}

TEST(UpdateFixtures, GarbledUpdatesGiveErrorsOrApplyCleanly) {
  std::mt19937 random(20240601);
  for (const auto& fixture : test::load_fixtures()) {
    for (const auto& bytes : fixture_updates(fixture)) {
      for (int round = 0; round < 200; ++round) {
        auto garbled = bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
          garbled[random() % garbled.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
        Doc doc(kReader);
        if (!doc.apply_update(garbled).has_value()) continue;
        // Whatever was accepted is a document that encodes, reloads and reads.
        const auto state = doc.read()->encode_state_as_update();
        ASSERT_TRUE(validate_update(state).has_value()) << fixture.name;
        Doc copy(kReader);
        ASSERT_TRUE(copy.apply_update(state).has_value());
        (void)copy.get_map("m").value().to_json(copy.read().value());
      }
    }
  }
}

TEST(UpdateDecoding, StructuralErrors) {
  struct Case {
    const char* name;
    const char* hex;
    Error error;
  };
  const Case cases[] = {
      // One client (7) with one item under root "m", key "k", holding plain content.
      {"unknown content", "010107002b01016d016b00", Error::UnknownContent},
      {"empty plain content", "010107002801016d016b0000", Error::EmptyStruct},
      {"unknown type kind", "010107002701016d016b0700", Error::UnknownTypeRef},
      {"origin ahead of itself", "0101070588070700017d0100", Error::InvalidReference},
      {"clock past 2^53", "010107ffffffffffffff0f0001" "00", Error::ClockOverflow},
      {"invalid JSON content", "010107002201016d016b01027b7b00", Error::InvalidJson},
      {"bytes after the end", "000000", Error::TrailingBytes},
      {"struct count beyond input", "01ff07", Error::UnexpectedEnd},
  };
  for (const auto& c : cases) {
    const auto result = decode_update(from_hex(c.hex));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name << ": " << message(result.error());
  }
}

// The items that carry a root's name in one update, naming roots by turns: each keeps its own
// root through decoding, re-encoding and loading, also where a key's text is a root's name.
TEST(UpdateDecoding, ItemsNamingRootsByTurns) {
  Doc writer(7);
  {
    auto txn = writer.transact().value();
    writer.get_map("a").value().set(txn, "b", Any{1});
    writer.get_map("b").value().set(txn, "a", Any{2});
    writer.get_map("a").value().set(txn, "c", Any{3});
    writer.get_map("b").value().set(txn, "b", Any{4});
  }
  const auto bytes = writer.read().value().encode_state_as_update();
  const auto update = decode_update(bytes);
  ASSERT_TRUE(update.has_value()) << message(update.error());
  EXPECT_EQ(to_hex(encode_update(*update)), to_hex(bytes));

  Doc reader(kReader);
  ASSERT_TRUE(reader.apply_update(bytes).has_value());
  auto txn = reader.read().value();
  EXPECT_EQ(reader.get_map("a").value().to_json(txn).value(), nlohmann::json::parse(R"({"b":1,"c":3})"));
  EXPECT_EQ(reader.get_map("b").value().to_json(txn).value(), nlohmann::json::parse(R"({"a":2,"b":4})"));
  EXPECT_EQ(to_hex(txn.encode_state_as_update()), to_hex(bytes));
}

// A formatting mark's value is JSON text: the common forms (a keyword, a string with nothing
// escaped) are settled without a parse, and what only looks like them must still be refused.
TEST(UpdateDecoding, FormattingValuesAreJson) {
  struct Case {
    std::string value;
    bool valid;
  };
  const Case cases[] = {
      {"true", true},          {"null", true},           {"false", true},      {R"("")", true},
      {R"("#ff0000")", true},  {R"("a\"b")", true},     {R"({"href":"x"})", true},
      {"2.5", true},           {R"("a"b")", false},      {"\"a\x01" "b\"", false}, {"tru", false},
      {"true ", true},         {R"("x)", false},         {R"(")", false},      {"", false},
  };
  for (const auto& c : cases) {
    // Client 7, one mark "bold" at the start of the root text "t", no deletions.
    lib0::Encoder encoder;
    for (const std::uint8_t byte : {1, 1, 7, 0, 6, 1}) encoder.write_u8(byte);
    encoder.write_string("t");
    encoder.write_string("bold");
    encoder.write_string(c.value);
    encoder.write_u8(0);
    const auto result = decode_update(encoder.bytes());
    EXPECT_EQ(result.has_value(), c.valid) << c.value;
    if (!c.valid && !result) {
      EXPECT_EQ(result.error(), Error::InvalidJson) << c.value;
    }
  }
}

TEST(StateVectorDecoding, ClientsInAnyOrderAndRepeated) {
  struct Case {
    const char* name;
    const char* hex;
    const char* written;  // as encoded again, clients descending
  };
  const Case cases[] = {
      {"ascending clients", "03010a020b030c", "03030c020b010a"},
      // Of two clocks for one client the later counts.
      {"a repeated client", "03020501070209", "0202090107"},
      {"none", "00", "00"},
  };
  for (const auto& c : cases) {
    const auto decoded = StateVector::decode(from_hex(c.hex));
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(to_hex(decoded->encode()), c.written) << c.name;
  }
  EXPECT_EQ(StateVector::decode(from_hex("020105")).error(), Error::UnexpectedEnd);
  EXPECT_EQ(StateVector::decode(from_hex("01010500")).error(), Error::TrailingBytes);
}

// A client's delete ranges are looked up from where the one before ended: ranges in clock
// order with gaps short and long, and the same ranges in any order, delete what they name.
TEST(UpdateDecoding, DeleteRangesInAnyOrder) {
  Doc writer(1);
  Text written = writer.get_text("text").value();
  constexpr std::size_t kLetters = 60;
  {
    auto txn = writer.transact().value();
    // Each letter typed before the last is an item of its own.
    for (std::size_t i = 0; i < kLetters; ++i) {
      ASSERT_TRUE(written.insert(txn, 0, std::string(1, static_cast<char>('!' + i))));
    }
  }
  auto structs = writer.read().value().encode_state_as_update();
  ASSERT_EQ(structs.back(), 0);  // no deletions yet
  structs.pop_back();
  const std::vector<DeleteRange> in_order = {{0, 1}, {2, 3}, {6, 1}, {20, 2}, {23, 1}, {45, 10}, {59, 1}};
  std::vector<DeleteRange> shuffled = in_order;
  std::ranges::reverse(shuffled);
  std::swap(shuffled[1], shuffled[4]);
  std::string expected;
  for (std::size_t i = kLetters; i-- > 0;) {
    const bool deleted =
        std::ranges::any_of(in_order, [&](const DeleteRange& r) { return i >= r.clock && i < r.clock + r.length; });
    if (!deleted) expected += static_cast<char>('!' + i);
  }
  for (const auto& ranges : {in_order, shuffled}) {
    DeleteSet deletions;
    for (const auto& range : ranges) deletions.add(1, range.clock, range.length);
    lib0::Encoder encoder;
    deletions.write(encoder);
    auto update = structs;
    update.insert(update.end(), encoder.bytes().begin(), encoder.bytes().end());
    Doc reader(kReader);
    ASSERT_TRUE(reader.apply_update(update));
    EXPECT_EQ(reader.get_text("text").value().to_string(reader.read().value()), expected);
  }
}

}  // namespace
}  // namespace crdt
