// The selection toolbar: which controls a selection gets, in order, what they send, the bar's
// width, and where the bar and what opens below it are placed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <varkel_shell/app.hpp>
#include <varkel_shell/toolbar.hpp>

namespace varkel_shell {
namespace {

using varkel_base::json::Json;
using varkel_base::json::parse;
using Lines = std::vector<std::string>;

// Puts one selection on a loaded board and builds its toolbar anew on each call, so a test can
// change the app or the view between two calls and compare.
struct Bar {
  App app;
  BoardView view;

  // Takes the items as JSON text and reads them through from_payload, as a tick does. The board is
  // loaded and the viewport set from the start, so a test only has to switch off what it is about.
  explicit Bar(const char* items) {
    view.loaded = true;
    view.viewport = {800, 600};
    const Json record{{"selection", parse(items).value()},
                      {"screen_bounds", {{"min", {{"x", 100}, {"y", 100}}}, {"max", {{"x", 300}, {"y", 200}}}}}};
    app.selection.current = SelectionState::from_payload(&record);
    EXPECT_TRUE(app.selection.current) << items;
  }

  // Passes a null pointer when nothing is selected. The menu, the size text and the view are taken
  // as they are now, not as they were when the Bar was made.
  [[nodiscard]] std::vector<ToolbarItem> items() const {
    ToolbarInputs inputs;
    inputs.subpopup = app.selection.menu;
    inputs.size_input = app.selection.size_input;
    inputs.view = view;
    return build_toolbar(app.selection.current ? &*app.selection.current : nullptr, inputs);
  }

  // One line per item: its icon or label, "|" for a separator, then what it sends.
  [[nodiscard]] Lines lines() const {
    Lines out;
    for (const auto& item : items()) {
      // The icon wins over the label when an item has one, so an item shown by its icon appears
      // under the icon's name.
      std::string line = item.control == ToolbarControl::Separator ? "|"
                         : item.icon                        ? std::string(icon_name(*item.icon))
                                                            : item.label;
      // The star marks an active item, such as the button whose menu is open.
      if (item.active) line += "*";
      // An item without a message prints its name alone, as the size field and the separators do.
      if (item.message) {
        line += fmt::format(" {}", name(item.message->tag()));
        // The payload is printed when it is an option, a 32-bit number or a flag. For other kinds
        // only the tag's name shows.
        if (const auto* option = std::get_if<Option>(&item.message->payload())) line += fmt::format(" {}", option->value);
        if (const auto* number = std::get_if<std::int32_t>(&item.message->payload())) line += fmt::format(" {}", *number);
        if (const auto* flag = std::get_if<bool>(&item.message->payload())) line += fmt::format(" {}", *flag);
      }
      out.push_back(line);
    }
    return out;
  }
};

// Matches from the start of the line, so "link" does not find the "copy-link" button.
bool has(const Lines& lines, std::string_view prefix) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(prefix); });
}

// One locked item among several is enough. The button carries false because it sends the state the
// lock should take.
TEST(ToolbarTest, ALockedItemLeavesOnlyUnlock) {
  EXPECT_EQ(Bar(R"([{"id":1,"entity_type":"shape"},{"id":2,"entity_type":"text","locked":true}])").lines(),
            Lines{"unlock SelLock false"});
}

TEST(ToolbarTest, NoBarBeforeTheBoardIsLoadedOrWithoutSelection) {
  Bar bar(R"([{"id":1,"entity_type":"shape"}])");
  bar.view.loaded = false;
  EXPECT_TRUE(bar.items().empty());
  // Put back to true so that the second empty bar can only be due to the missing selection.
  bar.view.loaded = true;
  bar.app.selection.current.reset();
  EXPECT_TRUE(bar.items().empty());
}

TEST(ToolbarTest, TwoTextBoxesGetTextControlsAndTheMultiSelectionActions) {
  // The size steps follow the first box, with 5. The second has no style at all, and neither names
  // a font, so the label reads Roboto.
  Bar bar(R"([{"id":1,"entity_type":"text","ui":{"text":{"fontSize":5}}},{"id":2,"entity_type":"text"}])");
  // The number between the two step buttons is the text of the input field and not the size in the
  // record, so it is set here to match.
  bar.app.selection.size_input = "5";
  EXPECT_EQ(bar.lines(), (Lines{"Roboto SelMenuToggle font", "− SelSizeStep 4", "5", "+ SelSizeStep 7", "|",
                                "typeface SelMenuToggle text-deco", "align-left SelMenuToggle text-halign",
                                "valign-middle SelMenuToggle text-valign", "text-rotation SelMenuToggle text-rotation",
                                "line-spacing SelMenuToggle text-lh", "|", "text-color SelMenuToggle text-color",
                                "text-highlight SelMenuToggle text-bg", "|", "bullet-list SelTextList bulletList",
                                "number-list SelTextList numberedList", "|", "delete SelDelete", "lock SelLock true",
                                "send-to-back SelZNudge -1", "bring-to-front SelZNudge 1",
                                "align-objects SelMenuToggle align", "group SelGroup"}));
  // One text box gets its fill, and the link controls.
  const auto single = Bar(R"([{"id":1,"entity_type":"text"}])").lines();
  // These lack in the list for two boxes above: the fill and both link controls need a single
  // selected element.
  EXPECT_TRUE(has(single, "text-background SelMenuToggle text-fill"));
  EXPECT_TRUE(has(single, "copy-link") && has(single, "link SelLinkToggle"));
}

TEST(ToolbarTest, FontsOutsideTheListReadRobotoAndTheSizeStepsKeepAFloor) {
  const auto font_of = [](const char* items) { return Bar(items).items().front().label; };
  EXPECT_EQ(font_of(R"([{"entity_type":"text","ui":{"text":{"fontId":"papyrus"}}}])"), "Roboto");
  EXPECT_EQ(font_of(R"([{"entity_type":"text","ui":{"text":{"fontId":"oswald"}}}])"), "Oswald");
  // A step is 2 and the way down stops at 4. From 5 it would reach 3 and gives 4, and from 3 the
  // down button also sends 4, while up from 3 gives 5.
  for (const auto& [size, down, up] : {std::tuple{5, 4, 7}, {3, 4, 5}, {40, 38, 42}}) {
    const auto lines = Bar(fmt::format(R"([{{"entity_type":"text","ui":{{"text":{{"fontSize":{}}}}}}}])", size).c_str()).lines();
    // The size field is item 2, so the buttons on either side of it are items 1 and 3.
    EXPECT_EQ(lines[1], fmt::format("− SelSizeStep {}", down)) << size;
    EXPECT_EQ(lines[3], fmt::format("+ SelSizeStep {}", up)) << size;
  }
  // The spinner follows the font while the board waits for it.
  Bar loading(R"([{"entity_type":"text","ui":{"text":{"fontId":"inter"}}}])");
  // Only the font this element uses matters to its spinner, which comes right after the font's
  // name.
  loading.view.loading_fonts = {"inter"};
  EXPECT_EQ(loading.items()[1].control, ToolbarControl::Spinner);
}

TEST(ToolbarTest, ASingleFrameHasItsTitleSwatchesAndNoZOrder) {
  // The frame has a title colour but no title fill, so one swatch shows the colour and the other
  // reads "none". The list ends at the lock, without the two buttons that change the stacking.
  Bar bar(R"([{"id":9,"entity_type":"frame","ui":{"shape":{"titleColor":"#123456"}}}])");
  bar.app.selection.menu = "fill";
  EXPECT_EQ(bar.lines(), (Lines{"stroke SelMenuToggle stroke", "fill* SelMenuToggle fill",
                                "#123456 SelMenuToggle title-color", "none SelMenuToggle title-fill", "|",
                                "copy-link SelCopyLink", "link SelLinkToggle", "delete SelDelete",
                                "lock SelLock true"}));
}

// The board reports every plain group as of type "group", however it was made.
TEST(ToolbarTest, AGroupEndsTheBarWithUngroup) {
  // A group has no style controls of its own, so the bar starts directly with the common actions.
  EXPECT_EQ(Bar(R"([{"id":5,"entity_type":"group","group_members":[{"id":1},{"id":2}]}])").lines(),
            (Lines{"copy-link SelCopyLink", "link SelLinkToggle", "delete SelDelete", "lock SelLock true",
                   "send-to-back SelZNudge -1", "bring-to-front SelZNudge 1", "ungroup SelUngroup"}));
  // With a shape beside the group both actions are offered, as the selection can be grouped
  // further or the group in it taken apart.
  const auto beside = Bar(R"([{"id":5,"entity_type":"group"},{"id":6,"entity_type":"shape"}])").lines();
  EXPECT_EQ(Lines(beside.end() - 2, beside.end()), (Lines{"group SelGroup", "ungroup SelUngroup"}));
  // A type of null is read as no type and not as a group.
  EXPECT_FALSE(has(Bar(R"([{"id":5,"entity_type":null}])").lines(), "ungroup"));
}

TEST(ToolbarTest, MergeIsGreyedAndSilentUnlessTheCellsFillTheirRectangle) {
  Bar bar(R"([{"id":1,"entity_type":"table-cell"},{"id":2,"entity_type":"table-cell"}])");
  auto merge = bar.items().front();
  EXPECT_EQ(merge.control, ToolbarControl::Merge);
  EXPECT_FALSE(merge.enabled);
  // The button stays visible while it is disabled, and having no message it sends nothing when
  // pressed.
  EXPECT_FALSE(merge.message);
  bar.view.cells_mergeable = true;
  // The first copy does not follow the view, so the bar is built again to see the change.
  merge = bar.items().front();
  EXPECT_TRUE(merge.enabled);
  EXPECT_EQ(merge.message, Message::make<Tag::SelMergeCells>());
}

TEST(ToolbarTest, LayoutsLinesMindMapsAndMedia) {
  EXPECT_EQ(Bar(R"([{"entity_type":"layout","ui":{"layout":{"sort":{"key":"manual"}}}}])").lines().front(),
            "Sort: Manual SelMenuToggle layout-sort");
  // The button shows the label that availableSortKeys gives for the key "name". Sorting by a key
  // also brings the direction button next to it.
  const auto sorted = Bar(R"([{"entity_type":"layout","ui":{"layout":{"sort":{"key":"name","direction":"desc"},
      "availableSortKeys":[{"key":"name","label":"Name"}]}}}])").lines();
  EXPECT_EQ(Lines(sorted.begin(), sorted.begin() + 2),
            (Lines{"Sort: Name SelMenuToggle layout-sort", "Dir: Desc SelMenuToggle layout-dir"}));

  const auto line = Bar(R"([{"entity_type":"line","ui":{"line":{"arrow":"end","color":"#ff0000"}}}])").lines();
  EXPECT_EQ(Lines(line.begin(), line.begin() + 3), (Lines{"End SelMenuToggle line-arrow", "line-style SelMenuToggle line-style",
                                                          "#ff0000 SelMenuToggle line-color"}));
  EXPECT_EQ(Bar(R"([{"entity_type":"freedraw"}])").lines().front(), "style SelMenuToggle freedraw");

  // The node has no colour, so the swatch shows the default. The last three buttons send the value
  // they would switch to: auto layout is on and sends false, and the elbow connector sends curved.
  const auto root = Bar(R"([{"entity_type":"mindmap-node","ui":{"mindmap":{"isRoot":true,"connectorStyle":"elbow"}}}])").lines();
  EXPECT_EQ(Lines(root.begin(), root.begin() + 5),
            (Lines{"node-shape SelMenuToggle mm-shape", "#7C5CFF SelMenuToggle mm-color",
                   "mindmap-direction SelMindmapDirection vertical", "auto-layout* SelMindmapAuto false",
                   "connector-elbow* SelMindmapConnector curved"}));

  // Without a page count the document is taken to have one page, hence "1 / 1".
  const auto one_page = Bar(R"([{"entity_type":"pdf"}])").lines();
  EXPECT_EQ(Lines(one_page.begin(), one_page.begin() + 5),
            (Lines{"chevron-left SelPdfPage -1", "1 / 1", "chevron-right SelPdfPage 1", "download SelDownload", "|"}));
  // Two pages are enough to offer laying them out on the board.
  EXPECT_TRUE(has(Bar(R"([{"entity_type":"pdf","ui":{"pdf":{"pageCount":2}}}])").lines(), "lay-out-pages SelPdfExplode"));

  Bar video(R"([{"id":4,"entity_type":"video"}])");
  // The view lists media by id, and 4 is the video's own. That makes its button active, and the
  // message carries the same id.
  video.view.media_broadcast = {4};
  EXPECT_EQ(video.items().front().message, Message::make<Tag::MediaBroadcastToggle>(SyncedId{4}));
  EXPECT_TRUE(video.items().front().active);
  // Four controls of the card itself, a separator, and the six common ones: copy link, link,
  // delete, lock, back and forward.
  EXPECT_EQ(Bar(R"([{"entity_type":"flip-card","ui":{"image":{"src":"x"}}}])").lines().size(), 4U + 1U + 6U);
}

TEST(ToolbarTest, WidthAndAnchorsWalkTheItems) {
  Bar bar(R"([{"id":1,"entity_type":"shape"}])");
  const auto items = bar.items();
  // Stroke, fill, separator, copy link, link, delete, lock, back, forward.
  EXPECT_EQ(items.size(), 9U);
  // Eight buttons of 32, a separator of 1, eight gaps of 6 between the nine items, and 6 of
  // padding at both ends: 256 + 1 + 48 + 12 = 317.
  EXPECT_FLOAT_EQ(toolbar_width(items), 32 * 8 + 1 + 6 * 8 + 12);
  EXPECT_EQ(anchor_x(items, "stroke"), 6.0F);
  // The padding, the stroke button and one gap: 6 + 32 + 6.
  EXPECT_EQ(anchor_x(items, "fill"), 44.0F);
  // Past stroke, fill and copy link at 38 each with their gaps, and the separator at 7, which
  // makes 127.
  EXPECT_EQ(anchor_x(items, "__link"), 6.0F + 38 + 38 + 7 + 38);
  // No item has this anchor, so there is no position to give.
  EXPECT_EQ(anchor_x(items, "align"), std::nullopt);
}

TEST(ToolbarTest, PlacementKeepsTheBarInsideTheViewport) {
  // The nine items of a single shape give W = 317.
  std::vector<ToolbarItem> items(9);
  for (auto& item : items) item.width = 32;
  items[2].width = 1;
  // The last button takes the "fill" anchor so that a sub-popup opens at the far right of the bar,
  // where it has to be pushed in.
  items[8].anchor = "fill";
  items[3].anchor = "__link";
  ASSERT_FLOAT_EQ(toolbar_width(items), 317);
  const auto at = [&](float x0, float y0, float x1, float y1, Size viewport = {800, 600},
                      std::optional<std::string> open = std::nullopt) {
    SelectionState selection;
    selection.min_x = x0;
    selection.min_y = y0;
    selection.max_x = x1;
    selection.max_y = y1;
    return place_toolbar(items, selection, viewport, open);
  };
  // Centred on the selection: 200 - 317 / 2 = 41.5. The bar starts 62 above the selection's top
  // edge.
  EXPECT_EQ(at(100, 100, 300, 200).bar, (Vec2{41.5F, 38}));
  // Above would be 30 - 62 = -32, outside the viewport, so the bar goes 22 below the bottom edge
  // instead.
  EXPECT_EQ(at(100, 30, 300, 200).bar, (Vec2{41.5F, 222}));
  // Neither side has room: above gives -32 and below gives 582 of 600. The bar then stays at the
  // margin of 8 and covers the selection.
  EXPECT_EQ(at(100, 30, 300, 560).bar.y, 8);
  // A selection wider than the viewport is centred like any other, then kept inside.
  EXPECT_EQ(at(-1000, 100, 900, 200).bar.x, 8);
  // The centre is 500, so 500 - 158.5 = 341.5, which already fits and is not moved.
  EXPECT_EQ(at(-500, 100, 1500, 200).bar.x, 341.5F);
  EXPECT_EQ(at(700, 100, 790, 200).bar.x, 800 - 317 - 8);
  // Below the bar: the open sub-popup at its anchor, pushed in from the right edge.
  const auto right = at(700, 100, 790, 200, {800, 600}, "fill");
  // The bar is at 475 and the anchor 279 further, at 754. The link editor's anchor, 475 + 89 =
  // 564, is also too far right, so both end at the same limit.
  EXPECT_EQ(right.subpopup, (Vec2{560, 82}));
  EXPECT_EQ(right.link, (Vec2{560, 82}));
  EXPECT_EQ(at(100, 100, 300, 200).link, (Vec2{41.5F + 89, 82}));
  // An open menu without a button in this bar has nowhere to hang, so it gets no place.
  EXPECT_EQ(at(100, 100, 300, 200, {800, 600}, "align").subpopup, std::nullopt);
  // A viewport narrower than the bar keeps everything at the edge.
  EXPECT_EQ(at(0, 100, 50, 200, {100, 40}).bar, (Vec2{8, 8}));
}

}  // namespace
}  // namespace varkel_shell
