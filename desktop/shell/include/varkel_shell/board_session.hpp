#pragma once
// What the shell needs of the board session: its change stamp, the active board, the sign-in
// its fetches use, the user, closing boards, the view save at exit and the board's side of the
// tick rate. The application hands in the real
// session; tests a fake.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/board_panels.hpp>
#include <varkel_shell/file_dialogs.hpp>
#include <varkel_shell/presence.hpp>
#include <varkel_shell/records.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/timer.hpp>

namespace varkel_shell {

// The board's activity that the tick period follows; times in the shell's milliseconds.
struct BoardActivity {
  double last_input_ms = 0.0;          // the last pointer or key input handed to the board
  double last_remote_shared_ms = 0.0;  // the last time remote updates were applied
  bool video_playing = false;
  bool text_editing = false;
  bool viewport_animating = false;
  std::uint32_t uploads_active = 0;
  bool fonts_loading = false;
  bool continuous_redraw = false;
  friend bool operator==(const BoardActivity&, const BoardActivity&) = default;
};

// A link badge pressed on the board: the link, and the synced id of the element it names when
// it leads into the open board.
struct LinkClick {
  std::string url;
  std::optional<std::uint64_t> board_element;
  friend bool operator==(const LinkClick&, const LinkClick&) = default;
};

// What the boards left for the shell since the last tick, each queue taken whole. The
// snapshot's parts are the active board's last frame's; none before it.
struct BoardTick {
  // Board id to title, of every board built or renamed.
  std::map<std::string, std::string> titles;
  // The selection record the board last reported, shared with the frame that holds it; none
  // without one. The same record comes again until the board reports another.
  std::shared_ptr<const varkel_base::json::Json> selection;
  // The active board's part of the view; `loaded` and `media_broadcast` are the session's.
  BoardView view;
  // The avatar URLs of the active board's online users, in their order.
  std::vector<std::string> avatar_urls;
  // The tool the board switched to.
  std::optional<std::string> tool_change;
  // Links clicked on the board that open outside.
  std::vector<std::string> external_urls;
  // Link badges pressed, oldest first.
  std::vector<LinkClick> link_clicks;
  // Sticker reaction controls: the kind and its payload.
  std::vector<std::pair<std::string, varkel_base::json::Json>> reaction_events;
  // Boards dropped to be fetched and built again, their held-back edits committed first.
  std::vector<std::string> reloads;
  // Boards whose fetch failed and whose pause before the next attempt is over.
  std::vector<std::string> refetches;
  // The percentage of the upload that reported last, while uploads run; the banner of the
  // last failed upload while it is shown.
  std::optional<std::uint32_t> upload_progress;
  std::optional<std::string> upload_failure;
  // Clicks on media cards: the kind ("audio_play", "audio_seek", "video_play") and the card's
  // payload; and the playback states other users shared.
  std::vector<std::pair<std::string, varkel_base::json::Json>> audio_events;
  std::vector<varkel_base::json::Json> media_sync;
  // Voting session records other clients shared, in arrival order, and the votes cast on the
  // board's badges ({"candidate": synced id as decimal text}).
  std::vector<varkel_base::json::Json> voting_records;
  std::vector<varkel_base::json::Json> vote_events;
  // Countdown states other users of the active board shared, in arrival order.
  std::vector<varkel_base::json::Json> timer_states;
  // Why the active board's last fetch failed, while it is not built.
  std::optional<std::string> load_error;
  // Live surfaces the board asked for, oldest first; whether the primary button is held on the
  // active board.
  std::vector<SurfaceRequest> external_surfaces;
  bool primary_held = false;
  // The active board's people: the follow state (empty without a board), whether this user
  // may present, and who is online, in the service's order.
  FollowSnapshot follow;
  bool can_present = false;
  std::vector<OnlineUser> online_users;
  // The active board's elements when they changed since the last tick (empty without a board).
  std::optional<std::vector<EntityEntry>> entities;
};

// What the session knows of a click on a media card: whether the element's playback is shared,
// and where on an audio card's seek bar the click fell (0 to 1).
struct MediaClickFacts {
  bool shared = false;
  float seek_fraction = 0.0f;
  friend bool operator==(const MediaClickFacts&, const MediaClickFacts&) = default;
};

// What a tick's task took from the session for update: the board's tick, whose view has its
// `loaded` and `media_broadcast` filled; each media click's facts, in the clicks' order; and the
// live surface asked about with its element's rectangle, while it is on the active board.
struct TakenTick {
  BoardTick board;
  std::vector<MediaClickFacts> media_clicks;
  std::optional<SurfaceRequest> surface;
  std::optional<std::array<float, 4>> surface_element;
};

// Media kinds whose playback is shared.
enum class MediaKind : std::uint8_t { Audio, Video };

// The file dialog of an upload: its title, and its filter unless any file may be chosen.
struct UploadDialog {
  std::string title;
  std::optional<FileFilter> filter;
  friend bool operator==(const UploadDialog&, const UploadDialog&) = default;
};

class BoardSession {
 public:
  virtual ~BoardSession() = default;
  // The time of the last change of the user interface, which keeps the board redrawn.
  virtual void set_last_change_ms(double ms) = 0;
  [[nodiscard]] virtual std::optional<std::string> active_board() const = 0;
  // The board driven and drawn from now on; none for the Home tab.
  virtual void set_active(std::optional<std::string> board_id) = 0;
  // Its view saved (waiting at most the exit limit) and the board dropped.
  virtual void close_board(const std::string& board_id) = 0;
  // True once the board has been built in this run.
  [[nodiscard]] virtual bool is_loaded(const std::string& board_id) const = 0;
  // The service and token that board fetches use.
  virtual void set_auth(const std::string& api_base, const std::string& token) = 0;
  // The signed-in user, named on the board to other people.
  virtual void set_user(const std::string& user_id, const std::string& display_name) = 0;
  // Sign-out: the sign-in forgotten and every board dropped, their edits committed first.
  virtual void clear_auth() = 0;
  // A board's new title, known before the service has it.
  virtual void set_board_title(const std::string& board_id, const std::string& title) = 0;
  // A board's member avatars by user id, kept for when the board is built.
  virtual void set_members(const std::string& board_id, std::map<std::string, std::string> avatar_by_user) = 0;
  // Sends the board's current view to the service, waiting at most `limit`.
  virtual void save_board_view_blocking(const std::string& board_id, std::chrono::milliseconds limit) = 0;
  [[nodiscard]] virtual BoardActivity activity() const = 0;
  // The active board's waiting remote updates applied, then its queues and the snapshot's
  // parts the tick reads; the queues that nothing reads yet are emptied as well.
  [[nodiscard]] virtual BoardTick take_tick() = 0;
  // Following another user on the active board, and presenting it to everybody.
  virtual void follow_user(const std::string& user_id) = 0;
  virtual void stop_following() = 0;
  virtual void toggle_presenting() = 0;
  virtual void join_presentation() = 0;
  // Everybody (none) or one user brought to this user's view; false when nothing was sent.
  virtual bool summon(const std::optional<std::string>& target) = 0;
  // The active board's undo and redo; the session logs what fails. False when the step taken
  // no longer changed anything: others have since overwritten all it wrote.
  virtual bool undo() = 0;
  virtual bool redo() = 0;
  // The active board's view jumps one level up the zoom ladder (direction 0 or more) or down,
  // to zoom 1 about its centre, or to all of its content; nothing without an active board.
  virtual void zoom_step(std::int32_t direction) = 0;
  virtual void zoom_reset() = 0;
  virtual void zoom_fit() = 0;
  // Other users' cursors on the active board hidden when shown, else shown.
  virtual void toggle_remote_cursors() = 0;
  // The active board's zoom in percent as its last frame showed it.
  [[nodiscard]] virtual std::int32_t zoom_percent() const = 0;
  // The clipboard on the active board; without one nothing is copied and nothing changes.
  // The selected elements as the clipboard payload's text; none when nothing can be copied.
  [[nodiscard]] virtual std::optional<std::string> copy_selection() = 0;
  // A payload's elements pasted at the pointer; other texts are refused with a warning.
  virtual void paste_elements(const std::string& text) = 0;
  // The selected part of the text being edited; none when nothing is selected.
  [[nodiscard]] virtual std::optional<std::string> selected_text() = 0;
  // The selected text, deleted from the text being edited unless the board is read-only.
  [[nodiscard]] virtual std::optional<std::string> cut_text() = 0;
  // Plain text into the text being edited, or into the one selected element.
  virtual void paste_text(const std::string& text) = 0;
  // The display of the active board; nothing without one. A plugin's configuration, the
  // background colour (channels 0 to 1) and privacy mode, each drawn from the next frame.
  virtual void set_plugin_config(const std::string& plugin, const varkel_base::json::Json& config) = 0;
  virtual void set_background(float r, float g, float b) = 0;
  // The background colour (channels 0 to 1) a board built from now on is drawn with, in place
  // of the one its record names, so that it shows the colour the background menu marks.
  virtual void set_new_board_background(float r, float g, float b) = 0;
  virtual void set_privacy_mode(bool enabled) = 0;
  // The element of the synced id becomes the selection (none when unknown empties it), or is
  // framed by the camera (nothing when unknown or without bounds).
  virtual void select_by_id(std::uint64_t synced_id) = 0;
  virtual void focus_by_id(std::uint64_t synced_id) = 0;
  // The emoji taken away from the signed-in user's reactions on the note of the synced id, or
  // added; refused (logged) when signed out.
  virtual void toggle_reaction(std::uint64_t sticker, const std::string& emoji) = 0;
  // The board's countdown shared with the users on that board; nothing without its connection.
  virtual void broadcast_timer(const std::string& board_id, const Timer& timer) = 0;
  // The table cells of the synced ids merged into one.
  virtual void merge_cells(const std::vector<std::uint64_t>& ids) = 0;
  // The active board's selection rearranged: z order, alignment ("left", "center-h", "right",
  // "top", "center-v", "bottom", "distribute-h", "distribute-v"), grouping; deleted, locked or
  // unlocked, linked (false, and nothing changes, for a link of a refused scheme).
  virtual void nudge_selection_z(std::int32_t step) = 0;
  virtual void align_selection(const std::string& kind) = 0;
  virtual void group_selection() = 0;
  virtual void ungroup_selection() = 0;
  virtual void delete_selected() = 0;
  virtual void lock_selected(bool lock) = 0;
  [[nodiscard]] virtual bool set_selection_link(const std::string& url) = 0;
  // An edit of the selection toolbar for the plugin, on the elements of the synced ids.
  virtual void update_selection(const std::string& plugin, const std::vector<std::uint64_t>& ids,
                                const varkel_base::json::Json& edit) = 0;

  // The element's rectangle (x, y, width, height) in the board's coordinates, on the active
  // board only; none for another board or an unknown element.
  [[nodiscard]] virtual std::optional<std::array<float, 4>> entity_rect(const std::string& /*board_id*/,
                                                                        std::uint64_t /*synced_id*/) {
    return std::nullopt;
  }

  // Playing media together on the active board, by the elements' synced ids. A session
  // without boards shares nothing.
  // Where an element's file is and how long it plays; nothing for an empty address and key.
  virtual void remember_media_src(std::uint64_t, const std::string& /*url*/, const std::string& /*object_key*/,
                                  float /*duration*/) {}
  [[nodiscard]] virtual bool is_media_broadcast(std::uint64_t) const { return false; }
  virtual void set_media_broadcast(std::uint64_t, bool /*shared*/) {}
  // A state built from a click's card payload, sent to everybody; `scheduled`: a start after
  // a download, playing from 0.
  virtual void share_media_state(std::uint64_t, MediaKind, const varkel_base::json::Json& /*card*/, bool /*playing*/,
                                 float /*time*/, bool /*scheduled*/) {}
  // A playing state from what is remembered of the element, sent to everybody.
  virtual void share_media_with_src(std::uint64_t, MediaKind, float /*time*/, float /*duration*/) {}
  // The same, at most once per heartbeat window, for a shared element.
  virtual void media_heartbeat(std::uint64_t, MediaKind, float /*time*/, float /*duration*/) {}
  // The fraction of an audio card's seek bar a click's payload falls on, 0 to 1.
  [[nodiscard]] virtual float media_seek_fraction(const varkel_base::json::Json& /*payload*/) const { return 0.0f; }
  // The audio player's state written onto its card; its length too when the card had none.
  virtual void set_audio_playback(std::uint64_t, float /*position*/, bool /*playing*/, float /*duration*/) {}

  // The active board's tools; nothing without an active board. The tool with its options
  // (an id the board has no tool for is logged there), the icon tool with an icon of the emoji
  // or the icon set, and the selected PDF split into one element per page.
  virtual void set_tool(const std::string& name, const varkel_base::json::Json& options) = 0;
  virtual void set_svg(const std::string& name, bool emoji) = 0;
  virtual void explode_selected_pdf() = 0;
  // The dialog that chooses the file of an upload of the kind ("image", "audio", "video",
  // "pdf", "file", or "flip-card" for a card's picture); none for any other kind, and none
  // (with a warning) when the active board takes no uploads.
  [[nodiscard]] virtual std::optional<UploadDialog> upload_dialog(const std::string& kind) = 0;
  // The chosen file uploaded onto the active board as the kind's element, or as the picture
  // of the flip cards of `ids` in the image mode ("cover" or "split") they had.
  virtual void start_media_upload(const std::string& kind, const std::filesystem::path& path) = 0;
  virtual void start_flip_card_image_upload(std::vector<std::uint64_t> ids, const std::string& mode,
                                            const std::filesystem::path& path) = 0;
  // Another user's cursor on the active board, in board coordinates; none when not shown.
  [[nodiscard]] virtual std::optional<Vec2> user_cursor(const std::string& user_id) = 0;
  // The active board's view moves to centre the point at its zoom.
  virtual void center_on(float x, float y) = 0;
};

// No boards at all: the shell alone, as the bridge's tests and benchmarks run it.
class NoBoards final : public BoardSession {
 public:
  void set_last_change_ms(double) override {}
  [[nodiscard]] std::optional<std::string> active_board() const override { return std::nullopt; }
  void set_active(std::optional<std::string>) override {}
  void close_board(const std::string&) override {}
  [[nodiscard]] bool is_loaded(const std::string&) const override { return false; }
  void set_auth(const std::string&, const std::string&) override {}
  void set_user(const std::string&, const std::string&) override {}
  void clear_auth() override {}
  void set_board_title(const std::string&, const std::string&) override {}
  void set_members(const std::string&, std::map<std::string, std::string>) override {}
  void save_board_view_blocking(const std::string&, std::chrono::milliseconds) override {}
  [[nodiscard]] BoardActivity activity() const override { return {}; }
  [[nodiscard]] BoardTick take_tick() override { return {}; }
  void follow_user(const std::string&) override {}
  void stop_following() override {}
  void toggle_presenting() override {}
  void join_presentation() override {}
  bool summon(const std::optional<std::string>&) override { return false; }
  bool undo() override { return true; }
  bool redo() override { return true; }
  void zoom_step(std::int32_t) override {}
  void zoom_reset() override {}
  void zoom_fit() override {}
  void toggle_remote_cursors() override {}
  [[nodiscard]] std::int32_t zoom_percent() const override { return 100; }
  [[nodiscard]] std::optional<std::string> copy_selection() override { return std::nullopt; }
  void paste_elements(const std::string&) override {}
  [[nodiscard]] std::optional<std::string> selected_text() override { return std::nullopt; }
  [[nodiscard]] std::optional<std::string> cut_text() override { return std::nullopt; }
  void paste_text(const std::string&) override {}
  void set_plugin_config(const std::string&, const varkel_base::json::Json&) override {}
  void set_background(float, float, float) override {}
  void set_new_board_background(float, float, float) override {}
  void set_privacy_mode(bool) override {}
  void select_by_id(std::uint64_t) override {}
  void focus_by_id(std::uint64_t) override {}
  void toggle_reaction(std::uint64_t, const std::string&) override {}
  void broadcast_timer(const std::string&, const Timer&) override {}
  void merge_cells(const std::vector<std::uint64_t>&) override {}
  void nudge_selection_z(std::int32_t) override {}
  void align_selection(const std::string&) override {}
  void group_selection() override {}
  void ungroup_selection() override {}
  void delete_selected() override {}
  void lock_selected(bool) override {}
  [[nodiscard]] bool set_selection_link(const std::string&) override { return true; }
  void update_selection(const std::string&, const std::vector<std::uint64_t>&, const varkel_base::json::Json&) override {}
  void set_tool(const std::string&, const varkel_base::json::Json&) override {}
  void set_svg(const std::string&, bool) override {}
  void explode_selected_pdf() override {}
  [[nodiscard]] std::optional<UploadDialog> upload_dialog(const std::string&) override { return std::nullopt; }
  void start_media_upload(const std::string&, const std::filesystem::path&) override {}
  void start_flip_card_image_upload(std::vector<std::uint64_t>, const std::string&,
                                    const std::filesystem::path&) override {}
  [[nodiscard]] std::optional<Vec2> user_cursor(const std::string&) override { return std::nullopt; }
  void center_on(float, float) override {}
};

// One shared NoBoards.
[[nodiscard]] BoardSession& no_boards();

// The active board's view saved once more as the process ends; nothing without one.
inline constexpr std::chrono::milliseconds kExitSaveLimit{2000};
[[nodiscard]] Task save_at_exit();

}  // namespace varkel_shell
