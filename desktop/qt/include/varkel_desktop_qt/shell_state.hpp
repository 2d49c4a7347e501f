#pragma once
// What the views read and how they speak: one ShellState whose groups of properties notify only
// when their values moved, and one Shell whose invokables send messages. No view changes state.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <varkel_client/realtime/messages.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/message.hpp>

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
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, HasThumbRole };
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

// The board previews as images the views ask for by board id ("image://thumbs/<id>"), and
// the online users' pictures by their URL's hexadecimal form ("image://avatars/<hex>"); the
// views' image loaders may ask from their own threads.
class ThumbStore {
 public:
  // Wraps the decoded pixels of a board not yet held; a board's preview never changes.
  void add(const std::string& board_id, const varkel_shell::Image& image);
  // Decodes a picture under its key; bytes that are no image are not kept.
  void add_encoded(const QString& key, const varkel_shell::Bytes& bytes);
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
  QVariantList project_options;
  friend bool operator==(const HomeDialogsView&, const HomeDialogsView&) = default;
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
  bool zoom_menu_open = false;
  bool presence_open = false;
  bool support_open = false;
  bool support_sending = false;
  QString support_message;
  friend bool operator==(const TopBarView&, const TopBarView&) = default;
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
  Q_PROPERTY(bool boardLoaded READ board_loaded NOTIFY boardLoadedChanged)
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
  // One {id, name} per loaded project.
  Q_PROPERTY(QVariantList projectOptions READ project_options NOTIFY homeDialogsChanged)
  Q_PROPERTY(bool shareOpen READ share_open NOTIFY shareOpenChanged)
  // The share dialog's fields: isOwner, link, snippet ("" without a code), search, results
  // ({id, username, email}), inviteRole and linkAccess (wire texts), linkCopied, embedOpen,
  // embedCopied, busy, and members ({userId, username, email, initial, role: "" for the owner,
  // else the wire text the pick list shows}).
  Q_PROPERTY(QVariantMap share READ share NOTIFY shareChanged)
  Q_PROPERTY(bool embedEditorOpen READ embed_editor_open NOTIFY embedEditorChanged)
  Q_PROPERTY(QString embedEditorContent READ embed_editor_content NOTIFY embedEditorChanged)
  Q_PROPERTY(QString embedError READ embed_error NOTIFY embedEditorChanged)
  Q_PROPERTY(int zoomPercent READ zoom_percent NOTIFY topBarChanged)
  Q_PROPERTY(QVariantList onlineUsers READ online_users NOTIFY topBarChanged)
  Q_PROPERTY(bool remoteCursorsVisible READ remote_cursors_visible NOTIFY topBarChanged)
  Q_PROPERTY(bool zoomMenuOpen READ zoom_menu_open NOTIFY topBarChanged)
  Q_PROPERTY(bool presenceOpen READ presence_open NOTIFY topBarChanged)
  Q_PROPERTY(bool supportOpen READ support_open NOTIFY topBarChanged)
  Q_PROPERTY(bool supportSending READ support_sending NOTIFY topBarChanged)
  Q_PROPERTY(QString supportMessage READ support_message NOTIFY topBarChanged)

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
  [[nodiscard]] bool board_loaded() const { return board_loaded_; }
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
  [[nodiscard]] const QVariantList& project_options() const { return dialogs_.project_options; }
  [[nodiscard]] bool share_open() const { return share_open_; }
  [[nodiscard]] const QVariantMap& share() const { return share_; }
  [[nodiscard]] bool embed_editor_open() const { return embed_.open; }
  [[nodiscard]] const QString& embed_editor_content() const { return embed_.content; }
  [[nodiscard]] const QString& embed_error() const { return embed_.error; }
  [[nodiscard]] int zoom_percent() const { return top_bar_.zoom_percent; }
  [[nodiscard]] const QVariantList& online_users() const { return top_bar_.online_users; }
  [[nodiscard]] bool remote_cursors_visible() const { return top_bar_.remote_cursors_visible; }
  [[nodiscard]] bool zoom_menu_open() const { return top_bar_.zoom_menu_open; }
  [[nodiscard]] bool presence_open() const { return top_bar_.presence_open; }
  [[nodiscard]] bool support_open() const { return top_bar_.support_open; }
  [[nodiscard]] bool support_sending() const { return top_bar_.support_sending; }
  [[nodiscard]] const QString& support_message() const { return top_bar_.support_message; }
  // The provider of "image://thumbs/", for the views' engine to own.
  [[nodiscard]] ThumbProvider* make_thumb_provider() const { return new ThumbProvider(thumbs_); }
  // The provider of "image://avatars/".
  [[nodiscard]] ThumbProvider* make_avatar_provider() const { return new ThumbProvider(avatars_); }

 Q_SIGNALS:
  void authChanged();
  void providersChanged();
  void activeTabChanged();
  void loginChanged();
  void boardsChanged();
  void hoveredTabChanged();
  void boardLoadedChanged();
  void homeDialogsChanged();
  void shareOpenChanged();
  void shareChanged();
  void embedEditorChanged();
  void topBarChanged();

 private:
  void publish_top_bar();

  varkel_shell::AuthState auth_ = varkel_shell::AuthState::Checking;
  varkel_shell::Providers providers_;
  TabModel tabs_;
  int active_tab_ = 0;
  LoginView login_;
  BoardListModel boards_;
  bool boards_loaded_ = false;
  int hovered_tab_ = -1;
  bool board_loaded_ = false;
  std::shared_ptr<ThumbStore> thumbs_ = std::make_shared<ThumbStore>();
  HomeDialogsView dialogs_;
  bool share_open_ = false;
  QVariantMap share_;
  EmbedEditorView embed_;
  std::shared_ptr<ThumbStore> avatars_ = std::make_shared<ThumbStore>();
  // The parts the top bar is made of: the application's flags, and the board's.
  TopBarView app_top_bar_;
  BoardTopBar board_top_bar_;
  TopBarView top_bar_;
  std::size_t notifications_ = 0;
};

class Shell final : public QObject {
  Q_OBJECT

 public:
  explicit Shell(std::function<void(varkel_shell::Message)> post, QObject* parent = nullptr)
      : QObject(parent), post_(std::move(post)) {}

  Q_INVOKABLE void openBoard(const QString& id, const QString& title);
  Q_INVOKABLE void createProjectOpen();
  Q_INVOKABLE void createProjectClose();
  Q_INVOKABLE void createProjectName(const QString& text);
  Q_INVOKABLE void createProjectSubmit();
  Q_INVOKABLE void createOpen();
  Q_INVOKABLE void createClose();
  Q_INVOKABLE void createName(const QString& text);
  Q_INVOKABLE void createProjectSel(const QString& id, const QString& name);
  Q_INVOKABLE void createSubmit();
  Q_INVOKABLE void importOpen();
  Q_INVOKABLE void importClose();
  Q_INVOKABLE void importProjectSel(const QString& id, const QString& name);
  Q_INVOKABLE void importPick();
  Q_INVOKABLE void importSubmit();
  // Any message of the catalogue by its name, the payload as the tag carries it; one that cannot
  // be made is not sent, and logged once for its tag.
  Q_INVOKABLE void send(const QString& tag, const QVariant& payload = {});

 private:
  std::function<void(varkel_shell::Message)> post_;
  QSet<QString> refused_;
};

}  // namespace varkel_desktop_qt
