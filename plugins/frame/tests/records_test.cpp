/*
 * Checks how a frame entity is made from a JSON record, written back to one, updated in place, and
 * which other entities go with it on despawn and copy. Tests spawn frames through FrameWorld, read
 * the components on the entity, and use FrameComponentFactory directly where an update, a refusal
 * or a dependency list is at stake. A frame and its title are two entities tied from both sides:
 * Frame holds title_entity, and the title holds a FrameTitleLink back to the frame. Several tests
 * break or exercise that tie. Missing fields are filled with defaults on creation, while an update
 * treats some of them as resets and keeps others.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_frame/colors.hpp>
#include <varkel_plugin_frame/factory.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "frame_world.hpp"

namespace varkel_plugin_frame::factory {
namespace {

using components::Frame;
using components::FrameContent;
using components::FrameSize;
using components::FrameTitleLink;
using testing::FrameWorld;
using testing::parse;
using varkel_core::components::BoundingBox;
using varkel_core::components::Follower;
using varkel_core::components::Transform;
using varkel_core::components::Parent;
using varkel_plugin_line_element::components::LineElementPattern;
using varkel_plugin_line_element::components::PolylineGeometry;
using varkel_plugin_shape_element::components::Fill;

// Axis 0 gives the width and any other value the height. The size is max minus min, so it holds
// wherever the box lies around the entity's position. The entity must have a BoundingBox, as the
// pointer is dereferenced without a test.
float size_of(const FrameWorld& t, EntityId frame, int axis) {
  const auto& box = *t.world.get<BoundingBox>(frame);
  return axis == 0 ? box.max.x - box.min.x : box.max.y - box.min.y;
}

TEST(FrameRecord, OnlyTheTypeGivesTheDefaultFrameWithItsTitle) {
  FrameWorld t;
  const EntityId frame = t.frame(R"({"type":"frame"})");
  EXPECT_EQ(t.world.get<Transform>(frame)->position, (varkel_core::Vec2{0, 0}));
  EXPECT_EQ(size_of(t, frame, 0), 400.0f);
  EXPECT_EQ(size_of(t, frame, 1), 300.0f);
  const auto& values = *t.world.get<Frame>(frame);
  EXPECT_EQ(values.title, "Frame");
  EXPECT_EQ(values.fill_color, (components::Rgba{0.98f, 0.98f, 0.98f, 0.3f}));
  EXPECT_EQ(values.stroke_width, 2.0f);
  EXPECT_EQ(values.stroke_pattern, LineElementPattern::Solid);
  EXPECT_EQ(values.size_preset, FrameSize::Custom);
  EXPECT_FALSE(values.landscape);
  // The alpha sits in two components, in Frame::fill_color and in the Fill beside it, and both
  // must hold the default 0.3.
  EXPECT_EQ(t.world.get<Fill>(frame)->color.a, 0.3f);
  const auto& border = *t.world.get<PolylineGeometry>(frame);
  EXPECT_EQ(border.points, components::rect_stroke_points(400, 300));
  EXPECT_TRUE(border.closed);
  EXPECT_EQ(t.world.get<varkel_core::components::ZIndex>(frame)->layer, varkel_core::components::z_index::kBackLayer);
  EXPECT_EQ(t.world.get<varkel_core::components::EntityType>(frame)->kind, "frame");

  // Asserted rather than expected, because the next line dereferences the optional.
  ASSERT_TRUE(values.title_entity);
  const EntityId title = *values.title_entity;
  EXPECT_TRUE(frame_title_is_valid(t.world, frame, title));
  EXPECT_EQ(t.world.get<Parent>(title)->entity, frame);
  // The title's position is relative to the frame's centre: half the width to the left, -400 / 2 =
  // -200, and its own 40 units above the top edge, -300 / 2 - 40 = -190.
  EXPECT_EQ(t.world.get<Transform>(title)->position, (varkel_core::Vec2{-200, -190}));
  const auto& text = *t.world.get<varkel_plugin_text::components::TextBoxContent>(title);
  EXPECT_EQ(text.content.to_plain_text(), "Frame");
  EXPECT_EQ(text.fontSize, 13.0f);
  EXPECT_TRUE(text.singleLine && text.overflowClip);
  // The title is an entity of its own with a text box, but it must not carry the ElementMarker.
  EXPECT_EQ(t.world.get<varkel_core::components::ElementMarker>(title), nullptr);
}

// A preset sets the size unless the record gives width and height together; one side alone is
// ignored. The preset name stays on the frame even when explicit sides win, so a4 with 100 by 50
// is still FrameSize::A4.
TEST(FrameRecord, PresetsGiveTheirSizeUnlessTheRecordHasBothSides) {
  struct Case {
    const char* record;
    float width, height;
    FrameSize preset;
    bool landscape;
  };
  // The default orientation depends on the preset: a4 stands upright at 595 by 842, while 16:9
  // lies flat at 960 by 540. Asking for the other orientation swaps the sides. Preset names are
  // case-sensitive, so "A4" is unknown and falls back to Custom at 400 by 300, and an unknown
  // orientation leaves the preset's own.
  const Case cases[] = {
      {R"({"type":"frame","sizePreset":"a4"})", 595, 842, FrameSize::A4, false},
      {R"({"type":"frame","sizePreset":"a4","orientation":"landscape"})", 842, 595, FrameSize::A4, true},
      {R"({"type":"frame","sizePreset":"16:9"})", 960, 540, FrameSize::Widescreen, true},
      {R"({"type":"frame","sizePreset":"16:9","orientation":"portrait"})", 540, 960, FrameSize::Widescreen, false},
      {R"({"type":"frame","sizePreset":"a4","width":100})", 595, 842, FrameSize::A4, false},
      {R"({"type":"frame","sizePreset":"a4","width":100,"height":50})", 100, 50, FrameSize::A4, false},
      {R"({"type":"frame","sizePreset":"A4"})", 400, 300, FrameSize::Custom, false},
      {R"({"type":"frame","sizePreset":"a4","orientation":"sideways"})", 595, 842, FrameSize::A4, false},
  };
  for (const Case& c : cases) {
    // A new world per case, so that no frame sees another's state; the record is streamed into
    // each failure to tell the cases apart.
    FrameWorld t;
    const EntityId frame = t.frame(c.record);
    EXPECT_EQ(size_of(t, frame, 0), c.width) << c.record;
    EXPECT_EQ(size_of(t, frame, 1), c.height) << c.record;
    EXPECT_EQ(t.world.get<Frame>(frame)->size_preset, c.preset) << c.record;
    EXPECT_EQ(t.world.get<Frame>(frame)->landscape, c.landscape) << c.record;
  }
}

// Reads a record, writes the frame back and compares one key of the result, which pins both the
// parsing and the form in which values are stored.
TEST(FrameRecord, ColoursOpacitiesAndWidthsAreReadAndWrittenBack) {
  struct Case {
    const char* record;
    const char* key;
    Json written;
  };
  // Opacities are whole percentages: the alpha byte 0x80 is 128 / 255 = 0.502 and is written as
  // 50. Too large a value is clamped, 150 to 100, but 50.5 and -5 are ignored and leave the
  // default 30. "none" is read in either case. A width of 0 and a stroke colour of "none" imply
  // each other when written, and a negative width becomes 0. A title fill given without opacity is
  // opaque.
  const Case cases[] = {
      {R"({"type":"frame","fillColor":"NONE"})", "fillColor", "none"},
      {R"({"type":"frame","fillColor":"NONE"})", "fillOpacity", 0},
      {R"({"type":"frame","fillColor":"#11223380"})", "fillColor", "#112233"},
      {R"({"type":"frame","fillColor":"#11223380"})", "fillOpacity", 50},
      {R"({"type":"frame","fillOpacity":150})", "fillOpacity", 100},
      {R"({"type":"frame","fillOpacity":50.5})", "fillOpacity", 30},
      {R"({"type":"frame","fillOpacity":-5})", "fillOpacity", 30},
      {R"({"type":"frame","strokeWidth":0})", "strokeColor", "none"},
      {R"({"type":"frame","strokeWidth":-3})", "strokeWidth", 0.0},
      {R"({"type":"frame","strokeColor":"none"})", "strokeWidth", 0.0},
      {R"({"type":"frame","strokeStyle":"zigzag"})", "strokeStyle", "solid"},
      {R"({"type":"frame","strokeStyle":"dashed"})", "strokeStyle", "dashed"},
      {R"({"type":"frame","titleColor":"#FF000080"})", "titleColor", "#FF0000"},
      {R"({"type":"frame","titleFillColor":"#00FF00"})", "titleFillOpacity", 100},
  };
  for (const Case& c : cases) {
    FrameWorld t;
    const Json written = t.record(t.frame(c.record));
    EXPECT_EQ(written[c.key], c.written) << c.record << " " << c.key;
  }
  FrameWorld t;
  // In the component the alpha stays exactly 128 / 255; it is rounded to a percentage only when
  // the record is written.
  EXPECT_EQ(t.world.get<Fill>(t.frame(R"({"type":"frame","fillColor":"#11223380"})"))->color.a, 128.0f / 255.0f);
  // A border written as "none" reads back with neither width nor alpha.
  const EntityId hidden = t.frame(t.record(t.frame(R"({"type":"frame","strokeWidth":0})")).dump());
  EXPECT_EQ(t.world.get<Frame>(hidden)->stroke_width, 0.0f);
  EXPECT_EQ(t.world.get<Frame>(hidden)->stroke_color[3], 0.0f);
}

// Hex digits are read as one number, and short forms are not doubled digit by digit. "#FFF" is
// thus 0x000FFF: red 0, green 15, blue 255.
TEST(FrameRecord, AStoredColourIsNeverExpanded) {
  EXPECT_EQ(colors::parse_hex_color(std::string_view("#FFF")), (components::Rgba{0.0f, 15.0f / 255.0f, 1.0f, 1.0f}));
  // Repeated leading # signs and a plus sign are accepted, and 00FF is then the number 255, pure
  // blue.
  EXPECT_EQ(colors::parse_hex_color(std::string_view("##+00FF")), (components::Rgba{0, 0, 1, 1}));
  // Nine digits exceed 32 bits, so the parse fails instead of wrapping round. A character that is
  // no hex digit and an input without digits fail as well.
  EXPECT_EQ(colors::parse_hex_color(std::string_view("#1FFFFFFFF")), std::nullopt);
  EXPECT_EQ(colors::parse_hex_color(std::string_view("#12G")), std::nullopt);
  EXPECT_EQ(colors::parse_hex_color(std::string_view("#")), std::nullopt);
  // Channels are clamped and rounded before they are written: 1.2 becomes FF, 0.5 * 255 = 127.5
  // becomes 80, and -1 becomes 00. The alpha does not appear in the result.
  EXPECT_EQ(colors::rgba_to_hex({1.2f, 0.5f, -1.0f, 0.2f}), "#FF8000");
}

// Writes a frame, builds a second one from the written text and writes that again. Going through
// dump() makes the values pass through real JSON text rather than the in-memory object.
TEST(FrameRecord, ARoundTripKeepsTheFrame) {
  FrameWorld t;
  const EntityId first = t.frame(
      R"({"type":"frame","x":10.5,"y":-20,"width":333,"height":222,"title":"Plan","notes":"n",
          "sizePreset":"letter","orientation":"landscape","fillColor":"#123456","fillOpacity":37,
          "strokeColor":"#ABCDEF","strokeOpacity":64,"strokeWidth":3.5,"strokeStyle":"dotted",
          "titleColor":"#654321","titleFillColor":"#FEDCBA","titleFillOpacity":12})");
  const Json written = t.record(first);
  const EntityId second = t.frame(written.dump());
  // The two records must be equal exactly, while the components below are compared with a
  // tolerance: one step of 1 / 255 for colour channels, stored as bytes, and 0.01 for alphas,
  // stored as whole percentages.
  EXPECT_EQ(t.record(second), written);
  const auto& a = *t.world.get<Frame>(first);
  const auto& b = *t.world.get<Frame>(second);
  EXPECT_EQ(b.title, "Plan");
  EXPECT_EQ(b.notes, "n");
  EXPECT_EQ(b.size_preset, FrameSize::Letter);
  EXPECT_TRUE(b.landscape);
  EXPECT_EQ(b.stroke_pattern, LineElementPattern::Dotted);
  EXPECT_EQ(size_of(t, second, 0), 333.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(a.fill_color[i], b.fill_color[i], 1.0 / 255);
    EXPECT_NEAR(a.stroke_color[i], b.stroke_color[i], 1.0 / 255);
    EXPECT_NEAR(a.title_fill_color[i], b.title_fill_color[i], 1.0 / 255);
  }
  EXPECT_NEAR(a.fill_color[3], b.fill_color[3], 0.01);
  EXPECT_NEAR(a.title_fill_color[3], b.title_fill_color[3], 0.01);
}

// An update is no plain merge. A missing size or title goes back to its default, whereas a missing
// colour keeps its present value and the title entity is reused instead of being spawned again.
TEST(FrameRecord, AnUpdateResetsMissingSizeAndTitleButKeepsColoursAndTheTitleEntity) {
  FrameWorld t;
  const EntityId frame = t.frame(R"({"type":"frame","width":500,"title":"A","fillColor":"#FF0000"})");
  // A document gives whole numbers back signed.
  ASSERT_TRUE(FrameComponentFactory{}.set_on_entity(
      t.world, frame, Json{{"type", "frame"}, {"width", 500}, {"title", "A"}, {"fillColor", "#FF0000"},
                           {"fillOpacity", std::int64_t{40}}}));
  // A signed 40 must be taken as a whole percentage just like an unsigned one; were it not
  // recognised, the alpha would not be 0.4.
  EXPECT_EQ(t.world.get<Frame>(frame)->fill_color[3], 0.4f);
  const EntityId title = *t.world.get<Frame>(frame)->title_entity;
  const FrameComponentFactory factory;
  // This record names neither size, title nor colour, so the 500 wide frame returns to 400 and "A"
  // to "Frame", while the red fill set before survives.
  ASSERT_TRUE(factory.set_on_entity(t.world, frame, parse(R"({"type":"frame","x":5,"strokeStyle":"wavy"})")));
  EXPECT_EQ(size_of(t, frame, 0), 400.0f);
  const auto& values = *t.world.get<Frame>(frame);
  EXPECT_EQ(values.title, "Frame");
  EXPECT_EQ(values.fill_color[0], 1.0f);
  EXPECT_EQ(values.stroke_pattern, LineElementPattern::Wavy);
  // Same entity id as before the update: other entities and the frame's own link may keep
  // referring to the title.
  EXPECT_EQ(values.title_entity, title);
  EXPECT_EQ(t.world.get<varkel_plugin_text::components::TextBoxContent>(title)->content.to_plain_text(), "Frame");
  // The border is derived from the size and has to be rebuilt with it, or it would still outline
  // the 500 wide frame.
  EXPECT_EQ(t.world.get<PolylineGeometry>(frame)->points, components::rect_stroke_points(400, 300));

  // Being edited, the title keeps its text but takes the colour.
  t.world.get_mut<varkel_plugin_text::components::TextBoxContent>(title)->isEditing = true;
  ASSERT_TRUE(factory.set_on_entity(t.world, frame, parse(R"({"type":"frame","title":"B","titleColor":"#0000FF"})")));
  const auto& text = *t.world.get<varkel_plugin_text::components::TextBoxContent>(title);
  EXPECT_EQ(text.content.to_plain_text(), "Frame");
  EXPECT_EQ(text.color, (components::Rgba{0, 0, 1, 1}));
}

TEST(FrameRecord, AnUpdateOfAnEntityWithoutAFrameIsRefusedUnchanged) {
  FrameWorld t;
  const EntityId plain = t.box(0, 0, 10, 10);
  // Taken after the box is spawned, so that an equal version afterwards shows the refused update
  // changed nothing in the world.
  const auto version = t.world.version();
  const auto refused = FrameComponentFactory{}.set_on_entity(t.world, plain, parse(R"({"type":"frame"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "not a frame");
  EXPECT_EQ(t.world.version(), version);
  // The error is read straight away, since removing the component is refused here whatever the
  // entity is.
  EXPECT_EQ(FrameComponentFactory{}.remove_from_entity(t.world, plain).error().text, "remove not supported");
}

// A title counts as a frame's own only if its FrameTitleLink points back to that frame. Two frames
// sharing one title would otherwise overwrite each other's text.
TEST(FrameRecord, ATitleLinkedToAnotherFrameIsReplaced) {
  FrameWorld t;
  const EntityId a = t.frame(R"({"type":"frame"})");
  const EntityId b = t.frame(R"({"type":"frame"})");
  const EntityId a_title = *t.world.get<Frame>(a)->title_entity;
  // Now b names a's title, but the link on that title still names a.
  t.world.get_mut<Frame>(b)->title_entity = a_title;
  const auto ensured = ensure_title_entity(t.world, b);
  ASSERT_TRUE(ensured);
  EXPECT_NE(*ensured, a_title);
  EXPECT_EQ(t.world.get<FrameTitleLink>(*ensured)->frame, b);
  // Calling again must return the same title; a second call that spawned a new one would leave the
  // first behind.
  EXPECT_EQ(ensure_title_entity(t.world, b), ensured);
}

// Follows the links from a frame: its title, the entities whose FrameContent names it and those
// whose Follower names it. Lying on the frame is not enough, which the overlapping box shows.
TEST(FrameRecord, DespawnTakesTheTitleTheMembersAndTheFollowers) {
  FrameWorld t;
  const EntityId frame = t.frame(R"({"type":"frame"})");
  const EntityId member = t.box(0, 0, 10, 10);
  const EntityId follower = t.box(0, 0, 10, 10);
  const EntityId overlapping = t.box(0, 0, 10, 10);
  t.world.put(member, FrameContent{frame});
  t.world.put(follower, Follower{frame});
  auto linked = FrameComponentFactory{}.linked_entities_on_despawn(t.world, frame);
  // Both lists are sorted because the order in which the linked entities are found is not part of
  // the rule. Comparing whole vectors also catches an entity listed twice.
  std::ranges::sort(linked);
  std::vector<EntityId> expected{*t.world.get<Frame>(frame)->title_entity, member, follower};
  std::ranges::sort(expected);
  EXPECT_EQ(linked, expected);
  EXPECT_EQ(std::ranges::find(linked, overlapping), linked.end());
  // A follower of an element that is no frame goes with it too.
  EXPECT_EQ(FrameComponentFactory{}.linked_entities_on_despawn(t.world, member), std::vector<EntityId>{});
  t.world.put(overlapping, Follower{member});
  EXPECT_EQ(FrameComponentFactory{}.linked_entities_on_despawn(t.world, member), std::vector<EntityId>{overlapping});
}

// Of five followers, three are copied. A connector goes along only if both its ends are copied
// followers, and a child is left out because it has a Parent, a, that is itself copied.
TEST(FrameRecord, CopyingTakesFollowersAndConnectorsBetweenThem) {
  FrameWorld t;
  const EntityId frame = t.frame(R"({"type":"frame"})");
  const EntityId a = t.box(0, 0, 10, 10), b = t.box(20, 0, 10, 10);
  const EntityId between = t.box(0, 0, 30, 10), to_frame = t.box(0, 0, 30, 10);
  const EntityId child = t.box(0, 0, 5, 5);
  using varkel_plugin_line_element::binding::LineBinding;
  using varkel_plugin_line_element::binding::LineBindingEnd;
  for (const EntityId e : {a, b, between, to_frame, child}) t.world.put(e, Follower{frame});
  t.world.put(child, Parent{a});
  t.world.put(between, LineBinding{LineBindingEnd{a}, LineBindingEnd{b}});
  // One end is bound to the frame itself rather than to another follower, so this connector is not
  // among the dependents even though it follows the frame.
  t.world.put(to_frame, LineBinding{LineBindingEnd{a}, LineBindingEnd{frame}});
  auto copied = FrameComponentFactory{}.clipboard_dependents(t.world, frame);
  std::ranges::sort(copied);
  std::vector<EntityId> expected{a, b, between};
  std::ranges::sort(expected);
  EXPECT_EQ(copied, expected);
}

}  // namespace
}  // namespace varkel_plugin_frame::factory
