/*
 * Checks how other users' pointers, drags, locks and laser points are received, shown and dropped.
 * Messages enter through the host, are merged with what is stored for that user, and come out as
 * transforms in the preview, as cursor badges, or as remote_cursors and remote_locks events.
 * Remote placements are applied before a frame and taken back after it, so most tests either call
 * that pair themselves or run a whole frame. Time comes from the fixture's clock, which starts at
 * 1000 ms; expiry and send intervals are counted from there.
 */
#include <varkel_editor/host/presence.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <numbers>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_editor/host/render_host.hpp>

#include "host_fixture.hpp"

namespace varkel_editor::host::testing {
namespace presence_cases {

using varkel_core::Vec2;
using varkel_core::entity::SyncedId;
namespace runtime_resources = varkel_core::components::runtime_resources;

// A plain element whose size a dimension resize sets.
class SizingProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // The minimum corner stays and the maximum moves, so a box from (0, 0) resized to 30 by 40 ends
  // at (30, 40). Changing the box through a pointer leaves no trace in the tracker, hence the
  // explicit change mark. False tells the caller that there was no box to resize.
  bool apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const override {
    auto* box = world.get_mut<BoundingBox>(entity);
    if (!box) return false;
    box->max = Vec2{box->min.x + width, box->min.y + height};
    world.dirty.mark_component_changed<BoundingBox>(entity);
    return true;
  }
};

// An event without a payload still adds a null entry, so the size of the result equals the number
// of events with that name.
std::vector<Json> payloads_of(const std::vector<UIEvent>& events, std::string_view name) {
  std::vector<Json> out;
  for (const auto& event : events) {
    if (event.name == name) out.push_back(event.payload.value_or(Json()));
  }
  return out;
}

// An empty name leaves the key out altogether, which is how the tests send a message that carries
// no name.
Json cursor_at(float x, float y, std::string name = "") {
  Json payload{{"mode", "cursor"}, {"cursor", Json{{"x", x}, {"y", y}}}};
  if (!name.empty()) payload["display_name"] = name;
  return payload;
}

// The mode is still "cursor"; only the extra flag tells it apart from a plain pointer update.
Json drag_end_at(float x, float y) {
  Json payload = cursor_at(x, y);
  payload["drag_end"] = true;
  return payload;
}

// The entity is given by its synced id, not by the local entity id, so the receiver has to look it
// up. Rotation 0 and scale 1 leave position as the only visible change.
Json move_of(std::uint64_t wire, float x, float y) {
  return Json{{"mode", "move"},
              {"cursor", Json{{"x", x}, {"y", y}}},
              {"transforms", Json::array({Json{{"entity", wire},
                                               {"position", Json::array({x, y})},
                                               {"rotation", 0.0},
                                               {"scale", Json::array({1.0, 1.0})}}})}};
}

// A board with one 10 by 10 element stored at (5, 5) and bound to the synced id that the messages
// use. Tests that need resizing pass their own provider.
struct PresenceBoard : HostFixture {
  explicit PresenceBoard(std::shared_ptr<const varkel_core::components::bounds_provider::BoundsProvider> provider =
                             std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>())
      : HostFixture(std::move(provider)) {
    element = host->world.spawn(Element{}, BoundingBox{{0, 0}, {10, 10}}, Transform{{5, 5}});
    host->world.bind_synced(element, SyncedId{kWire});
  }
  presence::RemotePresence& presence() { return host->presence; }
  const Json& stored(const std::string& user) { return presence().remote_previews.at(user).payload; }

  static constexpr std::uint64_t kWire = 77;
  EntityId element;
};

TEST(RemotePresence, MergeRulesKeepADragAndDropWhatAPointerCannotCarry) {
  PresenceBoard b;
  b.host->apply_remote_preview("u1", move_of(PresenceBoard::kWire, 40, 50));
  // A plain pointer update during the drag is dropped.
  b.host->apply_remote_preview("u1", cursor_at(1, 2));
  EXPECT_EQ(b.stored("u1")["mode"], "move");

  // A move without transforms keeps the last ones.
  b.host->apply_remote_preview("u1", Json{{"mode", "move"}, {"cursor", Json{{"x", 41}, {"y", 51}}}});
  // The cursor of the new message differs, but the transforms are those of the first move.
  EXPECT_EQ(b.stored("u1")["transforms"], move_of(PresenceBoard::kWire, 40, 50)["transforms"]);

  // A handle drag without its edit keeps the last one.
  const Json edit{{"entity", PresenceBoard::kWire}, {"handle_id", 2}, {"position", Json::array({3, 4})}};
  b.host->apply_remote_preview("u2", Json{{"mode", "handle"}, {"handle_edit", edit}});
  b.host->apply_remote_preview("u2", Json{{"mode", "handle"}});
  EXPECT_EQ(b.stored("u2")["handle_edit"], edit);

  // "select" loses both.
  Json select = move_of(PresenceBoard::kWire, 1, 1);
  // The message does carry transforms and an edit, so their absence afterwards shows that they are
  // stripped and not merely missing.
  select["mode"] = "select";
  select["handle_edit"] = edit;
  b.host->apply_remote_preview("u1", select);
  EXPECT_FALSE(b.stored("u1").contains("transforms"));
  EXPECT_FALSE(b.stored("u1").contains("handle_edit"));

  // A drag's end is taken even as a plain pointer.
  b.host->apply_remote_preview("u3", move_of(PresenceBoard::kWire, 1, 1));
  // Without the flag this pointer update would be dropped like the one sent to u1 above, and the
  // drag would stay on screen until it expired.
  b.host->apply_remote_preview("u3", drag_end_at(1, 1));
  EXPECT_EQ(b.stored("u3")["mode"], "cursor");
}

TEST(RemotePresence, DisplayNamesFallBackToTheStoredOneThenUser) {
  PresenceBoard b;
  b.host->apply_remote_preview("u1", cursor_at(0, 0, "Ann"));
  b.host->apply_remote_preview("u1", cursor_at(5, 0, ""));
  EXPECT_EQ(b.presence().remote_previews.at("u1").display_name, "Ann");
  // This user has sent no name at all, so there is no stored one to fall back to.
  b.host->apply_remote_preview("u2", cursor_at(0, 300));
  const auto badges = b.presence().compute_remote_cursor_overlays();
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].display_name, "Ann");
  EXPECT_EQ(badges[1].display_name, "User");
}

// The limit is inclusive: a preview survives a frame at exactly its lifetime and is gone one
// millisecond later. Pointers and selections last 30 minutes, drags 5 seconds, laser pointers 1
// second.
TEST(RemotePresence, PreviewsExpireByMode) {
  struct Case {
    const char* mode;
    double alive_at;  // after the last message
    double gone_at;
  };
  for (const Case& c : {Case{"cursor", 1'800'000, 1'800'001}, Case{"select", 1'800'000, 1'800'001},
                        Case{"move", 5'000, 5'001}, Case{"handle", 5'000, 5'001}, Case{"laser", 1'000, 1'001}}) {
    SCOPED_TRACE(c.mode);
    PresenceBoard b;
    Json payload = cursor_at(0, 0);
    payload["mode"] = c.mode;
    b.host->apply_remote_preview("u1", payload);
    // The message arrived at 1000, so the ages in the table are added to that.
    b.frame_at(1000 + c.alive_at);
    EXPECT_TRUE(b.presence().remote_previews.contains("u1"));
    b.frame_at(1000 + c.gone_at);
    EXPECT_FALSE(b.presence().remote_previews.contains("u1"));
  }
}

TEST(RemotePresence, AMoveWhoseTransformsStopChangingEndsAfterThirtySeconds) {
  PresenceBoard b;
  // Sending every second keeps the ordinary 5 second expiry from ending the move. What runs is the
  // age of the unchanged transforms: 31,000 - 1,000 is exactly 30 seconds, still alive.
  for (double t = 1000; t <= 31'000; t += 1000) {
    b.clock.set(t);
    b.host->apply_remote_preview("u1", move_of(PresenceBoard::kWire, 40, 50));
    b.frame_at(t);
  }
  EXPECT_TRUE(b.presence().remote_previews.contains("u1"));
  b.clock.set(31'001);
  // This message is brand new, yet the move ends: repeating the same transforms does not restart
  // the 30 seconds.
  b.host->apply_remote_preview("u1", move_of(PresenceBoard::kWire, 40, 50));
  b.frame_at(31'001);
  EXPECT_FALSE(b.presence().remote_previews.contains("u1"));
}

TEST(RemotePresence, RemoteTransformsShowForOneFrameAndALocalDragWins) {
  PresenceBoard b;
  auto& preview = b.host->preview();
  b.host->apply_remote_preview("u1", move_of(PresenceBoard::kWire, 40, 50));

  // Applying and restoring must come in pairs around a draw. Here they are called by hand so that
  // the state between them can be seen.
  b.presence().apply_remote_previews();
  ASSERT_TRUE(preview.get_transform(b.element));
  EXPECT_EQ(preview.get_transform(b.element)->position, (Vec2{40, 50}));
  b.presence().restore_remote_previews();
  EXPECT_FALSE(preview.get_transform(b.element));
  // The remote position lived in the preview only; the stored transform was not written.
  EXPECT_EQ(b.host->world.get<Transform>(b.element)->position, (Vec2{5, 5}));

  // The local user drags the same element: the local placement stays through the frame.
  preview.set_transform(b.element, Transform{{100, 100}});
  // A full frame runs both halves of the pair. The local transform must be neither overwritten by
  // the remote one nor removed by the restore.
  b.frame_at(1010);
  EXPECT_EQ(preview.get_transform(b.element)->position, (Vec2{100, 100}));

  // The drag ends: the element is redrawn at its stored place.
  preview.clear_transform(b.element);
  b.host->apply_remote_preview("u1", drag_end_at(40, 50));
  b.presence().apply_remote_previews();
  // The preview that moved the element is gone, so without a change mark nothing would tell the
  // renderer to draw it at (5, 5) again.
  EXPECT_TRUE(b.host->world.dirty.is_component_changed<Transform>(b.element));
  b.presence().restore_remote_previews();
}

TEST(RemotePresence, RemoteSizesAreUndoneAfterTheFrameAndOnlyPlausibleOnesApply) {
  PresenceBoard b(std::make_shared<SizingProvider>());
  // The position equals the stored one, so any effect comes from the size.
  const auto with_size = [&](Json width, Json height) {
    Json payload = move_of(PresenceBoard::kWire, 5, 5);
    payload["transforms"][0]["width"] = width;
    payload["transforms"][0]["height"] = height;
    return payload;
  };
  b.host->apply_remote_preview("u1", with_size(30, 40));
  b.presence().apply_remote_previews();
  // Unlike positions, a remote size is written into the world's own box, which is why it has to be
  // undone.
  EXPECT_EQ(b.host->world.get<BoundingBox>(b.element)->max, (Vec2{30, 40}));
  b.presence().restore_remote_previews();
  EXPECT_EQ(b.host->world.get<BoundingBox>(b.element)->max, (Vec2{10, 10}));

  // The same holds when a frame does the applying and restoring, not just the direct calls.
  b.frame_at(1010);
  EXPECT_EQ(b.host->world.get<BoundingBox>(b.element)->max, (Vec2{10, 10}));

  // The refused sizes are a side below one unit, a negative side, and one beyond the largest
  // float, about 3.4e38. One bad side refuses the pair: in the first row the valid height of 40 is
  // not applied either.
  for (const auto& [w, h] : std::vector<std::pair<Json, Json>>{{0.5, 40}, {30, -3}, {1e39, 40}}) {
    SCOPED_TRACE(w.dump() + " " + h.dump());
    b.host->apply_remote_preview("u1", with_size(w, h));
    b.presence().apply_remote_previews();
    EXPECT_EQ(b.host->world.get<BoundingBox>(b.element)->max, (Vec2{10, 10}));
    b.presence().restore_remote_previews();
  }
}

// The expected colour is worked out here independently, so a change to the hash or the conversion
// would show. Users on different machines see the same colour because it depends on the id alone.
TEST(RemotePresence, ColorForUserIsFnv1aHueAtFixedSaturationAndValue) {
  for (const std::string user : {"", "alice", "user-42", "Ωmega"}) {
    SCOPED_TRACE(user);
    std::uint32_t h = 0x811c9dc5u;
    // The bytes are read as unsigned; a signed char would sign-extend the bytes of a multi-byte
    // letter and give another hash.
    for (const unsigned char c : user) h = (h ^ c) * 0x01000193u;
    const double hue = h % 360u;
    // These follow from value 0.9 and saturation 0.65: chroma is 0.9 * 0.65 = 0.585, and the rest,
    // 0.9 - 0.585 = 0.315, is added to each channel.
    const double chroma = 0.585, m = 0.315;
    const double x = chroma * (1 - std::fabs(std::fmod(hue / 60, 2) - 1));
    // One row per 60 degrees. A hue of 90 falls in row 1 with x = 0.2925, giving (0.6075, 0.9,
    // 0.315). The hue is at most 359, so the index stays within 0..5.
    const double table[6][3] = {{chroma, x, 0}, {x, chroma, 0}, {0, chroma, x},
                                {0, x, chroma}, {x, 0, chroma}, {chroma, 0, x}};
    const auto& rgb = table[static_cast<int>(hue / 60)];
    const auto color = helpers::color_for_user(user);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], rgb[i] + m, 1e-5);
    EXPECT_EQ(color[3], 1.0f);
  }
  // Channels are truncated, not rounded: 0.5 * 255 = 127.5 becomes 7f.
  EXPECT_EQ(helpers::color_hex({1.0f, 0.5f, 0.0f, 1.0f}), "#ff7f00");
  // Values outside 0..1 are clamped first, and 0.0625 * 255 = 15.9 is cut to 0f.
  EXPECT_EQ(helpers::color_hex({2.0f, -1.0f, 0.0625f, 1.0f}), "#ff000f");
}

TEST(RemotePresence, BadgeWidthsFollowTheNamesBytes) {
  EXPECT_EQ(presence::badge_width("a"), 60.0f);
  // Ten Cyrillic letters are twenty bytes in UTF-8, and the width is taken from the bytes.
  EXPECT_EQ(presence::badge_width("ЖЖЖЖЖЖЖЖЖЖ"), 170.0f);
  EXPECT_EQ(presence::badge_width(std::string(30, 'a')), 200.0f);
}

TEST(RemotePresence, TwoCursorsAtOnePointTakeRightBelowThenLeftBelow) {
  PresenceBoard b;
  // The messages arrive in reverse order of the ids; the badges come out sorted by user id, so the
  // layout does not depend on who moved first.
  b.host->apply_remote_preview("b-user", cursor_at(10, 20, "Bea"));
  b.host->apply_remote_preview("a-user", cursor_at(10, 20, "Al"));
  const auto badges = b.presence().compute_remote_cursor_overlays();
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].user_id, "a-user");
  EXPECT_FLOAT_EQ(badges[0].badge_offset_x, 8 + 30);
  EXPECT_FLOAT_EQ(badges[0].badge_offset_y, 22);
  EXPECT_FLOAT_EQ(badges[0].arrow_rotation, -std::numbers::pi_v<float> / 6);
  // The second badge mirrors the first: same height, opposite side, and the arrow turned 30
  // degrees the other way.
  EXPECT_FLOAT_EQ(badges[1].badge_offset_x, -(8 + 30));
  EXPECT_FLOAT_EQ(badges[1].badge_offset_y, 22);
  EXPECT_FLOAT_EQ(badges[1].arrow_rotation, std::numbers::pi_v<float> / 6);
  EXPECT_FLOAT_EQ(badges[1].arrow_offset_x, -6 * std::sin(std::numbers::pi_v<float> / 6));
}

TEST(RemotePresence, CursorEventsComeOnChangeAndNotFasterThanTheInterval) {
  PresenceBoard b;
  b.host->apply_remote_preview("u1", cursor_at(0, 0));
  b.clock.set(1010);
  b.host->apply_remote_preview("u1", cursor_at(50, 0));  // within 33 ms
  b.clock.set(1040);
  b.host->apply_remote_preview("u1", cursor_at(50, 0));  // the retry
  b.clock.set(1080);
  b.host->apply_remote_preview("u1", cursor_at(50.04f, 0));  // below the signature's step
  const auto lists = payloads_of(b.events, "remote_cursors");
  // Four messages give two lists. The one at 1010 comes too early, the one at 1040 is 40 ms after
  // the first and goes out, and the one at 1080 is late enough but moves by only 0.04.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0][0]["world_x"], 0.0);
  EXPECT_EQ(lists[1][0]["world_x"], 50.0);
  EXPECT_EQ(lists[1][0].size(), 12u);

  // While the local user drags, a pointer waits 50 ms.
  b.host->preview().dragging = true;
  // The last list went out at 1040. At 1085 the wait of 45 ms would satisfy the normal interval
  // but not the longer one; at 1090 exactly 50 ms have passed, which is enough.
  b.clock.set(1085);
  b.host->apply_remote_preview("u1", cursor_at(70, 0));
  EXPECT_EQ(payloads_of(b.events, "remote_cursors").size(), 2u);
  b.clock.set(1090);
  b.host->apply_remote_preview("u1", cursor_at(70, 0));
  EXPECT_EQ(payloads_of(b.events, "remote_cursors").size(), 3u);
}

TEST(RemotePresence, HidingGivesOneEmptyListAndShowingTheFullOne) {
  PresenceBoard b;
  const varkel_base::testing::CapturedLog log("varkel_editor::host::setup", spdlog::level::info);
  b.host->apply_remote_preview("u1", cursor_at(0, 0));
  b.host->set_remote_cursors_visible(false);
  // The message is stored while nothing is sent, so showing the cursors again brings the newest
  // position and not the one from before hiding.
  b.host->apply_remote_preview("u1", cursor_at(9, 9));
  b.host->set_remote_cursors_visible(true);
  const auto lists = payloads_of(b.events, "remote_cursors");
  // The clock does not advance in this test: the lists for hiding and showing are not held back by
  // the send interval.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_TRUE(lists[1].empty());
  ASSERT_EQ(lists[2].size(), 1u);
  EXPECT_EQ(lists[2][0]["world_x"], 9.0);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "external.render remote_cursors_visible=false request_render=1");
}

TEST(RemotePresence, TheLastCursorLeavingGivesExactlyOneEmptyListAtItsExpiry) {
  PresenceBoard b;
  b.host->apply_remote_preview("u1", cursor_at(0, 0));
  b.frame_at(1000 + 1'800'001);
  // A second frame after the expiry must not repeat the empty list.
  b.frame_at(1000 + 1'800'100);
  const auto lists = payloads_of(b.events, "remote_cursors");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_TRUE(lists[1].empty());
}

TEST(RemotePresence, LockOutlinesSkipWhatALockedContainerCovers) {
  PresenceBoard b;
  auto& world = b.host->world;
  const EntityId group = world.spawn(varkel_core::components::Group{}, BoundingBox{{0, 0}, {50, 50}}, Transform{});
  const EntityId member = world.spawn(Element{}, BoundingBox{{0, 0}, {10, 10}}, Transform{{20, 20}},
                                      varkel_core::components::GroupMember{group});
  ASSERT_TRUE(world.insert(group, varkel_core::components::GroupMembers{{member}}));
  // Both the group and its member are locked, by the same user; the plain element is locked by
  // someone who has sent no preview.
  world.insert_resource(runtime_resources::RemoteLocks{{{group, "peer"}, {member, "peer"}, {b.element, "other"}}});
  b.host->apply_remote_preview("peer", cursor_at(0, 0, "Pia"));

  const auto locks = payloads_of(b.events, "remote_locks");
  ASSERT_EQ(locks.size(), 1u);
  // The member has no outline of its own because its group's outline already covers it.
  ASSERT_EQ(locks[0].size(), 2u);
  std::vector<std::uint64_t> entities;
  for (const Json& outline : locks[0]) entities.push_back(outline["entity"].get<std::uint64_t>());
  // Outlines are ordered by entity. The expectation sorts the two ids itself rather than relying
  // on which was created first.
  EXPECT_EQ(entities, (std::vector<std::uint64_t>{std::min(group, b.element).to_bits(),
                                                  std::max(group, b.element).to_bits()}));
  for (const Json& outline : locks[0]) {
    // Names come from the stored previews, so a lock holder without one is shown as "User".
    EXPECT_EQ(outline["display_name"], outline["user_id"] == "peer" ? "Pia" : "User");
  }

  // Unchanged outlines are not sent again; losing them sends one empty list.
  b.host->apply_remote_preview("peer", cursor_at(100, 0));
  EXPECT_EQ(payloads_of(b.events, "remote_locks").size(), 1u);
  world.remove_resource<runtime_resources::RemoteLocks>();
  // Removing the locks sends nothing by itself here; the next remote message brings the comparison
  // with the last list sent.
  b.host->apply_remote_preview("peer", cursor_at(200, 0));
  ASSERT_EQ(payloads_of(b.events, "remote_locks").size(), 2u);
  EXPECT_TRUE(payloads_of(b.events, "remote_locks")[1].empty());
}

TEST(RemotePresence, ALaserPointJoinsTheUsersTrailWithItsColour) {
  PresenceBoard b;
  // The second colour channel is not a number and the third is missing. Each falls back to 0.27 on
  // its own, while the valid 0.1 is kept.
  b.host->apply_remote_laser("u1", Json{{"laser", Json{{"x", 3}, {"y", 4}, {"color", Json::array({0.1, "x"})}}}});
  b.host->apply_remote_laser("u2", Json{{"laser", Json{{"x", 3}}}});
  const auto* trails = b.host->world.resource<runtime_resources::LaserTrails>();
  ASSERT_TRUE(trails);
  // The second user's point has no y, so it is ignored and leaves not even an empty trail.
  ASSERT_EQ(trails->trails.size(), 1u);
  const auto& trail = trails->trails.at("u1");
  EXPECT_EQ(trail.colour, (std::array<float, 3>{0.1f, 0.27f, 0.27f}));
  EXPECT_EQ(trail.points.back().x, 3.0f);
}

}  // namespace presence_cases
}  // namespace varkel_editor::host::testing
