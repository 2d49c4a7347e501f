#pragma once
// A list the views read by role names, over rows of one record. The row record is written as
// the list of its fields, each with its initial value and the role the views read it by:
// X(..., type, field, initial, role). The record and the list's roles are both made from that
// list, so a role is named once:
//   #define TAB_ROW(X, ...) X(__VA_ARGS__, QString, title, {}, title) ...
//   VARKEL_LIST_ROW(TabRow, TabModel, TAB_ROW);
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>

#define VARKEL_ROW_FIELD(unused, type, field, initial, role) type field = initial;
#define VARKEL_ROW_ROLE(Row, type, field, initial, role) \
  ::varkel_desktop_qt::ListRole<Row>{#role, [](const Row& row) { return QVariant::fromValue(row.field); }},
// The row record of a field list, compared field by field, with its roles in the fields' order,
// and the list model over it.
#define VARKEL_LIST_ROW(Row, Model, FIELDS)                                           \
  struct Row {                                                                        \
    FIELDS(VARKEL_ROW_FIELD, _)                                                       \
    friend bool operator==(const Row&, const Row&) = default;                         \
    static constexpr auto roles() { return std::array{FIELDS(VARKEL_ROW_ROLE, Row)}; } \
  };                                                                                  \
  using Model = ::varkel_desktop_qt::ListModel<Row>

namespace varkel_desktop_qt {

template <class Row>
struct ListRole {
  const char* name;
  QVariant (*value)(const Row&);
};

// What every list has whatever its rows: how many there are, for the views to bind to.
class ListModelBase : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  using QAbstractListModel::QAbstractListModel;
  [[nodiscard]] int count() const { return rowCount(); }

 Q_SIGNALS:
  void countChanged();
};

// The roles are numbered from Qt::UserRole + 1 in the order of the row's fields.
template <class Row>
class ListModel final : public ListModelBase {
 public:
  using ListModelBase::ListModelBase;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
    if (role <= Qt::UserRole || static_cast<std::size_t>(role - Qt::UserRole) > kRoles.size()) return {};
    return kRoles[static_cast<std::size_t>(role - Qt::UserRole - 1)].value(rows_[static_cast<std::size_t>(index.row())]);
  }

  [[nodiscard]] QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    for (std::size_t at = 0; at < kRoles.size(); ++at) names.insert(Qt::UserRole + 1 + static_cast<int>(at), kRoles[at].name);
    return names;
  }

  // Replaces the rows whole. True when they differed.
  bool assign(std::vector<Row> rows) {
    if (rows == rows_) return false;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
    return true;
  }

  // Keeps each row in its place while only its values move, so that only the moved rows change;
  // a list of another length is replaced whole. True when the rows differed.
  bool assign_in_place(std::vector<Row> rows) {
    if (rows.size() != rows_.size()) return assign(std::move(rows));
    bool moved = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (rows[row] == rows_[row]) continue;
      rows_[row] = std::move(rows[row]);
      const auto at = index(static_cast<int>(row));
      Q_EMIT dataChanged(at, at);
      moved = true;
    }
    return moved;
  }

 private:
  static constexpr auto kRoles = Row::roles();
  std::vector<Row> rows_;
};

}  // namespace varkel_desktop_qt
