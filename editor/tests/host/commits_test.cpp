/*
 * Checks how world commands turn into history actions, how these leave the host as world_commit
 * events, and how wire ids are minted and translated. An action pairs forward commands with
 * inverses, which are worked out from the world as it stands before the command runs. Two routes
 * lead there: handle_tool_response stacks spawns in z and gives them wire ids, while
 * apply_world_commands takes records as given. Actions wait in the host until a flush or a frame
 * sends them, and the cases then read the recorded events or the undo stack.
 */
#include <varkel_editor/host/commits.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <varkel_core/components/z_index.hpp>
#include <varkel_core/entity_utils.hpp>
#include <varkel_editor/host/groups.hpp>

#include "board_fixture.hpp"

namespace varkel_editor::host::testing {
namespace {

namespace world_command = varkel_core::world_command;
using varkel_core::component_registry::ComponentFactory;
using varkel_core::component_registry::ComponentRegistry;
using varkel_core::component_registry::ComponentResult;
using varkel_core::components::Follower;
using varkel_core::components::Group;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::components::Parent;
using varkel_core::components::ZIndex;
using varkel_core::entity::SyncedId;
using varkel_core::tools::SpawnRequest;
using varkel_core::world_command::WorldCommand;

// An element kind whose record is kept as it came, with one reference member "target".
struct ShapeRecord {
  Json record;
};
// Gives the stored record back unchanged, so a case can compare whole records with what it sent.
class ShapeFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "shape"; }
  std::optional<std::string_view> entity_kind() const override { return "shape"; }
  // Marks target as holding entity ids, which is why completing a commit rewrites the numbers in
  // it and not those in size.
  std::vector<std::string_view> ref_fields() const override { return {"target"}; }
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    world.put(entity, ShapeRecord{record});
    // A spawn through a command brings only its records, so the marker that BoardFixture::element
    // puts by hand is added here. Removing the record leaves it in place.
    world.put(entity, Element{});
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    (void)world.remove<ShapeRecord>(entity);
    return {};
  }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* shape = world.get<ShapeRecord>(entity);
    return shape ? std::optional(shape->record) : std::nullopt;
  }
};
// Spawning it records no commit, as the background grid does.
class GridFactory final : public ComponentFactory {
 public:
  std::string_view component_type() const override { return "grid"; }
  bool suppresses_spawn_commit() const override { return true; }
  ComponentResult add_to_entity(VoskWorld&, EntityId, const Json&) const override { return {}; }
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return {}; }
};

// The test kinds are registered while the registry can still be changed; the host receives it as
// const.
std::shared_ptr<const ComponentRegistry> commits_registry() {
  auto out = core_registry();
  out->register_factory(std::make_unique<ShapeFactory>());
  out->register_factory(std::make_unique<GridFactory>());
  return out;
}

Json shape(int size) { return Json{{"type", "shape"}, {"size", size}}; }

class CommitsTest : public BoardFixture, public ::testing::Test {
 protected:
  CommitsTest() : BoardFixture(commits_registry()) {}
  const ComponentRegistry& reg() const { return *host->component_registry; }
  // Flushes first, since actions may still be waiting in the host, and returns those of the first
  // recorded commit, or none without a commit. Earlier commits stay in events, so a case that
  // wants a second one must clear it. The JSON is copied out because named gives pointers into
  // events.
  std::vector<Json> commit_actions() {
    host->flush_ui_events();
    const auto commits = named("world_commit");
    return commits.empty() ? std::vector<Json>{} : (*commits.front()->payload)["actions"].get<std::vector<Json>>();
  }
};

// The commands are built into actions but not applied, so each case is judged against the same two
// entities. A null expected value means no action, which differs from an action with an empty
// inverse.
TEST_F(CommitsTest, ActionPerCommandKind) {
  VoskWorld& world = host->world;
  const EntityId parent = element(0, 0, 10, 10);
  const EntityId child = element(1, 1, 2, 2);
  world.put(child, Parent{parent});
  const Json p = parent.to_bits();
  const Json c = child.to_bits();

  struct Case {
    const char* name;
    world_command::WorldCommand command;
    Json expected;  // null: no action
  };
  // Despawning the parent takes the child first, and the inverse spawns the parent first, so that
  // the child's parent record names an entity that exists. Removing an absent record still gives a
  // forward command but leaves nothing to restore. Setting a record where none was is undone by a
  // removal.
  const Case cases[] = {
      {"spawn suppressing commits", {world_command::Spawn{parent, {Json{{"type", "grid"}}}}}, nullptr},
      {"despawn re-creates children in reverse order",
       {world_command::Despawn{parent}},
       Json{{"forward", {{{"entity", c}, {"type", "despawn"}}, {{"entity", p}, {"type", "despawn"}}}},
            {"inverse",
             {{{"components", {bounds_record(10, 10)}}, {"entity", p}, {"type", "spawn"}},
              {{"components", {bounds_record(2, 2), Json{{"type", "parent"}, {"entity", p}}}},
               {"entity", c},
               {"type", "spawn"}}}}}},
      {"remove without a record",
       {world_command::RemoveComponent{parent, "shape"}},
       Json{{"forward", {{{"component_type", "shape"}, {"entity", p}, {"type", "remove_component"}}}},
            {"inverse", Json::array()}}},
      {"set without type", {world_command::SetComponent{parent, Json{{"size", 1}}}}, nullptr},
      {"set over nothing",
       {world_command::SetComponent{parent, shape(1)}},
       Json{{"forward", {{{"component", shape(1)}, {"entity", p}, {"type", "set_component"}}}},
            {"inverse", {{{"component_type", "shape"}, {"entity", p}, {"type", "remove_component"}}}}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto action = commits::build_commit_action_for_command(world, reg(), test.command);
    if (test.expected.is_null()) {
      EXPECT_FALSE(action.has_value());
    } else {
      ASSERT_TRUE(action.has_value());
      EXPECT_EQ(history_action::to_json(*action), test.expected) << history_action::to_json(*action).dump();
    }
  }
}

// Fault mended: taking back an add over an existing record removed it, and taking back a
// spawn onto a live entity despawned the entity with everything it held.
TEST_F(CommitsTest, InversesOfAddsAndSpawnsOverLiveEntitiesKeepWhatWasThere) {
  VoskWorld& world = host->world;
  const EntityId e = element(0, 0, 10, 10);
  world.put(e, ShapeRecord{shape(1)});
  // The state both cases must return to. The second can start from it because the first has put
  // everything back.
  const auto before = host->commits.snapshot_entity(e);
  const Json locked{{"type", "locked"}};
  struct Case {
    const char* name;
    WorldCommand command;
  };
  const Case cases[] = {
      {"add over an existing record", {world_command::AddComponent{e, shape(2)}}},
      {"spawn onto a live entity, one record new and one replaced", {world_command::Spawn{e, {locked, shape(3)}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before apply_command: the inverse takes the old record from the world, and once
    // the command has run shape(1) is gone.
    const auto action = commits::build_commit_action_for_command(world, reg(), c.command);
    ASSERT_TRUE(action.has_value());
    ASSERT_TRUE(world_command::apply_command(world, reg(), c.command));
    // Guards the comparison at the end, which a command without effect would pass as well.
    EXPECT_NE(host->commits.snapshot_entity(e), before);
    // For the second case the inverse has to remove locked and put shape(1) back over shape(3). A
    // despawn among the inverses would take e away and stop at the assertion after the loop.
    for (const WorldCommand& command : action->inverse) {
      if (std::holds_alternative<world_command::Despawn>(command.value)) {
        varkel_core::entity_utils::despawn_with_registry(world, reg(), command.entity());
      } else {
        EXPECT_TRUE(world_command::apply_command(world, reg(), command));
      }
    }
    ASSERT_TRUE(world.contains(e));
    EXPECT_EQ(host->commits.snapshot_entity(e), before);
  }
}

// Fault mended: the frame pruned a despawned member from its group's list and recorded
// nothing, so undoing the despawn brought the member back outside its group.
TEST_F(CommitsTest, AMemberLeavingItsGroupTakesTheListChangeIntoItsAction) {
  VoskWorld& world = host->world;
  // An ordinal is needed before ids can be minted. The group and both members get wire ids because
  // the undo below finds entities by them.
  host->commits.wire_ids.set_id_ordinal(0);
  const EntityId a = element(0, 0, 10, 10);
  const EntityId b = element(20, 0, 10, 10);
  const EntityId group = world.spawn(Group{}, Transform{}, GroupMembers{{a, b}});
  for (const EntityId e : {a, b, group}) host->commits.wire_ids.register_synced_for_local(e);
  world.put(a, GroupMember{group});
  world.put(b, GroupMember{group});
  // Read now, because after the despawn a can no longer be asked for its wire id.
  const std::uint64_t wire_a = world.synced_of(a)->value;
  const std::uint64_t wire_group = world.synced_of(group)->value;

  const std::vector<WorldCommand> despawn{{world_command::Despawn{a}}};
  host->apply_world_commands(despawn);
  // Time moves on and a frame runs, which sends the commit without a separate flush.
  clock.set(2000.0);
  (void)host->render_to_texture({}, 1280, 720);
  EXPECT_EQ(groups::listed_members(world, group), std::vector{b});
  // The document hears of the shorter list with the despawn.
  const auto commits = named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  const Json& ops = (*commits[0]->payload)["ops"];
  EXPECT_TRUE(std::ranges::any_of(ops, [&](const Json& op) {
    return op["entity"] == wire_group && op["component"] == "group.members";
  })) << ops.dump();

  // Undo replays the entry's inverses on wire ids, the last action first.
  const auto& entry = host->commits.history.undo_stack.back();
  // Goes backwards because a later action may rest on an earlier one. An empty result means that
  // no command of the batch was refused.
  for (auto action = entry.rbegin(); action != entry.rend(); ++action) {
    EXPECT_TRUE(world_command::apply_synced_batch(world, reg(), action->inverse,
                                                  world_command::SyncedBatchPath::LoadOrReplay)
                    .empty());
  }
  // Another frame runs before the check, so the restored list must also outlast the host's own
  // upkeep of groups.
  clock.set(3000.0);
  (void)host->render_to_texture({}, 1280, 720);
  // The member may return under another local id, so it is looked up by its wire id. It must stand
  // ahead of b again, which shows that the order of the list is restored too.
  const auto restored = world.lookup_synced(SyncedId{wire_a});
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(groups::listed_members(world, group), (std::vector{*restored, b}));
}

// A group may come ahead of its members in one batch: its list is whole when they have come.
TEST_F(CommitsTest, AGroupSpawnedAheadOfItsMembersKeepsItsList) {
  VoskWorld& world = host->world;
  // Reserving the ids first lets the group's list name a and b before either is spawned.
  const EntityId group = world.reserve_entity();
  const EntityId a = world.reserve_entity();
  const EntityId b = world.reserve_entity();
  const auto id = [](EntityId e) { return varkel_core::entity::to_json(e); };
  const auto member = [&](EntityId e) {
    return WorldCommand{world_command::Spawn{e, {shape(1), Json{{"type", "group.member"}, {"group", id(group)}}}}};
  };
  const std::vector<WorldCommand> batch{
      {world_command::Spawn{group, {Json{{"type", "group"}}, Json{{"type", "group.members"},
                                                                  {"members", Json::array({id(a), id(b)})}}}}},
      member(a), member(b)};
  host->apply_world_commands(batch);
  EXPECT_EQ(groups::listed_members(world, group), (std::vector{a, b}));
  const auto actions = commit_actions();
  ASSERT_FALSE(actions.empty());
  // An empty list here would mean that the members were dropped as unknown before their own spawns
  // ran, and a replay would then build an empty group.
  EXPECT_EQ(actions.front().dump().find(R"("members":[])"), std::string::npos) << actions.front().dump();
}

// The highest z that counts is 6, so the spawns get 7 and 8 in command order; counting the 50
// would have given 51 and 52. The bounds record sent beside the second shape is not folded into
// the shape's record.
TEST_F(CommitsTest, SpawnsStackUpwardsAndZSaturates) {
  host->world.put(element(0, 0, 1, 1), ZIndex{6, 1});
  host->world.put(element(0, 0, 1, 1), ZIndex{50, 0});  // back layer: not counted
  const EntityId a{100, 1}, b{101, 1};
  ToolResponse response;
  response.commands = {{world_command::Spawn{a, {shape(1)}}}, {world_command::Spawn{b, {shape(2), bounds_record(1, 1)}}}};
  host->handle_tool_response(std::move(response));
  EXPECT_EQ(host->world.get<ShapeRecord>(a)->record["zIndex"], 7);
  EXPECT_EQ(host->world.get<ShapeRecord>(b)->record["zIndex"], 8);
  EXPECT_FALSE(host->world.get<ShapeRecord>(b)->record.contains("bounds"));

  // One more than the largest 32-bit value would overflow, so the next z stays at that maximum.
  host->world.put(element(0, 0, 1, 1), ZIndex{std::numeric_limits<std::int32_t>::max(), 1});
  EXPECT_EQ(commits::next_z_bias(host->world), std::numeric_limits<std::int32_t>::max());
}

// The second request names its leader by the source id 7 that the first request carries, since
// neither has an entity yet. The marker record becomes a Follower component and must stay out of
// the action, where a source id would mean nothing.
TEST_F(CommitsTest, PasteFollowerBecomesAFollowerAndNeverAnAction) {
  host->commits.wire_ids.set_id_ordinal(0);
  SpawnRequest leader{7, {shape(1)}, true, false};
  SpawnRequest follower{std::nullopt, {shape(2), Json{{"type", "__paste.follower"}, {"leaderSource", 7}}}, true, false};
  ToolResponse response;
  response.spawn_requests = {leader, follower};
  host->handle_tool_response(std::move(response));

  const auto& selection = host->preview().selection;
  ASSERT_EQ(selection.size(), 2u);
  ASSERT_NE(host->world.get<Follower>(selection[1]), nullptr);
  EXPECT_EQ(host->world.get<Follower>(selection[1])->leader, selection[0]);
  const auto actions = commit_actions();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1].dump().find("__paste"), std::string::npos);
  // Named by their wire ids on the way out.
  EXPECT_EQ(actions[0]["forward"][0]["entity"], host->world.synced_of(selection[0])->value);
  // One event covers the whole response, not one for each spawn.
  EXPECT_EQ(named("selection").size(), 1u);
}

// Index 5 lies outside the list of one request and is passed over. That leaves a single member, so
// no group is made.
TEST_F(CommitsTest, AGroupOfOneSpawnedMemberIsNoGroup) {
  ToolResponse response;
  response.spawn_requests = {SpawnRequest{std::nullopt, {shape(1)}, true, false}};
  response.spawn_groups = {{0, 5}};
  host->handle_tool_response(std::move(response));
  std::size_t groups = 0;
  host->world.each<Group>([&](EntityId, Group&) { ++groups; });
  EXPECT_EQ(groups, 0u);

  ToolResponse two;
  two.spawn_requests = {SpawnRequest{std::nullopt, {shape(1)}, false, false},
                        SpawnRequest{std::nullopt, {shape(2)}, false, false}};
  two.spawn_groups = {{0, 1}};
  host->handle_tool_response(std::move(two));
  // The counter still stands at zero from the first half, so it can go on counting here.
  host->world.each<Group>([&](EntityId, Group&) { ++groups; });
  EXPECT_EQ(groups, 1u);
  // The selection holds the group in place of its two members.
  ASSERT_EQ(host->preview().selection.size(), 1u);
  EXPECT_NE(host->world.get<Group>(host->preview().selection[0]), nullptr);
}

// Faults mended: a failing command or spawn leaves no action and no reserved id behind.
TEST_F(CommitsTest, FailedCommandsAndSpawnsLeaveNoAction) {
  host->commits.wire_ids.set_id_ordinal(0);
  const EntityId live = element(0, 0, 1, 1);
  ToolResponse response;
  // "entity_type" without its member is refused.
  response.commands = {{world_command::AddComponent{live, Json{{"type", "entity_type"}}}},
                       {world_command::SetComponent{live, shape(3)}}};
  response.spawn_requests = {SpawnRequest{std::nullopt, {Json{{"type", "entity_type"}}}, true, false}};
  host->handle_tool_response(std::move(response));
  // The refused add does not stop the set that follows it, so exactly one action is left.
  const auto actions = commit_actions();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["forward"][0]["type"], "set_component");
  EXPECT_TRUE(host->preview().selection.empty());
  // With ordinal 0 the first id is 2^32 + 65536 = 4295032832. The lookup would find an entity if
  // the refused spawn had left its reservation behind.
  const SyncedId reserved{(std::uint64_t{1} << 32) + 65536};
  EXPECT_EQ(host->world.lookup_synced(reserved), std::nullopt);
}

// target has a wire id, so its local bits must be replaced wherever they stand, even inside a
// list. The number 12 and the unsynced entity have no wire id and pass through. Completion changes
// the commit in place and adds ops for the forward command, which the payload does not bring.
TEST_F(CommitsTest, CompletionWritesMutationsAndRewritesReferences) {
  host->commits.wire_ids.set_id_ordinal(0);
  const EntityId target = element(0, 0, 1, 1);
  host->commits.wire_ids.register_synced_for_local(target);
  const std::uint64_t wire = host->world.synced_of(target)->value;
  const EntityId unsynced{55, 3};
  Json payload{{"actions",
                {{{"forward", {{{"type", "set_component"},
                                {"entity", target.to_bits()},
                                {"component", {{"type", "shape"}, {"target", {target.to_bits(), 12, unsynced.to_bits()}}}}}}},
                  {"inverse", Json::array()},
                  {"inverse_ops",
                   {{{"op", "set_field"}, {"entity", 9}, {"component", "shape"}, {"field", "target"},
                     {"value", target.to_bits()}}}}}}}};
  host_event::WorldCommit commit{{*history_action::from_json(payload["actions"][0])}};
  host->commits.complete_world_commit(commit);
  const Json action = history_action::to_json(commit.actions[0]);
  const Json expected_refs = Json::array({wire, 12, unsynced.to_bits()});
  EXPECT_EQ(action["forward"][0]["entity"], wire);
  EXPECT_EQ(action["forward"][0]["component"]["target"], expected_refs);
  ASSERT_TRUE(action.contains("ops"));
  for (const Json& op : action["ops"]) {
    EXPECT_EQ(op["entity"], wire);
    if (op["field"] == "target") {
      EXPECT_EQ(op["value"], expected_refs);
    }
  }
  // Entities below 2^32 in mutations pass unchanged; reference fields are still rewritten.
  EXPECT_EQ(action["inverse_ops"][0]["entity"], 9);
  EXPECT_EQ(action["inverse_ops"][0]["value"], wire);
}

// commit_entity_change compares a snapshot taken earlier with the entity's present records, so the
// edit itself is made straight on the world. Equal states send nothing; going from shape(1) to
// shape(2) gives one action with the new record forward and the old one as its inverse.
TEST_F(CommitsTest, DiffActionsAndEntityChanges) {
  const EntityId e = element(0, 0, 1, 1);
  host->world.put(e, ShapeRecord{shape(1)});
  const auto before = host->commits.snapshot_entity(e);
  host->commits.commit_entity_change(e, before);
  host->flush_ui_events();
  EXPECT_TRUE(named("world_commit").empty());

  host->world.get_mut<ShapeRecord>(e)->record = shape(2);
  host->commits.commit_entity_change(e, before);
  const auto actions = commit_actions();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["forward"][0]["component"], shape(2));
  EXPECT_EQ(actions[0]["inverse"][0]["component"], shape(1));
  EXPECT_EQ(history_action::to_json(host->commits.history.undo_stack.back()[0])["ops"][0]["op"], "set_field");
}

// Says that the selection holds layout entities, whose frame the layout keeps itself.
class LayoutDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  std::string_view id() const override { return "layout"; }
  bool owns_entity(VoskWorld&, EntityId) const override { return false; }
  void register_components(ComponentRegistry&) const override {}
  // Answers yes whatever is selected, while owns_entity claims nothing, so this answer is the
  // descriptor's one effect on the host.
  bool host_selection_needs_frame_refresh(VoskWorld&, Entities) const override { return true; }
};

TEST_F(CommitsTest, ApplicationCommandsBecomeOneCommitAndASelectionUpdate) {
  // Ids could be minted from here on, so the missing wire id checked below shows that this route
  // does not mint one.
  host->commits.wire_ids.set_id_ordinal(0);
  const EntityId kept = element(0, 0, 10, 10);
  const EntityId gone = element(20, 0, 10, 10);
  host->world.put(kept, ShapeRecord{shape(1)});
  auto& preview = host->preview();
  preview.selection = {kept, gone};
  preview.add_overlay(varkel_core::preview::SelectionBox{});
  preview.set_custom(varkel_core::preview::kSelectFrameCacheKey, varkel_core::preview::SelectionFrameCache{});
  // Both flags are reset so that the true values checked later come from the call and not from the
  // setup.
  preview.dirty = false;
  host->render_requested = false;
  const EntityId fresh{200, 1};
  const std::vector<WorldCommand> commands{{world_command::SetComponent{kept, shape(2)}},
                                           {world_command::Despawn{gone}},
                                           {world_command::Spawn{fresh, {shape(3)}}}};
  host->apply_world_commands(commands);

  EXPECT_EQ(host->world.get<ShapeRecord>(kept)->record, shape(2));
  EXPECT_FALSE(host->world.contains(gone));
  // The records as given: no z is injected and no wire id minted.
  EXPECT_EQ(host->world.get<ShapeRecord>(fresh)->record, shape(3));
  EXPECT_EQ(host->world.synced_of(fresh), std::nullopt);
  // The despawned entity leaves the selection. The overlay and the cached frame belonged to the
  // old selection and are dropped with it.
  EXPECT_EQ(preview.selection, std::vector{kept});
  EXPECT_TRUE(preview.overlays.empty());
  EXPECT_FALSE(preview.custom.contains(varkel_core::preview::kSelectFrameCacheKey));
  EXPECT_TRUE(preview.dirty);
  EXPECT_TRUE(host->render_requested);

  const auto actions = commit_actions();
  // All three actions are in the first commit, which shows that the commands were bundled and kept
  // their order. gone and fresh have no wire id, so their local bits go out as they are.
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0]["forward"][0]["type"], "set_component");
  EXPECT_EQ(actions[0]["inverse"][0]["component"], shape(1));
  EXPECT_EQ(actions[1]["forward"][0], (Json{{"entity", gone.to_bits()}, {"type", "despawn"}}));
  EXPECT_EQ(actions[2]["forward"][0]["entity"], fresh.to_bits());
  EXPECT_EQ(actions[2]["forward"][0]["components"], Json::array({shape(3)}));
  ASSERT_EQ(named("selection_update").size(), 1u);
  const Json& update = *named("selection_update")[0]->payload;
  EXPECT_EQ(update["reason"], "world_commands_applied");
  EXPECT_EQ(update["selection"].size(), 1u);
}

// Fault mended: a command that fails leaves no action, and a failed spawn takes back only
// an entity it created.
TEST_F(CommitsTest, ApplicationCommandsThatFailCommitNothing) {
  const EntityId live = element(0, 0, 10, 10);
  host->world.put(live, ShapeRecord{shape(1)});
  host->preview().selection = {live};
  const EntityId fresh{200, 1};
  // "entity_type" without its member is refused.
  const Json refused{{"type", "entity_type"}};
  // Three ways to fail: an add on a live entity, a spawn of a new one and a spawn onto the live
  // one. fresh exists only through its failed spawn and must be gone again; live was there before
  // and must keep shape(1).
  const std::vector<WorldCommand> failing{{world_command::AddComponent{live, refused}},
                                          {world_command::Spawn{fresh, {refused}}},
                                          {world_command::Spawn{live, {refused}}}};
  host->apply_world_commands(failing);
  EXPECT_FALSE(host->world.contains(fresh));
  ASSERT_TRUE(host->world.contains(live));
  EXPECT_EQ(host->world.get<ShapeRecord>(live)->record, shape(1));
  EXPECT_TRUE(commit_actions().empty());
  // The selection is still announced as it stands.
  EXPECT_EQ(named("selection_update").size(), 1u);

  // With layout entities selected the layout refreshes the frame and no update is sent.
  events.clear();
  // From here on the host leaves the selection update out, while the commit is still sent.
  host->descriptors.insert(std::make_unique<LayoutDescriptor>());
  const std::vector<WorldCommand> set{{world_command::SetComponent{live, shape(2)}}};
  host->apply_world_commands(set);
  EXPECT_EQ(commit_actions().size(), 1u);
  EXPECT_TRUE(named("selection_update").empty());
}

// Follows one host's counter step by step. Each expected id rests on the calls before it, so the
// order of the lines matters.
TEST(SyncedIds, MintingTable) {
  BoardFixture board;
  RenderHost& host = *board.host;
  const std::uint64_t g1 = std::uint64_t{1} << 32;
  // Without an ordinal there is no range to mint from.
  EXPECT_EQ(host.commits.wire_ids.next_synced_bits(), std::nullopt);

  // The range for ordinal n starts at 2^32 + (n + 1) * 65536, so ordinal 0 begins at offset 65536
  // and counts up by one.
  host.commits.wire_ids.set_id_ordinal(0);
  EXPECT_EQ(host.commits.wire_ids.next_synced_bits()->value, g1 + 65536);
  EXPECT_EQ(host.commits.wire_ids.next_synced_bits()->value, g1 + 65537);

  // With an id at offset 10 already bound, ordinal 2 does not start at the bare beginning of its
  // range but at 3 * 65536 + 10 = 196618 above 2^32.
  host.world.bind_synced(host.world.spawn_empty(), SyncedId{g1 + 10});
  host.commits.wire_ids.set_id_ordinal(2);
  EXPECT_EQ(host.commits.wire_ids.next_synced_bits()->value, g1 + 3 * 65536 + 10);

  // Fault mended: an id another writer already holds is passed over.
  host.world.bind_synced(host.world.spawn_empty(), SyncedId{g1 + 3 * 65536 + 11});
  // Offset 11 has just been bound to another entity, so the counter moves on to 12.
  EXPECT_EQ(host.commits.wire_ids.next_synced_bits()->value, g1 + 3 * 65536 + 12);

  // The reserved entity already has its wire id, so registering it again must not use up a number.
  const EntityId e = host.commits.wire_ids.reserve_synced_entity();
  const auto counter = host.commits.wire_ids.next_synced_counter;
  host.commits.wire_ids.register_synced_for_local(e);
  EXPECT_EQ(host.commits.wire_ids.next_synced_counter, counter);

  EXPECT_EQ(id_translation::local_of_wire(host.world, 12345), std::nullopt);
  EXPECT_EQ(id_translation::local_of_wire(host.world, host.world.synced_of(e)->value), e);
  // A local entity's own 64-bit form names no element, whether or not the entity has a wire id.
  const EntityId plain = host.world.spawn_empty();
  EXPECT_EQ(id_translation::local_of_wire(host.world, plain.to_bits()), std::nullopt);
  // If the two numbers were equal, the next check would look up a real wire id and prove nothing
  // about local ones.
  ASSERT_NE(e.to_bits(), host.world.synced_of(e)->value);
  EXPECT_EQ(id_translation::local_of_wire(host.world, e.to_bits()), std::nullopt);
  // On the way out a number without a wire id passes unchanged, while on the way in an unknown
  // number gives nullopt.
  EXPECT_EQ(id_translation::translate_out(host.world, plain.to_bits()), plain.to_bits());
  EXPECT_EQ(id_translation::translate_out(host.world, 77), 77u);
}

}  // namespace
}  // namespace varkel_editor::host::testing
