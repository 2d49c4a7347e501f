#pragma once
// The lists the views read by role: the tabs, the home screen's boards and content lists, and
// other users' cursors.
#include <set>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include <varkel_shell/app.hpp>
#include <varkel_shell/home_content.hpp>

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

}  // namespace varkel_desktop_qt
