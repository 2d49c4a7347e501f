// The "file" record through its factory: the card a record builds, what it writes back, the
// fill rules, and how a record read again treats a standing card.
#include <varkel_plugin_file/factory.hpp>

#include <cmath>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_file::factory {
namespace {

using components::FileElement;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::NoRotation;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;
using varkel_plugin_shape_element::components::Stroke;

// Holds one world and one entity. read goes through add_to_entity and set through set_on_entity,
// and the tests rely on the difference between the two. card is spawned from world, so world must
// be declared first. element needs a successful read before it, as it dereferences without a
// check, while fill gives null for a card without a fill.
struct CardWorld {
  VoskWorld world;
  FileComponentFactory factory;
  EntityId card = world.spawn_empty();

  ComponentResult read(std::string_view text) { return factory.add_to_entity(world, card, Json::parse(text)); }
  ComponentResult set(std::string_view text) { return factory.set_on_entity(world, card, Json::parse(text)); }
  const FileElement& element() const { return *world.get<FileElement>(card); }
  const Fill* fill() const { return world.get<Fill>(card); }
  Json written() const { return factory.to_value(world, card).value(); }
};

TEST(FileRecord, OnlyATypeGivesTheDefaultCard) {
  CardWorld w;
  ASSERT_TRUE(w.read(R"({"type": "file"})"));
  EXPECT_EQ(w.element().label, "DOC");
  const auto& box = *w.world.get<BoundingBox>(w.card);
  // Half of 120 by 140 is 60 by 70; the extra 1 on each side equals half the stroke width of 2.
  EXPECT_EQ(box.min, (varkel_core::Vec2{-61.0f, -71.0f}));
  EXPECT_EQ(box.max, (varkel_core::Vec2{61.0f, 71.0f}));
  const auto& geometry = *w.world.get<Geometry>(w.card);
  EXPECT_EQ(geometry, Geometry::sized(ShapeKind::Document, 120.0f, 140.0f, 60.0f));
  EXPECT_EQ(w.world.get<Stroke>(w.card)->width, 2.0f);
  EXPECT_EQ(w.fill()->color.a, 1.0f);
  EXPECT_EQ(w.world.get<ZIndex>(w.card)->value, 1);
  EXPECT_EQ(w.world.get<Transform>(w.card)->position, (varkel_core::Vec2{0.0f, 0.0f}));
  EXPECT_NE(w.world.get<NoRotation>(w.card), nullptr);
  EXPECT_NE(w.world.get<ElementMarker>(w.card), nullptr);
  EXPECT_EQ(w.world.get<EntityType>(w.card)->kind, "file");
  const Json out = w.written();
  EXPECT_EQ(out["width"], 120.0);
  EXPECT_EQ(out["height"], 140.0);
  EXPECT_EQ(out["fillColor"], "#FFFFFF");
  EXPECT_EQ(out["fillOpacity"], 100);
  EXPECT_EQ(out["label"], "DOC");
  // Written and read back, a card keeps what it was.
  CardWorld again;
  ASSERT_TRUE(again.read(out.dump()));
  EXPECT_EQ(again.written(), out);
}

// A given label wins even when empty. Otherwise the text after the last dot is taken in capitals,
// so "archive.tar.gz" gives GZ, and the space ending "photo.JpEg " is dropped. DOC stands where
// there is no extension to take: the only dot starts the name, belongs to a folder, or has nothing
// after it.
TEST(FileRecord, LabelsComeFromTheRecordOrTheFileName) {
  const struct {
    const char* record;
    const char* label;
  } cases[] = {
      {R"({"label": "", "fileName": "a.pdf"})", ""},
      {R"({"fileName": "archive.tar.gz"})", "GZ"},
      {R"({"fileName": ".env"})", "DOC"},
      {R"({"fileName": "Report.final.pdf"})", "PDF"},
      {R"({"fileName": "photo.JpEg "})", "JPEG"},
      {R"({"fileName": "dir.v2/README"})", "DOC"},
      {R"({"fileName": "ends with dot."})", "DOC"},
  };
  for (const auto& c : cases) {
    CardWorld w;
    ASSERT_TRUE(w.read(c.record));
    EXPECT_EQ(w.element().label, c.label) << c.record;
  }
}

// Opacity counts only together with a colour: 50 alone leaves the default white at 100. With a
// colour it is a percentage, so 25 gives alpha 0.25; 250 is held to 100, and 50.5 is passed over,
// not rounded. The nested fill form means the same as the flat keys. A card without a fill is
// written back as "none" with opacity 0.
TEST(FileRecord, FillFollowsColourAndOpacity) {
  const struct {
    const char* record;
    bool filled;
    float alpha;
    const char* color;
    int opacity;
  } cases[] = {
      {R"({"fillOpacity": 50})", true, 1.0f, "#FFFFFF", 100},
      {R"({"fillColor": "#9CA3AF", "fillOpacity": 50})", true, 0.5f, "#9CA3AF", 50},
      {R"({"fillColor": "#9CA3AF", "fillOpacity": 250})", true, 1.0f, "#9CA3AF", 100},
      {R"({"fill": {"color": "#9CA3AF", "opacity": 25}})", true, 0.25f, "#9CA3AF", 25},
      {R"({"fillColor": "#9CA3AF", "fillOpacity": 50.5})", true, 1.0f, "#9CA3AF", 100},
      {R"({"fillColor": "none"})", false, 0.0f, "none", 0},
  };
  for (const auto& c : cases) {
    CardWorld w;
    ASSERT_TRUE(w.read(c.record));
    // Must stop the test on a mismatch, because the alpha check below dereferences fill().
    ASSERT_EQ(w.fill() != nullptr, c.filled) << c.record;
    if (c.filled) {
      EXPECT_FLOAT_EQ(w.fill()->color.a, c.alpha) << c.record;
    }
    EXPECT_EQ(w.written()["fillColor"], c.color) << c.record;
    EXPECT_EQ(w.written()["fillOpacity"], c.opacity) << c.record;
  }
  // "none" takes away a fill the card had, and reading its record back keeps it away.
  CardWorld w;
  ASSERT_TRUE(w.read(R"({"fillColor": "#9CA3AF"})"));
  ASSERT_TRUE(w.read(R"({"fillColor": "none"})"));
  EXPECT_EQ(w.fill(), nullptr);
  ASSERT_TRUE(w.read(w.written().dump()));
  EXPECT_EQ(w.fill(), nullptr);
}

// Sides below 1 are raised to 1. 1e39 exceeds the largest float, about 3.4e38, so that side falls
// back to 120 while the valid 200 beside it is kept; a text in place of a number also gives the
// default.
TEST(FileRecord, SizesAreReadSafely) {
  // A negative side would turn the box inside out and a huge one make it infinite.
  const struct {
    const char* record;
    float width;
    float height;
  } cases[] = {
      {R"({"width": -5, "height": 0.5})", 1.0f, 1.0f},
      {R"({"width": 1e39, "height": 200})", 120.0f, 200.0f},
      {R"({"width": "wide"})", 120.0f, 140.0f},
  };
  for (const auto& c : cases) {
    CardWorld w;
    ASSERT_TRUE(w.read(c.record));
    EXPECT_EQ(w.world.get<Geometry>(w.card)->a, c.width) << c.record;
    EXPECT_EQ(w.world.get<Geometry>(w.card)->b, c.height) << c.record;
    EXPECT_TRUE(std::isfinite(w.world.get<BoundingBox>(w.card)->max.x)) << c.record;
  }
}

TEST(FileRecord, AStandingCardMovesOnlyBySet) {
  CardWorld w;
  ASSERT_TRUE(w.read(R"({"x": 10, "y": 20})"));
  EXPECT_EQ(w.world.get<Transform>(w.card)->position, (varkel_core::Vec2{10.0f, 20.0f}));
  // Read again (a paste onto the same entity), the record leaves the card where it stands.
  ASSERT_TRUE(w.read(R"({"x": 99, "y": 99})"));
  EXPECT_EQ(w.world.get<Transform>(w.card)->position, (varkel_core::Vec2{10.0f, 20.0f}));
  // Another user's move or an undone move arrives as a set.
  ASSERT_TRUE(w.set(R"({"x": 40})"));
  // Only x was named, so y keeps its 20: a set must not fall back to 0 for a coordinate it lacks.
  EXPECT_EQ(w.world.get<Transform>(w.card)->position, (varkel_core::Vec2{40.0f, 20.0f}));
  ASSERT_TRUE(w.set(R"({"label": "TXT"})"));
  // Nor may a set without coordinates send the card to the origin, where a new card without x and
  // y is placed.
  EXPECT_EQ(w.world.get<Transform>(w.card)->position, (varkel_core::Vec2{40.0f, 20.0f}));
}

// Colours are read as four numbers or as hex, but written as numbers in both cases; #FF0000
// carries no alpha and gets 1. The children are linked by hand, because no FileSystem runs here to
// create them.
TEST(FileRecord, LabelColoursRoundTripAndChildrenAreLinked) {
  CardWorld w;
  ASSERT_TRUE(w.read(R"({"labelTextColor": [0.25, 0.5, 0.75, 1], "labelFillColor": "#FF0000"})"));
  EXPECT_EQ(w.element().labelTextColor, (components::Rgba{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(w.element().labelFillColor, (components::Rgba{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(w.written()["labelTextColor"], Json::parse("[0.25, 0.5, 0.75, 1.0]"));
  EXPECT_EQ(w.written()["labelFillColor"], Json::parse("[1.0, 0.0, 0.0, 1.0]"));

  const EntityId text = w.world.spawn_empty(), size = w.world.spawn_empty();
  w.world.get_mut<FileElement>(w.card)->label_text = text;
  w.world.get_mut<FileElement>(w.card)->size_text = size;
  // The links to the label's background and the name are still unset and must add nothing to the
  // list.
  EXPECT_EQ(w.factory.linked_entities_on_despawn(w.world, w.card), (std::vector<EntityId>{text, size}));
  // A record read again keeps the links; removing the card's component takes its children.
  ASSERT_TRUE(w.read(R"({"label": "X"})"));
  EXPECT_EQ(w.element().label_text, text);
  ASSERT_TRUE(w.factory.remove_from_entity(w.world, w.card));
  EXPECT_FALSE(w.world.contains(text));
  EXPECT_FALSE(w.world.contains(size));
  EXPECT_EQ(w.world.get<FileElement>(w.card), nullptr);
  // The entity outlives the removal and keeps its EntityType, so taking the component off is not
  // the same as despawning the card.
  EXPECT_NE(w.world.get<EntityType>(w.card), nullptr);
}

// w.card still holds the id after the despawn, so add_to_entity must report an error. Only a part
// of the text is compared, since the world's own message follows it.
TEST(FileRecord, AVanishedEntityIsRefusedWithTheWorldsError) {
  CardWorld w;
  ASSERT_TRUE(w.world.despawn(w.card));
  const auto read = w.read(R"({"type": "file"})");
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().text.find("Failed to insert transform: "), std::string::npos) << read.error().text;
}

// Slash and backslash both separate components, and what stands before a NUL is dropped too. When
// the last component is empty, "." or "..", there is no name at all, so a caller must be ready for
// nullopt.
TEST(FileSaveName, KeepsTheLastComponentOnly) {
  EXPECT_EQ(file_save_name("../../.bashrc"), ".bashrc");
  EXPECT_EQ(file_save_name(R"(C:\Users\me\report.pdf)"), "report.pdf");
  // The length is passed because a view made from the literal alone would end at the NUL: 4 + 1 +
  // 8 = 13 bytes.
  EXPECT_EQ(file_save_name(std::string_view("evil\0name.txt", 13)), "name.txt");
  EXPECT_EQ(file_save_name(".."), std::nullopt);
  EXPECT_EQ(file_save_name("a/."), std::nullopt);
  EXPECT_EQ(file_save_name("dir/"), std::nullopt);
  EXPECT_EQ(file_save_name(std::string(300, 'x'))->size(), 255u);
  // A cut never splits a character: 200 two-byte letters keep 127 of them.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "é";
  // The limit is 255 bytes, not letters: 127 letters of two bytes take 254, and a 128th would need
  // 256.
  EXPECT_EQ(file_save_name(wide)->size(), 254u);
}

}  // namespace
}  // namespace varkel_plugin_file::factory
