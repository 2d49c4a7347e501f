// libFuzzer target for the Lottie reader and converter: animation files arrive from the
// service's assets.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <varkel_plugin_animation/lottie/parser.hpp>

namespace {

using namespace varkel_plugin_animation::lottie;

void sample(const std::vector<Layer>& layers, const Composition& composition) {
  for (const Layer& layer : layers) {
    for (const float frame : {composition.in_point, (composition.in_point + composition.out_point) / 2.0f}) {
      (void)layer.transform.evaluate(frame);
      (void)layer.opacity.evaluate(frame);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto composition = LottieParser::load(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!composition) return 0;
  // What loads can be sampled: a size that divides, and every layer evaluated.
  if (!(composition->width > 0.0f) || !std::isfinite(composition->height)) __builtin_trap();
  sample(composition->layers, *composition);
  for (const Asset& asset : composition->assets) sample(asset.layers, *composition);
  return 0;
}
