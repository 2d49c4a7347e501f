#pragma once
// LottieParser: a file's text read into the schema and converted into a composition. Stateless;
// conversion never fails (malformed values become zeros, empty lists or dropped keyframes).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>
#include <varkel_plugin_animation/lottie/model.hpp>
#include <varkel_plugin_animation/lottie/schema.hpp>

namespace varkel_plugin_animation::lottie {

// "JSON parse error: {}" with the reader's message, or the composition's own refusal of a size,
// frame rate or span that would poison every later division.
struct LoadError {
  std::string message;
  // Refused by a limit of the reader (nesting, keyframes, values kept): the same file would be
  // refused again.
  bool over_limit = false;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

namespace LottieParser {

[[nodiscard]] std::expected<Composition, LoadError> load(std::string_view text);

[[nodiscard]] Composition convert_animation(const schema::LottieAnimation& animation);
// Refused with "hidden layer" when the layer is hidden.
[[nodiscard]] std::expected<Layer, std::string> convert_layer(const schema::LottieLayer& layer);
[[nodiscard]] std::optional<ShapeGroup> convert_shape(const schema::LottieShape& shape);
[[nodiscard]] std::optional<Shape> convert_shape_item(const schema::LottieShape& shape);
[[nodiscard]] Transform convert_shape_transform(const schema::ShapeTransform& transform);

[[nodiscard]] Value<float> parse_scalar(const schema::AnimatedProperty& property);
[[nodiscard]] Value<Vec2> parse_vec2(const schema::AnimatedProperty& property);
[[nodiscard]] Value<Color> parse_color(const schema::AnimatedProperty& property);
[[nodiscard]] Value<BezierPath> parse_path(const schema::AnimatedProperty& property);

[[nodiscard]] std::optional<Keyframe<float>> parse_scalar_keyframes(const varkel_base::json::Json& keyframe);
[[nodiscard]] std::optional<Keyframe<Vec2>> parse_vec2_keyframes(const varkel_base::json::Json& keyframe);
[[nodiscard]] std::optional<Keyframe<Color>> parse_color_keyframes(const varkel_base::json::Json& keyframe);
[[nodiscard]] std::optional<Keyframe<BezierPath>> parse_path_keyframes(const varkel_base::json::Json& keyframe);
[[nodiscard]] std::optional<BezierEasing> parse_easing(const varkel_base::json::Json& keyframe);
[[nodiscard]] BezierPath extract_bezier_path(const varkel_base::json::Json& value);

}  // namespace LottieParser

}  // namespace varkel_plugin_animation::lottie
