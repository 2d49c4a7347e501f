/*
 * Loads a Lottie document in stages: load has read_lottie turn the text into schema records,
 * refuses unusable sizes and rates, then has convert_animation build the Composition. Conversion
 * is forgiving: hidden layers, shapes with no converted form and keyframes without a usable time
 * are dropped, and values that are not usable numbers read as 0. An animatable property goes
 * through a parse function that picks a constant or a keyframe list from the property's "a" flag.
 */
#include <varkel_plugin_animation/lottie/parser.hpp>

#include <cmath>

#include <fmt/format.h>

#include <varkel_base/overloaded.hpp>
#include <varkel_plugin_animation/lottie/reader.hpp>

#include "lottie/schema_names.hpp"

namespace varkel_plugin_animation::lottie {

// A refused frame rate reads "JSON parse error: invalid composition: fr must be a finite number
// above 0".
std::string message(const LoadError& error) {
  return "JSON parse error: " +
         std::visit(varkel_base::Overloaded{
                        [](const ReadError& read) { return read.message(); },
                        [](const InvalidComposition& invalid) {
                          return invalid.kind == InvalidComposition::Kind::NotPositive
                                     ? fmt::format("invalid composition: {} must be a finite number above 0",
                                                   invalid.field)
                                     : fmt::format("invalid composition: {} must be a finite number", invalid.field);
                        },
                    },
                    error.cause);
}

// True for the three limit kinds only; a syntax error or a refused composition gives false.
bool over_limit(const LoadError& error) {
  using Kind = ReadError::Kind;
  const auto* read = std::get_if<ReadError>(&error.cause);
  return read != nullptr &&
         (read->kind == Kind::TooDeep || read->kind == Kind::TooManyKeyframes || read->kind == Kind::TooManyValues);
}

}  // namespace varkel_plugin_animation::lottie

namespace varkel_plugin_animation::lottie::LottieParser {

using varkel_base::json::Json;

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Null for a non-array as well as for an index past the end. number_or_zero reads that null as 0,
// so short arrays are padded with zeros: the point of [5] is 5, 0.
const Json* element(const Json& array, std::size_t index) {
  return array.is_array() && index < array.size() ? &array[index] : nullptr;
}

// A number narrowed to 32 bits, or 0 for anything else; a value a float cannot hold reads as 0
// too, since it would poison every sum it enters.
float number_or_zero(const Json* value) {
  if (value == nullptr || !value->is_number()) return 0.0f;
  const auto narrowed = static_cast<float>(value->get<double>());
  return std::isfinite(narrowed) ? narrowed : 0.0f;
}

Vec2 point(const Json& value) {
  return {number_or_zero(element(value, 0)), number_or_zero(element(value, 1))};
}

Color color(const Json& value) {
  return {number_or_zero(element(value, 0)), number_or_zero(element(value, 1)), number_or_zero(element(value, 2))};
}

// A number, or the first element of an array of them (the other dimensions of a per-dimension
// easing are not used).
float easing_component(const Json* value) {
  if (value != nullptr && value->is_array()) return number_or_zero(element(*value, 0));
  return number_or_zero(value);
}

// Unlike other numbers, a missing or non-finite time does not become 0, which would move the
// keyframe to frame 0; nullopt lets the caller drop the keyframe.
std::optional<float> keyframe_time(const Json& keyframe) {
  const Json* time = member(keyframe, "t");
  if (time == nullptr || !time->is_number()) return std::nullopt;
  const auto narrowed = static_cast<float>(time->get<double>());
  if (!std::isfinite(narrowed)) return std::nullopt;
  return narrowed;
}

template <class T>
Keyframe<T> keyframe_with(const Json& keyframe, float time, T value) {
  Keyframe<T> result{time, std::move(value), parse_easing(keyframe), false};
  // Only the integer 1 counts as a hold, not true or 1.0. A held keyframe does not blend, so any
  // easing parsed from it is discarded.
  if (const Json* hold = member(keyframe, "h"); hold != nullptr && hold->is_number_integer() && *hold == 1) {
    result.hold = true;
    result.easing.reset();
  }
  return result;
}

// The array form of a keyframe's "s", which every kind but float requires.
template <class T, class Read>
std::optional<Keyframe<T>> array_keyframe(const Json& keyframe, Read read) {
  const auto time = keyframe_time(keyframe);
  const Json* start = member(keyframe, "s");
  if (!time || start == nullptr || !start->is_array()) return std::nullopt;
  return keyframe_with<T>(keyframe, *time, read(*start));
}

template <class T>
Value<T> keyframed(const AnimatedProperty& property, std::optional<Keyframe<T>> (*parse)(const Json&)) {
  Keyframes<T> keyframes;
  if (property.k.is_array()) {
    for (const Json& entry : property.k) {
      if (auto keyframe = parse(entry)) keyframes.frames.push_back(std::move(*keyframe));
    }
  }
  // Entries that parse to nullopt were skipped above. With none left, the property becomes a
  // constant T{} instead of an empty keyframe list.
  if (keyframes.frames.empty()) return Value<T>{T{}};
  // Times 0, 10, 5 clear the flag, while equal neighbours such as 0, 10, 10 do not. The frames
  // keep their file order; nothing here sorts them.
  for (std::size_t i = 1; i < keyframes.frames.size(); ++i) {
    if (keyframes.frames[i].time < keyframes.frames[i - 1].time) keyframes.ascending = false;
  }
  return Value<T>{std::move(keyframes)};
}

// absent stands in for a property missing from the file; one that is present but malformed gets
// the fallback of parse instead. A missing scale is 100, 100, but one whose constant is no array
// is 0, 0.
template <class T>
Value<T> optional_value(const std::optional<AnimatedProperty>& property, Value<T> (*parse)(const AnimatedProperty&),
                        T absent) {
  return property ? parse(*property) : Value<T>{std::move(absent)};
}

Transform transform_from(const std::optional<AnimatedProperty>& a, const std::optional<AnimatedProperty>& p,
                         const std::optional<AnimatedProperty>& s, const std::optional<AnimatedProperty>& r,
                         const std::optional<AnimatedProperty>& sk, const std::optional<AnimatedProperty>& sa) {
  // Scale is in percent, since Transform::evaluate divides it by 100, so a missing scale must be
  // 100, 100 to leave the size unchanged.
  return {optional_value(a, &parse_vec2, Vec2{}),          optional_value(p, &parse_vec2, Vec2{}),
          optional_value(s, &parse_vec2, Vec2{100.0f, 100.0f}), optional_value(r, &parse_scalar, 0.0f),
          optional_value(sk, &parse_scalar, 0.0f),         optional_value(sa, &parse_scalar, 0.0f)};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#ff8000" gives 1, 0.502, 0 with alpha 1. Digits after the sixth are ignored; missing text or
// fewer than six digits gives a default Rgba.
Rgba solid_color(const std::optional<std::string>& text) {
  if (!text) return {};
  std::string_view digits = *text;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() < 6) return {};
  const auto channel = [&](std::size_t at) {
    const int high = hex_digit(digits[at]);
    const int low = hex_digit(digits[at + 1]);
    // One bad digit zeroes its own channel and leaves the other two intact.
    return high < 0 || low < 0 ? 0.0f : static_cast<float>(high * 16 + low) / 255.0f;
  };
  return {channel(0), channel(2), channel(4), 1.0f};
}

// Layers that convert_layer refuses are dropped here, so a layer's place in the result need not
// match its place in the file.
std::vector<Layer> convert_layers(const std::vector<LottieLayer>& layers) {
  std::vector<Layer> result;
  for (const LottieLayer& layer : layers) {
    if (auto converted = convert_layer(layer)) result.push_back(std::move(*converted));
  }
  return result;
}

// Calls convert_shape_item, which calls back here for nested groups, so the recursion goes as deep
// as the groups nest.
ShapeGroup group_from(const schema::ShapeGroup& group) {
  ShapeGroup result{group.nm, {}, std::nullopt};
  for (const LottieShape& item : group.it) {
    if (const auto* transform = std::get_if<ShapeTransform>(&item.item)) {
      // A transform belongs to the group and is not one of its shapes. The first one wins and
      // later ones are skipped.
      if (!result.transform) result.transform = convert_shape_transform(*transform);
      continue;
    }
    if (auto shape = convert_shape_item(item)) result.shapes.push_back(std::move(*shape));
  }
  return result;
}

DashValue dash_from(const DashItem& dash) { return {dash.n, parse_scalar(dash.v)}; }

// Only 2 is kept; 0, 1, 7 or a negative number all become 1.
std::int32_t gradient_type(std::int32_t t) { return t == 2 ? 2 : 1; }

// A size, rate or span that is not a finite number would reach every later division.
std::optional<InvalidComposition> composition_refusal(const LottieAnimation& animation) {
  using Kind = InvalidComposition::Kind;
  // Checked in this order, so a file with a bad fr and a bad w is refused for fr.
  const std::pair<std::string_view, float> positive[] = {{"fr", animation.fr}, {"w", animation.w}, {"h", animation.h}};
  for (const auto& [key, value] : positive) {
    if (!std::isfinite(value) || value <= 0.0f) return InvalidComposition{Kind::NotPositive, key};
  }
  // Unlike the three above, ip and op may be 0 or negative, so they need only be finite.
  const std::pair<std::string_view, float> finite[] = {{"ip", animation.ip}, {"op", animation.op}};
  for (const auto& [key, value] : finite) {
    if (!std::isfinite(value)) return InvalidComposition{Kind::NotFinite, key};
  }
  return std::nullopt;
}

}  // namespace

std::expected<Composition, LoadError> load(std::string_view text) {
  auto animation = read_lottie(text);
  if (!animation) return std::unexpected(LoadError{std::move(animation.error())});
  // This must come before the conversion, which copies these numbers without checking them.
  if (auto refusal = composition_refusal(*animation)) return std::unexpected(LoadError{*refusal});
  return convert_animation(*animation);
}

Composition convert_animation(const LottieAnimation& animation) {
  Composition result{animation.nm, convert_layers(animation.layers), {}, animation.fr, animation.ip,
                     animation.op,  animation.w,                     animation.h};
  for (const LottieAsset& asset : animation.assets) result.assets.push_back({asset.id, convert_layers(asset.layers)});
  return result;
}

std::expected<Layer, LayerRefusal> convert_layer(const LottieLayer& layer) {
  // Refused before any property is parsed; a missing "hd" means the layer is shown.
  if (layer.hd.value_or(false)) return std::unexpected(LayerRefusal::Hidden);
  const LottieTransform& ks = layer.ks;
  Layer result;
  result.name = layer.nm;
  result.index = layer.ind;
  result.parent = layer.parent;
  result.in_point = layer.ip;
  result.out_point = layer.op;
  result.start_time = layer.st;
  result.transform = transform_from(ks.a, ks.p, ks.s, ks.r, ks.sk, ks.sa);
  result.opacity = optional_value(ks.o, &parse_scalar, 100.0f);
  switch (layer.ty) {
    case 4: {
      Shapes shapes;
      for (const LottieShape& shape : layer.shapes) {
        if (auto group = convert_shape(shape)) shapes.groups.push_back(std::move(*group));
      }
      result.content = std::move(shapes);
      break;
    }
    case 1: result.content = Solid{solid_color(layer.sc)}; break;
    case 0: result.content = Precomp{layer.ref_id.value_or("")}; break;
    // A layer of another type is kept without content, so its transform, timing and index survive
    // for layers that name it as parent.
    default: result.content = None{}; break;
  }
  result.matte_mode = layer.tt;
  result.matte_parent = layer.tp;
  // An absent td and a td of 0 both mean no; any other number means yes.
  result.is_matte = layer.td.has_value() && *layer.td != 0;
  return result;
}

// The result is a group even for a lone shape, which is wrapped in an unnamed one with no
// transform. A kind with no converted form gives nullopt.
std::optional<ShapeGroup> convert_shape(const LottieShape& shape) {
  if (const auto* group = std::get_if<schema::ShapeGroup>(&shape.item)) return group_from(*group);
  auto item = convert_shape_item(shape);
  if (!item) return std::nullopt;
  ShapeGroup result;
  result.shapes.push_back(std::move(*item));
  return result;
}

// Each handled kind has its own lambda; the generic one at the end takes the rest, such as merges,
// rounded corners and a transform outside a group, and drops them. A new kind is dropped silently
// until it gets a lambda here.
std::optional<Shape> convert_shape_item(const LottieShape& shape) {
  return std::visit(
      varkel_base::Overloaded{
          [](const schema::ShapeGroup& group) -> std::optional<Shape> { return Group{group_from(group)}; },
          [](const ShapePath& path) -> std::optional<Shape> { return Path{parse_path(path.ks), path.d}; },
          [](const ShapeRect& rect) -> std::optional<Shape> {
            return Rect{parse_vec2(rect.p), parse_vec2(rect.s), optional_value(rect.r, &parse_scalar, 0.0f)};
          },
          [](const ShapeEllipse& ellipse) -> std::optional<Shape> {
            return Ellipse{parse_vec2(ellipse.p), parse_vec2(ellipse.s)};
          },
          [](const ShapePolystar& star) -> std::optional<Shape> {
            return Polystar{parse_vec2(star.p),
                            parse_scalar(star.pt),
                            parse_scalar(star.or_),
                            optional_value(star.os, &parse_scalar, 0.0f),
                            optional_value(star.ir, &parse_scalar, 0.0f),
                            optional_value(star.is, &parse_scalar, 0.0f),
                            optional_value(star.r, &parse_scalar, 0.0f),
                            star.sy};
          },
          [](const ShapeFill& fill) -> std::optional<Shape> {
            return Fill{parse_color(fill.c), parse_scalar(fill.o), fill.r};
          },
          [](const ShapeStroke& stroke) -> std::optional<Shape> {
            // An absent "d" stays nullopt, while an empty list becomes an empty vector, so the two
            // can still be told apart.
            std::optional<std::vector<DashValue>> dashes;
            if (stroke.d) {
              dashes.emplace();
              for (const DashItem& dash : *stroke.d) dashes->push_back(dash_from(dash));
            }
            return Stroke{parse_color(stroke.c), parse_scalar(stroke.o), parse_scalar(stroke.w), std::move(dashes),
                          stroke.lc,             stroke.lj,             stroke.ml};
          },
          [](const ShapeGradientFill& fill) -> std::optional<Shape> {
            return GradientFill{parse_vec2(fill.s),   parse_vec2(fill.e), Value<GradientColors>{GradientColors{}},
                                parse_scalar(fill.o), fill.r,             gradient_type(fill.t)};
          },
          [](const ShapeGradientStroke& stroke) -> std::optional<Shape> {
            return GradientStroke{parse_vec2(stroke.s),
                                  parse_vec2(stroke.e),
                                  Value<GradientColors>{GradientColors{}},
                                  parse_scalar(stroke.o),
                                  parse_scalar(stroke.w),
                                  stroke.lc,
                                  stroke.lj,
                                  stroke.ml,
                                  gradient_type(stroke.t)};
          },
          [](const ShapeTrim& trim) -> std::optional<Shape> {
            return Trim{parse_scalar(trim.s), parse_scalar(trim.e), parse_scalar(trim.o), trim.m};
          },
          [](const ShapeRepeater& repeater) -> std::optional<Shape> {
            // transform_from does not carry opacity, so the repeater's is passed on separately,
            // with 100 when absent.
            return Repeater{parse_scalar(repeater.c), parse_scalar(repeater.o),
                            convert_shape_transform(repeater.tr),
                            optional_value(repeater.tr.o, &parse_scalar, 100.0f)};
          },
          [](const auto&) -> std::optional<Shape> { return std::nullopt; },
      },
      shape.item);
}

Transform convert_shape_transform(const ShapeTransform& transform) {
  return transform_from(transform.a, transform.p, transform.s, transform.r, transform.sk, transform.sa);
}

// A nonzero "a" means that "k" is a list of keyframes. Otherwise "k" is a number or an array whose
// first number counts: 50 and [50] both give 50.
Value<float> parse_scalar(const AnimatedProperty& property) {
  if (property.a != 0) return keyframed<float>(property, &parse_scalar_keyframes);
  if (property.k.is_array()) return Value<float>{number_or_zero(element(property.k, 0))};
  return Value<float>{number_or_zero(&property.k)};
}

// A constant [10, 20, 0] gives 10, 20, dropping the third dimension. A constant that is not an
// array gives 0, 0.
Value<Vec2> parse_vec2(const AnimatedProperty& property) {
  if (property.a != 0) return keyframed<Vec2>(property, &parse_vec2_keyframes);
  return Value<Vec2>{point(property.k)};
}

Value<Color> parse_color(const AnimatedProperty& property) {
  if (property.a != 0) return keyframed<Color>(property, &parse_color_keyframes);
  return Value<Color>{color(property.k)};
}

Value<BezierPath> parse_path(const AnimatedProperty& property) {
  if (property.a != 0) return keyframed<BezierPath>(property, &parse_path_keyframes);
  return Value<BezierPath>{extract_bezier_path(property.k)};
}

// A keyframe without "s" is kept with value 0, where the other kinds drop it: {"t": 30} is 0 at
// frame 30.
std::optional<Keyframe<float>> parse_scalar_keyframes(const Json& keyframe) {
  const auto time = keyframe_time(keyframe);
  if (!time) return std::nullopt;
  const Json* start = member(keyframe, "s");
  return keyframe_with<float>(keyframe, *time, start == nullptr ? 0.0f : number_or_zero(element(*start, 0)));
}

std::optional<Keyframe<Vec2>> parse_vec2_keyframes(const Json& keyframe) {
  return array_keyframe<Vec2>(keyframe, point);
}

std::optional<Keyframe<Color>> parse_color_keyframes(const Json& keyframe) {
  return array_keyframe<Color>(keyframe, color);
}

std::optional<Keyframe<BezierPath>> parse_path_keyframes(const Json& keyframe) {
  return array_keyframe<BezierPath>(keyframe, [](const Json& start) {
    // "s" is a list whose first element is the path; an empty list keeps the keyframe with an
    // empty path.
    return start.empty() ? BezierPath{} : extract_bezier_path(start[0]);
  });
}

// Both handles are needed; with either missing, the keyframe has no easing. "o" fills the first
// control point and "i" the second: o at 0.42, 0 and i at 0.58, 1 give BezierEasing{0.42, 0, 0.58,
// 1}.
std::optional<BezierEasing> parse_easing(const Json& keyframe) {
  const Json* out = member(keyframe, "o");
  const Json* in = member(keyframe, "i");
  if (out == nullptr || in == nullptr) return std::nullopt;
  return BezierEasing{easing_component(member(*out, "x")), easing_component(member(*out, "y")),
                      easing_component(member(*in, "x")), easing_component(member(*in, "y"))};
}

// Takes the path object itself or an array whose first element is one. Any other value gives an
// empty path.
BezierPath extract_bezier_path(const Json& value) {
  const Json* used = value.is_object() ? &value : element(value, 0);
  if (used == nullptr) return {};
  const auto points = [&](const char* key) {
    std::vector<Vec2> result;
    if (const Json* list = member(*used, key); list != nullptr && list->is_array()) {
      result.reserve(list->size());
      // A malformed entry becomes 0, 0 instead of being skipped, which keeps later entries at
      // their index, in step with the other two lists.
      for (const Json& entry : *list) result.push_back(entry.is_array() ? point(entry) : Vec2{});
    }
    return result;
  };
  const Json* closed = member(*used, "c");
  // Only a boolean true closes the path; a number 1 leaves it open.
  return {points("v"), points("i"), points("o"), closed != nullptr && closed->is_boolean() && closed->get<bool>()};
}

}  // namespace varkel_plugin_animation::lottie::LottieParser
