#pragma once
// The outline of a freehand stroke: the captured points are streamlined, given a radius from
// a pressure simulated from their spacing, offset to both sides, and closed with round caps
// (or tapered ends). The options and results are those of the perfect-freehand library's
// getStroke (1.2.3), whose published algorithm this follows.
//
// The builder takes points one at a time. Each point of the result depends only on its
// neighbours, the stroke's first ten points and, near the end, the stroke's length, so the
// builder keeps its streamlined points and the state of its offset pass at every point and
// recomputes only what a new point can change: the newest points, the caps, and a tapered
// tail. Its result always equals the outline computed whole.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <varkel_plugin_freedraw/components.hpp>

namespace varkel_plugin_freedraw::outline {

using components::FreedrawStrokeStyle;
using components::OutlineSides;
using components::StrokePoint;
using components::Vec2;

// What the generator is asked for, in world units.
struct OutlineOptions {
  double size = 16.0;
  double thinning = 0.5;
  double smoothing = 0.5;
  double streamline = 0.5;
  double taper_start = 0.0;  // length; 0: a round cap
  double taper_end = 0.0;
};

// The options generate_outline passes for a style: tapers of taper x size x 2.
[[nodiscard]] OutlineOptions options_of(const FreedrawStrokeStyle& style);

struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

class OutlineBuilder {
 public:
  explicit OutlineBuilder(const OutlineOptions& options);

  void add(StrokePoint point);
  [[nodiscard]] std::size_t size() const { return inputs_.size(); }
  // Brings `sides` up to the outline of the points so far (as 32-bit floats). `sides` is taken
  // as this builder's previous result when `sides_current`, else it is computed whole. Empty
  // for a size that is not positive or for no points.
  void update(OutlineSides& sides, bool sides_current);

 private:
  struct Input {
    double x, y, pressure;
  };
  // A streamlined point.
  struct Streamed {
    Point2 point;
    double pressure;
    Point2 vector;  // towards the previous point, unit length
    double distance;
    double running_length;
  };
  // The offset pass's state before a streamlined point.
  struct PassState {
    double prev_pressure;
    Point2 prev_vector;
    Point2 pl, pr;
    bool prev_sharp;
    std::size_t left, right;
  };

  // Streamlines an input after streamed_'s last point; false when it adds nothing.
  bool stream(const Input& input, bool last, Streamed& into, double& running_length, bool& reached) const;
  void restream();
  [[nodiscard]] Point2 vector_at(std::size_t i) const;
  void offset_pass(std::size_t from, OutlineSides& sides);
  void caps(OutlineSides& sides) const;

  OutlineOptions options_;
  std::vector<Input> inputs_;
  // Streamlined points of inputs 1..n-2 (each taken as not the last), after the first.
  std::vector<Streamed> committed_;
  double committed_length_ = 0.0;
  bool committed_reached_ = false;
  std::size_t committed_inputs_ = 0;
  // committed_ plus the last input's point: what the offset pass reads.
  std::vector<Streamed> streamed_;
  // How many of streamed_ the offset pass last read unchanged, and the length it saw.
  std::size_t pass_valid_ = 0;
  double pass_length_ = 0.0;
  std::vector<PassState> states_;
  // The right side's first point before rounding: the start cap turns about it.
  Point2 first_right_;
  double radius_ = 0.0;
};

// The stored outline of captured points: none for fewer than two points, or when the result
// has two points or fewer. Points not finite as 32-bit floats are dropped.
[[nodiscard]] std::optional<std::vector<Vec2>> generate_outline(std::span<const StrokePoint> points,
                                                                const FreedrawStrokeStyle& style);

}  // namespace varkel_plugin_freedraw::outline
