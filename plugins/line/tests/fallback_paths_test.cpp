// The cheap paths of moving elbow connectors: the old path stretched, the simple path from the
// ends and their sides, and the fit tests.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_plugin_line/fallback_paths.hpp>

namespace varkel_plugin_line::fallback_paths {
namespace {

using Points = std::vector<Vec2>;
const std::optional<Transform> kIdentity = Transform{};

TEST(FallbackPaths, ReflowSharesTheChange) {
  EXPECT_EQ(reflow_orthogonal(Points{{0, 0}, {100, 0}, {100, 50}}, {0, 0}, {200, 100}),
            (Points{{0, 0}, {200, 0}, {200, 100}}));
  EXPECT_EQ(reflow_orthogonal(Points{{0, 0}, {100, 0}}, {0, 0}, {100, 20}), (Points{{0, 0}, {100, 0}, {100, 20}}))
      << "x already matches: no elbow, the end appended";
  // In proportion: 30 and 10 of a widening by 40 take 30 and 10 of it.
  EXPECT_EQ(reflow_orthogonal(Points{{0, 0}, {30, 0}, {30, 50}, {40, 50}}, {0, 0}, {80, 50}),
            (Points{{0, 0}, {60, 0}, {60, 50}, {80, 50}}));
  // Horizontal segments of no length share the horizontal change evenly.
  EXPECT_EQ(reflow_orthogonal(Points{{0, 0}, {0.00002f, 0}, {0.00002f, 50}, {0.00004f, 50}}, {0, 0}, {100, 50}),
            (Points{{0, 0}, {50, 0}, {50, 50}, {100, 50}}));
  EXPECT_EQ(reflow_orthogonal(Points{{5, 5}}, {0, 0}, {1, 1}), (Points{{5, 5}}));
  // No segment runs across: the end is appended after the stretched vertical one.
  EXPECT_EQ(reflow_orthogonal(Points{{0, 0}, {0, 50}}, {0, 0}, {30, 80}), (Points{{0, 0}, {0, 80}, {30, 80}}));
}

TEST(FallbackPaths, BuildOrthogonalPoints) {
  EXPECT_EQ(build_orthogonal_points(std::nullopt, std::nullopt, std::nullopt, std::nullopt, {0, 0}, {100, 40}),
            (Points{{0, 0}, {100, 0}, {100, 40}}));
  EXPECT_EQ(build_orthogonal_points(Side::Right, kIdentity, Side::Left, kIdentity, {0, 0}, {100, 50}),
            (Points{{0, 0}, {50, 0}, {50, 50}, {100, 50}}));
  EXPECT_EQ(build_orthogonal_points(Side::Top, kIdentity, Side::Top, kIdentity, {0, 0}, {100, 100}),
            (Points{{0, 0}, {0, 60}, {50, 60}, {50, 160}, {100, 160}, {100, 100}}));
  // A side without its transform gives no leg.
  EXPECT_EQ(build_orthogonal_points(Side::Right, std::nullopt, std::nullopt, std::nullopt, {0, 0}, {100, 40}),
            (Points{{0, 0}, {0, 40}, {100, 40}}));
  // A turned target's leg follows its normal, kept on the side's axis.
  const Transform flipped{{0, 0}, {-1, 1}, 0};
  EXPECT_EQ(build_orthogonal_points(Side::Right, flipped, std::nullopt, std::nullopt, {0, 0}, {-200, 0}),
            (Points{{0, 0}, {-200, 0}}));
}

TEST(FallbackPaths, FitTests) {
  const BoundingBox box{{40, -10}, {60, 10}};
  EXPECT_FALSE(local_path_crosses_bounds(std::nullopt, Points{{0, 0}, {100, 0}}, std::nullopt));
  EXPECT_TRUE(local_path_crosses_bounds(box, Points{{0, 0}, {100, 0}}, std::nullopt));
  EXPECT_FALSE(local_path_crosses_bounds(box, Points{{0, 0}, {100, 0}}, Transform{{0, 50}, {1, 1}, 0}));
  EXPECT_TRUE(local_path_crosses_bounds(box, Points{{0, 0}, {0, 100}}, Transform{{50, -50}, {1, 1}, 0}));

  varkel_plugin_line_element::components::HandleList handles(2);
  handles[0].out_handle = Vec2{0, 60};
  handles[1].in_handle = Vec2{0, 60};
  const Points ends{{0, 0}, {100, 0}};
  const BoundingBox above{{40, 30}, {60, 60}};
  EXPECT_FALSE(polyline_intersects_bounds_with_handles(ends, nullptr, above));
  EXPECT_TRUE(polyline_intersects_bounds_with_handles(ends, &handles, above)) << "the curve bulges into it";
  EXPECT_FLOAT_EQ(polyline_length_estimate(ends, nullptr), 100.0f);
  EXPECT_GT(polyline_length_estimate(ends, &handles), 100.0f);
}

}  // namespace
}  // namespace varkel_plugin_line::fallback_paths
