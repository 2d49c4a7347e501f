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
  X(__VA_ARGS__, bool, visible, false, selToolbarVisible, sel_toolbar_visible) \
  X(__VA_ARGS__, QPointF, at, {}, selToolbarAt, sel_toolbar_at) \
  X(__VA_ARGS__, double, width, 0.0, selToolbarWidth, sel_toolbar_width) \
  X(__VA_ARGS__, QString, subpopup, {}, selSubpopup, sel_subpopup) \
  X(__VA_ARGS__, QPointF, subpopup_at, {}, selSubpopupAt, sel_subpopup_at) \
  /* The open sub-popup's body (null when the selection does not fit its key) and the link */ \
  /* editor row's {input, removable}. */ \
  X(__VA_ARGS__, QVariant, subpopup_body, {}, selSubpopupBody, sel_subpopup_body) \
  X(__VA_ARGS__, bool, link_open, false, selLinkOpen, sel_link_open) \
  X(__VA_ARGS__, QPointF, link_at, {}, selLinkAt, sel_link_at) \
  X(__VA_ARGS__, QVariantMap, link_editor, {}, selLinkEditor, sel_link_editor)
struct SelectionToolbarView {
  VARKEL_SELECTION_TOOLBAR_VIEW(VARKEL_VIEW_FIELD, _)
  friend bool operator==(const SelectionToolbarView&, const SelectionToolbarView&) = default;
};

[[nodiscard]] SelectionToolbarView selection_toolbar_view(const varkel_shell::App& app);

}  // namespace varkel_desktop_qt
