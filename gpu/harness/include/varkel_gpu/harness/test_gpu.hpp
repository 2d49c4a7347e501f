#pragma once
// The shared device the GPU tests draw with. Without one no GPU test can run at all, so
// the test binary stops at once, naming why.
#include <cstdio>
#include <cstdlib>

#include <varkel_gpu/gpu.hpp>

namespace varkel_gpu::harness {

inline Gpu& test_gpu() {
  auto shared = shared_gpu();
  if (!shared) {
    std::fprintf(stderr, "no GPU device for the tests: %s\n", to_string(shared.error()).c_str());
    std::abort();
  }
  return **shared;
}

}  // namespace varkel_gpu::harness
