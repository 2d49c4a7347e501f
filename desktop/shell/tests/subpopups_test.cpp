// The sub-popups' bodies: which keys the selection still fits and what each body shows.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include <varkel_shell/subpopups.hpp>

namespace varkel_shell::subpopups {
namespace {

using varkel_base::json::Json;

// All items share the id 7, so tests with several items rely on their number and types, not on
// distinct ids.
Json item(std::string_view type, Json ui = Json::object()) {
  return Json{{"id", 7}, {"entity_type", type}, {"capabilities", Json::array()}, {"ui", std::move(ui)}};
}

// The payload ends with this function, so the returned state must own what it keeps. The
// dereference relies on the payload being accepted, which is why the bounds are always given.
SelectionState selection_of(std::vector<Json> items) {
  const Json payload{{"selection", items},
                     {"screen_bounds", {{"min", {{"x", 10}, {"y", 20}}}, {"max", {{"x", 110}, {"y", 80}}}}}};
  return *SelectionState::from_payload(&payload);
}

std::optional<Body> body(const SelectionState& selection, std::string_view key, Inputs inputs = {}) {
  return subpopup_body(selection, key, inputs);
}

// Collects the values of the active toggles in row order, so a test can demand exactly one, or
// none, in a single comparison.
std::vector<std::string> active(const ToggleRow& row) {
  std::vector<std::string> out;
  for (const auto& toggle : row.toggles)
    if (toggle.active) out.push_back(toggle.value);
  return out;
}

// A popup may still be open when the selection changes, so the key is checked against the current
// items each time. A key that no longer fits, or is unknown, gives no body instead of an empty
// one.
TEST(SubpopupsTest, KeysTheSelectionNoLongerFitsHaveNoBody) {
  const auto text = item("text");
  const auto shape = item("shape");
  const struct {
    std::vector<Json> items;
    std::string_view key;
    bool shown;
  } cases[] = {
      {{text}, "text-deco", true},         {{text, shape}, "text-deco", false},   {{text, item("table-cell")}, "font", true},
      {{shape}, "stroke", true},           {{shape, shape}, "stroke", false},     {{item("frame")}, "title-fill", true},
      {{item("group")}, "fill", false},    {{item("task-card")}, "tc-color", true}, {{item("task-card")}, "tc-status", false},
      {{item("mindmap-node")}, "mm-color", true}, {{shape}, "mm-shape", false},  {{item("line")}, "line-arrow", true},
      {{item("pen")}, "line-arrow", false}, {{item("pen")}, "pen", true},        {{item("pen")}, "highlighter", false},
      {{item("line")}, "pen", false},      {{shape}, "align", false},             {{shape, text}, "align", true},
      {{item("layout")}, "layout-dir", true}, {{item("layout"), shape}, "layout-sort", false},
      {{text}, "nonsense", false},
  };
  for (const auto& c : cases) EXPECT_EQ(body(selection_of(c.items), c.key).has_value(), c.shown) << c.key;
  // A capability counts like the type.
  auto capable = item("widget");
  capable["capabilities"] = {"shape"};
  // The type "widget" alone matches none of the keys tested; the listed capability is what makes
  // the fill body available.
  EXPECT_TRUE(body(selection_of({capable}), "fill"));
}

// Distributing evens out the gaps between items, which needs at least three: with two there is a
// single gap. The count decides, so two shapes give two rows and three shapes give three.
TEST(SubpopupsTest, AlignAddsTheDistributeRowForMoreThanTwo) {
  const auto shape = item("shape");
  EXPECT_EQ(body(selection_of({shape, shape}), "align")->rows.size(), 2U);
  const auto three = body(selection_of({shape, shape, shape}), "align");
  ASSERT_EQ(three->rows.size(), 3U);
  EXPECT_EQ(three->rows[2].toggles.size(), 2U);
  EXPECT_EQ(three->rows[2].toggles[0].value, "distribute-h");
  // The distribute buttons send the same message as the align rows, told apart by their value.
  EXPECT_EQ(three->rows[2].tag, "SelAlign");
}

// A head style means nothing on a line without heads, so the second row appears once an arrow is
// set.
TEST(SubpopupsTest, LineArrowsShowTheHeadStylesOnlyWithAnArrow) {
  const auto none = body(selection_of({item("line", {{"line", {{"arrow", "none"}}}})}), "line-arrow");
  ASSERT_EQ(none->rows.size(), 1U);
  EXPECT_EQ(active(none->rows[0]), std::vector<std::string>{"none"});
  const auto end = body(selection_of({item("line", {{"line", {{"arrow", "end"}, {"arrowStyle", "diamond"}}}})}),
                        "line-arrow");
  ASSERT_EQ(end->rows.size(), 2U);
  EXPECT_EQ(end->rows[1].tag, "SelLineArrowStyle");
  EXPECT_EQ(end->rows[1].toggles.size(), 6U);
  EXPECT_EQ(active(end->rows[1]), std::vector<std::string>{"diamond"});
}

// Stored numbers can lie outside what a slider can show, so the handle is kept within its range
// whatever the item holds.
TEST(SubpopupsTest, InkSlidersClampIntoTheirRanges) {
  const auto highlighter = body(selection_of({item("highlighter", {{"highlighter", {{"thickness", 50}}}})}), "highlighter");
  ASSERT_EQ(highlighter->sliders.size(), 2U);
  EXPECT_EQ(highlighter->title, "Маркер");
  // The stored 50 is above the range of 4 to 40 and becomes 40.
  EXPECT_EQ(highlighter->sliders[0], (Slider{"Толщина", 40, 4, 40, 40, "SelDrawThickness"}));
  // The item gives no opacity, so this 40 is the default and not a clamped value.
  EXPECT_EQ(highlighter->sliders[1], (Slider{"Прозрачность", 40, 0, 100, 40, "SelDrawOpacity"}));
  EXPECT_EQ(highlighter->colors->palette.size(), 6U);
  const auto pen = body(selection_of({item("pen", {{"pen-element", {{"thickness", 0}}}})}), "pen");
  ASSERT_EQ(pen->sliders.size(), 1U);
  // The pen's range is 1 to 20, so a stored thickness of 0 is raised to 1.
  EXPECT_EQ(pen->sliders[0], (Slider{"Толщина", 1, 1, 20, 1, "SelDrawThickness"}));
  EXPECT_EQ(pen->colors->palette.front(), "#1f1f1f");
  const auto brush = body(selection_of({item("freedraw")}), "freedraw");
  // A brush offers no sliders, so its body must be drawn without expecting one.
  EXPECT_TRUE(brush->sliders.empty());
  EXPECT_EQ(brush->title, "Кисть");
  const auto stroke = body(selection_of({item("shape", {{"shape", {{"strokeWidth", 50}, {"strokeOpacity", -3}}}})}), "stroke");
  EXPECT_EQ(stroke->sliders[0].position, 20);
  // For strokes the number and the handle part ways: a width of 50 puts the handle at 20, and an
  // opacity of -3 is still reported as -3 while the handle rests at 0.
  EXPECT_EQ(stroke->sliders[1].value, -3);
  EXPECT_EQ(stroke->sliders[1].position, 0);
}

TEST(SubpopupsTest, TheFontListMarksTheCurrentAndTheLoadingFont) {
  // The callback reports two fonts as loading, one of them the current font, so both marks can be
  // seen apart and together.
  const Inputs inputs{"", [](std::string_view id) { return id == "inter" || id == "times"; }};
  const auto fonts = body(selection_of({item("text", {{"text", {{"fontId", "inter"}}}})}), "font", inputs);
  ASSERT_EQ(fonts->items.size(), 11U);
  EXPECT_EQ(fonts->padding, 6);
  EXPECT_EQ(fonts->items[0].label, "Roboto");
  // Times is loading but not chosen, so it has the suffix without the bullet.
  EXPECT_EQ(fonts->items[2].label, "Times  · загрузка…");
  // Both marks sit in the label alone; the value stays the plain id, which is what a click sends.
  EXPECT_EQ(fonts->items[5], (MenuItem{"inter", "● Inter  · загрузка…"}));
  EXPECT_EQ(fonts->item_tag, "SelFont");
}

TEST(SubpopupsTest, RotationAndLineHeightPresetsAreActiveNearTheirValues) {
  // The rows belong to a temporary body, which lives until the end of the statement; the helper
  // returns copies of the strings, so nothing refers to it afterwards.
  const auto rotation = [](double radians) {
    return active(body(selection_of({item("text", {{"text", {{"textRotation", radians}}}})}), "text-rotation")->rows[0]);
  };
  // Angles are stored in radians and rarely equal a preset exactly, so a difference of 0.005 still
  // counts as 90 degrees.
  EXPECT_EQ(rotation(std::numbers::pi / 2 + 0.005), std::vector<std::string>{"90"});
  EXPECT_EQ(rotation(-std::numbers::pi / 2 - 0.005), std::vector<std::string>{"-90"});
  // 0.5 radians is about 28.6 degrees, far from any preset, so no button is active.
  EXPECT_EQ(rotation(0.5), std::vector<std::string>{});
  EXPECT_EQ(rotation(0.0), std::vector<std::string>{"0"});
  // 1.54 is 0.04 away from 1.5 and still marks that preset, while the input field shows the typed
  // text unrounded.
  const auto height = body(selection_of({item("text", {{"text", {{"lineHeight", 1.54}}}})}), "text-lh", Inputs{"1.54", {}});
  EXPECT_EQ(active(height->rows[0]), std::vector<std::string>{"1.5"});
  EXPECT_EQ(height->input, "1.54");
}

TEST(SubpopupsTest, ColourBodiesNameTheirPaletteValueAndMessage) {
  const auto text = selection_of({item("text", {{"text", {{"bgColor", "#FFFFFF"}}}})});
  const auto bg = body(text, "text-bg");
  EXPECT_EQ(bg->colors->palette.size(), 13U);
  EXPECT_EQ(bg->colors->current, "#FFFFFF");
  EXPECT_EQ(bg->colors->tag, "SelTextBg");
  // The selection holds no text colour, so the body reports the default instead of an empty value.
  EXPECT_EQ(body(text, "text-color")->colors->current, "#333333");
  const auto frame = selection_of({item("frame")});
  EXPECT_EQ(body(frame, "title-color")->colors->palette.size(), 12U);
  EXPECT_EQ(body(frame, "title-color")->colors->palette.front(), "#000000");
  EXPECT_EQ(body(frame, "fill")->colors->palette.size(), 17U);
  EXPECT_EQ(body(selection_of({item("line")}), "line-color")->colors->palette.front(), "#FFEB3B");
  // An empty colour is treated like a missing one and gives the card's default.
  EXPECT_EQ(body(selection_of({item("task-card", {{"color", ""}})}), "tc-color")->colors->current, "#4C6FFF");
}

// The stored colour may be written in lower case while the palette uses capitals. The toggle keeps
// the palette's spelling, so that is the value it sends.
TEST(SubpopupsTest, BranchColoursIgnoreLetterCase) {
  const auto colours = body(selection_of({item("mindmap-node", {{"mindmap", {{"branchColor", "#7c5cff"}}}})}), "mm-color");
  ASSERT_EQ(colours->rows.size(), 2U);
  EXPECT_EQ(colours->rows[0].toggles.size(), 5U);
  EXPECT_EQ(active(colours->rows[0]), std::vector<std::string>{"#7C5CFF"});
}

TEST(SubpopupsTest, LayoutMenusBulletTheCurrentChoice) {
  const auto layout = [](Json ui) { return selection_of({item("layout", {{"layout", std::move(ui)}})}); };
  // Neither entry is usable: one key is empty, the other entry is no object. The menu then falls
  // back to two built-in choices, with manual as the current one.
  const auto defaults = body(layout({{"availableSortKeys", {{{"key", ""}}, 3}}}), "layout-sort");
  EXPECT_EQ(defaults->items, (std::vector<MenuItem>{{"manual", "● Manual"}, {"added_to_layout", "Added To Layout"}}));
  const auto named = body(layout({{"sort", {{"key", "name"}, {"direction", "desc"}}}, {"availableSortKeys", {{{"key", "name"}}}}}),
                          "layout-sort");
  // Once a usable key is present the built-in choices are gone, and the key itself serves as the
  // label.
  EXPECT_EQ(named->items, (std::vector<MenuItem>{{"name", "● name"}}));
  // The direction is read even when no sort key is given.
  const auto direction = body(layout({{"sort", {{"direction", "desc"}}}}), "layout-dir");
  EXPECT_EQ(direction->items, (std::vector<MenuItem>{{"asc", "Asc"}, {"desc", "● Desc"}}));
}

// Removal depends on the stored link, not on the typed text: "htt" alone offers none, while a
// stored address offers it even with an empty field.
TEST(SubpopupsTest, TheLinkEditorOffersRemovalOnlyForAnExistingLink) {
  EXPECT_EQ(link_editor(selection_of({item("shape")}), "htt"), (LinkEditor{"htt", false}));
  EXPECT_EQ(link_editor(selection_of({item("shape", {{"link", {{"url", ""}}}})}), ""), (LinkEditor{"", false}));
  EXPECT_EQ(link_editor(selection_of({item("shape", {{"link", {{"url", "https://a.b"}}}})}), ""), (LinkEditor{"", true}));
  // A link stored as plain text instead of an object with "url" doesn't count as a link.
  EXPECT_EQ(link_editor(selection_of({item("shape", {{"link", "https://a.b"}})}), ""), (LinkEditor{"", false}));
  // Two items have no single link to edit, so there is no editor at all.
  EXPECT_EQ(link_editor(selection_of({item("shape"), item("shape")}), ""), std::nullopt);
}

TEST(SubpopupsTest, TheApplicationsSelectionAndInputFillTheBody) {
  App app;
  // A new app has no selection, and this must give no body rather than fail.
  EXPECT_EQ(subpopup_body(app, "text-lh"), std::nullopt);
  app.selection.current = selection_of({item("text")});
  app.selection.line_height_input = "1.7";
  EXPECT_EQ(subpopup_body(app, "text-lh")->input, "1.7");
  EXPECT_EQ(subpopup_body(app, "stroke"), std::nullopt);
}

TEST(SubpopupsTest, PopupsOpenUnderTheBarAtTheirButton) {
  // The button's offset moves the popup sideways, 100 + 32 = 132, and the top lies 44 below the
  // bar's 50, at 94.
  EXPECT_EQ(subpopup_origin(100, 50, 32), (Origin{132, 94}));
}

}  // namespace
}  // namespace varkel_shell::subpopups
