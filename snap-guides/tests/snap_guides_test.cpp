#include <varkel_snap_guides/snap_guides.hpp>

#include <vector>

#include <gtest/gtest.h>

namespace varkel_snap_guides {
namespace {

BoundingBox box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

TEST(MoveSnap, NearerCandidateWithinTheHysteresisKeepsTheMatchButACloserPointOfTheSameOneWins) {
  // The moving box's left edge is 0.5 from candidate A's left edge; B's right edge is 0.46
  // away (more than 90 % of 0.5), so A keeps the match. A's centre, further down the list
  // of A's points, is never closer; a closer point of A itself would replace it.
  const BoundingBox moving = box(100, 500, 110, 510);
  {
    const std::vector<SnapCandidate> candidates{{1, box(100.5f, 0, 300.5f, 20)}, {2, box(0, 900, 99.54f, 920)}};
    const auto result = calculate_snap_guides_with_threshold(moving, candidates, 1.0f);
    ASSERT_TRUE(result.offset_x);
    EXPECT_FLOAT_EQ(*result.offset_x, 0.5f);
  }
  {
    // B at 0.3 (under 90 % of 0.5) takes over.
    const std::vector<SnapCandidate> candidates{{1, box(100.5f, 0, 300.5f, 20)}, {2, box(0, 900, 99.7f, 920)}};
    const auto result = calculate_snap_guides_with_threshold(moving, candidates, 1.0f);
    ASSERT_TRUE(result.offset_x);
    EXPECT_NEAR(*result.offset_x, -0.3f, 1e-4f);
  }
  {
    // A's left edge matches the moving box's left at 0.5, then A's right edge matches the
    // moving right edge at 0.48: the same candidate's closer point replaces the match.
    const std::vector<SnapCandidate> candidates{{1, box(100.5f, 0, 110.48f, 20)}};
    const auto result = calculate_snap_guides_with_threshold(moving, candidates, 1.0f);
    ASSERT_TRUE(result.offset_x);
    EXPECT_NEAR(*result.offset_x, 0.48f, 1e-4f);
  }
}

TEST(MoveSnap, ThresholdIsOneScreenPixelAndNothingMatchesBeyondIt) {
  const BoundingBox moving = box(0, 0, 10, 10);
  const std::vector<SnapCandidate> candidates{{1, box(12, 40, 30, 60)}};  // right edge 2 away in x
  EXPECT_FALSE(calculate_snap_guides_with_threshold(moving, candidates, 1.0f).offset_x);
  const auto zoomed_out = calculate_snap_guides_with_threshold(moving, candidates, 0.5f);  // 2 units
  ASSERT_TRUE(zoomed_out.offset_x);
  EXPECT_FLOAT_EQ(*zoomed_out.offset_x, 2.0f);
  EXPECT_FALSE(zoomed_out.offset_y);
}

TEST(MoveSnap, TopAndBottomAlignedDropTheCentreGuideCentreAloneKeepsIt) {
  // Moving box 0..10 tall at x 0..10; a neighbour spanning the same rows to the right
  // aligns top, centre and bottom: the top and bottom guides stay, the centre one goes.
  const BoundingBox moving = box(0, 0.2f, 10, 10.2f);
  const std::vector<SnapCandidate> both{{1, box(50, 0, 60, 10)}};
  const auto aligned = calculate_snap_guides_with_threshold(moving, both, 1.0f);
  ASSERT_TRUE(aligned.offset_y);
  std::vector<float> ys;
  for (const GuideLine& g : aligned.guides) {
    if (g.start.y == g.end.y) ys.push_back(g.start.y);
  }
  EXPECT_EQ(ys, (std::vector<float>{0.0f, 10.0f}));

  // A taller neighbour whose centre only lines up with the moving centre.
  const std::vector<SnapCandidate> centre_only{{1, box(50, -15, 60, 25)}};
  const auto centred = calculate_snap_guides_with_threshold(moving, centre_only, 1.0f);
  ASSERT_TRUE(centred.offset_y);
  ys.clear();
  for (const GuideLine& g : centred.guides) {
    if (g.start.y == g.end.y) ys.push_back(g.start.y);
  }
  EXPECT_EQ(ys, (std::vector<float>{5.0f}));
  // The guide spans from the moving box's centre to the candidate's.
  for (const GuideLine& g : centred.guides) {
    if (g.start.y == g.end.y) {
      EXPECT_EQ(g.start.x, 5.0f);
      EXPECT_EQ(g.end.x, 55.0f);
      EXPECT_EQ(g.colour, kGuideColour);
    }
  }
}

TEST(ResizeSnap, RightEdgeNeverComparesYCornerComparesBoth) {
  // The candidate's top is 0.5 from the resized box's top and its left edge 3 from the
  // dragged right edge.
  const BoundingBox resized = box(0, 0.5f, 97, 50);
  const std::vector<SnapCandidate> candidates{{1, box(100, 0, 140, 30)}};
  const auto right = calculate_resize_snap_guides(resized, 1, 0, candidates, 1.0f);
  ASSERT_TRUE(right.offset_x);
  EXPECT_FLOAT_EQ(*right.offset_x, 3.0f);
  EXPECT_FALSE(right.offset_y);
  ASSERT_EQ(right.guides.size(), 1u);
  // At the candidate's line, spanning the reference point (the edge's centre height) and
  // the candidate point, which for the right handle is the candidate centre's height.
  EXPECT_EQ(right.guides[0].start, (Vec2{100, 15}));
  EXPECT_EQ(right.guides[0].end, (Vec2{100, 25.25f}));

  // Bottom-right corner: compares the dragged corner on both axes.
  const BoundingBox corner = box(0, 0, 97, 28);
  const auto both = calculate_resize_snap_guides(corner, 1, 1, candidates, 1.0f);
  ASSERT_TRUE(both.offset_x);
  ASSERT_TRUE(both.offset_y);
  EXPECT_FLOAT_EQ(*both.offset_x, 3.0f);
  EXPECT_FLOAT_EQ(*both.offset_y, 2.0f);
  EXPECT_EQ(both.guides.size(), 2u);

  // Eight screen pixels: 9 away does not snap.
  EXPECT_FALSE(calculate_resize_snap_guides(box(0, 0, 91, 28), 1, 0, candidates, 1.0f).offset_x);
}

TEST(BoundsDistance, IsBetweenCentres) {
  EXPECT_FLOAT_EQ(bounds_distance(box(0, 0, 2, 2), box(3, 4, 5, 6)), 5.0f);
}

}  // namespace
}  // namespace varkel_snap_guides
