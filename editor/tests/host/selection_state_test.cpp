/*
 * Checks the operations that change or read the host's current selection: picking entities, taking
 * a snapshot, sending an update to a plugin, entering or leaving edits, and asking for remote
 * locks. The selection and its frame live in the host's preview, while the outside world hears of
 * changes through events that wait in a queue until they are flushed. The tests therefore look at
 * the preview directly, but flush before they look for an event, except where the operation itself
 * delivers it.
 */
#include <varkel_editor/host/selection_state.hpp>

#include <variant>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/world_commit.hpp>

#include "board_fixture.hpp"

namespace varkel_editor::host {
namespace {

using namespace varkel_core::components;
using varkel_core::preview::SelectionBox;
using testing::BoardFixture;

// Writes the update's "x" into the entities' transforms.
class MoveDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  std::string_view id() const override { return "mover"; }
  // Claims whatever carries the fixture's Element component, so the entities made by board.element
  // find this descriptor without its id being named.
  bool owns_entity(varkel_core::world::VoskWorld& world, EntityId entity) const override {
    return world.get<testing::Element>(entity) != nullptr;
  }
  void register_components(varkel_core::component_registry::ComponentRegistry&) const override {}
  // The update must hold a number under "x". Entities without a Transform are passed over.
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities, const Json& update) const override {
    for (const EntityId entity : entities) {
      if (auto* transform = world.get_mut<Transform>(entity)) transform->position.x = update["x"].get<float>();
    }
  }
};

// Returns the first selection frame among the overlays, or null if there is none. The pointer
// leads into the overlay list, so fetch it again after the selection changes.
const SelectionBox* frame_of(const varkel_core::preview::PreviewState& preview) {
  for (const auto& primitive : preview.overlays) {
    if (const auto* frame = std::get_if<SelectionBox>(&primitive)) return frame;
  }
  return nullptr;
}

TEST(SelectionState, SelectingOneEntityOrNone) {
  BoardFixture board;
  auto& host = *board.host;
  const EntityId e = board.element(0, 0, 100, 50, 0.5f);

  selection_state::select_entity(host, e);
  ASSERT_EQ(host.preview().selection, std::vector{e});
  const SelectionBox* frame = frame_of(host.preview());
  ASSERT_TRUE(frame);
  // A single entity passes its own rotation on to the frame, unlike the list selection in the next
  // test.
  EXPECT_EQ(frame->rotation, 0.5f);
  EXPECT_TRUE(frame->rotation_handle);
  host.flush_ui_events();
  ASSERT_EQ(board.named("selection").size(), 1u);
  EXPECT_EQ((*board.named("selection")[0]->payload)["reason"], "toolbar_show");

  // Clearing the events already delivered leaves the hide event as the only one to count below.
  board.events.clear();
  selection_state::select_entity(host, std::nullopt);
  host.flush_ui_events();
  EXPECT_TRUE(host.preview().selection.empty());
  EXPECT_TRUE(host.preview().overlays.empty());
  ASSERT_EQ(board.named("selection").size(), 1u);
  EXPECT_EQ((*board.named("selection")[0]->payload)["reason"], "toolbar_hide");
}

TEST(SelectionState, SelectingAListKeepsTheLiveEntitiesWithAnUnturnedFrame) {
  BoardFixture board;
  auto& host = *board.host;
  const EntityId a = board.element(0, 0, 10, 10, 0.4f);
  const EntityId b = board.element(50, 50, 10, 10);
  // Despawned before the call, so its id is still in the list but names no living entity.
  const EntityId dead = board.element(0, 0, 1, 1);
  (void)host.world.despawn(dead);

  selection_state::select_entities(host, std::vector{b, dead, a});
  // The order of the list is kept, b before a, with the dead id taken out between them.
  EXPECT_EQ(host.preview().selection, (std::vector{b, a}));
  const SelectionBox* frame = frame_of(host.preview());
  ASSERT_TRUE(frame);
  // The 0.4 of a is not carried over, since b is unturned.
  EXPECT_EQ(frame->rotation, 0.0f);
  EXPECT_EQ(frame->handle_mode, varkel_core::preview::HandleMode::None);
  EXPECT_FALSE(frame->rotation_handle);

  // Flush first, then clear: the event of the first selection is still queued, and clearing alone
  // would let it turn up beside the next one.
  host.flush_ui_events();
  board.events.clear();
  // A list of nothing but dead ids acts like an empty selection: the old one is dropped, its frame
  // goes and the toolbar is told to hide.
  selection_state::select_entities(host, std::vector{dead});
  host.flush_ui_events();
  EXPECT_TRUE(host.preview().selection.empty());
  EXPECT_EQ(frame_of(host.preview()), nullptr);
  ASSERT_EQ(board.named("selection").size(), 1u);
  EXPECT_EQ((*board.named("selection")[0]->payload)["reason"], "toolbar_hide");
}

TEST(SelectionState, SnapshotIsReturnedNotQueued) {
  BoardFixture board;
  auto& host = *board.host;
  EXPECT_EQ(selection_state::selection_snapshot(host), std::nullopt);
  // Sets the selection directly, which queues no event, so the empty queue at the end speaks for
  // the snapshot alone.
  host.preview().selection = {board.element(0, 0, 10, 10)};
  const auto snapshot = selection_state::selection_snapshot(host);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->name, "selection");
  EXPECT_EQ((*snapshot->payload)["reason"], "snapshot");
  EXPECT_TRUE(host.commits.event_hub.queue().empty());
}

TEST(SelectionState, UpdateSelectionCommitsWithTheDeferredActionsAround) {
  BoardFixture board;
  auto& host = *board.host;
  host.descriptors.insert(std::make_unique<MoveDescriptor>());
  const EntityId e = board.element(0, 0, 10, 10);
  host.world.put(e, SerializeTransform{});
  host.preview().selection = {e};
  varkel_core::world_commit::DeferredEntityActions deferred;
  const Json deferred_forward{{"component", {{"type", "locked"}}}, {"entity", e.to_bits()}, {"type", "add_component"}};
  const Json deferred_inverse{{"component_type", "locked"}, {"entity", e.to_bits()}, {"type", "remove_component"}};
  // The first list holds the forward actions waiting for this entity and the second their
  // inverses.
  deferred.entries[e] = {{deferred_forward}, {deferred_inverse}};
  host.world.insert_resource(std::move(deferred));

  // Unknown plugin ids fall back to the entity's descriptor.
  ASSERT_TRUE(selection_state::update_selection(host, "unknown", std::vector{e}, Json{{"x", 42.0}}));
  EXPECT_EQ(host.world.get<Transform>(e)->position.x, 42.0f);
  // No flush is needed here: the commit and the selection event have been delivered by the time
  // update_selection returns.
  const auto commits = board.named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  const Json& action = (*commits[0]->payload)["actions"][0];
  // The deferred action comes before the move in the forward list and after it in the inverse
  // list, so the inverse takes the steps back in the opposite order.
  EXPECT_EQ(action["forward"].front(), deferred_forward);
  EXPECT_EQ(action["forward"].size(), 2u);
  EXPECT_EQ(action["inverse"].back(), deferred_inverse);
  EXPECT_EQ(action["inverse"].size(), 2u);
  // The entry is used up by the commit, so a later one cannot carry the same actions again.
  EXPECT_TRUE(host.world.resource<varkel_core::world_commit::DeferredEntityActions>()->entries.empty());
  ASSERT_EQ(board.named("selection").size(), 1u);
  EXPECT_EQ((*board.named("selection")[0]->payload)["reason"], "toolbar_show");
}

TEST(SelectionState, UpdateSelectionRefusesWhatNoDescriptorAnswers) {
  BoardFixture board;
  auto& host = *board.host;
  const EntityId e = board.element(0, 0, 10, 10);
  // Cleared so that a refused update that still asked for a redraw would be noticed.
  host.render_requested = false;
  EXPECT_EQ(selection_state::update_selection(host, "mover", std::vector{e}, Json::object()),
            std::unexpected(selection_state::SelectionStateError::NoDescriptor));
  // The descriptor is missing here as well, so the answer shows that an empty list is reported
  // first.
  EXPECT_EQ(selection_state::update_selection(host, "mover", {}, Json::object()),
            std::unexpected(selection_state::SelectionStateError::NoEntities));
  EXPECT_FALSE(host.render_requested);
  EXPECT_TRUE(host.commits.event_hub.queue().empty());
  EXPECT_FALSE(selection_state::message(selection_state::SelectionStateError::NoDescriptor).empty());
}

TEST(SelectionState, ExitingEditsRaisesChangedOnlyWhenSomethingWasOpen) {
  BoardFixture board;
  auto& host = *board.host;
  host.preview().dirty = false;
  selection_state::exit_interactive_all(host);
  EXPECT_FALSE(host.preview().dirty);

  const EntityId e = board.element(0, 0, 10, 10);
  host.preview().push_interactive(e);
  // Cleared after the push, so that the flag checked below can come from the exit alone.
  host.preview().dirty = false;
  selection_state::exit_interactive_all(host);
  EXPECT_TRUE(host.preview().interactive_stack.empty());
  EXPECT_TRUE(host.preview().dirty);
  EXPECT_TRUE(host.commits.event_hub.queue().empty());
}

TEST(SelectionState, EditingEntryPointsNeedAnEditingProvider) {
  BoardFixture board;
  auto& host = *board.host;
  const EntityId e = board.element(0, 0, 10, 10);
  // The plain provider refuses both; the entity stays selected.
  EXPECT_FALSE(selection_state::start_seeded_edit(host, e, "seed"));
  EXPECT_EQ(host.preview().selection, std::vector{e});
  EXPECT_TRUE(host.preview().interactive_stack.empty());
  EXPECT_FALSE(selection_state::insert_editing_text(host, "x"));
  // Opens the entity by hand. The first refusal came with no edit open; this one must come from
  // the provider.
  host.preview().push_interactive(e);
  EXPECT_FALSE(selection_state::insert_editing_text(host, "x"));
}

TEST(SelectionState, RemoteLocksCoverGroupsThroughTheirMembers) {
  BoardFixture board;
  auto& world = board.host->world;
  const EntityId group = world.spawn_empty();
  world.put(group, Group{});
  const EntityId member = board.element(0, 0, 10, 10);
  // The link runs from the member to the group alone, with no GroupMembers list, so the lock check
  // has to find the members through this component.
  world.put(member, GroupMember{group});
  // There is no RemoteLocks resource in the world yet, and that counts as unlocked.
  EXPECT_FALSE(selection_state::entity_is_remote_locked(world, member));
  runtime_resources::RemoteLocks locks;
  locks.holders[member] = "user-2";
  world.insert_resource(std::move(locks));
  EXPECT_TRUE(selection_state::entity_is_remote_locked(world, member));
  // The group is not a key in holders itself; the lock on its one member is enough.
  EXPECT_TRUE(selection_state::entity_is_remote_locked(world, group));
  EXPECT_FALSE(selection_state::entity_is_remote_locked(world, board.element(0, 0, 1, 1)));
}

}  // namespace
}  // namespace varkel_editor::host
