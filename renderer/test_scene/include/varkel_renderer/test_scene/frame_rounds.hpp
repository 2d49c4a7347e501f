#pragma once
// The GPU benchmarks' timing: a board frame against the rectangle frame of the same binary,
// timed in alternating rounds so that both see the same machine. Each frame is read back
// through a ring of staging buffers, so a round ends when its last frame has arrived.
#include <cstdint>
#include <functional>

#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_renderer::test_scene {

struct RoundMedians {
  double board_ms = 0.0;  // the median of the board's rounds, a mean frame each
  double rects_ms = 0.0;
  [[nodiscard]] double ratio() const { return board_ms / rects_ms; }
};

class FrameRounds {
 public:
  FrameRounds(varkel_gpu::Gpu& gpu, const varkel_gpu::Texture& target);

  // The mean frame of one round of `frames` draws.
  [[nodiscard]] double round_ms(const std::function<void()>& draw, int frames);
  // Two warm-up rounds of 30 frames, `check` (which sees the last frame read back), then
  // seven rounds of 20 frames of each draw in turn. A GPU error ends the program.
  [[nodiscard]] RoundMedians alternate(const std::function<void()>& board, const std::function<void()>& rects,
                                       const std::function<void(const varkel_gpu::TexelImage&)>& check = {});

 private:
  varkel_gpu::Gpu& gpu_;
  const varkel_gpu::Texture& target_;
  varkel_gpu::ReadbackRing ring_;
  varkel_gpu::TexelImage image_;
};

}  // namespace varkel_renderer::test_scene
