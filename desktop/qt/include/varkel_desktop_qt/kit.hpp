#pragma once
// The views' shared helpers as the QML singleton Kit: colours from their texts, tool-bar
// tooltips by icon name, font display names, case mapping, the tool popups' choices and the
// board screen's tool tables and cursor badges.
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace varkel_desktop_qt {

class Kit final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE [[nodiscard]] QColor colorFromHex(const QString& text) const;
  // Empty for a name that is no icon, or an icon without a tooltip.
  Q_INVOKABLE [[nodiscard]] QString tbTip(const QString& icon) const;
  Q_INVOKABLE [[nodiscard]] QString fontLabel(const QString& id) const;
  Q_INVOKABLE [[nodiscard]] QString lower(const QString& text) const;
  Q_INVOKABLE [[nodiscard]] QString upper(const QString& text) const;
  // The tool popups' choices: ink, highlighter and sticker palettes (colour texts), selectModes,
  // shapes, lines ({glyph, kind, arrow}), frames ({id, label, width, height}), animations
  // ({emoji, name, file}), media ({label, kind}: an empty kind opens the embed editor) and
  // reactions, each in display order.
  Q_INVOKABLE [[nodiscard]] QVariantMap toolChoices() const;
  // The board screen's tool bar ({id, tip, divider}), and the "draw" and "cards" popups' tools
  // ({id, label}), each in display order.
  Q_INVOKABLE [[nodiscard]] QVariantMap boardTools() const;
  // Whether the tool bar's entry is lit for the current tool (its group's tools light it too).
  Q_INVOKABLE [[nodiscard]] bool toolBarActive(const QString& entry, const QString& currentTool) const;
  // A cursor's name badge for the name's text width: {width, radius}.
  Q_INVOKABLE [[nodiscard]] QVariantMap cursorBadge(double textWidth) const;
};

}  // namespace varkel_desktop_qt
