// Two libraries may name a header alike: their include roots keep them apart.
#include <crdt/error.hpp>
#include <varkel_gpu/error.hpp>

#include <gtest/gtest.h>

#include <type_traits>

TEST(IncludeRoots, SameNamedHeadersOfTwoLibrariesBothResolve) {
  EXPECT_TRUE(std::is_enum_v<crdt::Error>);
  EXPECT_TRUE(std::is_class_v<varkel_gpu::GpuError>);
}
