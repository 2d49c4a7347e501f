/*
 * Times two draw callbacks by the arrival of their frames rather than by their submission.
 * round_ms submits each frame to the readback ring and drains the ring before it reads the clock
 * again; alternate warms both draws up, then interleaves their rounds and compares medians, which
 * a single slow round hardly moves.
 */
#include <varkel_renderer/test_scene/frame_rounds.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <varkel_renderer/test_scene/or_exit.hpp>

namespace varkel_renderer::test_scene {
namespace {

constexpr int kWarmUpFrames = 30;
constexpr int kRounds = 7;
constexpr int kFramesPerRound = 20;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  // Needs at least one value; for seven rounds this is index 3, the middle one.
  return values[values.size() / 2];
}

}  // namespace

FrameRounds::FrameRounds(varkel_gpu::Gpu& gpu, const varkel_gpu::Texture& target)
    : gpu_(gpu), target_(target), ring_(gpu) {}

double FrameRounds::round_ms(const std::function<void()>& draw, int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    draw();
    or_exit(ring_.submit(target_));
    // Takes a frame out as soon as the ring is full, so that the next submit finds a free slot.
    if (ring_.full()) (void)or_exit(ring_.take(image_));
  }
  while (ring_.pending() != 0) (void)or_exit(ring_.take(image_));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

RoundMedians FrameRounds::alternate(const std::function<void()>& board, const std::function<void()>& rects,
                                    const std::function<void(const varkel_gpu::TexelImage&)>& check) {
  (void)round_ms(rects, kWarmUpFrames);
  (void)round_ms(board, kWarmUpFrames);
  // The board warmed up last, so image_ holds a board frame here.
  if (check) check(image_);
  std::vector<double> board_ms, rect_ms;
  for (int round = 0; round < kRounds; ++round) {
    rect_ms.push_back(round_ms(rects, kFramesPerRound));
    board_ms.push_back(round_ms(board, kFramesPerRound));
  }
  if (const auto errors = gpu_.take_errors(); !errors.empty()) {
    std::fprintf(stderr, "the GPU reported %zu errors\n", static_cast<std::size_t>(errors.total()));
    std::exit(1);
  }
  return {median(board_ms), median(rect_ms)};
}

}  // namespace varkel_renderer::test_scene
