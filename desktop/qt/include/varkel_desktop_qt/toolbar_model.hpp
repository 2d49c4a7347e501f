#pragma once
// The selection toolbar as the views read it: its controls as a list model, replaced only when
// they differ, and where the bar and what opens below it stand.
#include <vector>

#include <QAbstractListModel>
#include <QPointF>
#include <QString>

#include <varkel_shell/app.hpp>
#include <varkel_shell/toolbar.hpp>
#include <varkel_desktop_qt/view_fields.hpp>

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
#define VARKEL_SELECTION_TOOLBAR_VIEW(X, ...) \
  X(__VA_ARGS__, bool, visible, false, visible, visible) \
  X(__VA_ARGS__, QPointF, at, {}, at, at) \
  X(__VA_ARGS__, double, width, 0.0, width, width) \
  X(__VA_ARGS__, QString, subpopup, {}, subpopup, subpopup) \
  X(__VA_ARGS__, QPointF, subpopup_at, {}, subpopupAt, subpopup_at) \
  /* The open sub-popup's body (null when the selection does not fit its key) and the link */ \
  /* editor row's {input, removable}. */ \
  X(__VA_ARGS__, QVariant, subpopup_body, {}, subpopupBody, subpopup_body) \
  X(__VA_ARGS__, bool, link_open, false, linkOpen, link_open) \
  X(__VA_ARGS__, QPointF, link_at, {}, linkAt, link_at) \
  X(__VA_ARGS__, QVariantMap, link_editor, {}, linkEditor, link_editor)
struct SelectionToolbarView {
  VARKEL_SELECTION_TOOLBAR_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const SelectionToolbarView&, const SelectionToolbarView&) = default;
};
// The bar's object: its view record's properties, and its controls, whose rows change in place
// beside the record.
class SelectionToolbarState final : public QObject {
  Q_OBJECT
  VARKEL_SELECTION_TOOLBAR_VIEW(VARKEL_VIEW_PROPERTY, view_, changed)
  Q_PROPERTY(QAbstractListModel* controls READ controls CONSTANT)
  VARKEL_VIEW_OBJECT(SelectionToolbarView)

 public:
  [[nodiscard]] ToolbarModel* controls() { return &controls_; }

 private:
  ToolbarModel controls_;
};

[[nodiscard]] SelectionToolbarView selection_toolbar_view(const varkel_shell::App& app);

}  // namespace varkel_desktop_qt
