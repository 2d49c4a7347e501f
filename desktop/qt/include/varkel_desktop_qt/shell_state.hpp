#pragma once
// What the views read and how they speak: one ShellState whose groups of properties notify only
// when their values moved, and one Shell whose invokables send messages. No view changes state.
#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QObject>
#include <QString>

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

class ShellState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool signedIn READ signed_in NOTIFY authChanged)
  Q_PROPERTY(bool googleLoginEnabled READ google NOTIFY providersChanged)
  Q_PROPERTY(bool yandexLoginEnabled READ yandex NOTIFY providersChanged)
  Q_PROPERTY(bool vkLoginEnabled READ vk NOTIFY providersChanged)
  Q_PROPERTY(QAbstractListModel* tabs READ tabs CONSTANT)
  Q_PROPERTY(int activeTab READ active_tab NOTIFY activeTabChanged)

 public:
  using QObject::QObject;

  // Brings the properties up to the state; only groups that moved notify.
  void refresh(const varkel_shell::App& app);
  // How many notifications the views have been sent.
  [[nodiscard]] std::size_t notifications() const { return notifications_; }

  [[nodiscard]] bool signed_in() const { return auth_ == varkel_shell::AuthState::SignedIn; }
  [[nodiscard]] bool google() const { return providers_.google; }
  [[nodiscard]] bool yandex() const { return providers_.yandex; }
  [[nodiscard]] bool vk() const { return providers_.vk; }
  [[nodiscard]] QAbstractListModel* tabs() { return &tabs_; }
  [[nodiscard]] int active_tab() const { return active_tab_; }

 Q_SIGNALS:
  void authChanged();
  void providersChanged();
  void activeTabChanged();

 private:
  varkel_shell::AuthState auth_ = varkel_shell::AuthState::Checking;
  varkel_shell::Providers providers_;
  TabModel tabs_;
  int active_tab_ = 0;
  std::size_t notifications_ = 0;
};

class Shell final : public QObject {
  Q_OBJECT

 public:
  explicit Shell(std::function<void(varkel_shell::Message)> post, QObject* parent = nullptr)
      : QObject(parent), post_(std::move(post)) {}

  Q_INVOKABLE void selectTab(int index);
  Q_INVOKABLE void loginGoogle();
  Q_INVOKABLE void loginShowEmail();
  // "yandex" or "vk"; anything else is ignored.
  Q_INVOKABLE void loginProvider(const QString& provider);

 private:
  std::function<void(varkel_shell::Message)> post_;
};

}  // namespace varkel_desktop_qt
