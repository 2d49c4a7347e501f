/*
 * Feeds Lottie JSON texts to read_lottie and checks the two possible outcomes: a typed tree with
 * its defaults filled in, or an error carrying a kind, a cause and a position. The fixture helpers
 * wrap a layer, a shape item or a group item in the surrounding document, so a case spells out
 * little beyond the part it is about. Limits on depth, keyframes and kept values are probed with
 * texts built at run time. The tests share no state and can run in any order.
 */
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include <varkel_plugin_animation/lottie/reader.hpp>

#include "lottie_fixture.hpp"

namespace varkel_plugin_animation::lottie::schema {
namespace {

using fixture::group_of;
using fixture::root_with_layers;
using fixture::shape_layer;

// The brackets balance, so the text stays valid JSON and depth alone can get it refused:
// nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One row of the refusal table. The text is an owned string because several rows are joined at run
// time from fixtures and nested arrays.
struct Refusal {
  const char* name;
  // The whole document handed to the reader, already wrapped by a fixture where one is used.
  std::string text;
  ReadError::Kind kind;
  // Looked for as a substring of the reported cause, so a row may give just the part that matters.
  std::string cause;
};

// Besides the kinds of refusal, the rows pin which problem wins when a text has several: {"ip":0}
// lacks both `v` and `fr` and must name `v`, and an empty layer must name `ty` before `ks`. Depth
// counts every enclosing container: for the 124 arrays under `k`, the root, layer list, layer,
// `ks` and `o` add 5, which makes 129.
TEST(LottieReader, RefusesWhatTheSubsetDoesNotAllowNamingTheCause) {
  const Refusal cases[] = {
      {"root without v", R"({"fr":30,"ip":0,"op":60,"w":1,"h":1})", ReadError::Kind::MissingField, "missing field `v`"},
      {"v reported before fr", R"({"ip":0})", ReadError::Kind::MissingField, "missing field `v`"},
      {"ty with a fraction", root_with_layers(R"({"ty":4.0,"ks":{}})"), ReadError::Kind::WrongType,
       "invalid type: found a floating-point number, expected an integer"},
      {"negative ind", root_with_layers(R"({"ty":4,"ind":-1,"ks":{}})"), ReadError::Kind::OutOfRange,
       "integer -1 out of range for u32"},
      {"ty beyond i32", root_with_layers(R"({"ty":2147483648,"ks":{}})"), ReadError::Kind::OutOfRange,
       "integer 2147483648 out of range for i32"},
      {"null nm", root_with_layers(R"({"ty":4,"nm":null,"ks":{}})"), ReadError::Kind::WrongType,
       "invalid type: found null, expected a string"},
      {"layer without ks", root_with_layers(R"({"ty":4})"), ReadError::Kind::MissingField, "missing field `ks`"},
      {"ty reported before ks", root_with_layers(R"({})"), ReadError::Kind::MissingField, "missing field `ty`"},
      {"separated position", root_with_layers(R"({"ty":4,"ks":{"p":{"x":{"a":0,"k":1},"y":{"a":0,"k":2}}}})"),
       ReadError::Kind::WrongType, "invalid type: found an object, expected a string"},
      {"property without k", root_with_layers(R"({"ty":4,"ks":{"o":{"a":0}}})"), ReadError::Kind::MissingField,
       "missing field `k`"},
      {"two ks", root_with_layers(R"({"ty":4,"ks":{},"ks":{}})"), ReadError::Kind::DuplicateField,
       "duplicate field `ks`"},
      {"asset without id", R"({"v":"5","fr":30,"ip":0,"op":60,"w":1,"h":1,"assets":[{"layers":[]}]})",
       ReadError::Kind::MissingField, "missing field `id`"},
      {"null layers", R"({"v":"5","fr":30,"ip":0,"op":60,"w":1,"h":1,"layers":null})", ReadError::Kind::WrongType,
       "invalid type: found null, expected an array"},
      {"a second root object", root_with_layers("") + "{}", ReadError::Kind::Syntax, "expected end of input"},
      {"a trailing comma", R"({"v":"5",})", ReadError::Kind::Syntax, "syntax error"},
      {"a comment", "{/* */}", ReadError::Kind::Syntax, "syntax error"},
      {"NaN", R"({"v":"5","fr":NaN})", ReadError::Kind::Syntax, "invalid literal"},
      {"a read value 129 deep", root_with_layers(R"({"ty":4,"ks":{"o":{"k":)" + nested_arrays(124) + "}}}"),
       ReadError::Kind::TooDeep, "nesting too deep"},
      {"a skipped value beyond 1,024", root_with_layers(R"({"ty":4,"ks":{},"ef":)" + nested_arrays(1030) + "}"),
       ReadError::Kind::TooDeep, "nesting too deep"},
      // Shape items.
      {"fill without c", shape_layer(R"({"ty":"fl","o":{"k":100}})"), ReadError::Kind::MissingField,
       "missing field `c`"},
      {"item without ty", shape_layer(R"({"nm":"x"})"), ReadError::Kind::MissingField, "missing field `ty`"},
      {"two ty", shape_layer(R"({"ty":"gr","ty":"gr"})"), ReadError::Kind::DuplicateField, "duplicate field `ty`"},
      {"a key held twice", shape_layer(R"({"c":{"k":1},"o":{"k":1},"c":{"k":2},"ty":"fl"})"),
       ReadError::Kind::DuplicateField, "duplicate field `c`"},
      {"repeater without tr", group_of(R"({"ty":"rp","c":{"k":3},"o":{"k":0}})"), ReadError::Kind::MissingField,
       "missing field `tr`"},
      {"an integer tag in shapes", shape_layer(R"({"ty":4,"p":{"k":0},"pt":{"k":5},"or":{"k":1}})"),
       ReadError::Kind::WrongType, "invalid type: found an integer, expected a shape type string"},
      {"a negative tag in it", group_of(R"({"ty":-1})"), ReadError::Kind::WrongType,
       "invalid type: found an integer, expected a shape type string or non-negative integer"},
      {"polystar without or", group_of(R"({"ty":"sr","p":{"k":0},"pt":{"k":5}})"), ReadError::Kind::MissingField,
       "missing field `or`"},
      {"a number in a shape list", shape_layer("5"), ReadError::Kind::WrongType,
       "invalid type: found an integer, expected a shape object"},
      {"null in a shape list", shape_layer("null"), ReadError::Kind::WrongType,
       "invalid type: found null, expected a shape object"},
      {"a held value 129 deep", shape_layer(R"({"ty":"xx","q":)" + nested_arrays(125) + "}"),
       ReadError::Kind::TooDeep, "nesting too deep"},
  };
  // An ASSERT leaves the whole test, so the first row that is wrongly accepted ends the loop; a
  // wrong kind or cause is recorded and the later rows still run.
  for (const auto& c : cases) {
    // Adds the row's name to any failure below, since the line number is the same for all rows.
    SCOPED_TRACE(c.name);
    const auto read = read_lottie(c.text);
    // Must come before the error is looked at, because an accepted text has none.
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, c.kind);
    EXPECT_NE(read.error().cause.find(c.cause), std::string::npos) << read.error().message();
  }
}

// Lines and columns count from 1. The two texts cover an error found at the end of an object and
// one found in the middle of a later line.
TEST(LottieReader, ErrorsCarryTheLineAndColumnWhereTheReaderStood) {
  const auto missing = read_lottie(R"({"v":"5","ip":0,"op":60,"w":1,"h":1})");
  ASSERT_FALSE(missing.has_value());
  // Column 36 is the closing brace of this 36-character text: a field can be called missing only
  // once the object has ended.
  EXPECT_EQ(missing.error().message(), "missing field `fr` at line 1, column 36");

  // The third line is two spaces, "fr", a colon and a space, 8 characters in all, so NaN starts at
  // column 9.
  const auto nan = read_lottie("{\n  \"v\": \"5\",\n  \"fr\": NaN\n}");
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().line, 3u);
  EXPECT_EQ(nan.error().column, 9u);
}

TEST(LottieReader, ReadsDefaultsOptionalsAndRawValues) {
  // The trailing newline checks that white space after the root is accepted, unlike the second
  // root object in the refusal table. The unknown keys hold a nested value and a boolean, and
  // neither may disturb the fields around them.
  const auto read = read_lottie(root_with_layers(
                                    R"({"ty":4,"parent":null,"ks":{"o":{"k":null},"p":{"a":1,"k":[{"t":0}],"ix":2}},)"
                                    R"("unknown":{"a":[1,2]},"other":true})") +
                                "\n");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->fr, 30.0f);
  EXPECT_EQ(read->w, 200.0f);
  ASSERT_EQ(read->layers.size(), 1u);
  const LottieLayer& layer = read->layers[0];
  // A null parent reads as absent, whereas a null `nm` is refused: null is accepted field by
  // field, not everywhere.
  EXPECT_FALSE(layer.parent.has_value());
  // Neither `op` nor `sr` is in the text, so these are the defaults. They differ, 0 and 1, so a
  // plain zero fill would not pass.
  EXPECT_EQ(layer.op, 0.0f);
  EXPECT_EQ(layer.sr, 1.0f);
  ASSERT_TRUE(layer.ks.o.has_value());
  // The property exists and its raw value is null, which must stay distinct from a property that
  // is absent.
  EXPECT_TRUE(layer.ks.o->k.is_null());
  ASSERT_TRUE(layer.ks.p.has_value());
  EXPECT_EQ(layer.ks.p->a, 1);
  EXPECT_EQ(layer.ks.p->ix, 2);
  // The keyframe array is kept as parsed JSON, so it is compared with the same text parsed on its
  // own.
  EXPECT_EQ(layer.ks.p->k, varkel_base::json::parse(R"([{"t":0}])").value());

  // Leaving `layers` out gives an empty list, both in the root and in an asset; writing it as null
  // is refused.
  const auto bare = read_lottie(R"({"v":"5","fr":30,"ip":0,"op":60,"w":1,"h":1,"assets":[{"id":"a"}]})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->layers.empty());
  ASSERT_EQ(bare->assets.size(), 1u);
  EXPECT_TRUE(bare->assets[0].layers.empty());

  // Skipped values may nest without the read limit, up to the limit for any value.
  EXPECT_TRUE(read_lottie(root_with_layers(R"({"ty":4,"ks":{},"ef":)" + nested_arrays(1000) + "}")).has_value());
  // 123 arrays and the 5 containers around them make 128 levels, the deepest value that is still
  // read; one more is the refused row of the table.
  EXPECT_TRUE(read_lottie(root_with_layers(R"({"ty":4,"ks":{"o":{"k":)" + nested_arrays(123) + "}}}")).has_value());
}

// A key may come before the `ty` that decides its meaning, so the result must not depend on key
// order. The ellipse here has its tag after its name, position and size.
TEST(LottieReader, ReadsShapeItemsByTheirTagWhereverItStands) {
  // The list mixes known, unknown and incomplete items, and the last group nests eight more.
  // Integer tags appear only inside that group, because the refusal table shows them rejected
  // directly in a layer's shapes.
  const auto read = read_lottie(shape_layer(
      R"({"ty":"xx","c":{"k":1}},)"
      R"({"nm":"e","p":{"k":[1,2]},"s":{"k":[3,4]},"ty":"el","hd":true},)"
      R"({"ty":"FL","c":{"k":1}},)"
      R"({"ty":"gr"},)"
      R"({"ty":"gr","it":[)"
      R"(  {"ty":"st","c":{"k":[1,0,0]},"o":{"k":100},"w":{"k":2},"d":null},)"
      R"(  {"ty":"gs","s":{"k":0},"e":{"k":0},"g":{"p":2,"k":{"k":[]}},"o":{"k":100},"w":{"k":1},"d":[{"n":"d","v":{"k":1}}]},)"
      R"(  {"ty":4,"p":{"k":0},"pt":{"k":5},"or":{"k":1}},)"
      R"(  {"ty":20},)"
      R"(  {"ty":"rp","c":{"k":3},"o":{"k":0},"tr":{"ty":"tr","zz":1,"o":{"k":50}}},)"
      R"(  {"ty":"sh","ks":{"k":{}}},)"
      R"(  {"ty":"fl","c":{"k":1},"o":{"k":1}},)"
      R"(  {"ty":"tr"})"
      R"(]})"));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto& shapes = read->layers.at(0).shapes;
  // The count shows that unknown items keep their place as Unknown instead of being dropped, so
  // the indexes below match the text.
  ASSERT_EQ(shapes.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<Unknown>(shapes[0].item));
  const auto& ellipse = std::get<ShapeEllipse>(shapes[1].item);
  EXPECT_EQ(ellipse.nm, "e");
  EXPECT_EQ(ellipse.p.a, 0);
  // Tags are case-sensitive: "FL" is not a fill, and its missing opacity is therefore no error.
  EXPECT_TRUE(std::holds_alternative<Unknown>(shapes[2].item));
  const auto& empty = std::get<ShapeGroup>(shapes[3].item);
  EXPECT_EQ(empty.nm, "");
  EXPECT_EQ(empty.bm, 0);
  EXPECT_TRUE(empty.it.empty());

  const auto& items = std::get<ShapeGroup>(shapes[4].item).it;
  ASSERT_EQ(items.size(), 8u);
  // std::get throws when the item was read as another type, which fails the test, so no separate
  // type check is needed.
  const auto& stroke = std::get<ShapeStroke>(items[0].item);
  EXPECT_EQ(stroke.lc, 1);
  EXPECT_EQ(stroke.lj, 1);
  EXPECT_EQ(stroke.ml, 0.0f);
  // The text has `d` as null here and as an array in the next item; null counts as no dashes.
  EXPECT_FALSE(stroke.d.has_value());
  EXPECT_TRUE(std::holds_alternative<ShapeGradientStroke>(items[1].item));
  // This item was written with the integer tag 4, which inside a group reads as a polystar; the
  // integer 20 after it becomes Unknown.
  const auto& star = std::get<ShapePolystar>(items[2].item);
  EXPECT_EQ(star.sy, 1);
  EXPECT_FALSE(star.ir.has_value());
  EXPECT_TRUE(std::holds_alternative<Unknown>(items[3].item));
  // The nested transform carries its own `ty` and an unknown key `zz`, and its opacity must still
  // be read past them.
  const auto& repeater = std::get<ShapeRepeater>(items[4].item);
  ASSERT_TRUE(repeater.tr.o.has_value());
  EXPECT_EQ(repeater.tr.o->k, 50);
  EXPECT_EQ(std::get<ShapePath>(items[5].item).d, 1);
  EXPECT_EQ(std::get<ShapeFill>(items[6].item).r, 1);
  const auto& transform = std::get<ShapeTransform>(items[7].item);
  // A bare {"ty":"tr"} is valid and leaves every property empty, not filled with default values.
  EXPECT_FALSE(transform.a || transform.p || transform.s || transform.r || transform.o || transform.sk || transform.sa);
}

TEST(LottieReader, RefusesMoreKeyframesThanTheLimitAsItReadsThem) {
  std::string keyframes;
  keyframes.reserve(3 * (kMaxKeyframes + 1));
  // The bound is inclusive, so the list holds kMaxKeyframes + 1 entries, one more than is allowed.
  for (std::size_t i = 0; i <= kMaxKeyframes; ++i) keyframes += "{},";
  // Drops the last comma; with it the text would be a syntax error should the reader get that far.
  keyframes.pop_back();
  // Under a key nobody reads, so the count, not the values' memory, is what refuses it.
  const auto read = read_lottie(root_with_layers(R"({"ty":4,"ks":{},"ef":{"k":[)" + keyframes + "]}}"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, ReadError::Kind::TooManyKeyframes);
  EXPECT_NE(read.error().message().find("too many keyframes (limit 1000000) at line 1, column"), std::string::npos);
}

// Values kept whole are counted as they arrive: a file of many small keyframes is refused
// before its tree holds more than the limit, though it has fewer keyframes than theirs.
TEST(LottieReader, RefusesMoreKeptValuesThanTheLimitAsItReadsThem) {
  std::string values;
  values.reserve(2 * kMaxKeptValues);
  // Exactly as many zeros as values allowed; the array around them brings the count to 2,000,001.
  for (std::size_t i = 0; i < kMaxKeptValues; ++i) values += "0,";
  values.pop_back();
  const auto at_limit = read_lottie(root_with_layers(R"({"ty":4,"ks":{"o":{"a":0,"k":[)" + values + "]}}}"));
  ASSERT_FALSE(at_limit.has_value());  // the array is a value too
  EXPECT_EQ(at_limit.error().kind, ReadError::Kind::TooManyValues);
  EXPECT_NE(at_limit.error().message().find("too many keyframe values (limit 2000000) at line 1, column"), std::string::npos);
  // Cuts the final ",0". The 1,999,999 zeros left and their array come to exactly 2,000,000, which
  // must be accepted.
  values.resize(values.size() - 2);
  EXPECT_TRUE(read_lottie(root_with_layers(R"({"ty":4,"ks":{"o":{"a":0,"k":[)" + values + "]}}}")).has_value());
}

}  // namespace
}  // namespace varkel_plugin_animation::lottie::schema
