/*
 * Checks how a selection becomes a clipboard payload, how the payload is written and read as text,
 * and how that text is pasted into a render host. A copy starts from the preview's selection,
 * which the cases set directly, and widens it to group members, containers and a factory's
 * dependents. A paste spawns new entities around the pointer, points the references between them
 * at the new ids and leaves them selected. The board names given to copy and paste decide whether
 * ids outside the copy still mean anything. Each case gets a fresh fixture, so nothing carries
 * over between them.
 */
#include <varkel_editor/tools/select/clipboard.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <varkel_base/testing/captured_log.hpp>
#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>

#include "host_fixture.hpp"

namespace varkel_editor::tools::select {
namespace {

namespace components = varkel_core::components;
using host::testing::Element;
using host::testing::FakeRuntime;
using varkel_base::testing::CapturedLog;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;

constexpr std::string_view kBoard = "b-one";

// Carries no data: its presence alone is what to_value turns into a record.
struct Card {};

// An element kind "card" whose record is {"type": "card"} and whose copies bring the
// entities a test names along.
class CardFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  std::string_view component_type() const override { return "card"; }
  // The same word as the EntityType that the tests put on a card by hand, since add_to_entity puts
  // only the Card.
  std::optional<std::string_view> entity_kind() const override { return "card"; }
  varkel_core::component_registry::ComponentResult add_to_entity(varkel_core::world::VoskWorld& world, EntityId entity,
                                                                 const Json&) const override {
    world.put(entity, Card{});
    return {};
  }
  varkel_core::component_registry::ComponentResult remove_from_entity(varkel_core::world::VoskWorld& world,
                                                                      EntityId entity) const override {
    (void)world.remove<Card>(entity);
    return {};
  }
  std::optional<Json> to_value(const varkel_core::world::VoskWorld& world, EntityId entity) const override {
    // An entity without a Card gives nullopt and not an empty card record, so other elements do
    // not turn into cards when their records are gathered.
    if (world.get<Card>(entity) == nullptr) return std::nullopt;
    return Json{{"type", "card"}};
  }
  // Looks the entity up in the table a test has filled and gives an empty list when it has no
  // entry. With dependents[card] = {leader}, a copy of the card brings the leader along after the
  // selected roots.
  std::vector<EntityId> clipboard_dependents(varkel_core::world::VoskWorld&, EntityId entity) const override {
    const auto found = dependents.find(entity);
    return found != dependents.end() ? found->second : std::vector<EntityId>{};
  }

  std::map<EntityId, std::vector<EntityId>> dependents;
};

// A record kind whose ends refer to other elements, as a line's binding does: kept as written.
struct Tie {
  Json record;
};

// Stores a record whole and names the places in it that hold entity ids. remap_pasted_refs changes
// the JSON and not a stored Tie, so its result reaches the world only through an add_to_entity
// that follows.
class TieFactory final : public varkel_core::component_registry::ComponentFactory {
 public:
  std::string_view component_type() const override { return "tie"; }
  // Dotted paths reach into nested objects: start.target is the member target of the object start.
  // The translation below gets these two paths and no others.
  std::vector<std::string_view> ref_fields() const override { return {"start.target", "end.target"}; }
  varkel_core::component_registry::ComponentResult add_to_entity(varkel_core::world::VoskWorld& world, EntityId entity,
                                                                 const Json& record) const override {
    world.put(entity, Tie{record});
    return {};
  }
  varkel_core::component_registry::ComponentResult remove_from_entity(varkel_core::world::VoskWorld& world,
                                                                      EntityId entity) const override {
    (void)world.remove<Tie>(entity);
    return {};
  }
  std::optional<Json> to_value(const varkel_core::world::VoskWorld& world, EntityId entity) const override {
    const auto* tie = world.get<Tie>(entity);
    return tie != nullptr ? std::optional(tie->record) : std::nullopt;
  }
  bool remap_pasted_refs(Json& record, const varkel_core::component_refs::PasteIdMap& paste_ids) const override {
    varkel_core::component_refs::translate_component_refs(record, ref_fields(),
                                                          varkel_core::component_refs::paste_mapping(paste_ids));
    return true;
  }
};

class Clipboard : public ::testing::Test {
 protected:
  // Takes the raw pointers before the unique_ptrs are moved away, since those are null afterwards.
  // The select tool is handed over twice, as an owned tool and as the plain parts.select_tool, and
  // both must be the same object.
  Clipboard() {
    host::RenderHostParts parts;
    parts.runtime = std::make_unique<FakeRuntime>();
    auto select = std::make_unique<SelectTool>(clock);
    parts.select_tool = select.get();
    tool = select.get();
    parts.tools.register_tool(std::move(select));
    parts.bounds_providers.register_for_component<Element>(
        std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
    auto registry = std::make_shared<varkel_core::component_registry::ComponentRegistry>();
    // Without the core factories the transform and parent records in the pasted texts would have
    // no factory to add them.
    components::register_core_factories(*registry);
    auto card = std::make_unique<CardFactory>();
    cards = card.get();
    registry->register_factory(std::move(card));
    registry->register_factory(std::make_unique<TieFactory>());
    parts.component_registry = std::move(registry);
    host = std::make_unique<host::RenderHost>(std::move(parts), clock);
    host->event_callback = [this](varkel_core::ui_event::UIEvent event) { events.push_back(std::move(event)); };
  }

  // Spawns with no ZIndex, parent or group; a case adds those afterwards. The default box has its
  // local centre at (5, 5).
  EntityId element(Transform placement, BoundingBox box = {{0, 0}, {10, 10}}) {
    return host->world.spawn(Element{}, box, placement);
  }
  // A plain group (no kind) of the members.
  EntityId group_of(const std::vector<EntityId>& members) {
    // The link is kept on both sides: the group lists its members and each member names the group.
    // A change to one side needs the other as well.
    const EntityId group = host->world.spawn(components::Group{}, components::GroupMembers{members}, Transform{});
    for (const EntityId member : members) host->world.put(member, components::GroupMember{group});
    return group;
  }
  // Replaces the selection without tool input and keeps the order given, which decides between
  // elements of equal z in a copy.
  void select(std::vector<EntityId> entities) { host->preview().selection = std::move(entities); }
  // A missing payload fails the test here, and value_or then hands back a default one so the
  // caller does not read through an empty optional.
  ClipboardPayload copy() {
    auto payload = build_clipboard_payload(*host, kBoard);
    EXPECT_TRUE(payload);
    return payload.value_or(ClipboardPayload{});
  }
  static std::vector<std::uint64_t> bits(std::initializer_list<EntityId> ids) {
    std::vector<std::uint64_t> out;
    for (const EntityId id : ids) out.push_back(id.to_bits());
    return out;
  }
  static std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> ids) {
    std::ranges::sort(ids);
    return ids;
  }
  static bool has_type(const std::vector<Json>& records, std::string_view type) {
    return std::ranges::any_of(records, [&](const Json& record) { return record.value("type", "") == type; });
  }
  std::size_t placed() {
    std::size_t count = 0;
    // Counts entities with a Transform, groups from group_of included. An equal count before and
    // after a paste is the sign that nothing was spawned.
    host->world.each<Transform>([&](EntityId, const Transform&) { ++count; });
    return count;
  }
  // Does not look at EntityType, so a container with a GroupMembers list would be found too.
  std::vector<EntityId> plain_groups() {
    std::vector<EntityId> out;
    host->world.each<components::GroupMembers>(
        [&](EntityId entity, const components::GroupMembers&) { out.push_back(entity); });
    return out;
  }

  // Declared ahead of the host because members are destroyed in reverse order: the host goes
  // first, while the clock it was built with and the events its callback fills still exist.
  varkel_base::clock::ManualClock clock{1000.0};
  std::vector<varkel_core::ui_event::UIEvent> events;
  // Borrowed, like cards below: the registries handed to the host own both objects, so neither
  // pointer may be used once the host is gone.
  SelectTool* tool = nullptr;
  CardFactory* cards = nullptr;
  std::unique_ptr<host::RenderHost> host;
};

// A plain group is not copied as an entity. Membership travels as indexes into components, {0, 1,
// 2} for a, b and c, and the group.member records stay out because they would name the old group.
TEST_F(Clipboard, APlainGroupCopiesItsMembersAndPastesANewGroup) {
  const EntityId a = element(Transform{{0, 0}});
  const EntityId b = element(Transform{{20, 0}});
  const EntityId c = element(Transform{{40, 0}});
  const EntityId group = group_of({a, b, c});
  select({group});
  const ClipboardPayload payload = copy();
  ASSERT_EQ(payload.components.size(), 3u);
  for (const auto& records : payload.components) EXPECT_FALSE(has_type(records, "group.member"));
  EXPECT_EQ(payload.source_entities, bits({a, b, c}));
  EXPECT_EQ(sorted(payload.selected_sources), sorted(bits({a, b, c})));
  EXPECT_EQ(payload.groups, (std::vector<std::vector<std::size_t>>{{0, 1, 2}}));

  paste_clipboard_payload(*host, to_text(payload), kBoard);
  // The original group and the pasted one. The paste also leaves the payload in the tool's
  // clipboard, where it must read back equal.
  EXPECT_EQ(plain_groups().size(), 2u);
  const auto kept = read_clipboard_payload(tool->clipboard());
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, payload);
}

// nested is a child of a and is not copied as an element of its own, which leaves the group a
// single index. The payload then names no group, so the paste cannot make a group of one.
TEST_F(Clipboard, AGroupWithOneCopyableMemberGivesNoGroupEntry) {
  const EntityId a = element(Transform{{0, 0}});
  const EntityId nested = element(Transform{{5, 5}});
  host->world.put(nested, components::Parent{a});
  const EntityId group = group_of({a, nested});
  select({group});
  const ClipboardPayload payload = copy();
  EXPECT_EQ(payload.source_entities, bits({a}));
  EXPECT_TRUE(payload.groups.empty());
}

// The EntityType makes the frame a container. Selecting b climbs to the frame and brings both
// members, yet only the frame counts as selected. The members, at indexes 1 and 2, keep their
// group.member records because the group they name is in the copy, so no index list is needed.
TEST_F(Clipboard, AContainersMemberCopiesTheContainerWithItsMembers) {
  const EntityId a = element(Transform{{0, 0}});
  const EntityId b = element(Transform{{20, 0}});
  const EntityId frame = host->world.spawn(components::Group{}, components::GroupMembers{{a, b}},
                                           components::EntityType{"frame"}, Transform{});
  for (const EntityId member : {a, b}) host->world.put(member, components::GroupMember{frame});
  select({b});
  const ClipboardPayload payload = copy();
  EXPECT_EQ(payload.source_entities, bits({frame, a, b}));
  EXPECT_EQ(payload.selected_sources, bits({frame}));
  EXPECT_TRUE(has_type(payload.components[1], "group.member"));
  EXPECT_TRUE(has_type(payload.components[2], "group.member"));
  EXPECT_TRUE(payload.groups.empty());
}

// An element without a ZIndex sorts as zero would, between -1 and 5. The two such elements keep
// their selection order, so second_zero precedes first_zero although it was spawned later.
TEST_F(Clipboard, TheCopyIsOrderedByZThenSelectionOrder) {
  const EntityId high = element(Transform{{0, 0}});
  const EntityId low = element(Transform{{10, 0}});
  const EntityId first_zero = element(Transform{{20, 0}});
  const EntityId second_zero = element(Transform{{30, 0}});
  host->world.put(high, components::ZIndex{5});
  host->world.put(low, components::ZIndex{-1});
  select({high, second_zero, low, first_zero});
  EXPECT_EQ(copy().source_entities, bits({low, second_zero, first_zero, high}));
}

// follower_leader_sources runs parallel to source_entities, with null where no leader is named.
// With both selected, entry 0 is null for the leader itself and entry 1 holds the leader's bits.
TEST_F(Clipboard, LeadersAreNamedOnlyWhenTheyAreRoots) {
  const EntityId leader = element(Transform{{0, 0}});
  const EntityId follower = element(Transform{{10, 0}});
  host->world.put(follower, components::Follower{leader});
  select({leader, follower});
  EXPECT_EQ(copy().follower_leader_sources,
            (std::vector<std::optional<std::uint64_t>>{std::nullopt, leader.to_bits()}));

  select({follower});
  EXPECT_EQ(copy().follower_leader_sources, (std::vector<std::optional<std::uint64_t>>{std::nullopt}));

  // The leader comes along as a card's dependent only.
  const EntityId card = host->world.spawn(Card{}, components::EntityType{"card"});
  // The leader is now in the payload at index 2, after both roots, but a dependent is not a root,
  // so the follower's entry stays null.
  cards->dependents[card] = {leader};
  select({card, follower});
  const ClipboardPayload payload = copy();
  EXPECT_EQ(payload.source_entities, bits({card, follower, leader}));
  EXPECT_EQ(payload.follower_leader_sources,
            (std::vector<std::optional<std::uint64_t>>{std::nullopt, std::nullopt, std::nullopt}));
}

// The centre of a is (5, 5). The box of b has its local centre at (10, 0), which the position
// moves to (110, 50), so the mean is (57.5, 27.5). The child has a parent and must not count: its
// centre (1005, 1005) would pull the mean to about (373.3, 353.3).
TEST_F(Clipboard, TheAnchorIsTheMeanCentreOfTheTopLevelElements) {
  const EntityId a = element(Transform{{0, 0}}, {{0, 0}, {10, 10}});
  const EntityId b = element(Transform{{100, 50}}, {{-10, -10}, {30, 10}});
  const EntityId child = element(Transform{{1000, 1000}});
  host->world.put(child, components::Parent{a});
  cards->dependents.clear();
  select({a, b});
  EXPECT_EQ(copy().center, (varkel_core::Vec2{57.5f, 27.5f}));
}

// a is reached by selection and through the group, b through the group and as the card's
// dependent. Each gets one slot, and the group's indexes {0, 1} point at those slots.
TEST_F(Clipboard, AnElementReachedTwiceIsCopiedOnce) {
  const EntityId a = element(Transform{{0, 0}});
  const EntityId b = element(Transform{{20, 0}});
  const EntityId group = group_of({a, b});
  const EntityId card = host->world.spawn(Card{}, components::EntityType{"card"});
  cards->dependents[card] = {b};
  select({a, group, card});
  const ClipboardPayload payload = copy();
  EXPECT_EQ(payload.source_entities, bits({a, b, card}));
  EXPECT_EQ(payload.groups, (std::vector<std::vector<std::size_t>>{{0, 1}}));
}

// Both cases give no payload at all, which differs from a payload with empty lists.
TEST_F(Clipboard, NothingToCopy) {
  select({});
  EXPECT_FALSE(build_clipboard_payload(*host, kBoard));
  // Neither a plain marker without records.
  select({host->world.spawn(Element{})});
  EXPECT_FALSE(build_clipboard_payload(*host, kBoard));
}

// The id (1 << 32) | 7 is 4294967303 and must survive as a whole 64-bit number, and 0.1f must be
// written as 0.1 without the extra digits of its double value. A payload with no source board
// leaves that key out.
TEST_F(Clipboard, TheTextReadsBackAndAcceptsOtherForms) {
  ClipboardPayload payload;
  payload.components = {{Json{{"type", "card"}}}};
  payload.source_entities = {(1ull << 32) | 7};
  payload.selected_sources = {(1ull << 32) | 7};
  payload.follower_leader_sources = {std::nullopt};
  payload.center = {0.1f, -2.5f};
  const std::string text = to_text(payload);
  EXPECT_EQ(text,
            R"({"schema_version":1,"components":[[{"type":"card"}]],"source_entities":[4294967303],)"
            R"("selected_sources":[4294967303],"follower_leader_sources":[null],"center":[0.1,-2.5],"groups":[]})");
  EXPECT_EQ(read_clipboard_payload(text), payload);

  // Key order is free, the unknown key extra is passed over, and the two lists left out come back
  // empty.
  const auto reordered = read_clipboard_payload(
      R"({"groups":[[0,1]],"center":[1,2],"extra":true,"source_entities":[],"components":[],"schema_version":1})");
  ASSERT_TRUE(reordered);
  EXPECT_TRUE(reordered->selected_sources.empty() && reordered->follower_leader_sources.empty());
  EXPECT_EQ(reordered->groups, (std::vector<std::vector<std::size_t>>{{0, 1}}));

  // The array form is read by position, in the order in which to_text writes the keys. The two [5]
  // are therefore the source and selected ids, and [3,4] is the centre.
  const auto array = read_clipboard_payload(R"([1,[[{"type":"card"}]],[5],[5],[null],[3,4],[]])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->center, (varkel_core::Vec2{3, 4}));
  EXPECT_EQ(array->source_entities, (std::vector<std::uint64_t>{5}));
}

// A refused paste must neither spawn nor replace what the tool remembers. The earlier payload is
// there so that an overwrite would show. Blank text is refused without a warning.
TEST_F(Clipboard, RefusedTextsChangeNothing) {
  ClipboardPayload earlier;
  earlier.center = {1, 2};
  tool->remember_clipboard(to_text(earlier));
  const std::string before = tool->clipboard();
  struct Case {
    const char* text;
    const char* warning;
  };
  const Case cases[] = {
      {"   ", nullptr},
      {R"({"components":[],"source_entities":[],"center":[0,0],"groups":[]})",
       "paste_clipboard_payload rejected: invalid clipboard json: missing key \"schema_version\""},
      {R"({"schema_version":2,"components":[],"source_entities":[],"center":[0,0],"groups":[]})",
       "paste_clipboard_payload rejected: unsupported clipboard schema version: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew in each round, so a case sees only its own log lines.
    const CapturedLog log("varkel_editor::host::interaction", spdlog::level::warn);
    const auto entities = placed();
    paste_clipboard_payload(*host, c.text, kBoard);
    EXPECT_EQ(placed(), entities);
    EXPECT_EQ(tool->clipboard(), before);
    if (c.warning == nullptr) {
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.warning});
    }
  }
}

// The pointer (110, 60) less the centre (10, 10) is an offset of (100, 50). The first record moves
// from (10, 10) to (110, 60), while the second keeps (1, 1) because it has a parent that the paste
// retains.
TEST_F(Clipboard, PasteOffsetsTopLevelRecordsAndSelectsTheRoots) {
  const EntityId parent = element(Transform{{0, 0}});
  const std::uint64_t source = 99;
  // Doubled braces stand for single ones in the format string. The source_board must equal kBoard,
  // or the parent link would be dropped and the second record would move too.
  const std::string text =
      fmt::format(R"({{"schema_version":1,"components":[)"
                  R"([{{"type":"transform","position":[10.0,10.0],"rotation":0.0,"scale":[1.0,1.0]}}],)"
                  R"([{{"type":"transform","position":[1.0,1.0],"rotation":0.0,"scale":[1.0,1.0]}},)"
                  R"({{"type":"parent","entity":{}}}]],)"
                  R"("source_entities":[{},{}],"center":[10,10],"groups":[]{}}})",
                  parent.to_bits(), source, source + 1, R"(,"source_board":"b-one")");
  host->input_state.world_position = {110, 60};
  std::vector<EntityId> before;
  host->world.each<Transform>([&](EntityId entity, const Transform&) { before.push_back(entity); });
  paste_clipboard_payload(*host, text, kBoard);

  std::vector<EntityId> spawned;
  host->world.each<Transform>([&](EntityId entity, const Transform&) {
    if (std::ranges::find(before, entity) == before.end()) spawned.push_back(entity);
  });
  ASSERT_EQ(spawned.size(), 2u);
  // Puts the root first: the projection is false for an entity without a Parent, and false sorts
  // before true.
  std::ranges::sort(spawned, {}, [&](EntityId e) { return host->world.get<components::Parent>(e) != nullptr; });
  EXPECT_EQ(host->world.get<Transform>(spawned[0])->position, (varkel_core::Vec2{110, 60}));
  EXPECT_EQ(host->world.get<Transform>(spawned[1])->position, (varkel_core::Vec2{1, 1}));
  // No "selected_sources": every pasted element is selected.
  auto selection = host->preview().selection;
  std::ranges::sort(selection);
  std::ranges::sort(spawned);
  EXPECT_EQ(selection, spawned);
}

// Four elements are pasted but the selection holds three entries: the new group, the leader and
// the follower. The loop refuses the original ids, so a link still pointing at the old leader or
// the old members fails.
TEST_F(Clipboard, ACopyPastesBackAsANewGroupAndFollowerLink) {
  const EntityId a = element(Transform{{0, 0}});
  const EntityId b = element(Transform{{20, 0}});
  const EntityId group = group_of({a, b});
  const EntityId leader = element(Transform{{100, 0}});
  const EntityId follower = element(Transform{{120, 0}});
  host->world.put(follower, components::Follower{leader});
  select({group, leader, follower});
  const std::string text = to_text(copy());

  host->input_state.world_position = {500, 500};
  paste_clipboard_payload(*host, text, kBoard);
  // The pasted group stands in the selection for its members.
  const auto& pasted = host->preview().selection;
  ASSERT_EQ(pasted.size(), 3u);
  std::size_t new_groups = 0;
  std::size_t links = 0;
  for (const EntityId entity : pasted) {
    EXPECT_FALSE(entity == group || entity == leader || entity == follower);
    if (const auto* members = host->world.get<components::GroupMembers>(entity)) {
      ASSERT_EQ(members->members.size(), 2u);
      for (const EntityId member : members->members) EXPECT_FALSE(member == a || member == b);
      ++new_groups;
    }
    if (const auto* link = host->world.get<components::Follower>(entity)) {
      EXPECT_NE(std::ranges::find(pasted, link->leader), pasted.end());
      ++links;
    }
  }
  EXPECT_EQ(new_groups, 1u);
  EXPECT_EQ(links, 1u);
}

// The ids of a copy are the source board's: on another board an id left outside the copy
// names an unrelated element, so a reference to it goes; on the source board it still names
// the original.
TEST_F(Clipboard, ReferencesOutsideTheCopyAreKeptOnlyOnTheSourceBoard) {
  const EntityId shape = element(Transform{{0, 0}});
  const EntityId line = element(Transform{{50, 0}});
  // The tie sits on line. Its start points outside the copy and its end at line itself, so one
  // record shows both outcomes.
  const Json tie = {{"type", "tie"},
                    {"start", {{"target", shape.to_bits()}, {"side", "top"}}},
                    {"end", {{"target", line.to_bits()}}}};
  host->world.put(line, Tie{tie});
  select({line});
  const std::string text = to_text(copy());
  EXPECT_NE(text.find(R"(,"source_board":"b-one"})"), std::string::npos);

  // Pastes the same text under the given board name and returns the new tie's record with the
  // entity holding it. The selection tells which entity is new.
  const auto pasted_tie = [&](std::string_view board) {
    paste_clipboard_payload(*host, text, board);
    EXPECT_EQ(host->preview().selection.size(), 1u);
    const EntityId pasted = host->preview().selection.front();
    EXPECT_NE(pasted, line);
    const auto* made = host->world.get<Tie>(pasted);
    return made != nullptr ? std::pair(made->record, pasted) : std::pair(Json(), pasted);
  };
  // On board two the entity `shape` stands for is another element: the start comes free;
  // the end, inside the copy, is the new element.
  const auto [foreign, first] = pasted_tie("b-two");
  EXPECT_FALSE(foreign.contains("start"));
  EXPECT_EQ(foreign["end"]["target"], first.to_bits());
  const auto [same, second] = pasted_tie(kBoard);
  EXPECT_EQ(same["start"]["target"], shape.to_bits());
  EXPECT_EQ(same["end"]["target"], second.to_bits());

  // A writer that does not name its board is taken as another board's: a child whose parent
  // was not copied is pasted on its own, moved like any top-level element.
  const EntityId parent = element(Transform{{0, 0}});
  // The offset is (110, 60) less (1, 1), so the record lands on the pointer. Had the parent been
  // kept, the position would have stayed (1, 1).
  host->input_state.world_position = {110, 60};
  paste_clipboard_payload(*host,
                          fmt::format(R"({{"schema_version":1,"components":[[)"
                                      R"({{"type":"transform","position":[1.0,1.0],"rotation":0.0,"scale":[1.0,1.0]}},)"
                                      R"({{"type":"parent","entity":{}}}]],)"
                                      R"("source_entities":[99],"center":[1,1],"groups":[]}})",
                                      parent.to_bits()),
                          kBoard);
  ASSERT_EQ(host->preview().selection.size(), 1u);
  const EntityId child = host->preview().selection.front();
  EXPECT_EQ(host->world.get<components::Parent>(child), nullptr);
  EXPECT_EQ(host->world.get<Transform>(child)->position, (varkel_core::Vec2{110, 60}));
}

// The limit is 64 MiB and the text is one byte longer. It holds nothing but opening brackets,
// which a parser would reject with a JSON error, so the size warning as the only line shows that
// the length is checked first.
TEST_F(Clipboard, AnOversizedTextIsRefusedUnread) {
  const CapturedLog log("varkel_editor::host::interaction", spdlog::level::warn);
  const auto entities = placed();
  paste_clipboard_payload(*host, std::string(kMaxClipboardTextBytes + 1, '['), kBoard);
  EXPECT_EQ(placed(), entities);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"paste_clipboard_payload rejected: clipboard text of 67108865 bytes "
                                                  "is over the limit of 67108864"});
}

// The text is well formed and of the supported version, so it is not rejected. The paste stops at
// the empty component list and says so on the select tool's logger at info level.
TEST_F(Clipboard, AnEmptyClipboardLogsAndSpawnsNothing) {
  const CapturedLog log("varkel_editor::tools::select", spdlog::level::info);
  const auto entities = placed();
  paste_clipboard_payload(*host, R"({"schema_version":1,"components":[],"source_entities":[],"center":[0,0],"groups":[]})", kBoard);
  EXPECT_EQ(placed(), entities);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Paste: clipboard is empty (copy not yet fully implemented)"});
}

}  // namespace
}  // namespace varkel_editor::tools::select
