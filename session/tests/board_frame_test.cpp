// The active board's frame without a GPU: the surface kept at the window's size, the
// content framed at that size and again for late bounds until the user moves the view,
// drawing only within the window after a change, the element list, the table-cell tests,
// the geometry queries and input applied at once.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_session/board_frame.hpp>
#include <varkel_session/board_load.hpp>
#include <varkel_session/elements.hpp>
#include <varkel_session/lifecycle.hpp>

#include "shape_records.hpp"

namespace {

namespace components = varkel_core::components;
namespace elements = varkel_session::elements;
namespace frame = varkel_session::board_frame;
using varkel_base::json::Json;
using varkel_core::entity::EntityId;

constexpr const char* kFileBoard = "b-file";
// The value is 4294967316. kShape + 1 serves as the second square's id in TwoSquares, and as an id
// nobody has in the geometry queries.
constexpr std::uint64_t kShape = (std::uint64_t{1} << 32) | 20;

using varkel_session::testing::rectangle;

// Records what the board asks of its surface.
struct RecordingTarget final : frame::FrameTarget {
  // Each call adds one entry, so the number of entries tells how often the targets were remade.
  void make_targets(std::uint32_t width, std::uint32_t height, std::size_t count) override {
    made.push_back({width, height, static_cast<std::uint32_t>(count)});
  }
  // Only the slot's index is kept. Comparing this list with the published one shows whether each
  // drawn slot, and no other, was published.
  void draw(varkel_editor::host::RenderHost&, std::size_t index, std::uint32_t, std::uint32_t) override {
    drawn.push_back(index);
  }
  void publish(std::size_t index) override { published.push_back(index); }
  std::vector<std::array<std::uint32_t, 3>> made;
  std::vector<std::size_t> drawn;
  std::vector<std::size_t> published;
};

// A runtime with nothing left to prepare between frames, as a GPU loop is once it drew:
// the board goes quiet when nothing happens.
struct QuietRuntime final : varkel_renderer::runtime::loop::RuntimeLoop {
  varkel_renderer::runtime::RenderFrame tick_to_texture(varkel_core::world::VoskWorld&,
                                                       const varkel_renderer::camera::Camera&,
                                                       varkel_core::preview::PreviewState&, const varkel_gpu::Texture&,
                                                       float, std::uint32_t, std::uint32_t) override {
    return {};
  }
  varkel_renderer::gpu::GpuContext* gpu_context() override { return nullptr; }
  void set_gpu_context(varkel_renderer::gpu::GpuContext) override {}
  void resize_plugins(std::uint32_t, std::uint32_t) override {}
  std::span<const std::unique_ptr<varkel_renderer::runtime::RenderPlugin>> plugins() const override { return {}; }
  varkel_renderer::runtime::RenderPlugin* plugin(std::string_view) override { return nullptr; }
  void force_update(std::string_view) override {}
  // Zero here and false from has_pending are the two ways this runtime says that no work is
  // waiting.
  std::uint32_t full_rebuild_countdown() const override { return 0; }
  void set_full_rebuild_countdown(std::uint32_t) override {}
  bool has_pending() const override { return false; }
};

// A board read from a file: one 120 x 80 rectangle centred at (100, 40).
class BoardFrame : public ::testing::Test {
 protected:
  // Builds the record by hand, so no service or file is involved. The id has to be set before the
  // board is added, since set_active and find go by it.
  void SetUp() override {
    varkel_session::fetched::Fetched record;
    record.commands.push_back(rectangle(kShape, 100, 40, 120, 80));
    auto board = varkel_session::board_load::load_board(std::move(record), {std::nullopt, "Tester"});
    ASSERT_TRUE(board.has_value()) << varkel_base::message(board.error());
    board->board_id = kFileBoard;
    // Put in place before the board is handed over, so that the very first frame already runs on
    // the quiet runtime.
    board->host->runtime = std::make_unique<QuietRuntime>();
    boards.add(std::move(*board));
    boards.set_active(kFileBoard);
  }
  varkel_editor::host::RenderHost& host() { return *boards.find(kFileBoard)->host; }
  // The odd default sides at scale 2 give 500.5 x 1.5 logical pixels, so a plain step already
  // exercises the rounding.
  frame::Surface surface(std::uint32_t width = 1001, std::uint32_t height = 3, float scale = 2.0f) {
    return {width, height, scale, &target};
  }

  // Time stands still unless a test advances it, which makes the drawing window exact to the
  // millisecond.
  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  // Built from the state, the configuration and the clock, so it is declared after them and
  // destroyed before them.
  varkel_session::lifecycle::Boards boards{state, config, clock};
  RecordingTarget target;
};

TEST(SurfaceSize, LogicalSidesAndZoomPercentRoundHalvesAwayFromZero) {
  struct Case {
    std::uint32_t physical;
    float scale;
    std::uint32_t logical;
  };
  // 1001 / 2 is 500.5 and becomes 501; 3 / 2 is 1.5 and becomes 2. 1 / 4 would round to 0 but is
  // held at 1, so a visible surface never has an empty side. A scale of zero or below counts as 1,
  // and a result too large for the type stops at its maximum.
  for (const Case& c : {Case{1001, 2.0f, 501}, Case{3, 2.0f, 2}, Case{1, 4.0f, 1}, Case{100, 0.0f, 100},
                        Case{100, -1.0f, 100}, Case{std::numeric_limits<std::uint32_t>::max(), 0.5f,
                                                    std::numeric_limits<std::uint32_t>::max()}}) {
    SCOPED_TRACE(c.physical);
    EXPECT_EQ(frame::logical_side(c.physical, c.scale), c.logical);
  }
  EXPECT_EQ(frame::zoom_percent(0.333f), 33);
  // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, where rounding to the even
  // neighbour would give 12.
  EXPECT_EQ(frame::zoom_percent(0.125f), 13);
  // Neither not-a-number nor a value beyond the range can be cast to an integer with a defined
  // result, so both are settled before the cast: 0 for the first, the maximum for the second.
  EXPECT_EQ(frame::zoom_percent(std::nanf("")), 0);
  EXPECT_EQ(frame::zoom_percent(1e30f), std::numeric_limits<std::int32_t>::max());
}

TEST_F(BoardFrame, AResizeRemakesTheTargetsAndSizesTheViewInLogicalPixels) {
  ASSERT_TRUE(boards.step(surface()));
  // The targets are made in physical pixels, three of them to draw in turn, while the view below
  // is sized in logical ones.
  EXPECT_EQ(target.made, (std::vector<std::array<std::uint32_t, 3>>{{1001, 3, 3}}));
  EXPECT_FLOAT_EQ(host().camera_rig.viewport.width, 501.0f);
  EXPECT_FLOAT_EQ(host().camera_rig.viewport.height, 2.0f);
  ASSERT_TRUE(boards.snapshot());
  // The snapshot carries the unrounded 1001 / 2, whereas the camera's viewport has the rounded
  // 501.
  EXPECT_FLOAT_EQ(boards.snapshot()->viewport_width, 500.5f);
  // The same size keeps the targets; the ring moves on every frame, drawn or not.
  ASSERT_TRUE(boards.step(surface()));
  EXPECT_EQ(target.made.size(), 1u);
  ASSERT_TRUE(boards.step(surface(640, 480, 0.0f)));
  EXPECT_EQ(target.made.size(), 2u);
  EXPECT_FLOAT_EQ(host().camera_rig.viewport.width, 640.0f);
  // The scale of 0 passed in is reported as the 1 that was really used.
  EXPECT_FLOAT_EQ(boards.snapshot()->scale_factor, 1.0f);
}

// Two squares far apart, 4,100 x 300 in all around (1000, 100), read from a file with the
// view given, the active board.
struct TwoSquares {
  // gtest's ASSERT macros return from the function and cannot be used in a constructor, so a
  // failed load is reported and left by hand.
  explicit TwoSquares(std::optional<varkel_session::fetched::SavedView> saved) {
    varkel_session::fetched::Fetched record;
    // Centred at x -1000 and 3000 and 100 wide, the squares reach from -1050 to 3050, which is
    // 4,100. From y -50 to 250 they are 300 high. The middle is (1000, 100).
    record.commands = {rectangle(kShape, -1000, 0, 100, 100), rectangle(kShape + 1, 3000, 200, 100, 100)};
    record.view = saved;
    auto board = varkel_session::board_load::load_board(std::move(record), {std::nullopt, "Tester"});
    if (!board) {
      ADD_FAILURE() << varkel_base::message(board.error());
      return;
    }
    board->board_id = kFileBoard;
    boards.add(std::move(*board));
    boards.set_active(kFileBoard);
  }
  varkel_editor::host::RenderHost& host() { return *boards.find(kFileBoard)->host; }
  // The scale is fixed at 1, so the sizes given by the tests are logical and physical at once.
  bool step(std::uint32_t width, std::uint32_t height) { return boards.step(frame::Surface{width, height, 1.0f, &target}); }

  varkel_base::clock::ManualClock clock{1'000'000.0};
  varkel_session::board_state::BoardState state{std::nullopt};
  varkel_session::event_routing::RoutingConfig config;
  varkel_session::lifecycle::Boards boards{state, config, clock};
  RecordingTarget target;
};

// Covers a missing view, a usable one and two unusable ones. A single bad number discards the
// whole saved view, its good place or zoom included, and the content is framed as if none had been
// saved.
TEST(BoardFraming, TheFirstFrameShowsTheContentFramedAtTheSurfacesSizeUnlessAUsableViewWasSaved) {
  using varkel_session::fetched::SavedView;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In 1920 x 1080 the width decides, where 1280 x 720 would have given 1280 / 4100 x 0.9.
  const float fitted = 1920.0f / 4100.0f * 0.9f;
  struct Case {
    const char* name;
    std::optional<SavedView> saved;
    float x, y, zoom;
    bool framed;
  };
  // The framed zoom is 1920 / 4100 * 0.9, about 0.42. By height it could be 1080 / 300, so the
  // width is the tighter side and the factor 0.9 leaves a margin around the content.
  for (const Case& c : {Case{"no view", std::nullopt, 1000.0f, 100.0f, fitted, true},
                        Case{"a view", SavedView{10.0f, 20.0f, 2.5f}, 10.0f, 20.0f, 2.5f, false},
                        Case{"a place beyond a float", SavedView{inf, 20.0f, 2.5f}, 1000.0f, 100.0f, fitted, true},
                        Case{"a zoom not a number", SavedView{10.0f, 20.0f, nan}, 1000.0f, 100.0f, fitted, true}}) {
    SCOPED_TRACE(c.name);
    TwoSquares board(c.saved);
    ASSERT_TRUE(board.step(1920, 1080));

    // The first frame shows the content framed, placed at once: nothing moves towards it.
    const auto& viewport = board.host().camera_rig.viewport;
    EXPECT_FALSE(viewport.transition_running());
    EXPECT_FLOAT_EQ(viewport.x, c.x);
    EXPECT_FLOAT_EQ(viewport.y, c.y);
    EXPECT_FLOAT_EQ(viewport.zoom, c.zoom);
    // The snapshot is written after the framing, so the interface reads the framed zoom from the
    // first frame on.
    EXPECT_FLOAT_EQ(board.boards.snapshot()->zoom, c.zoom);
    // A new size before the user took the view frames it again; a saved view stays.
    ASSERT_TRUE(board.step(1280, 720));
    // At 1280 wide the framed zoom falls to about 0.28 around the same middle. The saved zoom of
    // 2.5 does not depend on the size and stays.
    EXPECT_FLOAT_EQ(viewport.zoom, c.framed ? 1280.0f / 4100.0f * 0.9f : c.zoom);
    EXPECT_FLOAT_EQ(viewport.x, c.x);
  }
}

// The framing goes on only until the user acts: hovering leaves it running, zooming ends it for
// good.
TEST(BoardFraming, LateBoundsAndSizesFrameTheViewAgainUntilTheUserFirstMovesIt) {
  namespace input = varkel_core::input;
  TwoSquares board(std::nullopt);
  auto& host = board.host();
  // A reference, so every check below reads the camera as it stands after the latest step.
  const auto& viewport = host.camera_rig.viewport;
  const EntityId right = *host.world.lookup_synced({kShape + 1});
  // Bounds as a layout that arrives late gives them: the right square reaching further down.
  const auto grow_to = [&](float bottom) {
    // The box is relative to the square's centre at y 200, so the wanted bottom is reduced by 200:
    // for 3000 the local edge is 2800.
    ASSERT_TRUE(host.world.insert(right, components::BoundingBox{{-50.0f, -50.0f}, {50.0f, bottom - 200.0f}}).has_value());
  };

  ASSERT_TRUE(board.step(1920, 1080));
  ASSERT_FLOAT_EQ(viewport.y, 100.0f);
  // Pointing without a press is no move of the view's.
  input::Pointer hover;
  hover.kind = input::PointerKind::Move;
  board.boards.apply_input_now(hover);
  grow_to(3000.0f);
  // The surface keeps its size here, so the changed bounds alone must bring about the new framing.
  ASSERT_TRUE(board.step(1920, 1080));
  // The content is 4,100 x 3,050 around (1000, 1475): the height decides now.
  EXPECT_FALSE(viewport.transition_running());
  EXPECT_FLOAT_EQ(viewport.x, 1000.0f);
  EXPECT_FLOAT_EQ(viewport.y, 1475.0f);
  // By height 1080 / 3050 is about 0.35, by width 1920 / 4100 about 0.47; the smaller one, times
  // 0.9, is the zoom.
  EXPECT_FLOAT_EQ(viewport.zoom, 1080.0f / 3050.0f * 0.9f);

  // The user zooms: from then on neither late bounds nor a new size move the view.
  input::Wheel wheel;
  wheel.delta_y = -100.0f;
  board.boards.apply_input_now(wheel);
  // A copy, unlike viewport above, so it keeps the place and zoom as the wheel left them.
  const auto zoomed = host.camera_rig.view();
  // Makes sure the wheel really changed the zoom; if it had not, the checks below could not tell a
  // kept view from one framed again.
  ASSERT_NE(zoomed.zoom, 1080.0f / 3050.0f * 0.9f);
  grow_to(6000.0f);
  // New bounds and a new size arrive in the same step, and either would have moved the view before
  // the wheel was turned.
  ASSERT_TRUE(board.step(1280, 720));
  EXPECT_FLOAT_EQ(viewport.x, zoomed.x);
  EXPECT_FLOAT_EQ(viewport.y, zoomed.y);
  EXPECT_FLOAT_EQ(viewport.zoom, zoomed.zoom);
}

// The place of the camera alone cannot show that something else is moving it: at the start of a
// transition it still equals the framed one. The framing has to notice the running transition, or
// it would put the camera back and cut the movement short.
TEST(BoardFraming, AMoveUnderWayEndsTheFramingBeforeTheCameraLeaves) {
  TwoSquares board(std::nullopt);
  ASSERT_TRUE(board.step(1920, 1080));
  // As a follow or the objects list starts one: the camera still at the framed place.
  board.host().focus_bounds({{0.0f, 0.0f}, {10.0f, 10.0f}});
  ASSERT_TRUE(board.step(1920, 1080));
  // An empty first_view is how the board records that it no longer frames its content.
  EXPECT_FALSE(board.boards.find(kFileBoard)->first_view.has_value());
  // The step has ended the framing and not the movement.
  EXPECT_TRUE(board.host().camera_rig.viewport.transition_running());
}

// Counts the drawn frames through five situations: start, quiet, a change in the world, activity
// reported by the application, and activity too old to matter.
TEST_F(BoardFrame, EachChangeIsDrawnOnceAndAQuietBoardNotAtAll) {
  // The first frame marks the rectangle as an element, a change the second frame sees.
  ASSERT_TRUE(boards.step(surface()));
  // Both steps draw: the first because nothing has been shown yet, the second because of the
  // marker.
  ASSERT_TRUE(boards.step(surface()));
  ASSERT_EQ(target.drawn.size(), 2u);
  EXPECT_EQ(target.published, target.drawn);
  // Nothing happens: the picture shown stays, inside the window after the last change and after it.
  for (const double ms : {1.0, 348.0, 2.0, 1000.0}) {
    // The steps fall 1, 349, 351 and 1351 ms after the last change. The early ones show that being
    // inside the window is not by itself a reason to draw.
    clock.advance(ms);
    ASSERT_TRUE(boards.step(surface()));
  }
  EXPECT_EQ(target.drawn.size(), 2u);
  EXPECT_EQ(target.published.back(), target.drawn.back());

  // A component written between frames without any input is a change.
  ASSERT_TRUE(host().world.insert(*host().world.lookup_synced({kShape}), components::Locked{}).has_value());
  ASSERT_TRUE(boards.step(surface()));
  // The second step follows with nothing new, so the count rises by one and not by two.
  ASSERT_TRUE(boards.step(surface()));
  EXPECT_EQ(target.drawn.size(), 3u);

  // The application's own activity is drawn once, inside the window only.
  clock.advance(1000);
  // The wait before this has carried the earlier change out of the window, so only this activity,
  // 100 ms old, can cause the drawing.
  boards.set_last_change_ms(clock.now_ms() - 100);
  ASSERT_TRUE(boards.step(surface()));
  ASSERT_TRUE(boards.step(surface()));
  EXPECT_EQ(target.drawn.size(), 4u);
  // 400 ms is outside the window, so this newly reported time draws nothing.
  boards.set_last_change_ms(clock.now_ms() - 400);
  ASSERT_TRUE(boards.step(surface()));
  EXPECT_EQ(target.drawn.size(), 4u);
  // Compared over the whole test: no slot was published again on a quiet frame, and none was drawn
  // without being published.
  EXPECT_EQ(target.published, target.drawn);
}

TEST_F(BoardFrame, WithoutASurfaceNothingIsDrawnButTheSnapshotIsWritten) {
  // A step without a surface still advances the world and writes the snapshot, so the interface
  // can list the elements before there is a window.
  ASSERT_TRUE(boards.step());
  EXPECT_TRUE(target.drawn.empty());
  const auto snapshot = boards.snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->board_id, kFileBoard);
  ASSERT_EQ(snapshot->entities.size(), 1u);
  EXPECT_EQ(snapshot->entities[0].kind, "shape");
  EXPECT_TRUE(snapshot->world_ready);
  // The snapshot names the element by its synced id and not by the local entity's bits.
  EXPECT_EQ(snapshot->entities[0].id, kShape);
}

// One entity for each rule: what makes an element, what keeps it from being one, and which source
// its kind is taken from.
TEST(Elements, TopLevelElementsAreMarkedAndListedWithTheirKind) {
  varkel_core::world::VoskWorld world;
  using varkel_plugin_line_element::components::LineGeometry;
  using varkel_plugin_shape_element::components::Geometry;
  const EntityId shape = world.spawn(Geometry{});
  const EntityId line = world.spawn(LineGeometry{});
  // Carries the data of both kinds; the list below expects it as a shape, so the shape's claim
  // goes before the line's.
  const EntityId line_with_box = world.spawn(LineGeometry{}, Geometry{});
  // An explicit entity type goes before the kind found from the components: this one is listed as
  // "sticky" although it has a shape's geometry.
  const EntityId typed = world.spawn(Geometry{}, components::EntityType{"sticky"});
  const EntityId cell = world.spawn(Geometry{}, components::EntityType{"table-cell"});
  const EntityId child = world.spawn(Geometry{}, components::Parent{shape});
  const EntityId plain = world.spawn(components::Locked{});
  // Marked already but not selectable: never listed.
  const EntityId hidden = world.spawn(Geometry{}, components::ElementMarker{}, components::NonSelectable{});
  // The kinds claim their records as a board's bundles register them.
  const auto bundles = varkel_board::bundle_registry::build_bundle_registry();
  const auto& registry = bundles.registrar.components;
  // Marking comes first, because the list is made from marked entities. A table cell, a child of
  // another element and an entity without a kind stay unmarked.
  elements::mark_elements(world, &registry);
  for (const EntityId marked : {shape, line, line_with_box, typed}) {
    EXPECT_NE(world.get<components::ElementMarker>(marked), nullptr);
  }
  for (const EntityId unmarked : {cell, child, plain}) EXPECT_EQ(world.get<components::ElementMarker>(unmarked), nullptr);
  std::vector<std::pair<std::uint64_t, std::string>> listed;
  // Nothing in this world has a synced id, so the entities are listed under their local bits.
  for (const auto& info : elements::element_list(world, &registry)) listed.emplace_back(info.id, info.kind);
  EXPECT_EQ(listed, (std::vector<std::pair<std::uint64_t, std::string>>{
                        {shape.to_bits(), "shape"}, {line.to_bits(), "line"}, {line_with_box.to_bits(), "shape"},
                        {typed.to_bits(), "sticky"}}));
  (void)hidden;
}

// The cells' areas are added up and compared with the rectangle around them. In the second case 2
// + 1 fills a 1 x 3 rectangle; in the last, two cells on a diagonal give 2 in a rectangle of 4.
TEST(Elements, SelectedCellsMergeOnlyWhenTheyTileTheirRectangle) {
  using Cells = std::vector<elements::CellPlace>;
  struct Case {
    Cells cells;
    bool mergeable;
  };
  for (const Case& c : {
           // Spans 1 x 2 and 1 x 1: area 3 in a 2 x 2 rectangle.
           Case{{{0, 0, 1, 2}, {1, 0, 1, 1}}, false},
           Case{{{0, 0, 1, 2}, {0, 2, 1, 1}}, true},
           // A span of 0 counts as 1.
           Case{{{0, 0, 0, 0}, {0, 1, 1, 1}}, true},
           Case{{{0, 0, 1, 1}, {1, 1, 1, 1}}, false},
       }) {
    EXPECT_EQ(elements::cells_cover_rectangle(c.cells), c.mergeable);
  }

  varkel_core::world::VoskWorld world;
  const EntityId table = world.spawn(components::EntityType{"table"});
  const EntityId a = world.spawn(components::EntityType{"table-cell"}, components::GroupMember{table});
  const EntityId b = world.spawn(components::EntityType{"table-cell"}, components::GroupMember{table});
  // Belongs to the table but is not typed as a cell and has no place in the lookup, so only its
  // membership can make it count below.
  const EntityId member = world.spawn(components::GroupMember{table});
  const EntityId loose = world.spawn(components::Locked{});
  // Stands in for the table plugin: a and b lie side by side in one row, and everything else has
  // no place.
  const elements::TableCellLookup lookup = [&](const varkel_core::world::VoskWorld&,
                                               EntityId entity) -> std::optional<elements::CellPlace> {
    if (entity == a) return elements::CellPlace{0, 0, 1, 1};
    if (entity == b) return elements::CellPlace{0, 1, 1, 1};
    return std::nullopt;
  };
  const auto tests = [&](std::vector<EntityId> selection) {
    const auto t = elements::table_cell_tests(world, selection, lookup);
    return std::pair{t.cells_mergeable, t.single_table_cell};
  };
  EXPECT_EQ(tests({a, b}), std::pair(true, false));
  // One selected element that is not a cell is enough to rule out merging, even though the other
  // one is a cell.
  EXPECT_EQ(tests({a, loose}), std::pair(false, false));
  EXPECT_EQ(tests({a}), std::pair(false, true));
  // For the single-cell test, membership in a table is enough; the lookup has no place for this
  // entity.
  EXPECT_EQ(tests({member}), std::pair(false, true));
  EXPECT_EQ(tests({loose}), std::pair(false, false));
}

// A 1 x 1 table and a sticky note placed as tools place them, their wire ids given.
struct Placed {
  EntityId table;
  EntityId note;
};
Placed place_table_and_note(varkel_editor::host::RenderHost& host) {
  // All ids are reserved before anything is spawned, because the table names its cell as a member
  // and the cell names the table as its group.
  const EntityId table = host.world.reserve_entity();
  const EntityId cell = host.world.reserve_entity();
  const EntityId note = host.world.reserve_entity();
  const Json group = varkel_core::entity::to_json(table);
  varkel_core::tools::ToolResponse placed;
  placed.commands = {
      {varkel_core::world_command::Spawn{
          table,
          {Json{{"type", "entity_type"}, {"entity_type", "table"}}, Json{{"type", "group"}},
           Json{{"type", "group.members"}, {"members", {varkel_core::entity::to_json(cell)}}},
           Json{{"type", "table.meta"}, {"rows", 1}, {"cols", 1}}, Json{{"type", "transform"}, {"position", {500, 500}}},
           Json{{"type", "bounds"}, {"size", {221.5, 121.5}}}}}},
      {varkel_core::world_command::Spawn{
          cell,
          {Json{{"type", "entity_type"}, {"entity_type", "table-cell"}}, Json{{"type", "transform"}, {"position", {500, 500}}},
           Json{{"type", "bounds"}, {"size", {221.5, 121.5}}},
           Json{{"type", "shape"}, {"shape", "rect"}, {"position", {500, 500}}, {"size", {221.5, 121.5}}},
           Json{{"type", "group.member"}, {"group", group}}, Json{{"type", "table.cell"}, {"row", 0}, {"col", 0}}}}},
      {varkel_core::world_command::Spawn{note, {Json{{"type", "sticker"}, {"x", -500}, {"y", 0}}}}}};
  // Goes through the host's handling of tool responses rather than writing to the world directly,
  // so the elements come about as they do when a user places them.
  host.handle_tool_response(std::move(placed));
  return {table, note};
}

// Two actions of the interface with different timing: the table's event waits in a queue for the
// next step, while the reaction takes effect within the call.
TEST_F(BoardFrame, ATablesClickActionIsAnsweredAtTheNextStepAndAReactionNeedsTheUser) {
  // The service's ordinal gives what is placed the wire ids by which the application names it.
  host().commits.wire_ids.set_id_ordinal(1);
  const auto [table, note] = place_table_and_note(host());
  const auto& registry = *host().component_registry;
  // Position 1 lies behind the table's only row, so the new row is appended and the count goes
  // from 1 to 2.
  boards.events().table_events.emplace_back(
      "table_add_row", Json{{"table_id", varkel_core::entity::to_json(table)}, {"position", 1}});
  (void)boards.step();
  // The step has to empty the queue, or the same row would be added again with each frame.
  EXPECT_TRUE(boards.events().table_events.empty());
  EXPECT_EQ(registry.component_value_for_sync(host().world, table, "table.meta"),
            (Json{{"type", "table.meta"}, {"rows", 2}, {"cols", 1}}));

  // The application knows the note by its wire id, so the local id is translated before it is
  // passed to toggle_reaction.
  const std::uint64_t wire = varkel_editor::host::id_translation::translate_out(host().world, note.to_bits());
  const auto reactions = [&] {
    // The key may be absent while there are no reactions, hence the empty array as a fallback.
    return registry.component_value_for_sync(host().world, note, "sticker")->value("reactions", Json::array());
  };
  // A reaction is stored under its user's id, so without a user the call changes nothing; the same
  // call after set_user adds the entry.
  boards.toggle_reaction(wire, "👍");
  EXPECT_TRUE(reactions().empty()) << "signed out";
  boards.set_user("u1", "Ann");
  boards.toggle_reaction(wire, "👍");
  EXPECT_EQ(reactions(), (Json::array({{{"emoji", "👍"}, {"userId", "u1"}, {"displayName", "Ann"}}})));
}

TEST_F(BoardFrame, GeometryQueriesAnswerOnlyForTheActiveBoardsKnownElements) {
  // media_geom answers in world units, with the centre first and then the size, so the rectangle's
  // 120 x 80 comes back unchanged.
  const auto media = boards.media_geom(kShape);
  ASSERT_TRUE(media.has_value());
  EXPECT_FLOAT_EQ((*media)[2], 120.0f);
  EXPECT_FLOAT_EQ((*media)[3], 80.0f);

  // At zoom 2 the same rectangle covers 240 x 160 on the screen, which tells entity_rect's screen
  // units from media_geom's world units.
  host().set_view({0.0f, 0.0f, 2.0f});
  const auto rect = boards.entity_rect(kFileBoard, kShape);
  ASSERT_TRUE(rect.has_value());
  EXPECT_FLOAT_EQ((*rect)[2], 240.0f);
  EXPECT_FLOAT_EQ((*rect)[3], 160.0f);
  // entity_rect gives the top left corner, so half the size is added to reach the centre. Taken
  // back through the camera, it must meet the world centre, within a small tolerance for float
  // rounding.
  const auto centre = host().camera_rig.camera.screen_to_world({(*rect)[0] + (*rect)[2] / 2, (*rect)[1] + (*rect)[3] / 2});
  EXPECT_NEAR(centre.x, (*media)[0], 1e-3);
  EXPECT_NEAR(centre.y, (*media)[1], 1e-3);

  EXPECT_FALSE(boards.entity_rect("b-other", kShape).has_value());
  EXPECT_FALSE(boards.entity_rect(kFileBoard, kShape + 1).has_value());
  EXPECT_FALSE(boards.media_geom(kShape + 1).has_value());
  // The board is still held but no longer active, and media_geom, which takes no board id, then
  // has nothing to answer for.
  boards.set_active(std::nullopt);
  EXPECT_FALSE(boards.media_geom(kShape).has_value());
}

TEST_F(BoardFrame, InputThatMovesTheCameraStopsFollowingAndTheEndOfEditingClosesTheTextSession) {
  using varkel_core::input::Pointer;
  using varkel_core::input::PointerKind;
  using varkel_core::input::Wheel;
  boards.follow().target = "u-boris";
  boards.follow().source_present = true;
  // Moves the clock away from its starting value, so the time recorded for the input can be told
  // from one set earlier.
  clock.advance(5);
  // A move without a press leaves the camera alone, so following goes on, though it does count as
  // input.
  boards.apply_input_now(Pointer{10, 10, 0.5f, 1, 0, 0, 1, PointerKind::Move, {}, true});
  EXPECT_EQ(boards.follow().target, "u-boris");
  EXPECT_EQ(boards.last_input_ms(), clock.now_ms());
  // The wheel moves the camera, and following would pull it straight back, so the follow ends. The
  // null target queued below is the message telling the service of it.
  boards.apply_input_now(Wheel{10, 10, 0, 3, {}});
  EXPECT_FALSE(boards.follow().target.has_value());
  EXPECT_FALSE(boards.follow().source_present);
  EXPECT_EQ(boards.follow().pending_sends, (std::vector<Json>{Json{{"follow", {{"target", nullptr}}}}}));
  // Sent with the next frame (lost here: a board from a file has no service to send to).
  ASSERT_TRUE(boards.step());
  EXPECT_TRUE(boards.follow().pending_sends.empty());

  // Points at the board's own optional, so the later checks see it emptied without asking again.
  auto* text = boards.native_text_session(kFileBoard);
  ASSERT_NE(text, nullptr);
  *text = varkel_session::lifecycle::NativeTextSession{4, 2};
  const EntityId shape = *host().world.lookup_synced({kShape});
  // An entry on the interactive stack stands for an element being edited; while it is there, input
  // leaves the text session open.
  host().preview().push_interactive(shape);
  boards.apply_input_now(Pointer{12, 12, 0.5f, 1, 0, 0, 1, PointerKind::Move, {}, true});
  EXPECT_TRUE(text->has_value());
  (void)host().preview().pop_interactive();
  // The session is closed when input is applied and finds the stack empty, so one more move is
  // needed after the pop.
  boards.apply_input_now(Pointer{14, 14, 0.5f, 1, 0, 0, 1, PointerKind::Move, {}, true});
  EXPECT_FALSE(text->has_value());
}

}  // namespace
