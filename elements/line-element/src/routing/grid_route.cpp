#include <varkel_plugin_line_element/routing.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cmath>
#include <expected>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "vec_math.hpp"

namespace varkel_plugin_line_element::routing::grid_route {
namespace {

using namespace vec_math;

// The direction of the last move.
enum class Dir : std::uint8_t { None = 0, PlusX = 1, MinusX = 2, PlusY = 3, MinusY = 4 };

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Moves shorter than this pay up to kShortMoveCost more, the less the shorter.
constexpr float kShortMove = 18.0f;
constexpr float kShortMoveCost = 24.0f;
// The estimate stays below the true cost despite float rounding of the costs summed on a path.
constexpr double kRoundingSlack = 0.9999;

// IEEE total order: NaNs sort to the ends instead of breaking the sort.
std::int32_t total_key(float f) {
  const auto i = std::bit_cast<std::int32_t>(f);
  return i ^ ((i >> 31) & 0x7FFFFFFF);
}
bool total_less(float a, float b) { return total_key(a) < total_key(b); }

// Tables, not switches: the search asks both for every move. Outside the functions, or a
// direction known only at run time has its table built on the stack at every call.
constexpr std::array<int, 5> kAxis{-1, 0, 0, 1, 1};
constexpr int axis(Dir d) { return kAxis[static_cast<std::size_t>(d)]; }

constexpr Dir reverse(Dir d) {
  constexpr std::array<Dir, 5> kReverse{Dir::None, Dir::MinusX, Dir::PlusX, Dir::MinusY, Dir::PlusY};
  return kReverse[static_cast<std::size_t>(d)];
}

Dir dir_of(Side side) {
  switch (side) {
    case Side::Top: return Dir::PlusY;
    case Side::Right: return Dir::PlusX;
    case Side::Bottom: return Dir::MinusY;
    case Side::Left: return Dir::MinusX;
  }
  return Dir::None;
}

void sort_and_thin(std::vector<float>& values) {
  std::sort(values.begin(), values.end(), total_less);
  std::vector<float> kept;
  kept.reserve(values.size());
  for (const float v : values) {
    if (kept.empty() || !(std::abs(v - kept.back()) < 0.5f)) kept.push_back(v);
  }
  values = std::move(kept);
}

// Midlines of the gaps between neighbouring obstacles along one axis.
void add_corridors(std::span<const Obstacle> grown, int along, std::vector<float>& out) {
  const auto lo_of = [along](const BoundingBox& b) { return along == 0 ? b.min.x : b.min.y; };
  const auto hi_of = [along](const BoundingBox& b) { return along == 0 ? b.max.x : b.max.y; };
  const auto cross_lo = [along](const BoundingBox& b) { return along == 0 ? b.min.y : b.min.x; };
  const auto cross_hi = [along](const BoundingBox& b) { return along == 0 ? b.max.y : b.max.x; };
  std::vector<const BoundingBox*> sorted;
  sorted.reserve(grown.size());
  for (const Obstacle& o : grown) sorted.push_back(&o.bounds);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const BoundingBox* a, const BoundingBox* b) { return total_less(lo_of(*a), lo_of(*b)); });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const BoundingBox& a = *sorted[i - 1];
    const BoundingBox& b = *sorted[i];
    const float lo = hi_of(a) + kClearance, hi = lo_of(b) - kClearance;
    const float gap = hi - lo;
    const bool overlap = cross_lo(a) - kClearance <= cross_hi(b) + kClearance &&
                         cross_lo(b) - kClearance <= cross_hi(a) + kClearance;
    if (gap > 1.0f && gap <= 400.0f && overlap) out.push_back((lo + hi) / 2.0f);
  }
}

// For each guide line, the obstacles whose reach spans it: a move runs along one line, so it
// meets only those, and the lists are made once per grid where a move would bucket its ends.
class ObstacleIndex {
 public:
  ObstacleIndex(std::span<const Obstacle> grown, const GuideLines& lines) : grown_(grown) {
    // A move along a row meets an outline only on a row within the outline's own height: off
    // it, the crossing count's test of each edge and the sign of every orientation across the
    // row are exact, and find nothing. Which rows list an outline follows its vertices, not its
    // grown box (no vertex that is NaN counts; fewer than three vertices block nothing).
    std::vector<BoundingBox> reach, row_reach;
    reach.reserve(grown.size());
    row_reach.reserve(grown.size());
    for (const Obstacle& o : grown) {
      BoundingBox r = o.bounds;
      float lo = kInfinity, hi = -kInfinity;
      if (o.outline) {
        const bool blocks = o.outline->size() >= 3;
        for (const Vec2 p : *o.outline) {
          r.min = {std::min(r.min.x, p.x), std::min(r.min.y, p.y)};
          r.max = {std::max(r.max.x, p.x), std::max(r.max.y, p.y)};
          if (blocks) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
          }
        }
      }
      reach.push_back(r);
      if (o.outline) {
        r.min.y = lo;
        r.max.y = hi;
      }
      row_reach.push_back(r);
    }
    const auto x_of = [](const BoundingBox& r) { return std::pair{r.min.x, r.max.x}; };
    const auto y_of = [](const BoundingBox& r) { return std::pair{r.min.y, r.max.y}; };
    rows_ = spanning(row_reach, lines.ys, lines.xs, y_of, x_of);
    columns_ = spanning(reach, lines.xs, lines.ys, x_of, y_of);
  }

  // Whether a move across gap `gap` (between cross lines gap and gap + 1) on row `row`, or on
  // column `column`, may meet an obstacle at all: most moves meet none, and are not walked.
  [[nodiscard]] bool may_meet_on_row(std::size_t row, std::size_t gap) const { return may_meet(rows_, row, gap); }
  [[nodiscard]] bool may_meet_on_column(std::size_t column, std::size_t gap) const {
    return may_meet(columns_, column, gap);
  }

  // A move from a to b along x on row `row`, or along y on column `column`.
  [[nodiscard]] bool blocked_on_row(std::size_t row, Vec2 a, Vec2 b) const { return blocked(rows_, row, a, b, 0); }
  [[nodiscard]] bool blocked_on_column(std::size_t column, Vec2 a, Vec2 b) const {
    return blocked(columns_, column, a, b, 1);
  }

 private:
  // An obstacle whose reach spans a line, with where that reach begins and ends along it.
  struct Spanning {
    float lo, hi;
    std::uint32_t obstacle;
  };
  // Each line's obstacles by where their reach begins, its run starting at its offset.
  // And per line, one bit per gap between neighbouring cross lines: set where some listed reach
  // overlaps the gap, or where either cross line is not finite, the only gaps whose moves the
  // walk below can find blocked.
  struct Lists {
    std::vector<std::uint32_t> offsets;
    std::vector<Spanning> obstacles;
    std::size_t words_per_line = 0;
    std::vector<std::uint64_t> met;
  };

  static bool may_meet(const Lists& lists, std::size_t line, std::size_t gap) {
    return ((lists.met[line * lists.words_per_line + gap / 64] >> (gap % 64)) & 1) != 0;
  }

  // The lines sort in total order: NaNs at the ends, the rest by value, so the lines within a
  // reach are one run of the finite middle, found by bisection.
  template <class Across, class Along>
  static Lists spanning(std::span<const BoundingBox> reach, std::span<const float> values,
                        std::span<const float> cross, Across across, Along along) {
    const auto first = std::find_if(values.begin(), values.end(), [](float v) { return !std::isnan(v); });
    const auto last = std::find_if(first, values.end(), [](float v) { return std::isnan(v); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    runs.reserve(reach.size());
    Lists out;
    out.offsets.assign(values.size() + 1, 0);
    for (const BoundingBox& r : reach) {
      const auto [lo, hi] = across(r);
      const auto from = std::partition_point(first, last, [lo](float v) { return v < lo; });
      const auto to = std::partition_point(from, last, [hi](float v) { return v <= hi; });
      runs.emplace_back(static_cast<std::uint32_t>(from - values.begin()), static_cast<std::uint32_t>(to - values.begin()));
      for (auto line = runs.back().first; line < runs.back().second; ++line) ++out.offsets[line + 1];
    }
    for (std::size_t line = 0; line < values.size(); ++line) out.offsets[line + 1] += out.offsets[line];
    out.obstacles.resize(out.offsets.back());
    std::vector<std::uint32_t> fill(out.offsets.begin(), out.offsets.end() - 1);
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
      const auto [lo, hi] = along(reach[i]);
      for (auto line = runs[i].first; line < runs[i].second; ++line) out.obstacles[fill[line]++] = {lo, hi, i};
    }
    for (std::size_t line = 0; line < values.size(); ++line) {
      std::sort(out.obstacles.begin() + out.offsets[line], out.obstacles.begin() + out.offsets[line + 1],
                [](const Spanning& a, const Spanning& b) { return total_less(a.lo, b.lo); });
    }
    mark_met(out, values.size(), cross, runs, [&](std::uint32_t i) { return along(reach[i]); });
    return out;
  }

  // A move across a gap between finite cross lines runs from the lower to the higher, and the
  // walk meets a reach exactly when to >= lo and from <= hi; a reach with a NaN end it never
  // meets. The finite cross lines are one sorted run, so a reach's gaps are one run too, the
  // same on every line it spans.
  template <class Along>
  static void mark_met(Lists& lists, std::size_t line_count, std::span<const float> cross,
                       std::span<const std::pair<std::uint32_t, std::uint32_t>> runs, Along along) {
    const std::size_t gaps = cross.empty() ? 0 : cross.size() - 1;
    lists.words_per_line = (gaps + 63) / 64;
    lists.met.assign(line_count * lists.words_per_line, 0);
    // Gaps [from, to) of every line in [first_line, last_line).
    const auto set = [&](std::size_t first_line, std::size_t last_line, std::size_t from, std::size_t to) {
      for (std::size_t word = from / 64; word * 64 < to; ++word) {
        const std::size_t lo = std::max(from, word * 64) - word * 64, hi = std::min(to, word * 64 + 64) - word * 64;
        const std::uint64_t bits = (hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1) & ~((std::uint64_t{1} << lo) - 1);
        for (std::size_t line = first_line; line < last_line; ++line) lists.met[line * lists.words_per_line + word] |= bits;
      }
    };
    const auto first = std::find_if(cross.begin(), cross.end(), [](float v) { return std::isfinite(v); });
    const auto last = std::find_if(first, cross.end(), [](float v) { return !std::isfinite(v); });
    const auto finite_from = static_cast<std::size_t>(first - cross.begin());
    const auto finite_to = static_cast<std::size_t>(last - cross.begin());
    set(0, line_count, 0, std::min(finite_from, gaps));
    set(0, line_count, std::max(finite_to, std::size_t{1}) - 1, gaps);
    if (finite_to - finite_from < 2) return;
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
      const auto [lo, hi] = along(i);
      if (std::isnan(lo) || std::isnan(hi)) continue;
      // From the first gap whose upper line is at or past lo to the last whose lower line is
      // at or before hi.
      const auto upper = std::partition_point(first + 1, last, [lo](float v) { return v < lo; });
      const auto beyond = std::partition_point(first, last - 1, [hi](float v) { return v <= hi; });
      set(runs[i].first, runs[i].second, static_cast<std::size_t>(upper - cross.begin()) - 1,
          static_cast<std::size_t>(beyond - cross.begin()));
    }
  }

  // The move lies on the line, inside every listed reach across it; along it, an obstacle is
  // met only where its reach overlaps the move, which no later one does once a reach begins
  // past the move's end (a reach with a NaN end is never met).
  [[gnu::always_inline]] bool blocked(const Lists& lists, std::size_t line, Vec2 a, Vec2 b, int along) const {
    const float from = along == 0 ? std::min(a.x, b.x) : std::min(a.y, b.y);
    const float to = along == 0 ? std::max(a.x, b.x) : std::max(a.y, b.y);
    for (std::uint32_t k = lists.offsets[line]; k < lists.offsets[line + 1]; ++k) {
      const Spanning& s = lists.obstacles[k];
      if (s.lo > to) break;
      if (to >= s.lo && from <= s.hi && segment_blocked(grown_[s.obstacle], a, b)) return true;
    }
    return false;
  }

  std::span<const Obstacle> grown_;
  Lists rows_, columns_;
};

bool same_both_ways(Vec2 a, Vec2 b) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
         (a.x == b.x || std::abs(b.x - a.x) >= 1.0f);
}

// A node is its row and column packed as row · 2^30 + column (a searched grid holds fewer
// than 2^32 / 5 nodes, so neither reaches 2^30), and a state is a node and the direction it
// was entered by, packed as node · 8 + dir: a state handed out is taken apart by shifts and a
// mask, not a division.
using StateKey = std::uint64_t;
constexpr unsigned kRowShift = 30;
constexpr std::uint64_t kNextRow = std::uint64_t{1} << kRowShift;
constexpr std::uint64_t column_of(std::uint64_t node) { return node & (kNextRow - 1); }
constexpr std::uint64_t row_of(std::uint64_t node) { return node >> kRowShift; }

// The queue pops the smallest f, among equal f the smallest g: both in IEEE total order, packed
// into one unsigned number that compares the same way.
struct State {
  State(StateKey key, float g, float f) : order(static_cast<std::uint64_t>(ordered(f)) << 32 | ordered(g)), key(key) {}
  State(std::uint64_t order, StateKey key) : order(order), key(key) {}
  // The g it was pushed with, exactly: the ordering undone bit for bit.
  [[nodiscard]] float g() const {
    return std::bit_cast<float>(total_key(std::bit_cast<float>(static_cast<std::uint32_t>(order) ^ 0x80000000u)));
  }
  std::uint64_t order;
  StateKey key;

 private:
  static std::uint32_t ordered(float v) { return std::bit_cast<std::uint32_t>(total_key(v)) ^ 0x80000000u; }
};

// A binary heap run step for step as the standard library's push_heap and pop_heap run one (so
// that states of equal order leave in the same turn), its orders and its states in two arrays:
// the walk down compares orders only, and twice as many of them share a cache line. Which child
// is earlier is a coin toss no processor predicts: the choice is made without a branch.
class StateQueue {
 public:
  // The arrays are kept for the next search on the thread.
  StateQueue(std::vector<std::uint64_t>& orders, std::vector<StateKey>& keys) : orders_(orders), keys_(keys) {
    orders_.clear();
    keys_.clear();
  }

  [[nodiscard]] bool empty() const { return orders_.empty(); }
  // Its order is the one every search is measured against.
  static constexpr std::optional<Undecided> undecided() { return std::nullopt; }

  void push(State state) {
    std::size_t hole = orders_.size();
    orders_.push_back(state.order);
    keys_.push_back(state.key);
    for (std::size_t parent = (hole - 1) / 2; hole > 0 && orders_[parent] > state.order; parent = (hole - 1) / 2) {
      move(parent, hole);
      hole = parent;
    }
    put(hole, state);
  }

  State pop() {
    const State first{orders_.front(), keys_.front()};
    const State value{orders_.back(), keys_.back()};
    orders_.pop_back();
    keys_.pop_back();
    const std::size_t len = orders_.size();
    if (len == 0) return first;
    std::size_t hole = 0;
    std::size_t child = 0;
    while (child < (len - 1) / 2) {
      child = 2 * (child + 1);
      child -= static_cast<std::size_t>(orders_[child - 1] < orders_[child]);
      move(child, hole);
      hole = child;
    }
    if ((len & 1) == 0 && child == (len - 2) / 2) {
      child = 2 * (child + 1);
      move(child - 1, hole);
      hole = child - 1;
    }
    // Up from the hole, as the library's push does.
    for (std::size_t parent = (hole - 1) / 2; hole > 0 && orders_[parent] > value.order; parent = (hole - 1) / 2) {
      move(parent, hole);
      hole = parent;
    }
    put(hole, value);
    return first;
  }

 private:
  void move(std::size_t from, std::size_t to) {
    orders_[to] = orders_[from];
    keys_[to] = keys_[from];
  }
  void put(std::size_t at, State state) {
    orders_[at] = state.order;
    keys_[at] = state.key;
  }

  std::vector<std::uint64_t>& orders_;
  std::vector<StateKey>& keys_;
};

// A radix heap on digits of kDigitBits bits: a state waits in the bucket of the highest digit
// in which its f differs from that of the last order handed out, and of its own value there,
// so a push is an append, and only the lowest bucket is ever sorted out, into the buckets below
// it. Exact while no order arrives below the one the buckets are sorted against, the least of
// the last bucket sorted out, which a consistent estimate never sends; it notes that, and a pop
// that finds another state of the order it hands out, the two cases in which it may differ
// from the heap.
class RadixQueue {
 public:
  struct Entry {
    std::uint64_t order;
    StateKey key;
  };
  // A level's occupied digits fit one word, and a state is sorted out about once before it
  // leaves: with single bits, three times.
  static constexpr unsigned kDigitBits = 6;
  static constexpr unsigned kDigits = 1u << kDigitBits;
  static constexpr unsigned kLevels = (32 + kDigitBits - 1) / kDigitBits;

  // A bucket's storage is kept from search to search, so it seldom grows: out of line, the
  // growing leaves an append a store and a bump, and spares the callers' registers. A search
  // pushes at most four states per expansion, far fewer than a 32-bit count holds.
  class Bucket {
   public:
    [[nodiscard]] std::uint32_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] Entry* begin() { return data_.get(); }
    [[nodiscard]] Entry* end() { return data_.get() + size_; }
    [[nodiscard]] Entry back() const { return data_[size_ - 1]; }
    void push_back(Entry e) {
      if (size_ == capacity_) [[unlikely]] grow();
      data_[size_++] = e;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

   private:
    [[gnu::noinline]] void grow() {
      capacity_ = std::max(2 * capacity_, 16u);
      auto data = std::make_unique_for_overwrite<Entry[]>(capacity_);
      std::copy(begin(), end(), data.get());
      data_ = std::move(data);
    }

    std::unique_ptr<Entry[]> data_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
  };
  using Buckets = std::array<Bucket, kLevels * kDigits>;

  // The buckets are kept for the next search on the thread. A run after a route's cost alone
  // need not hand out the heap's states: inexact, the queue reports nothing, hands out tied
  // states in either order, and takes an order below the one its buckets are sorted against
  // as an f just above it, so that it still holds every state pushed.
  RadixQueue(Buckets& buckets, bool exact) : buckets_(buckets), exact_(exact) {
    for (auto& bucket : buckets_) bucket.clear();
  }

  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::optional<Undecided> undecided() const { return undecided_; }

  void push(State state) {
    if (state.order < last_) [[unlikely]] {
      if (exact_) {
        undecided_ = Undecided::OrderBelowLast;
        return;
      }
      state.order = ((last_ >> 32) + 1) << 32 | (state.order & 0xFFFFFFFFu);
    }
    put({state.order, state.key}, last_);
    ++size_;
  }

  State pop() {
    --size_;
    if (digits_[0] == 0) {
      // Nearly half the buckets sorted out hold one state: it is the least, and is handed out
      // as a sorting out would leave it.
      const unsigned from = lowest_above_level_0();
      if (auto& bucket = buckets_[from]; bucket.size() == 1) {
        const Entry e = bucket.back();
        empty_bucket(from);
        last_ = e.order;
        return {e.order, e.key};
      }
      refill(from);
    }
    // Level 0: each bucket holds one f, the lowest the least order.
    const auto digit = static_cast<unsigned>(std::countr_zero(digits_[0]));
    auto& bucket = buckets_[digit];
    if (bucket.size() > 1) [[unlikely]] least_to_back(bucket);
    const Entry e = bucket.back();
    bucket.pop_back();
    if (bucket.empty()) digits_[0] &= digits_[0] - 1;
    return {e.order, e.key};
  }

 private:
  // The level of the highest digit in which e's f differs from last's (0 when none does) and
  // e's digit there: as last's digits above it are e's, and last's digit there is less, the
  // buckets in the order of their indices hold ever greater orders.
  void put(Entry e, std::uint64_t last) {
    const auto f = static_cast<std::uint32_t>(e.order >> 32);
    const auto differ = f ^ static_cast<std::uint32_t>(last >> 32);
    const auto level = static_cast<unsigned>(std::bit_width(differ | 1) - 1) / kDigitBits;
    const unsigned digit = (f >> (level * kDigitBits)) & (kDigits - 1);
    const unsigned index = level * kDigits + digit;
    buckets_[index].push_back(e);
    digits_[level] |= std::uint64_t{1} << digit;
  }

  [[nodiscard]] unsigned lowest_above_level_0() const {
    // The level is found by a walk, not kept in a word of its own: most are found at the first
    // or second step, and every put saves a write.
    unsigned level = 1;
    while (digits_[level] == 0) ++level;
    return level * kDigits + static_cast<unsigned>(std::countr_zero(digits_[level]));
  }

  void empty_bucket(unsigned index) {
    buckets_[index].clear();
    const unsigned level = index / kDigits;
    digits_[level] &= ~(std::uint64_t{1} << (index % kDigits));
  }

  // A level 0 bucket holding more than one state, the least order goes last; two of it are a tie.
  void least_to_back(Bucket& bucket) {
    auto least = std::min_element(bucket.begin(), bucket.end(), [](Entry a, Entry b) { return a.order < b.order; });
    const auto equal = std::count_if(bucket.begin(), bucket.end(), [&](Entry e) { return e.order == least->order; });
    if (equal > 1 && exact_) undecided_ = Undecided::EqualOrders;
    std::iter_swap(least, bucket.end() - 1);
  }

  // The least order of the lowest occupied bucket becomes the last; the f of every state of
  // that bucket then differs from its f only in lower digits, so the state lands lower. The
  // least is found by a walk, cheaper than keeping each bucket's least on every push. Out of
  // line: inside the search its loop ran out of registers.
  [[gnu::noinline]] void refill(unsigned from) {
    auto& bucket = buckets_[from];
    const Entry* const begin = bucket.begin();
    const Entry* const end = bucket.end();
    std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
    if (from < 2 * kDigits) {
      // Out of level 1, every f differs from the least's in its lowest digit alone: each state
      // lands in level 0 whichever the least is, so one walk both finds it and sorts out, and
      // the digits occupied are gathered in a register rather than written state by state.
      std::uint64_t occupied = 0;
      for (const Entry* e = begin; e != end; ++e) {
        least = std::min(least, e->order);
        const unsigned digit = static_cast<unsigned>(e->order >> 32) & (kDigits - 1);
        buckets_[digit].push_back(*e);
        occupied |= std::uint64_t{1} << digit;
      }
      digits_[0] |= occupied;
    } else {
      // Two running minima halve the walk's chain of compares.
      std::uint64_t other = least;
      const Entry* e = begin;
      for (; end - e >= 2; e += 2) {
        least = std::min(least, e[0].order);
        other = std::min(other, e[1].order);
      }
      if (e != end) least = std::min(least, e->order);
      least = std::min(least, other);
      for (e = begin; e != end; ++e) put(*e, least);
    }
    empty_bucket(from);
    last_ = least;
  }

  Buckets& buckets_;
  // The occupied buckets: a bit per digit of each level.
  std::array<std::uint64_t, kLevels> digits_{};
  std::uint64_t last_ = 0;
  std::size_t size_ = 0;
  std::optional<Undecided> undecided_;
  bool exact_;
};

constexpr std::uint8_t kNoPredecessor = 0xFF;

// What the search knows of one grid node: the best cost per entering direction with the
// direction of the move before (the predecessor's node follows from the entering direction),
// which of its four moves it has tested against the obstacles and found blocked, and the
// deviation a move onto it pays per share of the ends' distance. Costs and directions apart
// keep the record small: the search's time goes to fetching records.
struct alignas(32) NodeRecord {
  std::array<float, 5> cost{kInfinity, kInfinity, kInfinity, kInfinity, kInfinity};
  std::array<std::uint8_t, 5> pred_dir{kNoPredecessor, kNoPredecessor, kNoPredecessor, kNoPredecessor,
                                       kNoPredecessor};
  std::uint8_t tested = 0;
  std::uint8_t blocked = 0;
  float deviation = 0.0f;
};

// The nodes in pages allocated when the search first touches them: a flat table's lookup
// without a table of every node, which grows with the square of the obstacle count. A page is
// a tile of the grid, so a move either way mostly stays on the page of the node it leaves, and
// the front of the search, which runs across the rows, touches few pages at a time. A fresh
// page's records are written for all its nodes at once, each whole with its deviation, in one
// pass. Fill(first column, first row, records) writes them, the tile's rows one after the
// other; those past the grid's edge are never read.
constexpr unsigned kTileColumnBits = 4, kTileRowBits = 5;
constexpr std::uint64_t kTileColumns = std::uint64_t{1} << kTileColumnBits;
constexpr std::uint64_t kTileRows = std::uint64_t{1} << kTileRowBits;
using NodePage = std::array<NodeRecord, kTileColumns * kTileRows>;

template <class Fill>
class NodeTable {
 public:
  using Page = NodePage;

  NodeTable(std::uint64_t columns, std::uint64_t rows, std::vector<std::unique_ptr<Page>>& spare, Fill fill)
      : tiles_across_((columns + kTileColumns - 1) >> kTileColumnBits),
        pages_(tiles_across_ * ((rows + kTileRows - 1) >> kTileRowBits)),
        spare_(spare),
        fill_(fill) {}
  NodeTable(const NodeTable&) = delete;
  NodeTable& operator=(const NodeTable&) = delete;
  ~NodeTable() {
    for (auto& page : pages_) {
      if (page) spare_.push_back(std::move(page));
    }
  }

  // Every record's costs and predecessors back to none, its tests and deviation kept: the pages
  // serve a second run over the same grid, which so tests no move the first has tested.
  void restart() {
    for (const auto& page : pages_) {
      if (!page) continue;
      for (NodeRecord& record : *page) {
        record.cost.fill(kInfinity);
        record.pred_dir.fill(kNoPredecessor);
      }
    }
  }

  // In line: the lookups left once a move takes its record beside the node's own (the popped
  // node's, and a move's across a tile's edge) cost less without a call.
  [[gnu::always_inline]] NodeRecord& at(std::uint64_t ix, std::uint64_t iy) {
    auto& page = pages_[(iy >> kTileRowBits) * tiles_across_ + (ix >> kTileColumnBits)];
    if (!page) [[unlikely]] page = fresh_page(ix & ~(kTileColumns - 1), iy & ~(kTileRows - 1));
    return (*page)[(iy & (kTileRows - 1)) << kTileColumnBits | (ix & (kTileColumns - 1))];
  }
  // The record of the neighbour in direction D of the node at (ix, iy), whose record is known:
  // on the same page but at a tile's edge, it needs no page looked up.
  template <Dir D>
  [[gnu::always_inline]] NodeRecord& beside(NodeRecord& known, std::uint64_t ix, std::uint64_t iy) {
    if constexpr (D == Dir::PlusX) {
      if (((ix + 1) & (kTileColumns - 1)) == 0) [[unlikely]] return at(ix + 1, iy);
      return (&known)[1];
    } else if constexpr (D == Dir::MinusX) {
      if ((ix & (kTileColumns - 1)) == 0) [[unlikely]] return at(ix - 1, iy);
      return (&known)[-1];
    } else if constexpr (D == Dir::PlusY) {
      if (((iy + 1) & (kTileRows - 1)) == 0) [[unlikely]] return at(ix, iy + 1);
      return (&known)[kTileColumns];
    } else {
      if ((iy & (kTileRows - 1)) == 0) [[unlikely]] return at(ix, iy - 1);
      return *(&known - kTileColumns);
    }
  }

 private:
  [[gnu::noinline]] std::unique_ptr<Page> fresh_page(std::uint64_t first_ix, std::uint64_t first_iy) {
    std::unique_ptr<Page> page;
    if (spare_.empty()) {
      page = std::make_unique<Page>();
    } else {
      page = std::move(spare_.back());
      spare_.pop_back();
    }
    fill_(first_ix, first_iy, std::span<NodeRecord>(*page));
    return page;
  }

  std::uint64_t tiles_across_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<std::unique_ptr<Page>>& spare_;
  Fill fill_;
};

// The monotone bound's tables: per node, its deviation and the bound entered along either axis;
// per column, the moves along y onto a row.
struct BoundTables {
  std::vector<float> deviations;
  std::vector<double> along_x, along_y;
  std::vector<double> y_move, y_turned;
};

// Memory one search leaves to the next on the same thread: a drag routes every frame, and
// fresh memory costs the search as much as its own work.
struct Scratch {
  BoundTables bound;
  std::vector<std::uint64_t> queue_orders;
  std::vector<StateKey> queue_keys;
  RadixQueue::Buckets buckets;
  std::vector<std::unique_ptr<NodePage>> pages;
};

std::size_t index_of(std::span<const float> lines, float v) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (std::abs(lines[i] - v) < 1.0f) return i;
  }
  return 0;
}

// The cost of a move of the given length between neighbouring lines, without its turn and
// deviation; a move from the start or onto the goal pays no short-move cost.
float short_move_cost(float length) {
  return length < kShortMove ? std::max((1.0f - length / kShortMove) * kShortMoveCost, 0.0f) : 0.0f;
}
float move_cost(float length, bool exempt) { return length + (exempt ? 0.0f : short_move_cost(length)); }

// Every path from line i to line j crosses each gap between them, so the sum of the gaps'
// cheapest move costs is a lower bound of what is left: the search's estimate, far tighter than
// the distance where the lines lie close and short moves cost extra. Prefix sums: the bound
// between lines i and j is |sums[i] − sums[j]|. A gap next to the start's or the goal's line
// may be crossed by an exempt move.
std::vector<double> crossing_costs(std::span<const float> lines, std::size_t start, std::size_t goal) {
  std::vector<double> sums(lines.size(), 0.0);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const bool exempt = i - 1 == start || i == start || i - 1 == goal || i == goal;
    sums[i] = sums[i - 1] + move_cost(lines[i] - lines[i - 1], exempt);
  }
  return sums;
}

// The fewest turns from a state to the goal, which lies ahead of (greater), on, or behind the
// node along each axis: one to change axis, two to head back the way the last move came.
int turns_needed(Dir dir, std::strong_ordering goal_x, std::strong_ordering goal_y) {
  if (dir == Dir::None) return goal_x != 0 && goal_y != 0 ? 1 : 0;
  const bool along_x = axis(dir) == 0;
  const std::strong_ordering along = along_x ? goal_x : goal_y, across = along_x ? goal_y : goal_x;
  const bool forward = dir == Dir::PlusX || dir == Dir::PlusY;
  const bool behind = forward ? along < 0 : along > 0;
  if (behind) return 2;
  return across != 0 ? 1 : 0;
}

template <Dir D>
using DirConstant = std::integral_constant<Dir, D>;

// What a move between two neighbouring lines costs whichever way it runs, worked out once per
// gap: its length (what the distance formula gives from a point on a finite line across), its
// short-move cost where not exempt, and the share of the ends' distance its deviation is
// weighed by.
struct Gap {
  float length;
  float short_cost;
  float share;
};

std::vector<Gap> gaps_of(std::span<const float> lines, float len0) {
  std::vector<Gap> out;
  out.reserve(lines.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const float length = vec_math::length(Vec2{lines[i] - lines[i - 1], 0.0f});
    out.push_back({length, short_move_cost(length), std::min(length / len0, 1.0f)});
  }
  return out;
}

}  // namespace

GuideLines collect_guide_lines(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime) {
  GuideLines lines;
  lines.xs = {s_prime.x, (s_prime.x + g_prime.x) / 2.0f, g_prime.x};
  lines.ys = {s_prime.y, (s_prime.y + g_prime.y) / 2.0f, g_prime.y};
  for (const Obstacle& o : grown) {
    lines.xs.push_back(o.bounds.min.x - kClearance);
    lines.xs.push_back(o.bounds.max.x + kClearance);
    lines.ys.push_back(o.bounds.min.y - kClearance);
    lines.ys.push_back(o.bounds.max.y + kClearance);
    if (o.outline) {
      for (const Vec2 p : *o.outline) {
        lines.xs.push_back(p.x);
        lines.ys.push_back(p.y);
      }
    }
  }
  add_corridors(grown, 0, lines.xs);
  add_corridors(grown, 1, lines.ys);
  sort_and_thin(lines.xs);
  sort_and_thin(lines.ys);
  return lines;
}

namespace {

// The thread's one Scratch, whichever queue the search runs.
Scratch& scratch() {
  thread_local Scratch kept;
  return kept;
}

StateQueue queue_of(std::type_identity<StateQueue>, Scratch& kept, bool) { return {kept.queue_orders, kept.queue_keys}; }
RadixQueue queue_of(std::type_identity<RadixQueue>, Scratch& kept, bool exact) { return {kept.buckets, exact}; }

// What the estimate and the deviation take from one line, worked out once per line with the
// operations and operand order of the whole formula, so that the sums come out the same.
struct LineTerms {
  float to_goal;     // |line - goal| along the axis
  double crossings;  // |crossing cost to the goal's line|
  float deviation;   // (line - start) times the other axis's extent of the ends
};

std::vector<LineTerms> terms_of(std::span<const float> values, std::span<const double> costs, std::size_t goal_index,
                                float start, float goal, float across) {
  std::vector<LineTerms> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.push_back({std::abs(values[i] - goal), std::abs(costs[i] - costs[goal_index]), (values[i] - start) * across});
  }
  return out;
}

// The deviation a move onto a node pays per share of the ends' distance, from its column's and
// its row's terms.
float deviation_of(float along, float across, float distance, float times) {
  return std::abs(along - across) / distance * times;
}

// One grid to search: its lines, its ends and what its moves cost, worked out once for every run
// over it.
struct Grid {
  Grid(std::span<const Obstacle> grown, GuideLines guide_lines, Vec2 s_prime, Vec2 g_prime,
       std::optional<Side> start_side, float deviation_weight)
      : lines(std::move(guide_lines)),
        nx(lines.xs.size()),
        ny(lines.ys.size()),
        start_ix(index_of(lines.xs, s_prime.x)),
        start_iy(index_of(lines.ys, s_prime.y)),
        goal_ix(index_of(lines.xs, g_prime.x)),
        goal_iy(index_of(lines.ys, g_prime.y)),
        start(start_iy << kRowShift | start_ix),
        goal(goal_iy << kRowShift | goal_ix),
        dir0(start_side ? dir_of(*start_side) : Dir::None),
        len0(std::max(distance(g_prime, s_prime), 1.0f)),
        weight(std::max(deviation_weight, 0.0f)),
        crossings_x(crossing_costs(lines.xs, start_ix, goal_ix)),
        crossings_y(crossing_costs(lines.ys, start_iy, goal_iy)),
        terms_x(terms_of(lines.xs, crossings_x, goal_ix, s_prime.x, g_prime.x, g_prime.y - s_prime.y)),
        terms_y(terms_of(lines.ys, crossings_y, goal_iy, s_prime.y, g_prime.y, g_prime.x - s_prime.x)),
        gaps_x(gaps_of(lines.xs, len0)),
        gaps_y(gaps_of(lines.ys, len0)),
        index(grown, lines) {}

  [[nodiscard]] bool finite() const {
    const auto is_finite = [](float v) { return std::isfinite(v); };
    return std::ranges::all_of(lines.xs, is_finite) && std::ranges::all_of(lines.ys, is_finite) &&
           std::isfinite(len0) && std::isfinite(weight);
  }

  GuideLines lines;
  std::uint64_t nx, ny;
  std::uint64_t start_ix, start_iy, goal_ix, goal_iy;
  std::uint64_t start, goal;
  Dir dir0;
  float len0, weight;
  // The crossing costs' prefix sums along each axis.
  std::vector<double> crossings_x, crossings_y;
  std::vector<LineTerms> terms_x, terms_y;
  std::vector<Gap> gaps_x, gaps_y;
  ObstacleIndex index;
};

// A grid's fresh records, their deviations' operations in the order of the whole formula, the
// share last, so that the sums come out the same. A row's deviations are worked out across the
// whole tile at once, from copies the stores cannot alias, then stored with the rest.
struct FreshRecords {
  void operator()(std::uint64_t first_ix, std::uint64_t first_iy, std::span<NodeRecord> records) const {
    const std::uint64_t columns = std::min(kTileColumns, grid->nx - first_ix);
    const std::uint64_t rows = std::min(kTileRows, grid->ny - first_iy);
    std::array<float, kTileColumns> along{};
    for (std::uint64_t column = 0; column < columns; ++column) along[column] = grid->terms_x[first_ix + column].deviation;
    const float distance = grid->len0, times = grid->weight;
    for (std::uint64_t row = 0; row < rows; ++row) {
      const float across = grid->terms_y[first_iy + row].deviation;
      std::array<float, kTileColumns> deviation;
      for (std::uint64_t column = 0; column < kTileColumns; ++column) {
        deviation[column] = deviation_of(along[column], across, distance, times);
      }
      NodeRecord* const out = records.data() + row * kTileColumns;
      for (std::uint64_t column = 0; column < columns; ++column) out[column] = NodeRecord{.deviation = deviation[column]};
    }
  }
  const Grid* grid;
};

// Only the states a search reaches are kept: a dense table of every node and direction grows
// with the square of the obstacle count.
using GridNodes = NodeTable<FreshRecords>;

GridNodes nodes_of(const Grid& grid) { return {grid.nx, grid.ny, scratch().pages, FreshRecords{&grid}}; }

// Columns [x0, x1) and rows [y0, y1) of the grid.
struct NodeRect {
  [[nodiscard]] bool contains(std::uint64_t ix, std::uint64_t iy) const {
    return ix - x0 < x1 - x0 && iy - y0 < y1 - y0;
  }
  [[nodiscard]] bool covers(const NodeRect& r) const { return x0 <= r.x0 && r.x1 <= x1 && y0 <= r.y0 && r.y1 <= y1; }
  [[nodiscard]] std::uint64_t columns() const { return x1 - x0; }
  std::uint64_t x0, x1, y0, y1;
};

// The crossing costs along one axis from the start's line to line i and on to the goal's: a
// path crosses every gap between a node's lines and either end's, so it costs at least these
// along both axes. They are least between the ends and grow outward.
double crossings_through(std::span<const double> sums, std::uint64_t start, std::uint64_t goal, std::uint64_t i) {
  return std::abs(sums[i] - sums[start]) + std::abs(sums[i] - sums[goal]);
}

// The least a path from the start to the goal may cost by its crossings.
double least_crossings(const Grid& grid) {
  return crossings_through(grid.crossings_x, grid.start_ix, grid.goal_ix, grid.start_ix) +
         crossings_through(grid.crossings_y, grid.start_iy, grid.goal_iy, grid.start_iy);
}

// The nodes through which a path from the start to the goal may cost at most `cost` by its
// crossings: one rectangle, as the crossings grow outward from the ends.
NodeRect within_crossings(const Grid& grid, double cost) {
  const auto span_of = [](std::span<const double> sums, std::uint64_t start, std::uint64_t goal, double budget) {
    std::uint64_t lo = std::min(start, goal), hi = std::max(start, goal) + 1;
    while (lo > 0 && crossings_through(sums, start, goal, lo - 1) <= budget) --lo;
    while (hi < sums.size() && crossings_through(sums, start, goal, hi) <= budget) ++hi;
    return std::pair{lo, hi};
  };
  const double least_x = crossings_through(grid.crossings_x, grid.start_ix, grid.goal_ix, grid.start_ix);
  const double least_y = crossings_through(grid.crossings_y, grid.start_iy, grid.goal_iy, grid.start_iy);
  const auto [x0, x1] = span_of(grid.crossings_x, grid.start_ix, grid.goal_ix, cost - least_y);
  const auto [y0, y1] = span_of(grid.crossings_y, grid.start_iy, grid.goal_iy, cost - least_x);
  return {x0, x1, y0, y1};
}

// A lower bound of the cost left from each node of a rectangle holding the goal, per axis the
// node was entered along: the cheapest path to the goal that never heads away from it along
// either axis, priced move by move as the search prices it but as if no obstacle stood in the
// way, worked out row by row outward from the goal. Such a path stays within the rectangle. A
// path that heads away can cost less where the deviation weighs enough, so the bound serves as
// one only over a region where no move costs less than the bound drops across it; then, summed
// along any path within the region, it never exceeds what the path costs. Sums in double: the
// search's float costs are summed far less exactly.
class MonotoneBound {
 public:
  // The tables are kept for the next search on the thread.
  static MonotoneBound over(const Grid& grid, NodeRect rect, BoundTables& tables) {
    const std::uint64_t gx = grid.goal_ix, gy = grid.goal_iy, sx = grid.start_ix, sy = grid.start_iy;
    const std::uint64_t columns = rect.columns();
    tables.deviations.resize(columns * (rect.y1 - rect.y0));
    tables.along_x.resize(tables.deviations.size());
    tables.along_y.resize(tables.deviations.size());
    tables.y_move.resize(columns);
    tables.y_turned.resize(columns);
    MonotoneBound out(grid, rect, tables);
    // Rows are indexed from the rectangle's first column.
    const std::uint64_t x0 = rect.x0;
    for (std::uint64_t iy = rect.y0; iy < rect.y1; ++iy) {
      const float across = grid.terms_y[iy].deviation, distance = grid.len0, times = grid.weight;
      float* const row = out.deviations(iy);
      for (std::uint64_t ix = x0; ix < rect.x1; ++ix) {
        row[ix - x0] = deviation_of(grid.terms_x[ix].deviation, across, distance, times);
      }
    }
    // A node's moves toward the goal end on nodes worked out before it: the goal's row, the rows
    // above it outward, then those below; in each, the goal's column, then outward either way.
    // The moves along y come from the row before, all at once; those along x run down the row.
    double* const y_move = tables.y_move.data();
    double* const y_turned = tables.y_turned.data();
    const auto fill_row = [&](std::uint64_t iy) {
      double* const x_bound = out.along(0, iy);
      double* const y_bound = out.along(1, iy);
      if (iy == gy) {
        std::fill(y_move, y_move + columns, kInfinity);
        std::fill(y_turned, y_turned + columns, kInfinity);
      } else {
        const std::uint64_t my = iy < gy ? iy + 1 : iy - 1, gap = std::min(iy, my);
        const float* const there = out.deviations(my);
        const double* const next = out.along(1, my);
        for (std::uint64_t c = 0; c < columns; ++c) {
          const double base = out.y_prices_.onto(gap, there[c]);
          y_move[c] = base + next[c];
          y_turned[c] = (base + kTurnCost) + next[c];
        }
        // Those from the start and onto the goal pay no short-move cost.
        for (const std::uint64_t ix : {sx, gx}) {
          if ((ix == sx && iy == sy) || (ix == gx && my == gy)) {
            const double base = out.y_prices_.exempt_onto(gap, there[ix - x0]);
            y_move[ix - x0] = base + next[ix - x0];
            y_turned[ix - x0] = (base + kTurnCost) + next[ix - x0];
          }
        }
      }
      const float* const here = out.deviations(iy);
      const auto fill = [&](std::uint64_t ix, std::uint64_t mx) {
        const std::uint64_t gap = std::min(ix, mx);
        const bool exempt = (ix == sx && iy == sy) || (mx == gx && iy == gy);
        const double base =
            exempt ? out.x_prices_.exempt_onto(gap, here[mx - x0]) : out.x_prices_.onto(gap, here[mx - x0]);
        x_bound[ix - x0] = std::min(base + x_bound[mx - x0], y_turned[ix - x0]);
        y_bound[ix - x0] = std::min((base + kTurnCost) + x_bound[mx - x0], y_move[ix - x0]);
      };
      x_bound[gx - x0] = iy == gy ? 0.0 : y_turned[gx - x0];
      y_bound[gx - x0] = iy == gy ? 0.0 : y_move[gx - x0];
      for (std::uint64_t ix = gx + 1; ix < rect.x1; ++ix) fill(ix, ix - 1);
      for (std::uint64_t ix = gx; ix-- > x0;) fill(ix, ix + 1);
    };
    for (std::uint64_t iy = gy; iy < rect.y1; ++iy) fill_row(iy);
    for (std::uint64_t iy = gy; iy-- > rect.y0;) fill_row(iy);
    return out;
  }

  [[nodiscard]] bool covers(const NodeRect& region) const { return rect_.covers(region); }
  [[nodiscard]] bool contains(std::uint64_t ix, std::uint64_t iy) const { return rect_.contains(ix, iy); }

  // Whether no move between two nodes of the region, toward the goal or away, from either axis,
  // costs less than the bound drops across it. Those toward the goal hold by construction,
  // summed in the same order. A move priced `base` from a node whose bounds are `along` (its
  // axis) and `across`, onto one whose bound along it is `next`; every value is finite, so a
  // failed comparison is one that is greater.
  [[nodiscard]] bool holds_within(const NodeRect& region) const {
    const std::uint64_t gx = grid_->goal_ix, gy = grid_->goal_iy, x0 = rect_.x0;
    const auto fails = [](double along, double across, double base, double next) -> unsigned {
      return static_cast<unsigned>(along > base + next) | static_cast<unsigned>(across > (base + kTurnCost) + next);
    };
    unsigned failed = 0;
    for (std::uint64_t iy = region.y0; iy < region.y1; ++iy) {
      const double* const x_bound = along(0, iy);
      const double* const y_bound = along(1, iy);
      const float* const here = deviations(iy);
      for (std::uint64_t ix = std::max(gx, region.x0); ix + 1 < region.x1; ++ix) {
        const std::uint64_t c = ix - x0;
        failed |= fails(x_bound[c], y_bound[c], x_prices_.onto(ix, here[c + 1]), x_bound[c + 1]);
      }
      for (std::uint64_t ix = region.x0; ix < std::min(gx, region.x1 - 1); ++ix) {
        const std::uint64_t c = ix - x0;
        failed |= fails(x_bound[c + 1], y_bound[c + 1], x_prices_.onto(ix, here[c]), x_bound[c]);
      }
      if (iy + 1 == region.y1) continue;
      const std::uint64_t from = iy >= gy ? iy : iy + 1, onto = iy >= gy ? iy + 1 : iy;
      const double* const x_from = along(0, from);
      const double* const y_from = along(1, from);
      const double* const y_onto = along(1, onto);
      const float* const there = deviations(onto);
      for (std::uint64_t c = region.x0 - x0; c < region.x1 - x0; ++c) {
        failed |= fails(y_from[c], x_from[c], y_prices_.onto(iy, there[c]), y_onto[c]);
      }
    }
    // The moves without a short-move cost, which the walk above priced with one.
    const auto exempt_fails = [&](std::uint64_t ix, std::uint64_t iy, std::uint64_t mx, std::uint64_t my) -> unsigned {
      if (!region.contains(ix, iy) || !region.contains(mx, my)) return 0;
      const int axis_of_move = mx != ix ? 0 : 1;
      const float there = deviations(my)[mx - x0];
      const double base = axis_of_move == 0 ? x_prices_.exempt_onto(std::min(ix, mx), there)
                                             : y_prices_.exempt_onto(std::min(iy, my), there);
      return fails(at(ix, iy, axis_of_move), at(ix, iy, 1 - axis_of_move), base, at(mx, my, axis_of_move));
    };
    const std::uint64_t sx = grid_->start_ix, sy = grid_->start_iy;
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      failed |= exempt_fails(sx, sy, sx + dx, sy + dy) | exempt_fails(gx - dx, gy - dy, gx, gy);
    }
    return failed == 0;
  }

  // The bound at a node of the rectangle entered along `along` (0 x, 1 y).
  [[nodiscard]] double at(std::uint64_t ix, std::uint64_t iy, int axis_entered) const {
    return along(axis_entered, iy)[ix - rect_.x0];
  }

 private:
  // The tables sized for the rectangle.
  MonotoneBound(const Grid& grid, NodeRect rect, BoundTables& tables)
      : grid_(&grid),
        rect_(rect),
        x_prices_{grid.gaps_x},
        y_prices_{grid.gaps_y},
        deviations_(tables.deviations.data()),
        along_x_(tables.along_x.data()),
        along_y_(tables.along_y.data()) {}

  // A row of the rectangle, from its first column.
  [[nodiscard]] double* along(int axis_entered, std::uint64_t iy) const {
    return (axis_entered == 0 ? along_x_ : along_y_) + (iy - rect_.y0) * rect_.columns();
  }
  [[nodiscard]] float* deviations(std::uint64_t iy) const { return deviations_ + (iy - rect_.y0) * rect_.columns(); }

  // What the search adds for a move across a gap onto a node of a given deviation, its turn
  // aside: the same terms, summed exactly, the length and short-move cost ahead of the gap's
  // deviation.
  struct Prices {
    [[nodiscard]] double onto(std::uint64_t gap, float deviation) const {
      return (static_cast<double>(gaps[gap].length) + static_cast<double>(gaps[gap].short_cost)) +
             static_cast<double>(deviation * gaps[gap].share);
    }
    [[nodiscard]] double exempt_onto(std::uint64_t gap, float deviation) const {
      return static_cast<double>(gaps[gap].length) + static_cast<double>(deviation * gaps[gap].share);
    }
    std::span<const Gap> gaps;
  };

  const Grid* grid_;
  NodeRect rect_;
  Prices x_prices_, y_prices_;
  float* deviations_;
  double* along_x_;
  double* along_y_;
};

// How a run is steered beyond the estimate every run orders by: a further estimate to order by,
// and, where kLeavesOut, states it leaves out.
struct Unguided {
  static constexpr bool kExact = true;
  static constexpr bool kLeavesOut = false;
  [[nodiscard]] float order_estimate(float estimate, std::uint64_t, std::uint64_t, Dir) const { return estimate; }
};

// Ordered by the monotone bound where it is the higher: it finds the cheapest route's cost after
// far fewer expansions, though among routes of one cost not the one the heap takes.
struct TowardCheapest {
  static constexpr bool kExact = false;
  static constexpr bool kLeavesOut = false;
  [[nodiscard]] float order_estimate(float estimate, std::uint64_t ix, std::uint64_t iy, Dir dir) const {
    if (dir == Dir::None || !bound->contains(ix, iy)) return estimate;
    return std::max(estimate, static_cast<float>(bound->at(ix, iy, axis(dir)) * kRoundingSlack));
  }
  const MonotoneBound* bound;
};

// Ordered as unguided, leaving out each state off the region or whose cost so far plus the bound
// exceeds `above`.
struct WithinCost {
  static constexpr bool kExact = true;
  static constexpr bool kLeavesOut = true;
  [[nodiscard]] float order_estimate(float estimate, std::uint64_t, std::uint64_t, Dir) const { return estimate; }
  [[nodiscard]] bool leaves_out(std::uint64_t ix, std::uint64_t iy, int along, float g) const {
    return !region.contains(ix, iy) || static_cast<double>(g) + bound->at(ix, iy, along) > above;
  }
  const MonotoneBound* bound;
  NodeRect region;
  double above;
};

// A run's answer: the route to the goal and its cost, none when the goal was not reached.
struct Found {
  std::optional<Route> route;
  float cost = kInfinity;
};

template <class Queue, class Guide>
std::expected<Found, Undecided> search_with(const Grid& grid, const Guide guide, GridNodes& nodes) {
  const GuideLines& lines = grid.lines;
  const std::uint64_t nx = grid.nx, ny = grid.ny;
  const std::uint64_t start = grid.start, goal = grid.goal, goal_ix = grid.goal_ix, goal_iy = grid.goal_iy;
  const Dir dir0 = grid.dir0;
  const auto point_of = [&](std::uint64_t node) { return Vec2{lines.xs[column_of(node)], lines.ys[row_of(node)]}; };
  // Views the search holds itself: a vector's own storage is read anew after every store the
  // compiler cannot tell apart from it.
  const std::span<const LineTerms> terms_x = grid.terms_x, terms_y = grid.terms_y;
  // Columns and rows travel with the nodes, which are made of them.
  const auto heuristic = [&](std::uint64_t ix, std::uint64_t iy, Dir dir) __attribute__((always_inline)) {
    const double crossings = terms_x[ix].crossings + terms_y[iy].crossings;
    const double turns = kTurnCost * static_cast<double>(turns_needed(dir, goal_ix <=> ix, goal_iy <=> iy));
    return guide.order_estimate(
        std::max(terms_x[ix].to_goal + terms_y[iy].to_goal, static_cast<float>((crossings + turns) * kRoundingSlack)),
        ix, iy, dir);
  };
  const auto key = [](std::uint64_t node, Dir d) { return StateKey{node << 3 | static_cast<std::uint64_t>(d)}; };
  // The node a move in direction d arrived from.
  const auto back = [](std::uint64_t node, Dir d) -> std::uint64_t {
    switch (d) {
      case Dir::PlusX: return node - 1;
      case Dir::MinusX: return node + 1;
      case Dir::PlusY: return node - kNextRow;
      case Dir::MinusY: return node + kNextRow;
      default: return node;
    }
  };
  // Views too, for the same reason.
  const std::span<const Gap> gaps_x = grid.gaps_x, gaps_y = grid.gaps_y;

  Scratch& kept = scratch();
  const auto record_of = [&nodes](StateKey k) -> NodeRecord& { return nodes.at(column_of(k >> 3), k >> (kRowShift + 3)); };
  const auto cost_of = [&](StateKey k) -> float& { return record_of(k).cost[k & 7]; };
  const auto pred_of = [&](StateKey k) -> std::uint8_t& { return record_of(k).pred_dir[k & 7]; };
  Queue queue = queue_of(std::type_identity<Queue>{}, kept, Guide::kExact);
  const ObstacleIndex& index = grid.index;
  cost_of(key(start, dir0)) = 0.0f;
  queue.push({key(start, dir0), 0.0f, heuristic(column_of(start), row_of(start), dir0)});

  std::size_t expansions = 0;
  while (!queue.empty()) {
    const State s = queue.pop();
    if (const auto undecided = queue.undecided()) return std::unexpected(*undecided);
    const float s_g = s.g();
    const std::uint64_t node = s.key >> 3;
    const auto dir = static_cast<Dir>(s.key & 7);
    const std::uint64_t ix = column_of(node), iy = row_of(node);
    NodeRecord& here = nodes.at(ix, iy);
    if (s_g > here.cost[static_cast<std::size_t>(dir)]) continue;
    if (node == goal) break;
    if (++expansions > kMaxGridExpansions) return Found{};
    // Every move from a node on a line at infinity or NaN is infinite or NaN long, and so costs
    // nothing the search keeps: its tests would only mark moves that are never taken.
    if (!std::isfinite(lines.xs[ix]) || !std::isfinite(lines.ys[iy])) continue;
    const Vec2 p{lines.xs[ix], lines.ys[iy]};
    const bool exempt_from = node == start;
    // The axis of the way this state came (none at the start): a move across it turns.
    const int came_along = axis(dir);
    // One move, its direction a type so that what depends on it is worked out where the move
    // is written. A node is expanded once per entering direction; its moves are tested once.
    const auto relax = [&](auto move_dir, std::uint64_t next_node, std::uint64_t nix, std::uint64_t niy,
                           const Gap& gap) {
      constexpr Dir to = decltype(move_dir)::value;
      constexpr int to_axis = axis(to);
      constexpr auto bit = static_cast<std::uint8_t>(1u << (static_cast<unsigned>(to) - 1));
      NodeRecord& there = nodes.template beside<to>(here, ix, iy);
      const std::size_t gap_index = to_axis == 0 ? std::min(ix, nix) : std::min(iy, niy);
      if ((here.tested & bit) == 0 &&
          (to_axis == 0 ? index.may_meet_on_row(iy, gap_index) : index.may_meet_on_column(ix, gap_index))) {
        const Vec2 q{lines.xs[nix], lines.ys[niy]};
        const bool blocked = to_axis == 0 ? index.blocked_on_row(iy, p, q) : index.blocked_on_column(ix, p, q);
        here.tested |= bit;
        if (blocked) here.blocked |= bit;
        // The neighbour learns the answer for its way back, which crosses the same obstacles
        // when the test treats both ways alike: between finite points, a move along y or one
        // along x at least 1 long (a box tests a shorter one at its first end).
        if (same_both_ways(p, q)) {
          constexpr auto back_bit = static_cast<std::uint8_t>(1u << (static_cast<unsigned>(reverse(to)) - 1));
          there.tested |= back_bit;
          if (blocked) there.blocked |= back_bit;
        }
      }
      if ((here.blocked & bit) != 0) return;
      const float short_cost = exempt_from || next_node == goal ? 0.0f : gap.short_cost;
      const float deviation = there.deviation * gap.share;
      const float turn = came_along == 1 - to_axis ? kTurnCost : 0.0f;
      const float g = s_g + gap.length + turn + short_cost + deviation;
      float& there_cost = there.cost[static_cast<std::size_t>(to)];
      if (g < there_cost) {
        there_cost = g;
        there.pred_dir[static_cast<std::size_t>(to)] = static_cast<std::uint8_t>(dir);
        // Left out, it keeps its cost, as every later offer is measured against it.
        if constexpr (Guide::kLeavesOut) {
          if (guide.leaves_out(nix, niy, to_axis, g)) return;
        }
        queue.push({key(next_node, to), g, g + heuristic(nix, niy, to)});
      }
    };
    // In the order of the pushes that the queue's ties follow; never the way back.
    if (ix + 1 < nx && dir != Dir::MinusX) relax(DirConstant<Dir::PlusX>{}, node + 1, ix + 1, iy, gaps_x[ix]);
    if (ix > 0 && dir != Dir::PlusX) relax(DirConstant<Dir::MinusX>{}, node - 1, ix - 1, iy, gaps_x[ix - 1]);
    if (iy + 1 < ny && dir != Dir::MinusY) relax(DirConstant<Dir::PlusY>{}, node + kNextRow, ix, iy + 1, gaps_y[iy]);
    if (iy > 0 && dir != Dir::PlusY) relax(DirConstant<Dir::MinusY>{}, node - kNextRow, ix, iy - 1, gaps_y[iy - 1]);
  }

  if (const auto undecided = queue.undecided()) return std::unexpected(*undecided);
  std::optional<StateKey> at;
  float best = kInfinity;
  for (std::uint8_t d = 0; d <= 4; ++d) {
    const StateKey k = key(goal, static_cast<Dir>(d));
    if (cost_of(k) < best) {
      best = cost_of(k);
      at = k;
    }
  }
  if (!at) return Found{};
  Route chain;
  for (StateKey k = *at;;) {
    const std::uint64_t node = k >> 3;
    chain.push_back(point_of(node));
    const std::uint8_t pred = pred_of(k);
    if (pred == kNoPredecessor) break;
    k = key(back(node, static_cast<Dir>(k & 7)), static_cast<Dir>(pred));
  }
  std::reverse(chain.begin(), chain.end());
  return Found{std::move(chain), best};
}

// A run on a table of its own.
template <class Queue, class Guide>
std::expected<Found, Undecided> search_with(const Grid& grid, const Guide guide) {
  GridNodes nodes = nodes_of(grid);
  return search_with<Queue>(grid, guide, nodes);
}

// The grid of those lines, none when it holds more states than a 32-bit count does: such a
// grid is not searched.
std::optional<Grid> grid_of(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime,
                            std::optional<Side> start_side, float deviation_weight) {
  GuideLines lines = collect_guide_lines(grown, s_prime, g_prime);
  if (std::uint64_t{lines.xs.size()} * lines.ys.size() * 5 > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return std::optional<Grid>(std::in_place, grown, std::move(lines), s_prime, g_prime, start_side, deviation_weight);
}

}  // namespace

std::optional<Route> search_exact(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime,
                                  std::optional<Side> start_side, float deviation_weight) {
  const auto grid = grid_of(grown, s_prime, g_prime, start_side, deviation_weight);
  if (!grid) return std::nullopt;
  return search_with<StateQueue>(*grid, Unguided{})->route;
}

std::expected<std::optional<Route>, Undecided> search_without_ties(std::span<const Obstacle> grown, Vec2 s_prime,
                                                                   Vec2 g_prime, std::optional<Side> start_side,
                                                                   float deviation_weight) {
  const auto grid = grid_of(grown, s_prime, g_prime, start_side, deviation_weight);
  if (!grid) return std::optional<Route>{};
  auto found = search_with<RadixQueue>(*grid, Unguided{});
  if (!found) return std::unexpected(found.error());
  return std::move(found->route);
}

std::optional<Route> search(std::span<const Obstacle> grown, Vec2 s_prime, Vec2 g_prime,
                            std::optional<Side> start_side, float deviation_weight) {
  // The search's every step follows from the states its queue hands out, one by one: what it
  // reads and writes in the node table, what it pushes, when it stops and which of the goal's
  // directions it takes. Every exact priority queue hands out a state of the least order in
  // it; while that state is the only one of its order, every such queue hands out the same
  // one, so by induction over the pops, queues that agree in what they hold before a pop agree
  // in what they hand out and hold after it: same pops, same pushes, same expansions (the
  // expansion limit included), same route, whatever their tie-breaking. The binary heap
  // breaks ties by its shape, which only a heap run step for step reproduces; the radix queue
  // is exact only while no order arrives below the one its buckets are sorted against. It
  // reports a pop that found another state of the same order (even a stale one: conservative),
  // and an order below that one; only then does the heap run the search again from the start,
  // on a fresh node table. Orders are compared as the packed numbers the heap compares, so
  // "same order" means the same f and g to the bit.
  const auto grid = grid_of(grown, s_prime, g_prime, start_side, deviation_weight);
  if (!grid) return std::nullopt;
  // Most of what the search expands lies where no route within the cheapest cost passes: the
  // monotone bound tells which, once that cost is known. A run ordered by the bound finds the
  // cost; a second run, ordered as the plain search, leaves out every state the bound puts
  // beyond it, and every node off the region a route of that cost may pass. A state left out
  // can be on no path of at most that cost, so it never offers the cost a state of such a path
  // ends with, and every state it would have improved is beyond the cost too (the bound drops
  // along a move by at most what the move costs): the states kept are handed out in the plain
  // search's order, with the plain search's costs and predecessors, and so its route. `above`
  // has slack for the float rounding of each move's four sums over a path of as many moves as
  // the grid has lines, the region for the estimate's own. Taken only where the plain search
  // could not have run out of expansions first: no state is expanded twice.
  if (grid->nx * grid->ny * 5 <= kMaxGridExpansions && grid->finite()) {
    BoundTables& tables = scratch().bound;
    // The first run's bound only orders, so it covers a guess at the region, where routes cost
    // up to a twentieth more than the least crossings; where the region found reaches further,
    // the bound is worked out again over it.
    constexpr double kFirstReach = 1.05;
    MonotoneBound bound =
        MonotoneBound::over(*grid, within_crossings(*grid, least_crossings(*grid) * kFirstReach), tables);
    GridNodes nodes = nodes_of(*grid);
    const Found cheapest = *search_with<RadixQueue>(*grid, TowardCheapest{&bound}, nodes);
    if (!cheapest.route) return std::nullopt;
    const double cost = cheapest.cost;
    const double above = cost + cost * 0x1p-22 * static_cast<double>(grid->nx + grid->ny);
    const NodeRect region = within_crossings(*grid, above * (1.0 + 0x1p-12));
    if (!bound.covers(region)) bound = MonotoneBound::over(*grid, region, tables);
    if (bound.holds_within(region)) {
      nodes.restart();
      const auto within = search_with<RadixQueue>(*grid, WithinCost{&bound, region, above}, nodes);
      if (!within) return search_with<StateQueue>(*grid, Unguided{})->route;
      if (within->route && within->cost <= cheapest.cost) return within->route;
    }
  }
  if (auto fast = search_with<RadixQueue>(*grid, Unguided{})) return std::move(fast->route);
  return search_with<StateQueue>(*grid, Unguided{})->route;
}

}  // namespace varkel_plugin_line_element::routing::grid_route
