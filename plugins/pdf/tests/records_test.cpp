// The page record in and out: defaults, key forms, the writer's keys and the paste offset.
#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_pdf/factory.hpp>

namespace {

using namespace varkel_plugin_pdf;
using components::PdfPageSource;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;
using varkel_core::components::BoundingBox;
using varkel_core::components::ElementMarker;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;

// One entity in its own world, built anew by each test. Members initialise in declaration order,
// so world must stay above entity, whose initialiser spawns from it.
struct PageWorld {
  varkel_core::world::VoskWorld world;
  factory::PdfPageFactory factory;
  varkel_core::entity::EntityId entity = world.spawn_empty();
  // Hands back the factory's result unchecked, so that a test can also look at the error of a
  // refused record.
  varkel_core::component_registry::ComponentResult add(const char* text) {
    return factory.add_to_entity(world, entity, Json::parse(text));
  }
  // Dereferences without a check: call this and transform() only once an add has succeeded, as get
  // gives null for a component the entity lacks.
  const PdfPageSource& page() const { return *world.get<PdfPageSource>(entity); }
  const Transform& transform() const { return *world.get<Transform>(entity); }
};

TEST(PdfRecords, OnlyAUrlGivesTheDefaultPage) {
  PageWorld w;
  ASSERT_TRUE(w.add(R"({"svgUrl": "/pdf/d/0.svg"})"));
  // With just the URL set, each other field that the equality compares must still hold its member
  // default.
  PdfPageSource expected;
  expected.svg_url = "/pdf/d/0.svg";
  EXPECT_EQ(w.page(), expected);
  EXPECT_EQ(w.transform().position, (varkel_core::Vec2{0, 0}));
  EXPECT_EQ(w.transform().scale, (varkel_core::Vec2{1, 1}));
  EXPECT_EQ(w.transform().rotation, 0);
  EXPECT_EQ(*w.world.get<ZIndex>(w.entity), (ZIndex{0, 1}));
  // The box is centred on the entity's origin: 595.5 / 2 = 297.75 and 842.25 / 2 = 421.125. Both
  // halves are exact in a float, so plain equality works.
  EXPECT_EQ(*w.world.get<BoundingBox>(w.entity), (BoundingBox{{-297.75F, -421.125F}, {297.75F, 421.125F}}));
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "pdf");
  EXPECT_NE(w.world.get<ElementMarker>(w.entity), nullptr);
  // The whole object is compared, so an extra key fails too: rotation, scale and z index are left
  // out while they hold their defaults, but x and y are written even at 0.
  EXPECT_EQ(*w.factory.to_value(w.world, w.entity), Json::parse(R"({"type": "pdf.page", "docId": "", "pageIndex": 0,
      "pageCount": 1, "svgUrl": "/pdf/d/0.svg", "urlTemplate": "", "sourceObjectKey": "", "sourceName": "",
      "width": 595.5, "height": 842.25, "x": 0.0, "y": 0.0})"));
}

TEST(PdfRecords, ValuesOutOfRangeOrOfOtherTypes) {
  struct Case {
    const char* record;
    float width, height;
    std::uint32_t index, count;
  };
  // Sizes below 1 are raised to 1, while 1e39, beyond a float's range of about 3.4e38, gives the
  // default size, as a string does. A fractional index or negative count also falls back.
  // 4294967298 is 2^32 + 2 and keeps its low 32 bits, hence index 2.
  const Case cases[] = {
      {R"({"svgUrl": "", "width": 0.25, "height": -10})", 1, 1, 0, 1},
      {R"({"svgUrl": "", "width": 1e39, "height": -1e39})", 595.5F, 842.25F, 0, 1},
      {R"({"svgUrl": "", "width": "9", "pageIndex": 2.5, "pageCount": -1})", 595.5F, 842.25F, 0, 1},
      {R"({"svgUrl": "", "pageIndex": 4294967298, "pageCount": 7})", 595.5F, 842.25F, 2, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    PageWorld w;
    ASSERT_TRUE(w.add(c.record));
    EXPECT_EQ(w.page().width, c.width);
    EXPECT_EQ(w.page().height, c.height);
    EXPECT_EQ(w.page().page_index, c.index);
    EXPECT_EQ(w.page().page_count, c.count);
    // The box is derived from the width, so an infinite width that slipped through would show up
    // here as well.
    EXPECT_TRUE(std::isfinite(w.world.get<BoundingBox>(w.entity)->max.x));
  }
}

TEST(PdfRecords, Placement) {
  struct Case {
    const char* record;
    varkel_core::Vec2 position, scale;
  };
  // A position array wins over x and y, and its missing second item reads as 0. A position that is
  // no array is passed over in favour of x and y. Missing scale items read as 1, so [2] gives {2,
  // 1}.
  const Case cases[] = {
      {R"({"svgUrl": "", "position": [10, 20], "x": 99})", {10, 20}, {1, 1}},
      {R"({"svgUrl": "", "position": [10]})", {10, 0}, {1, 1}},
      {R"({"svgUrl": "", "position": "10,20", "x": 3, "y": 4})", {3, 4}, {1, 1}},
      {R"({"svgUrl": "", "scale": [2]})", {0, 0}, {2, 1}},
      {R"({"svgUrl": "", "scale": []})", {0, 0}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    PageWorld w;
    ASSERT_TRUE(w.add(c.record));
    EXPECT_EQ(w.transform().position, c.position);
    EXPECT_EQ(w.transform().scale, c.scale);
  }
}

TEST(PdfRecords, ARecordOnAStandingPageChangesItButDoesNotMoveIt) {
  PageWorld w;
  ASSERT_TRUE(w.add(R"({"svgUrl": "/a.svg", "x": 5, "rotation": 0.5, "zIndex": 3})"));
  ASSERT_TRUE(w.add(R"({"svgUrl": "/b.svg", "x": 50, "width": 100, "pageIndex": 1})"));
  // The transform already present is kept, so x stays 5 although the second record says 50.
  EXPECT_EQ(w.transform().position.x, 5);
  EXPECT_EQ(w.page().svg_url, "/b.svg");
  EXPECT_EQ(w.page().page_index, 1U);
  // This 50 is half the new width of 100, not the record's x: the box is rebuilt for the new size
  // and leaves the position out.
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity)->max.x, 50);
  const auto written = *w.factory.to_value(w.world, w.entity);
  // The rotation comes from the first record and survives along with the transform; the z index
  // below is replaced by each record.
  EXPECT_EQ(written["rotation"], Json(0.5));
  EXPECT_FALSE(written.contains("zIndex"));  // the second record's z index is 0
}

TEST(PdfRecords, MissingUrlChangesNothing) {
  PageWorld w;
  // A URL of the wrong type counts as missing, and the refused record leaves neither a transform
  // nor a page source behind.
  EXPECT_EQ(w.add(R"({"svgUrl": 5})").error(), ComponentError::parse_error("Missing svgUrl"));
  EXPECT_EQ(w.world.get<Transform>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<PdfPageSource>(w.entity), nullptr);
}

TEST(PdfRecords, SnakeCaseReadCamelCaseWritten) {
  PageWorld w;
  ASSERT_TRUE(w.add(R"({"svg_url": "/s.svg", "doc_id": "d", "source_object_key": "k", "source_name": "n.pdf",
                        "url_template": "/t/{n}.svg"})"));
  EXPECT_EQ(w.page().doc_id, "d");
  EXPECT_EQ(w.page().source_object_key, "k");
  EXPECT_EQ(w.page().source_name, "n.pdf");
  EXPECT_EQ(w.page().url_template, "");
  const auto written = *w.factory.to_value(w.world, w.entity);
  EXPECT_EQ(written["svgUrl"], "/s.svg");
  EXPECT_EQ(written["sourceObjectKey"], "k");
  EXPECT_FALSE(written.contains("svg_url"));
}

TEST(PdfRecords, RemovalAndPaste) {
  PageWorld w;
  ASSERT_TRUE(w.add(R"({"svgUrl": "/a.svg"})"));
  ASSERT_TRUE(w.factory.remove_from_entity(w.world, w.entity));
  EXPECT_EQ(w.world.get<PdfPageSource>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<Transform>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<BoundingBox>(w.entity), nullptr);
  EXPECT_EQ(w.world.get<ElementMarker>(w.entity), nullptr);
  // Removal takes off the page source, transform, box and marker, but the entity type stays.
  EXPECT_EQ(w.world.get<EntityType>(w.entity)->kind, "pdf");
  // Removing a page that is already gone still reports success, so callers need not check first.
  EXPECT_TRUE(w.factory.remove_from_entity(w.world, w.entity));
  Json moved = Json::parse(R"({"x": 1, "y": 2})");
  w.factory.apply_paste_offset(moved, 10, -5);
  EXPECT_EQ(moved, Json::parse(R"({"x": 11.0, "y": -3.0})"));
  Json kept = Json::parse(R"({"x": "a"})");
  // An x that is not a number is left as it is, and no y is added.
  w.factory.apply_paste_offset(kept, 10, -5);
  EXPECT_EQ(kept, Json::parse(R"({"x": "a"})"));
  EXPECT_EQ(w.factory.entity_kind(), std::optional<std::string_view>("pdf"));
}

}  // namespace
