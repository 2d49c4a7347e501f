#pragma once
// What the board screen's panels show, as the views read it: the active board's countdown
// overlay under "timer" (empty while hidden); the people on the board as the presence panel and
// its dropdown show them under "presence"; the summon menu's state and the users its search
// finds under "summon"; the objects list's place under "objects" while it is open, and its
// first rows in "objectRows"; the settings menu's choices under "settings"; the support and
// export banners under "banners"; the support form while it is open under "support". Refreshed
// after every run of messages, as the time left changes with the clock.
#include <vector>

#include <QAbstractListModel>
#include <QObject>
#include <QVariantMap>

#include <varkel_shell/app.hpp>
#include <varkel_shell/board_panels.hpp>

namespace varkel_desktop_qt {

// The objects list's rows: the view reads only those in sight. Rows are replaced whole, and
// only when they differ.
class ObjectRowsModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { LabelRole = Qt::UserRole + 1, IconRole, ObjectIdRole };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  void assign(std::vector<varkel_shell::ObjectRow> rows);
  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<varkel_shell::ObjectRow> rows_;
};

class BoardPanelsState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap timer READ timer NOTIFY timerChanged)
  Q_PROPERTY(QVariantMap presence READ presence NOTIFY peopleChanged)
  Q_PROPERTY(QVariantMap summon READ summon NOTIFY peopleChanged)
  Q_PROPERTY(QVariantMap objects READ objects NOTIFY objectsChanged)
  Q_PROPERTY(QAbstractListModel* objectRows READ object_rows CONSTANT)
  Q_PROPERTY(QVariantMap settings READ settings NOTIFY settingsChanged)
  Q_PROPERTY(QVariantMap banners READ banners NOTIFY bannersChanged)
  Q_PROPERTY(QVariantMap support READ support NOTIFY supportChanged)

 public:
  using QObject::QObject;

  void refresh(const varkel_shell::App& app, double now_ms);
  [[nodiscard]] const QVariantMap& timer() const { return timer_; }
  [[nodiscard]] const QVariantMap& presence() const { return presence_; }
  [[nodiscard]] const QVariantMap& summon() const { return summon_; }
  [[nodiscard]] const QVariantMap& objects() const { return objects_; }
  [[nodiscard]] ObjectRowsModel* object_rows() { return &object_rows_; }
  [[nodiscard]] const QVariantMap& settings() const { return settings_; }
  [[nodiscard]] const QVariantMap& banners() const { return banners_; }
  [[nodiscard]] const QVariantMap& support() const { return support_; }

 Q_SIGNALS:
  void timerChanged();
  void peopleChanged();
  void objectsChanged();
  void settingsChanged();
  void bannersChanged();
  void supportChanged();

 private:
  QVariantMap timer_;
  QVariantMap presence_;
  QVariantMap summon_;
  QVariantMap objects_;
  ObjectRowsModel object_rows_;
  QVariantMap settings_;
  QVariantMap banners_;
  QVariantMap support_;
};

}  // namespace varkel_desktop_qt
