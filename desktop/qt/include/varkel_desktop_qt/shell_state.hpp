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
#include <varkel_desktop_qt/toolbar_model.hpp>

namespace varkel_desktop_qt {

class TabModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { TitleRole = Qt::UserRole + 1, IsHomeRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  // True when the tabs differed.
  bool assign(const std::vector<varkel_shell::Tab>& tabs);

 private:
  std::vector<varkel_shell::Tab> tabs_;
};

// The home screen's boards, in the service's order, each saying whether its preview is here.
class BoardListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, HasThumbRole, CreatedAtRole, FavoriteRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  // True when the boards or their previews differed.
  bool assign(const varkel_shell::HomeBoards& boards, std::set<std::string> with_thumb);

 private:
  varkel_shell::HomeBoards boards_;
  std::set<std::string> with_thumb_;
};

// A list of the home content: boards as their cards and rows show them, or projects. Rows are
// replaced whole, and only when they differ.
class HomeBoardsModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, StarRole, CreatedRole, ProjectRole, OwnerRole, PreviewRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  // True when the rows differed.
  bool assign(std::vector<varkel_shell::home_content::BoardRow> rows);
  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }

 Q_SIGNALS:
  void countChanged();


 private:
  std::vector<varkel_shell::home_content::BoardRow> rows_;
};

class HomeProjectsModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, StarRole, CreatedRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  bool assign(std::vector<varkel_shell::home_content::ProjectRow> rows);
  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }

 Q_SIGNALS:
  void countChanged();


 private:
  std::vector<varkel_shell::home_content::ProjectRow> rows_;
};

// Other users' cursors on the active board, in the board session's order: a row keeps its
// place while its cursor moves, so that only the moved rows change.
class CursorModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { NameRole = Qt::UserRole + 1, TipXRole, TipYRole, ColorRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  // True when the cursors differed.
  bool assign(std::vector<varkel_shell::RemoteCursor> cursors);

 private:
  std::vector<varkel_shell::RemoteCursor> cursors_;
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
struct HomePageView {
  // "dashboard", "boards", "projects", "project" or "settings".
  QString page;
  QString open_project_id;
  QString open_project_name;
  QString board_sort;
  QString project_sort;
  QString board_filter_id;
  QString board_filter_name;
  QString boards_view;
  QString projects_view;
  friend bool operator==(const HomePageView&, const HomePageView&) = default;
};

struct SettingsView {
  QString display_name;
  QString first_name;
  QString last_name;
  QString password_current;
  QString password_new;
  QString password_confirm;
  bool profile_saving = false;
  bool password_saving = false;
  bool profile_save_enabled = false;
  bool password_change_enabled = false;
  QString profile_status;
  QString password_status;
  friend bool operator==(const SettingsView&, const SettingsView&) = default;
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
struct HomeDialogsView {
  bool create_project_open = false;
  bool create_project_busy = false;
  QString create_project_name;
  bool create_board_open = false;
  bool create_board_busy = false;
  QString create_board_name;
  QString create_board_project;
  bool import_open = false;
  bool import_busy = false;
  QString import_project;
  QString import_file;
  // The chosen file's name alone, empty when none is chosen or the path names no file.
  QString import_file_name;
  QString create_board_visibility;
  QVariantList project_options;
  bool rename_open = false;
  bool rename_is_project = false;
  bool rename_saving = false;
  QString rename_text;
  bool delete_board_open = false;
  QString delete_board_id;
  QString delete_board_title;
  friend bool operator==(const HomeDialogsView&, const HomeDialogsView&) = default;
};

// The signed-in user as the home screen's account button and menu show them.
struct HomeUserView {
  QString name;
  QString email;
  QString initial;
  // The round picture's image URL, empty without one.
  QString avatar;
  friend bool operator==(const HomeUserView&, const HomeUserView&) = default;
};

// The home screen's menus: the account menu, and a board's or project's context menu with its
// target, its top-left corner and the target's favourite mark.
struct HomeMenusView {
  bool account_open = false;
  bool board_open = false;
  QString board_id;
  QString board_title;
  QPointF board_at;
  bool board_favorite = false;
  bool project_open = false;
  QString project_id;
  QString project_name;
  QPointF project_at;
  bool project_favorite = false;
  friend bool operator==(const HomeMenusView&, const HomeMenusView&) = default;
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
struct TopBarView {
  int zoom_percent = 100;
  // One {userId, name, avatar} per online user; the avatar is an image URL, empty until its
  // picture is here.
  QVariantList online_users;
  bool remote_cursors_visible = true;
  bool presence_open = false;
  bool support_open = false;
  bool support_sending = false;
  QString support_message;
  bool support_message_ok = true;
  friend bool operator==(const TopBarView&, const TopBarView&) = default;
};

// What the board screen shows around the board: whether its board is built, the top panel's
// title and history buttons, the zoom pill, the tool bar's tool and open popup, every tool's
// settings as the popups read them, the icon browser, the upload banners, the reaction picker
// and whether other users' cursors show. Places are in the board screen's coordinates.
struct BoardScreenView {
  bool board_loaded = false;
  // Why the board's last fetch failed, under the loading text; empty when none did.
  QString load_error;
  // The active board's title, or "Без названия" when it is blank.
  QString title;
  bool title_editing = false;
  QString title_draft;
  bool can_undo = false;
  bool can_redo = false;
  QString zoom_label;
  bool zoom_menu_open = false;
  // The top panel's dropdown ("entities", "settings", "summon"; empty when none) and the
  // timer's switch, which light their buttons.
  QString board_menu;
  bool timer_shown = false;
  // The icon browser: the emoji tab, the search, "Загрузка…" or "Ничего не найдено" or
  // nothing, and the matching cells ({name, image}: an image URL, empty while it is missing).
  bool svg_emoji = false;
  QString svg_query;
  QString svg_status;
  QVariantList svg_cells;
  QPointF progress_banner_at;
  QPointF error_banner_at;
  bool picker_shown = false;
  QPointF picker_at;
  bool remote_cursors_shown = true;
  QString current_tool;
  QString open_tool_popup;
  QVariantMap tool_settings;
  // -1 while no upload runs.
  int upload_percent = -1;
  QString upload_error;
  // The top panel's title box, and how far the open popup's centre lies from the tool bar's.
  double title_box_width = 80.0;
  double tool_popup_offset = 0.0;
  // The custom colour picker and the user's colour lists.
  QVariantMap color_picker;
  friend bool operator==(const BoardScreenView&, const BoardScreenView&) = default;
};

// What the sign-in screen shows.
struct LoginView {
  bool checking = false;
  bool offline = false;
  bool email_form = false;
  bool busy = false;
  QString email;
  QString password;
  QString error;
  friend bool operator==(const LoginView&, const LoginView&) = default;
};

// What the embed-code editor shows.
struct EmbedEditorView {
  bool open = false;
  QString content;
  QString error;
  friend bool operator==(const EmbedEditorView&, const EmbedEditorView&) = default;
};

class ShellState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool signedIn READ signed_in NOTIFY authChanged)
  Q_PROPERTY(bool checking READ checking NOTIFY loginChanged)
  Q_PROPERTY(bool offline READ offline NOTIFY loginChanged)
  Q_PROPERTY(bool loginEmailForm READ login_email_form NOTIFY loginChanged)
  Q_PROPERTY(bool loginBusy READ login_busy NOTIFY loginChanged)
  Q_PROPERTY(QString loginEmail READ login_email NOTIFY loginChanged)
  Q_PROPERTY(QString loginPassword READ login_password NOTIFY loginChanged)
  Q_PROPERTY(QString loginError READ login_error NOTIFY loginChanged)
  Q_PROPERTY(QAbstractListModel* boards READ boards CONSTANT)
  Q_PROPERTY(bool boardsLoaded READ boards_loaded NOTIFY boardsChanged)
  Q_PROPERTY(int hoveredTab READ hovered_tab NOTIFY hoveredTabChanged)
  Q_PROPERTY(bool googleLoginEnabled READ google NOTIFY providersChanged)
  Q_PROPERTY(bool yandexLoginEnabled READ yandex NOTIFY providersChanged)
  Q_PROPERTY(bool vkLoginEnabled READ vk NOTIFY providersChanged)
  Q_PROPERTY(QAbstractListModel* tabs READ tabs CONSTANT)
  Q_PROPERTY(int activeTab READ active_tab NOTIFY activeTabChanged)
  Q_PROPERTY(bool createProjectOpen READ create_project_open NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool createProjectBusy READ create_project_busy NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString createProjectName READ create_project_name NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool createBoardOpen READ create_board_open NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool createBoardBusy READ create_board_busy NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString createBoardName READ create_board_name NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString createBoardProject READ create_board_project NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool importOpen READ import_open NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool importBusy READ import_busy NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString importProject READ import_project NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString importFile READ import_file NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString importFileName READ import_file_name NOTIFY homeDialogsChanged)
  // "private" or "public".
  Q_PROPERTY(QString createBoardVisibility READ create_board_visibility NOTIFY homeDialogsChanged)
  // One {id, name} per loaded project.
  Q_PROPERTY(QVariantList projectOptions READ project_options NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool renameOpen READ rename_open NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool renameIsProject READ rename_is_project NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool renameSaving READ rename_saving NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString renameText READ rename_text NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool deleteBoardOpen READ delete_board_open NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString deleteBoardId READ delete_board_id NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString deleteBoardTitle READ delete_board_title NOTIFY homeDialogsChanged)
  Q_PROPERTY(QString userName READ user_name NOTIFY homeUserChanged)
  Q_PROPERTY(QString userEmail READ user_email NOTIFY homeUserChanged)
  Q_PROPERTY(QString userInitial READ user_initial NOTIFY homeUserChanged)
  Q_PROPERTY(QString userAvatar READ user_avatar NOTIFY homeUserChanged)
  Q_PROPERTY(QString homeSection READ home_section NOTIFY homeSectionChanged)
  Q_PROPERTY(QAbstractListModel* dashboardRecent READ dashboard_recent CONSTANT)
  Q_PROPERTY(QAbstractListModel* dashboardStarred READ dashboard_starred CONSTANT)
  Q_PROPERTY(QAbstractListModel* dashboardProjects READ dashboard_projects CONSTANT)
  Q_PROPERTY(QAbstractListModel* sectionBoards READ section_boards CONSTANT)
  Q_PROPERTY(QAbstractListModel* sectionProjects READ section_projects CONSTANT)
  Q_PROPERTY(QAbstractListModel* projectPageBoards READ project_page_boards CONSTANT)
  Q_PROPERTY(QString homePage READ home_page NOTIFY homePageChanged)
  Q_PROPERTY(QString openProjectId READ open_project_id NOTIFY homePageChanged)
  Q_PROPERTY(QString openProjectName READ open_project_name NOTIFY homePageChanged)
  Q_PROPERTY(QString boardSort READ board_sort NOTIFY homePageChanged)
  Q_PROPERTY(QString projectSort READ project_sort NOTIFY homePageChanged)
  Q_PROPERTY(QString boardFilterId READ board_filter_id NOTIFY homePageChanged)
  Q_PROPERTY(QString boardFilterName READ board_filter_name NOTIFY homePageChanged)
  Q_PROPERTY(QString boardsView READ boards_view NOTIFY homePageChanged)
  Q_PROPERTY(QString projectsView READ projects_view NOTIFY homePageChanged)
  Q_PROPERTY(QString settingsDisplayName READ settings_display_name NOTIFY settingsChanged)
  Q_PROPERTY(QString settingsFirstName READ settings_first_name NOTIFY settingsChanged)
  Q_PROPERTY(QString settingsLastName READ settings_last_name NOTIFY settingsChanged)
  Q_PROPERTY(QString passwordCurrent READ password_current NOTIFY settingsChanged)
  Q_PROPERTY(QString passwordNew READ password_new NOTIFY settingsChanged)
  Q_PROPERTY(QString passwordConfirm READ password_confirm NOTIFY settingsChanged)
  Q_PROPERTY(bool profileSaving READ profile_saving NOTIFY settingsChanged)
  Q_PROPERTY(bool passwordSaving READ password_saving NOTIFY settingsChanged)
  Q_PROPERTY(bool profileSaveEnabled READ profile_save_enabled NOTIFY settingsChanged)
  Q_PROPERTY(bool passwordChangeEnabled READ password_change_enabled NOTIFY settingsChanged)
  Q_PROPERTY(QString profileStatus READ profile_status NOTIFY settingsChanged)
  Q_PROPERTY(QString passwordStatus READ password_status NOTIFY settingsChanged)
  Q_PROPERTY(QString homeSearch READ home_search NOTIFY homeSearchChanged)
  Q_PROPERTY(bool accountMenuOpen READ account_menu_open NOTIFY homeMenusChanged)
  Q_PROPERTY(bool boardMenuOpen READ board_menu_open NOTIFY homeMenusChanged)
  Q_PROPERTY(QString boardMenuId READ board_menu_id NOTIFY homeMenusChanged)
  Q_PROPERTY(QString boardMenuTitle READ board_menu_title NOTIFY homeMenusChanged)
  Q_PROPERTY(QPointF boardMenuAt READ board_menu_at NOTIFY homeMenusChanged)
  Q_PROPERTY(bool boardMenuFavorite READ board_menu_favorite NOTIFY homeMenusChanged)
  Q_PROPERTY(bool projectMenuOpen READ project_menu_open NOTIFY homeMenusChanged)
  Q_PROPERTY(QString projectMenuId READ project_menu_id NOTIFY homeMenusChanged)
  Q_PROPERTY(QString projectMenuName READ project_menu_name NOTIFY homeMenusChanged)
  Q_PROPERTY(QPointF projectMenuAt READ project_menu_at NOTIFY homeMenusChanged)
  Q_PROPERTY(bool projectMenuFavorite READ project_menu_favorite NOTIFY homeMenusChanged)
  Q_PROPERTY(bool shareOpen READ share_open NOTIFY shareOpenChanged)
  // The share dialog's fields: isOwner, link, snippet ("" without a code), search, results
  // ({id, username, email}), inviteRole and linkAccess (wire texts), linkCopied, embedOpen,
  // embedCopied, busy, and members ({userId, username, email, initial, role: "" for the owner,
  // else the wire text the pick list shows}).
  Q_PROPERTY(QVariantMap share READ share NOTIFY shareChanged)
  Q_PROPERTY(QVariantMap taskCards READ task_cards NOTIFY taskCardsChanged)
  Q_PROPERTY(bool embedEditorOpen READ embed_editor_open NOTIFY embedEditorChanged)
  Q_PROPERTY(QString embedEditorContent READ embed_editor_content NOTIFY embedEditorChanged)
  Q_PROPERTY(QString embedError READ embed_error NOTIFY embedEditorChanged)
  Q_PROPERTY(int zoomPercent READ zoom_percent NOTIFY topBarChanged)
  Q_PROPERTY(QVariantList onlineUsers READ online_users NOTIFY topBarChanged)
  Q_PROPERTY(bool remoteCursorsVisible READ remote_cursors_visible NOTIFY topBarChanged)
  Q_PROPERTY(bool presenceOpen READ presence_open NOTIFY topBarChanged)
  Q_PROPERTY(bool supportOpen READ support_open NOTIFY topBarChanged)
  Q_PROPERTY(bool supportSending READ support_sending NOTIFY topBarChanged)
  Q_PROPERTY(QString supportMessage READ support_message NOTIFY topBarChanged)
  Q_PROPERTY(bool supportMessageOk READ support_message_ok NOTIFY topBarChanged)
  // The board screen's group: one notification for all of it.
  Q_PROPERTY(bool boardLoaded READ board_loaded NOTIFY boardScreenChanged)
  Q_PROPERTY(QString boardLoadError READ board_load_error NOTIFY boardScreenChanged)
  Q_PROPERTY(QString boardTitle READ board_title NOTIFY boardScreenChanged)
  Q_PROPERTY(bool titleEditing READ title_editing NOTIFY boardScreenChanged)
  Q_PROPERTY(QString titleDraft READ title_draft NOTIFY boardScreenChanged)
  Q_PROPERTY(bool canUndo READ can_undo NOTIFY boardScreenChanged)
  Q_PROPERTY(bool canRedo READ can_redo NOTIFY boardScreenChanged)
  // "{}%  ▾" of the active board's zoom.
  Q_PROPERTY(QString zoomLabel READ zoom_label NOTIFY boardScreenChanged)
  Q_PROPERTY(bool zoomMenuOpen READ zoom_menu_open NOTIFY boardScreenChanged)
  Q_PROPERTY(QString boardMenu READ board_menu NOTIFY boardScreenChanged)
  Q_PROPERTY(bool timerShown READ timer_shown NOTIFY boardScreenChanged)
  Q_PROPERTY(bool svgEmoji READ svg_emoji NOTIFY boardScreenChanged)
  Q_PROPERTY(QString svgQuery READ svg_query NOTIFY boardScreenChanged)
  Q_PROPERTY(QString svgStatus READ svg_status NOTIFY boardScreenChanged)
  Q_PROPERTY(QVariantList svgCells READ svg_cells NOTIFY boardScreenChanged)
  Q_PROPERTY(QPointF progressBannerAt READ progress_banner_at NOTIFY boardScreenChanged)
  Q_PROPERTY(QPointF errorBannerAt READ error_banner_at NOTIFY boardScreenChanged)
  Q_PROPERTY(bool pickerShown READ picker_shown NOTIFY boardScreenChanged)
  Q_PROPERTY(QPointF pickerAt READ picker_at NOTIFY boardScreenChanged)
  Q_PROPERTY(bool remoteCursorsShown READ remote_cursors_shown NOTIFY boardScreenChanged)
  // Rows {name (as the badge shows it), tipX, tipY, color}.
  Q_PROPERTY(QAbstractListModel* remoteCursors READ remote_cursors CONSTANT)
  Q_PROPERTY(QString currentTool READ current_tool NOTIFY boardScreenChanged)
  // The open tool popup's key, empty when none is open.
  Q_PROPERTY(QString openToolPopup READ open_tool_popup NOTIFY boardScreenChanged)
  // penColor, penThickness, hlColor, hlThickness, hlOpacity, fdColor, fdSize, fdThinning,
  // fdSmoothing, shapeKind, lineKind, lineArrow, selectMode, stickerColor, stickerStack,
  // framePreset, tableRows, tableCols.
  Q_PROPERTY(QVariantMap toolSettings READ tool_settings NOTIFY boardScreenChanged)
  Q_PROPERTY(int uploadPercent READ upload_percent NOTIFY boardScreenChanged)
  // "Загрузка… {}%" while an upload runs, else empty.
  Q_PROPERTY(QString uploadText READ upload_text NOTIFY boardScreenChanged)
  Q_PROPERTY(QString uploadError READ upload_error NOTIFY boardScreenChanged)
  Q_PROPERTY(double titleBoxWidth READ title_box_width NOTIFY boardScreenChanged)
  Q_PROPERTY(double toolPopupOffset READ tool_popup_offset NOTIFY boardScreenChanged)
  // The selection toolbar: its controls, whether it shows, its top-left corner and nominal
  // width; the open sub-popup's key ("" while none shows) and corner; the link editor row.
  Q_PROPERTY(QAbstractListModel* selToolbar READ sel_toolbar CONSTANT)
  Q_PROPERTY(bool selToolbarVisible READ sel_toolbar_visible NOTIFY selectionChanged)
  Q_PROPERTY(QPointF selToolbarAt READ sel_toolbar_at NOTIFY selectionChanged)
  Q_PROPERTY(double selToolbarWidth READ sel_toolbar_width NOTIFY selectionChanged)
  Q_PROPERTY(QString selSubpopup READ sel_subpopup NOTIFY selectionChanged)
  Q_PROPERTY(QPointF selSubpopupAt READ sel_subpopup_at NOTIFY selectionChanged)
  Q_PROPERTY(QVariant selSubpopupBody READ sel_subpopup_body NOTIFY selectionChanged)
  Q_PROPERTY(QVariantMap selLinkEditor READ sel_link_editor NOTIFY selectionChanged)
  Q_PROPERTY(bool selLinkOpen READ sel_link_open NOTIFY selectionChanged)
  Q_PROPERTY(QPointF selLinkAt READ sel_link_at NOTIFY selectionChanged)
  // open, hue, saturation, value, hexInput, customColors, recentColors.
  Q_PROPERTY(QVariantMap colorPicker READ color_picker NOTIFY boardScreenChanged)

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

  [[nodiscard]] bool signed_in() const { return auth_ == varkel_shell::AuthState::SignedIn; }
  [[nodiscard]] bool google() const { return providers_.google; }
  [[nodiscard]] bool yandex() const { return providers_.yandex; }
  [[nodiscard]] bool vk() const { return providers_.vk; }
  [[nodiscard]] QAbstractListModel* tabs() { return &tabs_; }
  [[nodiscard]] int active_tab() const { return active_tab_; }
  [[nodiscard]] bool checking() const { return login_.checking; }
  [[nodiscard]] bool offline() const { return login_.offline; }
  [[nodiscard]] bool login_email_form() const { return login_.email_form; }
  [[nodiscard]] bool login_busy() const { return login_.busy; }
  [[nodiscard]] const QString& login_email() const { return login_.email; }
  [[nodiscard]] const QString& login_password() const { return login_.password; }
  [[nodiscard]] const QString& login_error() const { return login_.error; }
  [[nodiscard]] QAbstractListModel* boards() { return &boards_; }
  [[nodiscard]] bool boards_loaded() const { return boards_loaded_; }
  [[nodiscard]] int hovered_tab() const { return hovered_tab_; }
  [[nodiscard]] bool create_project_open() const { return dialogs_.create_project_open; }
  [[nodiscard]] bool create_project_busy() const { return dialogs_.create_project_busy; }
  [[nodiscard]] const QString& create_project_name() const { return dialogs_.create_project_name; }
  [[nodiscard]] bool create_board_open() const { return dialogs_.create_board_open; }
  [[nodiscard]] bool create_board_busy() const { return dialogs_.create_board_busy; }
  [[nodiscard]] const QString& create_board_name() const { return dialogs_.create_board_name; }
  [[nodiscard]] const QString& create_board_project() const { return dialogs_.create_board_project; }
  [[nodiscard]] bool import_open() const { return dialogs_.import_open; }
  [[nodiscard]] bool import_busy() const { return dialogs_.import_busy; }
  [[nodiscard]] const QString& import_project() const { return dialogs_.import_project; }
  [[nodiscard]] const QString& import_file() const { return dialogs_.import_file; }
  [[nodiscard]] const QString& import_file_name() const { return dialogs_.import_file_name; }
  [[nodiscard]] const QString& create_board_visibility() const { return dialogs_.create_board_visibility; }
  [[nodiscard]] const QVariantList& project_options() const { return dialogs_.project_options; }
  [[nodiscard]] bool rename_open() const { return dialogs_.rename_open; }
  [[nodiscard]] bool rename_is_project() const { return dialogs_.rename_is_project; }
  [[nodiscard]] bool rename_saving() const { return dialogs_.rename_saving; }
  [[nodiscard]] const QString& rename_text() const { return dialogs_.rename_text; }
  [[nodiscard]] bool delete_board_open() const { return dialogs_.delete_board_open; }
  [[nodiscard]] const QString& delete_board_id() const { return dialogs_.delete_board_id; }
  [[nodiscard]] const QString& delete_board_title() const { return dialogs_.delete_board_title; }
  [[nodiscard]] const QString& user_name() const { return user_.name; }
  [[nodiscard]] const QString& user_email() const { return user_.email; }
  [[nodiscard]] const QString& user_initial() const { return user_.initial; }
  [[nodiscard]] const QString& user_avatar() const { return user_.avatar; }
  [[nodiscard]] const QString& home_section() const { return home_section_; }
  [[nodiscard]] const QString& home_search() const { return home_search_; }
  [[nodiscard]] QAbstractListModel* dashboard_recent() { return &dashboard_recent_; }
  [[nodiscard]] QAbstractListModel* dashboard_starred() { return &dashboard_starred_; }
  [[nodiscard]] QAbstractListModel* dashboard_projects() { return &dashboard_projects_; }
  [[nodiscard]] QAbstractListModel* section_boards() { return &section_boards_; }
  [[nodiscard]] QAbstractListModel* section_projects() { return &section_projects_; }
  [[nodiscard]] QAbstractListModel* project_page_boards() { return &project_page_boards_; }
  [[nodiscard]] const QString& home_page() const { return page_.page; }
  [[nodiscard]] const QString& open_project_id() const { return page_.open_project_id; }
  [[nodiscard]] const QString& open_project_name() const { return page_.open_project_name; }
  [[nodiscard]] const QString& board_sort() const { return page_.board_sort; }
  [[nodiscard]] const QString& project_sort() const { return page_.project_sort; }
  [[nodiscard]] const QString& board_filter_id() const { return page_.board_filter_id; }
  [[nodiscard]] const QString& board_filter_name() const { return page_.board_filter_name; }
  [[nodiscard]] const QString& boards_view() const { return page_.boards_view; }
  [[nodiscard]] const QString& projects_view() const { return page_.projects_view; }
  [[nodiscard]] const QString& settings_display_name() const { return settings_.display_name; }
  [[nodiscard]] const QString& settings_first_name() const { return settings_.first_name; }
  [[nodiscard]] const QString& settings_last_name() const { return settings_.last_name; }
  [[nodiscard]] const QString& password_current() const { return settings_.password_current; }
  [[nodiscard]] const QString& password_new() const { return settings_.password_new; }
  [[nodiscard]] const QString& password_confirm() const { return settings_.password_confirm; }
  [[nodiscard]] bool profile_saving() const { return settings_.profile_saving; }
  [[nodiscard]] bool password_saving() const { return settings_.password_saving; }
  [[nodiscard]] bool profile_save_enabled() const { return settings_.profile_save_enabled; }
  [[nodiscard]] bool password_change_enabled() const { return settings_.password_change_enabled; }
  [[nodiscard]] const QString& profile_status() const { return settings_.profile_status; }
  [[nodiscard]] const QString& password_status() const { return settings_.password_status; }
  [[nodiscard]] bool account_menu_open() const { return menus_.account_open; }
  [[nodiscard]] bool board_menu_open() const { return menus_.board_open; }
  [[nodiscard]] const QString& board_menu_id() const { return menus_.board_id; }
  [[nodiscard]] const QString& board_menu_title() const { return menus_.board_title; }
  [[nodiscard]] QPointF board_menu_at() const { return menus_.board_at; }
  [[nodiscard]] bool board_menu_favorite() const { return menus_.board_favorite; }
  [[nodiscard]] bool project_menu_open() const { return menus_.project_open; }
  [[nodiscard]] const QString& project_menu_id() const { return menus_.project_id; }
  [[nodiscard]] const QString& project_menu_name() const { return menus_.project_name; }
  [[nodiscard]] QPointF project_menu_at() const { return menus_.project_at; }
  [[nodiscard]] bool project_menu_favorite() const { return menus_.project_favorite; }
  [[nodiscard]] bool share_open() const { return share_open_; }
  [[nodiscard]] const QVariantMap& share() const { return share_; }
  [[nodiscard]] const QVariantMap& task_cards() const { return task_cards_; }
  [[nodiscard]] bool embed_editor_open() const { return embed_.open; }
  [[nodiscard]] const QString& embed_editor_content() const { return embed_.content; }
  [[nodiscard]] const QString& embed_error() const { return embed_.error; }
  [[nodiscard]] int zoom_percent() const { return top_bar_.zoom_percent; }
  [[nodiscard]] const QVariantList& online_users() const { return top_bar_.online_users; }
  [[nodiscard]] bool remote_cursors_visible() const { return top_bar_.remote_cursors_visible; }
  [[nodiscard]] bool presence_open() const { return top_bar_.presence_open; }
  [[nodiscard]] bool support_open() const { return top_bar_.support_open; }
  [[nodiscard]] bool support_sending() const { return top_bar_.support_sending; }
  [[nodiscard]] const QString& support_message() const { return top_bar_.support_message; }
  [[nodiscard]] bool support_message_ok() const { return top_bar_.support_message_ok; }
  [[nodiscard]] bool board_loaded() const { return board_screen_.board_loaded; }
  [[nodiscard]] const QString& board_load_error() const { return board_screen_.load_error; }
  [[nodiscard]] const QString& board_title() const { return board_screen_.title; }
  [[nodiscard]] bool title_editing() const { return board_screen_.title_editing; }
  [[nodiscard]] const QString& title_draft() const { return board_screen_.title_draft; }
  [[nodiscard]] bool can_undo() const { return board_screen_.can_undo; }
  [[nodiscard]] bool can_redo() const { return board_screen_.can_redo; }
  [[nodiscard]] const QString& zoom_label() const { return board_screen_.zoom_label; }
  [[nodiscard]] bool zoom_menu_open() const { return board_screen_.zoom_menu_open; }
  [[nodiscard]] const QString& board_menu() const { return board_screen_.board_menu; }
  [[nodiscard]] bool timer_shown() const { return board_screen_.timer_shown; }
  [[nodiscard]] bool svg_emoji() const { return board_screen_.svg_emoji; }
  [[nodiscard]] const QString& svg_query() const { return board_screen_.svg_query; }
  [[nodiscard]] const QString& svg_status() const { return board_screen_.svg_status; }
  [[nodiscard]] const QVariantList& svg_cells() const { return board_screen_.svg_cells; }
  [[nodiscard]] QPointF progress_banner_at() const { return board_screen_.progress_banner_at; }
  [[nodiscard]] QPointF error_banner_at() const { return board_screen_.error_banner_at; }
  [[nodiscard]] bool picker_shown() const { return board_screen_.picker_shown; }
  [[nodiscard]] QPointF picker_at() const { return board_screen_.picker_at; }
  [[nodiscard]] bool remote_cursors_shown() const { return board_screen_.remote_cursors_shown; }
  [[nodiscard]] QAbstractListModel* remote_cursors() { return &remote_cursors_; }
  [[nodiscard]] const QString& current_tool() const { return board_screen_.current_tool; }
  [[nodiscard]] const QString& open_tool_popup() const { return board_screen_.open_tool_popup; }
  [[nodiscard]] const QVariantMap& tool_settings() const { return board_screen_.tool_settings; }
  [[nodiscard]] int upload_percent() const { return board_screen_.upload_percent; }
  [[nodiscard]] QString upload_text() const;
  [[nodiscard]] const QString& upload_error() const { return board_screen_.upload_error; }
  [[nodiscard]] const QVariantMap& color_picker() const { return board_screen_.color_picker; }
  [[nodiscard]] double title_box_width() const { return board_screen_.title_box_width; }
  [[nodiscard]] double tool_popup_offset() const { return board_screen_.tool_popup_offset; }
  [[nodiscard]] QAbstractListModel* sel_toolbar() { return &sel_toolbar_; }
  [[nodiscard]] bool sel_toolbar_visible() const { return selection_.visible; }
  [[nodiscard]] QPointF sel_toolbar_at() const { return selection_.at; }
  [[nodiscard]] double sel_toolbar_width() const { return selection_.width; }
  [[nodiscard]] const QString& sel_subpopup() const { return selection_.subpopup; }
  [[nodiscard]] QPointF sel_subpopup_at() const { return selection_.subpopup_at; }
  [[nodiscard]] const QVariant& sel_subpopup_body() const { return selection_.subpopup_body; }
  [[nodiscard]] const QVariantMap& sel_link_editor() const { return selection_.link_editor; }
  [[nodiscard]] bool sel_link_open() const { return selection_.link_open; }
  [[nodiscard]] QPointF sel_link_at() const { return selection_.link_at; }
  // The provider of "image://thumbs/", for the views' engine to own.
  [[nodiscard]] ThumbProvider* make_thumb_provider() const { return new ThumbProvider(thumbs_); }
  // The provider of "image://avatars/".
  [[nodiscard]] ThumbProvider* make_avatar_provider() const { return new ThumbProvider(avatars_); }
  // The provider of "image://svgthumbs/": the icon browser's previews, drawn once each.
  [[nodiscard]] ThumbProvider* make_svg_thumb_provider() const { return new ThumbProvider(svg_thumbs_); }

 Q_SIGNALS:
  void authChanged();
  void providersChanged();
  void activeTabChanged();
  void loginChanged();
  void boardsChanged();
  void hoveredTabChanged();
  void homeDialogsChanged();
  void shareOpenChanged();
  void shareChanged();
  void taskCardsChanged();
  void embedEditorChanged();
  void topBarChanged();
  void homeUserChanged();
  void homeSectionChanged();
  void homeSearchChanged();
  void homeMenusChanged();
  void homePageChanged();
  void settingsChanged();
  void boardScreenChanged();
  void selectionChanged();

 private:
  void publish_top_bar();
  void publish_board_screen(const varkel_shell::App& app);
  // The icon browser's cells, their previews drawn the first time they are shown.
  [[nodiscard]] QVariantList svg_cells(const varkel_shell::App& app);
  void refresh_home(const varkel_shell::App& app);
  void refresh_content(const varkel_shell::App& app);
  // Replaces the value and notifies when it moved.
  template <class T>
  void publish(T& held, T value, void (ShellState::*changed)());

  varkel_shell::AuthState auth_ = varkel_shell::AuthState::Checking;
  varkel_shell::Providers providers_;
  TabModel tabs_;
  int active_tab_ = 0;
  LoginView login_;
  BoardListModel boards_;
  bool boards_loaded_ = false;
  int hovered_tab_ = -1;
  bool board_loaded_ = false;
  std::shared_ptr<ThumbStore> svg_thumbs_ = std::make_shared<ThumbStore>();
  CursorModel remote_cursors_;
  std::shared_ptr<ThumbStore> thumbs_ = std::make_shared<ThumbStore>();
  HomeDialogsView dialogs_;
  bool share_open_ = false;
  QVariantMap share_;
  QVariantMap task_cards_;
  // What the task-card view was last made from: it is made again only when that moved, since a
  // project may keep hundreds of statuses and the state is refreshed on every tick.
  struct TaskCardsSource {
    varkel_shell::TaskCardPanels panels;
    varkel_shell::TaskCardUi card;
    std::size_t pictures = 0;
  };
  std::optional<TaskCardsSource> task_cards_source_;
  EmbedEditorView embed_;
  std::shared_ptr<ThumbStore> avatars_ = std::make_shared<ThumbStore>();
  // The parts the top bar is made of: the application's flags, and the board's.
  TopBarView app_top_bar_;
  BoardTopBar board_top_bar_;
  TopBarView top_bar_;
  std::size_t notifications_ = 0;
  HomeUserView user_;
  // The user's round picture as last published, and how many pictures came before it: each
  // one gets an image URL of its own, so that no view keeps showing an earlier one.
  std::optional<varkel_shell::Image> user_picture_;
  std::size_t user_pictures_ = 0;
  QString home_section_;
  QString home_search_;
  HomeMenusView menus_;
  HomeContentInputs content_inputs_;
  HomeBoardsModel dashboard_recent_;
  HomeBoardsModel dashboard_starred_;
  HomeProjectsModel dashboard_projects_;
  HomeBoardsModel section_boards_;
  HomeProjectsModel section_projects_;
  HomeBoardsModel project_page_boards_;
  HomePageView page_;
  SettingsView settings_;
  BoardScreenView board_screen_;
  ToolbarModel sel_toolbar_;
  SelectionToolbarView selection_;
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
