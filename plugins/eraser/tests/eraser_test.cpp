// The eraser: its distances, the marks of a gesture on a board of ink strokes (kinds, locks,
// transforms, the order of the despawns), the trail, and the bundle.
#include <varkel_plugin_eraser/tool.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_plugin_eraser/bundle.hpp>
#include <varkel_plugin_eraser/distance.hpp>
#include <varkel_plugin_eraser/testing/ink_board.hpp>

namespace varkel_plugin_eraser::tool {
namespace {

namespace tool_input = varkel_core::tools::tool_input;
namespace preview = varkel_core::preview;
using varkel_base::json::Json;
using varkel_core::world_command::Despawn;
using varkel_core::world_command::WorldCommand;

Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// The ink board, entities added from record text.
struct Board : testing::InkBoard {
  EntityId add(std::string_view record) {
    EntityId entity;
    EXPECT_TRUE(InkBoard::add(parse(record), &entity)) << record;
    return entity;
  }
  // Press at one point, release at another: the entities the release despawns.
  std::vector<EntityId> erase(float x0, float y0, float x1, float y1) {
    down(x0, y0);
    move(x1, y1);
    return despawned(up(x1, y1));
  }
  static std::vector<EntityId> despawned(const ToolResponse& response) {
    EXPECT_TRUE(response.consumed);
    std::vector<EntityId> out;
    for (const WorldCommand& command : response.commands) out.push_back(std::get<Despawn>(command.value).entity);
    return out;
  }
};

constexpr const char* kPen = R"({"type":"pen.element.geometry","points":[[0,0],[100,0]],"thickness":10})";

TEST(EraserDistance, SegmentsAndCurves) {
  using namespace distance;
  EXPECT_FLOAT_EQ(point_to_segment_distance({3, 4}, {0, 0}, {0, 0}), 5);
  EXPECT_FLOAT_EQ(point_to_segment_distance({5, 3}, {0, 0}, {10, 0}), 3);
  EXPECT_FLOAT_EQ(point_to_segment_distance({13, 4}, {0, 0}, {10, 0}), 5);
  // Control polygon plus chord: 2 x the span for controls on the chord.
  EXPECT_EQ(bezier_steps({0, 0}, {50, 0}, {100, 0}, {194, 0}) + 1, 65u);
  EXPECT_EQ(bezier_steps({0, 0}, {50, 0}, {100, 0}, {195, 0}) + 1, 66u);
  EXPECT_EQ(bezier_steps({0, 0}, {50, 0}, {100, 0}, {767, 0}) + 1, 256u);
  EXPECT_EQ(bezier_steps({0, 0}, {50, 0}, {100, 0}, {768, 0}) + 1, 257u);
  EXPECT_EQ(bezier_steps({0, 0}, {INFINITY, 0}, {100, 0}, {768, 0}), 256u);
  EXPECT_NEAR(point_to_bezier_distance({50, 10}, {0, 0}, {30, 0}, {70, 0}, {100, 0}), 10, 1e-4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(point_to_bezier_distance({0, 0}, {nan, 0}, {0, 0}, {0, 0}, {0, 0}), std::numeric_limits<float>::max());
}

TEST(EraserMarks, RadiusAndMoves) {
  EXPECT_EQ(radius(1), 8);
  EXPECT_EQ(radius(2), 4);
  EXPECT_EQ(radius(0.001f), 800);
  EXPECT_EQ(move_marks({0, 0}, {20, 0}, 8), (std::vector<Vec2>{{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}}));
  EXPECT_EQ(move_marks({0, 0}, {0, 0}, 8), (std::vector<Vec2>{{0, 0}, {0, 0}}));
  // A jump across the world is marked at its end; 3,000 r is still marked without gaps.
  EXPECT_EQ(move_marks({0, 0}, {1e30f, 0}, 8), (std::vector<Vec2>{{1e30f, 0}}));
  const auto long_move = move_marks({0, 0}, {24000, 0}, 8);
  ASSERT_EQ(long_move.size(), 4001u);
  for (std::size_t i = 1; i < long_move.size(); ++i) ASSERT_LE(long_move[i].x - long_move[i - 1].x, 6.01f);

  Board b;
  b.down(0, 0);
  b.move(20, 0);
  ASSERT_EQ(b.tool.trail().size(), 1u);
  EXPECT_EQ(b.tool.trail()[0].start, (Vec2{0, 0}));
  EXPECT_EQ(b.tool.trail()[0].end, (Vec2{20, 0}));
}

TEST(EraserMarks, GesturesOverStrokes) {
  Board b;
  EXPECT_TRUE(b.erase(500, 500, 510, 500).empty());

  const EntityId pen = b.add(kPen);
  // Touched, then left: erased at release.
  b.down(50, 100);
  b.move(50, 0);
  b.move(50, 100);
  EXPECT_EQ(b.tool.marked(), std::vector<EntityId>{pen});
  EXPECT_EQ(Board::despawned(b.up(50, 100)), std::vector<EntityId>{pen});
  // Touched, then Escape or a lost pointer: nothing.
  for (const tool_input::RawInputEvent& abandon : {tool_input::RawInputEvent{tool_input::KeyDown{false, {}, "Escape", "Escape"}},
                                                   tool_input::RawInputEvent{tool_input::PointerCancel{}}}) {
    b.down(50, 0);
    EXPECT_TRUE(b.at(50, 0, abandon).consumed);
    EXPECT_TRUE(b.tool.marked().empty());
    EXPECT_TRUE(b.tool.trail().empty());
    EXPECT_TRUE(b.up(50, 0).commands.empty());
  }
  // A non-finite move marks nothing and keeps the path.
  b.down(50, 100);
  b.move(NAN, 0);
  b.move(50, INFINITY);
  EXPECT_TRUE(b.tool.marked().empty());
  EXPECT_TRUE(b.up(50, 100).commands.empty());
}

TEST(EraserMarks, ReachFollowsThicknessZoomAndScale) {
  Board b;
  const EntityId pen = b.add(kPen);
  EXPECT_EQ(b.erase(50, 12.9f, 50, 12.9f), std::vector<EntityId>{pen});
  EXPECT_TRUE(b.erase(50, 13.1f, 50, 13.1f).empty());
  b.input.zoom = 2;  // r = 4
  EXPECT_TRUE(b.erase(50, 9.1f, 50, 9.1f).empty());
  EXPECT_EQ(b.erase(50, 8.9f, 50, 8.9f), std::vector<EntityId>{pen});
  b.input.zoom = 1;

  // Scaled by 2 about its centre: 5 + 4 local units, 18 world units.
  Board s;
  const EntityId scaled = s.add(R"({"type":"pen.element.geometry","points":[[0,0],[100,0]],"thickness":10,"scale":[2,2]})");
  EXPECT_EQ(s.erase(120, 17.9f, 120, 17.9f), std::vector<EntityId>{scaled});
  EXPECT_TRUE(s.erase(120, 18.1f, 120, 18.1f).empty());

  // A curved highlighter stroke is reached along its curve, not its chord.
  Board c;
  const EntityId curve = c.add(R"({"type":"highlighter.element.geometry","thickness":2,
      "points":[[0,0],[100,0]],"handles":[{"in":null,"out":[0,80]},{"in":[0,80],"out":null}]})");
  EXPECT_TRUE(c.erase(50, 0, 50, 0).empty());
  EXPECT_EQ(c.erase(50, 60, 50, 60), std::vector<EntityId>{curve});

  // A freehand outline around the pointer is erased far from its edges.
  Board f;
  const EntityId blot = f.add(R"({"type":"freedraw.stroke","points":[[0,0],[200,0],[200,200],[0,200]]})");
  EXPECT_EQ(f.erase(100, 100, 100, 100), std::vector<EntityId>{blot});
}

TEST(EraserMarks, KindsLocksAndOrder) {
  Board b;
  const EntityId freedraw = b.add(R"({"type":"freedraw.stroke","points":[[0,-5],[10,-5],[10,5],[0,5]]})");
  const EntityId highlighter = b.add(R"({"type":"highlighter.element.geometry","points":[[30,0],[40,0]]})");
  const EntityId pen = b.add(R"({"type":"pen.element.geometry","points":[[60,0],[70,0]]})");
  const EntityId locked = b.add(R"({"type":"pen.element.geometry","points":[[90,0],[100,0]]})");
  ASSERT_TRUE(b.world.insert(locked, varkel_core::components::Locked{}));
  const EntityId held_elsewhere = b.add(R"({"type":"pen.element.geometry","points":[[120,0],[130,0]]})");
  varkel_core::components::runtime_resources::RemoteLocks locks;
  locks.holders.emplace(held_elsewhere, "someone");
  b.world.insert_resource(std::move(locks));
  // A box that is not ink.
  const EntityId box = b.world.spawn_empty();
  ASSERT_TRUE(b.world.insert(box, varkel_core::components::BoundingBox{{140, -10}, {160, 10}}));
  ASSERT_TRUE(b.world.insert(box, varkel_core::components::Transform{}));
  // Marked in the order the drag reached them.
  EXPECT_EQ(b.erase(-20, 0, 170, 0), (std::vector<EntityId>{freedraw, highlighter, pen}));
  // At one point, pen strokes come before highlighter strokes before freehand ones.
  Board one;
  const EntityId f = one.add(R"({"type":"freedraw.stroke","points":[[-5,-5],[5,-5],[5,5],[-5,5]]})");
  const EntityId h = one.add(R"({"type":"highlighter.element.geometry","points":[[-5,0],[5,0]]})");
  const EntityId p = one.add(R"({"type":"pen.element.geometry","points":[[-5,0],[5,0]]})");
  EXPECT_EQ(one.erase(0, 0, 0, 0), (std::vector<EntityId>{p, h, f}));
}

TEST(EraserTrail, FadesAndIsDropped) {
  Board b;
  b.tool.on_activate(b.ctx);
  EXPECT_EQ(b.preview.cursor, preview::CursorStyle::Crosshair);
  b.at(5, 5, tool_input::PointerMove{});
  ASSERT_EQ(b.preview.overlays.size(), 1u);
  EXPECT_EQ(std::get<preview::Ring>(b.preview.overlays[0]), (preview::Ring{8, 1, {5, 5}, {0.5f, 0.5f, 0.5f, 0.8f}}));
  b.down(0, 0);
  b.move(20, 0);
  const auto alpha = [&b](double at_ms) -> std::optional<float> {
    b.clock.set(1000.0 + at_ms);
    b.tool.update_overlays(b.preview, {20, 0});
    if (b.preview.overlays.empty()) return std::nullopt;
    return std::get<preview::StyledLine>(b.preview.overlays[0]).colour[3];
  };
  EXPECT_FLOAT_EQ(*alpha(0), 0.4f);
  EXPECT_FLOAT_EQ(*alpha(125), 0.2f);
  EXPECT_TRUE(alpha(243.7));
  EXPECT_FALSE(alpha(243.75));
  EXPECT_EQ(b.tool.update(b.ctx).update_after_ms, 30.0);
  b.clock.set(1250.0);
  b.tool.cleanup_old_trail();
  EXPECT_TRUE(b.tool.trail().empty());

  // Released with a trail: a follow-up update is asked for; the ring comes back when idle.
  b.clock.set(2000.0);
  b.down(0, 0);
  b.move(20, 0);
  EXPECT_EQ(b.up(20, 0).update_after_ms, 30.0);
  // Deactivated mid-gesture: nothing erased, no trail, no ring.
  const EntityId pen = b.add(kPen);
  b.down(50, 0);
  b.move(60, 0);
  EXPECT_EQ(b.tool.marked(), std::vector<EntityId>{pen});
  b.tool.on_deactivate(b.ctx);
  EXPECT_TRUE(b.tool.marked().empty());
  EXPECT_TRUE(b.tool.trail().empty());
  EXPECT_TRUE(b.preview.overlays.empty());
  EXPECT_EQ(b.preview.cursor, preview::CursorStyle::Default);
}

// A 250,000-point stroke with handles under a drag of 50 moves across it: segments far from
// the pointer are rejected by their boxes before any sample.
TEST(EraserMarks, AHugeStrokeUnderADrag) {
  Board b;
  Json points = Json::array();
  Json handles = Json::array();
  for (int i = 0; i < 250000; ++i) {
    points.push_back(Json::array({i, i % 2}));
    handles.push_back(Json{{"in", Json::array({-0.3, 0.0})}, {"out", Json::array({0.3, 0.0})}});
  }
  EntityId stroke;
  ASSERT_TRUE(b.InkBoard::add(Json{{"type", "pen.element.geometry"}, {"thickness", 2}, {"points", std::move(points)},
                                   {"handles", std::move(handles)}},
                              &stroke));
  b.down(200000, -100);
  for (int i = 1; i <= 50; ++i) b.move(200000, -100 + 4.0f * static_cast<float>(i));
  EXPECT_EQ(Board::despawned(b.up(200000, 100)), std::vector<EntityId>{stroke});
}

TEST(EraserBundle, TheToolAloneReachesTheBoard) {
  varkel_editor::plugin_bundle::PluginBundleRegistry registry;
  bundle::register_into(registry, varkel_editor::plugin_bundle::BundleSet::Manifest);
  EXPECT_TRUE(registry.registrar.plugins.descriptors().empty());
  ASSERT_EQ(registry.tools.size(), 1u);
  EXPECT_EQ(registry.tools[0]->name(), "eraser");
  EXPECT_EQ(registry.tools[0]->icon(), "eraser");
  EXPECT_EQ(registry.tools[0]->shortcut(), "KeyE");
}

}  // namespace
}  // namespace varkel_plugin_eraser::tool
