// The Lottie reader's time per byte on a generated file of 1 MiB against 8 MiB of the same
// content, and one frame's value among 100,000 ascending keyframes against one among 100:
//   lottie parse bytes=<n> us=<t> scale_ratio=<per-byte time at 8 MiB / at 1 MiB>
//   lottie evaluate keyframes=100000 us=<t> small_us=<t> ratio=<r>
// A linear reader keeps the first ratio near 1; a binary search keeps the second small.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <varkel_plugin_animation/lottie/parser.hpp>

namespace {

using namespace varkel_plugin_animation::lottie;

// One shape layer: a group with a keyframed path, a rectangle, a fill and a transform.
std::string layer(std::size_t index) {
  std::string path_keyframes;
  for (int k = 0; k < 4; ++k) {
    path_keyframes += fmt::format(
        R"({{"t":{},"s":[{{"v":[[0,0],[{},0],[{},{}],[0,{}]],"i":[[0,0],[1,1],[0,0],[1,1]],"o":[[0,0],[1,1],[0,0],[1,1]],"c":true}}],)"
        R"("o":{{"x":[0.4],"y":[0]}},"i":{{"x":[0.6],"y":[1]}}}},)",
        k * 10, 10 + k, 10 + k, 20 + k, 20 + k);
  }
  path_keyframes.pop_back();
  return fmt::format(
      R"({{"ty":4,"ind":{},"nm":"layer {}","ks":{{"p":{{"a":1,"k":[{{"t":0,"s":[0,0]}},{{"t":30,"s":[100,50]}}]}},)"
      R"("s":{{"a":0,"k":[100,100]}}}},"ip":0,"op":60,"shapes":[{{"ty":"gr","nm":"g","it":[)"
      R"({{"ty":"sh","ks":{{"a":1,"k":[{}]}}}},{{"ty":"rc","p":{{"a":0,"k":[0,0]}},"s":{{"a":0,"k":[40,20]}}}},)"
      R"({{"ty":"fl","c":{{"a":0,"k":[1,0.5,0,1]}},"o":{{"a":0,"k":100}}}},{{"ty":"tr","p":{{"a":0,"k":[5,5]}}}}]}}]}})",
      index, index, path_keyframes);
}

std::string file_of(std::size_t bytes) {
  std::string text = R"({"v":"5.7.0","fr":30,"ip":0,"op":60,"w":512,"h":512,"layers":[)";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    if (i > 0) text += ',';
    text += layer(i);
  }
  return text + "]}";
}

template <class F>
double median_us(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double parse_us(const std::string& text, int runs) {
  return median_us(runs, [&] {
    if (!LottieParser::load(text)) std::fprintf(stderr, "the generated file did not load\n");
  });
}

Value<float> ascending(std::size_t count) {
  Keyframes<float> keyframes;
  for (std::size_t i = 0; i < count; ++i) {
    keyframes.frames.push_back({static_cast<float>(i), static_cast<float>(i % 7), BezierEasing{0.4f, 0, 0.6f, 1}, false});
  }
  return Value<float>{std::move(keyframes)};
}

double evaluate_us(std::size_t count) {
  const Value<float> value = ascending(count);
  constexpr int kFrames = 10'000;
  volatile float sink = 0;
  return median_us(9, [&] {
           for (int i = 0; i < kFrames; ++i) {
             sink = sink + value.evaluate(static_cast<float>(count) * static_cast<float>(i) / kFrames + 0.5f);
           }
         }) /
         kFrames;
}

}  // namespace

int main() {
  const std::string small = file_of(1 << 20);
  const std::string large = file_of(8 << 20);
  const double small_us = parse_us(small, 7);
  const double large_us = parse_us(large, 3);
  const double per_byte_small = small_us / static_cast<double>(small.size());
  const double per_byte_large = large_us / static_cast<double>(large.size());
  std::printf("lottie parse bytes=%zu us=%.0f scale_ratio=%.2f\n", small.size(), small_us,
              per_byte_large / per_byte_small);

  const double many_us = evaluate_us(100'000);
  const double few_us = evaluate_us(100);
  std::printf("lottie evaluate keyframes=100000 us=%.3f small_us=%.3f ratio=%.2f\n", many_us, few_us, many_us / few_us);
  return 0;
}
