#pragma once
// LottieParser: a file's text read into the schema and converted into a composition. Stateless;
// conversion never fails (malformed values become zeros, empty lists or dropped keyframes).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <varkel_base/json.hpp>
#include <varkel_plugin_animation/lottie/model.hpp>
#include <varkel_plugin_animation/lottie/read_error.hpp>
#include <varkel_plugin_animation/lottie/schema.hpp>

namespace varkel_plugin_animation::lottie {

// The composition's own refusal of a size, frame rate or span that would poison every later
// division.
struct InvalidComposition {
  enum class Kind : std::uint8_t {
    NotPositive,  // fr, w or h: not a finite number above 0
    NotFinite,    // ip or op
  };
  Kind kind = Kind::NotPositive;
  std::string_view field;  // the composition's key, as the file names it
  friend bool operator==(const InvalidComposition&, const InvalidComposition&) = default;
};

// Why a file's text gave no composition: the reader's refusal, with where it stood, or the
// composition's.
struct LoadError {
  std::variant<ReadError, InvalidComposition> cause;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

// "JSON parse error: " and the cause: the reader's message ("missing field `w` at line 1,
// column 39") or "invalid composition: w must be a finite number above 0", "invalid
// composition: ip must be a finite number".
[[nodiscard]] std::string message(const LoadError& error);

// Refused by a limit of the reader (nesting, keyframes, values kept): the same file would be
// refused again.
[[nodiscard]] bool over_limit(const LoadError& error);

// Why a layer is left out of its composition.
enum class LayerRefusal : std::uint8_t {
  Hidden,
};

namespace LottieParser {

[[nodiscard]] std::expected<Composition, LoadError> load(std::string_view text);

[[nodiscard]] Composition convert_animation(const schema::LottieAnimation& animation);
[[nodiscard]] std::expected<Layer, LayerRefusal> convert_layer(const schema::LottieLayer& layer);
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
