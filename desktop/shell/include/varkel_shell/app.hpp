#pragma once
// The application's state: what `update` changes and the views read.
#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/board_panels.hpp>
#include <varkel_shell/choice.hpp>
#include <varkel_shell/presence.hpp>
#include <varkel_shell/records.hpp>
#include <varkel_shell/selection.hpp>
#include <varkel_shell/share.hpp>
#include <varkel_shell/task.hpp>
#include <varkel_shell/task_cards.hpp>
#include <varkel_shell/timer.hpp>
#include <varkel_shell/tool.hpp>
#include <varkel_shell/tool_popups.hpp>
#include <varkel_shell/toolbar.hpp>
#include <varkel_shell/voting.hpp>

namespace varkel_shell {

// The Home tab (no board) or a board tab.
struct Tab {
  std::optional<std::string> board_id;
  std::string title;
  friend bool operator==(const Tab&, const Tab&) = default;
};

enum class AuthState : std::uint8_t { Checking, SignedOut, SignedIn };

// How the home screen lays out a list of boards or projects.
enum class ListLayout : std::uint8_t { List, Grid };

// The home screen's sections, by the names the views give them.
enum class HomeSection : std::uint8_t { Dashboard, Boards, Projects, Settings };
inline constexpr std::array<std::string_view, 4> kHomeSections{"dashboard", "boards", "projects", "settings"};
[[nodiscard]] constexpr std::string_view name(HomeSection section) { return choice_name(kHomeSections, section); }

// The tool bar's tool shown as active, and what the tool popups show and every tool is given.
struct ToolSettings {
  Tool active_tool = Tool::Select;
  std::string pen_color = "#1f1f1f";
  std::int32_t pen_thickness = 3;
  std::string highlighter_color = "#ffe14d";
  std::int32_t highlighter_thickness = 20;
  std::int32_t highlighter_opacity = 40;
  std::string freedraw_color = "#1f1f1f";
  std::int32_t freedraw_size = 8;
  std::int32_t freedraw_thinning = 50;
  std::int32_t freedraw_smoothing = 50;
  tool_popups::ShapeKind shape_type = tool_popups::ShapeKind::Rect;
  tool_popups::LineType line_type = tool_popups::LineType::Straight;
  bool line_arrow = false;
  tool_popups::SelectMode select_mode = tool_popups::SelectMode::Box;
  std::string sticker_color = "#fff7ae";
  bool sticker_stack = false;
  std::string frame_size = "custom";
  std::int32_t table_rows = 3;
  std::int32_t table_cols = 3;
  friend bool operator==(const ToolSettings&, const ToolSettings&) = default;
};

// The account: the user's round picture, its menu, and the settings page's inputs, result
// lines and running requests.
struct Account {
  std::optional<Image> picture;
  bool menu_open = false;
  std::string profile_display_name;
  std::string profile_first_name;
  std::string profile_last_name;
  std::string password_current;
  std::string password_new;
  std::string password_confirm;
  std::optional<AccountMessage> profile_message;
  std::optional<AccountMessage> password_message;
  bool profile_saving = false;
  bool password_saving = false;
};

// A shared media start, scheduled a little ahead so that everybody begins together; ready once
// its file (audio) or address (video) has arrived.
struct PendingMedia {
  std::optional<Bytes> audio_bytes;
  std::optional<std::string> video_url;
  std::uint64_t entity = 0;
  double start_ms = 0.0;
  float time = 0.0f;
  float duration = 0.0f;
  bool is_video = false;
  [[nodiscard]] bool ready() const { return is_video ? video_url.has_value() : audio_bytes.has_value(); }
  friend bool operator==(const PendingMedia&, const PendingMedia&) = default;
};

// The reaction picker's place: the sticker it reacts to and the screen point it opens at.
struct ReactionAnchor {
  std::uint64_t sticker = 0;
  Vec2 point;
  friend bool operator==(const ReactionAnchor&, const ReactionAnchor&) = default;
};

// One set of the icon picker: its names in manifest order (none until the manifest came), the
// names whose preview is still to be asked for (taken from the end), and the previews' SVG
// text by name (empty when a preview could not be fetched).
struct IconSet {
  std::vector<std::string> pending;
  std::optional<std::vector<std::string>> manifest;
  // The manifest's names lower-cased once, for the search.
  std::vector<std::string> lowered;
  std::map<std::string, Bytes> thumbs;
  // A manifest request is on its way.
  bool manifest_requested = false;
  friend bool operator==(const IconSet&, const IconSet&) = default;
};

// The home screen's creation dialogs while they are open: what the user has entered, and
// whether its request runs (a second submit then sends nothing). Closed, a dialog is no value,
// so nothing of it, its running request least of all, outlives it.
struct CreateProjectDialog {
  std::string name;
  bool busy = false;
  friend bool operator==(const CreateProjectDialog&, const CreateProjectDialog&) = default;
};
struct CreateBoardDialog {
  std::string name;
  bool busy = false;
  friend bool operator==(const CreateBoardDialog&, const CreateBoardDialog&) = default;
};
struct ImportDialog {
  std::optional<std::filesystem::path> file;
  bool busy = false;
  friend bool operator==(const ImportDialog&, const ImportDialog&) = default;
};

// The rename dialog of a project (else a board) while it is open: the target's id, the name
// as typed, and whether the new name is being saved.
struct RenameDialog {
  bool is_project = false;
  std::string id;
  std::string text;
  bool saving = false;
  friend bool operator==(const RenameDialog&, const RenameDialog&) = default;
};

// The embed-code editor while it is open: its text and the line of what could not be read.
struct EmbedEditor {
  std::string content;
  std::optional<std::string> error;
  friend bool operator==(const EmbedEditor&, const EmbedEditor&) = default;
};

// The support-report dialog while it is open: whether its report is being sent.
struct SupportDialog {
  bool sending = false;
  friend bool operator==(const SupportDialog&, const SupportDialog&) = default;
};

// The support report: its dialog, and the result text it shows (a banner once it is closed) and
// whether that result is a success (the banner's colours); the form's texts as typed, its
// attachments (at most five, none twice) and whether the active board's link goes with the
// report, all kept until a report is sent.
struct SupportReport {
  std::optional<SupportDialog> dialog;
  std::optional<std::string> message;
  bool message_ok = true;
  std::string what;
  std::string expected;
  std::string actual;
  std::vector<std::filesystem::path> attachments;
  bool include_link = true;
};

// The custom colour picker of the open colour menu: shown, its hue (degrees, [0, 360)),
// saturation and value (0..1) and its hex input as typed. The user's colour lists, newest
// custom colour first, as the service keeps them; empty until loaded.
struct ColorChoice {
  bool picker_open = false;
  float hue = 0.0F;
  float saturation = 0.0F;
  float value = 0.0F;
  std::string hex_input;
  std::vector<std::string> custom;
  std::vector<std::string> recent;
  friend bool operator==(const ColorChoice&, const ColorChoice&) = default;
};

// A stored token the service could not judge (offline, failing) is checked again after this
// pause, doubled on each further failure up to the cap.
inline constexpr double kAuthRetryFirstMs = 2000.0;
inline constexpr double kAuthRetryMaxMs = 30000.0;

// The home screen's project and board menus, where they open, and the rename dialog they
// share; the board awaiting the delete confirmation.
struct HomeMenus {
  std::optional<ProjOpt> project;
  Vec2 project_anchor;
  std::optional<ProjOpt> board;
  Vec2 board_anchor;
  std::optional<RenameDialog> rename;
  std::optional<BoardRef> delete_confirm;
};

// The sign-in: where it stands, the token and user it gave, the sign-in screen's inputs, error
// and running request, and the providers the service offers besides e-mail.
// The tab strip: the Home tab first, then a tab a board; the one shown and the one under the
// pointer; and the last press on its free area (a second one soon after maximises).
struct TabStrip {
  std::vector<Tab> open{Tab{std::nullopt, "Home"}};
  std::size_t active = 0;
  std::optional<std::size_t> hovered;
  double title_press_ms = 0.0;
};

// The home screen: the service's lists and the board previews, what its views list and how,
// its creation dialogs and its menus.
struct HomeLists {
  // None until the service's lists arrive; replaced whole by every later list.
  std::optional<HomeBoards> boards;
  std::optional<HomeProjects> projects;
  // Board previews by board id; only grows, and a board that has one is never fetched again.
  std::map<std::string, Image> thumbs;
  // The boards whose preview fetch is on its way.
  std::set<std::string> thumb_requests;
  // The section shown, and the project whose page is shown.
  HomeSection section = HomeSection::Dashboard;
  std::optional<ProjOpt> open_project;
  // What the home views list: the search text, the orders, the board list's project (an
  // empty id for all boards) and the layouts; the board layout is kept in the preferences.
  std::string search;
  SortBy board_sort = SortBy::NewestFirst;
  SortBy project_sort = SortBy::NewestFirst;
  ProjOpt board_filter;
  ListLayout boards_view_mode = ListLayout::Grid;
  ListLayout projects_view_mode = ListLayout::Grid;
  // The three creation dialogs of the home screen, and the choices of project and visibility
  // made in them, which stay over a reopening.
  std::optional<CreateProjectDialog> create_project;
  std::optional<CreateBoardDialog> create_board;
  std::optional<ProjOpt> create_board_project;
  VisOpt create_board_visibility = VisOpt::Private;
  std::optional<ImportDialog> import;
  std::optional<ProjOpt> import_project;
  HomeMenus menus;
};

struct SignIn {
  AuthState auth = AuthState::Checking;
  std::optional<std::string> token;
  std::optional<UserInfo> user;
  std::string email_input;
  std::string password_input;
  std::optional<std::string> error;
  bool busy = false;
  bool email_form = false;
  // VARKEL_EMAIL and VARKEL_PASSWORD were both set at start: a rejected token falls back to them.
  bool env_credentials = false;
  // Set while the service cannot judge the stored token: the pause before the next check. The
  // views show the user as offline meanwhile.
  std::optional<double> retry_ms;
  Providers providers;
  // Raised at every sign-in start and at sign-out: the answers of calls started under an older
  // one belong to another sign-in and are dropped.
  std::uint64_t generation = 0;
  // The sign-in whose provider page the web view shows: its outcome counts only for it.
  std::optional<std::uint64_t> web_sign_in;
};

// Where the service is and where the session's files are kept.
struct Config {
  std::string api_base;
  // As configured, trailing slashes kept; the asset fetcher holds the trimmed form.
  std::string asset_base_url;
  // The session folder's files; none when nothing is to be kept.
  std::optional<std::filesystem::path> session_path;
  std::optional<std::filesystem::path> prefs_path;
  std::optional<std::filesystem::path> window_path;
};

// The share dialog, and the share search's number: counted up by every edit of its text, it
// outlives the dialog so that the timers of an earlier opening stay stale.
struct ShareState {
  std::optional<ShareFields> dialog;
  std::uint64_t search_gen = 0;
};

// The icon picker: the emoji tab shown, the search text and the two sets.
struct IconPicker {
  bool emoji_tab = false;
  std::string query;
  IconSet svg_icons;
  IconSet emoji_icons;
};

// The board screen around the board: the active board's last frame as the screen and the
// toolbar show it (defaults before one), why its last fetch failed while it is not built, the
// tool bar's open popup, the zoom menu, the board's people, its elements as the objects list
// shows them, the reaction picker, the icon picker, the top panel and board menu, and the short
// notice.
struct BoardScreen {
  BoardView view;
  std::optional<std::string> load_error;
  std::optional<std::string> open_popup;
  bool zoom_menu_open = false;
  // The online-users dropdown.
  bool presence_open = false;
  // The active board's people as its last tick reported them.
  FollowSnapshot follow;
  bool can_present = false;
  std::vector<OnlineUser> online_users;
  std::vector<EntityEntry> entities;
  // The sticker whose reaction picker is open, and where.
  std::optional<ReactionAnchor> reaction_anchor;
  IconPicker icons;
  // The top panel and board menu: the title being typed, the display choices last made (their
  // check marks; applied to the board active at the moment of choice), and the open menu and
  // flyout.
  std::string title_draft;
  bool title_editing = false;
  std::string grid_type = "lines";
  Rgb board_bg{255, 255, 255};
  bool show_sticker_authors = false;
  bool privacy_mode = false;
  std::optional<std::string> open_menu;
  std::optional<std::string> open_flyout;
  // The summon menu shows its participant picker, filtered by the search text.
  bool summon_picker_open = false;
  std::string summon_search;
  // The short notice, whether it reports a failure, and its number: raised by every new
  // notice, so that a timer started for one clears that one only.
  std::optional<std::string> status_notice;
  bool status_notice_error = false;
  std::uint64_t status_notice_seq = 0;
};

// The selection toolbar: the active board's selection as its last frame reported it, the record
// it was read from and a count raised whenever that changes (an unchanged record is neither read
// again nor does it rebuild the bar), the bar as built for the inputs it holds, its open menu,
// its text inputs (filled when the selected text element, `text_inputs_for`, changes and then
// left to the user) and its link editor.
struct SelectionBar {
  std::optional<SelectionState> current;
  std::shared_ptr<const varkel_base::json::Json> record;
  std::uint64_t stamp = 0;
  std::optional<std::uint64_t> text_inputs_for;
  std::string size_input;
  std::string line_height_input;
  bool link_editor_open = false;
  // The link editor's text: the selection's link when it opened, then what the user typed.
  std::string link_input;
  std::optional<std::string> menu;
  ToolbarInputs inputs;
  SelectionToolbar bar;
};

// Media on the board: what the upload banner shows (the percentage while uploads run, the last
// failure's text while it is shown), the video bar's slider while it is dragged (the video plays
// on from where it was until the slider is released at this fraction), and a shared start
// waiting for its file or address.
struct MediaState {
  std::optional<std::uint32_t> upload_progress;
  std::optional<std::string> upload_failure;
  std::optional<float> pending_seek;
  std::optional<PendingMedia> pending;
};

// Online users' round pictures by URL, the fetches running, and when each URL last failed (its
// bytes no image, or none), which holds it back for `kAvatarRetryMs`.
struct UserPictures {
  std::map<std::string, Image> images;
  std::set<std::string> requests;
  std::map<std::string, double> failed_at;
};

// The window: its size, its last resize not yet written to the window file, and where the
// pointer last was.
struct WindowState {
  std::optional<Size> size;
  std::optional<double> resize_pending_since;
  Vec2 pointer;
};

struct App {
  Config config;
  TabStrip tabs;
  SignIn sign_in;
  HomeLists home;
  Account account;
  BoardScreen screen;
  SelectionBar selection;
  // The custom colour picker of the toolbar's and the tool popups' colour menus.
  ColorChoice colors;
  // The tool shown as active and every tool's settings, kept across boards.
  ToolSettings tools;
  ShareState sharing;
  std::optional<EmbedEditor> embed_editor;
  SupportReport support;
  MediaState media;
  UserPictures pictures;
  Voting voting;
  // The selected task card's dictionaries, members, editor, add form and date inputs.
  TaskCardPanels tc;
  // Each open board's shared countdown, dropped with its tab; the panel shows the active board's.
  std::map<std::string, Timer> timers;
  WindowState window;
};

}  // namespace varkel_shell
