// Pen stroke records in and out: the reader's defaults and skips, the box, the placement,
// the writer, paste and refusals.
#include <varkel_plugin_pen_element/factory.hpp>

#include <string>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>

namespace varkel_plugin_pen_element {
namespace {

using components::PenGeometry;
using components::StrokeColor;
using components::Vec2;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// Reads JSON stroke records into a world through the factory, checks the components that result,
// and writes records back out. PenWorld holds one entity and its read adds a record to it,
// returning the stored geometry. A second read replaces the geometry but keeps a transform already
// there, so most cases start from a new PenWorld. Text given to parse must be valid JSON, since
// the result is used unchecked.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

struct PenWorld {
  VoskWorld world;
  factory::PenGeometryFactory factory;
  EntityId entity = world.spawn_empty();

  // The reference points at the component in the world, so finish with it before the entity is
  // read into again or cleared.
  const PenGeometry& read(std::string_view record) {
    const auto added = factory.add_to_entity(world, entity, parse(record));
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function has
    // to return one. The error is fetched only when the check fails.
    EXPECT_TRUE(added) << record << ": " << to_string(added.error());
    return *world.get<PenGeometry>(entity);
  }
};

TEST(PenRecords, FactorySlots) {
  const factory::PenGeometryFactory f;
  EXPECT_EQ(f.component_type(), "pen.element.geometry");
  EXPECT_EQ(f.yrs_component_mode(), varkel_core::component_mode::YrsComponentMode::Opaque);
  EXPECT_EQ(f.spawn_priority(), 10);
  EXPECT_TRUE(f.accepts_z_index_injection());
  EXPECT_EQ(f.entity_kind(), "pen");
  EXPECT_EQ(f.extractable_components(), std::vector<std::string_view>{"pen.element.geometry"});
}

TEST(PenRecords, ReaderTakesUsableItemsAndDefaults) {
  struct Case {
    const char* record;
    std::vector<Vec2> points;
    StrokeColor color;
    float thickness;
  };
  // Unusable parts are dropped or defaulted, and the record is still accepted. A point needs two
  // numbers, and extra ones are ignored: [6, 7, 8] gives (6, 7). A colour that is no array falls
  // back to black as a whole, while in an array each bad or absent channel takes its own default,
  // 0 for colour and 1 for alpha. 1e39 is past the largest float, about 3.4e38.
  const std::vector<Case> cases{
      {R"({"points": [[1, 2], [3], "s", [4, "x"], [6, 7, 8]]})", {{1, 2}, {6, 7}}, {0, 0, 0, 1}, 2},
      // A coordinate beyond the float range would make the box infinite: the point goes.
      {R"({"points": [[1e39, 0], [1, 1]]})", {{1, 1}}, {0, 0, 0, 1}, 2},
      {R"({"color": {"r": 0.2}})", {}, {0, 0, 0, 1}, 2},
      {R"({"color": [0.5]})", {}, {0.5f, 0, 0, 1}, 2},
      {R"({"color": [0.5, 1e39, "x", 0.25]})", {}, {0.5f, 0, 0, 0.25f}, 2},
      {R"({"thickness": "3"})", {}, {0, 0, 0, 1}, 2},
      {R"({"thickness": 1e39})", {}, {0, 0, 0, 1}, 2},
      {R"({"thickness": 7.5})", {}, {0, 0, 0, 1}, 7.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    PenWorld w;
    const PenGeometry& stroke = w.read(c.record);
    EXPECT_EQ(stroke.points, c.points);
    EXPECT_EQ(stroke.color, c.color);
    EXPECT_EQ(stroke.thickness, c.thickness);
  }
}

TEST(PenRecords, ZIndexFromTheRecord) {
  // zIndex wins over z even when it is unusable: the string "5" gives the default 100, not the 3
  // beside it. Numbers are cut toward zero, so -7.9 becomes -7, and 1e12 is held at the largest
  // 32-bit integer.
  const std::vector<std::pair<const char*, std::int32_t>> cases{
      {R"({"zIndex": "5", "z": 3})", 100}, {R"({"z": 3})", 3},    {R"({"zIndex": 1e12})", 2147483647},
      {R"({"zIndex": -7.9})", -7},         {R"({})", 100},
  };
  for (const auto& [record, z] : cases) {
    SCOPED_TRACE(record);
    PenWorld w;
    (void)w.read(record);
    EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{z, varkel_core::components::z_index::kNormalLayer}));
  }
}

TEST(PenRecords, BoundsCoverPointsHandlesAndHalfTheThickness) {
  // Handles are offsets from the point with the same index. In the second case (0, 0) + (3, 4) and
  // (10, 0) + (-3, 4) both reach y = 4, and half the thickness makes it 5. In the third, the last
  // two handles have no point and do not widen the box. Without points the box is zero, whatever
  // the thickness.
  const std::vector<std::pair<const char*, BoundingBox>> cases{
      {R"({"points": [[0, 0], [10, 0]], "thickness": 2})", {{-1, -1}, {11, 1}}},
      {R"({"points": [[0, 0], [10, 0]], "thickness": 2, "handles": [{"out": [3, 4]}, {"in": [-3, 4]}]})",
       {{-1, -1}, {11, 5}}},
      // Entries without a point are kept but have nothing to hang from.
      {R"({"points": [[0, 0], [1, 0], [2, 0]], "thickness": 0,
           "handles": [{}, 7, {"in": [0, 1]}, {"out": [50, 50]}, {"in": [-50, -50]}]})",
       {{0, 0}, {2, 1}}},
      {R"({"thickness": 8})", {{0, 0}, {0, 0}}},
  };
  for (const auto& [record, box] : cases) {
    SCOPED_TRACE(record);
    PenWorld w;
    const PenGeometry& stroke = w.read(record);
    EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), box);
    // The stored box and one worked out afresh from the geometry must agree.
    EXPECT_EQ(stroke.bounds(), box);
  }
  PenWorld w;
  const PenGeometry& five = w.read(R"({"points": [[0, 0], [1, 0], [2, 0]], "handles": [{}, 7, {"in": [0, 1]}, {}, {}]})");
  ASSERT_TRUE(five.handles);
  // The 7 is no handle but keeps its slot. Dropping it would shift the later entries onto the
  // wrong points.
  EXPECT_EQ(five.handles->size(), 5u);
  EXPECT_EQ((*five.handles)[2].in, (Vec2{0, 1}));
}

TEST(PenRecords, ReadingPlacesTheElement) {
  PenWorld w;
  (void)w.read(R"({"position": [5, "x"], "scale": [2], "rotation": 0.5})");
  EXPECT_NE(w.world.get<ElementMarker>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "pen");
  // Each part is defaulted by itself: the bad y becomes 0 and the absent second scale becomes 1.
  EXPECT_EQ(*w.world.get<Transform>(w.entity), (Transform{{5, 0}, {2, 1}, 0.5f, 0}));
  // A placed entity keeps its transform on add; set_on_entity takes the record's.
  (void)w.read(R"({"position": [9, 9]})");
  EXPECT_EQ(w.world.get<Transform>(w.entity)->position, (Vec2{5, 0}));
  ASSERT_TRUE(w.factory.set_on_entity(w.world, w.entity, parse(R"({"position": [9, 9]})")));
  // The whole transform is replaced: scale and rotation, absent from this record, go back to their
  // defaults and do not keep (2, 1) and 0.5.
  EXPECT_EQ(*w.world.get<Transform>(w.entity), (Transform{{9, 9}, {1, 1}, 0, 0}));
  ASSERT_TRUE(w.factory.remove_from_entity(w.world, w.entity));
  EXPECT_EQ(w.world.get<PenGeometry>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<Transform>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<ZIndex>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<ElementMarker>(w.entity), nullptr);
  // Removing again from an entity that has nothing left is still a success.
  EXPECT_TRUE(w.factory.remove_from_entity(w.world, w.entity));
}

TEST(PenRecords, WriterRoundTrips) {
  PenWorld w;
  // An entity without a stroke gives no record.
  EXPECT_FALSE(w.factory.to_value(w.world, w.entity));
  (void)w.read(R"({"points": [[0, 0], [10, 0]], "color": [1, 0, 0, 1]})");
  (void)w.world.remove<Transform>(w.entity);
  // With the transform gone, the writer fills in the default placement. The text is compared
  // whole, so key order and the ".0" of floats count too.
  EXPECT_EQ(varkel_base::json::dump(*w.factory.to_value(w.world, w.entity)),
            R"({"color":[1.0,0.0,0.0,1.0],"handles":null,"points":[[0.0,0.0],[10.0,0.0]],"position":[0.0,0.0],)"
            R"("rotation":0.0,"scale":[1.0,1.0],"thickness":2.0,"type":"pen.element.geometry"})");
  (void)w.read(R"({"points": [[0, 0], [1, 0], [2, 0], [3, 0]], "handles": [{"out": [1, 0]}, {}, 3, {"in": [-1, 0]}],
                   "position": [4, 5], "thickness": 3})");
  const Json written = *w.factory.to_value(w.world, w.entity);
  EXPECT_EQ(written["handles"][0], parse(R"({"in": null, "out": [1.0, 0.0]})"));
  // The read above could place the entity only because its transform had been removed; otherwise
  // the old position would have stayed.
  EXPECT_EQ(written["position"], parse("[4.0, 5.0]"));
  PenWorld again;
  // Compared as geometry and not as text, through a second world that shares nothing with the
  // first.
  EXPECT_EQ(again.read(varkel_base::json::dump(written)), *w.world.get<PenGeometry>(w.entity));
}

TEST(PenRecords, PasteMovesThePosition) {
  const factory::PenGeometryFactory f;
  Json record = parse(R"({"type": "pen.element.geometry", "points": [[0, 0]], "position": [1, 2]})");
  EXPECT_TRUE(f.should_apply_paste_offset(record, {}));
  f.apply_paste_offset(record, 10, 20);
  // (1, 2) + (10, 20).
  EXPECT_EQ(record["position"], parse("[11.0, 22.0]"));
  // Points are relative to the position, so shifting them as well would move the stroke twice.
  EXPECT_EQ(record["points"], parse("[[0, 0]]"));
}

TEST(PenRecords, RefusedReads) {
  PenWorld w;
  // Index 9, generation 3, never spawned here; the message prints it as 9v3.
  const EntityId gone{9, 3};
  const auto missing = w.factory.add_to_entity(w.world, gone, parse(R"({"points": [[0, 0]]})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Failed to insert PenGeometry: EntityNotFound(Entity(9v3))");
  // A refused add must not bring the entity into being.
  EXPECT_FALSE(w.world.contains(gone));

  for (const char* key : {"points", "handles"}) {
    SCOPED_TRACE(key);
    Json record{{key, Json::array()}};
    // The <= makes one entry more than the limit. For handles the entries are not even objects,
    // yet they count, as the limit is on the length of the array.
    for (std::size_t i = 0; i <= stroke_record::kMaxPoints; ++i) record[key].push_back(Json::array({0, 0}));
    const auto refused = w.factory.add_to_entity(w.world, w.entity, record);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "pen.element.geometry holds more than 250000 points");
    // A refusal leaves no geometry behind. For the second key this holds because each round ends
    // by clearing the entity.
    EXPECT_EQ(w.world.get<PenGeometry>(w.entity), nullptr);
    // One entry fewer is exactly the limit, which is accepted.
    record[key].erase(record[key].size() - 1);
    EXPECT_TRUE(w.factory.add_to_entity(w.world, w.entity, record));
    (void)w.factory.remove_from_entity(w.world, w.entity);
  }
}

}  // namespace
}  // namespace varkel_plugin_pen_element
