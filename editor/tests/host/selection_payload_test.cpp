/*
 * Checks the JSON payload of the selection event from its building to its completion. Two builders
 * make it, one for the host and one for the select tool, and they differ in where a group's bounds
 * and the overall bounds come from. The host then completes a payload in place with plugin names,
 * options and screen boxes, either on the way through emit_selection_event_for_current and
 * flush_ui_events or by a direct call to augment_selection_event. The last test covers the frame
 * bounds computed for a selection. The tests share the fixture's host, whose preview holds the
 * current selection.
 */
#include <varkel_editor/host/selection_payload.hpp>

#include <gtest/gtest.h>

#include <varkel_editor/host/selection_frame.hpp>
#include <varkel_editor/tools/select/clipboard.hpp>
#include <varkel_editor/tools/select/selection_event.hpp>

#include "board_fixture.hpp"

namespace varkel_editor::host::testing {
namespace {

using varkel_core::components::Group;
using varkel_core::components::GroupMember;
using varkel_core::components::GroupMembers;
using varkel_core::preview::SelectionFrameCache;

// Leaves its elements out of a multi-selection's frame.
struct Excluded {};
class ExcludedProvider final : public varkel_core::components::bounds_provider::BoundsProvider {
 public:
  // The answer ignores the entity, so whether an element is left out depends on which provider the
  // registry finds for it. The rest of the behaviour comes from the base provider.
  bool include_in_multi_selection_frame(const VoskWorld&, EntityId) const override { return false; }
};

// BoardFixture brings the host, the element maker and the recorded events. gtest builds a new
// fixture for each test, so entities and events do not carry over.
class SelectionPayloadTest : public BoardFixture, public ::testing::Test {
 protected:
  // Links both ways, from the group to its members and from each member back. The group gets
  // neither a Transform nor a box, and the tests rely on that where its own bounds must be
  // missing. An empty list gives a group without members.
  EntityId group_of(std::vector<EntityId> members) {
    const EntityId g = host->world.spawn_empty();
    host->world.put(g, Group{});
    host->world.put(g, GroupMembers{members});
    for (const EntityId m : members) host->world.put(m, GroupMember{g});
    return g;
  }
  // Runs the tool's builder on this one entity and returns item 0 by value, since the event ends
  // with the call.
  Json select_tool_item(EntityId entity) {
    const EntityId list[] = {entity};
    auto event = tools::select::build_selection_event(host->world, host->preview(), *host->bounds_providers,
                                                      &host->descriptors, list, "toolbar_show");
    return (*event.payload)["selection"][0];
  }
};

TEST_F(SelectionPayloadTest, BuildersForAnElementAnUnboundedOneAndAnEmptyList) {
  const EntityId plain = element(10, 20, 30, 40);
  // An entity without components keeps its place in the list, with null for what it cannot supply,
  // so items stay in step with the ids passed in.
  const EntityId unbounded = host->world.spawn_empty();
  const EntityId list[] = {plain, unbounded};
  const auto host_event = selection_payload::build_selection_event(host->world, *host->bounds_providers,
                                                                   host->descriptors, list, std::nullopt, "r");
  const auto tool_event = tools::select::build_selection_event(host->world, host->preview(), *host->bounds_providers,
                                                               &host->descriptors, list, "r");
  for (const auto* event : {&host_event, &tool_event}) {
    const Json& items = (*event->payload)["selection"];
    EXPECT_EQ(items[0]["bounds"], selection_payload::bounds_to_json({{10, 20}, {40, 60}}));
    // Decimal text keeps the whole 64-bit id, which a reader that holds numbers as doubles would
    // lose above 2^53.
    EXPECT_EQ(items[0]["id_str"], std::to_string(plain.to_bits()));
    EXPECT_TRUE(items[1]["bounds"].is_null());
    EXPECT_TRUE(items[1]["rotation"].is_null());
  }
  // The tool's builder unites its elements; the host's takes the frame handed in.
  EXPECT_EQ((*tool_event.payload)["overall_bounds"], selection_payload::bounds_to_json({{10, 20}, {40, 60}}));
  EXPECT_TRUE((*host_event.payload)["overall_bounds"].is_null());

  // The tool's builder takes the descriptors by pointer, and an empty list works without them. The
  // keys are still present, with an empty array and a null box.
  const auto empty = tools::select::build_selection_event(host->world, host->preview(), *host->bounds_providers,
                                                          nullptr, {}, "toolbar_hide");
  EXPECT_EQ(*empty.payload, (Json{{"reason", "toolbar_hide"}, {"selection", Json::array()}, {"overall_bounds", nullptr}}));
}

TEST_F(SelectionPayloadTest, SelectToolGroupRotationIsSharedOnlyWithinTolerance) {
  struct Case {
    float second;
    float rotation;
  };
  // The first member is turned by 0.3. A second at 0.30005 is 0.00005 away and shares that
  // rotation; one at 0.5 does not, and the group then reports 0.
  for (const Case c : {Case{0.30005f, 0.3f}, Case{0.5f, 0.0f}}) {
    const EntityId g = group_of({element(0, 0, 10, 10, 0.3f), element(20, 0, 10, 10, c.second)});
    const Json item = select_tool_item(g);
    EXPECT_FLOAT_EQ(item["rotation"].get<float>(), c.rotation);
    EXPECT_EQ(item["group_members"].size(), 2u);
    // The union is taken over the members' unturned boxes: the second starts at 20 and is 10 wide,
    // so the edge is exactly 30 in both cases.
    EXPECT_FLOAT_EQ(item["bounds"]["max"]["x"].get<float>(), 30.0f);
  }
  // The host's builder takes the group's own bounds, which it has none of here.
  const EntityId g = group_of({element(0, 0, 10, 10)});
  const EntityId list[] = {g};
  const auto event = selection_payload::build_selection_event(host->world, *host->bounds_providers, host->descriptors,
                                                              list, std::nullopt, "r");
  EXPECT_TRUE((*event.payload)["selection"][0]["bounds"].is_null());

  // With a stored box and placement of its own, the host's builder reports that box, not
  // the members' union that the tool's builder reports.
  host->world.put(g, Transform{{100, 0}, {1, 1}, 0.0f, 0});
  // The box is local to the placement: x from 0 to 50 at position 100 is reported as 100 to 150.
  // The member stays at 0 to 10, so the two sources cannot be confused.
  host->world.put(g, BoundingBox{{0, 0}, {50, 40}});
  const auto own = selection_payload::build_selection_event(host->world, *host->bounds_providers, host->descriptors,
                                                            list, std::nullopt, "r");
  EXPECT_EQ((*own.payload)["selection"][0]["bounds"], selection_payload::bounds_to_json({{100, 0}, {150, 40}}));
  EXPECT_EQ(select_tool_item(g)["bounds"], selection_payload::bounds_to_json({{0, 0}, {10, 10}}));

  // For an empty list the host's builder gives the same payload as the tool's builder.
  const auto empty = selection_payload::build_selection_event(host->world, *host->bounds_providers, host->descriptors,
                                                              {}, std::nullopt, "toolbar_hide");
  EXPECT_EQ(*empty.payload, (Json{{"reason", "toolbar_hide"}, {"selection", Json::array()}, {"overall_bounds", nullptr}}));
}

TEST_F(SelectionPayloadTest, CompletionAddsFrameScreenBoxesAndRotationAboveThreshold) {
  struct Case {
    float rotation;
    bool screen_rotation;
  };
  // The two values lie on either side of the threshold: 0.0005 counts as unturned, while 0.002
  // adds the rotation and the unrotated box, which appear together or not at all.
  for (const Case c : {Case{0.0005f, false}, Case{0.002f, true}}) {
    const EntityId e = element(0, 0, 100, 50, c.rotation);
    host->preview().selection = {e};
    // Drops what the previous round delivered, so that the count of one below is about this round
    // alone.
    events.clear();
    host->emit_selection_event_for_current("toolbar_show");
    // The event is looked up after the flush, when it has been delivered with its completion.
    host->flush_ui_events();
    ASSERT_EQ(named("selection").size(), 1u);
    const Json& payload = *named("selection")[0]->payload;
    EXPECT_TRUE(payload.contains("screen_bounds"));
    EXPECT_EQ(payload.contains("screen_rotation"), c.screen_rotation);
    EXPECT_EQ(payload.contains("screen_bounds_unrotated"), c.screen_rotation);
  }
  // A group without an owning descriptor is reported as "group"; ids below 2^32 are passed over.
  UIEvent event{"selection", Json{{"selection", {{{"id", group_of({}).to_bits()}}, {{"id", 42}}}}}};
  // The direct call bypasses the queue and changes the payload in place.
  host->selection.augment_selection_event(*event.payload);
  EXPECT_EQ((*event.payload)["selection"][0]["plugin"], "group");
  EXPECT_EQ((*event.payload)["selection"][1], (Json{{"id", 42}}));
  // This payload has no overall_bounds, and the completion adds no screen box to it.
  EXPECT_FALSE(event.payload->contains("screen_bounds"));
}

// The toolbar offers Ungroup for an item of type "group". Grouping, a paste and another
// client's records make groups without a kind of their own; a container keeps its kind.
TEST_F(SelectionPayloadTest, AGroupOfNoKindReadsAsAGroupWhoeverMadeIt) {
  // Makes the entity the current selection, so callers that need another one must set it again
  // afterwards. The type is read from the last event delivered; with no event the result is null,
  // which matches no kind and fails the check.
  const auto announced_type = [&](EntityId entity) {
    host->preview().selection = {entity};
    events.clear();
    host->emit_selection_event_for_current("toolbar_show");
    host->flush_ui_events();
    const auto selections = named("selection");
    return selections.empty() ? Json() : (*selections.back()->payload)["selection"][0]["entity_type"];
  };
  // Checks both routes to the type, the tool's builder and the event the host sends, because
  // either could miss a kind on its own. The Group check makes sure that the type is not right for
  // an entity that is no group.
  const auto expect_group = [&](EntityId entity, std::string_view kind) {
    EXPECT_NE(host->world.get<Group>(entity), nullptr);
    EXPECT_EQ(select_tool_item(entity)["entity_type"], kind);
    EXPECT_EQ(announced_type(entity), kind);
  };

  host->preview().selection = {element(0, 0, 10, 10), element(20, 0, 10, 10)};
  host->group_selection();
  // Grouping leaves the new group selected, which is how the test gets its id.
  const EntityId grouped = host->preview().selection.front();
  {
    // The label lasts until the block ends, so a failure inside expect_group tells which origin of
    // the group it concerns.
    SCOPED_TRACE("grouped");
    expect_group(grouped, "group");
  }

  host->preview().selection = {grouped};
  const auto copied = tools::select::build_clipboard_payload(*host, "board");
  ASSERT_TRUE(copied);
  // The payload goes through its text form, so the group has to survive being written out and read
  // back.
  tools::select::paste_clipboard_payload(*host, tools::select::to_text(*copied), "board");
  // The paste selects the new group and not its members, hence one entry for a group of two.
  ASSERT_EQ(host->preview().selection.size(), 1u);
  const EntityId pasted = host->preview().selection.front();
  EXPECT_NE(pasted, grouped);
  {
    SCOPED_TRACE("pasted");
    expect_group(pasted, "group");
  }

  const EntityId first = element(0, 50, 10, 10), second = element(20, 50, 10, 10);
  // Sets an id aside without creating the entity. The Spawn record below creates it under that id.
  const EntityId remote = host->world.reserve_entity();
  using varkel_core::entity::to_json;
  // These records carry the same two-way links as group_of: the spawned group lists its members,
  // and each member then gets a component naming the group. No record gives the group a kind.
  const varkel_core::world_command::WorldCommand records[] = {
      {varkel_core::world_command::Spawn{remote,
                                         {Json{{"type", "group"}},
                                          Json{{"type", "group.members"}, {"members", {to_json(first), to_json(second)}}},
                                          Json{{"type", "transform"}, {"position", {0, 0}}}}}},
      {varkel_core::world_command::AddComponent{first, Json{{"type", "group.member"}, {"group", to_json(remote)}}}},
      {varkel_core::world_command::AddComponent{second, Json{{"type", "group.member"}, {"group", to_json(remote)}}}}};
  host->apply_world_commands(records);
  {
    SCOPED_TRACE("another client's");
    expect_group(remote, "group");
  }

  // The entity is still a Group, so this shows that a kind of its own takes precedence over the
  // plain "group".
  host->world.put(remote, varkel_core::components::EntityType{"table"});
  {
    SCOPED_TRACE("a container");
    expect_group(remote, "table");
  }
}

// A plugin whose options each test sets; the owner claims the test's elements.
class OptionsDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  OptionsDescriptor(std::string id, bool owner) : id_(std::move(id)), owner_(owner) {}
  std::string_view id() const override { return id_; }
  // Ownership hangs on the Element component. A group from group_of has none, so nobody owns it,
  // and a descriptor built with owner false claims nothing.
  bool owns_entity(VoskWorld& world, EntityId entity) const override {
    return owner_ && world.get<Element>(entity) != nullptr;
  }
  // Answers for whatever entity it is asked about, owned or not. That lets the "other" plugin add
  // options to an element that belongs to "owner".
  std::optional<Json> get_options(VoskWorld&, EntityId) const override { return options; }
  void register_components(varkel_core::component_registry::ComponentRegistry&) const override {}

  // Each case sets this anew. Without a value the plugin has no options, which is not the same as
  // options that are no object.
  std::optional<Json> options;

 private:
  std::string id_;
  bool owner_;
};

// Takes min_x as Json so that a test can pass the number 0 or the string "0"; the string makes the
// box non-numeric. The other corner is fixed at (10, 20).
Json text_bounds(Json min_x) {
  return Json{{"textWorldBounds", {{"min", {{"x", min_x}, {"y", 0}}}, {"max", {{"x", 10}, {"y", 20}}}}}};
}

TEST_F(SelectionPayloadTest, CompletionNamesThePluginAndMergesTheOptions) {
  auto owner_descriptor = std::make_unique<OptionsDescriptor>("owner", true);
  auto other_descriptor = std::make_unique<OptionsDescriptor>("other", false);
  // Taken before the pointers are moved into the host. Moving a unique_ptr leaves the object where
  // it is, so the references stay valid while the host keeps the descriptors.
  OptionsDescriptor& owner = *owner_descriptor;
  OptionsDescriptor& other = *other_descriptor;
  host->descriptors.insert(std::move(owner_descriptor));
  host->descriptors.insert(std::move(other_descriptor));
  const EntityId e = element(0, 0, 10, 10);
  const EntityId group = group_of({});
  // The expected boxes go through the host's own camera: (0, 0) belongs to text_bounds(0) and (5,
  // 0) to text_bounds(5). The cases therefore check which box is chosen, not the conversion
  // itself.
  const Json text_screen = selection_payload::bounds_to_screen_json(host->camera_rig.camera, {{0, 0}, {10, 20}});
  const Json frame_text_screen = selection_payload::bounds_to_screen_json(host->camera_rig.camera, {{5, 0}, {10, 20}});

  struct Case {
    const char* name;
    EntityId entity;
    Json item;  // as a builder left it
    std::optional<Json> owner_options, other_options;
    // A missing entity_type is filled in, but a key that is present stays, even with null as its
    // value. An item that already has ui still gets its entity_type, yet neither a plugin nor
    // options.
    Json expected;  // the completed item
  };
  const std::uint64_t id = e.to_bits();
  const std::uint64_t group_id = group.to_bits();
  // In the first case the owner gives a = 1 and the other plugin a = 2 and b = 3, so ui becomes a
  // = 1, b = 3. Options that are no object lose to an object from another plugin, but stay if the
  // other's are no object either.
  const Case cases[] = {
      {"the owner's options are the ui; others add the keys it lacks",
       e, Json{{"id", id}}, Json{{"a", 1}}, Json{{"a", 2}, {"b", 3}},
       Json{{"id", id}, {"entity_type", "owner"}, {"plugin", "owner"}, {"ui", {{"a", 1}, {"b", 3}}}}},
      {"options that are no object give way to the others'",
       e, Json{{"id", id}}, Json("plain"), Json{{"b", 3}},
       Json{{"id", id}, {"entity_type", "owner"}, {"plugin", "owner"}, {"ui", {{"b", 3}}}}},
      {"options that are no object stand alone",
       e, Json{{"id", id}}, Json("plain"), Json("ignored"),
       Json{{"id", id}, {"entity_type", "owner"}, {"plugin", "owner"}, {"ui", "plain"}}},
      {"the text's world bounds give a screen box",
       e, Json{{"id", id}, {"entity_type", nullptr}}, Json{{"text", text_bounds(0)}}, std::nullopt,
       Json{{"id", id}, {"entity_type", nullptr}, {"plugin", "owner"}, {"text_screen_bounds", text_screen},
            {"ui", {{"text", text_bounds(0)}}}}},
      {"the frame's text counts only without the text's",
       e, Json{{"id", id}}, Json{{"frameText", text_bounds(5)}}, std::nullopt,
       Json{{"id", id}, {"entity_type", "owner"}, {"plugin", "owner"}, {"text_screen_bounds", frame_text_screen},
            {"ui", {{"frameText", text_bounds(5)}}}}},
      {"a text box that is not numeric hides the frame's",
       e, Json{{"id", id}}, Json{{"text", text_bounds("0")}, {"frameText", text_bounds(5)}}, std::nullopt,
       Json{{"id", id}, {"entity_type", "owner"}, {"plugin", "owner"},
            {"ui", {{"text", text_bounds("0")}, {"frameText", text_bounds(5)}}}}},
      {"an item with its ui is left alone",
       e, Json{{"id", id}, {"ui", 7}}, Json{{"a", 1}}, Json{{"b", 3}},
       Json{{"id", id}, {"entity_type", "owner"}, {"ui", 7}}},
      {"a group nobody owns", group, Json{{"id", group_id}}, std::nullopt, std::nullopt,
       Json{{"id", group_id}, {"entity_type", "group"}, {"plugin", "group"}}},
      {"a group with options of other plugins", group, Json{{"id", group_id}}, std::nullopt, Json{{"b", 3}},
       Json{{"id", group_id}, {"entity_type", "group"}, {"plugin", "group"}, {"ui", {{"b", 3}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both descriptors outlive the case, so both are set each time, even to nothing; otherwise the
    // options of the case before would leak into this one.
    owner.options = c.owner_options;
    other.options = c.other_options;
    // A new event for each case, because the completion writes into the payload it is given.
    UIEvent event{"selection", Json{{"selection", {c.item}}}};
    host->selection.augment_selection_event(*event.payload);
    EXPECT_EQ((*event.payload)["selection"][0], c.expected) << (*event.payload)["selection"][0].dump();
  }
}

TEST_F(SelectionPayloadTest, FrameBoundsHonourTheMultiSelectionRuleAndTheFrameCache) {
  const EntityId a = element(0, 0, 10, 10);
  const EntityId b = element(100, 100, 10, 10);
  const auto& bounds = *host->bounds_providers;
  const EntityId both[] = {a, b};
  EXPECT_EQ(selection_frame::compute_selection_frame_bounds(host->world, bounds, host->preview(), both),
            (BoundingBox{{0, 0}, {110, 110}}));

  varkel_core::bounds_provider_registry::BoundsProviderRegistry excluding;
  // An element marked Excluded still carries Element, so two providers could apply to it. The
  // checks below need the one for Excluded to be found.
  excluding.register_for_component<Excluded>(std::make_shared<ExcludedProvider>());
  excluding.register_for_component<Element>(std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
  host->world.put(b, Excluded{});
  // b drops out, which leaves the box of a alone.
  EXPECT_EQ(selection_frame::compute_selection_frame_bounds(host->world, excluding, host->preview(), both),
            (BoundingBox{{0, 0}, {10, 10}}));
  host->world.put(a, Excluded{});
  // When all the elements ask to be left out, the rule is set aside and both count again, instead
  // of the selection having no frame.
  EXPECT_EQ(selection_frame::compute_selection_frame_bounds(host->world, excluding, host->preview(), both),
            (BoundingBox{{0, 0}, {110, 110}}));

  // Members with different rotations: the cached frame of exactly these ids is used.
  host->world.get_mut<Transform>(a)->rotation = 0.2f;
  // The elements reach to 110, so a result ending at (20, 10) must come from the cache. The calls
  // from here on use the host's own registry, where the Excluded marks have no effect.
  SelectionFrameCache cache{{a, b}, BoundingBox{{0, 0}, {20, 10}}, 0.0f};
  std::ranges::sort(cache.entities);
  host->preview().set_custom(varkel_core::preview::kSelectFrameCacheKey, cache);
  EXPECT_EQ(selection_frame::compute_selection_frame_bounds(host->world, bounds, host->preview(), both),
            (BoundingBox{{0, 0}, {20, 10}}));
  // A turned frame gives the box around it; a cache of other ids is not used.
  cache.rotation = 0.5f;
  host->preview().set_custom(varkel_core::preview::kSelectFrameCacheKey, cache);
  const BoundingBox turned = selection_frame::rotated_aabb(cache.bounds, 0.5f);
  // Turning the 20 by 10 box by 0.5 makes it about 20 * 0.479 + 10 * 0.878 = 18.4 high. Were it
  // still 10, the next check could pass without any turning.
  EXPECT_GT(turned.max.y - turned.min.y, 10.0f);
  EXPECT_EQ(selection_frame::compute_selection_frame_bounds(host->world, bounds, host->preview(), both), turned);
  const EntityId c = element(200, 0, 10, 10);
  const EntityId three[] = {a, b, c};
  const auto wider = selection_frame::compute_selection_frame_bounds(host->world, bounds, host->preview(), three);
  ASSERT_TRUE(wider);
  // The cache names two ids and the selection has three, so the box is computed anew and reaches
  // the far edge of c at 200 + 10.
  EXPECT_EQ(wider->max.x, 210.0f);
  // So small an angle counts as none and the box comes back unchanged. Turned for real, its edges
  // would move by about 0.00005 and the exact comparison would fail.
  EXPECT_EQ(selection_frame::rotated_aabb({{0, 0}, {2, 2}}, 0.00005f), (BoundingBox{{0, 0}, {2, 2}}));
}

}  // namespace
}  // namespace varkel_editor::host::testing
