/*
 * Checks the queue of named UI events with optional JSON payloads, the rule that makes an element
 * private, and the click actions that carry such events. All of them work on a VoskWorld: the
 * queue and the privacy mode are resources, while owners, parents, click actions and scroll
 * requests are components. A click either yields a copy of its event with positions added, or, for
 * a text scroll, leaves a request on the entity named in the payload.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <varkel_core/click_action.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::ui_event {
namespace {

using click_action::ClickAction;
using click_action::TextScrollRequest;
using components::runtime_resources::PrivacyMode;
using varkel_base::json::Json;
using world::VoskWorld;

// Dereferences the queue without a check, so call it only after something has been raised.
std::vector<std::string> names(const VoskWorld& world) {
  std::vector<std::string> out;
  for (const UIEvent& e : world.resource<PendingUIEvents>()->events) out.push_back(e.name);
  return out;
}

TEST(PendingUIEvents, FirstRaiserCreatesTheQueueAndOrderIsKept) {
  VoskWorld world;
  // The resource is null until the first raise, so readers must allow for a missing queue.
  EXPECT_EQ(world.resource<PendingUIEvents>(), nullptr);
  raise(world, {"font_status", Json{{"loadingFonts", Json::array({"a"})}}});
  raise(world, {"reaction_badge_hover", Json{{"hide", true}}});
  raise(world, {"font_status", std::nullopt});
  EXPECT_EQ(names(world), (std::vector<std::string>{"font_status", "reaction_badge_hover", "font_status"}));
  // An event raised without a payload keeps none; it does not turn into an empty object.
  EXPECT_FALSE(world.resource<PendingUIEvents>()->events[2].payload);
}

TEST(PrivacyRule, Table) {
  // In the optional fields nullopt means that the resource or component is not inserted at all,
  // which differs from an empty string: an empty own owner still stops the look at the parent.
  struct Case {
    const char* what;
    std::optional<PrivacyMode> mode;
    std::optional<std::string> owner;         // the element's own EntityOwner
    std::optional<std::string> parent_owner;  // its parent's
    bool is_private;
  };
  // An element is private when the mode is on and its owner is not empty and differs from the
  // local user. In the first row u1 owns the note and u2 is looking, so it is private; with u1
  // looking it is not.
  const Case cases[] = {
      {"other user's note", PrivacyMode{"u2", true}, "u1", {}, true},
      {"empty local user", PrivacyMode{"", true}, "u1", {}, true},
      {"own note", PrivacyMode{"u1", true}, "u1", {}, false},
      {"privacy off", PrivacyMode{"u2", false}, "u1", {}, false},
      {"no privacy resource", std::nullopt, "u1", {}, false},
      {"empty owner", PrivacyMode{"u2", true}, "", {}, false},
      {"no owner anywhere", PrivacyMode{"u2", true}, {}, {}, false},
      {"text child takes the note's owner", PrivacyMode{"u2", true}, {}, "u1", true},
      {"own owner wins over the parent's", PrivacyMode{"u2", true}, "u2", "u1", false},
      {"empty own owner is not replaced", PrivacyMode{"u2", true}, "", "u1", false},
  };
  for (const Case& c : cases) {
    // A new world for each row, so that no privacy mode or owner is left from the row before.
    VoskWorld world;
    if (c.mode) world.insert_resource(*c.mode);
    const EntityId parent = world.spawn_empty();
    const EntityId element = world.spawn_empty();
    // The parent link is there in every row, so only the owners and the mode decide the result.
    ASSERT_TRUE(world.insert(element, components::Parent{parent}).has_value());
    if (c.owner) {
      ASSERT_TRUE(world.insert(element, EntityOwner{*c.owner}).has_value());
    }
    if (c.parent_owner) {
      ASSERT_TRUE(world.insert(parent, EntityOwner{*c.parent_owner}).has_value());
    }
    EXPECT_EQ(is_private(world, element), c.is_private) << c.what;
  }
}

class ClickActions : public ::testing::Test {
 protected:
  VoskWorld world;
};

TEST_F(ClickActions, FiringCopiesTheEventAndKeepsTheComponent) {
  const EntityId card = world.spawn_empty();
  ASSERT_TRUE(world.insert(card, ClickAction{{"video_play", Json{{"url", "https://v.test/1"}}}}).has_value());
  ASSERT_TRUE(world.insert(card, components::Transform{{100, 50}, {1, 1}, 0, 0}).has_value());

  // Refers to the component inside the world, so the world must not be changed while it is in use.
  const ClickAction& action = *world.get<ClickAction>(card);
  // The Transform's origin is (100, 50) and the pointer is at (90, 40) in the world and (300, 200)
  // on screen. At zoom 2 the origin lies at (100 − 90) × 2 + 300 = 320 and (50 − 40) × 2 + 200 =
  // 220 on screen.
  const UIEvent first = click_action::read_only_click_event(world, card, action, {90, 40}, {300, 200}, 2);
  const UIEvent second = click_action::read_only_click_event(world, card, action, {90, 40}, {300, 200}, 2);
  EXPECT_EQ(first.name, "video_play");
  EXPECT_EQ(first.payload->at("worldX"), 90.0);
  EXPECT_EQ(first.payload->at("worldY"), 40.0);
  // (origin − pointer) × zoom + pointer on screen
  EXPECT_EQ(first.payload->at("screenX"), 320.0);
  EXPECT_EQ(first.payload->at("screenY"), 220.0);
  EXPECT_EQ(first.payload->at("url"), "https://v.test/1");
  EXPECT_TRUE(varkel_base::json::strict_equal(*first.payload, *second.payload));
  // The component's own event is untouched, so the action fires the same way again.
  EXPECT_EQ(world.get<ClickAction>(card)->event.payload->size(), 1u);
}

TEST_F(ClickActions, ReadOnlyClickWithoutPayloadOrTransform) {
  const EntityId badge = world.spawn_empty();
  const ClickAction bare{{"mindmap_toggle_collapse", std::nullopt}};
  // The positions are added only to an existing object, so an event without a payload stays
  // without one.
  EXPECT_FALSE(click_action::read_only_click_event(world, badge, bare, {1, 2}, {3, 4}, 1).payload);

  // Without a Transform the screen position is the pointer itself.
  const ClickAction with_payload{{"vote_cast", Json{{"candidate", "42"}}}};
  const UIEvent fired = click_action::read_only_click_event(world, badge, with_payload, {1, 2}, {3, 4}, 1);
  EXPECT_EQ(fired.payload->at("screenX"), 3.0);
  EXPECT_EQ(fired.payload->at("screenY"), 4.0);

  // A payload that is not an object is passed on as it is.
  const ClickAction odd{{"audio_play", Json::array({1, 2})}};
  // An array has no named members to hold the positions, so it must come out unchanged.
  EXPECT_EQ(click_action::read_only_click_event(world, badge, odd, {}, {}, 1).payload, Json::array({1, 2}));
}

TEST_F(ClickActions, TextScrollPutsARequestOnTheNamedEntity) {
  const EntityId text = world.spawn_empty();
  const Json id = entity::to_json(text);
  EXPECT_TRUE(click_action::apply_text_scroll(world, {"textScroll", Json{{"entity", id}, {"delta", -24.5}}}));
  EXPECT_EQ(world.get<TextScrollRequest>(text)->delta, -24.5f);
  // A new request replaces the earlier one and is not added to it: −24.5 becomes 0, the value for
  // a missing delta.
  EXPECT_TRUE(click_action::apply_text_scroll(world, {"textScroll", Json{{"entity", id}}}));
  EXPECT_EQ(world.get<TextScrollRequest>(text)->delta, 0.0f);
  // A delta that is not a number counts as 0, and the request is still accepted.
  EXPECT_TRUE(click_action::apply_text_scroll(world, {"textScroll", Json{{"entity", id}, {"delta", "up"}}}));
  EXPECT_EQ(world.get<TextScrollRequest>(text)->delta, 0.0f);

  const EntityId gone = world.spawn_empty();
  ASSERT_TRUE(world.despawn(gone).has_value());
  // Read after the despawn, so that only the failing calls below could change it. An equal version
  // at the end shows that none of them wrote to the world.
  const auto version = world.version();
  // In turn: no entity, two values not accepted as an id, and a well-formed id whose entity is
  // gone.
  const Json bad_payloads[] = {Json::object(), Json{{"entity", "7"}}, Json{{"entity", 5}},
                               Json{{"entity", entity::to_json(gone)}, {"delta", 3}}};
  for (const Json& payload : bad_payloads) {
    EXPECT_FALSE(click_action::apply_text_scroll(world, {"textScroll", payload})) << payload.dump();
  }
  EXPECT_FALSE(click_action::apply_text_scroll(world, {"textScroll", std::nullopt}));
  EXPECT_EQ(world.version(), version);
}

}  // namespace
}  // namespace varkel_core::ui_event
