#include <varkel_desktop_qt/kit.hpp>

#include <varkel_shell/kit.hpp>
#include <varkel_shell/text.hpp>

namespace varkel_desktop_qt {
namespace {

QString from(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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

}  // namespace varkel_desktop_qt
