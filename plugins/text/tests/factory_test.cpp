// The "text.content" record through its factory, and the text box component's own rules.
#include <varkel_plugin_text/factory.hpp>

#include <cmath>
#include <memory>
#include <span>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_text::factory {
namespace {

using components::TextBoxContent;
using components::TextBoxLinks;
using varkel_core::components::BoundingBox;
using varkel_core::components::EntityType;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_core::components::ZIndex;

// The text must be well-formed JSON, because the parse result is dereferenced unchecked.
Json record(std::string_view text) { return *varkel_base::json::parse(text); }
// Takes a float so that an expected number carries float rounding: 1.202f is not the same value as
// the double 1.202.
Json from_f32_of(float value) { return varkel_base::json::from_f32(value); }

// One world with one bare entity and the factory under test. The world has to stay declared before
// the entity, whose initializer already spawns into it.
struct TextWorld {
  VoskWorld world;
  TextBoxContentFactory factory;
  EntityId entity = world.spawn_empty();

  // Valid only once a record has been added, since the component pointer is dereferenced without a
  // null test.
  const TextBoxContent& box() const { return *world.get<TextBoxContent>(entity); }
  // Adds the record to the shared entity and returns what the factory writes for it. A second call
  // works on the entity as the first left it, which the centered test relies on. The check is an
  // EXPECT because ASSERT macros only compile in functions returning void.
  Json read_back(std::string_view text) {
    EXPECT_TRUE(factory.add_to_entity(world, entity, record(text)).has_value());
    return *factory.to_value(world, entity);
  }
};

TEST(Record, TypeAloneGivesTheDefaults) {
  TextWorld t;
  ASSERT_TRUE(t.factory.add_to_entity(t.world, t.entity, record(R"({"type": "text.content"})")).has_value());
  const TextBoxContent& box = t.box();
  EXPECT_EQ(box.width, 200.0f);
  EXPECT_EQ(box.fontId, "roboto");
  EXPECT_EQ(box.fontSize, 16.0f);
  EXPECT_EQ(box.padding, 8.0f);
  EXPECT_EQ(box.color, components::kDefaultColor);
  EXPECT_EQ(box.content, text_box::RichContent::from_plain(""));
  EXPECT_TRUE(box.needsLayout);
  // Without a height in the record the bounds are estimated from the padding and one line: 2 * 8 +
  // 16 * 1.2 = 35.2.
  EXPECT_EQ(*t.world.get<BoundingBox>(t.entity), (BoundingBox{{0, 0}, {200, 2.0f * 8 + 16 * 1.2f}}));
  EXPECT_EQ(t.world.get<BoundingBox>(t.entity)->max.y, 35.2f);
  EXPECT_EQ(t.world.get<Transform>(t.entity)->position, (varkel_core::Vec2{0, 0}));
  EXPECT_EQ(*t.world.get<ZIndex>(t.entity), (ZIndex{2, 1}));
  EXPECT_EQ(t.world.get<EntityType>(t.entity)->kind, "text");
  EXPECT_NE(t.world.get<varkel_core::components::ElementMarker>(t.entity), nullptr);
  EXPECT_NE(t.world.get<TextBoxLinks>(t.entity), nullptr);
}

// The sources are tried in the order blocks, spans, text, and the first one that holds an array
// wins, with plain text as the last resort.
TEST(Record, ContentSourcesAndEstimatedHeight) {
  TextWorld t;
  t.read_back(R"({"text": "a\nb"})");
  EXPECT_EQ(t.box().content.blocks.size(), 2U);
  // Each paragraph adds one line to the estimate, so two of them give 16 + 2 * 19.2 = 54.4.
  EXPECT_EQ(t.world.get<BoundingBox>(t.entity)->max.y, 2.0f * 8 + 2.0f * 16 * 1.2f);
  EXPECT_EQ(t.world.get<BoundingBox>(t.entity)->max.y, 54.4f);

  TextWorld spans;
  // The 5 is no array and is passed over. The empty spans array still counts as the source, so the
  // text is not used and no block results.
  spans.read_back(R"({"blocks": 5, "spans": [], "text": "ignored"})");
  EXPECT_TRUE(spans.box().content.blocks.empty());
  TextWorld fallback;
  // An object and a string are both passed over here, which leaves the text.
  fallback.read_back(R"({"blocks": {}, "spans": "x", "text": "t"})");
  EXPECT_EQ(fallback.box().content, text_box::RichContent::from_plain("t"));
}

TEST(Record, KeysReadLenientlyAndWrittenOnlyWhenNotDefault) {
  // One input record, the key to look for in the written record, and the value expected there.
  struct Case {
    const char* in;
    const char* key;
    Json out;  // null: not written
  };
  // The pairs mark thresholds and conversions. A line height 0.0005 off the default 1.2 is dropped
  // while 0.002 off is kept. 0.5 * 255 = 127.5 is cut to 7F, and -4.7 is cut to -4. 1e12 is
  // clamped to the largest 32-bit integer. An unusable zIndex gives 2 even though a valid z stands
  // beside it, and a zIndex of 0 is still written. The font size limits appear only with autoFit
  // on.
  for (const auto& c : std::vector<Case>{
           {R"({"lineHeight": 1.202})", "lineHeight", from_f32_of(1.202f)},
           {R"({"lineHeight": 1.2005})", "lineHeight", nullptr},
           {R"({"color": [0.5, 0.5, 0.5, 1]})", "color", "#7F7F7F"},
           {R"({"fillColor": "#FF0000"})", "fillColor", Json::array({1.0, 0.0, 0.0, 1.0})},
           {R"({"fillColor": null})", "fillColor", nullptr},
           {R"({"verticalAlign": "middle"})", "verticalAlign", nullptr},
           {R"({"verticalAlign": "bottom"})", "verticalAlign", "bottom"},
           {R"({"alignment": "right"})", "alignment", "right"},
           {R"({"minFontSize": 10, "maxFontSize": 20})", "minFontSize", nullptr},
           {R"({"autoFit": true, "minFontSize": 8, "maxFontSize": 500})", "minFontSize", nullptr},
           {R"({"autoFit": true, "minFontSize": 10})", "minFontSize", 10.0},
           {R"({"autoFit": "yes"})", "autoFit", nullptr},
           {R"({"resizeMode": "fixedFont"})", "resizeMode", "fixedFont"},
           {R"({"textRotation": 0.0005})", "textRotation", nullptr},
           {R"({"centered": 1})", "centered", nullptr},
           {R"({"zIndex": "x", "z": 5})", "zIndex", 2},
           {R"({"zIndex": 1e12})", "zIndex", 2147483647},
           {R"({"z": -4.7})", "zIndex", -4},
           {R"({"zIndex": 0})", "zIndex", 0},
       }) {
    // Each case needs its own world: an entity that already has a ZIndex keeps it when a record is
    // added, so a shared one would spoil the zIndex cases.
    TextWorld t;
    const Json out = t.read_back(c.in);
    if (c.out.is_null()) {
      EXPECT_FALSE(out.contains(c.key)) << c.in << " " << out.dump();
    } else {
      // The key is tested first so that the lookup runs only when it exists. The strict comparison
      // then checks the value.
      EXPECT_TRUE(out.contains(c.key) && varkel_base::json::strict_equal(out[c.key], c.out)) << c.in << " " << out.dump();
    }
  }
}

// Rich content of every kind the stored form carries: paragraphs and both list kinds,
// empty lines, nested items, every style flag, colours, sizes, fonts and keys of other
// writers. Neighbouring spans always differ in style, so none of them merge on reading.
Json varied_blocks(std::mt19937& rng) {
  // Sizes are built from floats and colours are upper-case hex, because the caller expects exactly
  // these values to be written back.
  const std::vector<Json> styles{
      Json::object(),
      {{"bold", true}},
      {{"italic", true}, {"underline", true}},
      {{"strikethrough", true}, {"color", "#FF0000"}},
      {{"error", true}},
      {{"color", "#102030"}, {"bgColor", "#FFFF00"}},
      {{"fontSize", from_f32_of(12.5f)}},
      {{"fontId", "inter"}, {"fontSize", from_f32_of(40.0f)}, {"bold", true}, {"italic", true}},
      {{"link", "https://example.com/a"}},
  };
  // The words cover multi-byte letters, an emoji with a modifier, markup characters, outer spaces
  // and text that looks like a list marker. None contains a newline, which would stand for a
  // paragraph break in plain text.
  const std::vector<std::string> words{"a", "word", "Ж é", "👍🏽 ok", "x<y & z", "  spaced  ", "1. not a list"};
  // One past the last index means that no style has been used yet, so the first span of a line may
  // take any of them.
  std::size_t previous_style = styles.size();
  const auto spans = [&] {
    Json out = Json::array();
    const std::size_t count = rng() % 4;
    // An empty line is stored as a single unstyled span with empty text, not as an empty array.
    if (count == 0) out.push_back(Json{{"text", ""}});
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t style = rng() % styles.size();
      // A repeated style moves on to the next index and wraps at the end, so index 8 drawn twice
      // running becomes 0.
      if (style == previous_style) style = (style + 1) % styles.size();
      previous_style = style;
      Json span = styles[style];
      span["text"] = words[rng() % words.size()];
      out.push_back(std::move(span));
    }
    // Spans of different lines are not neighbours, so the next line may start with the style this
    // one ended on.
    previous_style = styles.size();
    return out;
  };
  Json blocks = Json::array();
  const std::size_t count = 1 + rng() % 4;
  for (std::size_t b = 0; b < count; ++b) {
    // 0 gives a paragraph, 1 and 2 give a list, so lists come up about twice as often.
    switch (rng() % 3) {
      case 0:
        blocks.push_back(Json{{"type", "paragraph"}, {"spans", spans()}});
        break;
      default: {
        Json items = Json::array();
        const std::size_t item_count = 1 + rng() % 3;
        for (std::size_t i = 0; i < item_count; ++i) {
          Json item{{"spans", spans()}};
          // The level becomes 2, 4 or 6. A draw of 0 leaves the key out, so items without any
          // indent are covered too.
          if (const auto level = rng() % 4; level != 0) item["indentLevel"] = level * 2;
          items.push_back(std::move(item));
        }
        Json list{{"type", rng() % 2 ? "bulletList" : "numberedList"}, {"items", std::move(items)}};
        // Lists at odd positions carry an extra key, which has to come through the round trip
        // along with the rest.
        if (b % 2) list["style"] = 1;
        blocks.push_back(std::move(list));
      }
    }
  }
  return blocks;
}

// A world whose records pass through the registry instead of straight into the text factory, so
// the core factories handle their share of each record as well.
struct RegistryWorld {
  VoskWorld world;
  varkel_core::component_registry::ComponentRegistry registry;
  RegistryWorld() {
    varkel_core::components::register_core_factories(registry);
    registry.register_factory(std::make_unique<TextBoxContentFactory>());
  }
  // Spawns one record on a new entity and returns its written form. The new entity per call keeps
  // components of an earlier record out of the result.
  Json read_back(const Json& record) {
    const EntityId entity = world.spawn_empty();
    // The registry takes a sequence of records, so the single one is passed as a span of length
    // one.
    EXPECT_TRUE(registry.spawn_entity_at(world, entity, std::span(&record, 1)).has_value()) << record.dump();
    const auto out = registry.component_value(world, entity, "text.content");
    EXPECT_TRUE(out.has_value());
    // The value for sync has to match the stored one here. Only a box on a shape withholds it, as
    // EntitiesKeepWhatTheyHave shows.
    EXPECT_EQ(registry.component_value_for_sync(world, entity, "text.content"), out);
    // After a failed write this yields null, which lets the loop go on and makes the caller's
    // comparison fail as well.
    return out.value_or(Json());
  }
};

// Varied records read and written back by the registry come back unchanged; content given
// as plain text or as one paragraph's spans comes back as the blocks it reads as, and that
// record is stable in its turn.
TEST(Record, WrittenRecordsReadBackUnchanged) {
  // The fixed seed gives the same records on every run, so a failure can be repeated. Adding or
  // moving a draw changes all the records after it.
  std::mt19937 rng(7);
  RegistryWorld w;
  for (int i = 0; i < 30; ++i) {
    // These keys are expected back even when they hold a default, such as the font roboto. The
    // zIndex draw is cast to int before 10 is subtracted, since an unsigned result would wrap
    // below zero; it ranges from -10 to 39.
    Json in{{"type", "text.content"}, {"x", from_f32_of(static_cast<float>(rng() % 1000) / 8.0f)},
            {"y", from_f32_of(-static_cast<float>(rng() % 500))}, {"width", from_f32_of(50.0f + static_cast<float>(rng() % 300))},
            {"fontSize", from_f32_of(static_cast<float>(8 + rng() % 40))}, {"fontId", i % 2 ? "roboto" : "inter"},
            {"color", i % 3 ? "#102030" : "#FFFFFF"}, {"padding", from_f32_of(static_cast<float>(rng() % 20))},
            {"zIndex", static_cast<int>(rng() % 50) - 10}};
    // The optional keys depend on different remainders of i, so they meet in changing
    // combinations. Their values differ from the defaults, because a key left at its default may
    // be dropped on writing and would then be missing from the result.
    if (i % 2) in["height"] = from_f32_of(100.5f);
    if (i % 3 == 0) in["alignment"] = "center";
    if (i % 4 == 0) in["verticalAlign"] = "bottom";
    // maxFontSize is set only together with autoFit, since the size limits are not written without
    // it.
    if (i % 5 == 0) in["autoFit"] = true, in["maxFontSize"] = from_f32_of(64.0f);
    if (i % 6 == 0) in["lineHeight"] = from_f32_of(1.5f);
    if (i % 7 == 0) in["centered"] = true;
    // Quarters are exact in binary, so they pass through float channels unchanged.
    if (i % 4 == 1) in["fillColor"] = Json::array({0.25, 0.5, 1.0, 0.75});
    // Copied before any content is added, so each branch below has to supply the blocks of the
    // expected record itself.
    Json expected = in;
    if (i % 10 == 3) {
      // Runs for i = 3, 13 and 23. The empty middle line must come back as a paragraph with one
      // empty span, not vanish.
      in["text"] = "plain\n\nthird line";
      expected["blocks"] = record(R"([{"type": "paragraph", "spans": [{"text": "plain"}]},
                                      {"type": "paragraph", "spans": [{"text": ""}]},
                                      {"type": "paragraph", "spans": [{"text": "third line"}]}])");
    } else if (i % 10 == 6) {
      // Runs for i = 6, 16 and 26. The two spans differ in style, so they stay separate inside the
      // one paragraph.
      in["spans"] = record(R"([{"text": "a", "bold": true}, {"text": "b", "color": "#00FF00"}])");
      expected["blocks"] = Json::array({Json{{"type", "paragraph"}, {"spans", in["spans"]}}});
    } else {
      in["blocks"] = varied_blocks(rng);
      // Blocks are already in the written form, so the input itself is what must come back.
      expected = in;
    }
    const Json out = w.read_back(in);
    EXPECT_TRUE(varkel_base::json::strict_equal(out, expected)) << in.dump() << "\n" << out.dump();
    // The second pass starts from the written record, which has to be a fixed point even where the
    // input used text or spans.
    EXPECT_TRUE(varkel_base::json::strict_equal(w.read_back(out), out)) << out.dump();
  }
}

TEST(Record, EntitiesKeepWhatTheyHave) {
  TextWorld t;
  // The entity gets its own placement before any record arrives, with values that differ from
  // those in the record.
  t.world.insert(t.entity, Transform{{5, 6}, {2, 2}, 0.5f, 0}).value();
  t.world.insert(t.entity, ZIndex{9, 1}).value();
  t.world.insert(t.entity, BoundingBox{{1, 1}, {2, 2}}).value();
  t.world.insert(t.entity, Parent{t.world.spawn_empty()}).value();
  // Adding a record fills in only what is absent: the position, z and bounds already there win
  // over the ones it names.
  t.read_back(R"({"x": 1, "y": 2, "zIndex": 3, "width": 10})");
  EXPECT_EQ(t.world.get<Transform>(t.entity)->position, (varkel_core::Vec2{5, 6}));
  EXPECT_EQ(t.world.get<ZIndex>(t.entity)->value, 9);
  EXPECT_EQ(*t.world.get<BoundingBox>(t.entity), (BoundingBox{{1, 1}, {2, 2}}));
  EXPECT_EQ(t.world.get<varkel_core::components::ElementMarker>(t.entity), nullptr);

  // set_on_entity replaces all three, keeping scale and rotation.
  ASSERT_TRUE(t.factory.set_on_entity(t.world, t.entity, record(R"({"x": 1, "y": 2, "z": 3, "width": 10})")).has_value());
  // Only the position comes from the record. The scale of 2 and the rotation of 0.5 stay from the
  // transform inserted above.
  EXPECT_EQ(*t.world.get<Transform>(t.entity), (Transform{{1, 2}, {2, 2}, 0.5f, 0}));
  EXPECT_EQ(t.world.get<ZIndex>(t.entity)->value, 3);
  // The width is the record's, and the height is again the estimate for one line: 16 + 19.2 =
  // 35.2.
  EXPECT_EQ(*t.world.get<BoundingBox>(t.entity), (BoundingBox{{0, 0}, {10, 35.2f}}));

  // A shape's text box and a preview child leave them alone.
  for (const bool shape : {true, false}) {
    TextWorld owned;
    if (shape) {
      owned.world.insert(owned.entity, varkel_plugin_shape_element::components::Geometry::circle(5)).value();
    } else {
      owned.world.insert(owned.entity, varkel_core::components::PreviewParentOnly{}).value();
    }
    // The first record still places the entity, because it has no transform yet. Only the later
    // set is ignored, so x stays 4 and the width stays at its default of 200.
    owned.read_back(R"({"x": 4})");
    ASSERT_TRUE(owned.factory.set_on_entity(owned.world, owned.entity, record(R"({"x": 1, "width": 10})")).has_value());
    EXPECT_EQ(owned.world.get<Transform>(owned.entity)->position.x, 4.0f);
    EXPECT_EQ(owned.world.get<BoundingBox>(owned.entity)->max.x, 200.0f);
    // Only the shape's box has no sync value; the preview child still has one.
    EXPECT_EQ(owned.factory.to_sync_value(owned.world, owned.entity).has_value(), !shape);
  }
}

TEST(Record, SetKeepsTheCaretClampedOntoTheNewText) {
  TextWorld t;
  t.read_back(R"({"text": "héllo wörld"})");
  auto& box = *t.world.get_mut<TextBoxContent>(t.entity);
  box.isEditing = true;
  // The indexes count bytes. é and ö take two each, so this text is 13 bytes long and both ends of
  // the selection lie inside it.
  box.selection = {{11, true}, {12, false}};  // focus after the ö
  box.pendingStyle = text_box::SpanStyle{};
  box.scrollOffset = 4;
  // A remote edit shortens the text so the anchor lies inside 'é' and the focus past the end.
  ASSERT_TRUE(t.factory.set_on_entity(t.world, t.entity, record(R"({"text": "xxxxxxxxxé"})")).has_value());
  const TextBoxContent& kept = t.box();
  EXPECT_TRUE(kept.isEditing);
  EXPECT_TRUE(kept.overlayDirty);
  // The new text is nine bytes of x plus two of é, 11 in all, so an anchor at 11 sits at its very
  // end and stays put.
  EXPECT_EQ(kept.selection.anchor, (editing::Cursor{11, true}));
  // The focus at 12 is past the end and is pulled back to 11. Its flag stays false, so only the
  // index is clamped.
  EXPECT_EQ(kept.selection.focus, (editing::Cursor{11, false}));
  // Byte 10 is the second byte of é. Setting the same text again must move the anchor back to 9,
  // where that character starts.
  t.world.get_mut<TextBoxContent>(t.entity)->selection.anchor.index = 10;
  ASSERT_TRUE(t.factory.set_on_entity(t.world, t.entity, record(R"({"text": "xxxxxxxxxé"})")).has_value());
  EXPECT_EQ(t.box().selection.anchor.index, 9U);
  // The pending style and the scroll offset outlast both updates, as does the editing state.
  EXPECT_TRUE(t.box().pendingStyle.has_value());
  EXPECT_EQ(t.box().scrollOffset, 4.0f);
}

TEST(Record, CenteredBoxesKeepTheirSize) {
  TextWorld t;
  t.read_back(R"({"width": 90, "height": 40, "centered": true})");
  t.world.get_mut<TextBoxContent>(t.entity)->contentOffset = {3, 4};
  // The second record names another size and no centered key. A box already centered keeps its
  // flag, its 90 by 40 size and its content offset all the same.
  t.read_back(R"({"width": 300, "height": 10})");
  EXPECT_TRUE(t.box().centered);
  EXPECT_EQ(t.box().width, 90.0f);
  EXPECT_EQ(t.box().height, 40.0f);
  EXPECT_EQ(t.box().contentOffset, (std::pair{3.0f, 4.0f}));
}

TEST(Factory, OperationsAndRefusals) {
  TextWorld t;
  // The entity has no text box yet, so there is nothing to write.
  EXPECT_FALSE(t.factory.to_value(t.world, t.entity).has_value());
  EXPECT_EQ(t.factory.remove_from_entity(t.world, t.entity).error().text, "remove not supported");
  // A despawned id must be refused by add, not brought back to life.
  const EntityId gone = t.world.spawn_empty();
  (void)t.world.despawn(gone);
  EXPECT_FALSE(t.factory.add_to_entity(t.world, gone, Json::object()).has_value());
  EXPECT_EQ(t.factory.entity_kind(), std::optional<std::string_view>("text"));
  EXPECT_EQ(t.factory.yrs_component_mode(), YrsComponentMode::CrdtText);
  EXPECT_EQ(t.factory.spawn_priority(), 10);
  EXPECT_TRUE(t.factory.accepts_z_index_injection());

  // Both forms of position are shifted: x becomes 10 + 3 = 13 and y becomes 5 - 2 = 3. In the
  // array only the number moves, 1 + 3 = 4, and the string beside it is left as it is.
  Json pasted = record(R"({"x": 10, "y": 5, "position": [1, "a"]})");
  t.factory.apply_paste_offset(pasted, 3, -2);
  EXPECT_EQ(pasted, record(R"({"x": 13.0, "y": 3.0, "position": [4.0, "a"]})"));
  // An array with fewer than two entries is left alone entirely, including the number it does
  // hold.
  Json short_position = record(R"({"position": [1]})");
  t.factory.apply_paste_offset(short_position, 3, -2);
  EXPECT_EQ(short_position, record(R"({"position": [1]})"));
}

TEST(Signature, IgnoresMovesButNotColourPaddingOrText) {
  TextWorld t;
  t.read_back(R"({"text": "abc", "x": 1})");
  const auto base = components::content_layout_signature(t.box());
  // The signature is stored on the entity as a component, and text_unchanged_since_layout checks
  // the current box against it.
  t.world.insert(t.entity, components::TextLayoutSignature{base}).value();
  EXPECT_TRUE(components::text_unchanged_since_layout(t.world, t.entity));

  ASSERT_TRUE(t.factory.set_on_entity(t.world, t.entity, record(R"({"text": "abc", "x": 50})")).has_value());
  EXPECT_EQ(components::content_layout_signature(t.box()), base);
  // Each record differs from the base in one thing that counts: a letter, a padding of 9 instead
  // of 8, or the colour.
  for (const char* changed : {R"({"text": "abd"})", R"({"text": "abc", "padding": 9})",
                              R"({"text": "abc", "color": "#000000"})"}) {
    TextWorld other;
    other.read_back(changed);
    EXPECT_NE(components::content_layout_signature(other.box()), base) << changed;
  }

  // A single-line box counts the glyphs that fit instead of its width.
  TextBoxContent line(100);
  line.singleLine = true;
  layout::LayoutLine first;
  // Three glyphs of width 30 end at 30, 60 and 90. At width 100 the room is 100 - 2 * 8 = 84, so
  // two of them fit.
  first.glyphs = {{{}, 0, 0, 0, 30}, {{}, 1, 30, 0, 30}, {{}, 2, 60, 0, 30}};
  line.layoutCache = layout::LayoutResult{{first}, 0, 0, {}};
  const auto narrow = components::content_layout_signature(line);
  line.width = 105;  // W = 89: still two glyphs fit
  EXPECT_EQ(components::content_layout_signature(line), narrow);
  line.width = 110;  // W = 94: three fit
  EXPECT_NE(components::content_layout_signature(line), narrow);
}

// The texts that hold no characters take a short way to their signature: it must still
// tell each of them from the others and from a text that holds some.
TEST(Signature, EmptyTextsStayApartFromEachOtherAndFromText) {
  // The text is empty and only the style differs, so the short way has to take styles into
  // account.
  text_box::TextSpan bold_span;
  bold_span.style.bold = true;
  const std::vector<std::pair<const char*, text_box::RichContent>> contents = {
      {"no blocks", text_box::RichContent{}},
      {"one empty paragraph", text_box::RichContent::from_plain("")},
      {"an empty bold span", text_box::RichContent{{text_box::ContentBlock::paragraph_of({bold_span})}}},
      {"two empty paragraphs", text_box::RichContent::from_plain("\n")},
      {"a space", text_box::RichContent::from_plain(" ")},
  };
  // Signatures of the contents already visited. Comparing each new one with all of them covers
  // every pair.
  std::vector<components::TextLayoutSignature> seen;
  for (const auto& [name, content] : contents) {
    TextBoxContent box(100);
    box.content = content;
    const components::TextLayoutSignature signature = components::content_layout_signature(box);
    // A separately built box with equal content must give the same signature, so it can depend
    // only on values.
    TextBoxContent copy(100);
    copy.content = content;
    EXPECT_EQ(components::content_layout_signature(copy), signature) << name;
    // Only the content part is compared, so a difference in some other part of the signature
    // cannot hide a collision here.
    for (const components::TextLayoutSignature& other : seen) EXPECT_NE(signature.content, other.content) << name;
    seen.push_back(signature);
    // Padding has to count even when there is no character to lay out.
    box.padding += 1.0f;
    EXPECT_NE(components::content_layout_signature(box), signature) << name;
  }
}

TEST(Signature, ExternalUpdatesDropAChangedLayout) {
  TextWorld t;
  t.read_back(R"({"text": "abc"})");
  const EntityId child = t.world.spawn_empty();
  t.world.insert(child, Parent{t.entity}).value();
  auto& box = *t.world.get_mut<TextBoxContent>(t.entity);
  // Puts the box in the state it has after a layout: nothing pending, a cached result and a stored
  // signature that matches.
  box.needsLayout = false;
  box.layoutCache = layout::LayoutResult{};
  t.world.insert(t.entity, components::content_layout_signature(box)).value();
  // With a matching signature the update leaves both the layout and the child entity in place.
  t.factory.on_external_update(t.world, t.entity);
  EXPECT_FALSE(t.box().needsLayout);
  EXPECT_TRUE(t.world.contains(child));

  t.world.get_mut<TextBoxContent>(t.entity)->set_text("new");
  // Cleared after set_text, so that a true value further down can only come from
  // on_external_update.
  t.world.get_mut<TextBoxContent>(t.entity)->needsLayout = false;
  // The stored signature no longer matches, so the cached layout is dropped, a new one is
  // requested and the child of the old layout is despawned.
  t.factory.on_external_update(t.world, t.entity);
  EXPECT_TRUE(t.box().needsLayout);
  EXPECT_FALSE(t.box().layoutCache.has_value());
  EXPECT_FALSE(t.world.contains(child));
}

TEST(Component, BuildersAndContentHeight) {
  TextBoxContent box = TextBoxContent(120).with_font("inter").with_text("a\nb");
  EXPECT_EQ(box.fontId, "inter");
  EXPECT_EQ(box.content.blocks.size(), 2U);
  // A box without a fixed height has no content height, which is different from a height of zero.
  EXPECT_EQ(box.content_height(), std::nullopt);
  box.height = 50;
  box.reservedBottom = 10;
  // The padding counts twice and the reserved bottom once: 50 - 16 - 10 = 24.
  EXPECT_EQ(box.content_height(), 24.0f);
  box.height = 5;
  // 5 - 26 would be negative, so the result stops at zero.
  EXPECT_EQ(box.content_height(), 0.0f);
}

}  // namespace
}  // namespace varkel_plugin_text::factory
