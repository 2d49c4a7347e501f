/*
 * An in-memory board session for the shell's tests. Its methods first check that they are called
 * from a running task, then record the call as a short text line or a stored value, and answer
 * from public fields that the test sets beforehand. Calls of one area share a list, so their order
 * within that area can be compared. A few methods also keep state in step, such as closing a
 * board, signing out and taking a tick. The helper at the end builds the signed-in app that goes
 * with it.
 */
#pragma once
// A board session that records what the shell asks of it.
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>

#include "task_only.hpp"

namespace varkel_shell::testing {

class FakeSession : public BoardSession, public TaskOnly {
 public:
  void set_last_change_ms(double ms) override {
    expect_in_task(); last_change_ms = ms; }
  std::optional<std::string> active_board() const override {
    expect_in_task(); return active; }
  void set_active(std::optional<std::string> board_id) override {
    expect_in_task();
    active = std::move(board_id);
    // Counts each call, also one that sets the same board again or none.
    ++activations;
  }
  void close_board(const std::string& board_id) override {
    expect_in_task();
    closed.push_back(board_id);
    // A closed board is no longer loaded, so opening it again has to fetch it.
    loaded.erase(board_id);
    // Clears the active board directly, so closing does not count as an activation.
    if (active == board_id) active.reset();
  }
  bool is_loaded(const std::string& board_id) const override {
    expect_in_task(); return loaded.contains(board_id); }
  void set_auth(const std::string& api_base, const std::string& token) override {
    expect_in_task(); auth = {api_base, token}; }
  void set_user(const std::string& user_id, const std::string& display_name) override {
    expect_in_task();
    user = {user_id, display_name};
  }
  void clear_auth() override {
    expect_in_task();
    auth.reset();
    // Signing out drops the loaded boards along with the token, so they are fetched anew. The
    // active board and the user stay as they were.
    loaded.clear();
    ++auth_clears;
  }
  void set_board_title(const std::string& board_id, const std::string& title) override {
    expect_in_task(); titles[board_id] = title; }
  void set_members(const std::string& board_id, std::map<std::string, std::string> avatar_by_user) override {
    expect_in_task();
    members[board_id] = std::move(avatar_by_user);
  }
  void save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit) override {
    expect_in_task();
    // Returns at once; the limit is kept so a test can check how long the shell was willing to
    // wait.
    saves.emplace_back(board_id, limit);
  }
  BoardActivity activity() const override {
    expect_in_task(); return board; }
  // The snapshot's parts stay from frame to frame; the queues are taken whole.
  std::optional<std::array<float, 4>> entity_rect(const std::string& board_id, std::uint64_t synced_id) override {
    expect_in_task();
    // Rectangles exist for the active board alone. With no active board the comparison is unequal
    // for any id, and the answer is empty.
    if (board_id != active) return std::nullopt;
    const auto found = rects.find(synced_id);
    return found == rects.end() ? std::nullopt : std::optional(found->second);
  }
  BoardTick take_tick() override {
    expect_in_task();
    ++ticks;
    // Copied before the queues are emptied, so the caller gets their contents once. A link click
    // set by the test appears in this tick and not in the next, while fields not cleared below
    // repeat until the test changes them.
    BoardTick taken = board_tick;
    board_tick.tool_change.reset();
    board_tick.external_urls.clear();
    board_tick.link_clicks.clear();
    board_tick.reaction_events.clear();
    board_tick.reloads.clear();
    board_tick.refetches.clear();
    board_tick.audio_events.clear();
    board_tick.media_sync.clear();
    board_tick.voting_records.clear();
    board_tick.timer_states.clear();
    board_tick.vote_events.clear();
    return taken;
  }
  // The follow arms come later; no test asks for them yet.
  // The follow commands, recorded as "follow ID", "follow stop", "present" and "present join";
  // a summon as "summon ID" or "summon all", answering `summon_sent`.
  void follow_user(const std::string& user_id) override {
    expect_in_task(); follow_calls.push_back("follow " + user_id); }
  void stop_following() override {
    expect_in_task(); follow_calls.push_back("follow stop"); }
  void toggle_presenting() override {
    expect_in_task(); follow_calls.push_back("present"); }
  void join_presentation() override {
    expect_in_task(); follow_calls.push_back("present join"); }
  bool summon(const std::optional<std::string>& target) override {
    expect_in_task();
    // Recorded before answering, so a summon that reports failure is still seen.
    follow_calls.push_back("summon " + target.value_or("all"));
    return summon_sent;
  }
  bool undo() override {
    expect_in_task();
    // The attempt is recorded even when history_changes makes it report that nothing changed.
    history.emplace_back("undo");
    return history_changes;
  }
  bool redo() override {
    expect_in_task();
    history.emplace_back("redo");
    return history_changes;
  }
  void zoom_step(std::int32_t direction) override {
    // Only the sign is kept: -3 and -1 both read "zoom -", and zero counts as "zoom +".
    expect_in_task(); view_calls.push_back(direction < 0 ? "zoom -" : "zoom +"); }
  void zoom_reset() override {
    expect_in_task(); view_calls.emplace_back("zoom reset"); }
  void zoom_fit() override {
    expect_in_task(); view_calls.emplace_back("zoom fit"); }
  void toggle_remote_cursors() override {
    expect_in_task(); view_calls.emplace_back("cursors"); }
  std::int32_t zoom_percent() const override {
    expect_in_task(); return zoom; }
  // The clipboard calls, recorded as "copy", "paste elements TEXT", "selected text", "cut" and
  // "paste text TEXT"; a cut deletes (records "cut") only on a writable board.
  std::optional<std::string> copy_selection() override {
    expect_in_task();
    // Recorded whether or not there is anything to copy, so a test can tell an empty answer from a
    // call that was not made.
    clipboard_calls.emplace_back("copy");
    return copied;
  }
  void paste_elements(const std::string& text) override {
    expect_in_task(); clipboard_calls.push_back("paste elements " + text); }
  std::optional<std::string> selected_text() override {
    expect_in_task();
    clipboard_calls.emplace_back("selected text");
    return text_selection;
  }
  std::optional<std::string> cut_text() override {
    expect_in_task();
    // The text is returned in either case; read_only holds back just the deletion. That is how a
    // cut turns into a copy.
    if (text_selection && !read_only) clipboard_calls.emplace_back("cut");
    return text_selection;
  }
  void paste_text(const std::string& text) override {
    expect_in_task(); clipboard_calls.push_back("paste text " + text); }
  // The display calls, recorded as "config PLUGIN JSON", "background R G B", "new board
  // background R G B", "privacy on|off",
  // "select ID", "focus ID", "react ID EMOJI" and "merge cells".
  // "timer BOARD STATUS DURATION REMAINING REV".
  void broadcast_timer(const std::string& board_id, const Timer& timer) override {
    expect_in_task();
    // Indexed by the status's numeric value, so the words must stay in the order of the enum's
    // values.
    static constexpr const char* kStatus[] = {"idle", "running", "paused"};
    board_calls.push_back(fmt::format("timer {} {} {} {} {}", board_id, kStatus[static_cast<int>(timer.status)],
                                      timer.duration_sec, timer.remaining_sec, timer.rev));
  }
  void set_plugin_config(const std::string& plugin, const varkel_base::json::Json& config) override {
    expect_in_task();
    board_calls.push_back(fmt::format("config {} {}", plugin, varkel_base::json::dump(config)));
  }
  void set_background(float r, float g, float b) override {
    expect_in_task();
    // Five significant digits hide float noise: a third is written 0.33333 and a whole one just 1.
    board_calls.push_back(fmt::format("background {:.5g} {:.5g} {:.5g}", r, g, b));
  }
  void set_new_board_background(float r, float g, float b) override {
    expect_in_task();
    board_calls.push_back(fmt::format("new board background {:.5g} {:.5g} {:.5g}", r, g, b));
  }
  void set_privacy_mode(bool enabled) override {
    expect_in_task(); board_calls.push_back(enabled ? "privacy on" : "privacy off"); }
  void select_by_id(std::uint64_t id) override {
    expect_in_task(); board_calls.push_back(fmt::format("select {}", id)); }
  void focus_by_id(std::uint64_t id) override {
    expect_in_task(); board_calls.push_back(fmt::format("focus {}", id)); }
  void toggle_reaction(std::uint64_t sticker, const std::string& emoji) override {
    expect_in_task();
    board_calls.push_back(fmt::format("react {} {}", sticker, emoji));
  }
  void merge_cells(const std::vector<std::uint64_t>& ids) override {
    expect_in_task();
    // The ids are joined in the order given, so 3 and 4 read "merge cells 3,4".
    board_calls.push_back(fmt::format("merge cells {}", fmt::join(ids, ",")));
  }
  // The arrangement calls, recorded as "z STEP", "align KIND", "group", "ungroup", "delete",
  // "lock", "unlock" and "link URL"; a link is refused when `links_refused`.
  void nudge_selection_z(std::int32_t step) override {
    expect_in_task(); board_calls.push_back(fmt::format("z {}", step)); }
  void align_selection(const std::string& kind) override {
    expect_in_task(); board_calls.push_back("align " + kind); }
  void group_selection() override {
    expect_in_task(); board_calls.emplace_back("group"); }
  void ungroup_selection() override {
    expect_in_task(); board_calls.emplace_back("ungroup"); }
  void delete_selected() override {
    expect_in_task(); board_calls.emplace_back("delete"); }
  void lock_selected(bool lock) override {
    expect_in_task(); board_calls.emplace_back(lock ? "lock" : "unlock"); }
  bool set_selection_link(const std::string& url) override {
    expect_in_task();
    // Recorded before the answer, so refused links show up in the list as well.
    board_calls.push_back("link " + url);
    return !links_refused;
  }
  bool links_refused = false;
  // Recorded as "PLUGIN IDS JSON".
  void update_selection(const std::string& plugin, const std::vector<std::uint64_t>& ids,
                        const varkel_base::json::Json& edit) override {
    expect_in_task();
    // One line per edit, for example pdf 3 {"pageIndex":3}; several ids are joined with commas.
    edits.push_back(fmt::format("{} {} {}", plugin, fmt::join(ids, ","), varkel_base::json::dump(edit)));
  }
  std::vector<std::string> edits;

  // The tool calls, recorded as "set_tool NAME JSON", "set_svg NAME emoji|icon", "explode",
  // "upload KIND PATH", "flip-card IDS MODE PATH" and "center X Y".
  void set_tool(const std::string& name, const varkel_base::json::Json& options) override {
    expect_in_task();
    tool_calls.push_back(fmt::format("set_tool {} {}", name, varkel_base::json::dump(options)));
  }
  void set_svg(const std::string& name, bool emoji) override {
    expect_in_task();
    tool_calls.push_back(fmt::format("set_svg {} {}", name, emoji ? "emoji" : "icon"));
  }
  void explode_selected_pdf() override {
    expect_in_task(); tool_calls.emplace_back("explode"); }
  std::optional<UploadDialog> upload_dialog(const std::string& kind) override {
    expect_in_task();
    // An empty answer means no dialog should open: either the test turned uploads off or the kind
    // is not one of the three known here.
    if (!uploads_accepted || (kind != "image" && kind != "flip-card" && kind != "file")) return std::nullopt;
    // Any file may be picked, so there is no filter; the two picture kinds below share one filter
    // and differ in title only.
    if (kind == "file") return UploadDialog{"Выберите файл", std::nullopt};
    return UploadDialog{kind == "image" ? "Выберите изображение" : "Выберите изображение для карточки",
                        FileFilter{"Изображения", {"png", "jpg", "jpeg", "gif"}}};
  }
  void start_media_upload(const std::string& kind, const std::filesystem::path& path) override {
    expect_in_task();
    // Nothing is read from the path, so it need not exist.
    tool_calls.push_back(fmt::format("upload {} {}", kind, path.string()));
  }
  void start_flip_card_image_upload(std::vector<std::uint64_t> ids, const std::string& mode,
                                    const std::filesystem::path& path) override {
    expect_in_task();
    tool_calls.push_back(fmt::format("flip-card {} {} {}", fmt::join(ids, ","), mode, path.string()));
  }
  std::optional<Vec2> user_cursor(const std::string& user_id) override {
    expect_in_task();
    // A plain lookup that leaves no record; a user the test has not placed has no cursor.
    const auto found = cursors.find(user_id);
    return found == cursors.end() ? std::nullopt : std::optional(found->second);
  }
  void center_on(float x, float y) override {
    expect_in_task(); tool_calls.push_back(fmt::format("center {} {}", x, y)); }

  std::vector<std::string> tool_calls;
  // Set to false to make upload_dialog refuse every kind.
  bool uploads_accepted = true;
  std::map<std::string, Vec2> cursors;
  std::optional<double> last_change_ms;
  std::vector<std::string> history;
  bool history_changes = true;  // what undo and redo answer
  std::vector<std::string> view_calls;
  std::vector<std::string> clipboard_calls;
  std::vector<std::string> board_calls;
  std::int32_t zoom = 100;
  std::optional<std::string> copied;
  std::optional<std::string> text_selection;
  // Looked at by cut_text alone; the other calls are recorded as if the board were writable.
  bool read_only = false;
  // Empty while Home is shown or no board is open.
  std::optional<std::string> active;
  int activations = 0;
  // The fake only removes from this set, so a test inserts the boards it wants treated as loaded.
  std::set<std::string> loaded;
  std::vector<std::string> closed;
  // The API base, then the token, of the latest call; empty after signing out.
  std::optional<std::pair<std::string, std::string>> auth;
  std::optional<std::pair<std::string, std::string>> user;
  int auth_clears = 0;
  std::map<std::string, std::string> titles;
  std::map<std::string, std::map<std::string, std::string>> members;
  BoardActivity board;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> saves;
  // What the next take_tick hands out. Its queues are emptied by that call, so a test fills them
  // again for each tick it needs.
  BoardTick board_tick;
  std::vector<std::string> follow_calls;
  bool summon_sent = true;
  int ticks = 0;
  // The active board's element rectangles by synced id.
  std::map<std::uint64_t, std::array<float, 4>> rects;
};

// Signed in with the session file at "/s/session.json", the tabs restored from it.
inline App restored_app(std::vector<Tab> tabs, std::size_t active_tab) {
  // Fills the state in directly, without running the boot, so no session hears of it: a test that
  // needs an active board there sets it itself.
  App app;
  app.config.api_base = "http://api";
  app.config.session_path = "/s/session.json";
  app.tabs.open = std::move(tabs);
  // Taken as given, with Home at 0 when it is the first tab; the index must lie within the tabs
  // passed in.
  app.tabs.active = active_tab;
  app.sign_in.auth = AuthState::SignedIn;
  app.sign_in.token = "t";
  return app;
}

}  // namespace varkel_shell::testing
