#pragma once
// The plain records that messages carry: values copied whole into a message, so that a
// widget can keep the message it emits later and a task can move its result into one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_shell {

using Bytes = std::vector<std::uint8_t>;
// What a task reports: its value, or the error text it failed with.
template <class T>
using Result = std::expected<T, std::string>;

// A result line of the account settings page: one of its own, or what a failed request said.
enum class AccountLine : std::uint8_t { Saved, PasswordTooShort, PasswordsDiffer, PasswordChanged };
using AccountMessage = std::variant<AccountLine, std::string>;

// The new whole text of an input field.
struct Text {
  std::string value;
  friend bool operator==(const Text&, const Text&) = default;
};
// A colour as a swatch or an editor sends it: "#RRGGBB", or "none".
struct Color {
  std::string value;
  friend bool operator==(const Color&, const Color&) = default;
};
// One of a set of options by its name (a tool, a menu, a mode). The message holds the name
// itself, so that nothing a view sends has to outlive the message.
struct Option {
  std::string value;
  friend bool operator==(const Option&, const Option&) = default;
};
struct MaybeOption {
  std::optional<std::string> value;
  friend bool operator==(const MaybeOption&, const MaybeOption&) = default;
};
// A line kind with its arrow flag.
// A table size: rows and columns of the table grid.
struct GridSize {
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};
struct LinePick {
  std::string kind;
  bool arrow = false;
  friend bool operator==(const LinePick&, const LinePick&) = default;
};
// A user, project, board, status or tag id, or a name.
struct Id {
  std::string value;
  friend bool operator==(const Id&, const Id&) = default;
};
// An element's id in the shared document.
struct SyncedId {
  std::uint64_t value = 0;
  friend bool operator==(const SyncedId&, const SyncedId&) = default;
};
struct SearchGeneration {
  std::uint64_t value = 0;
  friend bool operator==(const SearchGeneration&, const SearchGeneration&) = default;
};
// Which sign-in providers the service offers besides e-mail.
struct Providers {
  bool google = true;
  bool yandex = false;
  bool vk = false;
  friend bool operator==(const Providers&, const Providers&) = default;
};
// What the service said of a stored token: only Rejected means it is no good; Unknown (no
// answer, a failing service) says nothing about it.
enum class TokenCheck : std::uint8_t { Accepted, Rejected, Unknown };
// A position or a pair of fractions, in logical pixels where it is a position.
struct Vec2 {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};
// Another user's cursor where the active board's camera shows it: its tip in logical pixels
// from the board surface's top-left corner, in that user's colour; the name may be empty.
struct RemoteCursor {
  std::string name;
  Vec2 tip;
  std::array<std::uint8_t, 3> rgb{};
  friend bool operator==(const RemoteCursor&, const RemoteCursor&) = default;
};
// A logical window size.
struct Size {
  float width = 0.0F;
  float height = 0.0F;
  friend bool operator==(const Size&, const Size&) = default;
};
// What the board screen shows of the active board's last frame: its zoom, its history, its
// camera (centre and zoom) over the view's logical size (zero before the board had a surface),
// and other users' cursors with the switch that shows them.
struct BoardView {
  std::int32_t zoom_percent = 100;
  bool can_undo = false;
  bool can_redo = false;
  Vec2 camera;
  float zoom = 1.0F;
  Size viewport;
  std::vector<RemoteCursor> remote_cursors;
  bool remote_cursors_shown = true;
  // The session's part: the active board is built, and which single selected medium it shares.
  bool loaded = false;
  bool cells_mergeable = false;
  std::vector<std::string> loading_fonts;
  std::vector<std::uint64_t> media_broadcast;
  [[nodiscard]] bool font_is_loading(std::string_view font) const;
  [[nodiscard]] bool is_media_broadcast(std::uint64_t id) const;
  friend bool operator==(const BoardView&, const BoardView&) = default;
};
// A rectangle in logical pixels, origin top left.
struct Frame {
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  friend bool operator==(const Frame&, const Frame&) = default;
};
struct WindowId {
  std::uint64_t value = 0;
  friend bool operator==(const WindowId&, const WindowId&) = default;
};

// Small value types of the home and share views.
struct ProjOpt {
  std::string id;
  std::string name;
  friend bool operator==(const ProjOpt&, const ProjOpt&) = default;
};
enum class SortBy : std::uint8_t { NewestFirst, ByName, OldestFirst };
enum class VisOpt : std::uint8_t { Private, Public };
enum class ShareRole : std::uint8_t { Viewer, Editor, Owner };
enum class ShareAccess : std::uint8_t { None, Viewer, Editor };
struct MemberRole {
  std::string user_id;
  ShareRole role = ShareRole::Viewer;
  friend bool operator==(const MemberRole&, const MemberRole&) = default;
};

// The signed-in user.
struct UserInfo {
  std::string id;
  std::string username;
  std::string email;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> profile_picture_url;
  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};
using MaybeUser = std::optional<UserInfo>;

enum class OAuthProvider : std::uint8_t { Yandex, Vk };
struct OAuthView {
  OAuthProvider provider = OAuthProvider::Yandex;
  std::optional<WindowId> window;
  friend bool operator==(const OAuthView&, const OAuthView&) = default;
};

// The embed editor's text after an edit of its multi-line field.
struct EditorAction {
  std::string text;
  friend bool operator==(const EditorAction&, const EditorAction&) = default;
};

// An embed's page to show as a live web view over its element: the address for the system
// browser, the page shown, the part of the element's rectangle it covers (fractions of the
// element's size) and, when given, the size its page is laid out at.
struct SurfaceRequest {
  std::string board_id;
  std::string external_url;
  std::string embed_url;
  std::uint64_t entity = 0;
  float x = 0.0F;
  float y = 0.0F;
  float width = 1.0F;
  float height = 1.0F;
  std::optional<Size> viewport;
  friend bool operator==(const SurfaceRequest&, const SurfaceRequest&) = default;
};
struct SurfaceOpen {
  std::optional<WindowId> window;
  SurfaceRequest request;
  friend bool operator==(const SurfaceOpen&, const SurfaceOpen&) = default;
};

struct BoardRef {
  std::string id;
  std::string title;
  friend bool operator==(const BoardRef&, const BoardRef&) = default;
};

using Done = Result<void>;
using TextResult = Result<std::string>;
using BoardResult = Result<BoardRef>;
using MaybeTextResult = Result<std::optional<std::string>>;
using JsonResult = Result<varkel_base::json::Json>;
// A board request's answer with the board it was for: the dialog, or the active board, may be
// another by the time it comes.
struct ShareJson {
  std::string board_id;
  JsonResult result;
  friend bool operator==(const ShareJson&, const ShareJson&) = default;
};
struct ShareEmbed {
  std::string board_id;
  MaybeTextResult result;
  friend bool operator==(const ShareEmbed&, const ShareEmbed&) = default;
};
struct ShareDone {
  std::string board_id;
  Done result;
  // The answer of revoking the embed code, which the dialog dropped at once.
  bool embed_revoke = false;
  friend bool operator==(const ShareDone&, const ShareDone&) = default;
};
// A user search's answer with the generation of the text it searched.
struct SearchResults {
  std::uint64_t generation = 0;
  JsonResult result;
  friend bool operator==(const SearchResults&, const SearchResults&) = default;
};
struct BackupReady {
  std::string title;
  // Made from the title by the download, without what a file name cannot hold.
  std::string file_name;
  Result<Bytes> bytes;
  friend bool operator==(const BackupReady&, const BackupReady&) = default;
};
struct SurfaceResult {
  std::string url;
  Done result;
  friend bool operator==(const SurfaceResult&, const SurfaceResult&) = default;
};

struct HomeBoard {
  std::string id;
  std::string title;
  std::string created_at;
  std::string project_id;
  std::optional<std::string> preview_url;
  bool is_favorite = false;
  // The owner, either may be empty, and the creation date as the lists show it.
  std::string owner_id{};
  std::string owner_username{};
  std::string created_label{};
  friend bool operator==(const HomeBoard&, const HomeBoard&) = default;
};
struct HomeProject {
  std::string id;
  std::string name;
  std::string created_at;
  bool is_favorite = false;
  std::string created_label{};
  friend bool operator==(const HomeProject&, const HomeProject&) = default;
};
using HomeBoards = std::vector<HomeBoard>;
using HomeProjects = std::vector<HomeProject>;

// Bytes fetched for a key: an avatar's URL, a board's id.
struct KeyedBytes {
  std::string key;
  Bytes bytes;
  friend bool operator==(const KeyedBytes&, const KeyedBytes&) = default;
};
// A picture decoded once, kept as 8-bit RGBA rows (width × height × 4 bytes); empty when
// there was nothing to decode.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;
  friend bool operator==(const Image&, const Image&) = default;
};
// A decoded picture for a key: a board's preview under the board's id.
struct KeyedImage {
  std::string key;
  Image image;
  friend bool operator==(const KeyedImage&, const KeyedImage&) = default;
};
// The icon picker's two sets.
enum class SvgSet : std::uint8_t { Icons, Emoji };
struct SvgThumb {
  std::string name;
  Bytes svg;
  SvgSet set = SvgSet::Icons;
  friend bool operator==(const SvgThumb&, const SvgThumb&) = default;
};
struct SvgManifest {
  std::vector<std::string> names;
  SvgSet set = SvgSet::Icons;
  friend bool operator==(const SvgManifest&, const SvgManifest&) = default;
};
struct AudioReady {
  Bytes bytes;
  std::uint64_t element = 0;
  double duration = 0.0;
  friend bool operator==(const AudioReady&, const AudioReady&) = default;
};
struct VideoReady {
  std::string url;
  std::uint64_t element = 0;
  double duration = 0.0;
  friend bool operator==(const VideoReady&, const VideoReady&) = default;
};
struct MemberAvatars {
  std::string board_id;
  std::map<std::string, std::string> avatar_by_user;
  friend bool operator==(const MemberAvatars&, const MemberAvatars&) = default;
};
struct ColorLists {
  std::vector<std::string> recent;
  std::vector<std::string> custom;
  friend bool operator==(const ColorLists&, const ColorLists&) = default;
};
// Task-card statuses and tags, and the members a card may be assigned to.
struct TcTag {
  std::string id;
  std::string label;
  std::string color;
  friend bool operator==(const TcTag&, const TcTag&) = default;
};
struct TcMember {
  std::string id;
  std::string name;
  std::string color;
  std::optional<std::string> avatar_url;
  friend bool operator==(const TcMember&, const TcMember&) = default;
};
struct TcMembers {
  std::string board_id;
  std::vector<TcMember> members;
  friend bool operator==(const TcMembers&, const TcMembers&) = default;
};
// A board's project with its dictionaries; no project id when the board failed to load or
// names no project.
struct TcProject {
  std::string board_id;
  std::optional<std::string> project_id;
  std::vector<TcTag> statuses;
  std::vector<TcTag> tags;
  friend bool operator==(const TcProject&, const TcProject&) = default;
};
// A selected task card and its tags when a new entry was asked for.
struct TcCard {
  std::uint64_t id = 0;
  std::vector<TcTag> tags;
  friend bool operator==(const TcCard&, const TcCard&) = default;
};
// A created status or tag, with the project it was created in and the cards selected when it
// was asked for; no item when the service refused it.
struct TcItem {
  std::optional<TcTag> item;
  std::string_view kind;  // "status" or "tag"
  std::string project_id;
  std::vector<TcCard> cards;
  friend bool operator==(const TcItem&, const TcItem&) = default;
};
using TcCreated = TcItem;
// An update or delete of a dictionary entry finished; `deleted` only when a delete succeeded.
struct TcDictChange {
  std::string project_id;
  std::string_view kind;
  std::string id;
  bool deleted = false;
  friend bool operator==(const TcDictChange&, const TcDictChange&) = default;
};
using MaybeText = std::optional<std::string>;
// Files the user chose in a dialog, in its order.
using Paths = std::vector<std::filesystem::path>;
// What a tick's task took from the board session (board_session.hpp), handed to update once.
struct TakenTick;
struct TickTaken {
  std::shared_ptr<TakenTick> taken;
  friend bool operator==(const TickTaken&, const TickTaken&) = default;
};
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace varkel_shell
