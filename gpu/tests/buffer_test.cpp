/*
 * Runs GrowableBuffer on the test device, following its capacity over a series of requests, then a
 * write of an odd size and a request above the device's limit. Each request's result says whether
 * the underlying buffer was replaced, which is compared with the handle before and after.
 */
#include <varkel_gpu/buffer.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace varkel_gpu {
namespace {

using varkel_gpu::harness::test_gpu;

struct Vertex24 {
  float values[6];
};

TEST(GrowableBuffer, GrowsToTheNextPowerOfTwoAndNeverShrinks) {
  struct Case {
    std::uint32_t element_size;
    std::uint64_t min_elements;
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> capacities;  // after each count
  };
  // The overlay's instances (64 bytes, 64 at first) and laser vertices (24 bytes, 256 at first).
  for (const Case& c : {Case{64, 64, {0, 64, 65, 20, 129}, {64, 64, 128, 128, 256}},
                        Case{24, 256, {18, 300, 256, 1025}, {256, 512, 512, 2048}}}) {
    // A request for 0 elements still allocates the minimum of 64. Then 65 doubles it to 128, 20
    // leaves it there and 129 gives 256.
    GrowableBuffer buffer("growing", WGPUBufferUsage_Vertex, c.element_size, c.min_elements);
    EXPECT_FALSE(buffer.buffer());
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      const Buffer before = buffer.buffer();
      const auto replaced = buffer.reserve(test_gpu(), c.counts[i]);
      ASSERT_TRUE(replaced) << to_string(replaced.error());
      EXPECT_EQ(buffer.capacity(), c.capacities[i]) << c.counts[i] << " elements of " << c.element_size;
      EXPECT_EQ(*replaced, buffer.buffer() != before);
      // Replacement is expected for the first buffer and whenever the capacity differs from the
      // previous step's.
      EXPECT_EQ(*replaced, !before || c.capacities[i] != (i == 0 ? 0 : c.capacities[i - 1]));
    }
  }
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(GrowableBuffer, WritesOddSizedDataAndRefusesMoreThanTheDeviceHolds) {
  // Three 16-bit indices are six bytes: queue writes move whole words.
  GrowableBuffer indices("indices", WGPUBufferUsage_Index, 2, 1);
  const std::array<std::uint16_t, 3> three{0, 1, 2};
  const auto written = indices.write(test_gpu(), std::span<const std::uint16_t>(three));
  ASSERT_TRUE(written) << to_string(written.error());
  EXPECT_TRUE(*written);
  // Four 2-byte elements are 8 bytes, which leaves room for the 6 bytes rounded up to two words.
  EXPECT_EQ(indices.capacity(), 4u);
  EXPECT_TRUE(test_gpu().take_errors().empty());

  GrowableBuffer huge("huge", WGPUBufferUsage_Vertex, 64, 1);
  // One element more than fits within the limit.
  const auto refused = huge.reserve(test_gpu(), test_gpu().limits().max_buffer_size / 64 + 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, GpuErrorKind::TooLarge);
  EXPECT_FALSE(huge.buffer());
}

}  // namespace
}  // namespace varkel_gpu
