#include <varkel_desktop_qt/kit.hpp>

#include <varkel_shell/board_screen.hpp>
#include <varkel_shell/kit.hpp>
#include <varkel_shell/text.hpp>
#include <varkel_shell/tool_popups.hpp>

namespace varkel_desktop_qt {
namespace {

QString from(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

template <class List, class Row>
QVariantList rows_of(const List& list, Row row) {
  QVariantList out;
  for (const auto& entry : list) out.push_back(row(entry));
  return out;
}

QVariant listed(std::string_view text) { return from(text); }

}  // namespace

QColor Kit::colorFromHex(const QString& text) const {
  const auto colour = varkel_shell::kit::color_from_hex(text.toStdString());
  return QColor::fromRgbF(colour.r, colour.g, colour.b, colour.a);
}

QString Kit::tbTip(const QString& icon) const {
  const auto known = varkel_shell::icon_named(icon.toStdString());
  return known ? from(varkel_shell::kit::tb_tip(*known)) : QString();
}

QString Kit::fontLabel(const QString& id) const { return from(varkel_shell::kit::font_label(id.toStdString())); }

QString Kit::lower(const QString& text) const { return QString::fromStdString(varkel_shell::text::lower(text.toStdString())); }

QString Kit::upper(const QString& text) const { return QString::fromStdString(varkel_shell::text::upper(text.toStdString())); }

QVariantMap Kit::toolChoices() const {
  namespace popups = varkel_shell::tool_popups;
  return QVariantMap{
      {"ink", rows_of(popups::kInkPalette, listed)},
      {"highlighter", rows_of(popups::kHighlighterPalette, listed)},
      {"sticker", rows_of(popups::kStickerPalette, listed)},
      {"selectModes", rows_of(popups::kSelectModes, listed)},
      {"shapes", rows_of(popups::kShapeKinds, listed)},
      {"lines", rows_of(popups::kLineKinds,
                        [](const popups::LineKind& line) {
                          return QVariantMap{{"glyph", from(line.glyph)}, {"kind", from(line.kind)}, {"arrow", line.arrow}};
                        })},
      {"frames", rows_of(popups::kFramePresets,
                         [](const popups::FramePreset& frame) {
                           return QVariantMap{{"id", from(frame.id)},
                                              {"label", from(frame.label)},
                                              {"width", frame.preview_width},
                                              {"height", frame.preview_height}};
                         })},
      {"animations", rows_of(popups::kAnimations,
                             [](const popups::Animation& animation) {
                               return QVariantMap{{"emoji", from(animation.emoji)},
                                                  {"name", from(animation.name)},
                                                  {"file", from(animation.file)}};
                             })},
      {"media", rows_of(popups::kMediaEntries,
                        [](const popups::MediaEntry& media) {
                          return QVariantMap{{"label", from(media.label)}, {"kind", from(media.kind)}};
                        })},
      {"reactions", rows_of(popups::kReactions, listed)},
  };
}

QVariantMap Kit::boardTools() const {
  namespace screen = varkel_shell::board_screen;
  const auto choice = [](const screen::ToolChoice& tool) {
    return QVariantMap{{"id", from(tool.id)}, {"label", from(tool.label)}};
  };
  return QVariantMap{{"toolBar", rows_of(screen::kToolBar,
                                         [](const screen::ToolEntry& entry) {
                                           return QVariantMap{{"id", from(entry.id)},
                                                              {"tip", from(screen::tooltip(entry.id))},
                                                              {"divider", entry.divider_after}};
                                         })},
                     {"draw", rows_of(screen::kDrawTools, choice)},
                     {"cards", rows_of(screen::kCardTools, choice)}};
}

bool Kit::toolBarActive(const QString& entry, const QString& currentTool) const {
  return varkel_shell::board_screen::tool_bar_active(entry.toStdString(), currentTool.toStdString());
}

QVariantMap Kit::cursorBadge(double textWidth) const {
  const auto badge = varkel_shell::board_screen::cursor_badge(static_cast<float>(textWidth));
  return QVariantMap{{"width", badge.width}, {"radius", badge.radius}};
}

}  // namespace varkel_desktop_qt
