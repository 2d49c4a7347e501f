// Text boxes laid out by the text plugin and drawn by a loaded board, against stored
// references: rich text with every mark and both lists, the nine alignments of a fixed box,
// an ellipsis, a clipped and scrolled box and a turned one, and the bars privacy mode puts
// in place of another user's text.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_text/components.hpp>

#include "board_gpu.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;
using varkel_plugin_text::components::TextBoxContent;

// A "text.content" record at (x, y) with the given settings and stored blocks.
Json text_record(double x, double y, Json settings, Json blocks) {
  Json record = std::move(settings);
  record["type"] = "text.content";
  record["x"] = x;
  record["y"] = y;
  record["blocks"] = std::move(blocks);
  return record;
}

Json paragraph(Json spans) { return {{"type", "paragraph"}, {"spans", std::move(spans)}}; }

Json list(const char* type, Json items) { return {{"type", type}, {"items", std::move(items)}}; }

Json item(Json spans, int indent = 0) {
  Json out{{"spans", std::move(spans)}};
  if (indent != 0) out["indentLevel"] = indent;
  return out;
}

Json span(const char* text, Json style = Json::object()) {
  style["text"] = text;
  return style;
}

Json boxes_board(const std::vector<Json>& records) {
  Json entities = Json::array();
  std::uint64_t id = (1ull << 32) + 1;
  for (const Json& record : records) entities.push_back({{"id", id++}, {"components", Json::array({record})}});
  return {{"entities", std::move(entities)}};
}

// The box whose text starts with `prefix`.
TextBoxContent& box_starting(load::RenderHost& host, const std::string& prefix,
                             varkel_core::entity::EntityId* entity = nullptr) {
  TextBoxContent* found = nullptr;
  host.world.each<TextBoxContent>([&](varkel_core::entity::EntityId e, const TextBoxContent& box) {
    if (box.content.to_plain_text().starts_with(prefix)) {
      found = host.world.get_mut<TextBoxContent>(e);
      if (entity != nullptr) *entity = e;
    }
  });
  EXPECT_NE(found, nullptr) << prefix;
  return *found;
}

::testing::AssertionResult drawn_as(const Json& board, std::uint32_t width, std::uint32_t height, const char* reference,
                                    const std::function<void(load::RenderHost&)>& adjust = [](load::RenderHost&) {}) {
  const auto texels = gpu_testing::draw_board(varkel_renderer::gpu::Backend::WebGPU, board, width, height, adjust);
  return varkel_gpu::harness::matches_reference({texels.width, texels.height, texels.bytes},
                                                varkel_base::testing::source_path("board/tests/references") / reference);
}

// Every mark on one paragraph, ending in two emoji over a background, and sizes 16 and 32
// (an emoji of 32 among them) sharing the larger one's baseline on the next, over the box's
// fill; a bullet and a numbered list with a nested item each (the level
// indents neither the item nor its number).
TEST(BoardTextBoxGpu, MarksColoursAndLists) {
  const Json rich = paragraph(Json::array(
      {span("Plain "), span("bold ", {{"bold", true}}), span("italic ", {{"italic", true}}),
       span("under", {{"underline", true}}), span(" "), span("struck", {{"strikethrough", true}}), span(" "),
       span("wrnog", {{"error", true}}), span(" "), span("red", {{"color", "#C03030"}}), span(" "),
       span("marked", {{"bgColor", "#F0D060"}}), span(" words "), span("\U0001F642\U0001F44D", {{"bgColor", "#C8E0F0"}}),
       span(".")}));
  const Json sizes = paragraph(Json::array({span("Sizes 16 and "), span("32", {{"fontSize", 32}, {"color", "#2050A0"}}),
                                            span(" \u2764\uFE0F", {{"fontSize", 32}}),
                                            span(" on the larger one's baseline")}));
  const Json board = boxes_board({
      text_record(10, 10, {{"width", 460}, {"fontSize", 16}, {"fillColor", "#EEF2E4"}}, Json::array({rich, sizes})),
      text_record(10, 130, {{"width", 220}, {"fontSize", 16}},
                  Json::array({list("bulletList", Json::array({item(Json::array({span("Bullet one")})),
                                                                item(Json::array({span("Nested bullet")}), 1),
                                                                item(Json::array({span("Bullet three")}))}))})),
      text_record(250, 130, {{"width", 220}, {"fontSize", 16}},
                  Json::array({list("numberedList",
                                    Json::array({item(Json::array({span("First")})),
                                                 item(Json::array({span("Second", {{"underline", true}})})),
                                                 item(Json::array({span("Nested")}), 1),
                                                 item(Json::array({span("Third", {{"bgColor", "#C8E0F0"}})}))}))})),
  });
  EXPECT_TRUE(drawn_as(board, 480, 260, "text_box_marks.png"));
}

// Left, centre and right across, top, centre and bottom down: each fixed box's two lines
// sit in its own corner, edge midpoint or centre of the fill.
TEST(BoardTextBoxGpu, NineAlignments) {
  const char* across[] = {"left", "center", "right"};
  const char* down[] = {"top", "center", "bottom"};
  std::vector<Json> records;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const std::string text = std::string(across[col]) + "\n" + down[row];
      records.push_back(text_record(6 + col * 158, 6 + row * 98,
                                    {{"width", 150}, {"height", 90}, {"fontSize", 16}, {"fillColor", "#E4ECF4"},
                                     {"alignment", across[col]}, {"verticalAlign", down[row]}},
                                    Json::array({paragraph(Json::array({span(text.c_str())}))})));
    }
  }
  EXPECT_TRUE(drawn_as(boxes_board(records), 480, 300, "text_box_alignments.png"));
}

// One line cut with "..." between characters, its background cut with it; a box of eight
// lines clipped to its height and scrolled to its end; a box whose text is turned 30
// degrees about its centre.
TEST(BoardTextBoxGpu, EllipsisScrollAndTurn) {
  const Json board = boxes_board({
      text_record(10, 10, {{"width", 200}, {"fontSize", 16}, {"fillColor", "#F0ECE0"}},
                  Json::array({paragraph(Json::array(
                      {span("A single line "), span("far too long to fit", {{"bgColor", "#F0D060"}})}))})),
      text_record(10, 70, {{"width", 200}, {"height", 90}, {"fontSize", 16}, {"fillColor", "#E4ECF4"}},
                  Json::array({paragraph(Json::array(
                      {span("Line one\nLine two\nLine three\nLine four\nLine five\nLine six\nLine seven\nLine eight")}))})),
      text_record(280, 40, {{"width", 160}, {"height", 160}, {"fontSize", 18}, {"fillColor", "#F4E4EC"},
                            {"textRotation", std::numbers::pi / 6.0}},
                  Json::array({paragraph(Json::array({span("Turned thirty degrees about the centre")}))})),
  });
  const auto adjust = [](load::RenderHost& host) {
    box_starting(host, "A single").singleLine = true;
    TextBoxContent& scrolled = box_starting(host, "Line one");
    scrolled.overflowClip = true;
    scrolled.scrollOffset = 1000.0f;  // held at the last whole line
  };
  EXPECT_TRUE(drawn_as(board, 480, 240, "text_box_overflow.png", adjust));
}

// Privacy mode for viewer "u2": the box of "u1" shows one bar a line (none for the empty
// line), the viewer's own box and a box of no owner show their text.
TEST(BoardTextBoxGpu, PrivacyBars) {
  const Json board = boxes_board({
      text_record(10, 10, {{"width", 220}, {"fontSize", 16}, {"fillColor", "#F0ECE0"}},
                  Json::array({paragraph(Json::array({span("Someone else wrote this long first line\n\nand a short one")}))})),
      text_record(250, 10, {{"width", 220}, {"fontSize", 16}},
                  Json::array({paragraph(Json::array({span("Mine to read")}))})),
      text_record(250, 80, {{"width", 220}, {"fontSize", 16}},
                  Json::array({paragraph(Json::array({span("Nobody's to hide")}))})),
  });
  const auto adjust = [](load::RenderHost& host) {
    varkel_core::entity::EntityId other{}, mine{};
    (void)box_starting(host, "Someone", &other);
    (void)box_starting(host, "Mine", &mine);
    ASSERT_TRUE(host.world.insert(other, varkel_core::ui_event::EntityOwner{"u1"}));
    ASSERT_TRUE(host.world.insert(mine, varkel_core::ui_event::EntityOwner{"u2"}));
    host.world.insert_resource(varkel_core::components::runtime_resources::PrivacyMode{"u2", true});
  };
  EXPECT_TRUE(drawn_as(board, 480, 140, "text_box_privacy.png", adjust));
}

}  // namespace
}  // namespace varkel_board
