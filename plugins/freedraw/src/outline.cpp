/*
 * Turns pointer input into the outline of a stroke of varying width, kept incrementally so that a
 * growing stroke need not be computed anew. add() only stores inputs; update() does the work in
 * order: restream() smooths them into streamed points, offset_pass() walks those and pushes a left
 * and a right side, and caps() closes the ends. Points before the last input are committed and no
 * longer change, and saved per-point states let the walk resume near the end. generate_outline()
 * runs the same path once for a finished stroke.
 */
#include <varkel_plugin_freedraw/outline.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varkel_plugin_freedraw::outline {
namespace {

constexpr double kRateOfPressureChange = 0.275;
// A half turn a little past pi, so that a cap's last point lies just beyond the side it joins.
constexpr double kFixedPi = std::numbers::pi + 0.0001;
// Inputs a stroke's starting pressure is averaged over.
constexpr std::size_t kStartPressurePoints = 10;
// Points closer than this to the stroke's end are left out of the sides (the cap covers them).
constexpr double kEndSkip = 3.0;
// A pressure the input did not carry.
constexpr double kNoPressure = -1.0;

Point2 plus(Point2 a, Point2 b) { return {a.x + b.x, a.y + b.y}; }
Point2 minus(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
Point2 mul(Point2 a, double k) { return {a.x * k, a.y * k}; }
Point2 per(Point2 a) { return {a.y, -a.x}; }
Point2 neg(Point2 a) { return {-a.x, -a.y}; }
double dpr(Point2 a, Point2 b) { return a.x * b.x + a.y * b.y; }
double len(Point2 a) { return std::hypot(a.x, a.y); }
// Divides without a check, so the vector must not be zero; stream() drops a repeated point before
// it gets here.
Point2 uni(Point2 a) {
  const double l = len(a);
  return {a.x / l, a.y / l};
}
Point2 lrp(Point2 a, Point2 b, double t) { return plus(a, mul(minus(b, a), t)); }
double dist2(Point2 a, Point2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
Point2 rot_around(Point2 a, Point2 c, double r) {
  const double s = std::sin(r);
  const double k = std::cos(r);
  const double px = a.x - c.x;
  const double py = a.y - c.y;
  return {px * k - py * s + c.x, px * s + py * k + c.y};
}

// Both eases run from 0 to 1: halfway along the taper the start gives 0.75, the end 0.875.
double taper_start_ease(double t) { return t * (2.0 - t); }
double taper_end_ease(double t) {
  const double u = t - 1.0;
  return u * u * u + 1.0;
}

// The pressure simulated from a point's spacing, moving from the previous one.
double simulated(double previous, double distance, double size) {
  // Points a full size apart aim for pressure 0, close ones for 1, and a step covers at most 0.275
  // of the gap. From 0.25 with distance 8 and size 16, sp and rp are 0.5 and the result is 0.25 +
  // 0.25 * 0.1375 = 0.284.
  const double sp = std::min(1.0, distance / size);
  const double rp = std::min(1.0, 1.0 - sp);
  return std::min(1.0, previous + (rp - previous) * (sp * kRateOfPressureChange));
}

}  // namespace

OutlineOptions options_of(const FreedrawStrokeStyle& style) {
  // Tapers arrive as multiples of twice the size: 1.5 at size 16 is a taper 48 units long.
  const double size = style.size;
  return {.size = size,
          .thinning = style.thinning,
          .smoothing = style.smoothing,
          .streamline = style.streamline,
          .taper_start = style.taper_start > 0.0f ? style.taper_start * size * 2.0 : 0.0,
          .taper_end = style.taper_end > 0.0f ? style.taper_end * size * 2.0 : 0.0};
}

OutlineBuilder::OutlineBuilder(const OutlineOptions& options) : options_(options) {}

void OutlineBuilder::add(StrokePoint point) {
  inputs_.push_back({point.x, point.y, point.pressure});
}

bool OutlineBuilder::stream(const Input& input, bool last, Streamed& into, double& running_length,
                            bool& reached) const {
  const Streamed& prev = streamed_.back();
  // The share of the way the point moves towards the input: streamline 0 follows it fully, 0.5
  // gives 0.575 and 1 leaves 0.15.
  const double t = 0.15 + (1.0 - options_.streamline) * 0.85;
  const Point2 point = lrp(prev.point, {input.x, input.y}, t);
  if (point.x == prev.point.x && point.y == prev.point.y) return false;
  const double distance = std::hypot(point.x - prev.point.x, point.y - prev.point.y);
  running_length += distance;
  // Until the stroke is as long as it is wide, only the last point is kept.
  if (!last && !reached) {
    // A withheld point still adds its distance, so with size 16 three steps of 6 make 18 and the
    // third is kept.
    if (running_length < options_.size) return false;
    reached = true;
  }
  // The vector points back towards the previous point, and a missing pressure counts as a half.
  into = {point, input.pressure >= 0.0 ? input.pressure : 0.5, uni(minus(prev.point, point)), distance, running_length};
  return true;
}

// Rebuilds streamed_ as the first point, the committed points and the point of the last input.
// That last one is recomputed, because it is exempt from the minimum length and becomes an inner
// point when the next input arrives.
void OutlineBuilder::restream() {
  const std::size_t n = inputs_.size();
  const auto first = [&] {
    const Input& p = inputs_.front();
    return Streamed{{p.x, p.y}, p.pressure >= 0.0 ? p.pressure : 0.25, {1.0, 1.0}, 0.0, 0.0};
  };
  if (n <= 2) {
    // One point gains a neighbour one unit off; two are split into quarters (the quarter
    // points carry no pressure). A longer stroke starts again from its first point.
    std::vector<Input> pts{inputs_.front()};
    if (n == 1) {
      pts.push_back({pts[0].x + 1.0, pts[0].y + 1.0, pts[0].pressure});
    } else if (n == 2) {
      for (int q = 1; q < 5; ++q) {
        const Point2 p = lrp({inputs_[0].x, inputs_[0].y}, {inputs_[1].x, inputs_[1].y}, q / 4.0);
        pts.push_back({p.x, p.y, kNoPressure});
      }
    }
    streamed_.assign(1, first());
    double running_length = 0.0;
    bool reached = false;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Streamed next;
      if (stream(pts[i], i + 1 == pts.size(), next, running_length, reached)) streamed_.push_back(next);
    }
    committed_.clear();
    committed_inputs_ = 0;
    pass_valid_ = 0;
    return;
  }
  if (committed_inputs_ == 0) {
    streamed_.assign(1, first());
    committed_.clear();
    committed_length_ = 0.0;
    committed_reached_ = false;
    committed_inputs_ = 1;
    pass_valid_ = 0;
  }
  // Drop the last input's point: that input is now an inner one.
  streamed_.resize(committed_.size() + 1);
  for (; committed_inputs_ + 1 < n; ++committed_inputs_) {
    Streamed next;
    if (stream(inputs_[committed_inputs_], false, next, committed_length_, committed_reached_)) {
      committed_.push_back(next);
      streamed_.push_back(next);
    }
  }
  // Copies, so that the provisional last point leaves the committed length untouched.
  double running_length = committed_length_;
  bool reached = committed_reached_;
  Streamed last;
  if (stream(inputs_[n - 1], true, last, running_length, reached)) streamed_.push_back(last);
}

Point2 OutlineBuilder::vector_at(std::size_t i) const {
  // The first point's own vector is just a placeholder, so it borrows the second's.
  if (i > 0) return streamed_[i].vector;
  return streamed_.size() > 1 ? streamed_[1].vector : Point2{0.0, 0.0};
}

// Walks the streamed points from the given index and appends to both sides. states_[i] holds what
// the walk knew before point i, including how long the sides were, so resuming means cutting the
// sides back to those lengths and going on. When from is above 0, the sides must be the ones the
// earlier walk filled.
void OutlineBuilder::offset_pass(std::size_t from, OutlineSides& sides) {
  const std::size_t m = streamed_.size();
  const double size = options_.size;
  const double total = streamed_.back().running_length;
  // Squared, to compare with dist2(): size 16 and smoothing 0.5 give 64, a gap of 8.
  const double min_distance = std::pow(size * options_.smoothing, 2.0);
  PassState s;
  if (from == 0) {
    double acc = streamed_[0].pressure;
    for (std::size_t i = 0; i < std::min(kStartPressurePoints, m); ++i) {
      const double pressure = simulated(acc, streamed_[i].distance, size);
      acc = (acc + pressure) / 2.0;
    }
    s = {acc, vector_at(0), streamed_[0].point, streamed_[0].point, false, 0, 0};
  } else {
    s = states_[from];
  }
  states_.resize(from);
  sides.left.resize(s.left);
  sides.right.resize(s.right);
  const auto push_left = [&sides](Point2 p) { sides.left.push_back({static_cast<float>(p.x), static_cast<float>(p.y)}); };
  const auto push_right = [&](Point2 p) {
    if (sides.right.empty()) first_right_ = p;
    sides.right.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  };
  for (std::size_t i = from; i < m; ++i) {
    s.left = sides.left.size();
    s.right = sides.right.size();
    states_.push_back(s);
    const Streamed& p = streamed_[i];
    if (i + 1 < m && total - p.running_length < kEndSkip) continue;
    double pressure = p.pressure;
    double radius = size / 2.0;
    if (options_.thinning != 0.0) {
      pressure = simulated(s.prev_pressure, p.distance, size);
      // Size 16, thinning 0.5 and pressure 0.25 give 16 * (0.5 - 0.125) = 6 instead of the even 8.
      radius = size * (0.5 - options_.thinning * (0.5 - pressure));
    }
    // With a taper of 0 the comparison fails, as lengths are not negative, so the division by it
    // is not reached.
    const double ts = p.running_length < options_.taper_start ? taper_start_ease(p.running_length / options_.taper_start) : 1.0;
    const double te = total - p.running_length < options_.taper_end
                          ? taper_end_ease((total - p.running_length) / options_.taper_end)
                          : 1.0;
    radius = std::max(0.01, radius * std::min(ts, te));
    radius_ = radius;
    const Point2 vector = vector_at(i);
    const Point2 next_vector = i + 1 < m ? vector_at(i + 1) : vector;
    const double next_dpr = i + 1 < m ? dpr(vector, next_vector) : 1.0;
    const double prev_dpr = dpr(vector, s.prev_vector);
    const bool sharp = prev_dpr < 0.0 && !s.prev_sharp;
    const bool next_sharp = next_dpr < 0.0;
    if (sharp || next_sharp) {
      // A sharp turn is rounded with a half circle on each side.
      const Point2 offset = mul(per(s.prev_vector), radius);
      Point2 tl = s.pl;
      Point2 tr = s.pr;
      for (double step = 1.0 / 13.0, t = 0.0; t <= 1.0; t += step) {
        tl = rot_around(minus(p.point, offset), p.point, kFixedPi * t);
        push_left(tl);
        tr = rot_around(plus(p.point, offset), p.point, kFixedPi * -t);
        push_right(tr);
      }
      s.pl = tl;
      s.pr = tr;
      // The turn was rounded here, so the next point must not round it a second time.
      if (next_sharp) s.prev_sharp = true;
      continue;
    }
    s.prev_sharp = false;
    if (i + 1 == m) {
      const Point2 offset = mul(per(vector), radius);
      push_left(minus(p.point, offset));
      push_right(plus(p.point, offset));
      continue;
    }
    // On a straight run next_dpr is 1 and the point's own vector counts; at a right angle it is 0
    // and the next vector decides.
    const Point2 offset = mul(per(lrp(next_vector, vector, next_dpr)), radius);
    const Point2 tl = minus(p.point, offset);
    // Side points too close to the last kept one are dropped; the first two streamed points are
    // exempt, which gives both sides a beginning.
    if (i <= 1 || dist2(s.pl, tl) > min_distance) {
      push_left(tl);
      s.pl = tl;
    }
    const Point2 tr = plus(p.point, offset);
    if (i <= 1 || dist2(s.pr, tr) > min_distance) {
      push_right(tr);
      s.pr = tr;
    }
    s.prev_pressure = pressure;
    s.prev_vector = vector;
  }
}

void OutlineBuilder::caps(OutlineSides& sides) const {
  const std::size_t m = streamed_.size();
  const Point2 first = streamed_[0].point;
  const Point2 last = m > 1 ? streamed_[m - 1].point : plus(first, {1.0, 1.0});
  const bool tapered = options_.taper_start > 0.0 || options_.taper_end > 0.0;
  const auto cap = [](std::vector<Vec2>& into, Point2 p) { into.push_back({static_cast<float>(p.x), static_cast<float>(p.y)}); };
  sides.end_cap.clear();
  sides.start_cap.clear();
  if (m == 1 && !tapered) {
    // A dot: a circle of the first radius, and nothing else.
    sides.left.clear();
    sides.right.clear();
    const Point2 start = plus(first, mul(uni(per(minus(first, last))), -radius_));
    for (double step = 1.0 / 13.0, t = step; t <= 1.0; t += step) cap(sides.end_cap, rot_around(start, first, kFixedPi * 2.0 * t));
    return;
  }
  if (m == 1) return;
  if (options_.taper_end > 0.0) {
    cap(sides.end_cap, last);
  } else {
    // The forward direction turned a quarter, which starts the cap on the left side; one and a
    // half turns bring it round to the right.
    const Point2 direction = per(neg(streamed_[m - 1].vector));
    const Point2 start = plus(last, mul(direction, radius_));
    for (double step = 1.0 / 29.0, t = step; t < 1.0; t += step) cap(sides.end_cap, rot_around(start, last, kFixedPi * 3.0 * t));
  }
  if (options_.taper_start <= 0.0) {
    // A half turn from the first right point to the left side; a tapered start runs to a point and
    // needs none.
    for (double step = 1.0 / 13.0, t = step; t <= 1.0; t += step) cap(sides.start_cap, rot_around(first_right_, first, kFixedPi * t));
  }
}

void OutlineBuilder::update(OutlineSides& sides, bool sides_current) {
  // Written as a negated test, so a NaN size also clears the sides.
  if (inputs_.empty() || !(options_.size > 0.0)) {
    sides = {};
    return;
  }
  restream();
  const std::size_t m = streamed_.size();
  const std::size_t valid = sides_current ? std::min(pass_valid_, m) : 0;
  std::size_t from = 0;
  // The first points feed the starting pressure, so the walk resumes just when all of those are
  // settled.
  if (valid > kStartPressurePoints) {
    // Points near the end see the stroke's length (the skip before the cap, a tapered end).
    const double total = std::min(pass_length_, streamed_.back().running_length);
    const double reach = std::max(kEndSkip, options_.taper_end);
    // The last valid point looked at its successor's vector, which may have changed, so the walk
    // goes back at least to that point.
    from = valid - 1;
    while (from > 0 && total - streamed_[from - 1].running_length < reach) --from;
  }
  offset_pass(from, sides);
  // The first point and the committed ones never change while the stroke grows.
  pass_valid_ = committed_inputs_ == 0 ? 0 : committed_.size() + 1;
  pass_length_ = streamed_.back().running_length;
  caps(sides);
}

std::optional<std::vector<Vec2>> generate_outline(std::span<const StrokePoint> points, const FreedrawStrokeStyle& style) {
  if (points.size() < 2) return std::nullopt;
  OutlineBuilder builder(options_of(style));
  for (const StrokePoint& p : points) builder.add(p);
  OutlineSides sides;
  builder.update(sides, false);
  std::vector<Vec2> outline = sides.flat();
  if (outline.size() <= 2) return std::nullopt;
  return outline;
}

}  // namespace varkel_plugin_freedraw::outline
