// The application's answers on a loaded board: reactions toggled for a user, refused
// without one; a table's rows and columns added and selected, its cells merged and the merge
// undone; a mind map grown and folded by its controls; click actions without an answer.
#include <varkel_editor/host/click_answers.hpp>

#include <gtest/gtest.h>

#include <varkel_board/bundle_registry.hpp>
#include <varkel_board/load.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_sticker/answers.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_table/answers.hpp>
#include <varkel_plugin_table/components.hpp>
#include <varkel_plugin_table/grid.hpp>
#include <varkel_plugin_table/tool.hpp>
#include <varkel_editor/host/selection_state.hpp>

namespace varkel_board {
namespace {

using varkel_plugin_sticker::answers::toggle_reaction;
using varkel_plugin_table::answers::merge_cells;
using varkel_editor::host::click_answers::AnswerError;
using varkel_editor::host::click_answers::message;
using varkel_base::json::Json;
using varkel_plugin_sticker::components::ReactionEntry;
using varkel_plugin_sticker::components::StickerReactions;

// Sends an action by its name and JSON payload through the host's table of answers. Reactions and
// merges are tested by calling their functions directly instead.
std::expected<void, AnswerError> answer(load::RenderHost& host, std::string_view action, const Json& payload) {
  return host.click_answers.answer(host, action, payload);
}

// The two entities every Board starts with. The same numbers are written out in the constructor's
// JSON text, so a change here needs the same change there.
constexpr std::uint64_t kNote = 4503599627370497;
constexpr std::uint64_t kShape = 4503599627370498;

// A host loaded with a small snapshot, made afresh for each test. The clock is declared before the
// host, which is built with it, so the host is destroyed first.
struct Board {
  varkel_base::clock::ManualClock clock{0.0};
  std::unique_ptr<load::RenderHost> host;
  // A note and a bare transform, then the given entities.
  explicit Board(const Json& more = Json::array()) {
    auto bundles = bundle_registry::build_bundle_registry();
    // The runtime is made from the bundles before they are moved into the host, so these two steps
    // cannot be swapped.
    auto runtime = load::gpu_runtime(bundles, clock);
    host = load::assemble_host(std::move(bundles), std::move(runtime), clock);
    Json board = Json::parse(R"({"entities": [
      {"id": 4503599627370497, "components": [{"type": "sticker", "x": 0, "y": 0}]},
      {"id": 4503599627370498, "components": [{"type": "transform", "position": [0, 0]}]}]})");
    for (const Json& entity : more) board["entities"].push_back(entity);
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor. A refused record is reported and the test goes on.
    EXPECT_TRUE(load::load_snapshot(*host, board, load::DefaultGrid::None).empty());
  }
  // Relies on the note being loaded, as the lookup is dereferenced unchecked. A note without the
  // component and one with an empty list both give an empty vector.
  std::vector<ReactionEntry> entries() const {
    const auto entity = host->world.lookup_synced({kNote});
    const auto* reactions = host->world.get<StickerReactions>(*entity);
    return reactions != nullptr ? reactions->entries : std::vector<ReactionEntry>{};
  }
};

TEST(Actions, AReactionIsToggledForTheSignedInUserOnly) {
  Board b;
  // Cleared first, so that the flag found set below comes from the toggle and not from loading.
  b.host->render_requested = false;
  ASSERT_TRUE(toggle_reaction(*b.host, kNote, "👍", {"u1", "Ann"}).has_value());
  EXPECT_EQ(b.entries(), (std::vector<ReactionEntry>{{"👍", "u1", "Ann"}}));
  EXPECT_TRUE(b.host->render_requested);
  // Signed out: refused, nothing changes.
  const auto refused = toggle_reaction(*b.host, kNote, "🎉", {"", ""});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, AnswerError::Kind::NoUser);
  EXPECT_EQ(b.entries().size(), 1u);
  // The same emoji from the same user a second time removes the entry instead of adding another.
  ASSERT_TRUE(toggle_reaction(*b.host, kNote, "👍", {"u1", "Ann"}).has_value());
  EXPECT_TRUE(b.entries().empty());
  // The same refusal for two reasons: kShape is loaded but is a bare transform, and 77 names no
  // entity on the board.
  EXPECT_EQ(toggle_reaction(*b.host, kShape, "👍", {"u1", "Ann"}).error().kind, AnswerError::Kind::NoTarget);
  EXPECT_EQ(toggle_reaction(*b.host, 77, "👍", {"u1", "Ann"}).error().kind, AnswerError::Kind::NoTarget);
}

TEST(Actions, AClickActionWithoutAnAnswerIsAnError) {
  Board b;
  const auto result = answer(*b.host, "no_such_action", Json::object());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(message(result.error()), "no action answers the click action \"no_such_action\"");
  // This name does have an answer, but the id 4 leads to no table, so the error is of another kind
  // than for the unknown name.
  const auto no_table = answer(*b.host, "table_add_row", Json{{"table_id", 4}, {"position", 0}});
  ASSERT_FALSE(no_table.has_value());
  EXPECT_EQ(no_table.error().kind, AnswerError::Kind::NoTarget);
}

// The entities of a table of rows x cols as the tool places it, with synced ids from kTable on.
constexpr std::uint64_t kTable = 4503599627370600;
// Rewrites the tool's spawn commands as snapshot entities. The commands refer to local entities of
// a scratch world, which mean nothing in the board's world, so a first pass gives every spawned
// entity a synced id and a second replaces the references. Two passes are needed because a group
// can list members that are spawned by later commands.
Json table_entities(std::uint64_t rows, std::uint64_t cols) {
  varkel_core::world::VoskWorld scratch;
  const auto commands = varkel_plugin_table::tool::build_spawn_commands(rows, cols, scratch, 0, 0);
  std::map<std::uint64_t, std::uint64_t> synced;
  // The size is read before the insertion, so the ids run from kTable without gaps in the order of
  // the commands: the first spawned entity gets kTable, the second kTable + 1.
  for (const auto& command : commands) synced.emplace(command.entity().to_bits(), kTable + synced.size());
  Json out = Json::array();
  for (const auto& command : commands) {
    Json records = std::get<varkel_core::world_command::Spawn>(command.value).components;
    for (Json& record : records) {
      // Right only while the tool spawns the table itself first, which is what gives it the id
      // kTable.
      if (record["type"] == "group.member") record["group"] = kTable;
      if (record["type"] == "group.members") {
        // at() throws for a member that no command spawned, so a broken reference cannot slip into
        // the snapshot.
        for (Json& member : record["members"]) member = synced.at(member.get<std::uint64_t>());
      }
    }
    out.push_back(Json{{"id", synced.at(command.entity().to_bits())}, {"components", std::move(records)}});
  }
  return out;
}

// A board with a 3 x 2 table placed by the tool.
struct TableBoard : Board {
  varkel_core::entity::EntityId table;
  TableBoard() : Board(table_entities(3, 2)), table(*host->world.lookup_synced({kTable})) {}
  // Read from the world on every call, since the tests add tracks and merge cells between calls.
  [[nodiscard]] varkel_plugin_table::grid::CellList cells() const {
    return varkel_plugin_table::grid::table_grid(host->world, table)->cells;
  }
  // Finds a cell by its slot and gives a default id when no cell has that slot.
  [[nodiscard]] varkel_core::entity::EntityId cell(std::uint64_t row, std::uint64_t col) const {
    for (const auto& found : cells()) {
      if (found.slot == varkel_plugin_table::components::TableCellMeta{row, col}) return found.entity;
    }
    return {};
  }
  // Every record of the entities of the synced ids, the table's members by synced id too (a cell
  // despawned and restored comes back as another local entity).
  [[nodiscard]] Json records(const std::vector<std::uint64_t>& ids) const {
    Json out = Json::array();
    for (const std::uint64_t id : ids) {
      const auto entity = host->world.lookup_synced({id});
      // An id without an entity still adds an entry, with no records in it. The array so keeps one
      // place per id, and a cell removed by a merge shows up as a difference at its own place.
      Json records = entity ? Json(host->component_registry->extract_entity_for_sync(host->world, *entity)) : Json();
      for (Json& record : records) {
        if (record["type"] != "group.members") continue;
        for (Json& member : record["members"]) {
          member = host->world.synced_of(*varkel_core::entity::from_json(member))->value;
        }
      }
      out.push_back(std::move(records));
    }
    return out;
  }
  // The history's entries once the queued commits are flushed.
  [[nodiscard]] std::size_t undo_steps() {
    host->flush_ui_events();
    return host->commits.history.undo_stack.size();
  }
};

TEST(Actions, ATablesButtonsAddAndSelectTracks) {
  // Outlives the board, whose host still reports while it goes.
  std::vector<varkel_core::ui_event::UIEvent> events;
  TableBoard b;
  // A baseline, so that the test does not depend on how many entries loading leaves behind.
  const std::size_t before = b.undo_steps();
  // The table's answers take the local entity, whereas the mind map's answers further down take a
  // wire id.
  const Json id = varkel_core::entity::to_json(b.table);
  ASSERT_TRUE(answer(*b.host, "table_add_row", Json{{"table_id", id}, {"position", 1}}).has_value());
  EXPECT_EQ(b.undo_steps(), before + 1) << "one commit";
  EXPECT_EQ(b.host->world.get<varkel_plugin_table::components::TableMeta>(b.table)->rows, 4u);
  // Position 9 lies far past the last of the two columns, yet it is accepted and adds exactly one,
  // giving three.
  ASSERT_TRUE(answer(*b.host, "table_add_column", Json{{"table_id", id}, {"position", 9}}).has_value());
  EXPECT_EQ(b.host->world.get<varkel_plugin_table::components::TableMeta>(b.table)->cols, 3u);

  b.host->event_callback = [&](varkel_core::ui_event::UIEvent event) { events.push_back(std::move(event)); };
  ASSERT_TRUE(answer(*b.host, "table_select_column", Json{{"table_id", id}, {"col", 2}}).has_value());
  b.host->flush_ui_events();
  const auto& selection = b.host->preview().selection;
  // The row added above made four rows, so column 2 selects (0, 2) to (3, 2). Row 0 then selects
  // three cells, because a column was added as well.
  ASSERT_EQ(selection.size(), 4u);
  EXPECT_EQ(selection.front(), b.cell(0, 2));
  EXPECT_EQ(selection.back(), b.cell(3, 2));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "selection");
  ASSERT_TRUE(answer(*b.host, "table_select_row", Json{{"table_id", id}, {"row", 0}}).has_value());
  EXPECT_EQ(b.host->preview().selection.size(), 3u);
}

TEST(Actions, AMergeIsOneCommitThatUndoRestoresExactly) {
  TableBoard b;
  std::vector<std::uint64_t> everything;
  // Seven ids: the table at kTable and its 3 x 2 = 6 cells after it.
  for (std::uint64_t i = 0; i <= 6; ++i) everything.push_back(kTable + i);
  const Json before = b.records(everything);
  // Looked up before the merge, while all four slots still have their cells. The top-left cell
  // comes first and is the one that survives.
  const std::vector block{b.cell(1, 0), b.cell(1, 1), b.cell(2, 0), b.cell(2, 1)};
  varkel_editor::host::selection_state::select_entities(*b.host, block);
  // Counted after selecting, since counting also flushes: whatever the selection queued is out of
  // the way, and the step gained below is the merge's alone.
  const std::size_t steps = b.undo_steps();
  merge_cells(*b.host);
  EXPECT_EQ(b.undo_steps(), steps + 1);
  EXPECT_EQ(b.host->preview().selection, std::vector{block[0]}) << "the merged cell stays selected";
  EXPECT_EQ(varkel_plugin_table::grid::cell_span(b.host->world, block[0]),
            (varkel_plugin_table::components::TableCellSpan{2, 2}));
  const Json merged = b.records(everything);

  // The removed cells have to return under their old synced ids, because records looks them up by
  // these.
  ASSERT_TRUE(b.host->undo());
  EXPECT_EQ(b.records(everything), before) << "the four cells, their texts, the survivor's size and span";
  ASSERT_TRUE(b.host->redo());
  EXPECT_EQ(b.records(everything), merged);

  // A selection that merges nothing commits nothing.
  varkel_editor::host::selection_state::select_entities(*b.host, std::vector{b.cell(0, 0), b.cell(1, 0)});
  // The cell at (1, 0) now spans rows 1 to 2 and columns 0 to 1. Together with (0, 0) the
  // selection reaches over 3 x 2 = 6 slots but fills only 1 + 4 = 5 of them, so it is no full
  // rectangle.
  const std::size_t now = b.undo_steps();
  merge_cells(*b.host);
  EXPECT_EQ(b.undo_steps(), now) << "(0, 0) and the merged block leave (0, 1) uncovered";
}

constexpr std::uint64_t kRoot = 4503599627370700;

TEST(Actions, AMindMapsControlsGrowItAndFoldItAsOneCommitEach) {
  std::vector<varkel_core::ui_event::UIEvent> events;
  Board map(Json::array({Json{{"id", kRoot},
                              {"components",
                               Json::array({Json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}},
                                            Json{{"type", "mindmap.node"}, {"title", "Root"}, {"x", 0}, {"y", 0}}})}}}));
  auto& host = *map.host;
  host.event_callback = [&](varkel_core::ui_event::UIEvent event) { events.push_back(std::move(event)); };
  const auto root = *host.world.lookup_synced({kRoot});
  host.commits.wire_ids.set_id_ordinal(3);
  host.flush_ui_events();
  // Taken after a flush, so that commits left from loading are not counted as the branch's.
  const std::size_t steps = host.commits.history.undo_stack.size();

  ASSERT_TRUE(answer(host, "mindmap_add_branch", Json{{"node_id", kRoot}, {"side", "left"}}).has_value());
  host.flush_ui_events();
  EXPECT_EQ(host.commits.history.undo_stack.size(), steps + 1) << "one commit";
  ASSERT_EQ(host.preview().interactive_stack.size(), 1u) << "the new node is open for typing";
  const auto fresh = host.preview().interactive_stack.back();
  EXPECT_EQ(host.preview().selection, std::vector{fresh});
  EXPECT_TRUE(host.world.synced_of(fresh).has_value()) << "other users see the spawn";
  const auto* node = host.world.get<varkel_plugin_mind_map::components::MindMapNode>(fresh);
  ASSERT_NE(node, nullptr);
  // The payload named the parent by its wire id, but the component holds the local entity.
  EXPECT_EQ(node->parent, root);
  EXPECT_EQ(node->side, varkel_plugin_mind_map::components::Side::Left);
  EXPECT_TRUE(std::ranges::any_of(events, [](const auto& e) {
    return e.name == "selection" && e.payload && e.payload->at("reason") == "interactive_changed";
  }));

  // A node is named by its wire id, never by its local id; a leaf folds nothing.
  ASSERT_NE(root.to_bits(), kRoot);
  EXPECT_FALSE(answer(host, "mindmap_toggle_collapse", Json{{"node_id", root.to_bits()}}).has_value());
  ASSERT_TRUE(answer(host, "mindmap_toggle_collapse", Json{{"node_id", kRoot}}).has_value());
  // The root can fold only because the branch added above gave it a child.
  EXPECT_TRUE(host.world.get<varkel_plugin_mind_map::components::MindMapNode>(root)->collapsed);
  ASSERT_TRUE(
      answer(host, "mindmap_toggle_collapse", Json{{"node_id", host.world.synced_of(fresh)->value}}).has_value());
  // The answer for a leaf reports success, so the unchanged flag is the only sign that nothing was
  // folded.
  EXPECT_FALSE(host.world.get<varkel_plugin_mind_map::components::MindMapNode>(fresh)->collapsed);

  // The note is on the board but is no mind map node, so a valid wire id of the wrong kind is
  // refused like a missing one.
  const auto refused = answer(host, "mindmap_add_child", Json{{"node_id", kNote}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, AnswerError::Kind::NoTarget);
}

}  // namespace
}  // namespace varkel_board
