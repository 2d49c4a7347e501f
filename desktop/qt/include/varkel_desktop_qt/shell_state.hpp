#pragma once
// What the views read and how they speak: one ShellState whose groups of properties notify only
// when their values moved, and one Shell whose invokables send messages. No view changes state.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QPointF>
#include <QObject>
#include <QQuickImageProvider>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <varkel_client/realtime/messages.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/home_content.hpp>
#include <varkel_shell/message.hpp>
#include <varkel_desktop_qt/list_models.hpp>
#include <varkel_desktop_qt/toolbar_model.hpp>
#include <varkel_desktop_qt/view_fields.hpp>

namespace varkel_desktop_qt {

// A view made from a source record, made again only when the source moved. Until then the same
// value is handed out: Qt's containers share it, and compare a shared value at once.
template <class Source, class View>
class MadeView {
 public:
  template <class Make>
  const View& of(const Source& source, Make make) {
    if (source_ != source) {
      source_ = source;
      view_ = make(source);
    }
    return view_;
  }

 private:
  std::optional<Source> source_;
  View view_;
};

// What the home content's lists are made from; while it holds, the lists are not made again.
struct HomeContentInputs {
  std::optional<varkel_shell::HomeBoards> boards;
  std::optional<varkel_shell::HomeProjects> projects;
  std::string search;
  varkel_shell::HomeSection section = varkel_shell::HomeSection::Dashboard;
  std::optional<varkel_shell::ProjOpt> open_project;
  varkel_shell::SortBy board_sort = varkel_shell::SortBy::NewestFirst;
  varkel_shell::SortBy project_sort = varkel_shell::SortBy::NewestFirst;
  varkel_shell::ProjOpt board_filter;
  std::string user_id;
  std::size_t previews = 0;
  friend bool operator==(const HomeContentInputs&, const HomeContentInputs&) = default;
};

// The home content's page and choices, and the account page.
#define VARKEL_HOME_PAGE_VIEW(X, ...) \
  /* "dashboard", "boards", "projects", "project" or "settings". */ \
  X(__VA_ARGS__, QString, page, {}, page, page) \
  X(__VA_ARGS__, QString, open_project_id, {}, openProjectId, open_project_id) \
  X(__VA_ARGS__, QString, open_project_name, {}, openProjectName, open_project_name) \
  X(__VA_ARGS__, QString, board_sort, {}, boardSort, board_sort) \
  X(__VA_ARGS__, QString, project_sort, {}, projectSort, project_sort) \
  X(__VA_ARGS__, QString, board_filter_id, {}, boardFilterId, board_filter_id) \
  X(__VA_ARGS__, QString, board_filter_name, {}, boardFilterName, board_filter_name) \
  X(__VA_ARGS__, QString, boards_view, {}, boardsView, boards_view) \
  X(__VA_ARGS__, QString, projects_view, {}, projectsView, projects_view) \
  /* The side menu's section key, the search text, and whether the boards have come. */ \
  X(__VA_ARGS__, QString, section, {}, section, section) \
  X(__VA_ARGS__, QString, search, {}, search, search) \
  X(__VA_ARGS__, bool, boards_loaded, false, boardsLoaded, boards_loaded)
struct HomePageView {
  VARKEL_HOME_PAGE_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const HomePageView&, const HomePageView&) = default;
};
class HomePageState final : public QObject {
  Q_OBJECT
  VARKEL_HOME_PAGE_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(HomePageView)
};

#define VARKEL_SETTINGS_VIEW(X, ...) \
  X(__VA_ARGS__, QString, display_name, {}, displayName, display_name) \
  X(__VA_ARGS__, QString, first_name, {}, firstName, first_name) \
  X(__VA_ARGS__, QString, last_name, {}, lastName, last_name) \
  X(__VA_ARGS__, QString, password_current, {}, passwordCurrent, password_current) \
  X(__VA_ARGS__, QString, password_new, {}, passwordNew, password_new) \
  X(__VA_ARGS__, QString, password_confirm, {}, passwordConfirm, password_confirm) \
  X(__VA_ARGS__, bool, profile_saving, false, profileSaving, profile_saving) \
  X(__VA_ARGS__, bool, password_saving, false, passwordSaving, password_saving) \
  X(__VA_ARGS__, bool, profile_save_enabled, false, profileSaveEnabled, profile_save_enabled) \
  X(__VA_ARGS__, bool, password_change_enabled, false, passwordChangeEnabled, password_change_enabled) \
  X(__VA_ARGS__, QString, profile_status, {}, profileStatus, profile_status) \
  X(__VA_ARGS__, QString, password_status, {}, passwordStatus, password_status)
struct SettingsView {
  VARKEL_SETTINGS_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const SettingsView&, const SettingsView&) = default;
};
class SettingsState final : public QObject {
  Q_OBJECT
  VARKEL_SETTINGS_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(SettingsView)
};

// The board previews as images the views ask for by board id ("image://thumbs/<id>"), and
// the online users' pictures by their URL's hexadecimal form ("image://avatars/<hex>"); the
// views' image loaders may ask from their own threads.
class ThumbStore {
 public:
  // Wraps the decoded pixels of a key not yet held: a board's preview or a user's round
  // picture never changes.
  void add(const std::string& key, const varkel_shell::Image& image);
  void add(const std::string& key, QImage image);
  [[nodiscard]] bool contains(const std::string& board_id) const;
  [[nodiscard]] QImage image(const QString& board_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<QString, QImage> images_;
};

class ThumbProvider final : public QQuickImageProvider {
 public:
  explicit ThumbProvider(std::shared_ptr<const ThumbStore> store)
      : QQuickImageProvider(QQuickImageProvider::Image), store_(std::move(store)) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

 private:
  std::shared_ptr<const ThumbStore> store_;
};

// What the home screen's creation dialogs show.
#define VARKEL_HOME_DIALOGS_VIEW(X, ...) \
  X(__VA_ARGS__, bool, create_project_open, false, createProjectOpen, create_project_open) \
  X(__VA_ARGS__, bool, create_project_busy, false, createProjectBusy, create_project_busy) \
  X(__VA_ARGS__, QString, create_project_name, {}, createProjectName, create_project_name) \
  X(__VA_ARGS__, bool, create_board_open, false, createBoardOpen, create_board_open) \
  X(__VA_ARGS__, bool, create_board_busy, false, createBoardBusy, create_board_busy) \
  X(__VA_ARGS__, QString, create_board_name, {}, createBoardName, create_board_name) \
  X(__VA_ARGS__, QString, create_board_project, {}, createBoardProject, create_board_project) \
  X(__VA_ARGS__, bool, import_open, false, importOpen, import_open) \
  X(__VA_ARGS__, bool, import_busy, false, importBusy, import_busy) \
  X(__VA_ARGS__, QString, import_project, {}, importProject, import_project) \
  X(__VA_ARGS__, QString, import_file, {}, importFile, import_file) \
  /* The chosen file's name alone, empty when none is chosen or the path names no file. */ \
  X(__VA_ARGS__, QString, import_file_name, {}, importFileName, import_file_name) \
  /* "private" or "public". */ \
  X(__VA_ARGS__, QString, create_board_visibility, {}, createBoardVisibility, create_board_visibility) \
  /* One {id, name} per loaded project. */ \
  X(__VA_ARGS__, QVariantList, project_options, {}, projectOptions, project_options) \
  X(__VA_ARGS__, bool, rename_open, false, renameOpen, rename_open) \
  X(__VA_ARGS__, bool, rename_is_project, false, renameIsProject, rename_is_project) \
  X(__VA_ARGS__, bool, rename_saving, false, renameSaving, rename_saving) \
  X(__VA_ARGS__, QString, rename_text, {}, renameText, rename_text) \
  X(__VA_ARGS__, bool, delete_board_open, false, deleteBoardOpen, delete_board_open) \
  X(__VA_ARGS__, QString, delete_board_id, {}, deleteBoardId, delete_board_id) \
  X(__VA_ARGS__, QString, delete_board_title, {}, deleteBoardTitle, delete_board_title)
struct HomeDialogsView {
  VARKEL_HOME_DIALOGS_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const HomeDialogsView&, const HomeDialogsView&) = default;
};
class HomeDialogsState final : public QObject {
  Q_OBJECT
  VARKEL_HOME_DIALOGS_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(HomeDialogsView)
};

// The signed-in user as the home screen's account button and menu show them.
#define VARKEL_HOME_USER_VIEW(X, ...) \
  X(__VA_ARGS__, QString, name, {}, name, name) \
  X(__VA_ARGS__, QString, email, {}, email, email) \
  X(__VA_ARGS__, QString, initial, {}, initial, initial) \
  /* The round picture's image URL, empty without one. */ \
  X(__VA_ARGS__, QString, avatar, {}, avatar, avatar)
struct HomeUserView {
  VARKEL_HOME_USER_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const HomeUserView&, const HomeUserView&) = default;
};
class HomeUserState final : public QObject {
  Q_OBJECT
  VARKEL_HOME_USER_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(HomeUserView)
};

// The home screen's menus: the account menu, and a board's or project's context menu with its
// target, its top-left corner and the target's favourite mark.
#define VARKEL_HOME_MENUS_VIEW(X, ...) \
  X(__VA_ARGS__, bool, account_open, false, accountOpen, account_open) \
  X(__VA_ARGS__, bool, board_open, false, boardOpen, board_open) \
  X(__VA_ARGS__, QString, board_id, {}, boardId, board_id) \
  X(__VA_ARGS__, QString, board_title, {}, boardTitle, board_title) \
  X(__VA_ARGS__, QPointF, board_at, {}, boardAt, board_at) \
  X(__VA_ARGS__, bool, board_favorite, false, boardFavorite, board_favorite) \
  X(__VA_ARGS__, bool, project_open, false, projectOpen, project_open) \
  X(__VA_ARGS__, QString, project_id, {}, projectId, project_id) \
  X(__VA_ARGS__, QString, project_name, {}, projectName, project_name) \
  X(__VA_ARGS__, QPointF, project_at, {}, projectAt, project_at) \
  X(__VA_ARGS__, bool, project_favorite, false, projectFavorite, project_favorite)
struct HomeMenusView {
  VARKEL_HOME_MENUS_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const HomeMenusView&, const HomeMenusView&) = default;
};
class HomeMenusState final : public QObject {
  Q_OBJECT
  VARKEL_HOME_MENUS_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(HomeMenusView)
};

// What the board's top bar shows of the active board's last frame.
struct BoardTopBar {
  std::int32_t zoom_percent = 100;
  std::vector<varkel_client::realtime::OnlineUser> online_users;
  bool remote_cursors_visible = true;
  friend bool operator==(const BoardTopBar&, const BoardTopBar&) = default;
};

// The top bar as the views read it: the board's part, the users with their pictures, and the
// application's menus and dialog.
#define VARKEL_TOP_BAR_VIEW(X, ...) \
  X(__VA_ARGS__, int, zoom_percent, 100, zoomPercent, zoom_percent) \
  /* One {userId, name, avatar} per online user; the avatar is an image URL, empty until its picture is */ \
  /* here. */ \
  X(__VA_ARGS__, QVariantList, online_users, {}, onlineUsers, online_users) \
  X(__VA_ARGS__, bool, remote_cursors_visible, true, remoteCursorsVisible, remote_cursors_visible) \
  X(__VA_ARGS__, bool, presence_open, false, presenceOpen, presence_open) \
  X(__VA_ARGS__, bool, support_open, false, supportOpen, support_open) \
  X(__VA_ARGS__, bool, support_sending, false, supportSending, support_sending) \
  X(__VA_ARGS__, QString, support_message, {}, supportMessage, support_message) \
  X(__VA_ARGS__, bool, support_message_ok, true, supportMessageOk, support_message_ok)
struct TopBarView {
  VARKEL_TOP_BAR_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const TopBarView&, const TopBarView&) = default;
};
class TopBarState final : public QObject {
  Q_OBJECT
  VARKEL_TOP_BAR_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(TopBarView)
};

// What the board screen shows around the board: whether its board is built, the top panel's
// title and history buttons, the zoom pill, the tool bar's tool and open popup, every tool's
// settings as the popups read them, the icon browser, the upload banners, the reaction picker
// and whether other users' cursors show. Places are in the board screen's coordinates.
#define VARKEL_BOARD_SCREEN_VIEW(X, ...) \
  X(__VA_ARGS__, bool, loaded, false, loaded, loaded) \
  /* Why the board's last fetch failed, under the loading text; empty when none did. */ \
  X(__VA_ARGS__, QString, load_error, {}, loadError, load_error) \
  /* The active board's title, or "Без названия" when it is blank. */ \
  X(__VA_ARGS__, QString, title, {}, title, title) \
  X(__VA_ARGS__, bool, title_editing, false, titleEditing, title_editing) \
  X(__VA_ARGS__, QString, title_draft, {}, titleDraft, title_draft) \
  X(__VA_ARGS__, bool, can_undo, false, canUndo, can_undo) \
  X(__VA_ARGS__, bool, can_redo, false, canRedo, can_redo) \
  /* "{}%  ▾" of the active board's zoom. */ \
  X(__VA_ARGS__, QString, zoom_label, {}, zoomLabel, zoom_label) \
  X(__VA_ARGS__, bool, zoom_menu_open, false, zoomMenuOpen, zoom_menu_open) \
  /* The top panel's dropdown ("entities", "settings", "summon"; empty when none) and the timer's switch, */ \
  /* which light their buttons. */ \
  X(__VA_ARGS__, QString, board_menu, {}, boardMenu, board_menu) \
  X(__VA_ARGS__, bool, timer_shown, false, timerShown, timer_shown) \
  /* The icon browser: the emoji tab, the search, "Загрузка…" or "Ничего не найдено" or nothing, and the */ \
  /* matching cells ({name, image}: an image URL, empty while it is missing). */ \
  X(__VA_ARGS__, bool, svg_emoji, false, svgEmoji, svg_emoji) \
  X(__VA_ARGS__, QString, svg_query, {}, svgQuery, svg_query) \
  X(__VA_ARGS__, QString, svg_status, {}, svgStatus, svg_status) \
  X(__VA_ARGS__, QVariantList, svg_cells, {}, svgCells, svg_cells) \
  X(__VA_ARGS__, QPointF, progress_banner_at, {}, progressBannerAt, progress_banner_at) \
  X(__VA_ARGS__, QPointF, error_banner_at, {}, errorBannerAt, error_banner_at) \
  X(__VA_ARGS__, bool, picker_shown, false, pickerShown, picker_shown) \
  X(__VA_ARGS__, QPointF, picker_at, {}, pickerAt, picker_at) \
  X(__VA_ARGS__, bool, remote_cursors_shown, true, remoteCursorsShown, remote_cursors_shown) \
  X(__VA_ARGS__, QString, current_tool, {}, currentTool, current_tool) \
  /* The open tool popup's key, empty when none is open. */ \
  X(__VA_ARGS__, QString, open_tool_popup, {}, openToolPopup, open_tool_popup) \
  /* penColor, penThickness, hlColor, hlThickness, hlOpacity, fdColor, fdSize, fdThinning, fdSmoothing, */ \
  /* shapeKind, lineKind, lineArrow, selectMode, stickerColor, stickerStack, framePreset, tableRows, */ \
  /* tableCols. */ \
  X(__VA_ARGS__, QVariantMap, tool_settings, {}, toolSettings, tool_settings) \
  /* -1 while no upload runs. */ \
  X(__VA_ARGS__, int, upload_percent, -1, uploadPercent, upload_percent) \
  /* "Загрузка… {}%" while an upload runs, else empty. */ \
  X(__VA_ARGS__, QString, upload_text, {}, uploadText, upload_text) \
  X(__VA_ARGS__, QString, upload_error, {}, uploadError, upload_error) \
  /* The top panel's title box, and how far the open popup's centre lies from the tool bar's. */ \
  X(__VA_ARGS__, double, title_box_width, 80.0, titleBoxWidth, title_box_width) \
  X(__VA_ARGS__, double, tool_popup_offset, 0.0, toolPopupOffset, tool_popup_offset) \
  /* The custom colour picker and the user's colour lists. open, hue, saturation, value, hexInput, */ \
  /* customColors, recentColors. */ \
  X(__VA_ARGS__, QVariantMap, color_picker, {}, colorPicker, color_picker)
struct BoardScreenView {
  VARKEL_BOARD_SCREEN_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const BoardScreenView&, const BoardScreenView&) = default;
};
class BoardScreenState final : public QObject {
  Q_OBJECT
  VARKEL_BOARD_SCREEN_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(BoardScreenView)
};

// What the sign-in screen shows.
#define VARKEL_LOGIN_VIEW(X, ...) \
  X(__VA_ARGS__, bool, checking, false, checking, checking) \
  X(__VA_ARGS__, bool, offline, false, offline, offline) \
  X(__VA_ARGS__, bool, email_form, false, emailForm, email_form) \
  X(__VA_ARGS__, bool, busy, false, busy, busy) \
  X(__VA_ARGS__, QString, email, {}, email, email) \
  X(__VA_ARGS__, QString, password, {}, password, password) \
  X(__VA_ARGS__, QString, error, {}, error, error)
struct LoginView {
  VARKEL_LOGIN_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const LoginView&, const LoginView&) = default;
};
class LoginState final : public QObject {
  Q_OBJECT
  VARKEL_LOGIN_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(LoginView)
};

// Whether the user is signed in, and which sign-in methods besides e-mail the service offers;
// until it says, the methods the shell assumes.
#define VARKEL_AUTH_VIEW(X, ...) \
  X(__VA_ARGS__, bool, signed_in, false, signedIn, signed_in) \
  X(__VA_ARGS__, bool, google, varkel_shell::Providers{}.google, googleEnabled, google_enabled) \
  X(__VA_ARGS__, bool, yandex, varkel_shell::Providers{}.yandex, yandexEnabled, yandex_enabled) \
  X(__VA_ARGS__, bool, vk, varkel_shell::Providers{}.vk, vkEnabled, vk_enabled)
struct AuthView {
  VARKEL_AUTH_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const AuthView&, const AuthView&) = default;
};
class AuthViewState final : public QObject {
  Q_OBJECT
  VARKEL_AUTH_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(AuthView)
};

// What the embed-code editor shows.
#define VARKEL_EMBED_EDITOR_VIEW(X, ...) \
  X(__VA_ARGS__, bool, open, false, open, open) \
  X(__VA_ARGS__, QString, content, {}, content, content) \
  X(__VA_ARGS__, QString, error, {}, error, error)
struct EmbedEditorView {
  VARKEL_EMBED_EDITOR_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const EmbedEditorView&, const EmbedEditorView&) = default;
};
class EmbedEditorState final : public QObject {
  Q_OBJECT
  VARKEL_EMBED_EDITOR_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(EmbedEditorView)
};

// The share dialog: whether it shows, and its fields: isOwner, link, snippet ("" without a
// code), search, results ({id, username, email}), inviteRole and linkAccess (wire texts),
// linkCopied, embedOpen, embedCopied, busy, and members ({userId, username, email, initial,
// role: "" for the owner, else the wire text the pick list shows}).
#define VARKEL_SHARING_VIEW(X, ...) \
  X(__VA_ARGS__, bool, open, false, open, open) \
  X(__VA_ARGS__, QVariantMap, dialog, {}, dialog, dialog)
struct SharingView {
  VARKEL_SHARING_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const SharingView&, const SharingView&) = default;
};
class SharingState final : public QObject {
  Q_OBJECT
  VARKEL_SHARING_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  VARKEL_VIEW_OBJECT(SharingView)
};

// The tab strip: the open tabs, the active one's index (0 is home) and the hovered one's, -1
// while none is.
#define VARKEL_TAB_STRIP_VIEW(X, ...) \
  X(__VA_ARGS__, int, active, 0, active, active) \
  X(__VA_ARGS__, int, hovered, -1, hovered, hovered)
struct TabStripView {
  VARKEL_TAB_STRIP_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const TabStripView&, const TabStripView&) = default;
};
class TabStripState final : public QObject {
  Q_OBJECT
  VARKEL_TAB_STRIP_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  Q_PROPERTY(QAbstractListModel* tabs READ tabs CONSTANT)
  VARKEL_VIEW_OBJECT(TabStripView)

 public:
  [[nodiscard]] TabModel* tabs() { return &tabs_; }

 private:
  TabModel tabs_;
};

class ShellState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* auth READ auth CONSTANT)
  Q_PROPERTY(QObject* login READ login CONSTANT)
  Q_PROPERTY(QObject* tabStrip READ tab_strip CONSTANT)
  Q_PROPERTY(QObject* homeDialogs READ home_dialogs CONSTANT)
  Q_PROPERTY(QObject* homeUser READ home_user CONSTANT)
  Q_PROPERTY(QAbstractListModel* dashboardRecent READ dashboard_recent CONSTANT)
  Q_PROPERTY(QAbstractListModel* dashboardStarred READ dashboard_starred CONSTANT)
  Q_PROPERTY(QAbstractListModel* dashboardProjects READ dashboard_projects CONSTANT)
  Q_PROPERTY(QAbstractListModel* sectionBoards READ section_boards CONSTANT)
  Q_PROPERTY(QAbstractListModel* sectionProjects READ section_projects CONSTANT)
  Q_PROPERTY(QAbstractListModel* projectPageBoards READ project_page_boards CONSTANT)
  Q_PROPERTY(QObject* homePage READ home_page CONSTANT)
  Q_PROPERTY(QObject* settings READ settings CONSTANT)
  Q_PROPERTY(QObject* homeMenus READ home_menus CONSTANT)
  Q_PROPERTY(QObject* sharing READ sharing CONSTANT)
  Q_PROPERTY(QVariantMap taskCards READ task_cards NOTIFY taskCardsChanged)
  Q_PROPERTY(QObject* embedEditor READ embed_editor CONSTANT)
  Q_PROPERTY(QObject* topBar READ top_bar CONSTANT)
  Q_PROPERTY(QObject* boardScreen READ board_screen CONSTANT)
  // Rows {name (as the badge shows it), tipX, tipY, color}.
  Q_PROPERTY(QAbstractListModel* remoteCursors READ remote_cursors CONSTANT)
  Q_PROPERTY(QObject* selectionToolbar READ selection_toolbar CONSTANT)

 public:
  using QObject::QObject;

  // Brings the properties up to the state; only groups that moved notify.
  void refresh(const varkel_shell::App& app);
  // Whether the active board has been built, as the board session says.
  void set_board_loaded(bool loaded);
  // The active board's part of the top bar, as the board session says.
  void set_board_top_bar(BoardTopBar board);
  // How many notifications the views have been sent.
  [[nodiscard]] std::size_t notifications() const { return notifications_; }

  [[nodiscard]] LoginState* login() { return &login_; }
  [[nodiscard]] EmbedEditorState* embed_editor() { return &embed_; }
  [[nodiscard]] HomeUserState* home_user() { return &user_; }
  [[nodiscard]] HomeMenusState* home_menus() { return &menus_; }
  [[nodiscard]] HomePageState* home_page() { return &page_; }
  [[nodiscard]] SettingsState* settings() { return &settings_; }
  [[nodiscard]] HomeDialogsState* home_dialogs() { return &dialogs_; }
  [[nodiscard]] TopBarState* top_bar() { return &top_bar_; }
  [[nodiscard]] BoardScreenState* board_screen() { return &board_screen_; }
  [[nodiscard]] SelectionToolbarState* selection_toolbar() { return &selection_toolbar_; }
  [[nodiscard]] AuthViewState* auth() { return &auth_; }
  [[nodiscard]] TabStripState* tab_strip() { return &tab_strip_; }
  [[nodiscard]] QAbstractListModel* dashboard_recent() { return &dashboard_recent_; }
  [[nodiscard]] QAbstractListModel* dashboard_starred() { return &dashboard_starred_; }
  [[nodiscard]] QAbstractListModel* dashboard_projects() { return &dashboard_projects_; }
  [[nodiscard]] QAbstractListModel* section_boards() { return &section_boards_; }
  [[nodiscard]] QAbstractListModel* section_projects() { return &section_projects_; }
  [[nodiscard]] QAbstractListModel* project_page_boards() { return &project_page_boards_; }
  [[nodiscard]] SharingState* sharing() { return &sharing_; }
  [[nodiscard]] const QVariantMap& task_cards() const { return task_cards_; }
  [[nodiscard]] QAbstractListModel* remote_cursors() { return &remote_cursors_; }
  // The provider of "image://thumbs/", for the views' engine to own.
  [[nodiscard]] ThumbProvider* make_thumb_provider() const { return new ThumbProvider(thumbs_); }
  // The provider of "image://avatars/".
  [[nodiscard]] ThumbProvider* make_avatar_provider() const { return new ThumbProvider(avatars_); }
  // The provider of "image://svgthumbs/": the icon browser's previews, drawn once each.
  [[nodiscard]] ThumbProvider* make_svg_thumb_provider() const { return new ThumbProvider(svg_thumbs_); }

 Q_SIGNALS:
  void taskCardsChanged();

 private:
  void publish_top_bar();
  void publish_board_screen(const varkel_shell::App& app);
  // The icon browser's cells, their previews drawn the first time they are shown.
  [[nodiscard]] QVariantList svg_cells(const varkel_shell::App& app);
  void refresh_home(const varkel_shell::App& app);
  void refresh_content(const varkel_shell::App& app);
  // Replaces the object's view and notifies when it moved.
  template <class Object, class View>
  void publish(Object& object, View view) {
    if (object.assign(std::move(view))) ++notifications_;
  }

  AuthViewState auth_;
  TabStripState tab_strip_;
  LoginState login_;
  bool board_loaded_ = false;
  std::shared_ptr<ThumbStore> svg_thumbs_ = std::make_shared<ThumbStore>();
  CursorModel remote_cursors_;
  std::shared_ptr<ThumbStore> thumbs_ = std::make_shared<ThumbStore>();
  // The keys of the previews and of the users' pictures last put in the stores.
  std::vector<std::string> thumb_keys_;
  std::vector<std::string> picture_keys_;
  MadeView<std::optional<varkel_shell::HomeProjects>, QVariantList> project_options_;
  HomeDialogsState dialogs_;
  SharingState sharing_;
  // Whether sharing_ holds the closed dialog's fields.
  bool share_closed_ = false;
  QVariantMap task_cards_;
  // What the task-card view was last made from: it is made again only when that moved, since a
  // project may keep hundreds of statuses and the state is refreshed on every tick.
  struct TaskCardsSource {
    varkel_shell::TaskCardPanels panels;
    varkel_shell::TaskCardUi card;
    std::size_t pictures = 0;
  };
  std::optional<TaskCardsSource> task_cards_source_;
  EmbedEditorState embed_;
  std::shared_ptr<ThumbStore> avatars_ = std::make_shared<ThumbStore>();
  // The parts the top bar is made of: the application's flags, and the board's.
  TopBarView app_top_bar_;
  BoardTopBar board_top_bar_;
  TopBarState top_bar_;
  std::size_t notifications_ = 0;
  HomeUserState user_;
  // The user's round picture as last published, and how many pictures came before it: each
  // one gets an image URL of its own, so that no view keeps showing an earlier one.
  std::optional<varkel_shell::Image> user_picture_;
  std::size_t user_pictures_ = 0;
  // The user the home user's view was made for.
  std::optional<varkel_shell::UserInfo> user_source_;
  bool user_made_ = false;
  HomeMenusState menus_;
  HomeContentInputs content_inputs_;
  HomeBoardsModel dashboard_recent_;
  HomeBoardsModel dashboard_starred_;
  HomeProjectsModel dashboard_projects_;
  HomeBoardsModel section_boards_;
  HomeProjectsModel section_projects_;
  HomeBoardsModel project_page_boards_;
  HomePageState page_;
  SettingsState settings_;
  BoardScreenState board_screen_;
  MadeView<varkel_shell::ToolSettings, QVariantMap> tool_settings_;
  MadeView<varkel_shell::ColorChoice, QVariantMap> color_picker_;
  SelectionToolbarState selection_toolbar_;
};

class Shell final : public QObject {
  Q_OBJECT

 public:
  explicit Shell(std::function<void(varkel_shell::Message)> post, QObject* parent = nullptr)
      : QObject(parent), post_(std::move(post)) {}

  // Any message of the catalogue by its name, the payload as the tag carries it; one that cannot
  // be made is not sent, and logged once for its tag.
  Q_INVOKABLE void send(const QString& tag, const QVariant& payload = {});

 private:
  std::function<void(varkel_shell::Message)> post_;
  QSet<QString> refused_;
};

}  // namespace varkel_desktop_qt
