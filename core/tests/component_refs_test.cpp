/*
 * Checks how entity references inside JSON component records are found and rewritten, and how a
 * paste offset moves a record's coordinates. Two tables drive the work: a row's record is parsed,
 * changed in place and compared with the expected text. The remaining tests cover what a table row
 * can't show, such as the order of visits and the number kind of a rewritten value.
 */
#include <varkel_core/component_refs.hpp>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

namespace varkel_core::component_refs {
namespace {

Json J(const char* text) { return Json::parse(text); }

// Adds 1000 to every reference and records what it saw.
struct Recorder {
  std::vector<std::uint64_t> seen;
  // The returned mapping holds a pointer to this Recorder, so the Recorder must outlive it.
  Mapping mapping() {
    return [this](std::uint64_t n) {
      seen.push_back(n);
      return n + 1000;
    };
  }
};

struct AtPathCase {
  friend void PrintTo(const AtPathCase& c, std::ostream* os) { *os << c.name; }
  // Becomes the suffix of the test's name, so it has to be unique in the table and use only
  // letters, digits and underscores.
  const char* name;
  const char* record;
  const char* path;
  const char* expected;
};

class AtPath : public ::testing::TestWithParam<AtPathCase> {};

TEST_P(AtPath, RewritesOnlyReferences) {
  const AtPathCase& c = GetParam();
  Json record = J(c.record);
  Recorder r;
  at_path(record, c.path, r.mapping());
  // Strict equality keeps number kinds apart: plain == would accept 5 where 5.0 is expected, and
  // the float rows would prove little. The dump shows the record as it was left.
  EXPECT_TRUE(varkel_base::json::strict_equal(record, J(c.expected))) << varkel_base::json::dump(record);
}

// What counts as a reference is a non-negative integer that fits 64 bits, at the path's end or
// directly in an array there. So 4294967301 becomes 4294968301, while -3, 2.5, 5.0, 5e9 and digits
// in a string stay. Size is no criterion: 5 becomes 1005. 18446744073709551616 is one past the
// largest 64-bit value, so it parses as a float and stays. A path that leads nowhere changes
// nothing and adds no member.
INSTANTIATE_TEST_SUITE_P(
    Records, AtPath,
    ::testing::Values(
        AtPathCase{"nested_target", R"({"type":"line.binding","start":{"target":4294967301}})", "start.target",
                   R"({"type":"line.binding","start":{"target":4294968301}})"},
        AtPathCase{"no_start", R"({"type":"line.binding"})", "start.target", R"({"type":"line.binding"})"},
        AtPathCase{"start_is_number", R"({"start":7})", "start.target", R"({"start":7})"},
        AtPathCase{"mixed_members", R"({"members":[4294967297,"x",-3,2.5,4294967298]})", "members",
                   R"({"members":[4294968297,"x",-3,2.5,4294968298]})"},
        AtPathCase{"digits_as_string", R"({"entity":"4294967297"})", "entity", R"({"entity":"4294967297"})"},
        AtPathCase{"float_even_integral", R"({"entity":5.0})", "entity", R"({"entity":5.0})"},
        AtPathCase{"exponent", R"({"entity":5e9})", "entity", R"({"entity":5e9})"},
        AtPathCase{"negative", R"({"entity":-5})", "entity", R"({"entity":-5})"},
        AtPathCase{"small_integer_is_mapped", R"({"entity":5})", "entity", R"({"entity":1005})"},
        AtPathCase{"object_member", R"({"entity":{"a":1}})", "entity", R"({"entity":{"a":1}})"},
        AtPathCase{"missing_member", R"({"other":1})", "entity", R"({"other":1})"},
        AtPathCase{"not_an_object", R"([1,2])", "entity", R"([1,2])"},
        AtPathCase{"nested_array_not_descended", R"({"members":[[4294967297]]})", "members",
                   R"({"members":[[4294967297]]})"},
        AtPathCase{"beyond_u64_is_a_float", R"({"entity":18446744073709551616})", "entity",
                   R"({"entity":18446744073709551616})"}),
    [](const ::testing::TestParamInfo<AtPathCase>& info) { return info.param.name; });

TEST(AtPath, U64MaxIsAReferenceAndMappedValuesAreUnsigned) {
  Json record = J(R"({"entity":18446744073709551615})");
  // Subtracting keeps the largest value in range; adding, as Recorder does, would wrap around.
  at_path(record, "entity", [](std::uint64_t n) { return n - 1; });
  EXPECT_TRUE(record["entity"].is_number_unsigned());
  EXPECT_EQ(record["entity"].get<std::uint64_t>(), 18446744073709551614ull);

  // A signed non-negative integer (built in C++) counts too, and comes back unsigned.
  Json built = {{"entity", static_cast<std::int64_t>(4294967297)}};
  // Even a mapping that returns its input rewrites the value, and this turns the signed integer
  // into an unsigned one.
  at_path(built, "entity", [](std::uint64_t n) { return n; });
  EXPECT_TRUE(built["entity"].is_number_unsigned());
}

TEST(TranslateComponentRefs, WalksEveryPathInOrder) {
  Json record = J(R"({"start":{"target":4294967301},"end":{"target":4294967302}})");
  Recorder r;
  // The paths run against the record's own order, so the visits recorded below can only follow the
  // path list.
  const std::vector<std::string_view> paths{"end.target", "start.target"};
  translate_component_refs(record, paths, r.mapping());
  EXPECT_EQ(r.seen, (std::vector<std::uint64_t>{4294967302, 4294967301}));
}

TEST(PasteMapping, MapsHeldValuesAndKeepsOthers) {
  const PasteIdMap map{{4294967297, EntityId{9, 3}}};
  const Mapping m = paste_mapping(map);
  EXPECT_EQ(m(4294967297), (EntityId{9, 3}.to_bits()));
  // An id outside the paste comes back unchanged, so a pasted record goes on pointing at the
  // entity it pointed at before.
  EXPECT_EQ(m(4294967298), 4294967298u);
}

struct OffsetCase {
  friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* record;
  float dx, dy;
  const char* expected;
};

class PasteOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(PasteOffset, MovesInF32) {
  const OffsetCase& c = GetParam();
  Json record = J(c.record);
  // The sum is taken in 32-bit floats and then stored as a JSON float, which is why even whole
  // results are expected as 15.0.
  default_apply_paste_offset(record, c.dx, c.dy);
  EXPECT_TRUE(varkel_base::json::strict_equal(record, J(c.expected))) << varkel_base::json::dump(record);
}

// A moved number is rewritten even for a zero offset: 0.1 becomes its 32-bit value
// 0.10000000149011612. 16777216 + 1 has no 32-bit form and rounds back to 16777216.0. When the
// input (1e39) or the sum (3.4e38 twice) exceeds the float range, the old number stays, so no
// infinity reaches the record. A position needs two elements before either moves, but then each is
// judged alone: [0,"a"] becomes [5.0,"a"].
INSTANTIATE_TEST_SUITE_P(
    Records, PasteOffset,
    ::testing::Values(
        OffsetCase{"xy_written_as_floats", R"({"x":10,"y":20})", 5, -5, R"({"x":15.0,"y":15.0})"},
        OffsetCase{"short_position", R"({"position":[1]})", 5, 5, R"({"position":[1]})"},
        OffsetCase{"position_with_string", R"({"position":[0,"a"]})", 5, 5, R"({"position":[5.0,"a"]})"},
        OffsetCase{"point_one_widened", R"({"x":0.1})", 0, 0, R"({"x":0.10000000149011612})"},
        OffsetCase{"position_extra_elements_stay", R"({"position":[1,2,3]})", 1, 1, R"({"position":[2.0,3.0,3]})"},
        OffsetCase{"both_forms_move", R"({"x":1,"position":[1,1]})", 1, 2, R"({"x":2.0,"position":[2.0,3.0]})"},
        OffsetCase{"nothing_added", R"({"type":"t"})", 1, 1, R"({"type":"t"})"},
        OffsetCase{"non_numbers_stay", R"({"x":"1","y":null})", 1, 1, R"({"x":"1","y":null})"},
        OffsetCase{"f32_rounding", R"({"x":16777216})", 1, 0, R"({"x":16777216.0})"},
        OffsetCase{"overflowing_input_stays", R"({"x":1e39})", 1, 0, R"({"x":1e39})"},
        OffsetCase{"overflowing_sum_stays", R"({"x":3.4e38})", 3.4e38f, 0, R"({"x":3.4e38})"}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

TEST(PasteOffsetDefault, NonObjectsAreLeftAlone) {
  // A bare array is not taken for a position, although it has the same shape as one.
  Json array = J("[1,2]");
  default_apply_paste_offset(array, 1, 1);
  EXPECT_EQ(array, J("[1,2]"));
}

}  // namespace
}  // namespace varkel_core::component_refs
