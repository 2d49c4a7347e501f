#include <varkel_desktop_qt/shell_state.hpp>

#include <varkel_base/log.hpp>
#include <varkel_desktop_qt/view_message.hpp>

namespace varkel_desktop_qt {

using varkel_shell::Message;
using varkel_shell::Tag;

int TabModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(tabs_.size());
}

QVariant TabModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= tabs_.size()) return {};
  const auto& tab = tabs_[static_cast<std::size_t>(index.row())];
  if (role == TitleRole) return QString::fromStdString(tab.title);
  if (role == IsHomeRole) return !tab.board_id.has_value();
  return {};
}

QHash<int, QByteArray> TabModel::roleNames() const { return {{TitleRole, "title"}, {IsHomeRole, "isHome"}}; }

bool TabModel::assign(const std::vector<varkel_shell::Tab>& tabs) {
  if (tabs == tabs_) return false;
  beginResetModel();
  tabs_ = tabs;
  endResetModel();
  return true;
}

int BoardListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(boards_.size());
}

QVariant BoardListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= boards_.size()) return {};
  const auto& board = boards_[static_cast<std::size_t>(index.row())];
  if (role == IdRole) return QString::fromStdString(board.id);
  if (role == TitleRole) return QString::fromStdString(board.title);
  return {};
}

QHash<int, QByteArray> BoardListModel::roleNames() const { return {{IdRole, "boardId"}, {TitleRole, "title"}}; }

bool BoardListModel::assign(const varkel_shell::HomeBoards& boards) {
  if (boards == boards_) return false;
  beginResetModel();
  boards_ = boards;
  endResetModel();
  return true;
}

void ShellState::refresh(const varkel_shell::App& app) {
  if (app.auth != auth_) {
    auth_ = app.auth;
    ++notifications_;
    Q_EMIT authChanged();
  }
  const varkel_shell::Providers providers{app.google_login_enabled, app.yandex_login_enabled, app.vk_login_enabled};
  if (providers != providers_) {
    providers_ = providers;
    ++notifications_;
    Q_EMIT providersChanged();
  }
  if (tabs_.assign(app.tabs)) ++notifications_;
  if (static_cast<int>(app.active_tab) != active_tab_) {
    active_tab_ = static_cast<int>(app.active_tab);
    ++notifications_;
    Q_EMIT activeTabChanged();
  }
  LoginView login{app.auth == varkel_shell::AuthState::Checking,
                  app.auth_retry_ms.has_value(),
                  app.login_email_form,
                  app.login_busy,
                  QString::fromStdString(app.login_email_input),
                  QString::fromStdString(app.login_password_input),
                  QString::fromStdString(app.login_error.value_or(""))};
  if (login != login_) {
    login_ = std::move(login);
    ++notifications_;
    Q_EMIT loginChanged();
  }
  if (boards_.assign(app.home_boards.value_or(varkel_shell::HomeBoards{}))) ++notifications_;
  if (app.home_boards.has_value() != boards_loaded_) {
    boards_loaded_ = app.home_boards.has_value();
    ++notifications_;
    Q_EMIT boardsChanged();
  }
  const int hovered = app.hovered_tab ? static_cast<int>(*app.hovered_tab) : -1;
  if (hovered != hovered_tab_) {
    hovered_tab_ = hovered;
    ++notifications_;
    Q_EMIT hoveredTabChanged();
  }
}

void ShellState::set_board_loaded(bool loaded) {
  if (loaded == board_loaded_) return;
  board_loaded_ = loaded;
  ++notifications_;
  Q_EMIT boardLoadedChanged();
}

void Shell::selectTab(int index) {
  if (index >= 0) post_(Message::make<Tag::SelectTab>(static_cast<std::size_t>(index)));
}

void Shell::closeTab(int index) {
  if (index >= 0) post_(Message::make<Tag::CloseTab>(static_cast<std::size_t>(index)));
}

void Shell::tabHover(int index) {
  post_(Message::make<Tag::TabHover>(index >= 0 ? std::optional(static_cast<std::size_t>(index)) : std::nullopt));
}

void Shell::loginHideEmail() { post_(Message::make<Tag::LoginHideEmail>()); }

void Shell::loginEmailInput(const QString& text) {
  post_(Message::make<Tag::LoginEmailInput>(varkel_shell::Text{text.toStdString()}));
}

void Shell::loginPwInput(const QString& text) {
  post_(Message::make<Tag::LoginPwInput>(varkel_shell::Text{text.toStdString()}));
}

void Shell::loginSubmit() { post_(Message::make<Tag::LoginSubmit>()); }

void Shell::openBoard(const QString& id, const QString& title) {
  post_(Message::make<Tag::OpenBoard>(varkel_shell::BoardRef{id.toStdString(), title.toStdString()}));
}

void Shell::loginGoogle() { post_(Message::make<Tag::LoginGoogle>()); }

void Shell::loginShowEmail() { post_(Message::make<Tag::LoginShowEmail>()); }

void Shell::loginProvider(const QString& provider) {
  if (provider == QStringLiteral("yandex")) post_(Message::make<Tag::LoginProvider>(varkel_shell::OAuthProvider::Yandex));
  if (provider == QStringLiteral("vk")) post_(Message::make<Tag::LoginProvider>(varkel_shell::OAuthProvider::Vk));
}

void Shell::send(const QString& tag, const QVariant& payload) {
  auto message = view_message(tag, payload);
  if (message) {
    post_(std::move(*message));
    return;
  }
  if (refused_.contains(tag)) return;
  refused_.insert(tag);
  varkel_base::log::logger("varkel::desktop")
      ->warn("a view's message {} was not sent: {}", tag.toStdString(), describe(message.error()));
}

}  // namespace varkel_desktop_qt
