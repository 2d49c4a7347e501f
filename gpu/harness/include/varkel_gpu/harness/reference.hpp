#pragma once
// Comparing a rendered image with a stored reference PNG. On a mismatch the rendered image
// and a difference image are kept in a gpu-test-output folder beside the test program
// (reference pixels dimmed where they match, red where they differ), named after the
// reference file, and the failure message names them.
#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_gpu/harness/image.hpp>

namespace varkel_gpu::harness {

// Where mismatching images are kept.
[[nodiscard]] std::filesystem::path output_dir();

// What the compared colour bytes are. Decoding an sRGB target spreads one of its steps over
// up to three bytes near white, and the software GPU's rounding into the target differs from
// CPU to CPU by a step, so decoded images are compared in the target's steps.
enum class Bytes { AsTargetHeld, DecodedSrgb };

// Passes when both images have the same size and no channel of any pixel differs by more
// than `tolerance` steps of the target. A missing reference fails too, keeping the rendered
// image so that it can be checked by eye and copied into place.
[[nodiscard]] ::testing::AssertionResult matches_reference(const RgbaImage& actual,
                                                           const std::filesystem::path& reference,
                                                           int tolerance = 2,
                                                           Bytes bytes = Bytes::AsTargetHeld);

}  // namespace varkel_gpu::harness
