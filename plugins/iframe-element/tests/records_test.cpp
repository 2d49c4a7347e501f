// The "iframe.source" record through its factory: what a record needs and reads, where a
// card stands, its stacking, and what is written back.
#include <varkel_plugin_iframe_element/factory.hpp>

#include <gtest/gtest.h>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>

namespace varkel_plugin_iframe_element::factory {
namespace {

using components::IframeKind;
using components::IframeSource;
using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;

// Each test starts from one world holding one empty entity. read() goes through add_to_entity and
// set() through set_on_entity, both on that same entity, so calls in sequence show what a second
// record does to a card that already stands. `world` has to stay declared before `card`, whose
// initialiser spawns from it.
struct CardWorld {
  VoskWorld world;
  IframeSourceFactory factory;
  EntityId card = world.spawn_empty();

  ComponentResult read(std::string_view text) { return factory.add_to_entity(world, card, Json::parse(text)); }
  ComponentResult set(std::string_view text) { return factory.set_on_entity(world, card, Json::parse(text)); }
  // Dereferences what the world holds without a check, as position() does, so call either only
  // after a read that succeeded.
  const IframeSource& source() const { return *world.get<IframeSource>(card); }
  Vec2 position() const { return world.get<Transform>(card)->position; }
};

TEST(IframeRecord, AUrlIsRequiredAndKeptAsWritten) {
  CardWorld w;
  const auto refused = w.read(R"({"url": "   "})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Missing iframe url");
  // The refusal comes before anything is put on the entity, so not even a Transform is left
  // behind.
  EXPECT_EQ(w.world.get<Transform>(w.card), nullptr);
  ASSERT_TRUE(w.read(R"({"url": " https://a.example "})"));
  EXPECT_EQ(w.source().url, " https://a.example ");
  EXPECT_EQ(w.source().embed_url, " https://a.example ");
  for (const char* record : {R"({"url": "https://a", "embed_url": "", "embedUrl": "https://b"})",
                             R"({"url": "https://a", "embed_url": null, "embedUrl": "https://b"})"}) {
    ASSERT_TRUE(w.read(record));
    EXPECT_EQ(w.source().embed_url, "https://a") << record;
  }
  ASSERT_TRUE(w.read(R"({"url": "https://a", "embedUrl": "https://b", "previewUrl": "p", "faviconUrl": "f"})"));
  EXPECT_EQ(w.source().embed_url, "https://b");
  EXPECT_EQ(w.source().preview_url, "p");
  EXPECT_EQ(w.source().favicon_url, "f");
}

TEST(IframeRecord, KindsAndSizes) {
  // Kinds match by exact case, so "Video" and the number 3 both end as Site, while an object keyed
  // "video" counts as Video. Numeric widths are raised to at least 1 (0 and -3 both give 1). A
  // string, or 1e39, which is beyond the largest float (about 3.4e38), gives the default 480.
  const struct {
    const char* fields;
    IframeKind kind;
    float width;
  } cases[] = {
      {R"("kind": "Video")", IframeKind::Site, 480.0f},  {R"("kind": 3)", IframeKind::Site, 480.0f},
      {R"("kind": "video")", IframeKind::Video, 480.0f}, {R"("kind": {"video": null})", IframeKind::Video, 480.0f},
      {R"("width": 0)", IframeKind::Site, 1.0f},         {R"("width": "100")", IframeKind::Site, 480.0f},
      {R"("width": 1e39)", IframeKind::Site, 480.0f},    {R"("width": -3)", IframeKind::Site, 1.0f},
  };
  for (const auto& c : cases) {
    CardWorld w;
    const std::string record = std::string(R"({"url": "https://a", )") + c.fields + "}";
    ASSERT_TRUE(w.read(record)) << record;
    EXPECT_EQ(w.source().kind, c.kind) << record;
    EXPECT_EQ(w.source().width, c.width) << record;
    // The box is centred on the card, so its right edge is half the width: 240 for 480, 0.5 for 1.
    EXPECT_EQ(w.world.get<BoundingBox>(w.card)->max.x, c.width / 2.0f) << record;
  }
}

TEST(IframeRecord, PlacementOfNewAndStandingCards) {
  // A "position" array wins over "x" and "y" even when it is short: [10] gives (10, 0), its
  // missing second number read as 0 and not taken from "y": 6.
  const struct {
    const char* record;
    Vec2 at;
  } cases[] = {
      {R"({"url": "https://a", "position": [10], "x": 5, "y": 6})", {10.0f, 0.0f}},
      {R"({"url": "https://a", "position": []})", {0.0f, 0.0f}},
      {R"({"url": "https://a", "x": 5, "y": 6})", {5.0f, 6.0f}},
  };
  for (const auto& c : cases) {
    CardWorld w;
    ASSERT_TRUE(w.read(c.record));
    EXPECT_EQ(w.position(), c.at) << c.record;
  }
  CardWorld w;
  ASSERT_TRUE(w.read(R"({"url": "https://a", "x": 5, "y": 6, "scale": [2], "rotation": 0.5})"));
  // A short scale is filled with 1, unlike a short position, which is filled with 0.
  EXPECT_EQ(w.world.get<Transform>(w.card)->scale, (Vec2{2.0f, 1.0f}));
  // Read again (a paste onto the card), the record leaves it standing; a set moves it.
  ASSERT_TRUE(w.read(R"({"url": "https://a", "x": 99, "width": 100})"));
  EXPECT_EQ(w.position(), (Vec2{5.0f, 6.0f}));
  EXPECT_EQ(w.source().width, 100.0f);
  ASSERT_TRUE(w.set(R"({"url": "https://a", "x": 40, "y": 6})"));
  EXPECT_EQ(w.position(), (Vec2{40.0f, 6.0f}));
  // The set carried no rotation, so the 0.5 from the first read is gone: a set replaces the whole
  // placement, not just the fields it names.
  EXPECT_EQ(w.world.get<Transform>(w.card)->rotation, 0.0f);
  // A refused record moves nothing either.
  EXPECT_FALSE(w.set(R"({"url": " ", "x": 1})"));
  EXPECT_EQ(w.position(), (Vec2{40.0f, 6.0f}));
}

TEST(IframeRecord, StackingAndWriteBack) {
  CardWorld w;
  ASSERT_TRUE(w.read(R"({"url": "https://a", "zIndex": 0})"));
  const Json written = w.factory.to_value(w.world, w.card).value();
  // Zero stacking, no turn and unit scale are left out of the written record, whereas the default
  // width of 480 is written out.
  EXPECT_FALSE(written.contains("zIndex"));
  EXPECT_FALSE(written.contains("rotation"));
  EXPECT_FALSE(written.contains("scale"));
  EXPECT_EQ(written["kind"], "site");
  EXPECT_EQ(written["width"], 480.0);
  // The same record without "zIndex" ends differently by target: a fresh card gets 1, while the
  // set on the card already at 0 leaves it at 0.
  CardWorld fresh;
  ASSERT_TRUE(fresh.read(written.dump()));
  EXPECT_EQ(fresh.world.get<ZIndex>(fresh.card)->value, 1);
  ASSERT_TRUE(w.set(written.dump()));
  EXPECT_EQ(w.world.get<ZIndex>(w.card)->value, 0);
  // 4294967297 is 2^32 + 1, whose low 32 bits are 1; the card held 0 before, so the 1 shows that
  // the value was taken.
  ASSERT_TRUE(w.set(R"({"url": "https://a", "zIndex": 4294967297})"));
  EXPECT_EQ(w.world.get<ZIndex>(w.card)->value, 1);

  // Removal takes the source and the Transform but leaves the EntityType, so the entity still says
  // "iframe" afterwards.
  ASSERT_TRUE(w.factory.remove_from_entity(w.world, w.card));
  EXPECT_EQ(w.world.get<IframeSource>(w.card), nullptr);
  EXPECT_EQ(w.world.get<Transform>(w.card), nullptr);
  EXPECT_EQ(w.world.get<EntityType>(w.card)->kind, "iframe");
}

TEST(IframeRecord, PasteOffsetsSumInSinglePrecision) {
  const IframeSourceFactory factory;
  Json record = Json::parse(R"({"x": 0.1, "y": "no", "position": [1, 2]})");
  // The offset is added to "x" and "y" and to the "position" array alike, and a value that is not
  // a number stays as it was. Sums are made as floats and then widened, so 1 + 0.2 is stored as
  // 1.2000000476837158, not 1.2.
  factory.apply_paste_offset(record, 0.2f, 5.0f);
  EXPECT_EQ(record["x"], varkel_base::json::from_f32(0.1f + 0.2f));
  EXPECT_EQ(record["y"], "no");
  EXPECT_EQ(record["position"], Json::parse("[1.2000000476837158, 7.0]"));
}

}  // namespace
}  // namespace varkel_plugin_iframe_element::factory
