// The two-sided tree layout, the hidden set and the layout pass over a world.
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_mind_map/layout.hpp>
#include <varkel_plugin_text/components.hpp>

#include "map_world.hpp"

namespace varkel_plugin_mind_map {
namespace {

using components::LayoutDirection;
using components::Side;
using layout::LayoutNode;
using layout::Placement;
using testing::MapWorld;
using varkel_core::Vec2;

// The layout as written: place and extent recursing once per level, extent recomputed at
// every level. Only for small trees.
std::vector<Placement> recursive_layout(const std::vector<LayoutNode>& nodes, std::size_t root, LayoutDirection d,
                                        float rx, float ry, float scale) {
  // Gaps shrink with the scale, but not below a hundredth: a scale of 0.001 counts as 0.01, which
  // gives gaps of 1.5 and 0.3.
  const float s = std::fmax(scale, 0.01f);
  const bool h = d == LayoutDirection::Horizontal;
  // main runs from parent to child, cross along a row of siblings. The rest works on these two
  // axes and turns them back into x and y at the end.
  const auto main = [&](std::size_t i) { return h ? nodes[i].size.first : nodes[i].size.second; };
  const auto cross = [&](std::size_t i) { return h ? nodes[i].size.second : nodes[i].size.first; };
  std::vector<float> p(nodes.size(), 0), q(nodes.size(), 0);
  std::vector<char> placed(nodes.size(), 0);
  // The room a subtree takes across. A leaf or a collapsed node takes its own size; another node
  // takes its children plus the gaps, but not less than itself. Two children of 42 at scale 1 take
  // 42 + 30 + 42 = 114.
  std::function<float(std::size_t)> extent = [&](std::size_t i) {
    if (nodes[i].collapsed || nodes[i].children.empty()) return cross(i);
    float t = 0;
    for (const std::size_t c : nodes[i].children) t += extent(c);
    if (nodes[i].children.size() > 1) t += 30 * s * static_cast<float>(nodes[i].children.size() - 1);
    return std::fmax(cross(i), t);
  };
  // Like extent without the parent's own size as a minimum. place needs the difference of the two
  // to centre a short stack of children beside a tall parent.
  const auto block = [&](const std::vector<std::size_t>& list) {
    float t = 0;
    for (const std::size_t c : list) t += extent(c);
    if (list.size() > 1) t += 30 * s * static_cast<float>(list.size() - 1);
    return t;
  };
  // primary is the node's centre along main, start the near edge of the slot it was given across,
  // and sign the way the branch grows.
  std::function<void(std::size_t, float, float, float)> place = [&](std::size_t i, float primary, float start,
                                                                    float sign) {
    const float e = extent(i);
    placed[i] = 1;
    p[i] = primary;
    if (nodes[i].collapsed || nodes[i].children.empty()) {
      q[i] = start + e / 2;
      return;
    }
    // When the node is larger across than its children together, half of the spare room goes
    // before the first child.
    float cursor = start + (e - block(nodes[i].children)) / 2;
    for (const std::size_t c : nodes[i].children) {
      // Centre to centre: half of each box plus 150 at scale 1, so two boxes 60 wide stand 30 +
      // 150 + 30 = 210 apart.
      place(c, primary + sign * (main(i) / 2 + 150 * s + main(c) / 2), cursor, sign);
      cursor += extent(c) + 30 * s;
    }
    // Must come after the loop, since it reads the children's final places. The node is centred
    // between its first and last child, not on its slot, and the two differ when the children's
    // subtrees are unequal.
    q[i] = (q[nodes[i].children.front()] + q[nodes[i].children.back()]) / 2;
  };
  p[root] = h ? rx : ry;
  q[root] = h ? ry : rx;
  placed[root] = 1;
  // A child without a side joins the positive group. List order is kept within both groups.
  std::vector<std::size_t> pos, neg;
  for (const std::size_t c : nodes[root].children) {
    (nodes[c].side && components::is_negative(*nodes[c].side) ? neg : pos).push_back(c);
  }
  // Each group is centred on the root by itself, so a long right side does not shift the left one.
  // The root's own collapsed flag is not read here: its direct children are placed even when it is
  // set.
  for (const auto& [group, sign] : {std::pair{pos, 1.0f}, std::pair{neg, -1.0f}}) {
    float cursor = q[root] - block(group) / 2;
    for (const std::size_t c : group) {
      place(c, p[root] + sign * (main(root) / 2 + 150 * s + main(c) / 2), cursor, sign);
      cursor += extent(c) + 30 * s;
    }
  }
  // One placement per node in input order. Nodes under a collapsed one were not reached and report
  // 0, 0, which the tested layout has to match.
  std::vector<Placement> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    out.push_back({nodes[i].entity, placed[i] ? (h ? p[i] : q[i]) : 0, placed[i] ? (h ? q[i] : p[i]) : 0});
  }
  return out;
}

// A box open and without children; the tests link boxes by their index in the vector, not by
// entity. The default 60 by 42 is also the size a record without width and height gets.
LayoutNode box(std::uint32_t id, float w = 60, float h = 42, std::optional<Side> side = std::nullopt) {
  return LayoutNode{{}, varkel_core::entity::EntityId{id, 1}, {w, h}, false, side};
}

// The stack is 42 + 30 + 42 = 114 high and starts at -57, so the centres are -57 + 21 = -36 and
// -36 + 72 = 36.
TEST(MindMapLayout, TwoRightChildrenAreCentredOnTheRoot) {
  std::vector<LayoutNode> nodes{box(0), box(1, 60, 42, Side::Right), box(2, 60, 42, Side::Right)};
  nodes[0].children = {1, 2};
  const auto out = layout::layout_tree_scaled(nodes, 0, LayoutDirection::Horizontal, 0, 0, 1);
  EXPECT_EQ(out[0], (Placement{nodes[0].entity, 0, 0}));
  EXPECT_EQ(out[1], (Placement{nodes[1].entity, 210, -36}));
  EXPECT_EQ(out[2], (Placement{nodes[2].entity, 210, 36}));
}

// Random trees of every shape, sides, sizes and collapsed nodes, in both directions, at a
// few scales: the same floats as the layout as written.
TEST(MindMapLayout, EqualsTheRecursiveLayoutOnRandomTrees) {
  // A fixed seed, so that a failing round number names the same tree when the same build runs
  // again.
  std::mt19937 random(20261218);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 1 + random() % 40;
    std::vector<LayoutNode> nodes;
    for (std::uint32_t i = 0; i < n; ++i) {
      // Widths from 20 to 319 and heights from 10 to 209, so parents come both smaller and larger
      // than their stacks. About one node in five has no side.
      nodes.push_back(box(i, 20 + static_cast<float>(random() % 300), 10 + static_cast<float>(random() % 200),
                          random() % 5 == 0 ? std::nullopt : std::optional(static_cast<Side>(random() % 4))));
      nodes.back().collapsed = random() % 7 == 0;
      // The parent is drawn from the earlier nodes, so the links form one tree under node 0
      // without loops.
      if (i > 0) nodes[random() % i].children.push_back(i);
    }
    const auto direction = round % 2 == 0 ? LayoutDirection::Horizontal : LayoutDirection::Vertical;
    // Even rounds are horizontal and take 1 and 0.001; odd rounds are vertical and take 0.5 and
    // 3.7. The value 0.001 reaches the lower limit of the scale.
    const float scale = std::array{1.0f, 0.5f, 0.001f, 3.7f}[round % 4];
    // The root is off the origin so that a forgotten offset shows. Summing the same terms in
    // another order can round differently and fail here.
    EXPECT_EQ(layout::layout_tree_scaled(nodes, 0, direction, 13, -7, scale),
              recursive_layout(nodes, 0, direction, 13, -7, scale))
        << "round " << round;
  }
}

// Too deep for recursive_layout, which nests a call per level and measures the rest of the chain
// again at each one.
TEST(MindMapLayout, AChainOfTenThousandLaysOut) {
  constexpr std::uint32_t kDepth = 10000;
  std::vector<LayoutNode> nodes;
  for (std::uint32_t i = 0; i < kDepth; ++i) {
    nodes.push_back(box(i));
    if (i > 0) nodes[i - 1].children.push_back(i);
  }
  const auto out = layout::layout_tree_scaled(nodes, 0, LayoutDirection::Horizontal, 0, 0, 1);
  // The last node is 9999 steps of 210 away, 2099790, a whole number that a float still holds
  // exactly.
  EXPECT_EQ(out.back(), (Placement{nodes.back().entity, 210.0f * (kDepth - 1), 0}));
}

TEST(MindMapLayout, CollapsedAncestorsHideAndALoopingChainEnds) {
  MapWorld m;
  const auto root = m.node();
  const auto a = m.child(root, root, R"("collapsed": true)");
  const auto b = m.child(root, a);
  const auto c = m.child(root, b);
  const auto d = m.child(root, root);
  // x -> y -> z -> x, one of them collapsed, and w below the loop.
  const auto x = m.node();
  const auto y = m.child(x, x);
  const auto z = m.child(x, y, R"("collapsed": true)");
  // The loop can be closed only now, because z did not exist when x was made.
  m.edit(x).parent = z;
  const auto w = m.child(x, y);
  const auto hidden = layout::compute_hidden(m.world);
  EXPECT_FALSE(hidden.contains(root));
  EXPECT_FALSE(hidden.contains(a));
  EXPECT_TRUE(hidden.contains(b));
  EXPECT_TRUE(hidden.contains(c));
  EXPECT_FALSE(hidden.contains(d));
  // z is hidden by itself: going up from it leads through y and x back to z, which is collapsed.
  EXPECT_TRUE(hidden.contains(x) && hidden.contains(y) && hidden.contains(z) && hidden.contains(w));
  // With z open no collapsed node ends the way up, so the search has to notice the loop to return.
  m.edit(z).collapsed = false;
  EXPECT_TRUE(layout::compute_hidden(m.world).size() == 2);  // b and c
}

TEST(MindMapLayout, RunLayoutPlacesAutomaticMaps) {
  MapWorld m;
  const auto root = m.node(R"("x": 100, "y": 50)");
  const auto second = m.child(root, root, R"("side": "right", "order": 1)");
  // Made after second, so creation order alone would put it below.
  const auto first = m.child(root, root, R"("side": "right", "order": 1)");
  m.edit(first).order = 0;  // a smaller order goes first
  const auto sideless = m.child(root, root, R"("order": 2)");
  const auto left = m.child(root, root, R"("side": "left")");
  const auto collapsed = m.child(root, left, R"("collapsed": true)");
  const auto under = m.child(root, collapsed, R"("x": 7, "y": 8)");
  const auto edited = m.child(root, left, R"("x": -1, "y": -1)");
  // A label being edited holds its node in place, so that the node does not move away under the
  // text cursor.
  auto label = varkel_plugin_text::components::TextBoxContent(10);
  label.isEditing = true;
  ASSERT_TRUE(m.world.insert(edited, std::move(label)).has_value());
  layout::run_layout(m.world);
  // The right side: first, second, then the side-less child, one gap apart.
  EXPECT_EQ(m.position(first), (Vec2{310, 50 - 72}));
  EXPECT_EQ(m.position(second), (Vec2{310, 50}));
  EXPECT_EQ(m.position(sideless), (Vec2{310, 50 + 72}));
  EXPECT_EQ(m.position(left).x, 100 - 210);
  EXPECT_EQ(m.position(collapsed).x, 100 - 420);
  EXPECT_EQ(m.position(under), (Vec2{7, 8}));     // hidden: stays
  EXPECT_EQ(m.position(edited), (Vec2{-1, -1}));  // edited: stays
  // Making a node clears the change marks, so this mark comes from the layout. The root is the
  // fixed point and is not written.
  EXPECT_TRUE(m.world.dirty.is_component_changed<varkel_core::components::Transform>(first));
  EXPECT_FALSE(m.world.dirty.is_component_changed<varkel_core::components::Transform>(root));

  // Settled: a second run writes nothing.
  m.world.dirty.clear();
  layout::run_layout(m.world);
  EXPECT_TRUE(m.world.dirty.is_empty());

  // A manual map stays where it is.
  m.edit(root).auto_layout = false;
  // Were the map still automatic, first would follow the root to (210, -72).
  ASSERT_TRUE(m.world.patch<varkel_core::components::Transform>(root, [](auto& t) { t.position = {0, 0}; }));
  m.world.dirty.clear();
  layout::run_layout(m.world);
  EXPECT_EQ(m.position(first), (Vec2{310, 50 - 72}));
}

TEST(MindMapLayout, VerticalMapsAndFontScaledGaps) {
  MapWorld m;
  const auto root = m.node(R"("direction": "vertical")");
  const auto down = m.child(root, root, R"("side": "down")");
  // In a vertical map "left" counts as the negative side and leads up.
  const auto up = m.child(root, root, R"("side": "left")");
  layout::run_layout(m.world);
  EXPECT_EQ(m.position(down), (Vec2{0, 192}));  // 21 + 150 + 21
  EXPECT_EQ(m.position(up), (Vec2{0, -192}));

  MapWorld small;
  // Font size 9 is half of 18, so the gaps halve to 75 and 15 while the boxes keep their 60 by 42.
  const auto r9 = small.node(R"("fontSize": 9)");
  const auto a = small.child(r9, r9, R"("side": "right")");
  const auto b = small.child(r9, r9, R"("side": "right")");
  layout::run_layout(small.world);
  EXPECT_EQ(small.position(a), (Vec2{30 + 75 + 30, -(42 + 15) / 2.0f}));
  EXPECT_EQ(small.position(b), (Vec2{30 + 75 + 30, (42 + 15) / 2.0f}));
  // Sizes are limited before the division: 3 is raised to 6, and 6 / 18 is a third.
  EXPECT_FLOAT_EQ(layout::map_scale(3), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(layout::map_scale(1e9f), 4096.0f / 18.0f);
}

}  // namespace
}  // namespace varkel_plugin_mind_map
