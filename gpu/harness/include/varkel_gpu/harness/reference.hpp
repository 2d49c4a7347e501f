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

// Passes when both images have the same size and no channel of any pixel differs by more
// than `tolerance`. A missing reference fails too, keeping the rendered image so that it
// can be checked by eye and copied into place.
[[nodiscard]] ::testing::AssertionResult matches_reference(const RgbaImage& actual,
                                                           const std::filesystem::path& reference,
                                                           int tolerance = 2);

}  // namespace varkel_gpu::harness
