// The selection model read from the board's selection record: which items, which sections
// apply, and every section's values with their defaults and bounds.
#include <gtest/gtest.h>

#include <varkel_shell/selection.hpp>

namespace varkel_shell {
namespace {

using varkel_base::json::Json;
using varkel_base::json::parse;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Two full corners, the least a record needs besides its items; one test removes a number from
// them.
Json bounds() { return Json{{"min", {{"x", 100}, {"y", 100}}}, {"max", {{"x", 300}, {"y", 200}}}}; }

SelectionState of(Json items) {
  const Json record{{"selection", std::move(items)}, {"screen_bounds", bounds()}};
  auto state = SelectionState::from_payload(&record);
  // An ASSERT cannot be used in a function that returns a value, so a failure is noted here and
  // the empty selection below lets the test go on.
  EXPECT_TRUE(state) << record.dump();
  return state.value_or(SelectionState{});
}

// One item of the type with its ui.
SelectionState one(std::string_view type, Json ui = nullptr) {
  // Without a ui argument the item's ui is JSON null, so the section readers give their defaults.
  return of(Json::array({Json{{"id", 1}, {"entity_type", type}, {"ui", std::move(ui)}}}));
}

TEST(SelectionTest, RecordsWithoutItemsOrFullBoundsGiveNoSelection) {
  const Json item{{"id", 3}, {"entity_type", "shape"}};
  Json no_bounds{{"selection", Json::array({item})}};
  Json three_numbers{{"selection", Json::array({item})}, {"screen_bounds", bounds()}};
  // One missing number out of four is enough to reject the record.
  three_numbers["screen_bounds"]["max"].erase("y");
  const Json empty{{"selection", Json::array()}, {"screen_bounds", bounds()}};
  for (const auto& record : {no_bounds, three_numbers, empty})
    EXPECT_FALSE(SelectionState::from_payload(&record)) << record.dump();

  const auto items = of(Json::array({Json{{"entity_type", "text"}}, Json{{"id", 4}, {"locked", "true"}}}));
  // An item without an id is kept and reads as 0. Only a real boolean locks an item, so the string
  // "true" does not.
  EXPECT_EQ(items.ids(), (std::vector<std::uint64_t>{0, 4}));
  EXPECT_FALSE(items.items[1].locked);
}

TEST(SelectionTest, PredicatesFollowTypesCapabilitiesAndCount) {
  // The text section needs every item to be text or a table cell; one shape among them hides it.
  const auto text_and_cell = of(Json::array({Json{{"entity_type", "text"}}, Json{{"entity_type", "table-cell"}}}));
  EXPECT_TRUE(text_and_cell.shows_text());
  const auto text_and_shape = of(Json::array({Json{{"entity_type", "text"}}, Json{{"entity_type", "shape"}}}));
  EXPECT_FALSE(text_and_shape.shows_text());
  EXPECT_TRUE(text_and_shape.has_type("shape"));
  // A type is not a capability: the shape lists none, so this is false although has_type finds it.
  EXPECT_FALSE(text_and_shape.has_cap("shape"));

  EXPECT_TRUE(one("frame").shows_shape());
  // The capability alone is enough for an unknown type, and the 7 in the list is skipped without
  // spoiling the rest.
  EXPECT_TRUE(of(Json::array({Json{{"entity_type", "x"}, {"capabilities", {"frame", 7}}}})).shows_shape());
  EXPECT_FALSE(one("group").shows_shape());
  EXPECT_TRUE(of(Json::array({Json{{"capabilities", {"layout"}}}})).shows_layout());

  // Two items of the right kind are still two.
  const Json linked{{"link", {{"url", "https://a"}}}};
  for (const char* type : {"shape", "layout", "pdf", "line"}) {
    // The first item carries the link, so code that looked only at the first one would wrongly
    // find it.
    const auto two = of(Json::array({Json{{"entity_type", type}, {"ui", linked}}, Json{{"entity_type", type}}}));
    EXPECT_FALSE(two.shows_shape() || two.shows_layout()) << type;
    EXPECT_FALSE(two.current_link()) << type;
    EXPECT_FALSE(two.media_kind()) << type;
    EXPECT_FALSE(two.draw_kind()) << type;
  }
  EXPECT_EQ(one("shape", linked).current_link(), "https://a");
  EXPECT_FALSE(one("shape", Json{{"link", {{"url", 5}}}}).current_link());
  EXPECT_EQ(one("video").media_kind(), "video");
  EXPECT_FALSE(one("sticker").media_kind());
  // The second name is the record the values are read from. It differs from the type for a pen
  // only; a line uses one name for both.
  EXPECT_EQ(one("pen").draw_kind(), (DrawKind{"pen", "pen-element"}));
  EXPECT_EQ(one("line").draw_kind(), (DrawKind{"line", "line"}));
}

TEST(SelectionTest, NumbersAreRoundedSaturatedAndClampedOnlyWhenPresent) {
  const auto shape = [](Json width) { return one("shape", Json{{"shape", {{"strokeWidth", std::move(width)}}}}).shape_ui(); };
  // A present number is held between 1 and 20, so 0 gives 1 and 50 gives 20. The string "7" is not
  // a number and leaves the default of 2.
  EXPECT_EQ(shape(0).stroke_width, 1);
  EXPECT_EQ(shape(50).stroke_width, 20);
  EXPECT_EQ(shape("7").stroke_width, 2);
  EXPECT_EQ(one("shape").shape_ui(), ShapeUi{});

  const auto opacity = [](Json value) {
    return one("highlighter", Json{{"highlighter", {{"opacity", std::move(value)}}}}).draw_ui("highlighter").opacity;
  };
  // The record holds a fraction and the model a whole percentage: 0.333 becomes 33, 1.7 is cut to
  // 100 and -0.2 raised to 0. Null counts as absent and gives the default of 40.
  EXPECT_EQ(opacity(0.333), 33);
  EXPECT_EQ(opacity(1.7), 100);
  EXPECT_EQ(opacity(-0.2), 0);
  EXPECT_EQ(opacity(nullptr), 40);
  // The default thickness depends on the tool, 20 for a highlighter and 3 for a pen, and a present
  // 0 is raised to 1.
  EXPECT_EQ(one("highlighter").draw_ui("highlighter").thickness, 20);
  EXPECT_EQ(one("pen").draw_ui("pen-element").thickness, 3);
  EXPECT_EQ(one("pen", Json{{"pen-element", {{"thickness", 0}}}}).draw_ui("pen-element").thickness, 1);

  const auto font = [](Json size) { return one("text", Json{{"text", {{"fontSize", std::move(size)}}}}).text_ui().font_size; };
  // Halves round away from zero, so 15.5 gives 16 and -15.5 gives -16. A number too large for 32
  // bits stops at the largest one that fits.
  EXPECT_EQ(font(15.5), 16);
  EXPECT_EQ(font(-15.5), -16);
  EXPECT_EQ(font(1e12), 2147483647);
  EXPECT_FLOAT_EQ(one("text", Json{{"text", Json::object()}}).text_ui().line_height, 1.2F);
}

TEST(SelectionTest, StringsAndFlagsReadTheirOwnTypesOnly) {
  const auto text = one("text", parse(R"({"text":{"fontId":"","bold":"true","italic":true,"color":7}})").value()).text_ui();
  EXPECT_EQ(text.font_id, "");
  EXPECT_FALSE(text.bold);
  EXPECT_TRUE(text.italic);
  EXPECT_EQ(text.color, "#333333");

  const auto mindmap = one("mindmap-node", parse(R"({"mindmap":{"auto":0,"branchColor":"","isRoot":true}})").value()).mindmap_ui();
  // The 0 is not a boolean, so the default of true stays; only a real false, as below, turns it
  // off.
  EXPECT_TRUE(mindmap.auto_layout);
  EXPECT_EQ(mindmap.branch_color, "#7C5CFF");
  EXPECT_TRUE(mindmap.is_root);
  EXPECT_FALSE(one("mindmap-node", parse(R"({"mindmap":{"auto":false}})").value()).mindmap_ui().auto_layout);

  const auto card = one("task-card", parse(R"({"color":"","status":"s1","tags":[{"id":"t","label":"L"},
      {"id":"u","label":"M","color":"#111111"},{"id":5,"label":"bad"},"x"]})").value()).task_card_ui();
  EXPECT_EQ(card.color, "#4C6FFF");
  EXPECT_EQ(card.status, "s1");
  // A tag without a colour gets the default one. The tag whose id is a number and the bare string
  // are dropped, and the good tags keep their order.
  EXPECT_EQ(card.tags, (std::vector<TcTag>{{"t", "L", "#64748B"}, {"u", "M", "#111111"}}));
}

TEST(SelectionTest, LayoutSortKeysFallBackToTheTwoDefaults) {
  const Pairs defaults{{"manual", "Manual"}, {"added_to_layout", "Added To Layout"}};
  // Entries without a usable key, a value that is no list and an empty list all lead to the same
  // two defaults.
  for (const char* keys : {R"([{"label":"x"},{"key":""}])", R"("name")", "[]"}) {
    const auto ui = one("layout", Json{{"layout", {{"availableSortKeys", parse(keys).value()}}}}).layout_ui();
    EXPECT_EQ(ui.sort_keys, defaults) << keys;
  }
  const auto ui = one("layout", parse(R"({"layout":{"sort":{"key":"name","direction":"desc"},
      "availableSortKeys":[{"key":"name"},{"key":"date","label":"Date"}]}})").value()).layout_ui();
  // A key without a label is shown under its own name.
  EXPECT_EQ(ui.sort_keys, (Pairs{{"name", "name"}, {"date", "Date"}}));
  EXPECT_EQ(ui.sort_key, "name");
  EXPECT_EQ(ui.sort_dir, "desc");
  EXPECT_EQ(one("layout").layout_ui().sort_key, "manual");
}

TEST(SelectionTest, MediaNamesPagesAndFlipCardsReadTheElementsOwnRecord) {
  EXPECT_EQ(one("pdf").media_info("pdf").page_count, 1);
  EXPECT_EQ(one("pdf", Json{{"pdf", {{"pageCount", 0}}}}).media_info("pdf").page_count, 1);
  const auto pdf = one("pdf", Json{{"pdf", {{"pageCount", 3.9}, {"pageIndex", 1.9}, {"sourceName", ""}}}}).media_info("pdf");
  // Pages are cut to whole numbers, not rounded as sizes are: 3.9 gives 3 and 1.9 gives 1. The
  // count never falls below 1.
  EXPECT_EQ(pdf.page_count, 3);
  EXPECT_EQ(pdf.page_index, 1);
  EXPECT_EQ(pdf.name, "document.pdf");
  // The fallback name depends on the kind: a PDF and an image have one, a file stays unnamed.
  EXPECT_EQ(one("image").media_info("image").name, "image");
  EXPECT_EQ(one("file").media_info("file").name, "");
  // With no record of its own in the ui, the video's name is read from the top level.
  EXPECT_EQ(one("video", Json{{"filename", "a.mp4"}, {"url", "u"}}).media_info("video").name, "a.mp4");

  // The card's plugin sends its values at the top of its record.
  const auto card = one("flip-card", parse(R"({"orientation":"horizontal","imageMode":"cover","image":{"src":"x"}})").value());
  EXPECT_EQ(card.flip_card_ui(), (FlipCardUi{"horizontal", "cover", true}));
  // A null imageMode counts as absent, so the mode inside the image record is used.
  const auto from_image = one("flip-card", parse(R"({"imageMode":null,"image":{"mode":"cover"}})").value());
  EXPECT_EQ(from_image.flip_card_ui().image_mode, "cover");
  EXPECT_EQ(one("flip-card", parse(R"({"image":null})").value()).flip_card_ui(), FlipCardUi{});
}

}  // namespace
}  // namespace varkel_shell
