// The task card's arms: the card edits, the dictionaries' answers, the entry editor and the
// add form.
#include <algorithm>
#include <cstdint>
#include <ranges>

#include <varkel_shell/selection_edits.hpp>
#include <varkel_shell/task_cards.hpp>
#include <varkel_shell/tick.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

using varkel_base::json::Json;
using task_cards::EditorKey;

// The kinds keep static storage, so messages and tasks may hold them as views.
std::string_view kind_of(std::string_view kind) { return kind == "status" ? std::string_view("status") : "tag"; }

// Every kind other than "status" means the tags, the same rule as in kind_of. The reference is to
// the live list, so changes through it show at once.
std::vector<TcTag>& list_of(App& app, std::string_view kind) { return kind == "status" ? app.tc.statuses : app.tc.tags; }

// The pointer leads into the list and holds only until the list is changed or replaced.
const TcTag* find_entry(const std::vector<TcTag>& list, std::string_view id) {
  const auto found = std::ranges::find(list, id, &TcTag::id);
  return found == list.end() ? nullptr : &*found;
}

Json tag_json(const TcTag& tag) { return Json{{"id", tag.id}, {"label", tag.label}, {"color", tag.color}}; }
// Tag edits carry a card's whole list, not a difference, so callers build the full new list first.
Json tags_json(const std::vector<TcTag>& tags) {
  Json array = Json::array();
  for (const auto& tag : tags) array.push_back(tag_json(tag));
  return array;
}
// The card keeps the label and colour beside the id, so all three must change together. This is
// also why rewrite_cards has to run after an entry is edited.
Json status_edit(const TcTag& status) {
  return Json{{"status", status.id}, {"statusLabel", status.label}, {"statusColor", status.color}};
}
// A default entry overwrites all three fields, so no label or colour of the old status stays
// behind.
Json no_status_edit() { return status_edit(TcTag{}); }

// Every selected task card with what its record holds: several cards each keep their own
// status and tags.
struct Card {
  std::uint64_t id = 0;
  TaskCardUi ui;
};
// Returns copies. Changing a card's ui here does not touch the selection; the change takes effect
// only through send_to. Items of other types are skipped.
std::vector<Card> selected_cards(const App& app) {
  std::vector<Card> cards;
  if (!app.selection.current) return cards;
  for (const auto& item : app.selection.current->items) {
    if (item.entity_type != "task-card") continue;
    // Wrapped in a selection of its own, so that task_card_ui reads this card's values and not
    // those of the whole selection.
    SelectionState one;
    one.items.push_back(item);
    cards.push_back(Card{item.id, one.task_card_ui()});
  }
  return cards;
}

// Addresses one card by id, for edits that differ from card to card, such as tag lists.
void send_to(BoardTasks& session, std::uint64_t card, const Json& edit) {
  session.update_selection("task-card", {card}, edit);
}

ShareTarget target(const App& app, std::string board_id) { return {app.config.api_base, app.sign_in.token, std::move(board_id)}; }

std::optional<std::string> active_board_id(const App& app) {
  if (const auto board = arms::active_board_info(app)) return board->id;
  return std::nullopt;
}

Task fetch_project(const App& app, const std::string& board_id) {
  return Task::call(FetchTcProject{target(app, board_id), [](TcProject project) {
                                     return Message::make<Tag::TcProjectLoaded>(std::move(project));
                                   }});
}

// The answer holds only the members, so the board id travels in the callback and comes back with
// them. for_dict_board needs it to recognise a late answer.
Task fetch_members(const App& app, const std::string& board_id) {
  return Task::call(FetchTcMembers{target(app, board_id), [board_id](std::vector<TcMember> members) {
                                     return Message::make<Tag::TcMembersLoaded>(TcMembers{board_id, std::move(members)});
                                   }});
}

// The project's dictionaries asked for again, for the board they belong to while it is active.
Task reload_dictionaries(const App& app) {
  const auto board = active_board_id(app);
  // When another board is active, the reload is dropped; the dictionaries are fetched anew once a
  // task card menu opens there.
  if (!board || app.tc.dict_board != board) return Task::none();
  return fetch_project(app, *board);
}

// An answer counts only for the board it was asked for, while that board is active.
bool for_dict_board(const App& app, const std::string& board_id) {
  // Both tests are needed: the lists may already belong to another board, or the user may have
  // left this one while its dictionaries stayed in place.
  return app.tc.dict_board == board_id && active_board_id(app) == board_id;
}

// The edited entry's new values on every card that uses it, each card with its own tags.
void rewrite_cards(App& app, BoardTasks& session, std::string_view kind, const TcTag& entry) {
  for (auto& card : selected_cards(app)) {
    if (kind == "status") {
      // A card holds one status, so it is either replaced whole or left alone.
      if (card.ui.status == entry.id) send_to(session, card.id, status_edit(entry));
      continue;
    }
    bool uses = false;
    for (auto& tag : card.ui.tags)
      if (tag.id == entry.id) {
        tag = entry;
        uses = true;
      }
    // Cards without the tag get no edit. Those with it are sent their full list, in the same
    // order, with the one entry replaced.
    if (uses) send_to(session, card.id, Json{{"tags", tags_json(card.ui.tags)}});
  }
}

// Runs only after the service has confirmed the deletion. A card that used the status loses it,
// one that used the tag keeps its other tags, and the rest get no edit.
void drop_from_cards(App& app, BoardTasks& session, std::string_view kind, std::string_view id) {
  for (auto& card : selected_cards(app)) {
    if (kind == "status") {
      if (card.ui.status == id) send_to(session, card.id, no_status_edit());
      continue;
    }
    if (std::erase_if(card.ui.tags, [&](const TcTag& tag) { return tag.id == id; }) > 0)
      send_to(session, card.id, Json{{"tags", tags_json(card.ui.tags)}});
  }
}

// The tag removed from every card when the first card has it, else added where missing.
void toggle_tag(App& app, BoardTasks& session, std::string_view id) {
  auto cards = selected_cards(app);
  if (cards.empty()) return;
  const auto has = [&](const Card& card) { return find_entry(card.ui.tags, id) != nullptr; };
  // The first card decides for all. If it has the tag and the second lacks it, the tag goes from
  // the first and the second is not touched; the other way round, only the first gains it.
  if (has(cards.front())) {
    for (auto& card : cards)
      if (std::erase_if(card.ui.tags, [&](const TcTag& tag) { return tag.id == id; }) > 0)
        send_to(session, card.id, Json{{"tags", tags_json(card.ui.tags)}});
    return;
  }
  // Adding needs the label and colour from the dictionary, so an id not listed there does nothing.
  // Removing needs only the id and works without the list.
  const TcTag* entry = find_entry(app.tc.tags, id);
  if (entry == nullptr) return;
  for (auto& card : cards) {
    if (has(card)) continue;
    card.ui.tags.push_back(*entry);
    send_to(session, card.id, Json{{"tags", tags_json(card.ui.tags)}});
  }
}

// Called with either a label or a colour; the one left empty stays unchanged in the list entry.
Task apply_editor(App& app, BoardTasks& session, std::optional<std::string> label, std::optional<std::string> color) {
  if (!app.tc.editing || !app.tc.project_id) return Task::none();
  const auto key = task_cards::split_editor_key(*app.tc.editing);
  if (!key) return Task::none();
  // A blank label means no change, not a cleared name, so without a colour nothing is sent at all.
  if (label && label->empty()) label.reset();
  if (!label && !color) return Task::none();
  const std::string_view kind = kind_of(key->kind);
  auto& list = list_of(app, kind);
  const auto entry = std::ranges::find(list, key->id, &TcTag::id);
  // The list and the cards change at once, without waiting for the service. If the entry is not in
  // the list, only the request goes out.
  if (entry != list.end()) {
    if (label) entry->label = *label;
    if (color) entry->color = *color;
    rewrite_cards(app, session, kind, *entry);
  }
  const std::string project = *app.tc.project_id;
  const std::string id(key->id);
  // Whatever the service answers, a reload follows, so its values replace the ones set here. The
  // false says that nothing was deleted, so the cards are not stripped of the entry.
  return Task::call(TcUpdate{target(app, {}), project, kind, id, std::move(label), std::move(color),
                             [project, kind, id](bool) {
                               return Message::make<Tag::TcDictReload>(TcDictChange{project, kind, id, false});
                             }});
}

// The entry leaves the list at once; the cards lose it only once the service deleted it.
Task delete_editor(App& app) {
  // Taking the key out closes the editor in every case, and the local copy keeps the text alive
  // for the split key used below.
  const auto editing = std::exchange(app.tc.editing, std::nullopt);
  if (!editing || !app.tc.project_id) return Task::none();
  const auto key = task_cards::split_editor_key(*editing);
  if (!key) return Task::none();
  const std::string_view kind = kind_of(key->kind);
  // If the service does not delete the entry, the reload after its answer brings it back into the
  // list.
  std::erase_if(list_of(app, kind), [&](const TcTag& entry) { return entry.id == key->id; });
  const std::string project = *app.tc.project_id;
  const std::string id(key->id);
  // The answer's flag travels on in the message, where it decides whether drop_from_cards runs.
  return Task::call(TcDelete{target(app, {}), project, kind, id, [project, kind, id](bool deleted) {
                               return Message::make<Tag::TcDictReload>(TcDictChange{project, kind, id, deleted});
                             }});
}

Task create_entry(App& app, std::string_view kind) {
  const std::string label(arms::trim_blanks(app.tc.new_label));
  // Returns before the form is reset, so a blank label leaves it open for the user to finish.
  if (!app.tc.project_id || label.empty()) return Task::none();
  app.tc.adding.reset();
  app.tc.new_label.clear();
  TcItem pending{std::nullopt, kind_of(kind), *app.tc.project_id, {}};
  // The cards and their tags are noted now, because the selection may be another one by the time
  // the answer comes.
  for (auto& card : selected_cards(app)) pending.cards.push_back(TcCard{card.id, std::move(card.ui.tags)});
  // Braced initialisers are evaluated from left to right, so pending.kind is read before the
  // lambda moves pending away. The lambda is mutable because it fills in the item and then moves
  // the whole record out.
  return Task::call(TcCreate{target(app, {}), *app.tc.project_id, pending.kind, label, app.tc.new_color,
                             [pending = std::move(pending)](std::optional<TcTag> created) mutable {
                               pending.item = std::move(created);
                               return Message::make<Tag::TcCreated>(std::move(pending));
                             }});
}

// The new entry goes to the cards selected when it was asked for, in its own project only.
Task created(App& app, BoardTasks& session, const TcItem& result) {
  // Without an item the creation failed. With another project current, the entry would land in the
  // wrong list, so neither the list nor the cards change.
  if (result.item && app.tc.project_id == result.project_id) {
    const TcTag& entry = *result.item;
    // Added at once so that it shows before the reload below brings the full list.
    list_of(app, result.kind).push_back(entry);
    for (const auto& card : result.cards) {
      if (result.kind == "status") {
        send_to(session, card.id, status_edit(entry));
      } else {
        // These are the tags noted by create_entry: a card that had one tag then is sent that tag
        // and the new entry.
        auto tags = card.tags;
        tags.push_back(entry);
        send_to(session, card.id, Json{{"tags", tags_json(tags)}});
      }
    }
  }
  return reload_dictionaries(app);
}

Task dates_apply(App& app, BoardTasks& session) {
  const std::string start(arms::trim_blanks(app.tc.start_input));
  const std::string end(arms::trim_blanks(app.tc.end_input));
  // An empty date is valid and means that this end is left open, so the order is checked only when
  // both are given.
  const auto valid = [](const std::string& date) { return date.empty() || task_cards::is_card_date(date); };
  // The ISO form orders as the calendar does.
  if (!valid(start) || !valid(end) || (!start.empty() && !end.empty() && end < start)) return Task::none();
  // The fields take the trimmed text, so they show exactly what is sent to the cards.
  app.tc.start_input = start;
  app.tc.end_input = end;
  sel_task_card_update(app, session, Json{{"startDate", start}, {"endDate", end}});
  return Task::none();
}

}  // namespace

namespace arms {

// Prepares app.tc for the menu just opened: the date menu gets its fields filled, and the status,
// tag and assignee menus get the dictionaries of the active board.
Task task_card_menu_opened(App& app) {
  if (!app.selection.menu) return Task::none();
  const std::string_view menu = *app.selection.menu;
  if (menu == "tc-date") {
    if (const auto cards = selected_cards(app); !cards.empty()) {
      // With several cards selected the first one's dates fill the fields, though applying them is
      // not limited to that card.
      app.tc.start_input = cards.front().ui.start_date;
      app.tc.end_input = cards.front().ui.end_date;
    }
    return Task::none();
  }
  if (menu != "tc-status" && menu != "tc-tags" && menu != "tc-assignee") return Task::none();
  // An editor or add form left from the last time does not reappear when a menu opens.
  app.tc.editing.reset();
  app.tc.adding.reset();
  const auto board = active_board_id(app);
  // The dictionaries are kept for each board: a second menu on the same board makes no request.
  if (!board || app.tc.dict_board == board) return Task::none();
  // Set before the requests are made, because for_dict_board accepts an answer only when it
  // matches this id.
  app.tc.dict_board = *board;
  // The old lists go at once, so entries of the previous board cannot be picked while the requests
  // run. Clearing project_id also holds back creating, editing and deleting until the new project
  // is known.
  app.tc.members.clear();
  app.tc.statuses.clear();
  app.tc.tags.clear();
  app.tc.project_id.reset();
  return Task::batch({fetch_members(app, *board), fetch_project(app, *board)});
}

Task task_cards(App& app, const Message& message, BoardTasks& session, double now_ms) {
  switch (message.tag()) {
    case Tag::SelTaskCardColor:
      sel_task_card_update(app, session, Json{{"color", message.get<Tag::SelTaskCardColor>().value}});
      return Task::none();
    case Tag::SelTaskCardStatus:
      // The edit needs the entry's label and colour, so an id that is no longer listed changes no
      // card; the menu closes either way.
      if (const TcTag* status = find_entry(app.tc.statuses, message.get<Tag::SelTaskCardStatus>().value))
        sel_task_card_update(app, session, status_edit(*status));
      app.selection.menu.reset();
      return Task::none();
    case Tag::SelTaskCardStatusClear:
      sel_task_card_update(app, session, no_status_edit());
      app.selection.menu.reset();
      return Task::none();
    case Tag::SelTaskCardStartInput:
      app.tc.start_input = message.get<Tag::SelTaskCardStartInput>().value;
      return Task::none();
    case Tag::SelTaskCardEndInput:
      app.tc.end_input = message.get<Tag::SelTaskCardEndInput>().value;
      return Task::none();
    case Tag::SelTaskCardDatesApply:
      return dates_apply(app, session);
    case Tag::SelTaskCardDatesClear:
      app.tc.start_input.clear();
      app.tc.end_input.clear();
      sel_task_card_update(app, session, Json{{"startDate", ""}, {"endDate", ""}});
      return Task::none();
    case Tag::SelTaskCardAssignee: {
      const auto& id = message.get<Tag::SelTaskCardAssignee>().value;
      const auto member = std::ranges::find(app.tc.members, id, &TcMember::id);
      // An id that is not among the loaded members is still assigned, with an empty name and
      // colour.
      const bool known = member != app.tc.members.end();
      sel_task_card_update(app, session,
                           Json{{"assignee", id},
                                {"assigneeName", known ? member->name : ""},
                                {"assigneeColor", known ? member->color : ""}});
      app.selection.menu.reset();
      return Task::none();
    }
    case Tag::SelTaskCardAssigneeClear:
      sel_task_card_update(app, session, Json{{"assignee", ""}, {"assigneeName", ""}, {"assigneeColor", ""}});
      app.selection.menu.reset();
      return Task::none();
    case Tag::SelTaskCardTagToggle:
      toggle_tag(app, session, message.get<Tag::SelTaskCardTagToggle>().value);
      return Task::none();
    case Tag::TcMembersLoaded: {
      auto loaded = message.get<Tag::TcMembersLoaded>();
      // Drops an answer that arrives after the user has moved to another board.
      if (!for_dict_board(app, loaded.board_id)) return Task::none();
      // The addresses are gathered before the members are moved into app.tc, which leaves the
      // loaded list empty.
      std::vector<std::string> urls;
      for (const auto& member : loaded.members)
        if (member.avatar_url) urls.push_back(*member.avatar_url);
      app.tc.members = std::move(loaded.members);
      return request_avatars(app, urls, now_ms);
    }
    case Tag::TcProjectLoaded: {
      auto loaded = message.get<Tag::TcProjectLoaded>();
      // An answer without a project leaves the present lists and project_id as they are.
      if (!loaded.project_id || !for_dict_board(app, loaded.board_id)) return Task::none();
      app.tc.project_id = std::move(loaded.project_id);
      app.tc.statuses = std::move(loaded.statuses);
      app.tc.tags = std::move(loaded.tags);
      return Task::none();
    }
    case Tag::TcEditorOpen: {
      const auto& key = message.get<Tag::TcEditorOpen>().value;
      // The same key again closes the editor, so one control both opens and closes it.
      if (app.tc.editing == key) {
        app.tc.editing.reset();
        return Task::none();
      }
      app.tc.editor_label.clear();
      // The field starts with the entry's current label, and stays blank when the key cannot be
      // split or the entry is not listed.
      if (const auto split = task_cards::split_editor_key(key))
        if (const TcTag* entry = find_entry(list_of(app, split->kind), split->id)) app.tc.editor_label = entry->label;
      app.tc.editing = key;
      // The editor and the add form are never open together; starting a new entry closes the
      // editor in turn.
      app.tc.adding.reset();
      return Task::none();
    }
    case Tag::TcEditorLabelInput:
      app.tc.editor_label = message.get<Tag::TcEditorLabelInput>().value;
      return Task::none();
    case Tag::TcEditorApplyLabel:
      // Only the label is passed, so the colour stays. The editor remains open, since apply_editor
      // does not touch app.tc.editing.
      return apply_editor(app, session, std::string(trim_blanks(app.tc.editor_label)), std::nullopt);
    case Tag::TcEditorColor:
      return apply_editor(app, session, std::nullopt, message.get<Tag::TcEditorColor>().value);
    case Tag::TcEditorDelete:
      return delete_editor(app);
    case Tag::TcNewStart:
      // Any kind but "status" starts a tag, and the form begins with an empty label and the
      // default colour, whatever was typed before.
      app.tc.adding = kind_of(message.get<Tag::TcNewStart>().value);
      app.tc.new_label.clear();
      app.tc.new_color = task_cards::kNewEntryColor;
      app.tc.editing.reset();
      return Task::none();
    case Tag::TcNewCancel:
      app.tc.adding.reset();
      return Task::none();
    case Tag::TcNewLabelInput:
      app.tc.new_label = message.get<Tag::TcNewLabelInput>().value;
      return Task::none();
    case Tag::TcNewColor:
      app.tc.new_color = message.get<Tag::TcNewColor>().value;
      return Task::none();
    case Tag::TcNewCreate:
      return create_entry(app, message.get<Tag::TcNewCreate>().value);
    case Tag::TcCreated:
      return created(app, session, message.get<Tag::TcCreated>());
    case Tag::TcDictReload: {
      const auto& change = message.get<Tag::TcDictReload>();
      // Edits come through here as well, with deleted false, and then only reload. After a
      // deletion the cards are changed only while the same project is current.
      if (change.deleted && app.tc.project_id == change.project_id) drop_from_cards(app, session, change.kind, change.id);
      return reload_dictionaries(app);
    }
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace arms
}  // namespace varkel_shell
