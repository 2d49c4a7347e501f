/*
 * Checks the pass that FrameWorld::run drives: it decides which frame an element belongs to, fits
 * the titles to the frame and the zoom, and turns an edited title into a commit. Tests change
 * components directly, mark the change in world.dirty, run the pass and read the result.
 * Membership shows in two places that have to agree, the frame that frame_of reports and a
 * Follower whose leader is that frame. For titles, the edit waits in the text box under
 * hostContentChanged until one of several paths takes it, and the tests make sure that just one of
 * them commits it.
 */
#include <random>

#include <gtest/gtest.h>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_plugin_frame/system.hpp>
#include <varkel_plugin_line_element/binding.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

#include "frame_world.hpp"

namespace varkel_plugin_frame::system {
namespace {

using components::Frame;
using testing::FrameWorld;
using varkel_base::json::Json;
using varkel_core::components::Follower;
using varkel_core::components::GroupMember;
using varkel_plugin_text::components::TextBoxContent;

// Takes the two corners, minimum first, unlike FrameWorld::box, which takes a corner and a size.
BoundingBox rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The overlap is divided by the element's area, not the frame's: a 100 by 100 element with 50 by
// 100 inside gives 0.5, and a small one wholly inside gives 1.
TEST(FrameMembership, TheRatioIsTheShareOfTheElementInsideTheFrame) {
  const BoundingBox frame = rect(0, 0, 100, 100);
  EXPECT_FLOAT_EQ(overlap_ratio(rect(50, 0, 150, 100), frame), 0.5f);
  EXPECT_FLOAT_EQ(overlap_ratio(rect(10, 10, 20, 20), frame), 1.0f);
  // An element without area gives 0 instead of a division by zero, and one that merely touches the
  // frame's edge has no overlap.
  EXPECT_EQ(overlap_ratio(rect(10, 10, 10, 20), frame), 0.0f);
  EXPECT_EQ(overlap_ratio(rect(100, 0, 150, 100), frame), 0.0f);
}

// The share must be strictly greater than half. At x = 350 the element reaches from 350 to 450 and
// the frame ends at 400, so exactly 50 of 100 units are inside and it stays out; at 349.9 it is
// 50.1 and it joins.
TEST(FrameMembership, ElementsJoinTheFrameThatCoversMoreThanHalfOfThem) {
  struct Case {
    const char* what;
    float x, y, w, h;
    bool joins;
  };
  // The frame spans (0, 0) to (400, 300).
  const Case cases[] = {
      {"exactly half inside", 350, 100, 100, 100, false},
      {"50.1 % inside", 349.9f, 100, 100, 100, true},
      {"wholly inside", 10, 10, 10, 10, true},
      {"zero width", 10, 10, 0, 10, false},
      {"outside", 500, 500, 10, 10, false},
  };
  for (const Case& c : cases) {
    FrameWorld t;
    const EntityId frame = t.frame_at(0, 0, 400, 300);
    const EntityId element = t.box(c.x, c.y, c.w, c.h);
    t.run();
    EXPECT_EQ(t.frame_of(element), c.joins ? std::optional(frame) : std::nullopt) << c.what;
    // The Follower must come and go with the membership. Both are checked, since an element that
    // follows a frame without belonging to it would move along with it.
    const auto* follower = t.world.get<Follower>(element);
    EXPECT_EQ(follower != nullptr && follower->leader == frame, c.joins) << c.what;
  }
}

// An element stays in its frame while that frame still covers more than half of it, even if
// another covers more. Only an element without a frame is given to the one with the largest share.
TEST(FrameMembership, TheCurrentFrameIsKeptAndTiesGoToTheFirstFrame) {
  // A spans x 0..100, B 40..140.
  FrameWorld t;
  const EntityId a = t.frame_at(0, 0, 100, 100);
  const EntityId b = t.frame_at(40, 0, 100, 100);
  const EntityId element = t.box(10, 10, 10, 10);
  t.run();
  ASSERT_EQ(t.frame_of(element), a);
  // Now 60 % on A and 100 % on B: it stays in A.
  *t.world.get_mut<BoundingBox>(element) = BoundingBox{{-50, -5}, {50, 5}};
  // The box was written in place, so the change is marked by hand for the pass to take up.
  t.world.dirty.mark_component_changed<BoundingBox>(element);
  // Centred at x = 90 and 100 wide, the element reaches from 40 to 140: 60 units lie on A and 100
  // on B.
  t.move_to(element, 90, 50);
  // A newcomer 70 % on A and 90 % on B joins B.
  const EntityId newcomer = t.box(30, 10, 100, 10);
  t.run();
  EXPECT_EQ(t.frame_of(element), a);
  EXPECT_EQ(t.frame_of(newcomer), b);

  // Two identical frames each cover 30 to 100 of the element's 30 to 130, a share of 0.7, and the
  // one spawned first wins, so the outcome is the same on each run.
  FrameWorld u;
  const EntityId first = u.frame_at(0, 0, 100, 100);
  (void)u.frame_at(0, 0, 100, 100);
  const EntityId tied = u.box(30, 10, 100, 10);
  u.run();
  EXPECT_EQ(u.frame_of(tied), first);
}

// Frames do not nest, so small stays free although it lies wholly inside big. An element that
// joins a group later must lose the membership it already had.
TEST(FrameMembership, FramesTitlesAndGroupMembersNeverBelong) {
  FrameWorld t;
  const EntityId big = t.frame_at(0, 0, 1000, 1000);
  const EntityId small = t.frame_at(100, 100, 100, 100);
  const EntityId element = t.box(10, 10, 10, 10);
  t.run();
  EXPECT_EQ(t.frame_of(small), std::nullopt);
  EXPECT_EQ(t.frame_of(*t.world.get<Frame>(big)->title_entity), std::nullopt);
  ASSERT_EQ(t.frame_of(element), big);
  t.world.put(element, GroupMember{t.world.spawn_empty()});
  t.world.dirty.mark_component_changed<GroupMember>(element);
  // At 15, 15 the element is still wholly inside the big frame, so only its GroupMember can be the
  // reason for the release.
  t.move_to(element, 15, 15);
  t.run();
  EXPECT_EQ(t.frame_of(element), std::nullopt);
  EXPECT_EQ(t.world.get<Follower>(element), nullptr);
}

// For a connector bound at both ends, its own box does not count. It belongs to a frame if both
// bound elements do, and to none if they are in different frames.
TEST(FrameMembership, AConnectorBelongsToTheFrameOfBothItsEnds) {
  using varkel_plugin_line_element::binding::LineBinding;
  using varkel_plugin_line_element::binding::LineBindingEnd;
  FrameWorld t;
  const EntityId frame = t.frame_at(0, 0, 400, 300);
  const EntityId other = t.frame_at(1000, 0, 400, 300);
  const EntityId a = t.box(10, 10, 20, 20);
  const EntityId b = t.box(370, 10, 20, 20);
  const EntityId c = t.box(1010, 10, 20, 20);
  // Mostly outside the frame, yet bound to two of its members.
  const EntityId inside = t.box(20, 0, 2000, 20);
  const EntityId across = t.box(20, 0, 2000, 20);
  t.world.put(inside, LineBinding{LineBindingEnd{a}, LineBindingEnd{b}});
  t.world.put(across, LineBinding{LineBindingEnd{a}, LineBindingEnd{c}});
  t.run();
  EXPECT_EQ(t.frame_of(inside), frame);
  EXPECT_EQ(t.frame_of(across), std::nullopt);
  EXPECT_EQ(t.frame_of(c), other);
}

// Without any frame left, elements naming a frame that is gone are released.
TEST(FrameMembership, MembershipsOfAFrameThatIsGoneAreReleasedEvenWithNoFrameLeft) {
  FrameWorld t;
  const EntityId frame = t.frame_at(0, 0, 400, 300);
  const EntityId element = t.box(10, 10, 10, 10);
  t.run();
  // The membership must exist before the frame goes, or the release below would prove nothing.
  ASSERT_EQ(t.frame_of(element), frame);
  (void)t.world.despawn(*t.world.get<Frame>(frame)->title_entity);
  (void)t.world.despawn(frame);
  t.run();
  EXPECT_EQ(t.frame_of(element), std::nullopt);
  EXPECT_EQ(t.world.get<Follower>(element), nullptr);
}

// Applies the same random moves to two worlds. One judges only what was marked as changed, the
// other is told that everything changed, and after each step both must agree on each element.
TEST(FrameMembership, JudgingOnlyWhatChangedGivesTheMembershipsOfAFullPass) {
  // A new seed on each run covers new layouts; the trace prints it with a failure, so that the run
  // can be repeated by putting it in here.
  const auto seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> place(0, 1000), size(5, 300);
  FrameWorld judged, full;
  std::vector<EntityId> frames, elements;
  for (int i = 0; i < 8; ++i) {
    const float x = place(random), y = place(random), w = size(random) + 100, h = size(random) + 100;
    frames.push_back(judged.frame_at(x, y, w, h));
    // Both worlds spawn in the same order and so hand out the same ids. The comparisons by id
    // further down rely on it.
    EXPECT_EQ(full.frame_at(x, y, w, h), frames.back());
  }
  for (int i = 0; i < 120; ++i) {
    const float x = place(random), y = place(random), w = size(random) / 3, h = size(random) / 3;
    elements.push_back(judged.box(x, y, w, h));
    EXPECT_EQ(full.box(x, y, w, h), elements.back());
  }
  judged.run();
  full.run();
  for (int step = 0; step < 200; ++step) {
    // About one step in five moves a frame, which can change the membership of many elements that
    // did not move themselves. Half of those steps also resize it.
    const bool frame_step = random() % 5 == 0;
    const EntityId moved = frame_step ? frames[random() % frames.size()] : elements[random() % elements.size()];
    const float x = place(random), y = place(random);
    const bool resize = frame_step && random() % 2 == 0;
    // Drawn before the loop over the worlds, so that both get the same numbers; drawing inside it
    // would make the two layouts drift apart.
    const float w = size(random) + 50, h = size(random) + 50;
    for (FrameWorld* t : {&judged, &full}) {
      t->move_to(moved, x, y);
      if (resize) {
        *t->world.get_mut<BoundingBox>(moved) = BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}};
        t->world.dirty.mark_component_changed<BoundingBox>(moved);
      }
    }
    // Set on the full world alone, and anew for each step before its run.
    full.world.dirty.all_changed = true;
    judged.run();
    full.run();
    for (const EntityId element : elements) {
      ASSERT_EQ(judged.frame_of(element), full.frame_of(element)) << "step " << step;
    }
  }
}

// The title is scaled by 1 / zoom and its box widened by the zoom. At zoom 2 a 400 wide frame gets
// a title box of 800 by 40 at scale 0.5, which is 400 by 20 in the world and 40 pixels high on
// screen.
TEST(FrameTitle, ZoomKeepsTheTitleFortyPixelsHighAndAsWideAsTheFrame) {
  FrameWorld t;
  const EntityId frame = t.frame_at(0, 0, 400, 300);
  const EntityId title = *t.world.get<Frame>(frame)->title_entity;
  t.run();
  EXPECT_EQ(t.world.get<Transform>(title)->scale, (varkel_core::Vec2{1, 1}));
  EXPECT_EQ(t.world.get<Transform>(title)->position, (varkel_core::Vec2{-200, -190}));
  t.world.insert_resource(varkel_core::components::runtime_resources::CameraZoom{2.0f});
  t.run();
  EXPECT_EQ(t.world.get<Transform>(title)->scale, (varkel_core::Vec2{0.5f, 0.5f}));
  // The title's lower edge stays on the frame's top edge: -150 - 40 / 2 = -170, where at zoom 1 it
  // was -150 - 40 = -190.
  EXPECT_EQ(t.world.get<Transform>(title)->position, (varkel_core::Vec2{-200, -170}));
  EXPECT_EQ(t.world.get<BoundingBox>(title)->max, (varkel_core::Vec2{800, 40}));
  EXPECT_EQ(t.world.get<TextBoxContent>(title)->width, 800.0f);
  // A settled title is not laid out again.
  t.world.get_mut<TextBoxContent>(title)->needsLayout = false;
  t.world.dirty.mark_component_changed<Frame>(frame);
  t.run();
  EXPECT_FALSE(t.world.get<TextBoxContent>(title)->needsLayout);
}

// A frame called "Old" whose title has been edited to "New" but not yet taken by anyone. The
// members are initialised in the order of declaration, so t must come before frame and frame
// before title.
struct TitleEdit : ::testing::Test {
  FrameWorld t;
  EntityId frame = t.frame(R"({"type":"frame","title":"Old"})");
  EntityId title = *t.world.get<Frame>(frame)->title_entity;

  void SetUp() override {
    // Settles the new frame first, so that the edit is the only change left for the test's own
    // run.
    t.run();
    auto& box = *t.world.get_mut<TextBoxContent>(title);
    box.set_text("New");
    // Marks the text as an edit still to be committed; the text alone would not show that.
    box.hostContentChanged = true;
    t.world.dirty.mark_component_changed<TextBoxContent>(title);
  }
  std::size_t actions() const {
    // The resource may not exist yet, which counts as no actions.
    const auto* pending = t.world.resource<varkel_core::world_commit::PendingWorldCommit>();
    return pending != nullptr ? pending->actions.size() : 0;
  }
};

TEST_F(TitleEdit, TheSystemCommitsAnEditNoHookTook) {
  t.run();
  ASSERT_EQ(actions(), 1u);
  const Json& action = t.world.resource<varkel_core::world_commit::PendingWorldCommit>()->actions[0];
  // The forward half carries the new title and the inverse half the old one, so undoing the action
  // restores "Old".
  EXPECT_EQ(action["forward"][0]["component"]["title"], "New");
  EXPECT_EQ(action["inverse"][0]["component"]["title"], "Old");
  // Nothing empties the pending actions here, so a count still at 1 means that the second pass
  // added none.
  t.run();
  EXPECT_EQ(actions(), 1u);
}

// The selection's hook takes the edit: the system then commits nothing more.
TEST_F(TitleEdit, AnEditTheHookTookIsCommittedOnce) {
  // The hook copies the text into the frame without recording an action itself, so the pass finds
  // nothing left to commit.
  factory::FrameComponentFactory{}.on_linked_child_update(t.world, frame, title);
  EXPECT_EQ(t.world.get<Frame>(frame)->title, "New");
  t.run();
  EXPECT_EQ(actions(), 0u);
}

// The pair is the frame's record before and after the edit. The first must still say "Old", or
// undoing the commit would change nothing. Once the values are handed out, the pass has to leave
// the edit alone.
TEST_F(TitleEdit, TheCommitPathTakesTheFrameAsCommittedBeforeTheTitle) {
  const auto values = factory::FrameComponentFactory{}.linked_child_commit_values(t.world, frame, title);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->first["title"], "Old");
  EXPECT_EQ(values->second["title"], "New");
  t.run();
  EXPECT_EQ(actions(), 0u);
}

// An edit whose commit waits in the debounced commits is left to their flush, which commits it
// once, from the title as committed.
TEST_F(TitleEdit, AnEditWaitingToBeCommittedIsCommittedByItsFlushOnly) {
  // The two records are empty because only the existence of an entry waiting for the title matters
  // here.
  varkel_core::world_commit::record_debounced_commit(t.world, title, Json::object(), Json::object());
  t.run();
  EXPECT_EQ(actions(), 0u);
  // The pass must not copy the text into the frame yet: the flush reads the old title from there
  // for the first half of its pair.
  EXPECT_EQ(t.world.get<Frame>(frame)->title, "Old");
  const auto values = factory::FrameComponentFactory{}.linked_child_commit_values(t.world, frame, title);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->first["title"], "Old");
  EXPECT_EQ(values->second["title"], "New");
  t.run();
  EXPECT_EQ(actions(), 0u);
}

TEST_F(TitleEdit, TheSameTextCommitsNothing) {
  // hostContentChanged is still set from SetUp, but the text equals the frame's title again. The
  // pass clears the flag without committing, so the edit is not looked at again.
  t.world.get_mut<TextBoxContent>(title)->set_text("Old");
  t.run();
  EXPECT_EQ(actions(), 0u);
  EXPECT_FALSE(t.world.get<TextBoxContent>(title)->hostContentChanged);
}

}  // namespace
}  // namespace varkel_plugin_frame::system
