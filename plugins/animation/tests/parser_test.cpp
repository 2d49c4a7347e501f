/*
 * Feeds small JSON texts to LottieParser and checks the typed composition, values and errors that
 * come out. Whole files go through load, with load_ok unwrapping those expected to succeed, while
 * the rules for single values are tested by calling the static parse functions directly. Unusable
 * values inside a file mostly fall back to defaults or are dropped, whereas a bad size, rate or
 * span refuses the whole file. The tests share no state and may run in any order.
 */
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include <varkel_plugin_animation/lottie/parser.hpp>

#include "lottie_fixture.hpp"

namespace varkel_plugin_animation::lottie {
namespace {

using fixture::group_of;
using fixture::root_with_layers;
using fixture::shape_layer;
using varkel_base::json::Json;

// A failed load is recorded without ending the test, which goes on with an empty Composition, so
// callers must check sizes or use at() before indexing.
Composition load_ok(const std::string& text) {
  auto composition = LottieParser::load(text);
  EXPECT_TRUE(composition.has_value()) << lottie::message(composition.error());
  return composition.value_or(Composition{});
}

// Builds a property straight from its a flag and the JSON text of k, leaving the two optional
// members unset.
schema::AnimatedProperty property(std::int32_t a, const char* k) {
  return {a, varkel_base::json::parse(k).value(), std::nullopt, std::nullopt};
}

TEST(LottieParser, ConvertsLayersKeepingWhatIsDrawnAndItsParents) {
  const Composition composition = load_ok(root_with_layers(
      R"({"ty":4,"ind":1,"hd":true,"ks":{}},)"
      R"({"ty":3,"ind":2,"parent":1,"ks":{}},)"
      R"({"ty":0,"ks":{},"td":1,"tt":1,"tp":2},)"
      R"({"ty":1,"ks":{},"sc":"#ff0000"},{"ty":1,"ks":{},"sc":"ff0000"},{"ty":1,"ks":{},"sc":"#fff"},)"
      R"({"ty":1,"ks":{},"sc":"#zz0000"},{"ty":1,"ks":{}})"));
  // Eight layers go in and the hidden one is dropped. The ty 3 layer draws nothing but stays, and
  // its parent is still 1, the ind of the dropped layer.
  ASSERT_EQ(composition.layers.size(), 7u);
  EXPECT_TRUE(std::holds_alternative<None>(composition.layers[0].content));
  EXPECT_EQ(composition.layers[0].parent, 1u);
  const Layer& precomp = composition.layers[1];
  EXPECT_EQ(std::get<Precomp>(precomp.content).asset_id, "");
  EXPECT_TRUE(precomp.is_matte);
  EXPECT_EQ(precomp.matte_mode, 1);
  EXPECT_EQ(precomp.matte_parent, 2u);
  EXPECT_EQ(precomp.opacity, Value<float>{100.0f});
  // In input order: the leading # is optional, #fff gives white, non-hex digits give opaque black,
  // and a missing sc gives white.
  const Rgba expected[] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::get<Solid>(composition.layers[2 + i].content).color, expected[i]) << i;
  }
}

TEST(LottieParser, GroupsTopLevelItemsAndTakesAGroupsFirstTransform) {
  const Composition composition = load_ok(shape_layer(
      R"({"ty":"fl","c":{"k":[1,0.5,0,1]},"o":{"k":100}},{"ty":"tr","p":{"k":[5,5]}},)"
      R"({"ty":"gr","nm":"g","it":[{"ty":"tr","p":{"k":[1,2]}},{"ty":"rc","p":{"k":[0,0]},"s":{"k":[4,4]}},)"
      R"({"ty":"tr","p":{"k":[9,9]}},{"ty":"st","c":{"k":0.5},"o":{"k":1},"w":{"k":2},"d":[]},{"ty":"mm"}]},)"
      R"({"ty":"gr","it":[{"ty":"el","p":{"k":0},"s":{"k":0}}]})"));
  const auto& groups = std::get<Shapes>(composition.layers.at(0).content).groups;
  // The loose fill and tr form one unnamed group beside the two written ones. That tr neither
  // becomes a shape nor gives the group a transform.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "");
  ASSERT_EQ(groups[0].shapes.size(), 1u);
  EXPECT_EQ(std::get<Fill>(groups[0].shapes[0]).color, (Value<Color>{Color{1.0f, 0.5f, 0.0f}}));
  EXPECT_FALSE(groups[0].transform.has_value());

  const ShapeGroup& group = groups[1];
  EXPECT_EQ(group.name, "g");
  ASSERT_TRUE(group.transform.has_value());
  // The first tr in the group wins, so [9,9] is ignored. Its missing scale reads as 100, meaning
  // full size.
  EXPECT_EQ(group.transform->position, (Value<Vec2>{Vec2{1, 2}}));
  EXPECT_EQ(group.transform->scale, (Value<Vec2>{Vec2{100, 100}}));
  ASSERT_EQ(group.shapes.size(), 2u);
  EXPECT_EQ(std::get<Rect>(group.shapes[0]).roundness, Value<float>{0.0f});
  const auto& stroke = std::get<Stroke>(group.shapes[1]);
  EXPECT_EQ(stroke.color, Value<Color>{Color{}});  // a colour that is not an array
  // An empty d list is kept as a present but empty pattern.
  ASSERT_TRUE(stroke.dashes.has_value());
  EXPECT_TRUE(stroke.dashes->empty());
  EXPECT_FALSE(groups[2].transform.has_value());
}

TEST(LottieParser, ReadsStaticAndKeyframedValuesByTheirRules) {
  using LottieParser::parse_scalar;
  using LottieParser::parse_vec2;
  // Flagged as animated, but k holds no usable keyframe: the result is a static 0, not an empty
  // keyframe list.
  EXPECT_EQ(parse_scalar(property(1, "3")), Value<float>{0.0f});
  EXPECT_EQ(parse_scalar(property(1, R"([{"t":"x"}])")), Value<float>{0.0f});
  EXPECT_EQ(parse_scalar(property(0, "[7, 8]")), Value<float>{7.0f});
  // 1e39 is a valid JSON number but lies beyond the float range (about 3.4e38), so it reads as 0
  // rather than infinity.
  EXPECT_EQ(parse_scalar(property(0, "1e39")), Value<float>{0.0f});
  EXPECT_EQ(parse_vec2(property(0, "[3]")), (Value<Vec2>{Vec2{3, 0}}));
  EXPECT_EQ(parse_vec2(property(0, R"([1e39, "a"])")), (Value<Vec2>{Vec2{}}));

  const auto keyframes = std::get<Keyframes<float>>(
      parse_scalar(property(1, R"([{"t":0,"s":5},{"t":1},{"t":1e39,"s":[1]},{"t":2,"s":[4],"h":1,"o":{"x":0,"y":0},"i":{"x":1,"y":1}},)"
                               R"({"t":3,"s":[1],"h":true},{"t":4,"s":[2],"h":1.0}])"))
                                   .state);
  // Six keyframes go in. A scalar keyframe whose s is a bare number or missing stays in the list
  // with value 0, so its time still counts.
  ASSERT_EQ(keyframes.frames.size(), 5u);  // the one at 1e39 is dropped
  EXPECT_EQ(keyframes.frames[0].value, 0.0f);
  EXPECT_EQ(keyframes.frames[1].value, 0.0f);
  // Only the integer 1 marks a hold here; true and 1.0 do not. The held keyframe carries no easing
  // although its o and i are both given.
  EXPECT_TRUE(keyframes.frames[2].hold);
  EXPECT_FALSE(keyframes.frames[2].easing.has_value());
  EXPECT_FALSE(keyframes.frames[3].hold);
  EXPECT_FALSE(keyframes.frames[4].hold);
  EXPECT_TRUE(keyframes.ascending);

  const auto vectors = std::get<Keyframes<Vec2>>(parse_vec2(property(1, R"([{"t":0,"s":5},{"t":0,"s":[1,2]}])")).state);
  // Unlike the scalar list above, the vector list does not keep the keyframe whose s is a bare
  // number.
  ASSERT_EQ(vectors.frames.size(), 1u);
  EXPECT_EQ(vectors.frames[0].value, (Vec2{1, 2}));

  // Handle coordinates may be numbers or arrays, and an array gives its first element: x [0.3,0.5]
  // becomes 0.3. The result is ordered o.x, o.y, i.x, i.y.
  const auto eased = LottieParser::parse_easing(Json::parse(R"({"o":{"x":[0.3,0.5],"y":0.1},"i":{"x":0.7,"y":[0.9]}})"));
  EXPECT_EQ(eased, (BezierEasing{0.3f, 0.1f, 0.7f, 0.9f}));
  EXPECT_FALSE(LottieParser::parse_easing(Json::parse(R"({"o":{"x":0,"y":0}})")).has_value());
}

TEST(LottieParser, ReadsBezierPathsAsWrittenWithTheirLengths) {
  const BezierPath path = LottieParser::extract_bezier_path(
      Json::parse(R"([{"v":[[0,0],[1,0],[1,1]],"i":[[0,0],"x"],"o":5,"c":true}])"));
  EXPECT_EQ(path.vertices, (std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}));
  // A malformed tangent becomes zero to hold its place, but lists are not padded: two in tangents
  // and no out tangents for three vertices. Users of the path must not index tangents by vertex
  // count.
  EXPECT_EQ(path.in_tangents, (std::vector<Vec2>{{0, 0}, {0, 0}}));
  EXPECT_TRUE(path.out_tangents.empty());
  EXPECT_TRUE(path.closed);
  EXPECT_EQ(LottieParser::extract_bezier_path(Json::parse("[]")), BezierPath{});
  EXPECT_EQ(LottieParser::extract_bezier_path(Json::parse(R"({"v":[],"c":1})")), BezierPath{});
}

TEST(LottieParser, RefusesACompositionWhoseSizeRateOrSpanIsNotFinite) {
  // Values are judged as floats, so 1e39 counts as not finite. The last case fails earlier, in the
  // reader: column 39 is the closing brace, reached without a w.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"v":"5","fr":30,"ip":0,"op":60,"w":0,"h":100})", "invalid composition: w must be a finite number above 0"},
      {R"({"v":"5","fr":30,"ip":0,"op":60,"w":1e39,"h":100})", "invalid composition: w must be a finite number above 0"},
      {R"({"v":"5","fr":30,"ip":0,"op":60,"w":10,"h":-1})", "invalid composition: h must be a finite number above 0"},
      {R"({"v":"5","fr":0,"ip":0,"op":60,"w":10,"h":10})", "invalid composition: fr must be a finite number above 0"},
      {R"({"v":"5","fr":30,"ip":-1e39,"op":60,"w":10,"h":10})", "invalid composition: ip must be a finite number"},
      {R"({"v":"5","fr":30,"ip":0,"op":1e40,"w":10,"h":10})", "invalid composition: op must be a finite number"},
      {R"({"v":"5","fr":30,"ip":0,"op":60,"h":10})", "missing field `w` at line 1, column 39"},
  };
  for (const auto& [text, message] : cases) {
    const auto composition = LottieParser::load(text);
    ASSERT_FALSE(composition.has_value()) << text;
    EXPECT_EQ(lottie::message(composition.error()), std::string("JSON parse error: ") + message);
  }
  // Only a limit of the reader refuses the file for good.
  const std::string deep = R"({"v":"5","fr":30,"ip":0,"op":60,"w":10,"h":10,"x":)" + std::string(1100, '[') +
                           std::string(1100, ']') + "}";
  // 1100 nested arrays pass the reader's limit, so that error is final; a zero width and a
  // truncated text are ordinary errors.
  for (const auto& [text, refused_for_good] : {std::pair<std::string, bool>{deep, true},
                                               {R"({"v":"5","fr":30,"ip":0,"op":60,"w":0,"h":10})", false},
                                               {R"({"v":"5",)", false}}) {
    const auto composition = LottieParser::load(text);
    ASSERT_FALSE(composition.has_value()) << text;
    EXPECT_EQ(over_limit(composition.error()), refused_for_good) << message(composition.error());
  }
  // A negative ip is accepted, since only its finiteness matters, and neither the extra ddd key
  // nor the absence of layers refuses the file.
  const Composition fine = load_ok(R"({"v":"5","fr":24,"ip":-5,"op":60,"w":10,"h":20,"nm":"n","ddd":1})");
  EXPECT_EQ(fine.name, "n");
  EXPECT_EQ(fine.frame_rate, 24.0f);
  EXPECT_EQ(fine.in_point, -5.0f);
  EXPECT_EQ(fine.height, 20.0f);
}

}  // namespace
}  // namespace varkel_plugin_animation::lottie
