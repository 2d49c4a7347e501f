/*
 * Presents the shell's toolbar to the views as a Qt list model, and gathers what the selection's
 * toolbar needs into one plain value. New items are compared with the held ones, so that only real
 * changes reach the views. Each row offers its message as a name and a payload, which a view can
 * send back when the control is used. The selection view is built afresh from the application
 * state on each call and keeps nothing.
 */
#include <varkel_desktop_qt/toolbar_model.hpp>

#include <varkel_base/overloaded.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/subpopups.hpp>

#include "subpopup_view.hpp"

namespace varkel_desktop_qt {

namespace {

using varkel_shell::ToolbarControl;

QString control_name(ToolbarControl control) {
  switch (control) {
    case ToolbarControl::IconButton:
      return QStringLiteral("icon");
    case ToolbarControl::Swatch:
      return QStringLiteral("swatch");
    case ToolbarControl::Step:
      return QStringLiteral("step");
    case ToolbarControl::SizeInput:
      return QStringLiteral("size");
    case ToolbarControl::Font:
      return QStringLiteral("font");
    case ToolbarControl::Spinner:
      return QStringLiteral("spinner");
    case ToolbarControl::Separator:
      return QStringLiteral("separator");
    case ToolbarControl::TextButton:
      return QStringLiteral("text");
    case ToolbarControl::SortPick:
      return QStringLiteral("sort");
    case ToolbarControl::DirPick:
      return QStringLiteral("dir");
    case ToolbarControl::Merge:
      return QStringLiteral("merge");
    case ToolbarControl::PageLabel:
      return QStringLiteral("page");
  }
  // Reached only by a value outside the cases above, which then has an empty name.
  return {};
}

// The payload as the views hand it back to the shell; the toolbar's messages carry nothing, an
// option, a whole number, a flag or an element's id.
QVariant payload_of(const varkel_shell::Message& message) {
  // A payload type without a lambda of its own goes to the generic one and becomes an invalid
  // QVariant. A float, for example, is not squeezed into the int32 lambda, since an exact match
  // beats a conversion.
  return std::visit(varkel_base::Overloaded{
                        [](const varkel_shell::Option& option) { return QVariant(QString::fromUtf8(option.value)); },
                        [](const std::int32_t& value) { return QVariant(value); },
                        [](const bool& flag) { return QVariant(flag); },
                        [](const varkel_shell::SyncedId& id) { return QVariant(static_cast<qulonglong>(id.value)); },
                        [](const auto&) { return QVariant(); },
                    },
                    message.payload());
}

QPointF bar_point(varkel_shell::Vec2 at) { return {at.x, at.y}; }

}  // namespace

int ToolbarModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: Qt asks for the rows below an item by passing a valid parent, and the answer
  // must be none.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ToolbarModel::data(const QModelIndex& index, int role) const {
  // A stale or foreign index gets an empty value instead of reading past the end of the items.
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= items_.size()) return {};
  const auto& item = items_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ControlRole:
      return control_name(item.control);
    case WidthRole:
      return static_cast<double>(item.width);
    case IconRole:
      return item.icon ? QString::fromUtf8(varkel_shell::icon_name(*item.icon)) : QString();
    case TooltipRole:
      return QString::fromUtf8(item.tooltip);
    case ActiveRole:
      return item.active;
    case EnabledRole:
      return item.enabled;
    case LabelRole:
      return QString::fromStdString(item.label);
    case TagRole:
      // An item without a message, such as one that only shows something, has an empty tag and an
      // invalid payload.
      return item.message ? QString::fromUtf8(varkel_shell::name(item.message->tag())) : QString();
    case PayloadRole:
      return item.message ? payload_of(*item.message) : QVariant();
    default:
      return {};
  }
}

QHash<int, QByteArray> ToolbarModel::roleNames() const {
  // These names are the ones delegates bind to, so renaming one here breaks the views that read
  // it.
  return {{ControlRole, "control"}, {WidthRole, "nominalWidth"}, {IconRole, "iconName"},
          {TooltipRole, "tooltip"}, {ActiveRole, "active"},      {EnabledRole, "controlEnabled"},
          {LabelRole, "label"},     {TagRole, "tag"},            {PayloadRole, "payload"}};
}

// Returns whether anything changed. Items are matched by position: five items replaced by five
// with only the third different signal row 2 alone, while going from five to six resets the model.
bool ToolbarModel::assign(const std::vector<varkel_shell::ToolbarItem>& items) {
  if (items == items_) return false;
  // The same controls with another state (a menu opened, a colour chosen) change their rows in
  // place: the bar's controls are not made again.
  if (items.size() == items_.size()) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] == items_[i]) continue;
      items_[i] = items[i];
      const auto row = index(static_cast<int>(i));
      // No role list is given, which tells the views that every role of the row may have changed.
      Q_EMIT dataChanged(row, row);
    }
    return true;
  }
  // The items must be swapped between these two calls, because attached views drop what they know
  // of the rows at the first and read them again at the second.
  beginResetModel();
  items_ = items;
  endResetModel();
  // Only this path changes the number of rows, so the update in place sends no such signal.
  Q_EMIT countChanged();
  return true;
}

SelectionToolbarView selection_toolbar_view(const varkel_shell::App& app) {
  const auto& place = app.selection.bar.place;
  // Without a place for the bar there is nothing to show, and the default view is returned.
  if (!place) return {};
  SelectionToolbarView view;
  view.visible = true;
  view.at = bar_point(place->bar);
  view.width = place->width;
  // The sub-popup's key and position are filled in as soon as it has a place; its body follows
  // only if the shell can build one for that key.
  if (place->subpopup) {
    const std::string key = app.selection.menu.value_or("");
    view.subpopup = QString::fromStdString(key);
    view.subpopup_at = bar_point(*place->subpopup);
    const auto& board = app.screen.view;
    const auto body = varkel_shell::subpopups::subpopup_body(
        app, key, [&board](std::string_view font) { return board.font_is_loading(font); });
    if (body) view.subpopup_body = body_view(*body);
  }
  view.link_open = app.selection.bar.link_open;
  view.link_at = bar_point(place->link);
  // The editor's fields need a current selection as well as an open link box. Without one,
  // link_open stays set but the editor map is left empty.
  if (view.link_open && app.selection.current) {
    if (const auto editor = varkel_shell::subpopups::link_editor(*app.selection.current, app.selection.link_input)) {
      view.link_editor = QVariantMap{{"input", QString::fromStdString(editor->input)}, {"removable", editor->removable}};
    }
  }
  return view;
}

}  // namespace varkel_desktop_qt
