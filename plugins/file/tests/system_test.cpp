// The file system: the four children a card gets, their layout, texts and colours, the
// derived label, the name cut and size units, repairs of lost children, and which cards a
// frame touches.
#include <varkel_plugin_file/plugin.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_file::plugin {
namespace {

using components::FileElement;
using factory::Rect;
using varkel_base::json::Json;
using varkel_core::components::BoundingBox;
using varkel_core::components::LocalZ;
using varkel_core::components::NonSelectable;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_text::components::TextBoxContent;

// Joins the spans with nothing between blocks, so the comparison does not depend on how a text is
// split up.
std::string plain(const TextBoxContent& box) {
  std::string text;
  for (const auto& block : box.content.blocks) {
    for (const auto& span : block.spans) text += span.text;
  }
  return text;
}

// Runs the system by hand, one frame at a time. card only adds the record's components; the
// children come with the next frame, so call frame before using a link. text and rect_of
// dereference the link without a check.
struct Board {
  VoskWorld world;
  factory::FileComponentFactory factory;
  FileSystem system;
  varkel_core::preview::PreviewState preview;

  EntityId card(std::string_view record) {
    const EntityId entity = world.spawn_empty();
    EXPECT_TRUE(factory.add_to_entity(world, entity, Json::parse(record)));
    return entity;
  }
  void frame() {
    system.update(world, preview);
    // Ends the frame. With the marks left in place, the next update would see the earlier changes
    // again, and a card at rest could not be told from a changed one.
    world.dirty.clear();
  }
  const FileElement& element(EntityId card) const { return *world.get<FileElement>(card); }
  const TextBoxContent& text(std::optional<EntityId> entity) const { return *world.get<TextBoxContent>(*entity); }
  Rect rect_of(std::optional<EntityId> entity) const {
    const auto& box = *world.get<BoundingBox>(*entity);
    const auto& at = world.get<Transform>(*entity)->position;
    // The box is relative to the entity's position, so the two are added to get the left and top
    // edges.
    return {at.x + box.min.x, at.y + box.min.y, box.max.x - box.min.x, box.max.y - box.min.y};
  }
};

void expect_rect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.left, expected.left, 1e-4f);
  EXPECT_NEAR(actual.top, expected.top, 1e-4f);
  EXPECT_NEAR(actual.width, expected.width, 1e-4f);
  EXPECT_NEAR(actual.height, expected.height, 1e-4f);
}

TEST(FileSystem, ADefaultCardGetsItsFourChildren) {
  Board b;
  const EntityId card = b.card(R"({"label": "PDF", "fileName": "report.pdf", "sizeBytes": 1536})");
  b.frame();
  const FileElement& e = b.element(card);
  ASSERT_TRUE(e.label_text && e.label_background && e.name_text && e.size_text);
  // The page spans -60 to 60 and -70 to 70. The label straddles its left edge, from -75 to 15. The
  // name starts at 72, just under the page, and the size line at 72 + 50.4 = 122.4, where the
  // name's box ends. Both lines are 240 wide, twice the page, and centred on it.
  expect_rect(b.rect_of(e.label_text), {-75.0f, -45.5f, 90.0f, 35.0f});
  expect_rect(b.rect_of(e.label_background), {-75.0f, -45.5f, 90.0f, 35.0f});
  expect_rect(b.rect_of(e.name_text), {-120.0f, 72.0f, 240.0f, 50.4f});
  expect_rect(b.rect_of(e.size_text), {-120.0f, 122.4f, 240.0f, 18.9f});
  EXPECT_FLOAT_EQ(b.text(e.label_text).fontSize, 21.0f);
  EXPECT_TRUE(b.text(e.label_text).content.blocks[0].spans[0].style.bold);
  EXPECT_EQ(plain(b.text(e.label_text)), "PDF");
  EXPECT_EQ(plain(b.text(e.name_text)), "report.pdf");
  EXPECT_NEAR(b.text(e.name_text).fontSize, 16.38f, 1e-4f);
  EXPECT_EQ(plain(b.text(e.size_text)), "1.50 KB");
  EXPECT_NEAR(b.text(e.size_text).fontSize, 13.23f, 1e-4f);
  EXPECT_FLOAT_EQ(b.world.get<Geometry>(*e.label_background)->c, 7.0f);
  for (const auto child : {e.label_text, e.label_background, e.name_text, e.size_text}) {
    EXPECT_EQ(b.world.get<Parent>(*child)->entity, card);
    EXPECT_NE(b.world.get<NonSelectable>(*child), nullptr);
    EXPECT_EQ(b.world.get<varkel_core::components::ElementMarker>(*child), nullptr);
  }
  // Text and background share one rectangle, so the text needs the higher LocalZ to stay on top.
  EXPECT_EQ(b.world.get<LocalZ>(*e.label_background)->value, 1u);
  EXPECT_EQ(b.world.get<LocalZ>(*e.label_text)->value, 2u);
  // The children reach outside the card, yet its own box must not grow with them.
  EXPECT_EQ(b.world.get<BoundingBox>(card)->max, (varkel_core::Vec2{61.0f, 71.0f}));
}

// Units step by 1024 and end at TB, so 2^60 bytes read 1048576 TB. From KB on there are two
// decimals below 10, one below 100 and none above. The unit is chosen before rounding: 1048575
// bytes are just under 1 MB and show as 1024 KB. Zero gives an empty text.
TEST(FileSystem, SizesAreWrittenInTheirUnits) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, ""},
               {512, "512 B"},
               {1023, "1023 B"},
               {1024, "1.00 KB"},
               {1536, "1.50 KB"},
               {10240, "10.0 KB"},
               {102400, "100 KB"},
               {1048575, "1024 KB"},
               {1048576, "1.00 MB"},
               {1ull << 50, "1024 TB"},
               {1ull << 60, "1048576 TB"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(FileSystem, LongNamesAreCutAndBlankOnesShowTheLabel) {
  Board b;
  // 52 scalars are the most that fit on a card of default size. A longer name is cut to 51, which
  // leaves the last place to the ellipsis.
  const std::string fits(52, 'n');
  const std::string cut = std::string(50, 'n') + " " + "xy";
  const EntityId whole = b.card(Json{{"fileName", fits}}.dump());
  const EntityId shortened = b.card(Json{{"fileName", cut}}.dump());
  const EntityId nameless = b.card(R"({"label": "ZIP"})");
  const EntityId derived = b.card(R"({"label": " ", "fileName": "data.csv"})");
  b.frame();
  EXPECT_EQ(plain(b.text(b.element(whole).name_text)), fits);
  // 53 scalars: the first 51 less the trailing space, then the ellipsis.
  EXPECT_EQ(plain(b.text(b.element(shortened).name_text)), std::string(50, 'n') + "…");
  EXPECT_EQ(plain(b.text(b.element(nameless).name_text)), "ZIP");
  EXPECT_EQ(plain(b.text(b.element(derived).label_text)), "CSV");
  // The system replaces the blank label in the element itself, not just in the text it shows.
  EXPECT_EQ(b.element(derived).label, "CSV");
  EXPECT_EQ(name_text("abc", 0.0f, 16.0f), "");
}

// Label and background are rebuilt as a pair: losing the text alone also replaces the background
// and despawns the old one. The name is rebuilt by itself, and the surviving size line keeps its
// entity.
TEST(FileSystem, LostChildrenAreRebuiltOnTheNextChange) {
  Board b;
  const EntityId card = b.card(R"({"fileName": "a.pdf"})");
  b.frame();
  // A copy, because the second frame rewrites the links and the old ids are needed for comparison.
  const FileElement before = b.element(card);
  ASSERT_TRUE(b.world.despawn(*before.label_text));
  ASSERT_TRUE(b.world.despawn(*before.name_text));
  b.world.get_mut<Transform>(card)->position = {5.0f, 5.0f};
  // The move matters only as a change: this mark is what brings the card into the next frame.
  b.world.dirty.mark_component_changed<Transform>(card);
  b.frame();
  const FileElement& after = b.element(card);
  EXPECT_NE(after.label_text, before.label_text);
  EXPECT_NE(after.label_background, before.label_background);
  EXPECT_FALSE(b.world.contains(*before.label_background));
  EXPECT_NE(after.name_text, before.name_text);
  EXPECT_EQ(after.size_text, before.size_text);
  EXPECT_EQ(plain(b.text(after.label_text)), "PDF");
}

TEST(FileSystem, OnlyChangedCardsAreTouched) {
  Board b;
  const EntityId still = b.card(R"({"fileName": "a.pdf"})");
  const EntityId moved = b.card(R"({"fileName": "b.pdf"})");
  b.frame();
  // needsLayout serves as the trace of a touch. It is cleared on both cards, and the next frame
  // may set it again only for the one marked as changed.
  b.world.get_mut<TextBoxContent>(*b.element(still).name_text)->needsLayout = false;
  b.world.get_mut<TextBoxContent>(*b.element(moved).name_text)->needsLayout = false;
  b.world.get_mut<Transform>(moved)->position = {1.0f, 0.0f};
  b.world.dirty.mark_component_changed<Transform>(moved);
  b.frame();
  EXPECT_FALSE(b.text(b.element(still).name_text).needsLayout);
  EXPECT_TRUE(b.text(b.element(moved).name_text).needsLayout);
}

}  // namespace
}  // namespace varkel_plugin_file::plugin
