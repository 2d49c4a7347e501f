#pragma once
// The selection toolbar as the views read it: its controls as a list model, replaced only when
// they differ, and where the bar and what opens below it stand.
#include <vector>

#include <QAbstractListModel>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <varkel_shell/app.hpp>
#include <varkel_shell/toolbar.hpp>

namespace varkel_desktop_qt {

// One row per control: its kind ("icon", "swatch", "step", "size", "font", "spinner",
// "separator", "text", "sort", "dir", "merge", "page"), nominal width, icon name, tip, active
// and enabled flags, label, and the message it sends as a tag name and payload ("" and
// undefined when it sends none).
class ToolbarModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    ControlRole = Qt::UserRole + 1,
    WidthRole,
    IconRole,
    TooltipRole,
    ActiveRole,
    EnabledRole,
    LabelRole,
    TagRole,
    PayloadRole,
  };
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  // True when the controls differed.
  bool assign(const std::vector<varkel_shell::ToolbarItem>& items);
  [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<varkel_shell::ToolbarItem> items_;
};

// Where the bar stands over the board, in logical pixels; the open sub-popup's key and corner
// (an empty key while none shows) and the link editor row's.
struct SelectionToolbarView {
  bool visible = false;
  QPointF at;
  double width = 0.0;
  QString subpopup;
  QPointF subpopup_at;
  // The open sub-popup's body (Kit.subpopupBody's form), null while none shows.
  QVariant subpopup_body;
  bool link_open = false;
  QPointF link_at;
  friend bool operator==(const SelectionToolbarView&, const SelectionToolbarView&) = default;
};

[[nodiscard]] SelectionToolbarView selection_toolbar_view(const varkel_shell::App& app);

}  // namespace varkel_desktop_qt
