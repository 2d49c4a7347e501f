#pragma once
// The subset of Lottie JSON the board reads, as plain records that mirror the file. Nothing is
// interpreted here: keyframe data stays raw JSON ("k") and kind numbers stay numbers; the
// composition parser decides what they mean.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_plugin_animation::lottie::schema {

// A value that is static or keyframed; "k" is kept as the file wrote it.
struct AnimatedProperty {
  std::int32_t a = 0;
  varkel_base::json::Json k;
  std::optional<std::string> x;
  std::optional<std::int32_t> ix;
};

// A layer's "ks": every property optional; the composition parser supplies defaults.
struct LottieTransform {
  std::optional<AnimatedProperty> a, p, s, r, o, sk, sa;
};

struct LottieShape;

struct ShapeGroup {
  std::string nm;
  std::vector<LottieShape> it;
  std::int32_t bm = 0;
};

struct ShapePath {
  std::string nm;
  AnimatedProperty ks;
  std::int32_t d = 1;
};

struct ShapeRect {
  std::string nm;
  AnimatedProperty p, s;
  std::optional<AnimatedProperty> r;
};

struct ShapeEllipse {
  std::string nm;
  AnimatedProperty p, s;
};

struct ShapePolystar {
  std::string nm;
  std::int32_t sy = 1;
  AnimatedProperty p, pt, or_;  // "or"
  std::optional<AnimatedProperty> os, ir, is, r;
};

struct ShapeFill {
  std::string nm;
  AnimatedProperty c, o;
  std::int32_t r = 1;
};

struct DashItem {
  std::string n;
  AnimatedProperty v;
};

struct ShapeStroke {
  std::string nm;
  AnimatedProperty c, o, w;
  std::int32_t lc = 1;
  std::int32_t lj = 1;
  float ml = 0.0f;
  std::optional<std::vector<DashItem>> d;
};

struct GradientColors {
  std::int32_t p = 0;
  AnimatedProperty k;
};

struct ShapeGradientFill {
  std::string nm;
  std::int32_t t = 1;
  AnimatedProperty s, e;
  GradientColors g;
  AnimatedProperty o;
  std::int32_t r = 1;
};

struct ShapeGradientStroke {
  std::string nm;
  std::int32_t t = 1;
  AnimatedProperty s, e;
  GradientColors g;
  AnimatedProperty o, w;
  std::int32_t lc = 1;
  std::int32_t lj = 1;
  float ml = 0.0f;
};

struct ShapeTransform {
  std::string nm;
  std::optional<AnimatedProperty> a, p, s, r, o, sk, sa;
};

struct ShapeTrim {
  std::string nm;
  AnimatedProperty s, e, o;
  std::int32_t m = 1;
};

struct ShapeRepeater {
  std::string nm;
  AnimatedProperty c, o;
  ShapeTransform tr;
};

struct ShapeMerge {
  std::string nm;
  std::int32_t mm = 1;
};

struct ShapeRoundCorners {
  std::string nm;
  AnimatedProperty r;
};

// An item of a kind that is not read; it keeps its place in its list.
struct Unknown {};

// One shape item; the alternatives in the order whose positions an integer "ty" selects.
struct LottieShape {
  std::variant<ShapeGroup, ShapePath, ShapeRect, ShapeEllipse, ShapePolystar, ShapeFill, ShapeStroke,
               ShapeGradientFill, ShapeGradientStroke, ShapeTransform, ShapeTrim, ShapeRepeater, ShapeMerge,
               ShapeRoundCorners, Unknown>
      item;
};

struct LottieLayer {
  std::int32_t ddd = 0;
  std::uint32_t ind = 0;
  std::int32_t ty = 0;
  std::string nm;
  std::optional<bool> hd;
  std::optional<std::uint32_t> parent;
  float sr = 1.0f;
  LottieTransform ks;
  std::int32_t ao = 0;
  float ip = 0.0f;
  float op = 0.0f;
  float st = 0.0f;
  std::int32_t bm = 0;
  std::optional<std::int32_t> tt;
  std::optional<std::int32_t> td;
  std::optional<std::uint32_t> tp;
  std::vector<LottieShape> shapes;
  std::optional<std::string> ref_id;  // "refId"
  std::optional<std::string> sc;
  std::optional<float> sw;
  std::optional<float> sh;
};

struct LottieAsset {
  std::string id;
  std::vector<LottieLayer> layers;
};

struct LottieAnimation {
  std::string v;
  float fr = 0.0f;
  float ip = 0.0f;
  float op = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  std::string nm;
  std::int32_t ddd = 0;
  std::vector<LottieAsset> assets;
  std::vector<LottieLayer> layers;
};

}  // namespace varkel_plugin_animation::lottie::schema
