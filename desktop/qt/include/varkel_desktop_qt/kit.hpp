#pragma once
// The views' shared helpers as the QML singleton Kit: colours from their texts, tool-bar
// tooltips by icon name, font display names, case mapping, the tool popups' choices and the
// board screen's tool tables, cursor badges and floating panels' places.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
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
  // "#RRGGBB" of a hue in degrees, saturation and value in 0..1.
  Q_INVOKABLE [[nodiscard]] QString hsvToHex(float hue, float saturation, float value) const;
  // The colour section's swatches: paletteRows (rows of {color, selected}) and customRow.
  Q_INVOKABLE [[nodiscard]] QVariantMap colorSection(const QStringList& palette, const QString& current,
                                                     const QStringList& recent, const QStringList& custom) const;
  // The sub-popup body of a key for a selection record (the board's "selection" payload): {key,
  // title, padding, rows: [{tag, toggles: [{value, label, active}]}], sliders: [{label, value,
  // min, max, position, tag}], colors: {palette, current, tag} or null, itemTag, items: [{value,
  // label}], input}; null when the selection does not fit the key.
  Q_INVOKABLE [[nodiscard]] QVariant subpopupBody(const QVariant& selection, const QString& key, const QString& lhInput,
                                                  const QStringList& loadingFonts) const;
  // The link editor row of a selection record: {input, removable}, or null.
  Q_INVOKABLE [[nodiscard]] QVariant linkEditor(const QVariant& selection, const QString& input) const;
  // The board screen's tool bar ({id, tip, divider}), and the "draw" and "cards" popups' tools
  // ({id, label}), each in display order.
  Q_INVOKABLE [[nodiscard]] QVariantMap boardTools() const;
  // Whether the tool bar's entry is lit for the current tool (its group's tools light it too).
  Q_INVOKABLE [[nodiscard]] bool toolBarActive(const QString& entry, const QString& currentTool) const;
  // A cursor's name badge for the name's text width: {width, radius}.
  Q_INVOKABLE [[nodiscard]] QVariantMap cursorBadge(double textWidth) const;
  // Where a floating panel shows over a board of that size: its own place (`wanted`, with its
  // size) when it fits there whole and clear of the controls (rectangles), else the nearest such.
  Q_INVOKABLE [[nodiscard]] QPointF keepClear(const QRectF& wanted, const QSizeF& board,
                                              const QVariantList& controls) const;
};

}  // namespace varkel_desktop_qt
