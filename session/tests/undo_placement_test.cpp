// Undoing a move on a board two users share, against the local service: whatever the kind,
// and whether the element moved alone or on a frame, the undo puts it back where it stood
// before the move, in the world of the user who undid it and in the other user's, and the
// redo moves it again.
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_session/board_api.hpp>

#include "service_user.hpp"

namespace undo_placement_tests {

namespace fs = std::filesystem;
namespace world_command = varkel_core::world_command;
using session_tests::ServiceUser;
using varkel_base::json::Json;
using varkel_core::Vec2;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;

constexpr const char* kBoard = "b-sketches";

// An element of each kind that its own record places (the record a tool of the kind writes).
struct Kind {
  const char* name;
  const char* record;
};
const Kind kKinds[] = {
    {"sticker", R"({"type": "sticker", "x": 50.0, "y": 56.25, "width": 100.0, "height": 112.5, "color": "#FFF7AE"})"},
    {"text", R"({"type": "text.content", "x": 100.0, "y": 50.0, "width": 200.0, "fontSize": 16.0,
                 "blocks": [{"type": "paragraph", "spans": [{"text": "hi"}]}]})"},
    {"image", R"({"type": "image.source", "x": 300.0, "y": 200.0, "width": 200.0, "height": 100.0,
                  "url": "/assets/img/a.png", "filename": "", "object_key": ""})"},
    {"video", R"({"type": "video.source", "x": 0.0, "y": 0.0, "width": 320.0, "height": 180.0, "duration": 75.9,
                  "url": "/assets/v/clip.mp4", "filename": "", "object_key": "", "poster_url": "", "poster_object_key": ""})"},
    {"audio", R"({"type": "audio.source", "x": 0.0, "y": 0.0, "width": 300.0, "height": 102.0, "duration": 200.0,
                  "url": "/assets/a/track.mp3", "filename": "", "object_key": ""})"},
    {"file", R"({"type": "file", "x": 300.0, "y": 200.0, "width": 120.0, "height": 140.0, "fileName": "Q3 report.xlsx",
                 "label": "XLSX", "sizeBytes": 20480, "url": "", "object_key": ""})"},
    {"embed", R"({"type": "iframe.source", "x": 300.0, "y": 200.0, "width": 480.0, "height": 340.0, "kind": "video",
                  "url": "https://video.example/v/1", "embed_url": "https://video.example/v/1", "title": "Demo"})"},
    {"icon", R"({"type": "svg.icon", "x": 100.0, "y": 100.0, "width": 48.0, "height": 48.0, "icon": "star",
                 "atlas": "/assets/svg/icons.atlas"})"},
    {"pen", R"({"type": "pen.element.geometry", "color": [1.0, 0.0, 0.0, 1.0], "points": [[100.0, 100.0], [200.0, 100.0]],
                "position": [0.0, 0.0], "rotation": 0.0, "scale": [1.0, 1.0], "thickness": 4.0})"},
    {"highlighter", R"({"type": "highlighter.element.geometry", "color": [1.0, 0.92, 0.23, 0.4],
                        "points": [[100.0, 500.0], [120.0, 508.0], [140.0, 500.0]], "thickness": 20.0})"},
    {"freehand", R"({"type": "freedraw.stroke", "color": [0.0, 0.0, 1.0, 1.0],
                     "points": [[290.0, 90.0], [310.0, 90.0], [310.0, 110.0], [290.0, 110.0]]})"},
    {"frame", R"({"type": "frame", "x": 500.0, "y": 150.0, "width": 400.0, "height": 300.0, "title": "Frame 1"})"},
    {"flip card", R"({"type": "flip-card", "x": 512.0, "y": 384.0, "width": 300.0, "height": 420.0, "activeSide": "front",
                      "front": {"backgroundColor": "#F1F8D4", "blocks": [{"type": "paragraph", "spans": [{"text": ""}]}]},
                      "back": {"backgroundColor": "#E8E1FF", "blocks": [{"type": "paragraph", "spans": [{"text": ""}]}]}})"},
    {"task card", R"({"type": "task-card", "x": 512.0, "y": 384.0, "width": 340.0, "height": 43.5, "title": "",
                      "color": "#4C6FFF", "tags": [], "tagIds": []})"},
    {"mind map", R"({"type": "mindmap.node", "x": 0.0, "y": 0.0, "width": 60.0, "height": 42.0, "title": "",
                     "order": 0, "direction": "horizontal", "shape": "rounded"})"},
    {"PDF page", R"({"type": "pdf.page", "x": 300.0, "y": 200.0, "width": 595.5, "height": 842.25, "pageIndex": 0,
                     "pageCount": 1, "svgUrl": "/pdf/d/0.svg", "docId": "", "urlTemplate": "", "sourceName": "",
                     "sourceObjectKey": ""})"},
    {"animation", R"({"type": "animation", "x": 150.0, "y": 50.0, "size": 300.0, "filePath": "cat.json"})"},
};

class UndoPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    anna.open(kBoard);
    boris.open(kBoard);
  }
  varkel_session::board_load::BoardHost& board(ServiceUser& user) { return *user.boards.find(kBoard); }
  // Where the element stands in the user's world; none while nothing places it.
  std::optional<Vec2> placed(ServiceUser& user, std::uint64_t id) {
    auto& world = board(user).host->world;
    const auto entity = world.lookup_synced({id});
    const auto* transform = entity ? world.get<Transform>(*entity) : nullptr;
    return transform != nullptr ? std::optional(transform->position) : std::nullopt;
  }
  // Steps both boards until every element stands where it should in both worlds, for at most
  // a minute; false when they never did.
  bool both_show(const std::vector<std::pair<std::uint64_t, Vec2>>& expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto shown = [&] {
      for (const auto& [id, at] : expected) {
        if (placed(anna, id) != at || placed(boris, id) != at) return false;
      }
      return true;
    };
    while (!shown()) {
      if (std::chrono::steady_clock::now() > until) return false;
      anna.step();
      boris.step();
      std::this_thread::yield();
    }
    return true;
  }
  // An element made by Anna from its record, with its synced id.
  std::uint64_t add(std::uint32_t index, const Json& record) {
    const EntityId entity = *EntityId::from_bits((std::uint64_t{1} << 32) | (7000 + index));
    auto& host = *board(anna).host;
    world_command::WorldCommand spawn;
    spawn.value = world_command::Spawn{entity, {record}};
    host.apply_world_commands(std::span(&spawn, 1));
    host.flush_ui_events();
    host.world.bind_synced(entity, {entity.to_bits()});
    EXPECT_TRUE(anna.step());
    return entity.to_bits();
  }
  // As the select tool commits a move: the new placements, in one commit.
  void move(const std::vector<std::uint64_t>& ids, float dx) {
    auto& host = *board(anna).host;
    std::vector<world_command::WorldCommand> commands;
    for (const std::uint64_t id : ids) {
      const EntityId entity = *host.world.lookup_synced({id});
      const Transform now = *host.world.get<Transform>(entity);
      commands.emplace_back().value = world_command::SetComponent{
          entity, Json{{"type", "transform"},
                       {"position", {now.position.x + dx, now.position.y}},
                       {"rotation", now.rotation},
                       {"scale", {now.scale.x, now.scale.y}}}};
    }
    host.apply_world_commands(commands);
    host.flush_ui_events();
    ASSERT_TRUE(anna.step());
  }
  // The move, undone and redone: where each element stood before, and after the move.
  void move_undo_redo(const std::vector<std::uint64_t>& ids, const std::function<void()>& make_move,
                      const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<std::pair<std::uint64_t, Vec2>> before;
    for (const std::uint64_t id : ids) {
      const auto at = placed(anna, id);
      ASSERT_TRUE(at.has_value());
      before.emplace_back(id, *at);
    }
    ASSERT_TRUE(both_show(before));
    make_move();
    // Every element went as far as the first (a drag goes as far as the view's zoom makes it).
    const auto moved = placed(anna, ids.front());
    ASSERT_TRUE(moved.has_value());
    const Vec2 by{moved->x - before.front().second.x, moved->y - before.front().second.y};
    ASSERT_GT(by.x, 0.0f);
    std::vector<std::pair<std::uint64_t, Vec2>> after;
    for (const auto& [id, at] : before) after.emplace_back(id, Vec2{at.x + by.x, at.y + by.y});
    ASSERT_TRUE(both_show(after)) << "moved";
    varkel_session::board_api::undo(anna.boards);
    EXPECT_TRUE(both_show(before)) << "undone";
    varkel_session::board_api::redo(anna.boards);
    EXPECT_TRUE(both_show(after)) << "redone";
  }

  varkel_client::testing::Service service;
  fs::path root = fs::temp_directory_path() / ("varkel-undo-placement-" + std::to_string(::getpid()));
  varkel_base::testing::RemovedAtEnd removed{root};
  ServiceUser anna{service, "anna@example.test", "anna-dev-password", "u-anna", root / "a"};
  ServiceUser boris{service, "boris@example.test", "boris-dev-password", "u-boris", root / "b"};
};

TEST_F(UndoPlacement, EveryKindPlacedByItsOwnRecordGoesBackWhereItStood) {
  std::uint32_t index = 0;
  for (const Kind& kind : kKinds) {
    const std::uint64_t id = add(index++, varkel_base::json::parse(kind.record).value());
    move_undo_redo({id}, [&] { move({id}, 120.0f); }, kind.name);
  }
}

// A frame moved with what lies on it, in one commit, as the select tool drags it.
TEST_F(UndoPlacement, AFramesMembersGoBackWithIt) {
  const auto frame = add(100, Json{{"type", "frame"}, {"x", 500.0}, {"y", 150.0}, {"width", 400.0},
                                   {"height", 300.0}, {"title", "Frame 1"}});
  std::vector<std::uint64_t> ids{frame};
  const char* members[] = {"sticker", "text", "image", "icon"};
  std::uint32_t index = 101;
  for (const char* name : members) {
    Json record = varkel_base::json::parse(std::ranges::find(kKinds, std::string_view(name), &Kind::name)->record).value();
    record["x"] = 420.0 + 60.0 * (index - 101);
    record["y"] = 120.0 + 40.0 * (index - 101);
    record["width"] = 40.0;
    record["height"] = 30.0;
    ids.push_back(add(index++, record));
  }
  move_undo_redo(ids, [&] { move(ids, 120.0f); }, "frame");
}

}  // namespace undo_placement_tests
