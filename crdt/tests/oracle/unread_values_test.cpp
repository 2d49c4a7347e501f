// Values the document keeps unread: one nested deeper than kMaxAnyDepth, which Yjs writes and
// reads, and a string that is not UTF-8, which Yjs never writes (a lone surrogate goes out as
// U+FFFD) and refuses to read, so that the test garbles one byte of a string Yjs wrote. The
// document reads everything else and writes both back as they came.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <crdt/doc.hpp>
#include <crdt/map.hpp>
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <crdt/testing/unread_values.hpp>

namespace crdt {
namespace {

using test::from_hex;
using test::nested;
using test::to_hex;
using Json = nlohmann::json;

const Any& plain(const std::optional<Value>& value) { return std::get<Any>(value.value()); }

// The update applied to a fresh document: its plain values read, the unread one's reason,
// and the document written back.
struct Applied {
  Json deep;
  Json plain;
  std::optional<Error> deeper;
  std::optional<Error> text;
  std::vector<std::uint8_t> written;
};

std::optional<Error> reason(const Any& value) {
  const auto* unread = value.get_if<UnreadableAny>();
  return unread == nullptr ? std::nullopt : std::optional<Error>(unread->reason);
}

Applied apply(const std::vector<std::uint8_t>& update) {
  Doc doc(1);
  EXPECT_TRUE(doc.apply_update(update).has_value());
  const Map map = doc.get_map("m").value();
  const auto txn = doc.read().value();
  return Applied{to_json(plain(map.get(txn, "deep"))), to_json(plain(map.get(txn, "plain"))),
                 reason(plain(map.get(txn, "deeper"))), reason(plain(map.get(txn, "text"))),
                 txn.encode_state_as_update()};
}

TEST(UnreadValues, KeptAsWrittenWhileTheRestIsRead) {
  test::OraclePeer oracle("layout.mjs");
  const Json layout{{"m", {{"$map", {{"deep", nested(kMaxAnyDepth)},
                                     {"deeper", nested(kMaxAnyDepth + 1)},
                                     {"text", std::string(test::kGarbledMarker)},
                                     {"plain", 5}}}}}};
  auto update = from_hex(oracle.call({{"cmd", "write"}, {"layout", layout}})["update"].get<std::string>());

  const Applied sound = apply(update);
  EXPECT_EQ(sound.deep, nested(kMaxAnyDepth));
  EXPECT_EQ(sound.plain, 5);
  EXPECT_EQ(sound.deeper, Error::NestingTooDeep);
  EXPECT_EQ(sound.text, std::nullopt);
  EXPECT_EQ(to_hex(sound.written), to_hex(update));
  const Json read = oracle.call({{"cmd", "read"}, {"update", to_hex(sound.written)}, {"roots", {"m"}}});
  EXPECT_EQ(read["layout"]["m"]["$map"]["deeper"], nested(kMaxAnyDepth + 1));

  ASSERT_TRUE(test::garble_marker(update));
  EXPECT_THROW(oracle.call({{"cmd", "read"}, {"update", to_hex(update)}, {"roots", {"m"}}}), std::runtime_error);
  const Applied garbled = apply(update);
  EXPECT_EQ(garbled.deep, nested(kMaxAnyDepth));
  EXPECT_EQ(garbled.plain, 5);
  EXPECT_EQ(garbled.deeper, Error::NestingTooDeep);
  EXPECT_EQ(garbled.text, Error::InvalidUtf8);
  EXPECT_EQ(to_hex(garbled.written), to_hex(update));
}

}  // namespace
}  // namespace crdt
