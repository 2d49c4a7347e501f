#pragma once
// The arms of update, one for each feature of the catalogue, and the tasks they share with the
// boot.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <varkel_base/log.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_load.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/board_tasks.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_shell/players.hpp>
#include <varkel_shell/session_file.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/text.hpp>

namespace varkel_shell {
// Only declared: the web views' module, whose arm is here too, includes this header.
class WebViews;
}  // namespace varkel_shell

namespace varkel_shell::arms {

using text::trim_blanks;
// The arms' log target.
[[nodiscard]] inline auto update_log() { return varkel_base::log::logger("varkel::update"); }

// A message handed to an arm that does not handle it (the catalogue names another feature for
// it): logged as the fault it is, and nothing done.
void misrouted(const Message& message);

// The frame tick, and an online user's avatar that a tick asked for.
[[nodiscard]] Task frame(App& app, const Message& message, Players& players, WebViews& web_views, double now_ms);
// The window's own events: the pointer's position, the window's size, the press on the tab
// strip that moves or maximises it, and the focus moved with the Tab keys.
[[nodiscard]] Task window(App& app, const Message& message, double now_ms);

// The stored token's check, after `after_ms` when it is a retry.
[[nodiscard]] Task check_token_task(const App& app, double after_ms);
[[nodiscard]] Task env_login_task(const App& app);
// What every successful sign-in starts, as one batch in this order: the board list, the
// projects, the user, the colour preferences, and the active board's load when a board tab is
// active.
[[nodiscard]] Task after_login_tasks(const App& app);

// The board tab at the index closed (never the Home tab): its board closed, the neighbour that
// becomes active loaded when it never was, and the session file written.
[[nodiscard]] Task close_tab(App& app, std::size_t index);

// SelectTab, CloseTab, TabHover, BoardFetched, OpenBoard, BoardMemberAvatars.
[[nodiscard]] Task tabs(App& app, const Message& message);
// The sign-in screen's messages, the token check's and the sign-in's answers, and the user that
// follows a sign-in.
[[nodiscard]] Task sign_in(App& app, const Message& message);
// Live surfaces over elements: #145 places one, #146 falls back to the browser.
[[nodiscard]] Task web_surfaces(const Message& message);
// The home lists with their previews, sections and list settings, and the three creation
// dialogs: a new project, a new board, a board restored from a backup file.
[[nodiscard]] Task home(App& app, const Message& message);
// The rename dialog opened on a project (else a board) with its current name.
void open_rename(App& app, bool is_project, const ProjOpt& target);
// The project and board menus' requests, the rename dialog, the delete confirmation and the
// board's backup.
[[nodiscard]] Task projects(App& app, const Message& message);
// The signed-in user's record and picture, the account menu and settings page, the board menu
// and sign-out.
[[nodiscard]] Task account(App& app, const Message& message);

// The board's top bar: zoom, undo and redo, the online users and other users' cursors.
[[nodiscard]] Task top_bar(App& app, const Message& message);

// The board screen's notice replaced by the text (a failure's, or not), with a new number.
void show_notice(App& app, std::string text, bool error);
// The notice of a rename the service refused.
void rename_failed(App& app);
// A board's new title handed to the session before the service has it.
[[nodiscard]] Task board_title(const std::string& board_id, const std::string& title);
// The top panel's title, the board menu's display settings and flyouts, and the selection or
// framing of an element by its synced id.
[[nodiscard]] Task board_settings(App& app, const Message& message);
// The board's picture exported into a file chosen in the save dialog, and the notice of it.
[[nodiscard]] Task board_export(App& app, const Message& message);

// The support form: opened and closed, its texts, attachments and link switch, the report's
// sending and its result line.
[[nodiscard]] Task support(App& app, const Message& message);
// The active tab's board and title; none on the Home tab.
[[nodiscard]] std::optional<BoardRef> active_board_info(const App& app);

// The share dialog: members, the user search, roles, the public link, copies and the embed code.
[[nodiscard]] Task sharing(App& app, const Message& message);

// The top panel's menus, and following, presenting and summoning through the board session.
[[nodiscard]] Task follow(App& app, const Message& message, BoardTasks& session);

// The countdown panel's controls on the active board's timer.
[[nodiscard]] Task timer(App& app, const Message& message, double now_ms);
// Other users' countdown states for the active board's timer, then every board's countdown
// that reached zero stopped, sounded and shared with that board.
[[nodiscard]] Task timer_step(App& app, const std::vector<varkel_base::json::Json>& states, Players& players,
                              double now_ms);

// The voting dialogs, the requests they send for the active board and the answers for it.
[[nodiscard]] Task voting(App& app, const Message& message, double now_ms);
// The active board's voting session asked for; nothing on the Home tab.
[[nodiscard]] Task voting_request(const App& app);
// Other clients' session records in arrival order, the local end of a session whose time is
// over (the starter's client closes it at the service), and a vote for each badge clicked.
[[nodiscard]] Task voting_step(App& app, const std::vector<varkel_base::json::Json>& records,
                               const std::vector<varkel_base::json::Json>& vote_events, double now_ms);

// The tool bar and its popups: tools chosen and their settings kept and applied, elements
// placed from a popup, media uploaded from a file dialog, popups closed, the tool left, the view
// moved to another user's cursor.
[[nodiscard]] Task tools(App& app, const Message& message, BoardTasks& session);
// The file of an upload of this kind chosen in the open dialog, then handed to `start`; nothing
// when the kind has no dialog or the user cancelled.
[[nodiscard]] Task upload_file(const std::string& kind,
                               std::function<void(BoardSession&, const std::filesystem::path&)> start);
// Every popup, menu and picker of the board screen closed.
void close_popups(App& app);
// The icon picker (manifests, previews, search, the placed icon) and the reaction picker.
[[nodiscard]] Task pickers(App& app, const Message& message, BoardTasks& session);
// The set's manifest asked for, unless it came or is on its way.
[[nodiscard]] Task fetch_manifest(App& app, SvgSet set);

// Copy and paste: the board's elements as the clipboard payload, and the edited text's.
[[nodiscard]] Task clipboard(const Message& message);

// The video bar (pause, mute, the slider dragged then released), a media file arrived, and an
// element's playback shared with everybody or no longer.
[[nodiscard]] Task playback(App& app, const Message& message, Players& players);

// The selection toolbar's edits of shapes, texts, lines, ink and mind maps, its text-size and
// line-height inputs, and its open menu.
[[nodiscard]] Task selection_edits(App& app, const Message& message, BoardTasks& session);
// The link editor, a copied link to the element, a PDF's page step and split, a media file
// saved to a chosen path, and a flip card's orientation, image mode, picture and its removal.
[[nodiscard]] Task element_actions(App& app, const Message& message, BoardTasks& session);
// A task card's menu just opened: the dates copied into the inputs, or the dictionaries and
// members asked for when they belong to another board.
[[nodiscard]] Task task_card_menu_opened(App& app);
// The task card's edits, its dictionaries' answers, the entry editor and the add form.
[[nodiscard]] Task task_cards(App& app, const Message& message, BoardTasks& session, double now_ms);
// The selection's structural commands: delete, lock, z order, alignment, groups, the layout
// sort, merging table cells, and the link editor opened or closed.
[[nodiscard]] Task arrange(App& app, const Message& message, BoardTasks& session);
// The custom colour picker, the colours it commits and the user's colour lists.
[[nodiscard]] Task custom_colors(App& app, const Message& message, BoardTasks& session);
// The embed editor: opened empty, edited, closed, and its text placed as an embed card.
[[nodiscard]] Task embed_editor(App& app, const Message& message, BoardTasks& session);

}  // namespace varkel_shell::arms
