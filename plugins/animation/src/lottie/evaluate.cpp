/*
 * Computes animated values at a given frame. A property's evaluate returns its constant, or finds
 * the keyframes around the frame and blends them; Transform::evaluate combines several such values
 * into one affine matrix.
 */
#include <cmath>

#include <varkel_plugin_animation/lottie/model.hpp>

namespace varkel_plugin_animation::lottie {

namespace {

constexpr float kEpsilon = 0.000001f;

float cubic(float s, float p1, float p2) {
  const float inverse = 1.0f - s;
  return 3.0f * inverse * inverse * s * p1 + 3.0f * inverse * s * s * p2 + s * s * s;
}

float blend(float a, float b, float progress) { return a + (b - a) * progress; }
Vec2 blend(Vec2 a, Vec2 b, float progress) {
  return {a.x * (1.0f - progress) + b.x * progress, a.y * (1.0f - progress) + b.y * progress};
}
Color blend(const Color& a, const Color& b, float progress) {
  return {blend(a.r, b.r, progress), blend(a.g, b.g, progress), blend(a.b, b.b, progress)};
}

}  // namespace

// Solves the curve's x for t with up to eight Newton steps, then returns y at that point. With x1
// 0.42, y1 0, x2 0.58, y2 1, a t of 0.5 solves at s 0.5 and gives 0.5.
float BezierEasing::evaluate(float t) const {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  float s = t;
  for (int i = 0; i < 8; ++i) {
    const float error = cubic(s, x1, x2) - t;
    if (std::fabs(error) < kEpsilon) break;
    const float inverse = 1.0f - s;
    const float slope = 3.0f * inverse * inverse * x1 + 6.0f * inverse * s * (x2 - x1) + 3.0f * s * s * (1.0f - x2);
    // A nearly flat curve would make the division below blow up, so the current s is used.
    if (std::fabs(slope) < kEpsilon) break;
    s = std::clamp(s - error / slope, 0.0f, 1.0f);
  }
  return cubic(s, y1, y2);
}

template <class T>
T Value<T>::evaluate(float frame) const {
  if (const T* value = std::get_if<T>(&state)) return *value;
  const auto& keyframes = std::get<Keyframes<T>>(state);
  // The code below indexes frames, so an empty list must leave here with a default value.
  if (keyframes.frames.empty()) return T{};
  const Bracket at = bracket(keyframes, frame);
  const T& from = keyframes.frames[at.from].value;
  if (at.from == at.to) return from;
  return blend(from, keyframes.frames[at.to].value, at.progress);
}

template struct Value<float>;
template struct Value<Vec2>;
template struct Value<Color>;

Affine Transform::evaluate(float frame) const {
  const Vec2 a = anchor.evaluate(frame);
  const Vec2 p = position.evaluate(frame);
  const Vec2 percent = scale.evaluate(frame);
  const Vec2 s{percent.x / 100.0f, percent.y / 100.0f};
  const float r = rotation.evaluate(frame) * 0.017453292f;
  const float cos_r = std::cos(r);
  const float sin_r = std::sin(r);
  Affine result;
  result.x_axis = {s.x * cos_r, s.x * sin_r};
  result.y_axis = {-s.y * sin_r, s.y * cos_r};
  // Places the anchor on the position after scaling and rotation: anchor 10, 0 at 200 percent,
  // unrotated, with position 50, 50 gives translation 30, 50.
  result.translation = {p.x - (result.x_axis.x * a.x + result.y_axis.x * a.y),
                        p.y - (result.x_axis.y * a.x + result.y_axis.y * a.y)};
  return result;
}

}  // namespace varkel_plugin_animation::lottie
