/*
 * Turns user commands into work on the active board's render host: edits of the selection, text
 * formatting, links, undo and redo, camera moves. Edits such as deleting, locking or grouping
 * reach the host through writable_host, which refuses a read-only board, while camera and
 * background changes take active_host. Both give null without an active board, and the command
 * then does nothing. Text formatting and history go through the canonical document where the board
 * has one, and a failure there can queue the board for a reload. Questions such as the zoom
 * percentage are answered from the last published snapshot, not from the live host.
 */
#include <varkel_session/board_api.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/board_members.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_table/answers.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_editor/tools/select/select_tool.hpp>
#include <varkel_renderer/zoom.hpp>
#include <varkel_session/canonical.hpp>
#include <varkel_session/update_apply.hpp>

namespace varkel_session::board_api {

namespace {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;
using varkel_core::text::CanonicalTextEditContext;
namespace text_intents = varkel_core::yrs_map::text_intents;
namespace world_command = varkel_core::world_command;

// Each of these is stored as an attribute of the same name holding true, or not stored at all.
// Fonts, sizes and colours carry a value instead and have their own branches in format_intent.
constexpr std::array<std::string_view, 5> kToggles{"bold", "italic", "underline", "strikethrough", "error"};

// Null when `object` is no object or lacks the key; a member that is present but JSON null still
// gives a pointer. The pointer leads into `object` and lasts no longer than it.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// "#" and six upper-case digits of the first three channels of an array of fractions.
std::string color_text(const Json& channels) {
  return fmt::format("#{:02X}{:02X}{:02X}", canonical::color_mark(channels, 0), canonical::color_mark(channels, 1),
                     canonical::color_mark(channels, 2));
}

// The toolbar's format command as a text intent on the element's selection; none when the
// element cannot take it natively. `set`: a toggle sets its attribute, else removes it.
std::optional<text_intents::LocalTextIntent> format_intent(const CanonicalTextEditContext& context,
                                                           std::string_view format, const Json& value, bool set) {
  using Local = text_intents::Local;
  const auto selection = canonical::local_selection(context);
  if (format == "bulletList" || format == "numberedList") {
    const auto kind = format == "bulletList" ? varkel_core::text::BlockKind::Bullet : varkel_core::text::BlockKind::Numbered;
    // A selection made backwards has its focus before its anchor, so the two are sorted for the
    // loop to run upwards: anchor in block 4 and focus in block 2 give blocks 2, 3 and 4.
    const auto [first, last] = std::minmax(context.anchor.block, context.focus.block);
    Local::SetBlockKind change{{}, kind};
    bool all_of_kind = true;
    for (std::uint32_t block = first; block <= last; ++block) {
      change.blocks.push_back(block);
      // An index past the context's blocks counts as not being of the kind, so the list is then
      // set rather than taken away.
      all_of_kind = all_of_kind && block < context.blocks.size() && context.blocks[block].kind == kind;
    }
    // Asking for a list that every block already has turns them back into paragraphs. With
    // "bulletList", a bullet and a numbered block both become bullets; the same command again
    // makes both paragraphs. `set` plays no part in this.
    if (all_of_kind) change.kind = varkel_core::text::BlockKind::Paragraph;
    return text_intents::LocalTextIntent{std::move(change)};
  }
  const bool collapsed =
      context.anchor.block == context.focus.block && context.anchor.utf16_offset == context.focus.utf16_offset;
  // A list applies to whole blocks, so a bare caret is enough for it above. The formats from here
  // on need a range of characters; without one the element is left to the host.
  if (collapsed) return std::nullopt;
  const auto formatted = [&](std::string key, std::optional<Json> attribute) {
    return text_intents::LocalTextIntent{Local::SetFormat{selection, std::move(key), std::move(attribute)}};
  };
  // An attribute of none asks for removal, so the stored value is either true or absent and false
  // is never written.
  if (std::ranges::find(kToggles, format) != kToggles.end())
    return formatted(std::string(format), set ? std::optional<Json>(true) : std::nullopt);
  if (format == "font" || format == "fontSize") {
    const Json* given = member(value, format == "font" ? "fontId" : "size");
    // A font or size without its value is refused rather than read as a removal.
    if (given == nullptr) return std::nullopt;
    return formatted(format == "font" ? "fontId" : "fontSize", *given);
  }
  if (format == "textColor" || format == "bgColor") {
    // Unlike a font, a colour that is missing or not understood is no refusal: the attribute stays
    // none and the colour is removed. An array of two numbers does this too, since three channels
    // are needed.
    std::optional<Json> color;
    if (const Json* given = member(value, "color")) {
      if (given->is_string()) color = *given;
      else if (given->is_array() && given->size() >= 3) color = color_text(*given);
    }
    return formatted(format == "textColor" ? "color" : "bgColor", std::move(color));
  }
  return std::nullopt;
}

// UTF-16 code units of UTF-8 text: one per scalar, two for those beyond the basic plane.
std::uint32_t utf16_units(std::string_view text) {
  std::uint32_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 starts a four-byte
    // scalar, which takes a surrogate pair in UTF-16. Scalars of one, two and four bytes together
    // give 1 + 1 + 2 = 4 units. The text must be valid UTF-8.
    if ((byte & 0xC0U) != 0x80U) units += byte >= 0xF0U ? 2 : 1;
  }
  return units;
}

// Every selected character carries the attribute as true; false for an empty selection.
bool selection_holds(const CanonicalTextEditContext& context, std::string_view key) {
  // Ordered by block first and offset second, so that the direction of the selection does not
  // matter: anchor (2, 5) and focus (1, 9) give a range from (1, 9) to (2, 5).
  auto [from, to] = std::minmax(context.anchor, context.focus, [](const auto& a, const auto& b) {
    return std::pair(a.block, a.utf16_offset) < std::pair(b.block, b.utf16_offset);
  });
  bool any = false;
  for (std::uint32_t block = from.block; block <= to.block && block < context.blocks.size(); ++block) {
    const std::uint32_t start = block == from.block ? from.utf16_offset : 0;
    // Only the last block ends at the selection's offset; in the blocks before it the range runs
    // to the end of the text, for which the largest number stands.
    const std::uint32_t end = block == to.block ? to.utf16_offset : std::numeric_limits<std::uint32_t>::max();
    std::uint32_t at = 0;
    for (const auto& run : context.blocks[block].runs) {
      const std::uint32_t next = at + utf16_units(run.text);
      // Both ranges are half-open, so a run that only touches the selection is not asked. With
      // runs of 2 and 3 units and a selection from 2 to 4, the first run (0 to 2) is skipped and
      // the second (2 to 5) is checked. Empty runs are skipped as well.
      if (next > start && at < end && next > at) {
        any = true;
        const Json* held = member(run.attributes, std::string(key).c_str());
        // One overlapping run without a true boolean settles the answer; a string or a number
        // under the key counts as not held.
        if (held == nullptr || !held->is_boolean() || !held->get<bool>()) return false;
      }
      at = next;
    }
  }
  return any;
}

// Ids with no entity in this world are dropped and the order of the others is kept, so the result
// may be shorter than the ids and its positions need not match theirs.
std::vector<EntityId> local_entities(const varkel_editor::host::RenderHost& host, std::span<const std::uint64_t> synced_ids) {
  std::vector<EntityId> entities;
  for (const std::uint64_t id : synced_ids) {
    if (const auto entity = varkel_editor::host::id_translation::local_of_wire(host.world, id)) entities.push_back(*entity);
  }
  return entities;
}

// The leading elements that take the command natively, formatted through the document one
// commit each; the number of them, so that the host is handed only the others. A toggle is
// decided once for all of them: removed when every one holds it, else set on all. None
// after a failure, which is logged and queues the board for a reload.
std::optional<std::size_t> format_natively(lifecycle::Boards& boards, board_load::BoardHost& board,
                                           std::span<const EntityId> entities, const Json& command) {
  auto& host = *board.host;
  // 0 and none mean different things to update_selection: 0 leaves every element to the host's own
  // path, none ends the command.
  if (!host.bounds_providers) return 0;
  const Json* format = member(command, "format");
  if (format == nullptr || !format->is_string()) return 0;
  const auto name = format->get<std::string>();
  const Json* value_member = member(command, "value");
  // A missing value becomes JSON null, in which `member` finds nothing: a font command without a
  // value then yields no intent, and a colour command removes the colour.
  const Json value = value_member == nullptr ? Json() : *value_member;

  // The first pass only reads and the second commits. The toggle's direction depends on all the
  // elements, so it must be known before the first commit changes one of them.
  std::vector<CanonicalTextEditContext> contexts;
  bool all_hold = true;
  for (const EntityId entity : entities) {
    auto context = host.bounds_providers->canonical_text_edit_context(host.world, entity);
    // The loop stops here instead of skipping, because the result is a count of leading elements.
    // If the second of three cannot take the format, the answer is 1 and the host gets the second
    // and the third, even if the third could have taken it.
    if (!context || !format_intent(*context, name, value, true)) break;
    // This matters only for the toggles: format_intent reads `set` for no other format.
    all_hold = all_hold && selection_holds(*context, name);
    contexts.push_back(std::move(*context));
  }
  const auto fail = [&](const std::string& text) -> std::optional<std::size_t> {
    varkel_base::log::logger("varkel::board::board_api")->error("canonical native format failed: {}", text);
    boards.state().push_resync_request(board.board_id);
    return std::nullopt;
  };
  auto& session = *boards.native_text_session(board.board_id);
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    const auto synced = host.world.synced_of(entities[i]);
    if (!synced) return fail("native text entity has no synced id");
    // Built again, now with the real direction; the first pass passed true just to see whether
    // there is an intent. That never depends on `set`, so there is one here too. With one bold and
    // one plain element `all_hold` is false and both become bold; the next time both hold it and
    // both lose it.
    const auto intent = format_intent(contexts[i], name, value, !all_hold);
    if (auto committed = canonical::commit_canonical_native_intent(board, session, entities[i], synced->value,
                                                                   canonical::local_selection(contexts[i]), *intent);
        !committed) {
      return fail(canonical::message(committed.error()));
    }
    // A format changes no text: the selection stays where the user made it, for the next one.
    if (host.bounds_providers->set_canonical_text_selection(host.world, entities[i], contexts[i].anchor, contexts[i].focus)) {
      host.preview().dirty = true;
    }
  }
  return contexts.size();
}

// None answers alike for no active board, a read-only board, a failure and a host with nothing to
// step, so a caller cannot tell these apart from the result.
canonical::HistoryStep history_step(lifecycle::Boards& boards, bool redo) {
  using canonical::HistoryStep;
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return HistoryStep::None;
  const auto log = varkel_base::log::logger("varkel::board::board_api");
  const char* name = redo ? "redo" : "undo";
  if (board->read_only) {
    log->warn("canonical desktop {} refused: the board is read-only", name);
    return HistoryStep::None;
  }
  auto& host = *board->host;
  // Without a replica the history is the host's own. With one it is the document's, which must
  // first take in the updates received and then the edits still held here; the calls below keep
  // that order.
  if (!board->replica) return (redo ? host.redo() : host.undo()) ? HistoryStep::Applied : HistoryStep::None;
  // The step is taken on the document as others have left it: an update already received
  // but not yet applied would otherwise be undone with it.
  boards.poll_remote_updates();
  // Must come before commit_local_edits, so that an edit the host still holds is in the document
  // when the step is chosen. Otherwise undo would pass over the newest edit and take back an older
  // one.
  host.commit_pending_edits();
  // A failed local commit has logged and asked for the reload itself.
  if (!update_apply::commit_local_edits(*board, boards.state(), boards.events().shadow_local_commits)) {
    return HistoryStep::None;
  }
  auto stepped = canonical::emit_canonical_history(*board, redo);
  if (!stepped) {
    log->error("canonical desktop {} failed: {}", name, canonical::message(stepped.error()));
    // An error without `reload` is logged and the board goes on as it is.
    if (stepped.error().reload) boards.state().push_resync_request(board->board_id);
    return HistoryStep::None;
  }
  if (*stepped == HistoryStep::Unchanged) log->info("canonical desktop {}: the step no longer changes anything", name);
  return *stepped;
}

// Null also when the active id names a board that is not found. The board owns the host, so the
// pointer is for the current call and not to be kept. Read-only boards are not refused here;
// commands that edit the board take writable_host.
varkel_editor::host::RenderHost* active_host(lifecycle::Boards& boards) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  return board == nullptr ? nullptr : board->host.get();
}

// Jumps to the placement and announces it.
void place(varkel_editor::host::RenderHost& host, varkel_editor::host::camera_rig::Placement placement,
           bool interactive) {
  // emit_viewport is given no placement and reports the host's own view, so the new one has to be
  // set first.
  host.set_view(placement);
  host.emit_viewport(interactive);
}

// The active board's last frame; none before it, and none of a board no longer active.
std::shared_ptr<const board_snapshot::BoardSnapshot> current(const lifecycle::Boards& boards) {
  auto snapshot = boards.snapshot();
  // After a switch the last snapshot may still be the previous board's. Until the new board has
  // one, the questions below give their defaults: no users, 100 percent, false, and a viewport of
  // 0 by 0.
  if (!snapshot || snapshot->board_id != boards.active()) return nullptr;
  return snapshot;
}

// The active board's host when its selection may be edited; the refusal logged on a
// read-only board.
varkel_editor::host::RenderHost* writable_host(lifecycle::Boards& boards, std::string_view what) {
  // `what` begins the log line, as in "aligning refused: the board is read-only". A missing board
  // gives null without a log line, and callers treat both cases alike by doing nothing.
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return nullptr;
  if (board->read_only) {
    varkel_base::log::logger("varkel::board::board_api")->warn("{} refused: the board is read-only", what);
    return nullptr;
  }
  return board->host.get();
}

// The commands of every selected element, as one commit.
void commit_for_selection(varkel_editor::host::RenderHost& host,
                          const std::function<void(EntityId, std::vector<world_command::WorldCommand>&)>& commands_of) {
  const std::vector<EntityId> selected = host.preview().selection;
  if (selected.empty() || !host.component_registry) return;
  std::vector<world_command::WorldCommand> commands;
  commands.reserve(selected.size());
  // `commands_of` may add several commands or none, and their order is kept within the batch. A
  // link without a favicon on two elements makes four: remove and add for the first, then remove
  // and add for the second.
  for (const EntityId entity : selected) commands_of(entity, commands);
  host.apply_world_commands(commands);
  host.flush_ui_events();
}

}  // namespace

void merge_cells(lifecycle::Boards& boards, std::span<const std::uint64_t> synced_ids) {
  auto* host = writable_host(boards, "merging cells");
  if (host == nullptr) return;
  // The cells are those the caller names, not the current selection; ids unknown to this world are
  // already left out.
  varkel_plugin_table::answers::merge_cells(*host, local_entities(*host, synced_ids));
}

void nudge_selection_z(lifecycle::Boards& boards, std::int32_t step) {
  if (auto* host = writable_host(boards, "the z order")) {
    host->nudge_selection_z_index(step);
    host->flush_ui_events();
  }
}

void align_selection(lifecycle::Boards& boards, std::string_view kind) {
  if (auto* host = writable_host(boards, "aligning")) host->align_selection(kind);
}

// The host records a grouping in the frame's commit, which goes out as its frame ends: taken
// at once, it leaves even when no frame is drawn (a board without a window, or hidden).
void group_selection(lifecycle::Boards& boards) {
  if (auto* host = writable_host(boards, "grouping")) {
    host->group_selection();
    host->commit_pending_edits();
  }
}

void ungroup_selection(lifecycle::Boards& boards) {
  if (auto* host = writable_host(boards, "ungrouping")) {
    host->ungroup_selection();
    // Committed at once for the same reason as in group_selection.
    host->commit_pending_edits();
  }
}

void delete_selected(lifecycle::Boards& boards) {
  auto* host = writable_host(boards, "deleting");
  // Checked before anything else, so that without a component registry the selection is kept too.
  if (host == nullptr || !host->component_registry) return;
  std::vector<world_command::WorldCommand> commands;
  for (const EntityId entity : host->preview().selection) {
    // Elements with a parent and locked ones are passed over. Each is tested alone, as a span of
    // one, so a locked element does not keep the others from being deleted: of three with one
    // locked, two go.
    if (host->world.get<varkel_core::components::Parent>(entity) != nullptr ||
        varkel_editor::tools::select::selection_has_locked(host->world, std::span(&entity, 1))) {
      continue;
    }
    commands.push_back({world_command::Despawn{entity}});
  }
  if (!commands.empty()) host->apply_world_commands(commands);
  // Cleared after the despawns, so that no deleted entity stays selected. It is cleared even when
  // nothing could be deleted: locked elements remain on the board but lose their selection.
  varkel_editor::host::selection_state::select_entities(*host, {});
  host->flush_ui_events();
}

void lock_selected(lifecycle::Boards& boards, bool lock) {
  auto* host = writable_host(boards, lock ? "locking" : "unlocking");
  if (host == nullptr) return;
  // Children are included, unlike in delete_selected, and an element's present state is not looked
  // at: each selected one gets its command.
  commit_for_selection(*host, [lock](EntityId entity, std::vector<world_command::WorldCommand>& commands) {
    if (lock) {
      commands.push_back({world_command::AddComponent{entity, Json{{"type", "locked"}}}});
    } else {
      // The name has to match the "type" given when locking, since the component is removed by it.
      commands.push_back({world_command::RemoveComponent{entity, "locked"}});
    }
  });
}

std::optional<std::string> link_target(std::string_view typed) {
  // The cast is needed where char is signed: a UTF-8 byte above 0x7F would be negative, which
  // std::isspace does not allow.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  if (typed.empty()) return std::string();
  // A scheme is a letter, then letters, digits, "+", "-" or ".", up to the first ":".
  const auto colon = typed.find(':');
  // Without a colon this is the whole text, which is why the next test asks for the colon
  // separately.
  const auto scheme = typed.substr(0, colon);
  const bool has_scheme = colon != std::string_view::npos && !scheme.empty() &&
                          std::isalpha(static_cast<unsigned char>(scheme.front())) != 0 &&
                          std::ranges::all_of(scheme, [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
                          });
  // A colon alone makes no scheme: in "a/b:c" the slash before it is not allowed in one, so the
  // text is taken as an address without a scheme and gets the prefix.
  if (!has_scheme) return "https://" + std::string(typed);
  std::string lowered(scheme);
  std::ranges::transform(lowered, lowered.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  // Compared in lower case, but the address is returned with the case the user typed.
  if (lowered != "http" && lowered != "https" && lowered != "mailto") return std::nullopt;
  return std::string(typed);
}

// False means only that the address was refused. True is also the answer when there is no active
// board or it is read-only and nothing was written.
bool set_selection_link(lifecycle::Boards& boards, std::string_view url) {
  const auto link = link_target(url);
  if (!link) return false;
  auto* host = writable_host(boards, "the link");
  if (host == nullptr) return true;
  const auto favicon = varkel_client::platform::link_favicon_url(*link);
  // No favicon and an empty favicon address count the same, so an empty "faviconUrl" is never
  // stored.
  const bool with_favicon = favicon && !favicon->empty();
  commit_for_selection(*host, [&](EntityId entity, std::vector<world_command::WorldCommand>& commands) {
    // The shared record keeps the keys it is not given: an earlier link's favicon goes first.
    if (link->empty() || !with_favicon) commands.push_back({world_command::RemoveComponent{entity, "link"}});
    // The three cases: an empty link sends only the removal; a link without a favicon sends the
    // removal and then the new record; a link with one sends the record alone, whose "faviconUrl"
    // replaces the earlier one.
    if (link->empty()) return;
    Json record{{"type", "link"}, {"url", *link}};
    if (with_favicon) record["faviconUrl"] = *favicon;
    commands.push_back({world_command::AddComponent{entity, std::move(record)}});
  });
  return true;
}

canonical::HistoryStep undo(lifecycle::Boards& boards) { return history_step(boards, false); }
canonical::HistoryStep redo(lifecycle::Boards& boards) { return history_step(boards, true); }

void zoom_step(lifecycle::Boards& boards, std::int32_t direction) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  const auto& view = host->camera_rig.viewport;
  // `view` refers to the live viewport, which set_view is about to change; the placement is
  // complete, as a value, before that happens. Only this zoom is announced as interactive, while
  // the reset and the fit are not.
  place(*host, {view.x, view.y, varkel_renderer::zoom::next_zoom_step(direction, view.zoom)}, true);
}

void zoom_reset(lifecycle::Boards& boards) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  const auto& view = host->camera_rig.viewport;
  // The position is kept and only the zoom changes, to 1, which is 100 percent.
  place(*host, {view.x, view.y, 1.0f}, false);
}

void zoom_fit(lifecycle::Boards& boards) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  // When the host offers no content view, the camera stays where it is and nothing is announced.
  if (const auto fit = host->content_view()) place(*host, *fit, false);
}

// Reaches only the board active now. Nothing is kept here for boards that become active later, so
// the caller has to set it again for them; the same holds for the background and the privacy mode
// below.
void set_plugin_config(lifecycle::Boards& boards, const std::string& plugin, const varkel_base::json::Json& config) {
  if (auto* host = active_host(boards)) host->set_plugin_config(plugin, config);
}

void set_background(lifecycle::Boards& boards, float r, float g, float b) {
  // The alpha is fixed at 1: a board's background is opaque.
  if (auto* host = active_host(boards)) host->set_background(WGPUColor{r, g, b, 1.0});
}

void set_privacy_mode(lifecycle::Boards& boards, bool enabled) {
  if (auto* host = active_host(boards)) host->set_privacy_mode(enabled);
}

void select_by_id(lifecycle::Boards& boards, std::uint64_t synced_id) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  // An id with no entity here is passed on as none, whereas focus_by_id then leaves the host
  // alone.
  varkel_editor::host::selection_state::select_entity(
      *host, varkel_editor::host::id_translation::local_of_wire(host->world, synced_id));
}

void focus_by_id(lifecycle::Boards& boards, std::uint64_t synced_id) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  if (const auto entity = varkel_editor::host::id_translation::local_of_wire(host->world, synced_id)) {
    host->focus_entity(*entity);
  }
}

void toggle_remote_cursors(lifecycle::Boards& boards) {
  const auto* host = active_host(boards);
  if (host == nullptr) return;
  // The present state is read from the active host, but the new one is set through `boards` and
  // not on the host directly.
  boards.set_remote_cursors_visible(!host->presence.remote_cursors_visible);
}

std::vector<varkel_client::realtime::OnlineUser> online_users(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot ? snapshot->online_users : std::vector<varkel_client::realtime::OnlineUser>{};
}

std::int32_t zoom_percent(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot ? snapshot->zoom_percent : 100;
}

bool is_text_editing(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot && snapshot->text_editing;
}

bool is_single_table_cell_selected(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  return snapshot && snapshot->single_table_cell;
}

std::pair<float, float> viewport_logical(const lifecycle::Boards& boards) {
  const auto snapshot = current(boards);
  // Zeros mean that the active board has no frame yet, so a caller that divides by the size must
  // test for them first.
  if (!snapshot) return {0.0f, 0.0f};
  return {snapshot->viewport_width, snapshot->viewport_height};
}

void update_selection(lifecycle::Boards& boards, std::string_view plugin, std::span<const std::uint64_t> synced_ids,
                      const varkel_base::json::Json& command) {
  auto* board = boards.active() ? boards.find(*boards.active()) : nullptr;
  if (board == nullptr) return;
  auto& host = *board->host;
  const std::vector<EntityId> entities = local_entities(host, synced_ids);
  if (entities.empty()) return;
  // A view into `entities`, narrowed below to what still has to be done; `entities` must outlive
  // it.
  std::span<const EntityId> rest = entities;
  if (plugin == "text" && !board->read_only && canonical::canonical_text_v2(*board)) {
    const auto formatted = format_natively(boards, *board, entities, command);
    // The failure has already been logged and the reload asked for, so the remaining elements are
    // not handed to the host.
    if (!formatted) return;
    // With two of three elements formatted through the document, the host gets only the third;
    // with 0 it gets them all.
    rest = rest.subspan(*formatted);
  }
  if (rest.empty()) return;
  // Refused only for a plugin no descriptor answers for, which changes nothing.
  (void)varkel_editor::host::selection_state::update_selection(host, plugin, rest, command);
}

void center_on(lifecycle::Boards& boards, float x, float y) {
  auto* host = active_host(boards);
  if (host == nullptr) return;
  // The rig is moved directly, not through `place`, so the frame has to be requested here and
  // emit_viewport is not called. The zoom is passed back unchanged.
  host->camera_rig.pan_to(x, y, host->camera_rig.viewport.zoom);
  host->request_render();
}

std::optional<std::pair<float, float>> cursor_of(lifecycle::Boards& boards, const std::string& user_id) {
  const auto& cursors = boards.presence().cursors;
  const auto found = cursors.find(user_id);
  // A user without a cursor and one whose position is infinite or not a number both give none, so
  // a caller may hand the result to center_on as it is.
  if (found == cursors.end() || !std::isfinite(found->second.x) || !std::isfinite(found->second.y)) return std::nullopt;
  return std::pair{found->second.x, found->second.y};
}

void apply_board_members(board_load::BoardHost& board, std::map<std::string, std::string> members) {
  auto& host = *board.host;
  host.world.insert_resource(varkel_core::board_members::BoardMembers{{members.begin(), members.end()}});
  // Replacing the resource alters no element's own components, so everything is marked changed for
  // whatever depends on the members to be brought up to date.
  host.world.dirty.all_changed = true;
  host.request_render();
}

}  // namespace varkel_session::board_api
