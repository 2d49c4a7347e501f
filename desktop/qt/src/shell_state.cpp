#include <varkel_desktop_qt/shell_state.hpp>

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
}

void Shell::selectTab(int index) {
  if (index >= 0) post_(Message::make<Tag::SelectTab>(static_cast<std::size_t>(index)));
}

void Shell::loginGoogle() { post_(Message::make<Tag::LoginGoogle>()); }

void Shell::loginShowEmail() { post_(Message::make<Tag::LoginShowEmail>()); }

void Shell::loginProvider(const QString& provider) {
  if (provider == QStringLiteral("yandex")) post_(Message::make<Tag::LoginProvider>(varkel_shell::OAuthProvider::Yandex));
  if (provider == QStringLiteral("vk")) post_(Message::make<Tag::LoginProvider>(varkel_shell::OAuthProvider::Vk));
}

}  // namespace varkel_desktop_qt
