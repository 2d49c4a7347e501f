// A kind that only the tests know, added by its folder and its one registration: the board
// offers its tool, answers its click action, lets the select tool press its hit area and asks
// it what an uploaded file becomes.
#include <gtest/gtest.h>

#include <varkel_board/bundle_registry.hpp>
#include <varkel_board/load.hpp>

#include "stamp/stamp.hpp"

namespace varkel_board {
namespace {

using varkel_base::json::Json;
using varkel_core::ui_event::UIEvent;

struct Board {
  varkel_base::clock::ManualClock clock{0.0};
  std::unique_ptr<load::RenderHost> host;
  std::vector<UIEvent> events;

  Board() {
    auto bundles = bundle_registry::build_bundle_registry();
    stamp::register_into(bundles, varkel_editor::plugin_bundle::BundleSet::Manifest);
    auto runtime = load::gpu_runtime(bundles, clock);
    host = load::assemble_host(std::move(bundles), std::move(runtime), clock);
    host->event_callback = [this](UIEvent event) { events.push_back(std::move(event)); };
  }
  void press(float x, float y) {
    varkel_core::input::Pointer pointer;
    pointer.x = x, pointer.y = y, pointer.kind = varkel_core::input::PointerKind::Down, pointer.buttons = 1;
    host->input(pointer);
    pointer.kind = varkel_core::input::PointerKind::Up, pointer.buttons = 0;
    host->input(pointer);
    host->flush_ui_events();
  }
  const UIEvent* raised(std::string_view name) const {
    for (const UIEvent& event : events) {
      if (event.name == name) return &event;
    }
    return nullptr;
  }
};

TEST(NewKind, ItsToolIsOfferedAndTakesThePress) {
  Board b;
  ASSERT_NE(b.host->tools.get(stamp::kTool), nullptr);
  EXPECT_EQ(b.host->tools.get(stamp::kTool)->shortcut(), "KeyZ");
  b.host->set_tool(stamp::kTool, Json::object());
  b.press(300, 200);
  EXPECT_NE(b.raised(stamp::kStamped), nullptr);
}

// The select tool asks the kind's hit area before it picks an element; the action the press
// raises is answered as the board session answers every raised action.
TEST(NewKind, ItsHitAreaRaisesItsClickActionAndItsAnswerCarriesItOut) {
  Board b;
  b.press(300, 200);
  EXPECT_EQ(b.raised(stamp::kCount), nullptr) << "outside the corner square";
  b.press(10, 10);
  const UIEvent* pressed = b.raised(stamp::kCount);
  ASSERT_NE(pressed, nullptr);
  ASSERT_TRUE(b.host->click_answers.answer(*b.host, pressed->name, pressed->payload.value_or(Json())).has_value());
  ASSERT_TRUE(b.host->click_answers.answer(*b.host, stamp::kCount, Json{{"by", 3}}).has_value());
  ASSERT_NE(b.host->world.resource<stamp::Tally>(), nullptr);
  EXPECT_EQ(b.host->world.resource<stamp::Tally>()->count, 5);
  const auto refused = b.host->click_answers.answer(*b.host, stamp::kCount, Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, varkel_editor::host::click_answers::AnswerError::Kind::NoTarget);
  EXPECT_EQ(b.host->world.resource<stamp::Tally>()->count, 5);
}

TEST(NewKind, ItsUploadsBecomeItsRecords) {
  Board b;
  const auto placed = b.host->descriptors.uploads().placed_record(stamp::kTool);
  ASSERT_NE(placed, nullptr);
  const Json answer = Json::object();
  EXPECT_EQ(placed({answer, "http://h", {4.0f, 5.0f}}), (Json{{"x", 4.0}, {"y", 5.0}}));
  EXPECT_EQ(b.host->descriptors.uploads().placed_record("sticker"), nullptr);
}

TEST(NewKind, ItsFilesAreChosenAndSentAsItSays) {
  Board b;
  const auto* upload = b.host->descriptors.uploads().upload_kind(stamp::kTool);
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->dialog_title, "Choose a stamp");
  EXPECT_EQ(upload->extensions, std::vector<std::string_view>{"stamp"});
  EXPECT_EQ(varkel_core::upload_handling::content_type(*upload, "a/b.STAMP"), "application/x-stamp");
  EXPECT_EQ(varkel_core::upload_handling::content_type(*upload, "b.txt"), "application/octet-stream");
  EXPECT_EQ(varkel_core::upload_handling::content_type(*upload, "stamp"), "application/octet-stream");
  EXPECT_EQ(b.host->descriptors.uploads().upload_kind("sticker"), nullptr);
}

}  // namespace
}  // namespace varkel_board
