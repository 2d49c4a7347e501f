// The line records in and out: defaults, forgiving reads, the one refusal, the writers and
// their two colour roundings, the factories' slots, paste, and the binding record.
#include <varkel_plugin_line_element/factory.hpp>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/records.hpp>
#include <varkel_plugin_line_element/snapshot.hpp>

namespace varkel_plugin_line_element {
namespace {

using namespace components;
using binding::LineBinding;
using binding::LineBindingFactory;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

struct LineWorld {
  VoskWorld world;
  ComponentRegistry registry;
  // The world has to be declared before this member, because the initialiser spawns from it and
  // members are built in declaration order.
  EntityId entity = world.spawn_empty();
  LineWorld() {
    registry.register_factory(std::make_unique<factory::LineGeometryFactory>());
    registry.register_factory(std::make_unique<factory::PolylineGeometryFactory>());
    registry.register_factory(std::make_unique<factory::LineElementNoSelectionFactory>());
    registry.register_factory(std::make_unique<LineBindingFactory>());
  }
  // The record's own type field picks the factory, so the text must name one of the types
  // registered above.
  varkel_core::component_registry::ComponentResult add(const std::string& text) {
    const Json record = Json::parse(text);
    return registry.factory(record.at("type").get<std::string>())->add_to_entity(world, entity, record);
  }
  varkel_core::component_registry::ComponentResult set(const std::string& text) {
    const Json record = Json::parse(text);
    return registry.factory(record.at("type").get<std::string>())->set_on_entity(world, entity, record);
  }
  std::optional<Json> value(std::string_view type) const { return registry.component_value(world, entity, type); }
};

// The result is dereferenced at once, so this suits accepted records. The refusal tests call the
// reader directly to get at the error.
LineGeometry read_line(const char* text) { return *records::read_line_geometry(Json::parse(text)); }
PolylineGeometry read_poly(const char* text) { return *records::read_polyline(Json::parse(text)); }

TEST(LineRecords, BareGeometryRecordGivesTheDefaultLineAndItsCompanions) {
  LineWorld w;
  ASSERT_TRUE(w.add(R"({"type": "line.element.geometry"})"));
  const auto& line = *w.world.get<LineGeometry>(w.entity);
  EXPECT_EQ(line.start, (Vec2{0, 0}));
  EXPECT_EQ(line.end, (Vec2{100, 0}));
  EXPECT_FALSE(line.ctrl1 || line.ctrl2);
  EXPECT_EQ(line.color, (Color{0, 0, 0, 1}));
  EXPECT_EQ(line.thickness, 2.0f);
  EXPECT_EQ(line.arrow_mode, ArrowMode::None);
  // The box reaches 1.5 beyond the line on each side, more than half the thickness of 2.
  EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), (BoundingBox{{-1.5f, -1.5f}, {101.5f, 1.5f}}));
  EXPECT_EQ(*w.world.get<Transform>(w.entity), Transform{});
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{2, 1}));
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "line");
  // Control points, pattern and arrow are absent because they hold their defaults, while colour,
  // thickness and z index are written even at theirs.
  EXPECT_EQ(varkel_base::json::dump(*w.value("line.element.geometry")),
            R"({"color":"#000000","endX":100.0,"endY":0.0,"startX":0.0,"startY":0.0,"thickness":2.0,"type":"line.element.geometry","zIndex":2})");
}

TEST(LineRecords, ControlPointsTakeMissingCoordinatesFromTheirEnd) {
  const auto line = read_line(R"({"startX": 10, "startY": 20, "ctrl1Y": 5, "ctrl2X": null})");
  // ctrl1X is missing, so ctrl1 takes x = 10 from the start and keeps its own y = 5. ctrl2 borrows
  // from the end, which is itself the default (100, 0).
  EXPECT_EQ(line.ctrl1, (Vec2{10, 5}));
  EXPECT_EQ(line.ctrl2, (Vec2{100, 0}));  // a present null still makes the point
  EXPECT_FALSE(read_line(R"({"startX": 1})").ctrl1);
}

TEST(LineRecords, PatternsArrowsAndDashLength) {
  struct Case {
    const char* record;
    LineElementPattern pattern;
    float dash;
  };
  // The dash length follows the thickness: 12 times for dashed (3 gives 36) and 3 times for dotted
  // (3 gives 9), while solid and wavy have 0. Names match by exact case, and an unusable value
  // falls back to Solid without failing the record.
  const Case cases[] = {
      {R"({"pattern": "Dashed", "thickness": 3})", LineElementPattern::Solid, 0},
      {R"({"pattern": "dashed", "thickness": 3})", LineElementPattern::Dashed, 36},
      {R"({"pattern": "dotted", "thickness": 3})", LineElementPattern::Dotted, 9},
      {R"({"pattern": "wavy", "thickness": 3})", LineElementPattern::Wavy, 0},
      {R"({"pattern": 1})", LineElementPattern::Solid, 0},
  };
  for (const auto& c : cases) {
    const auto line = read_line(c.record);
    EXPECT_EQ(line.pattern, c.pattern) << c.record;
    EXPECT_EQ(line.dash_length, c.dash) << c.record;
    EXPECT_EQ(read_poly(c.record).dash_length, c.dash) << c.record;
  }
  const auto line = read_line(R"({"arrow": "both", "arrowStyle": "triangleThin"})");
  EXPECT_EQ(line.arrow_mode, ArrowMode::Both);
  EXPECT_EQ(line.arrow_style, ArrowStyle::TriangleThin);
  // The capital in "End" makes it an unknown name, so the line gets no arrow. The unknown style
  // beside it does not fail the record either.
  EXPECT_EQ(read_line(R"({"arrow": "End", "arrowStyle": "x"})").arrow_mode, ArrowMode::None);
}

TEST(LineRecords, ZIndexTruncatesSaturatesAndFallsBackToZOnlyWhenAbsent) {
  struct Case {
    const char* record;
    std::optional<std::int32_t> z;
  };
  // Fractions are cut towards zero, and numbers beyond 32 bits stop at the nearer limit. zIndex
  // wins by being present: the string "5" gives no value, yet z = 7 is not consulted.
  const Case cases[] = {
      {R"({"zIndex": 3.9})", 3},
      {R"({"zIndex": -3.9})", -3},
      {R"({"zIndex": 1e12})", std::numeric_limits<std::int32_t>::max()},
      {R"({"zIndex": -1e12})", std::numeric_limits<std::int32_t>::min()},
      {R"({"zIndex": 18446744073709551615})", std::numeric_limits<std::int32_t>::max()},
      {R"({"zIndex": "5", "z": 7})", std::nullopt},
      {R"({"z": 7})", 7},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(records::parse_z_index(Json::parse(c.record)), c.z) << c.record;

  LineWorld w;
  ASSERT_TRUE(w.add(R"({"type": "line.element.geometry", "zIndex": "5"})"));
  EXPECT_EQ(w.world.get<ZIndex>(w.entity)->value, 2);
}

TEST(LineRecords, PolylinePointsLegacyElbowsAndHandles) {
  // elbowV takes the vertical leg first and elbow the horizontal one. With no end given an elbow
  // runs to (100, 100), where the curved style ends at (100, 0).
  EXPECT_EQ(read_poly(R"({"style": "elbowV"})").points, (std::vector<Vec2>{{0, 0}, {0, 100}, {100, 100}}));
  // The elbow style outranks the fields beside it: the stored points are discarded, and orthogonal
  // becomes true in spite of the false.
  const auto elbow = read_poly(R"({"style": "elbow", "orthogonal": false, "points": [[5, 5]]})");
  EXPECT_EQ(elbow.points, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}}));
  EXPECT_TRUE(elbow.orthogonal);
  EXPECT_EQ(read_poly(R"({"style": "curved"})").points, (std::vector<Vec2>{{0, 0}, {100, 0}}));
  // An object is not a point list, so the points come from the start and end fields. An empty list
  // does count as given and stays empty.
  EXPECT_EQ(read_poly(R"({"points": {}, "endY": 7})").points, (std::vector<Vec2>{{0, 0}, {100, 7}}));
  EXPECT_TRUE(read_poly(R"({"points": []})").points.empty());
  // [1] is too short and 9 is no point, so both are dropped. {"x": 4} gets y = 0, and [true, 2]
  // keeps its place with x = 0.
  EXPECT_EQ(read_poly(R"({"points": [[1], [2, 3], {"x": 4}, 9, [true, 2]]})").points,
            (std::vector<Vec2>{{2, 3}, {4, 0}, {0, 2}}));

  const auto handles = read_poly(R"({"points": [[0,0],[1,0],[2,0]],
      "handles": [{"out": [5, 0], "in": {"x": 1, "y": 2}}, 3, {"in": [1, "2"]}, {"out": [9, 9]}]})");
  ASSERT_TRUE(handles.handles);
  // The list is fitted to the three points, so the fourth entry is cut. An "in" given as an object
  // is not read, and neither is a pair holding a string. Unusable entries stay as empty ones, or
  // the later handles would slide onto the wrong points.
  EXPECT_EQ(*handles.handles, (HandleList{{std::nullopt, Vec2{5, 0}}, {}, {}}));
  EXPECT_FALSE(read_poly(R"({"handles": []})").handles);
  EXPECT_FALSE(read_poly(R"({"handles": {}})").handles);
}

TEST(LineRecords, ColourRefusalFailsTheRecordButNotTheFill) {
  EXPECT_EQ(records::message(records::read_line_geometry(Json::parse(R"({"color": "#GG0000"})")).error()),
            "Invalid hex color: #GG0000");
  EXPECT_EQ(records::message(records::read_polyline(Json::parse(R"({"color": null})")).error()),
            "Invalid color format");
  // A bad fill just means no fill, where a bad stroke colour refuses the record. A number is read
  // as packed RGB: 255 is 0x0000FF, an opaque blue.
  const auto poly = read_poly(R"({"fill": "#GG0000", "color": 255})");
  EXPECT_FALSE(poly.fill);
  EXPECT_EQ(poly.color, (Color{0, 0, 1, 1}));
  EXPECT_FALSE(read_poly(R"({"fill": null})").fill);

  LineWorld w;
  const auto failed = w.add(R"({"type": "line.element.geometry", "color": "red-ish"})");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "Invalid hex color length: red-ish (expected RRGGBB or RRGGBBAA)");
  // The refusal comes before anything is inserted, so the entity is left without a geometry.
  EXPECT_EQ(w.world.get<LineGeometry>(w.entity), nullptr);
}

TEST(LineRecords, ColourWritersTruncateOrRoundAndKeepAlpha) {
  struct Case {
    Color color;
    const char* truncated;
    const char* rounded;
  };
  // 0.5 * 255 = 127.5 becomes 7F when cut and 80 when rounded, while 0.2 * 255 = 51 is 33 either
  // way. An alpha of 1 is left out. Channels outside 0 to 1 are clamped, and NaN becomes 0.
  const Case cases[] = {
      {{1, 0.5f, 0, 1}, "#FF7F00", "#FF8000"},
      {{1, 0.5f, 0, 0.2f}, "#FF7F0033", "#FF800033"},
      {{2, -1, std::nanf(""), 0.5f}, "#FF00007F", "#FF000080"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(records::component_color_hex(c.color), c.truncated);
    EXPECT_EQ(records::rgba_to_hex(c.color), c.rounded);
  }
}

TEST(LineRecords, PolylineWritesStoredHandlesAndOnlyTheFlagsThatAreSet) {
  LineWorld w;
  ASSERT_TRUE(w.add(R"({"type": "line.element.polyline", "points": [[0, 0.1], [10, 0]], "autoSmooth": true,
      "handles": [{"out": [1, 0]}, {}], "fill": "#00FF0080", "joint": "rounded", "closed": 1, "arrow": "start"})"));
  // Coordinates are held in single precision, hence 0.1 comes back as 0.10000000149011612. The
  // empty handle entry is written as {} to hold its place, and closed is missing because the
  // number 1 is not read as true.
  EXPECT_EQ(varkel_base::json::dump(*w.value("line.element.polyline")),
            R"({"arrow":"start","autoSmooth":true,"color":"#000000","fill":"#00FF0080",)"
            R"("handles":[{"out":[1.0,0.0]},{}],"joint":"rounded","points":[[0.0,0.10000000149011612],[10.0,0.0]],)"
            R"("thickness":2.0,"type":"line.element.polyline","zIndex":2})");
}

TEST(LineRecords, LineGuardMarkerAndOneGeometryPerEntity) {
  LineWorld w;
  ASSERT_TRUE(w.add(R"({"type": "line.element.polyline"})"));
  // The add reports success although nothing is stored, so a caller cannot tell from the result
  // that the record was passed over.
  ASSERT_TRUE(w.add(R"({"type": "line.element.geometry"})"));  // entity type "line": kept as it is
  EXPECT_NE(w.world.get<PolylineGeometry>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<LineGeometry>(w.entity), nullptr);

  LineWorld other;
  // A type other than "line" lifts that guard, so the line geometry goes in and pushes out the
  // polyline.
  ASSERT_TRUE(other.world.insert(other.entity, EntityType{"shape"}));
  ASSERT_TRUE(other.add(R"({"type": "line.element.polyline"})"));
  ASSERT_TRUE(other.add(R"({"type": "line.element.geometry"})"));
  EXPECT_EQ(other.world.get<PolylineGeometry>(other.entity), nullptr);
  ASSERT_TRUE(other.add(R"({"type": "line.element.no-selection"})"));
  ASSERT_TRUE(other.add(R"({"type": "line.element.polyline"})"));  // derived: ignored, the line stays removed
  EXPECT_EQ(other.world.get<LineGeometry>(other.entity), nullptr);
  EXPECT_EQ(other.world.get<PolylineGeometry>(other.entity), nullptr);
  EXPECT_EQ(*other.value("line.element.no-selection"), Json::parse(R"({"type": "line.element.no-selection"})"));
}

TEST(LineRecords, SettingEitherGeometryKeepsTheTransformOfAMovedLine) {
  for (const char* type : {"line.element.geometry", "line.element.polyline"}) {
    LineWorld w;
    ASSERT_TRUE(w.add(fmt::format(R"({{"type": "{}"}})", type)));
    const Transform moved{{40, 50}, {2, 2}, 0.5f, 0};
    *w.world.get_mut<Transform>(w.entity) = moved;
    // The line has been moved since it was added. A set that put the default transform back would
    // throw it to the place its bare coordinates give.
    ASSERT_TRUE(w.set(fmt::format(R"({{"type": "{}", "endX": 30}})", type)));
    EXPECT_EQ(*w.world.get<Transform>(w.entity), moved) << type;
    ASSERT_TRUE(w.registry.factory(type)->remove_from_entity(w.world, w.entity));
    EXPECT_EQ(*w.world.get<Transform>(w.entity), moved) << type;
    // The box is worked out from the geometry and goes with it, while the transform and the z
    // index outlive the removal.
    EXPECT_EQ(w.world.get<BoundingBox>(w.entity), nullptr);
    EXPECT_NE(w.world.get<ZIndex>(w.entity), nullptr);
  }
}

TEST(LineRecords, FactorySlots) {
  LineWorld w;
  struct Case {
    const char* type;
    std::int16_t priority;
    bool opaque;
  };
  for (const Case c : {Case{"line.element.geometry", 100, true}, Case{"line.element.polyline", 101, true},
                       Case{"line.element.no-selection", 3, false}, Case{"line.binding", 120, true}}) {
    const auto* f = w.registry.factory(c.type);
    EXPECT_EQ(f->spawn_priority(), c.priority) << c.type;
    EXPECT_EQ(f->yrs_component_mode() == varkel_core::component_mode::YrsComponentMode::Opaque, c.opaque) << c.type;
  }
  // The polyline factory names the plain line record as one not to spawn beside it, in keeping
  // with one geometry per entity.
  EXPECT_TRUE(std::ranges::equal(w.registry.factory("line.element.polyline")->suppressed_spawn_components(),
                                 std::vector<std::string_view>{"line.element.geometry"}));
  // The dotted paths lead to the entity ids inside the record, the fields that matter when a
  // pasted binding has to follow copied targets.
  EXPECT_EQ(w.registry.factory("line.binding")->ref_fields(), (std::vector<std::string_view>{"start.target", "end.target"}));
}

TEST(LineRecords, PasteOffsetsInSinglePrecisionUnlessATransformPlacesTheEntity) {
  LineWorld w;
  const std::vector<Json> line_records = {
      Json::parse(R"({"type": "line.element.geometry", "startX": 0.1, "endY": 2, "ctrl1X": "7"})")};
  const auto moved = w.registry.prepare_pasted_records(line_records, 10, 0.5f, {});
  // The sum is made in float and then widened. Adding in double would give a different number, and
  // this comparison would fail.
  EXPECT_EQ(moved[0]["startX"].get<double>(), static_cast<double>(0.1f + 10.0f));
  EXPECT_EQ(moved[0]["endY"].get<double>(), 2.5);
  // A coordinate that is not a number passes through untouched, and a missing one is not added.
  EXPECT_EQ(moved[0]["ctrl1X"], "7");
  EXPECT_FALSE(moved[0].contains("endX"));

  const std::vector<Json> poly_records = {
      Json::parse(R"({"type": "line.element.polyline", "points": [[0, 0], {"x": 5, "y": 5}, [1, "a"]]})")};
  EXPECT_EQ(w.registry.prepare_pasted_records(poly_records, 10, 0, {})[0]["points"],
            Json::parse(R"([[10.0, 0.0], {"x": 5, "y": 5}, [1, "a"]])"));

  // With a transform among the records the geometry keeps its own coordinates, even though the
  // offset is 10 on both axes.
  const std::vector<Json> placed = {line_records[0], Json::parse(R"({"type": "transform", "x": 1})")};
  EXPECT_EQ(w.registry.prepare_pasted_records(placed, 10, 10, {})[0], line_records[0]);
}

TEST(LineRecords, SnapshotsRoundTheirColours) {
  snapshot::LineGeometrySnapshot line;
  line.end = {100, 0};
  line.color = {1, 0.5f, 0, 1};
  line.z_index = 4;
  const Json record = snapshot::to_value_with_type(snapshot::LineElementSnapshot{line});
  EXPECT_EQ(record["type"], "line");
  // Snapshots use the rounding writer, so 0.5 gives 80 where the component record would hold 7F.
  EXPECT_EQ(record["color"], "#FF8000");
  EXPECT_EQ(record["zIndex"], 4);
  snapshot::PolylineSnapshot poly;
  poly.points = {{0, 0}};
  poly.fill = Color{0, 0, 0, 0.5f};
  poly.orthogonal = true;
  const Json written = snapshot::to_value_with_type(poly, "x.poly");
  EXPECT_EQ(written["fill"], "#00000080");
  EXPECT_EQ(written["orthogonal"], true);
  EXPECT_FALSE(written.contains("zIndex"));
}

// ---- binding ----

TEST(LineBindingRecord, TargetsAndAnchorResolution) {
  struct Case {
    const char* end;
    std::optional<binding::BindingAnchor> anchor;  // none: refused
    const char* error = "";
  };
  using binding::FixedPoint;
  using binding::FixedSide;
  // 4294967296 is 2^32: the high 32 bits hold the second part of an EntityId and the low 32 the
  // first, which gives {0, 1}. With 5 the high part is 0, and that is refused as invalid; a
  // negative, string or floating value counts as no target. A readable local turns fixedSide into
  // a point, fixedPoint without one uses (0, 0), and autoCenter ignores it. Otherwise t places the
  // anchor on the side, 0.5 by default.
  const Case cases[] = {
      {R"({"target": 4294967296})", FixedSide{0.5f}},
      {R"({"target": 5})", std::nullopt, "Invalid target"},
      {R"({"target": -1})", std::nullopt, "Missing target"},
      {R"({"target": "5"})", std::nullopt, "Missing target"},
      {R"({"target": 4294967296.0})", std::nullopt, "Missing target"},
      {R"(null)", std::nullopt, "Missing target"},
      {R"({"target": 4294967296, "anchor": "fixedPoint"})", FixedPoint{{0, 0}}},
      {R"({"target": 4294967296, "anchor": "fixedSide", "local": [3, 4]})", FixedPoint{{3, 4}}},
      {R"({"target": 4294967296, "anchor": "autoCenter", "local": [3, 4]})", binding::AutoCenter{}},
      {R"({"target": 4294967296, "local": [3], "t": "0.2"})", FixedSide{0.5f}},
      {R"({"target": 4294967296, "anchor": 7, "t": 0.25})", FixedSide{0.25f}},
  };
  for (const auto& c : cases) {
    const auto read = binding::read_line_binding(Json::parse(std::string(R"({"start": )") + c.end + "}"));
    if (!c.anchor) {
      EXPECT_EQ(message(read.error()), c.error) << c.end;
      continue;
    }
    ASSERT_TRUE(read) << c.end;
    EXPECT_EQ(read->start->anchor, *c.anchor) << c.end;
    EXPECT_EQ(read->start->target, (EntityId{0, 1}));
  }
  const auto side = binding::read_line_binding(Json::parse(R"({"end": {"target": 4294967297, "side": "LEFT"}})"));
  // Side names match by exact case, so "LEFT" is unknown and falls back to Top. A record may bind
  // one end and leave the other out.
  EXPECT_EQ(side->end->side, binding::Side::Top);
  EXPECT_FALSE(side->start);
}

TEST(LineBindingRecord, WritesFixedPointsAsFixedSideAndReadsThemBack) {
  LineWorld w;
  ASSERT_TRUE(w.add(R"({"type": "line.binding"})"));
  EXPECT_EQ(*w.value("line.binding"), Json::parse(R"({"type": "line.binding"})"));
  ASSERT_TRUE(w.add(R"({"type": "line.binding",
      "start": {"target": 8589934593, "anchor": "fixedPoint", "local": [1.5, -2], "side": "right"},
      "end": {"target": 4294967296, "anchor": "autoCenter", "t": 0.9, "side": "bottom"}})"));
  // A fixed point goes out as "fixedSide" with a local and a t of 0.5. On reading, the local makes
  // it a point again, so the round trip keeps it. autoCenter has no use for its t of 0.9 and drops
  // it.
  const Json written = *w.value("line.binding");
  EXPECT_EQ(written, Json::parse(R"({"type": "line.binding",
      "start": {"target": 8589934593, "anchor": "fixedSide", "t": 0.5, "local": [1.5, -2.0], "side": "right"},
      "end": {"target": 4294967296, "anchor": "autoCenter", "side": "bottom"}})"));
  // This is a copy, so the sets and adds that follow cannot change what they are compared with.
  const LineBinding before = *w.world.get<LineBinding>(w.entity);
  ASSERT_TRUE(w.set(written.dump()));
  EXPECT_EQ(*w.world.get<LineBinding>(w.entity), before);

  // The start is valid and the end is not, and the whole record fails. Storing the start before
  // the end was checked would leave a half-changed binding.
  const auto refused = w.add(R"({"type": "line.binding", "start": {"target": 4294967296}, "end": {"target": 3}})");
  EXPECT_EQ(refused.error().text, "Invalid target");
  EXPECT_EQ(*w.world.get<LineBinding>(w.entity), before);  // nothing changed

  // A despawned entity can take no component, which lets a well-formed record reach the insertion
  // failure and its own message.
  VoskWorld gone;
  const EntityId dead = gone.spawn_empty();
  ASSERT_TRUE(gone.despawn(dead));
  EXPECT_TRUE(LineBindingFactory{}.add_to_entity(gone, dead, Json::parse(R"({"type": "line.binding"})"))
                  .error().text.starts_with("Failed to insert line binding: "));
}

TEST(LineBindingRecord, PasteFollowsTargetsCopiedAlong) {
  LineWorld w;
  const std::vector<Json> records = {Json::parse(
      R"({"type": "line.binding", "start": {"target": 4294967296}, "end": {"target": 4294967297}})")};
  // The map holds the start target alone. Start moves to the copy, whose bits are 3 * 2^32 + 9,
  // while the end stays bound to the entity it named before.
  const varkel_core::component_registry::PasteIdMap copies{{4294967296u, EntityId{9, 3}}};
  const auto pasted = w.registry.prepare_pasted_records(records, 10, 10, copies);
  EXPECT_EQ(pasted[0]["start"]["target"], EntityId(9, 3).to_bits());
  EXPECT_EQ(pasted[0]["end"]["target"], 4294967297u);
}

}  // namespace
}  // namespace varkel_plugin_line_element
