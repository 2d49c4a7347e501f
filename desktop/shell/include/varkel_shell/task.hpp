#pragma once
// What an arm of `update` asks to be done, as a value: the bridge runs it and turns what it
// produces into further messages. Tests read tasks without running them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <varkel_shell/file_dialogs.hpp>
#include <varkel_shell/message.hpp>

namespace varkel_shell {

// The service's public sign-in settings; `then` makes the message of its answer.
struct FetchLoginProviders {
  std::string api_base;
  std::function<Message(Providers)> then;
};
// The stored token's check, after a pause when it is a retry.
struct ValidateSession {
  std::string api_base;
  std::string token;
  double after_ms = 0.0;
  std::function<Message(TokenCheck)> then;
};
// Sign-in with VARKEL_EMAIL and VARKEL_PASSWORD, read by the call itself.
struct EnvLogin {
  std::string api_base;
  std::function<Message(TextResult)> then;
};
struct LoginEmail {
  std::string api_base;
  std::string email;
  std::string password;
  std::function<Message(TextResult)> then;
};
// Sign-in through the system browser.
struct GoogleLogin {
  std::string api_base;
  std::function<Message(TextResult)> then;
};
// The signed-in user's lists and records; each fails into its empty answer.
struct FetchBoardList {
  std::string api_base;
  std::optional<std::string> token;
  std::function<Message(HomeBoards)> then;
};
struct FetchProjects {
  std::string api_base;
  std::optional<std::string> token;
  std::function<Message(HomeProjects)> then;
};
struct FetchMe {
  std::string api_base;
  std::optional<std::string> token;
  std::function<Message(MaybeUser)> then;
};
struct FetchPrefs {
  std::string api_base;
  std::optional<std::string> token;
  std::function<Message(ColorLists)> then;
};
// The boards' default font read ahead, so that the first board draws its text with its first
// frame, and kept in the asset disk cache for the next start; nothing answers.
struct PrefetchFonts {};
// A board's data into the board session's fetched store, unless it waits there or is being
// fetched; `then` answers either way.
struct FetchBoard {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::function<Message()> then;
};
struct FetchMemberAvatars {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::function<Message(MemberAvatars)> then;
};
// An online user's picture: the URL resolved as assets are, fetched uncached and cropped to
// its round 72 × 72 pixels; `then` gets the URL with them, or with an empty image when the
// fetch failed, the bytes are no image or their header declares too large a picture.
struct FetchAvatar {
  std::string url;
  std::function<Message(KeyedImage)> then;
};
// An icon set's manifest through the asset fetcher (retries, disk cache): `then` gets its
// names, none when the fetch failed (logged) or the text is no JSON array of strings.
struct FetchSvgManifest {
  SvgSet set = SvgSet::Icons;
  std::string url;
  std::function<Message(SvgManifest)> then;
};
// One icon's SVG preview through the asset fetcher; empty bytes on any failure.
struct FetchSvgThumb {
  SvgSet set = SvgSet::Icons;
  std::string name;
  std::string url;
  std::function<Message(SvgThumb)> then;
};
// A media card's file: its object key presigned for the board, else its address; only web
// addresses away from this machine (the service's excepted). The audio's bytes, empty when
// refused, failed or over the cap; the video's address, empty when refused.
struct DownloadAudio {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::string object_key;
  std::string url;
  std::function<Message(Bytes)> then;
};
// A board's stored file saved at the path: the key's presigned address, else the stored URL.
struct SaveStoredFile {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::string object_key;
  std::string url;
  std::filesystem::path destination;
  std::function<Message()> then;
};
struct ResolveVideo {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::string object_key;
  std::string url;
  std::function<Message(std::string)> then;
};
// A board's preview: fetched as avatars are, decoded once and scaled down to the width the
// views show at most; an empty image when the fetch failed or the bytes are no image the
// decoder takes.
struct FetchThumb {
  std::string board_id;
  std::string url;
  std::function<Message(KeyedImage)> then;
};
// The home screen's requests; each answers with the new id, or with its error text.
struct CreateProject {
  std::string api_base;
  std::optional<std::string> token;
  std::string name;
  std::function<Message(TextResult)> then;
};
struct CreateBoard {
  std::string api_base;
  std::optional<std::string> token;
  std::string title;
  std::string project_id;
  std::string visibility;  // "private" or "public"
  std::function<Message(BoardResult)> then;
};
// The backup file is read by the call, never by update.
struct ImportBoard {
  std::string api_base;
  std::optional<std::string> token;
  std::string project_id;
  std::filesystem::path path;
  std::function<Message(BoardResult)> then;
};
// The management of a project or a board (`id` names it): a new name, the favourite mark
// toggled, the deletion; each answers nothing or its error text.
enum class ManageAction : std::uint8_t {
  RenameProject,
  FavoriteProject,
  DeleteProject,
  PatchBoardTitle,
  FavoriteBoard,
  DeleteBoard
};
struct Manage {
  std::string api_base;
  std::optional<std::string> token;
  ManageAction action = ManageAction::FavoriteBoard;
  std::string id;
  std::string name;  // the new name or title; empty for the others
  std::function<Message(Done)> then;
};
// A board's backup downloaded whole; the answer carries the title and the file name proposed
// for it.
struct ExportBackup {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::string title;
  std::function<Message(BackupReady)> then;
};
// The backup's bytes written to the path the user chose; a failure is logged, nothing answers.
struct WriteBackup {
  std::filesystem::path path;
  Bytes bytes;
};
// The signed-in user's picture, decoded and cut to the round avatar the views show; an empty
// image when the fetch failed or the bytes are no picture.
struct FetchUserPicture {
  std::string url;
  std::function<Message(KeyedImage)> then;
};
struct UpdateProfile {
  std::string api_base;
  std::optional<std::string> token;
  std::string user_id;
  std::string username;
  std::string first_name;
  std::string last_name;
  std::function<Message(Done)> then;
};
// The picture file is read and recognised by the call (`read_avatar_file`), never by update.
struct UploadAvatar {
  std::string api_base;
  std::optional<std::string> token;
  std::string user_id;
  std::filesystem::path path;
  std::function<Message(MaybeTextResult)> then;
};
struct ChangePassword {
  std::string api_base;
  std::optional<std::string> token;
  std::string current;
  std::string replacement;
  std::function<Message(Done)> then;
};
// The board's picture rendered by the service in the format ("png", "jpeg", "svg", "pdf") and
// written to the path; the answer is the path written, as text, or the failure.
struct ExportImage {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
  std::string format;
  std::filesystem::path path;
  std::function<Message(TextResult)> then;
};
// The share dialog's requests for one board; each answers once, with the board named by the
// arm's `then`.
struct ShareTarget {
  std::string api_base;
  std::optional<std::string> token;
  std::string board_id;
};
struct ListBoardMembers {
  ShareTarget target;
  std::function<Message(JsonResult)> then;  // the member array
};
struct FetchBoardMeta {
  ShareTarget target;
  std::function<Message(JsonResult)> then;  // the board record
};
// A task card's dictionaries: the board's project with its statuses and tags, and the
// board's members; entries created, changed or deleted in the project's dictionary of the
// kind ("status" or "tag").
struct FetchTcProject {
  ShareTarget target;
  std::function<Message(TcProject)> then;
};
struct FetchTcMembers {
  ShareTarget target;
  std::function<Message(std::vector<TcMember>)> then;
};
struct TcCreate {
  ShareTarget target;
  std::string project_id;
  std::string_view kind;
  std::string label;
  std::string color;
  std::function<Message(std::optional<TcTag>)> then;
};
struct TcUpdate {
  ShareTarget target;
  std::string project_id;
  std::string_view kind;
  std::string id;
  std::optional<std::string> label;
  std::optional<std::string> color;
  std::function<Message(bool)> then;  // whether the service took it
};
struct TcDelete {
  ShareTarget target;
  std::string project_id;
  std::string_view kind;
  std::string id;
  std::function<Message(bool)> then;
};
// At most ten users whose name or e-mail matches the query.
struct SearchUsers {
  std::string api_base;
  std::optional<std::string> token;
  std::string query;
  std::function<Message(JsonResult)> then;  // the user array
};
// Adds the user with the role, or gives a member the role.
struct AddBoardMember {
  ShareTarget target;
  std::string user_id;
  std::string role;
  std::function<Message(Done)> then;
};
struct RemoveBoardMember {
  ShareTarget target;
  std::string user_id;
  std::function<Message(Done)> then;
};
struct SetLinkAccess {
  ShareTarget target;
  std::string access;
  std::function<Message(Done)> then;
};
// The board's embed token; none when it has none.
struct GetEmbed {
  ShareTarget target;
  std::function<Message(MaybeTextResult)> then;
};
struct CreateEmbed {
  ShareTarget target;
  std::function<Message(MaybeTextResult)> then;
};
struct DeleteEmbed {
  ShareTarget target;
  std::function<Message(Done)> then;
};
// The voting calls of one board; each answers with the whole session as this user sees it.
struct GetVoting {
  ShareTarget target;
  std::function<Message(JsonResult)> then;
};
// Candidates are the elements' synced ids as decimal text.
struct StartVoting {
  ShareTarget target;
  std::vector<std::string> candidate_ids;
  std::int64_t votes_per_participant = 0;
  std::int64_t minutes = 0;
  bool anonymous = false;
  std::function<Message(JsonResult)> then;
};
// "joined" or "declined".
struct SetVotingParticipation {
  ShareTarget target;
  std::string status;
  std::function<Message(JsonResult)> then;
};
struct CastVote {
  ShareTarget target;
  std::string candidate;
  std::function<Message(JsonResult)> then;
};
struct FinishVoting {
  ShareTarget target;
  std::function<Message(JsonResult)> then;
};
struct EndVoting {
  ShareTarget target;
  std::function<Message(JsonResult)> then;
};
// A problem report with the technical context the call completes (its time and system): the
// three texts trimmed, the board's link when the user lets it go with the report, and the
// board, the user and the zoom at the moment of sending.
struct SubmitSupportReport {
  std::string api_base;
  std::optional<std::string> token;
  std::string what_did_you_do;
  std::string expected;
  std::string actual;
  bool include_board_link = false;
  std::optional<std::string> board_url;
  std::optional<std::string> board_id;
  std::optional<std::string> board_title;
  std::optional<UserInfo> user;
  std::int32_t zoom = 100;
  std::vector<std::filesystem::path> attachments;
  std::function<Message(Done)> then;
};
// The user's colour lists replace those the service keeps; `then` answers whatever the outcome.
// One save runs at a time: a newer one waits, and replaces any that waited before it.
struct SavePrefs {
  std::string api_base;
  std::string token;
  std::vector<std::string> recent;
  std::vector<std::string> custom;
  std::function<Message()> then;
};
// The typed operations a call task runs away from the user-interface thread.
using Operation = std::variant<FetchLoginProviders, ValidateSession, EnvLogin, LoginEmail, GoogleLogin, FetchBoardList,
                               FetchProjects, FetchMe, FetchPrefs, PrefetchFonts, FetchBoard, FetchMemberAvatars,
                               FetchAvatar, FetchThumb, CreateProject, CreateBoard, ImportBoard, Manage, ExportBackup,
                               WriteBackup, FetchUserPicture, UpdateProfile, UploadAvatar, ChangePassword, ExportImage, ListBoardMembers, FetchBoardMeta,
                               SearchUsers, AddBoardMember, RemoveBoardMember, SetLinkAccess, GetEmbed, CreateEmbed,
                               DeleteEmbed, SubmitSupportReport, DownloadAudio, ResolveVideo,
                               FetchSvgManifest, FetchSvgThumb, GetVoting, StartVoting, SetVotingParticipation,
                               CastVote, FinishVoting, EndVoting, SavePrefs, FetchTcProject, FetchTcMembers,
                               TcCreate, TcUpdate, TcDelete, SaveStoredFile>;

enum class FocusMove : std::uint8_t { Next, Previous };
// What the window does when the tab strip is pressed.
enum class WindowAction : std::uint8_t { ToggleMaximized, StartDrag };

class Task;
struct App;
class BoardSession;
namespace task {
struct None {};
// One message, handled in a later update.
struct Emit {
  Message message;
};
// Several tasks side by side.
struct Batch {
  std::vector<Task> tasks;
};
struct Call {
  Operation operation;
};
// A message after a pause; with a condition, only when the state still meets it then.
struct Delay {
  double ms = 0.0;
  Message message;
  std::function<bool(const App&)> still_wanted;
};
// Keyboard focus to the next or previous focusable widget.
struct Focus {
  FocusMove move = FocusMove::Next;
};
// Keyboard focus to the widget of this id (a text input), when it is shown.
struct FocusId {
  std::string id;
};
// On the application's window, when there is one.
struct Window {
  WindowAction action = WindowAction::StartDrag;
};
// The system clipboard's whole content replaced by the text; no message.
struct ClipboardWrite {
  std::string text;
};
// The clipboard's plain text (none when it holds no text) handed to `then`.
struct ClipboardRead {
  std::function<Message(std::optional<std::string>)> then;
};
// A small local file replaced whole (never seen half written) after its folder is made;
// failures are ignored.
struct WriteFile {
  std::filesystem::path path;
  std::string text;
};
// A small local file read (none when it is missing or unreadable) and replaced whole by what
// `edit` makes of that text, as WriteFile writes; failures are ignored.
struct RewriteFile {
  std::filesystem::path path;
  std::function<std::string(std::optional<std::string>)> edit;
};
// The sign-in token kept for the next start (the owner's alone); a failure keeps it for this
// run only.
struct SaveToken {
  std::string api_base;
  std::string token;
};
// The kept token forgotten; a missing one is no failure.
struct ClearToken {
  std::string api_base;
};
// A web address handed to the system opener; no message.
struct OpenUrl {
  std::string url;
};
// The identity of the application's window, none once it is gone, handed to `then`.
struct WindowQuery {
  std::function<Message(std::optional<WindowId>)> then;
};
// A provider's sign-in page in a web view over the whole window, whose cookies for
// `cookie_url` carry the token; whether the view could be made goes to `then`.
struct SignInView {
  std::string url;
  std::string cookie_url;
  Size size;
  std::function<Message(Done)> then;
};
// An embed's page in a web view over `frame` (the board's coordinates); whether it could be
// shown goes to `then`.
struct SurfaceView {
  SurfaceRequest request;
  Frame frame;
  std::function<Message(Done)> then;
};
// Work on the board session, run by the bridge on this thread once update has returned; the task
// it gives back runs in turn (a message it emits is the session's answer).
struct Board {
  std::function<Task(BoardSession&)> run;
};
// The system's file dialogs, shown by the bridge once update has returned: what the user chose
// (none, or no file, when cancelled) goes to `then`, whose task runs in turn.
struct OpenFile {
  std::string title;
  std::optional<FileFilter> filter;
  std::function<Task(std::optional<std::filesystem::path>)> then;
};
struct OpenFiles {
  std::string title;
  std::function<Task(std::vector<std::filesystem::path>)> then;
};
struct SaveFile {
  std::string title;
  std::string proposed_name;
  std::function<Task(std::optional<std::filesystem::path>)> then;
};
}  // namespace task

class Task {
 public:
  using Value = std::variant<task::None, task::Emit, task::Batch, task::Call, task::Delay, task::Focus,
                             task::ClipboardWrite, task::ClipboardRead, task::WriteFile, task::SaveToken,
                             task::ClearToken, task::OpenUrl, task::RewriteFile, task::Window, task::WindowQuery,
                             task::SignInView, task::FocusId, task::SurfaceView, task::OpenFile, task::OpenFiles,
                             task::SaveFile, task::Board>;

  [[nodiscard]] static Task none() { return Task(task::None{}); }
  [[nodiscard]] static Task emit(Message message) { return Task(task::Emit{std::move(message)}); }
  // An empty list is no task at all; a list of one is that task.
  [[nodiscard]] static Task batch(std::vector<Task> tasks);
  [[nodiscard]] static Task call(Operation operation) { return Task(task::Call{std::move(operation)}); }
  [[nodiscard]] static Task delay(double ms, Message message) { return Task(task::Delay{ms, std::move(message), {}}); }
  [[nodiscard]] static Task delay_if(double ms, Message message, std::function<bool(const App&)> still_wanted) {
    return Task(task::Delay{ms, std::move(message), std::move(still_wanted)});
  }
  [[nodiscard]] static Task focus(FocusMove move) { return Task(task::Focus{move}); }
  [[nodiscard]] static Task focus_id(std::string id) { return Task(task::FocusId{std::move(id)}); }
  [[nodiscard]] static Task window(WindowAction action) { return Task(task::Window{action}); }
  [[nodiscard]] static Task clipboard_write(std::string text) { return Task(task::ClipboardWrite{std::move(text)}); }
  [[nodiscard]] static Task clipboard_read(std::function<Message(std::optional<std::string>)> then) {
    return Task(task::ClipboardRead{std::move(then)});
  }
  [[nodiscard]] static Task write_file(std::filesystem::path path, std::string text) {
    return Task(task::WriteFile{std::move(path), std::move(text)});
  }
  [[nodiscard]] static Task rewrite_file(std::filesystem::path path,
                                         std::function<std::string(std::optional<std::string>)> edit) {
    return Task(task::RewriteFile{std::move(path), std::move(edit)});
  }

  [[nodiscard]] static Task save_token(std::string api_base, std::string token) {
    return Task(task::SaveToken{std::move(api_base), std::move(token)});
  }
  [[nodiscard]] static Task clear_token(std::string api_base) { return Task(task::ClearToken{std::move(api_base)}); }
  [[nodiscard]] static Task open_url(std::string url) { return Task(task::OpenUrl{std::move(url)}); }
  [[nodiscard]] static Task window_id(std::function<Message(std::optional<WindowId>)> then) {
    return Task(task::WindowQuery{std::move(then)});
  }
  [[nodiscard]] static Task sign_in_view(std::string url, std::string cookie_url, Size size,
                                         std::function<Message(Done)> then) {
    return Task(task::SignInView{std::move(url), std::move(cookie_url), size, std::move(then)});
  }

  [[nodiscard]] static Task surface_view(SurfaceRequest request, Frame frame, std::function<Message(Done)> then) {
    return Task(task::SurfaceView{std::move(request), frame, std::move(then)});
  }

  [[nodiscard]] static Task board(std::function<Task(BoardSession&)> run) { return Task(task::Board{std::move(run)}); }
  // A board task that answers nothing.
  template <class F>
    requires std::is_void_v<std::invoke_result_t<F, BoardSession&>>
  [[nodiscard]] static Task on_board(F act) {
    return board([act = std::move(act)](BoardSession& session) mutable {
      act(session);
      return none();
    });
  }
  [[nodiscard]] static Task open_file(std::string title, std::optional<FileFilter> filter,
                                      std::function<Task(std::optional<std::filesystem::path>)> then) {
    return Task(task::OpenFile{std::move(title), std::move(filter), std::move(then)});
  }
  [[nodiscard]] static Task open_files(std::string title, std::function<Task(std::vector<std::filesystem::path>)> then) {
    return Task(task::OpenFiles{std::move(title), std::move(then)});
  }
  [[nodiscard]] static Task save_file(std::string title, std::string proposed_name,
                                      std::function<Task(std::optional<std::filesystem::path>)> then) {
    return Task(task::SaveFile{std::move(title), std::move(proposed_name), std::move(then)});
  }

  [[nodiscard]] bool is_none() const { return std::holds_alternative<task::None>(value_); }
  [[nodiscard]] const Value& value() const { return value_; }
  [[nodiscard]] Value& value() { return value_; }

 private:
  explicit Task(Value value) : value_(std::move(value)) {}
  Value value_;
};

}  // namespace varkel_shell
