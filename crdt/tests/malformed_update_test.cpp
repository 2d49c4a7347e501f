// Updates no honest peer writes: whatever they hold, applying them must leave a document
// that reads back safely.
#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Each update repeats a client's struct range under another map key, so that the part a
// document already holds of a struct lies in the list of a different key. Yjs reads the
// map as the expected JSON after applying the update twice.
struct Case {
  const char* hex;
  const char* expected_map;
};

const Case kCases[] = {
    {"0305165d2101016d067368616f776e3101280016010176017d01a827000177077365636f6e6431a80b02017d0a060b512101016d06736861726564012701016d046f776e300121000b01017601a1160001a10b02012801016d046c617374017704776f72640616002101016d06736861726d6c65676163010001a116002fa10b0201000103160100010b020801020305010006", "{}"},
    {"030516002101016906736861726564012701016d046f776e3101280016010176017d01a816000177077365636f6e6431a80b02017d02060b002101016d06736861726564012701016d04756e64310121000b0100760121161001a10b02012801016d046c617374017704776f7264060b002101016c06736861726564012101016d046f016e77320001a1060001a10b0201000103160102110b02002d020305010006", R"({"own1":{}})"},
};

}  // namespace

TEST(MalformedUpdates, AStructContinuedUnderAnotherKeyReadsSafely) {
  for (const auto& c : kCases) {
    crdt::Doc doc(1);
    const auto map = doc.get_map("m");
    (void)doc.get_text("t");
    (void)doc.get_xml_fragment("x");
    const auto update = crdt::test::from_hex(c.hex);
    ASSERT_TRUE(doc.apply_update(update).has_value());
    ASSERT_TRUE(doc.apply_update(update).has_value());
    const auto json = map->to_json(*doc.read());
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, nlohmann::json::parse(c.expected_map));
  }
}
