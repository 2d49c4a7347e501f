#pragma once
// The frames of a composition baked into path records over quadratic curves, indexed by a
// 32 × 32 grid per frame, in the flat arrays the signed-distance shader reads: playback then
// only changes a frame index. A bake is bounded (bytes, layer visits, precomposition depth and
// its work) so that a hostile file cannot hold a thread or its memory: a composition larger
// than the byte or work budget is baked as a window of consecutive frames, which the player
// moves.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_plugin_animation/lottie/model.hpp>
#include <varkel_plugin_animation/renderer_sdf/outline.hpp>

namespace varkel_plugin_animation::renderer_sdf {

inline constexpr std::uint32_t kLineCapButt = 0, kLineCapRound = 1, kLineCapSquare = 2;
inline constexpr std::uint32_t kPathFlagVisible = 1, kPathFlagMatteInverted = 2;
inline constexpr std::uint32_t kGridSide = 32, kGridCells = kGridSide * kGridSide, kMaxPathsPerCell = 64;

inline constexpr std::size_t kMaxBakeBytes = 64u * 1024u * 1024u;  // curves, paths, frames and grid together
inline constexpr std::uint32_t kMaxLayerVisits = 20000;           // in one frame
inline constexpr std::uint32_t kMaxPrecompDepth = 16;
// Steps of one bake, over all its frames: layers walked (parent links included), shape items
// and outline vertices. A small file can make a frame cost far more than the bytes it bakes
// (thousands of precomposition layers over shapes that draw nothing), and a bake holds a
// worker until it ends.
inline constexpr std::uint64_t kMaxBakeWork = std::uint64_t{1} << 24;

// 48 bytes, as the shader reads it.
struct PathGpu {
  std::int32_t curve_start = 0;
  std::int32_t curve_count = 0;
  float stroke_width = 0.0f;
  std::uint32_t line_cap = kLineCapButt;
  std::uint32_t fill_rule = 0;
  std::int32_t matte_path_start = -1;
  std::int32_t matte_path_count = 0;
  std::uint32_t flags = kPathFlagVisible;
  std::array<float, 4> color{};  // premultiplied
  friend bool operator==(const PathGpu&, const PathGpu&) = default;
};
static_assert(sizeof(PathGpu) == 48);

struct FrameGpu {
  std::int32_t path_start = 0;
  std::int32_t path_count = 0;
  std::int32_t grid_offset = 0;
  std::int32_t padding = 0;
  friend bool operator==(const FrameGpu&, const FrameGpu&) = default;
};
static_assert(sizeof(FrameGpu) == 16);

struct BakedComposition {
  // The frames baked are first_frame … first_frame + frames.size() − 1 of total_frames,
  // counted from the truncated in point.
  std::int64_t first_frame = 0;
  std::int64_t total_frames = 0;
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
  std::vector<FrameGpu> frames;
  std::vector<std::uint32_t> grid;
  float width = 0.0f;
  float height = 0.0f;
};

// Why a composition gets no GPU data.
struct BakeError {
  enum class Kind : std::uint8_t {
    NoFrames,          // the span from the in to the out point holds no whole frame
    TooManyVisits,     // `frame` visits more than kMaxLayerVisits layers
    FrameOverWork,     // `frame` alone passes the bake's work budget
    FrameOverBytes,    // `frame` alone passes `budget` bytes, what the board's budget left
    DeviceCannotHold,  // the device cannot hold the `array` ("curves", "paths", "frames", "grid")
  };
  Kind kind = Kind::NoFrames;
  std::int64_t frame = 0;
  std::size_t budget = 0;
  std::string_view array{};
  friend bool operator==(const BakeError&, const BakeError&) = default;
};

// "no frames", "more than 20000 layer visits at frame 3", "frame 3 alone exceeds the bake's
// work budget of 16777216 steps", "frame 12 alone exceeds the bake budget of 64 MiB", "the
// device cannot hold the curves".
[[nodiscard]] std::string message(const BakeError& error);

// One frame of layers into path records; its methods only append to the lists they are given.
class AnimationSdfRenderer {
 public:
  explicit AnimationSdfRenderer(const lottie::Composition& composition) : composition_(composition) {}

  void process_layers_sdf(const std::vector<lottie::Layer>& layers, const lottie::Affine& parent_transform,
                          std::vector<Vec2>& curves, std::vector<PathGpu>& paths, float t, float opacity);
  void process_layer_content_sdf(const lottie::Layer& layer, const lottie::Affine& transform, std::vector<Vec2>& curves,
                                 std::vector<PathGpu>& paths, float t, float opacity);
  void process_shape_group_sdf(const lottie::ShapeGroup& group, const lottie::Affine& parent_transform,
                               std::vector<Vec2>& curves, std::vector<PathGpu>& paths, float t, float opacity);

  // Starts a frame's count of layer visits; whether the last frame stayed within it.
  void begin_frame() { visits_ = 0; }
  [[nodiscard]] bool over_visits() const { return visits_ > kMaxLayerVisits; }
  // Whether the steps taken since the renderer was made passed the bake's work budget: what
  // is added once it did is cut short.
  [[nodiscard]] bool over_work() const { return work_ > kMaxBakeWork; }
  // Strokes drawn whole because their pattern was too fine to walk.
  [[nodiscard]] std::uint32_t undashed_strokes() const { return undashed_; }

 private:
  const lottie::Composition& composition_;
  std::vector<const lottie::Asset*> chain_;  // precompositions being baked, outermost first
  std::uint32_t visits_ = 0;
  std::uint64_t work_ = 0;
  std::uint32_t undashed_ = 0;
};

// The frames from `first` (counted from the truncated in point, taken modulo the frame count)
// up to the out point, or up to the last that keeps the arrays within max_bytes (at most
// kMaxBakeBytes: what the board's budget leaves) and the bake within its work budget, baked
// and packed with the per-frame grids; an empty array gets its dummy entry.
[[nodiscard]] std::expected<BakedComposition, BakeError> bake_composition(const lottie::Composition& composition,
                                                                          std::int64_t first = 0,
                                                                          std::size_t max_bytes = kMaxBakeBytes);

// The bytes of the baked arrays as they are uploaded.
[[nodiscard]] std::size_t baked_bytes(const BakedComposition& baked);

}  // namespace varkel_plugin_animation::renderer_sdf
