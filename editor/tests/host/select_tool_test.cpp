/*
 * These tests drive the select tool through whole gestures and check what it leaves in the world,
 * the preview and the returned events. The Tool fixture first writes the pointer and buttons into
 * the shared input state, then sends the matching event through on_input, so that picking and the
 * event agree on the position. A press decides the kind of gesture, moves carry it on, and a
 * release or cancel commits it or puts it back. Small providers and plugins defined here answer
 * the tool's questions, and a manual clock makes the timing exact.
 */
#include <varkel_editor/tools/select/select_tool.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_base/clock.hpp>
#include <varkel_core/click_action.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/entity_link.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/world_commit.hpp>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_editor/host/picking.hpp>
#include <varkel_editor/host/selection_frame.hpp>

#include "select_board.hpp"

namespace varkel_editor::tools::select {
namespace {

using namespace varkel_core::components;
using host::testing::SelectBoard;
using host::testing::TestProvider;
using varkel_core::preview::CursorStyle;
namespace tool_input = varkel_core::tools::tool_input;
using Mods = varkel_core::input::Modifiers;

// The flags are positional, in the order shift, ctrl, alt, meta.
constexpr Mods kNone{};
constexpr Mods kShift{true, false, false, false};
constexpr Mods kCtrl{false, true, false, false};
constexpr Mods kAlt{false, false, true, false};
constexpr Mods kMeta{false, false, false, true};

// Moves the children it names to the handle's point; applies the edit when told to.
class HandleProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  std::optional<varkel_core::components::bounds_provider::HandleHit> hit_test_handle(const Transform&, const BoundingBox&, const varkel_core::world::VoskWorld&,
                                           EntityId, Vec2 point, float) const override {
    // The radius is in world units and ignores the zoom argument. A point exactly 5 away still
    // hits.
    if (std::hypot(point.x - handle.x, point.y - handle.y) > 5.0f) return std::nullopt;
    return varkel_core::components::bounds_provider::HandleHit{handle, 7, 8};
  }
  bool apply_handle_edit(std::uint32_t, varkel_core::world::VoskWorld&, EntityId, varkel_core::preview::PreviewState&,
                         Vec2) const override {
    // Nothing is written here. The answer alone tells the tool whether the edit took, and with
    // accept left at false a release counts as refused.
    return accept;
  }
  std::optional<varkel_core::components::bounds_provider::ChildTransforms> get_child_preview_transforms(
      const varkel_core::world::VoskWorld&, EntityId, std::uint32_t, Vec2 point) const override {
    // Each listed child gets the dragged point itself as its position, not an offset from where it
    // was. A child at (10, 10) dragged to (90, 50) therefore lands exactly on (90, 50).
    varkel_core::components::bounds_provider::ChildTransforms out;
    for (const EntityId child : children) out.emplace_back(child, Transform{point, {1, 1}, 0, 0});
    return out;
  }
  Vec2 handle;
  std::vector<EntityId> children;
  bool accept = false;
};

// The select tool on a board of plain elements; screen pixels are world units at zoom 1.
struct Tool : SelectBoard {
  // Must stay declared before tool, which is constructed from it, since members are initialised in
  // declaration order. Time moves only through advance, so calls without one between them happen
  // at the same instant.
  varkel_base::clock::ManualClock clock{10000.0};
  SelectTool tool{clock};
  varkel_core::tools::ToolContext ctx = context();
  std::shared_ptr<varkel_core::component_registry::ComponentRegistry> registry =
      std::make_shared<varkel_core::component_registry::ComponentRegistry>();

  // context() sets no component registry, so one is filled with the core factories and attached
  // here. The context holds a plain pointer; the shared pointer in the fixture keeps the registry
  // alive.
  Tool() {
    register_core_factories(*registry);
    ctx.components = registry.get();
  }

  // There is no pan: world is screen divided by zoom, so the zoom must not be zero. A test that
  // changes the zoom has to do so before calling this, or the world position is stale.
  void at(float x, float y) {
    input.screen_position = {x, y};
    input.world_position = {x / input.zoom, y / input.zoom};
  }
  // The left button enters the held set before the event goes out, while other buttons leave that
  // set alone. A double click is a single call with clicks at 2, not two presses in a row.
  ToolResponse down(float x, float y, Mods mods = kNone, std::uint16_t button = 0, std::uint8_t clicks = 1) {
    at(x, y);
    if (button == 0) input.buttons.insert(tool_input::MouseButton::Left);
    tool_input::PointerDown event;
    event.button = button, event.modifiers = mods, event.x = x, event.y = y, event.click_count = clicks;
    return tool.on_input(event, ctx);
  }
  ToolResponse move(float x, float y, Mods mods = kNone) {
    at(x, y);
    tool_input::PointerMove event;
    event.modifiers = mods, event.x = x, event.y = y;
    return tool.on_input(event, ctx);
  }
  // The left button has already left the held set when the tool sees the release. Releasing
  // another button keeps the left one held.
  ToolResponse up(float x, float y, Mods mods = kNone, std::uint16_t button = 0) {
    at(x, y);
    if (button == 0) input.buttons.erase(tool_input::MouseButton::Left);
    tool_input::PointerUp event;
    event.button = button, event.modifiers = mods, event.x = x, event.y = y;
    return tool.on_input(event, ctx);
  }
  ToolResponse key(std::string code, std::string text = {}, Mods mods = kNone) {
    tool_input::KeyDown event;
    // The comma operator orders the assignments, so event.code is filled by the time event.key
    // falls back to it. key("Escape") thus sends the same string as code and text.
    event.code = std::move(code), event.key = text.empty() ? event.code : std::move(text), event.modifiers = mods;
    return tool.on_input(event, ctx);
  }
  ToolResponse cancel() { return tool.on_input(tool_input::PointerCancel{}, ctx); }
  SelectState state() const { return load_select_state(preview); }
  void select(std::vector<EntityId> entities) { apply_selection(ctx, entities); }
  // Reads the world and not the preview, so a test can tell a written move from one that is merely
  // shown. The entity must have a Transform, as the result is dereferenced unchecked.
  Transform stored(EntityId e) const { return *world.get<Transform>(e); }
};

// Selection events are listed by their reason, others by their name. An expected "toolbar_show" or
// "toolbar_hide" below is therefore a selection event, and find(response, "toolbar_show") would
// not match it.
std::vector<std::string> names(const ToolResponse& response) {
  std::vector<std::string> out;
  for (const auto& event : response.events) {
    out.push_back(event.name == "selection" ? std::string((*event.payload)["reason"]) : event.name);
  }
  return out;
}
std::vector<std::uint64_t> ids_of(const UIEvent& event) {
  std::vector<std::uint64_t> out;
  for (const auto& entry : (*event.payload)["selection"]) out.push_back(entry["id"].get<std::uint64_t>());
  return out;
}
// Matches the raw event name and gives the first hit or null. The pointer refers into the
// response, so the response must outlive it and must not be a temporary.
const UIEvent* find(const ToolResponse& response, std::string_view name) {
  const auto it = std::ranges::find_if(response.events, [&](const UIEvent& e) { return e.name == name; });
  return it == response.events.end() ? nullptr : &*it;
}

// ---- options and the dispatch ----

TEST(SelectToolOptions, EachKeyIsReadOnlyAsAString) {
  SelectTool tool{varkel_base::clock::ManualClock{}};
  tool.apply_options(Json{{"selectionMode", "lasso"}, {"authorUserId", " u1 "}, {"authorDisplayName", "  Ann \t"}});
  EXPECT_TRUE(tool.lasso_mode());
  EXPECT_EQ(tool.author_user_id(), " u1 ");
  EXPECT_EQ(tool.author_display_name(), "Ann");
  // Values of the wrong type leave the earlier settings as they were instead of resetting them.
  // The user id also keeps its surrounding spaces, while the display name had its spaces and tab
  // trimmed.
  tool.apply_options(Json{{"selectionMode", 3}, {"authorUserId", 5}});
  EXPECT_TRUE(tool.lasso_mode());
  EXPECT_EQ(tool.author_user_id(), " u1 ");
  tool.apply_options(Json{{"selectionMode", "box"}});
  EXPECT_FALSE(tool.lasso_mode());
  EXPECT_EQ(tool.name(), "select");
  EXPECT_EQ(tool.shortcut(), "KeyV");
}

TEST(SelectToolDispatch, AMoveUnderSixPixelsIsAClickAndSixIsADrag) {
  // The limit is inclusive: 5.9 stays a click and leaves the element at 0, while 6.0 is a drag
  // that commits the full 6.0 and not just the part beyond the limit.
  for (const auto& [dx, commits] : {std::pair{5.9f, false}, std::pair{6.0f, true}}) {
    Tool b;
    const EntityId e = b.element(0, 0, 100, 100);
    b.down(50, 50);
    b.move(50 + dx, 50);
    // A started move is held back until this flag says the drag snapshot is ready. The first move
    // starts the transform, and the repeated one after the flag lets it take effect. Other move
    // tests below follow the same order.
    b.preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
    b.move(50 + dx, 50);
    const ToolResponse released = b.up(50 + dx, 50);
    EXPECT_EQ(find(released, "world_commit") != nullptr, commits) << dx;
    EXPECT_EQ(b.stored(e).position.x, commits ? dx : 0.0f) << dx;
    if (!commits) {
      EXPECT_EQ(names(released), (std::vector<std::string>{"toolbar_show", "preview"}));
    }
  }
}

TEST(SelectToolDispatch, TheReleasePreviewCarriesDragEndAndAMoveHeldForTheDragCacheIsNotLost) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  b.down(50, 50);
  b.move(70, 50);  // starts the move; the drag cache has no snapshot yet
  b.move(90, 60);
  EXPECT_FALSE(b.preview.get_transform(e));
  EXPECT_TRUE(b.state().move_held_back);
  b.clock.advance(100);
  const ToolResponse released = b.up(90, 60);
  // The offset runs from the press at (50, 50), not from (70, 50) where the drag began: 90 - 50 =
  // 40 and 60 - 50 = 10. The release has to apply this itself, since the held moves never reached
  // the preview.
  EXPECT_EQ(b.stored(e).position, (Vec2{40, 10}));
  ASSERT_TRUE(find(released, "world_commit"));
  const auto preview = std::ranges::find_if(released.events, [](const UIEvent& ev) { return ev.name == "preview"; });
  ASSERT_NE(preview, released.events.end());
  EXPECT_EQ((*preview->payload)["drag_end"], true);
}

TEST(SelectToolDispatch, HoverPicksAgainEighty_msApartAndIsConsumedOnlyWithAModifier) {
  Tool b;
  b.element(0, 0, 100, 100);
  // The provider's count of exact hit tests shows whether a pick took place. It is compared with
  // the count after the first hover, so the test does not depend on how many tests one pick makes.
  const auto picks = [&] { return b.provider(0).hit_tests; };
  EXPECT_FALSE(b.move(50, 50).consumed);
  EXPECT_EQ(b.preview.cursor, CursorStyle::Pointer);
  const int first = picks();
  b.clock.advance(79);
  b.move(51, 50);
  EXPECT_EQ(picks(), first);
  // 79 + 1 makes exactly 80 ms since the first pick, which is enough for a new one. The move at 79
  // ms did not restart the wait.
  b.clock.advance(1);
  EXPECT_TRUE(b.move(52, 50, kShift).consumed);
  EXPECT_GT(picks(), first);
}

TEST(SelectToolDispatch, ACancelOfAHandleDragRestoresTheChildren) {
  Tool b;
  const EntityId owner = b.element(0, 0, 100, 100);
  const EntityId child = b.element(10, 10, 10, 10);
  auto provider = std::make_shared<HandleProvider>();
  provider->handle = {50, 50};  // inside: the frame's own handles sit on its edges
  provider->children = {child};
  // A matcher registered later is asked before the one element() made, so the owner now answers
  // through HandleProvider while the child keeps its plain provider.
  b.bounds.register_matcher([owner](const auto&, EntityId x) { return x == owner; }, provider);
  b.select({owner});
  b.down(50, 50);
  ASSERT_TRUE(b.state().handle_edit);
  b.move(90, 50);
  // The drag writes the child's stored transform and not merely a preview. That is why the cancel
  // has to write (10, 10) back, and why dropping the preview would not be enough.
  EXPECT_EQ(b.stored(child).position, (Vec2{90, 50}));
  b.cancel();
  EXPECT_EQ(b.stored(child).position, (Vec2{10, 10}));
  EXPECT_FALSE(b.state().handle_edit);
}

TEST(SelectToolDispatch, AnEditedGroupKeepsOneOutlineFrameAfterFrame) {
  Tool b;
  const EntityId m1 = b.element(0, 0, 10, 10);
  const EntityId m2 = b.element(20, 0, 10, 10);
  const EntityId group = b.world.spawn_empty();
  b.world.put(group, Group{});
  b.world.put(group, GroupMembers{{m1, m2}});
  b.world.put(m1, GroupMember{group});
  b.world.put(m2, GroupMember{group});
  b.preview.push_interactive(group);
  // Two updates in a row stand for two frames. An outline appended without removing the previous
  // one would be counted twice below.
  b.tool.update(b.ctx);
  b.tool.update(b.ctx);
  const auto outlines = std::ranges::count_if(b.preview.overlays, [](const auto& p) {
    return std::holds_alternative<varkel_core::preview::DashedRotatedRect>(p);
  });
  EXPECT_EQ(outlines, 1);
  const auto& outline = std::get<varkel_core::preview::DashedRotatedRect>(b.preview.overlays.back());
  // The second member starts at x = 20 and is 10 wide, so the frame around both ends at 30.
  EXPECT_EQ(outline.x1, 30.0f);
}

// ---- keys ----

TEST(SelectToolKeys, EscapeLeavesEditingAndOutsideItIsNotConsumed) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  // Without this flag inline_text() returns null and the element offers no text to edit in place.
  // It is set after element(), which creates the provider.
  b.provider(0).interactive = true;
  EXPECT_FALSE(b.key("Escape").consumed);
  const ToolResponse entered = b.down(50, 50, kNone, 0, 2);
  EXPECT_EQ(b.preview.interactive_stack, (std::vector{e}));
  EXPECT_EQ(names(entered).back(), "preview");
  EXPECT_TRUE(b.key("Escape").consumed);
  EXPECT_TRUE(b.preview.interactive_stack.empty());
}

TEST(SelectToolKeys, ArrowsNudgeByScreenPixelsAndWriteOnlyTheStoredTransform) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  b.select({e});
  // One pixel at this zoom would be 1 / 0.005 = 200 units, yet the expected step is 100, so the
  // step does not grow without limit as the view zooms out. Shift makes it ten times as long,
  // 1000.
  b.input.zoom = 0.005f;
  const ToolResponse nudged = b.key("ArrowRight");
  EXPECT_EQ(b.stored(e).position, (Vec2{100, 0}));
  EXPECT_FALSE(b.preview.get_transform(e));
  EXPECT_EQ(names(nudged), (std::vector<std::string>{"world_commit", "toolbar_show"}));
  b.key("ArrowDown", "", kShift);
  EXPECT_EQ(b.stored(e).position, (Vec2{100, 1000}));
  // With ctrl or meta held the arrow is left unconsumed for the host, and the position stays as
  // the earlier nudges left it.
  EXPECT_FALSE(b.key("ArrowLeft", "", kCtrl).consumed);
  EXPECT_FALSE(b.key("ArrowLeft", "", kMeta).consumed);
  EXPECT_EQ(b.stored(e).position, (Vec2{100, 1000}));
}

TEST(SelectToolKeys, DeleteSparesPartsLockedAndHeldElements) {
  Tool b;
  EXPECT_FALSE(b.key("Delete").consumed);
  const EntityId parent = b.element(0, 0, 100, 100);
  const EntityId part = b.element(10, 10, 10, 10);
  const EntityId locked = b.element(200, 0, 10, 10);
  const EntityId held = b.element(300, 0, 10, 10);
  const EntityId free = b.element(400, 0, 10, 10);
  b.world.put(part, Parent{parent});
  b.world.put(locked, Locked{});
  b.world.insert_resource(varkel_core::components::runtime_resources::RemoteLocks{{{held, "peer"}}});
  // A part alone in the selection is not deleted, yet the key still clears the selection. The
  // event reports that with an empty list and no command goes out.
  b.select({part});
  const ToolResponse only_part = b.key("Backspace");
  EXPECT_TRUE(only_part.commands.empty());
  EXPECT_EQ(names(only_part), (std::vector<std::string>{"toolbar_hide"}));
  EXPECT_TRUE(ids_of(only_part.events.front()).empty());
  EXPECT_TRUE(b.preview.selection.empty());

  // Of the three, one is locked and one is held by a peer through RemoteLocks. Both are skipped
  // without stopping the deletion of the third, so a single command remains.
  b.select({locked, held, free});
  const ToolResponse mixed = b.key("Delete");
  ASSERT_EQ(mixed.commands.size(), 1u);
  EXPECT_EQ(mixed.commands.front().entity(), free);
}

TEST(SelectToolKeys, TypingIntoOneSelectedCellStartsASeededEdit) {
  Tool b;
  const EntityId table = b.element(0, 0, 200, 100);
  const EntityId a = b.element(0, 0, 100, 100);
  const EntityId c = b.element(100, 0, 100, 100);
  // One object serves as both the provider and its inline text, so inline_text() can return this.
  // The interface's methods are const, hence the mutable seed that records what the edit began
  // with.
  struct SeededProvider final : varkel_core::components::bounds_provider::BoundsProvider,
                                varkel_core::components::inline_text::InlineText {
    std::optional<EntityId> structured_selection_container(const varkel_core::world::VoskWorld&,
                                                           EntityId) const override {
      return container;
    }
    const InlineText* inline_text() const override { return this; }
    bool begin_edit_seeded(varkel_core::world::VoskWorld&, EntityId, std::optional<std::string> s) const override {
      seed = s;
      return true;
    }
    mutable std::optional<std::string> seed;
    std::optional<EntityId> container;
  };
  auto cells = std::make_shared<SeededProvider>();
  cells->container = table;
  b.bounds.register_matcher([a, c](const auto&, EntityId x) { return x == a || x == c; }, cells);
  b.select({a, c});
  // With two cells selected the typed key is not taken. Only after the selection shrinks to one
  // cell does the same key open that cell, with "x" handed over as the seed.
  EXPECT_FALSE(b.key("KeyX", "x").consumed);
  b.select({a});
  EXPECT_TRUE(b.key("KeyX", "x").consumed);
  EXPECT_EQ(cells->seed, "x");
  EXPECT_EQ(b.preview.interactive_stack, (std::vector{a}));
}

// ---- presses ----

TEST(SelectToolPress, TheCasesOfThePress) {
  {  // the right button changes nothing
    Tool b;
    const EntityId e = b.element(0, 0, 100, 100);
    EXPECT_FALSE(b.down(50, 50, kNone, 2).consumed);
    EXPECT_TRUE(b.preview.selection.empty());
    (void)e;
  }
  {  // the rotation handle 17 px out of the bottom-left corner; only the cursor when locked
    Tool b;
    const EntityId e = b.element(0, 0, 100, 100);
    b.select({e});
    // The corner is at (0, 100), so this point lies 17 to the left of it and 17 below, outside the
    // element itself. The release further down ends the rotation before the lock is added, so the
    // second press starts afresh.
    b.down(-17, 117);
    EXPECT_EQ(b.state().transform_mode, TransformMode::rotate());
    b.up(-17, 117);
    b.world.put(e, Locked{});
    b.down(-17, 117);
    EXPECT_EQ(b.state().transform_mode, TransformMode::none());
    EXPECT_EQ(b.preview.cursor, CursorStyle::Default);
  }
  {  // shift adds an unselected element and moves, never drops, a selected one
    Tool b;
    const EntityId x = b.element(0, 0, 100, 100);
    const EntityId y = b.element(200, 0, 100, 100);
    b.select({x});
    b.down(250, 50, kShift);
    b.up(250, 50, kShift);
    EXPECT_EQ(b.preview.selection, (std::vector{x, y}));
    // The press on the selected element starts a move, and since nothing moves before the release,
    // both elements stay selected in their old order.
    b.down(50, 50, kShift);
    EXPECT_EQ(b.state().transform_mode, TransformMode::move());
    b.up(50, 50, kShift);
    EXPECT_EQ(b.preview.selection, (std::vector{x, y}));
  }
  {  // ctrl on the only selected element empties the selection
    Tool b;
    const EntityId x = b.element(0, 0, 100, 100);
    b.select({x});
    const ToolResponse toggled = b.down(50, 50, kCtrl);
    EXPECT_TRUE(b.preview.selection.empty());
    EXPECT_EQ(names(toggled).front(), "toolbar_hide");
  }
  {  // alt on empty canvas draws a lasso with the lasso mode off
    Tool b;
    // Gesture 2 is the lasso and 1 the marquee. Alt chooses the lasso for this press alone: after
    // the release, the same press without alt starts a marquee again.
    b.down(500, 500, kAlt);
    EXPECT_EQ(b.state().gesture, 2);
    b.up(500, 500, kAlt);
    b.down(500, 500);
    EXPECT_EQ(b.state().gesture, 1);
  }
  {  // inside a turned multi-selection frame, off every element: a move of the selection
    Tool b;
    const EntityId x = b.element(0, 0, 100, 100, 0.5f);
    const EntityId y = b.element(150, 0, 100, 100, 0.5f);
    b.select({x, y});
    const auto frame = host::selection_frame::selection_frame(b.ctx, b.preview.selection);
    ASSERT_TRUE(frame);
    const Vec2 c = frame->bounds.center();
    b.at(c.x, c.y);
    // Guards the premise of the case: the frame's centre must fall in the gap between the two
    // turned elements, otherwise the press would pick one of them. The pointer is placed first
    // because picking reads it from the input state.
    ASSERT_FALSE(host::picking::pick_entity(b.ctx));
    const ToolResponse pressed = b.down(c.x, c.y);
    EXPECT_EQ(b.state().transform_mode, TransformMode::move());
    EXPECT_EQ(names(pressed).front(), "toolbar_hide");
  }
}

TEST(SelectToolPress, ATextScrollNamingASmallIdIsHandledAndChangesNothing) {
  Tool b;
  const EntityId e = b.element(0, 0, 10, 10);
  const UIEvent scroll{"textScroll", Json{{"entity", 5}, {"delta", 3}}};
  // True means the event was recognised, not that something was written: no scroll request ends up
  // on the element. The event below has another name and is turned down even though it carries no
  // payload.
  EXPECT_TRUE(apply_text_scroll_event(b.world, scroll));
  EXPECT_FALSE(b.world.get<varkel_core::click_action::TextScrollRequest>(e));
  EXPECT_FALSE(apply_text_scroll_event(b.world, UIEvent{"video_play", std::nullopt}));
}

// ---- releases ----

TEST(SelectToolRelease, AMarqueeTakesHalfAnElementAndNoFlatOne) {
  // The marquee starts left of the element and covers its full height, so the width decides.
  // Reaching x = 50 covers 50 of 100, exactly half and enough; 49 is too little.
  for (const auto& [right, taken] : {std::pair{50.0f, true}, std::pair{49.0f, false}}) {
    Tool b;
    const EntityId e = b.element(0, 0, 100, 100);
    // This element lies in the marquee's path too, but with a height of 0 its area is 0, and a
    // covered share of it would mean dividing by zero. It must not be taken in either round.
    b.element(0, 300, 100, 0);  // no area
    b.down(-10, -10);
    b.move(right, 400);
    const ToolResponse released = b.up(right, 400);
    EXPECT_EQ(b.preview.selection, taken ? std::vector{e} : std::vector<EntityId>{}) << right;
    // Both sides are booleans: the release reports toolbar_show first exactly when something was
    // taken. The empty check comes first so that front() is not called on an empty list.
    EXPECT_EQ(names(released).empty() || names(released).front() != "toolbar_show", !taken);
  }
}

TEST(SelectToolRelease, ALassoOfTwoPointsTakesNothingAndAFlatEdgeDividesByNothing) {
  Tool b;
  b.element(0, 0, 20, 20);
  b.down(-10, -10, kAlt);
  // Press and release add up to two distinct points, which enclose no area, so the selection stays
  // empty.
  b.move(-10, 30);
  b.up(-10, 30);
  EXPECT_TRUE(b.preview.selection.empty());
  b.down(-10, -10, kAlt);
  // The edge from (40, 40) to (-10, 40) has no height, the case in which a crossing computed over
  // the difference in y would divide by zero. The path surrounds the 20 x 20 element, so it must
  // still be taken.
  for (const Vec2 p : {Vec2{40, -8}, Vec2{40, 40}, Vec2{-10, 40}, Vec2{-10, -8}}) b.move(p.x, p.y);
  b.up(-10, -8);
  EXPECT_EQ(b.preview.selection.size(), 1u);
}

TEST(SelectToolRelease, AnEmptyClickClearsOnceAndAMoveBackToItsStartCommitsNothing) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  b.select({e});
  b.down(500, 500);
  EXPECT_EQ(names(b.up(500, 500)).front(), "toolbar_hide");
  b.down(500, 500);
  // The first click already emptied the selection, so the second has nothing to clear and sends no
  // selection event.
  EXPECT_EQ(names(b.up(500, 500)), (std::vector<std::string>{"preview"}));

  b.down(50, 50);
  b.preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
  b.move(80, 50);
  b.move(80, 50);
  // Goes back to the press point after a real drag to 80. The gesture still ends as a drag, but
  // the element is where it began, so the release below reports no world_commit.
  b.move(50, 50);
  const ToolResponse back = b.up(50, 50);
  EXPECT_EQ(names(back), (std::vector<std::string>{"toolbar_show", "toolbar_show", "preview"}));
}

TEST(SelectToolRelease, ARefusedHandleEditReportsNothingAndPutsTheChildrenBack) {
  Tool b;
  const EntityId owner = b.element(0, 0, 100, 100);
  const EntityId child = b.element(10, 10, 10, 10);
  auto provider = std::make_shared<HandleProvider>();
  provider->handle = {50, 50};  // inside: the frame's own handles sit on its edges
  provider->children = {child};
  b.bounds.register_matcher([owner](const auto&, EntityId x) { return x == owner; }, provider);
  b.select({owner});
  b.down(50, 50);
  b.move(90, 50);
  b.clock.advance(100);
  // accept is still false, so the provider refuses the edit. The move had already stored the child
  // at (90, 50), so the release must put it back, and no commit may report a change that did not
  // last.
  const ToolResponse refused = b.up(90, 50);
  EXPECT_EQ(names(refused), (std::vector<std::string>{"preview"}));
  EXPECT_EQ(b.stored(child).position, (Vec2{10, 10}));
}

TEST(SelectToolRelease, AMoveOfSeveralCommitsOnceWithTheInverseReversed) {
  Tool b;
  const EntityId x = b.element(0, 0, 100, 100);
  const EntityId y = b.element(200, 0, 100, 100);
  const EntityId z = b.element(400, 0, 100, 100);
  b.select({x, y, z});
  b.down(50, 50);
  b.preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
  b.move(80, 50);
  b.move(90, 50);
  const ToolResponse released = b.up(90, 50);
  const auto commits = std::ranges::count_if(released.events, [](const UIEvent& e) { return e.name == "world_commit"; });
  ASSERT_EQ(commits, 1);
  const Json& action = (*find(released, "world_commit")->payload)["actions"][0];
  ASSERT_EQ(action["forward"].size(), 3u);
  // Undo has to step back through the changes in the opposite order, so forward entry 0 pairs with
  // inverse entry 2, 1 with 1 and 2 with 0.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(action["forward"][i]["entity"], action["inverse"][2 - i]["entity"]);
  }
  EXPECT_EQ(b.stored(z).position, (Vec2{440, 0}));
}

TEST(SelectToolRelease, ACancelledResizeBySizePutsTheSizeBack) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  b.rules_for(e).dimension = true;
  b.select({e});
  b.down(100, 100);  // the bottom-right handle
  ASSERT_EQ(b.state().transform_mode.kind, TransformMode::Kind::Resize);
  b.move(150, 150);
  // Resizing by size replaces the stored BoundingBox during the drag, through the rule provider.
  // The cancel must therefore restore the box as well as the transform.
  EXPECT_NE(b.world.get<BoundingBox>(e)->max, (Vec2{100, 100}));
  b.cancel();
  EXPECT_EQ(b.world.get<BoundingBox>(e)->max, (Vec2{100, 100}));
}

// An element edited in place: keys move its x by one, it reports a caret at its edge and a
// neighbour, and records where drags of its text selection began.
class EditedProvider final : public varkel_core::components::bounds_provider::BoundsProvider,
                             public varkel_core::components::inline_text::InlineText {
 public:
  const InlineText* inline_text() const override { return this; }
  std::optional<std::string> commit_component() const override { return "transform"; }
  bool handle_key_input(varkel_core::world::VoskWorld& world, EntityId entity,
                        const varkel_core::components::bounds_provider::KeyInput& key) const override {
    // Returning false hands the key back to the tool. For ArrowLeft, the tool then asks about the
    // caret and the neighbour.
    if (key.code == "Enter" || key.code == "ArrowLeft") return false;
    (void)world.get_mut<Transform>(entity)->position.x++;
    return true;
  }
  bool caret_at_text_boundary(const varkel_core::world::VoskWorld&, EntityId, std::string_view) const override {
    return true;
  }
  std::optional<EntityId> neighbor_entity(const varkel_core::world::VoskWorld&, EntityId,
                                          std::string_view arrow) const override {
    return arrow == "ArrowLeft" ? neighbour : std::nullopt;
  }
  void start_drag_selection(varkel_core::world::VoskWorld&, EntityId, Vec2 point) const override {
    drag_starts.push_back(point);
  }
  void update_drag_selection(varkel_core::world::VoskWorld&, EntityId, Vec2 point) const override {
    drags.push_back(point);
  }
  std::optional<EntityId> neighbour;
  mutable std::vector<Vec2> drag_starts;
  // Starts with one point so that back() is valid even if no drag update arrives; calling it on an
  // empty vector would be undefined.
  mutable std::vector<Vec2> drags = {Vec2{}};
};

TEST(SelectToolKeys, EditingKeysBecomeOneDebouncedCommitAndAnArrowAtTheEdgeMovesOn) {
  Tool b;
  const EntityId left = b.element(-200, 0, 100, 100);
  const EntityId e = b.element(0, 0, 100, 100);
  auto provider = std::make_shared<EditedProvider>();
  provider->neighbour = left;
  b.world.put(e, SerializeTransform{});  // its "transform" record is the text's stand-in
  b.bounds.register_matcher([e](const auto&, EntityId x) { return x == e; }, provider);
  b.down(50, 50, kNone, 0, 2);
  b.up(50, 50);
  ASSERT_EQ(b.preview.interactive_stack, (std::vector{e}));
  EXPECT_TRUE(b.key("KeyA", "a").consumed);
  EXPECT_TRUE(b.key("KeyB", "b").consumed);
  const auto* pending = b.world.resource<varkel_core::world_commit::DebouncedComponentCommits>();
  ASSERT_TRUE(pending);
  // Both keys fall into one pending commit for the element. Its before is the x of 0 ahead of the
  // first key, its after the 2 that the second key left, so one undo would cover both.
  ASSERT_EQ(pending->pending.size(), 1u);
  EXPECT_EQ(pending->pending.front().second.before["position"][0], 0.0);
  EXPECT_EQ(pending->pending.front().second.after["position"][0], 2.0);

  // The provider turns this key down, says the caret is at the edge and names a neighbour. The
  // tool then ends the editing and selects the neighbour without opening it.
  const ToolResponse moved_on = b.key("ArrowLeft");
  EXPECT_TRUE(b.preview.interactive_stack.empty());
  EXPECT_EQ(b.preview.selection, (std::vector{left}));
  EXPECT_EQ(names(moved_on).front(), "toolbar_show");
}

TEST(SelectToolPress, APressInsideTheEditedElementDragsItsTextAndOneOutsideLeavesIt) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  const EntityId other = b.element(300, 0, 100, 100);
  auto provider = std::make_shared<EditedProvider>();
  b.bounds.register_matcher([e](const auto&, EntityId x) { return x == e; }, provider);
  b.down(50, 50, kNone, 0, 2);
  b.up(50, 50);
  const ToolResponse inside = b.down(20, 30);
  EXPECT_EQ(names(inside).front(), "interactive_changed");
  ASSERT_EQ(provider->drag_starts.size(), 1u);
  EXPECT_EQ(provider->drag_starts.front(), (Vec2{20, 30}));
  b.move(40, 30);  // travels the click distance
  b.move(45, 30);
  EXPECT_EQ(provider->drags.back(), (Vec2{45, 30}));
  b.up(45, 30);
  // One press does two things here: it leaves the edited element and selects the one under the
  // pointer, with no extra click in between.
  b.down(350, 50);
  EXPECT_TRUE(b.preview.interactive_stack.empty());
  EXPECT_EQ(b.preview.selection, (std::vector{other}));
}

TEST(SelectToolPress, ADoubleClickOnAButtonIsASingleClickAndItsActionKeepsTheSelection) {
  Tool b;
  const EntityId kept = b.element(300, 0, 100, 100);
  const EntityId button = b.element(0, 0, 100, 100);
  b.world.put(button, NonSelectable{});
  b.world.put(button, varkel_core::click_action::ClickAction{UIEvent{"video_play", Json::object()}});
  b.select({kept});
  // The button cannot be selected or opened, so the click count of 2 makes no difference. The
  // press is merely remembered as pending, and the action goes out on release.
  const ToolResponse pressed = b.down(50, 50, kNone, 0, 2);
  EXPECT_TRUE(b.state().pending_click);
  EXPECT_TRUE(pressed.consumed);
  const ToolResponse released = b.up(50, 50);
  ASSERT_TRUE(find(released, "video_play"));
  // The action was stored with an empty object as payload. The release adds the pointer's world
  // position to it, here 50 at zoom 1.
  EXPECT_EQ((*find(released, "video_play")->payload)["worldX"], 50.0);
  EXPECT_EQ(b.preview.selection, (std::vector{kept}));
}

TEST(SelectToolPress, APluginHandleSelectsItsElementUnlessItsGroupIsSelected) {
  Tool b;
  const EntityId owner = b.element(0, 0, 100, 100);
  auto provider = std::make_shared<HandleProvider>();
  provider->handle = {50, 50};
  b.bounds.register_matcher([owner](const auto&, EntityId x) { return x == owner; }, provider);
  const ToolResponse pressed = b.down(50, 50);
  EXPECT_EQ(b.preview.selection, (std::vector{owner}));
  EXPECT_EQ(names(pressed).front(), "toolbar_show");
  ASSERT_TRUE(b.state().handle_edit);
  b.up(50, 50);

  Tool g;
  const EntityId member = g.element(0, 0, 100, 100);
  const EntityId group = g.world.spawn_empty();
  g.world.put(group, Group{});
  g.world.put(group, GroupMembers{{member}});
  g.world.put(member, GroupMember{group});
  auto handle = std::make_shared<HandleProvider>();
  handle->handle = {50, 50};
  g.bounds.register_matcher([member](const auto&, EntityId x) { return x == member; }, handle);
  // Written directly rather than through select(), so the group is the whole selection. The handle
  // found below belongs to its member, which must not replace the group in the selection.
  g.preview.selection = {group};
  const ToolResponse on_member = g.down(50, 50);
  EXPECT_EQ(g.preview.selection, (std::vector{group}));
  EXPECT_TRUE(g.state().handle_edit);
  // The selection did not change, so unlike the press on the lone owner above there is no
  // selection event, although the handle edit has begun.
  EXPECT_EQ(names(on_member), (std::vector<std::string>{"preview"}));
}

TEST(SelectToolPress, ADetachDragSpawnsItsCopyOnceItHasMovedAndShowsTheAnsweredCursor) {
  Tool b;
  const EntityId e = b.element(0, 0, 100, 100);
  struct Detacher final : varkel_core::plugin_registry::RenderPluginDescriptor {
    std::string_view id() const override { return "detacher"; }
    bool owns_entity(varkel_core::world::VoskWorld&, EntityId) const override { return false; }
    void register_components(varkel_core::component_registry::ComponentRegistry&) const override {}
    // The entity is ignored and the user id is put into the copy's component, which lets the test
    // follow the id from the tool's options into the spawn. The tool asks this hook even though
    // owns_entity answers false.
    std::optional<varkel_core::plugin_registry::DetachDrag> select_begin_detach_drag(
        varkel_core::tools::ToolContext&, EntityId, std::string_view user, std::string_view) const override {
      return varkel_core::plugin_registry::DetachDrag{{Json{{"type", "locked"}, {"by", std::string(user)}}},
                                                      CursorStyle::Grab};
    }
  };
  b.plugins.insert(std::make_unique<Detacher>());
  b.tool.apply_options(Json{{"authorUserId", "u7"}});
  b.down(50, 50);
  EXPECT_EQ(b.preview.cursor, CursorStyle::Grab);
  // 3 units of travel are still a click, so nothing is spawned yet. The next move reaches 10, past
  // the limit of six, and returns the spawn command.
  EXPECT_TRUE(b.move(53, 50).commands.empty());
  const ToolResponse spawned = b.move(60, 50);
  ASSERT_EQ(spawned.commands.size(), 1u);
  const auto* spawn = std::get_if<varkel_core::world_command::Spawn>(&spawned.commands.front().value);
  ASSERT_TRUE(spawn);
  EXPECT_EQ(spawn->components.front()["by"], "u7");
  EXPECT_NE(spawn->entity, e);

  Tool quick;
  quick.element(0, 0, 100, 100);
  quick.plugins.insert(std::make_unique<Detacher>());
  quick.down(50, 50);
  // Travels just 2 before the release, so the drag ends without a copy. The stored detach state
  // has to go too, or a later move could still spawn one.
  const ToolResponse dropped = quick.up(52, 50);
  EXPECT_TRUE(dropped.commands.empty());
  EXPECT_FALSE(quick.state().detach_drag);
}

TEST(SelectToolPress, TableCellsArePickedRangedAndToggled) {
  Tool b;
  const EntityId table = b.element(0, 1000, 300, 100);  // away from its cells: they are picked
  std::vector<EntityId> cells;
  for (int i = 0; i < 3; ++i) cells.push_back(b.element(float(i) * 100.0f, 0, 100, 100));
  struct CellProvider final : varkel_core::components::bounds_provider::BoundsProvider {
    std::optional<EntityId> structured_selection_container(const varkel_core::world::VoskWorld&,
                                                           EntityId) const override {
      return table;
    }
    std::vector<EntityId> structured_selection_members_in_rect(const varkel_core::world::VoskWorld&, EntityId,
                                                               const BoundingBox& rect) const override {
      std::vector<EntityId> out;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        // A cell counts as inside when its centre, at 50, 150 or 250, lies within the rectangle's
        // x range, ends included. The y range is not looked at.
        const float cx = float(i) * 100.0f + 50.0f;
        if (cx >= rect.min.x && cx <= rect.max.x) out.push_back(cells[i]);
      }
      return out;
    }
    const varkel_core::components::inline_text::InlineText* inline_text() const override { return &text; }
    varkel_core::components::inline_text::InlineText text;
    EntityId table;
    std::vector<EntityId> cells;
  };
  auto provider = std::make_shared<CellProvider>();
  provider->table = table;
  provider->cells = cells;
  b.bounds.register_matcher([cells](const auto&, EntityId x) { return std::ranges::find(cells, x) != cells.end(); },
                            provider);
  b.select({cells[0]});
  b.down(50, 50);  // the sole selected cell: editing
  EXPECT_EQ(b.preview.interactive_stack, (std::vector{cells[0]}));
  b.up(50, 50);
  b.key("Escape");
  // Escape ended the editing but left the first cell selected, so the shift press ranges from it
  // to the third. The middle cell comes in without being clicked, as the provider names it among
  // the members in the rectangle.
  b.down(250, 50, kShift);
  b.up(250, 50, kShift);
  EXPECT_EQ(b.preview.selection, cells);
  b.down(250, 50, kCtrl);
  b.up(250, 50, kCtrl);
  EXPECT_EQ(b.preview.selection, (std::vector{cells[0], cells[1]}));
  b.select({cells[2]});
  // Toggling off the last selected cell selects the table that contains it, whereas a plain
  // element toggled this way leaves the selection empty.
  b.down(250, 50, kCtrl);
  EXPECT_EQ(b.preview.selection, (std::vector{table}));
}

TEST(SelectToolRelease, AMarqueeTakesAGroupOnceAndAMemberOfAGoneGroupItself) {
  Tool b;
  const EntityId m1 = b.element(0, 0, 10, 10);
  const EntityId m2 = b.element(20, 0, 10, 10);
  const EntityId orphan = b.element(40, 0, 10, 10);
  const EntityId group = b.world.spawn_empty();
  b.world.put(group, Group{});
  b.world.put(group, GroupMembers{{m1, m2}});
  b.world.put(m1, GroupMember{group});
  b.world.put(m2, GroupMember{group});
  const EntityId gone = b.world.spawn_empty();
  // The membership is stored first and its group despawned afterwards, so the element points at a
  // group that no longer exists. The marquee then has to take the element itself instead of the
  // dead id.
  b.world.put(orphan, GroupMember{gone});
  (void)b.world.despawn(gone);
  b.down(-5, -5);
  b.move(60, 20);
  b.up(60, 20);
  // Both members lie in the marquee but stand for their group, which must appear once and not once
  // per member.
  EXPECT_EQ(b.preview.selection, (std::vector{group, orphan}));
}

TEST(SelectToolRelease, FollowersRideAlongInTheOneCommit) {
  Tool b;
  const EntityId x = b.element(0, 0, 100, 100);
  const EntityId f = b.element(0, 200, 10, 10);
  // The follower is not selected, yet it must move by the same 40 as its leader, from (0, 200) to
  // (40, 200). Its change belongs in the leader's commit so that one undo brings both back.
  b.world.put(f, Follower{x});
  b.select({x});
  b.down(50, 50);
  b.preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
  b.move(80, 50);
  b.move(90, 50);
  const ToolResponse released = b.up(90, 50);
  ASSERT_TRUE(find(released, "world_commit"));
  const Json& action = (*find(released, "world_commit")->payload)["actions"][0];
  EXPECT_EQ(action["forward"].size(), 2u);
  EXPECT_EQ(b.stored(f).position, (Vec2{40, 200}));
}

TEST(SelectToolRelease, AMoveKeepsTheFrameCacheOfTheSameSetOnly) {
  Tool b;
  const EntityId x = b.element(0, 0, 100, 100);
  const EntityId y = b.element(200, 0, 100, 100);
  const EntityId z = b.element(400, 0, 100, 100);
  std::vector<EntityId> ids{x, y};
  // The cached ids are kept in order of their bits, so comparing them with a selection does not
  // depend on the order in which elements were selected.
  std::ranges::sort(ids, {}, [](EntityId e) { return e.to_bits(); });
  b.preview.set_custom(varkel_core::preview::kSelectFrameCacheKey,
                       varkel_core::preview::SelectionFrameCache{ids, BoundingBox{{0, 0}, {300, 100}}, 0.3f});
  const auto drag = [&](float from) {
    b.down(from, 50);
    b.preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
    b.move(from + 20, 50);
    b.move(from + 30, 50);
    b.up(from + 30, 50);
    return b.preview.get_custom<varkel_core::preview::SelectionFrameCache>(varkel_core::preview::kSelectFrameCacheKey);
  };
  b.select({x, y});
  const auto* kept = drag(50);
  ASSERT_TRUE(kept);
  EXPECT_FLOAT_EQ(kept->rotation, 0.3f);
  b.select({y, z});
  // The first drag moved y to 230 and left z at 400, so a press at 480 lands on z. The set is now
  // y and z, and the planted rotation must not be reused for it.
  const auto* other = drag(480);
  ASSERT_TRUE(other);
  EXPECT_FLOAT_EQ(other->rotation, 0.0f);
}

TEST(SelectToolRelease, APluginThatFinishesTheDragSendsItsCommitAlone) {
  Tool b;
  const EntityId x = b.element(0, 0, 100, 100);
  struct Finisher final : varkel_core::plugin_registry::RenderPluginDescriptor {
    std::string_view id() const override { return "finisher"; }
    bool owns_entity(varkel_core::world::VoskWorld&, EntityId) const override { return false; }
    void register_components(varkel_core::component_registry::ComponentRegistry&) const override {}
    std::optional<Json> select_finish_drag(varkel_core::tools::ToolContext&) const override {
      // Any value returned here takes over the end of the drag. The release passes this payload on
      // unchanged as its one world_commit and adds neither its own actions nor a selection event.
      return Json{{"actions", Json::array()}};
    }
  };
  b.plugins.insert(std::make_unique<Finisher>());
  b.select({x});
  b.down(50, 50);
  b.preview.set_custom_silent(varkel_core::preview::kSelectDragTextureReadyKey, true);
  b.move(80, 50);
  b.move(90, 50);
  b.clock.advance(100);
  const ToolResponse released = b.up(90, 50);
  EXPECT_EQ(names(released), (std::vector<std::string>{"world_commit", "preview"}));
  EXPECT_EQ(*released.events.front().payload, (Json{{"actions", Json::array()}}));
}

TEST(SelectToolRelease, TheRightButtonIsLeftToTheHost) {
  Tool b;
  const EntityId x = b.element(0, 0, 100, 100);
  b.select({x});
  b.down(300, 300);
  // The left press above started a marquee that is still open. Releasing the right button must not
  // end it or clear the selection, so the event goes back unconsumed with gesture still at 1.
  const ToolResponse released = b.up(300, 300, kNone, 2);
  EXPECT_FALSE(released.consumed);
  EXPECT_EQ(b.state().gesture, 1);
  EXPECT_EQ(b.preview.selection, (std::vector{x}));
}

TEST(SelectToolRelease, ShiftClickOnASelectedElementKeepsIt) {
  Tool b;
  const EntityId x = b.element(0, 0, 100, 100);
  const EntityId y = b.element(200, 0, 100, 100);
  b.select({x, y});
  b.down(50, 50, kShift);
  // The release sees a shift click that never became a drag. It must not narrow the selection to
  // the clicked element, and it reports toolbar_show for the pair.
  const ToolResponse released = b.up(50, 50, kShift);
  EXPECT_EQ(b.preview.selection, (std::vector{x, y}));
  EXPECT_EQ(names(released).front(), "toolbar_show");
}

}  // namespace
}  // namespace varkel_editor::tools::select
