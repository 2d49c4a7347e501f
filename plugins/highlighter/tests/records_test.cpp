// Highlighter stroke records: the pen's reader with its own defaults, a colour object, no
// placement keys and always the identity transform.
#include <varkel_plugin_highlighter/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>

namespace varkel_plugin_highlighter {
namespace {

using components::HighlighterGeometry;
using varkel_base::json::Json;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using varkel_plugin_pen_element::components::StrokeColor;

// The result is dereferenced unchecked, so the text must be valid JSON.
Json parse(std::string_view text) { return *varkel_base::json::parse(text); }

// One world with one empty entity for a test to read records into. The world must stay declared
// before the entity, because members are initialised in that order and the entity is spawned from
// it.
struct HighlighterWorld {
  VoskWorld world;
  factory::HighlighterGeometryFactory factory;
  EntityId entity = world.spawn_empty();

  // The reference points into this object's world, so the object has to outlive it. Reading again
  // works on the same entity.
  const HighlighterGeometry& read(std::string_view record) {
    const auto added = factory.add_to_entity(world, entity, parse(record));
    EXPECT_TRUE(added) << record;
    return *world.get<HighlighterGeometry>(entity);
  }
};

TEST(HighlighterRecords, FactorySlots) {
  const factory::HighlighterGeometryFactory f;
  EXPECT_EQ(f.component_type(), "highlighter.element.geometry");
  EXPECT_EQ(f.yrs_component_mode(), varkel_core::component_mode::YrsComponentMode::Opaque);
  EXPECT_EQ(f.entity_kind(), "highlighter");
  EXPECT_EQ(f.extractable_components(), std::vector<std::string_view>{"highlighter.element.geometry"});
}

// Colour channels fall back one by one: a channel that is missing, is no number or is too large
// for a float (1e39) takes its own default from {1, 1, 0, 0.4} while the others are kept. A short
// array fills from the front, so [0.5] sets red only. A colour given as text is not parsed, and a
// thickness that is text or too large becomes 20.
TEST(HighlighterRecords, DefaultsAndColourForms) {
  const std::vector<std::tuple<const char*, StrokeColor, float>> cases{
      {R"({})", {1, 1, 0, 0.4f}, 20},
      {R"({"color": {"r": 0.2}})", {0.2f, 1, 0, 0.4f}, 20},
      {R"({"color": {"r": 0.2, "g": "x", "b": 1e39, "a": 1}})", {0.2f, 1, 0, 1}, 20},
      {R"({"color": [0.5]})", {0.5f, 1, 0, 0.4f}, 20},
      {R"({"color": "#ff0000"})", {1, 1, 0, 0.4f}, 20},
      {R"({"thickness": "3"})", {1, 1, 0, 0.4f}, 20},
      {R"({"thickness": 1e39})", {1, 1, 0, 0.4f}, 20},
  };
  for (const auto& [record, color, thickness] : cases) {
    SCOPED_TRACE(record);
    HighlighterWorld w;
    const HighlighterGeometry& stroke = w.read(record);
    EXPECT_EQ(stroke.color, color);
    EXPECT_EQ(stroke.thickness, thickness);
  }
}

TEST(HighlighterRecords, AlwaysTheIdentityTransform) {
  HighlighterWorld w;
  // A moved and scaled transform is put in place first, so the test shows that reading a record
  // replaces it and does not merely fill in a missing one.
  w.world.put(w.entity, Transform{{5, 5}, {2, 2}, 1, 0});
  (void)w.read(R"({"points": [[1, 2], [1e39, 0], [3, 4]], "position": [9, 9], "z": 3})");
  EXPECT_EQ(*w.world.get<Transform>(w.entity), Transform{});
  EXPECT_EQ(w.world.get<ZIndex>(w.entity)->value, 3);
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "highlighter");
  // The point with 1e39 is dropped by itself and the two others stay.
  EXPECT_EQ(w.world.get<HighlighterGeometry>(w.entity)->points.size(), 2u);
  HighlighterWorld fresh;
  (void)fresh.read("{}");
  // Without "z" the stroke is stacked at 50.
  EXPECT_EQ(fresh.world.get<ZIndex>(fresh.entity)->value, 50);
}

TEST(HighlighterRecords, WriterHasNoPlacementAndPasteLeavesIt) {
  HighlighterWorld w;
  (void)w.read(R"({"points": [[0, 0], [10, 0]]})");
  Json written = *w.factory.to_value(w.world, w.entity);
  // The colour's 0.4 is a float widened to a double, hence the long decimal. The text is compared
  // whole, so a placement key added to the writer would fail here.
  EXPECT_EQ(varkel_base::json::dump(written),
            R"({"color":[1.0,1.0,0.0,0.4000000059604645],"handles":null,"points":[[0.0,0.0],[10.0,0.0]],)"
            R"("thickness":20.0,"type":"highlighter.element.geometry"})");
  const Json before = written;
  w.factory.apply_paste_offset(written, 10, 20);
  EXPECT_EQ(written, before);

  // This entity was not spawned in the world, so the insert fails and the factory has to pass the
  // world's error on in its text.
  const EntityId gone{9, 3};
  const auto missing = w.factory.add_to_entity(w.world, gone, parse("{}"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Failed to insert HighlighterGeometry: EntityNotFound(Entity(9v3))");
  Json long_record{{"points", Json::array()}};
  // The loop runs up to and including the limit, which makes one point more than allowed: the
  // smallest record that must be refused.
  for (std::size_t i = 0; i <= varkel_plugin_pen_element::stroke_record::kMaxPoints; ++i) {
    long_record["points"].push_back(Json::array({0, 0}));
  }
  const auto refused = w.factory.add_to_entity(w.world, w.entity, long_record);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "highlighter.element.geometry holds more than 250000 points");
}

}  // namespace
}  // namespace varkel_plugin_highlighter
