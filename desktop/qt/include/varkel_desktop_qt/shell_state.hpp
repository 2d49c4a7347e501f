#pragma once
// What the views read and how they speak: one ShellState whose groups of properties notify only
// when their values moved, and one Shell whose invokables send messages. No view changes state.
#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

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

// The home screen's boards, in the service's order.
class BoardListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  // True when the boards differed.
  bool assign(const varkel_shell::HomeBoards& boards);

 private:
  varkel_shell::HomeBoards boards_;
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

 public:
  using QObject::QObject;

  // Brings the properties up to the state; only groups that moved notify.
  void refresh(const varkel_shell::App& app);
  // Whether the active board has been built, as the board session says.
  void set_board_loaded(bool loaded);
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

 Q_SIGNALS:
  void authChanged();
  void providersChanged();
  void activeTabChanged();
  void loginChanged();
  void boardsChanged();
  void hoveredTabChanged();
  void boardLoadedChanged();

 private:
  varkel_shell::AuthState auth_ = varkel_shell::AuthState::Checking;
  varkel_shell::Providers providers_;
  TabModel tabs_;
  int active_tab_ = 0;
  LoginView login_;
  BoardListModel boards_;
  bool boards_loaded_ = false;
  int hovered_tab_ = -1;
  bool board_loaded_ = false;
  std::size_t notifications_ = 0;
};

class Shell final : public QObject {
  Q_OBJECT

 public:
  explicit Shell(std::function<void(varkel_shell::Message)> post, QObject* parent = nullptr)
      : QObject(parent), post_(std::move(post)) {}

  Q_INVOKABLE void selectTab(int index);
  Q_INVOKABLE void closeTab(int index);
  // -1 when the pointer left the tabs.
  Q_INVOKABLE void tabHover(int index);
  Q_INVOKABLE void loginHideEmail();
  Q_INVOKABLE void loginEmailInput(const QString& text);
  Q_INVOKABLE void loginPwInput(const QString& text);
  Q_INVOKABLE void loginSubmit();
  Q_INVOKABLE void openBoard(const QString& id, const QString& title);
  Q_INVOKABLE void loginGoogle();
  Q_INVOKABLE void loginShowEmail();
  // "yandex" or "vk"; anything else is ignored.
  Q_INVOKABLE void loginProvider(const QString& provider);
  // Any message of the catalogue by its name, the payload as the tag carries it; one that cannot
  // be made is not sent, and logged once for its tag.
  Q_INVOKABLE void send(const QString& tag, const QVariant& payload = {});

 private:
  std::function<void(varkel_shell::Message)> post_;
  QSet<QString> refused_;
};

}  // namespace varkel_desktop_qt
