#include <varkel_desktop_qt/list_models.hpp>

#include <QColor>

#include <varkel_shell/board_screen.hpp>

namespace varkel_desktop_qt {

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
  if (role == HasThumbRole) return with_thumb_.contains(board.id);
  if (role == CreatedAtRole) return QString::fromStdString(board.created_at);
  if (role == FavoriteRole) return board.is_favorite;
  return {};
}

QHash<int, QByteArray> BoardListModel::roleNames() const {
  return {{IdRole, "boardId"},
          {TitleRole, "title"},
          {HasThumbRole, "hasThumb"},
          {CreatedAtRole, "createdAt"},
          {FavoriteRole, "favorite"}};
}

bool BoardListModel::assign(const varkel_shell::HomeBoards& boards, std::set<std::string> with_thumb) {
  if (boards == boards_ && with_thumb == with_thumb_) return false;
  beginResetModel();
  boards_ = boards;
  with_thumb_ = std::move(with_thumb);
  endResetModel();
  return true;
}

int HomeBoardsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HomeBoardsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole:
      return QString::fromStdString(row.id);
    case TitleRole:
      return QString::fromStdString(row.title);
    case StarRole:
      return row.favorite;
    case CreatedRole:
      return QString::fromStdString(row.created_label);
    case ProjectRole:
      return QString::fromStdString(row.project_label);
    case OwnerRole:
      return QString::fromStdString(row.owner);
    case PreviewRole:
      return row.has_preview ? QStringLiteral("image://thumbs/") + QString::fromStdString(row.id) : QString();
    default:
      return {};
  }
}

QHash<int, QByteArray> HomeBoardsModel::roleNames() const {
  return {{IdRole, "boardId"},       {TitleRole, "title"}, {StarRole, "star"},      {CreatedRole, "createdLabel"},
          {ProjectRole, "projectLabel"}, {OwnerRole, "owner"}, {PreviewRole, "preview"}};
}

bool HomeBoardsModel::assign(std::vector<varkel_shell::home_content::BoardRow> rows) {
  if (rows == rows_) return false;
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  Q_EMIT countChanged();
  return true;
}

int HomeProjectsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HomeProjectsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole:
      return QString::fromStdString(row.id);
    case NameRole:
      return QString::fromStdString(row.name);
    case StarRole:
      return row.favorite;
    case CreatedRole:
      return QString::fromStdString(row.created_label);
    default:
      return {};
  }
}

QHash<int, QByteArray> HomeProjectsModel::roleNames() const {
  return {{IdRole, "projectId"}, {NameRole, "name"}, {StarRole, "star"}, {CreatedRole, "createdLabel"}};
}

bool HomeProjectsModel::assign(std::vector<varkel_shell::home_content::ProjectRow> rows) {
  if (rows == rows_) return false;
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  Q_EMIT countChanged();
  return true;
}

int CursorModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cursors_.size());
}

QVariant CursorModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= cursors_.size()) return {};
  const auto& cursor = cursors_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case NameRole:
      return QString::fromStdString(varkel_shell::board_screen::badge_name(cursor.name));
    case TipXRole:
      return cursor.tip.x;
    case TipYRole:
      return cursor.tip.y;
    case ColorRole:
      return QColor(cursor.rgb[0], cursor.rgb[1], cursor.rgb[2]);
    default:
      return {};
  }
}

QHash<int, QByteArray> CursorModel::roleNames() const {
  return {{NameRole, "name"}, {TipXRole, "tipX"}, {TipYRole, "tipY"}, {ColorRole, "color"}};
}

bool CursorModel::assign(std::vector<varkel_shell::RemoteCursor> cursors) {
  if (cursors == cursors_) return false;
  if (cursors.size() != cursors_.size()) {
    beginResetModel();
    cursors_ = std::move(cursors);
    endResetModel();
    return true;
  }
  for (std::size_t row = 0; row < cursors.size(); ++row) {
    if (cursors[row] == cursors_[row]) continue;
    cursors_[row] = std::move(cursors[row]);
    const auto at = index(static_cast<int>(row));
    Q_EMIT dataChanged(at, at);
  }
  return true;
}

}  // namespace varkel_desktop_qt
