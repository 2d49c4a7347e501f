/*
 * Gives Qt Quick views access to the shell library's tables and models. The methods convert Qt
 * arguments to standard types, call a shell function and pack the result into variant maps and
 * lists that script can read. The helpers at the top do the shared conversions, with rows_of
 * turning any sequence into a list. Methods that take a selection first pass it through
 * selection_of and return an invalid variant, undefined in script, when it cannot be read. The map
 * keys are plain strings that views look up by name, so the compiler will not catch a renamed one.
 */
#include <varkel_desktop_qt/kit.hpp>

#include <algorithm>

#include <QJSValue>
#include <QJsonDocument>
#include <QJsonValue>

#include <varkel_shell/board_screen.hpp>
#include <varkel_shell/colors.hpp>
#include <varkel_shell/kit.hpp>
#include <varkel_shell/subpopups.hpp>
#include <varkel_shell/text.hpp>
#include <varkel_shell/tool_popups.hpp>

#include "subpopup_view.hpp"

namespace varkel_desktop_qt {
namespace {

// Copies the bytes as UTF-8 with an explicit length, since a string_view need not end in a null
// character.
QString from(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

template <class List, class Row>
QVariantList rows_of(const List& list, Row row) {
  QVariantList out;
  // push_back adds one element even when the row is itself a list, whereas append would splice its
  // entries in. Two rows of five swatches therefore stay two entries and do not become ten.
  for (const auto& entry : list) out.push_back(row(entry));
  return out;
}

// Gives plain strings the same row shape as the lambdas, so string tables can go through rows_of
// as well.
QVariant listed(std::string_view text) { return from(text); }

std::vector<std::string> strings_of(const QStringList& list) {
  std::vector<std::string> out;
  for (const auto& text : list) out.push_back(text.toStdString());
  return out;
}

QVariantList swatches_of(const std::vector<varkel_shell::colors::Swatch>& swatches) {
  return rows_of(swatches, [](const varkel_shell::colors::Swatch& swatch) {
    return QVariantMap{{"color", QString::fromStdString(swatch.color)}, {"selected", swatch.selected}};
  });
}

// The selection as the board reported it; none for a record that is not one.
std::optional<varkel_shell::SelectionState> selection_of(const QVariant& record) {
  // A script object reaches C++ as a script value.
  const QVariant plain = record.canConvert<QJSValue>() ? record.value<QJSValue>().toVariant() : record;
  // JSON text is the bridge between Qt's variants and the shell's own JSON type. A value that is
  // neither a map nor a list makes a null document, whose text is empty.
  const auto text = QJsonDocument::fromVariant(plain).toJson(QJsonDocument::Compact).toStdString();
  const auto json = varkel_base::json::parse(text);
  if (!json) return std::nullopt;
  return varkel_shell::SelectionState::from_payload(&*json);
}

}  // namespace

// Flattens a popup body into nested maps. It sits outside the unnamed namespace, so other sources
// can call it too. Lists without entries stay empty lists, while absent colours become an invalid
// variant, so a view can test for that section directly.
QVariantMap body_view(const varkel_shell::subpopups::Body& body) {
  namespace subpopups = varkel_shell::subpopups;
  const auto text = [](const std::string& value) { return QString::fromStdString(value); };
  return QVariantMap{
      {"key", text(body.key)},
      {"title", text(body.title)},
      {"padding", body.padding},
      {"rows", rows_of(body.rows,
                       [&](const subpopups::ToggleRow& row) {
                         return QVariantMap{{"tag", text(row.tag)},
                                            {"toggles", rows_of(row.toggles, [&](const subpopups::Toggle& toggle) {
                                               return QVariantMap{{"value", text(toggle.value)},
                                                                  {"label", text(toggle.label)},
                                                                  {"active", toggle.active}};
                                             })}};
                       })},
      {"sliders", rows_of(body.sliders,
                          [&](const subpopups::Slider& slider) {
                            return QVariantMap{{"label", text(slider.label)}, {"value", slider.value},
                                               {"min", slider.min},           {"max", slider.max},
                                               {"position", slider.position}, {"tag", text(slider.tag)}};
                          })},
      {"colors", body.colors ? QVariant(QVariantMap{{"palette", rows_of(body.colors->palette, listed)},
                                                    {"current", text(body.colors->current)},
                                                    {"tag", text(body.colors->tag)}})
                             : QVariant()},
      {"itemTag", text(body.item_tag)},
      {"items", rows_of(body.items,
                        [&](const subpopups::MenuItem& item) {
                          return QVariantMap{{"value", text(item.value)}, {"label", text(item.label)}};
                        })},
      {"input", text(body.input)},
  };
}

QColor Kit::colorFromHex(const QString& text) const {
  const auto colour = varkel_shell::kit::color_from_hex(text.toStdString());
  return QColor::fromRgbF(colour.r, colour.g, colour.b, colour.a);
}

QString Kit::tbTip(const QString& icon) const {
  const auto known = varkel_shell::icon_named(icon.toStdString());
  // An unknown icon name gives an empty tip rather than an error.
  return known ? from(varkel_shell::kit::tb_tip(*known)) : QString();
}

// The temporary std::string lives until the end of the full expression, and from copies the text
// before that. Keeping a string_view result in a variable first could leave it pointing into a
// string already destroyed.
QString Kit::fontLabel(const QString& id) const { return from(varkel_shell::kit::font_label(id.toStdString())); }

QString Kit::lower(const QString& text) const { return QString::fromStdString(varkel_shell::text::lower(text.toStdString())); }

QString Kit::upper(const QString& text) const { return QString::fromStdString(varkel_shell::text::upper(text.toStdString())); }

// Builds the maps afresh from the shell's tables on each call, so a view that needs them often
// does better to keep the result. Tables of plain strings become lists of strings; the others
// become lists of maps.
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

QString Kit::hsvToHex(float hue, float saturation, float value) const {
  return QString::fromStdString(varkel_shell::colors::hsv_to_hex(hue, saturation, value));
}

QVariantMap Kit::colorSection(const QStringList& palette, const QString& current, const QStringList& recent,
                              const QStringList& custom) const {
  const auto entries = strings_of(palette);
  // The views borrow their characters from entries, which must therefore outlive the model call;
  // building them straight from a temporary list would leave them dangling.
  const std::vector<std::string_view> views(entries.begin(), entries.end());
  const auto section =
      varkel_shell::colors::color_section_model(views, current.toStdString(), strings_of(recent), strings_of(custom));
  // The palette comes back as a list of rows, each itself a list of swatches, while the custom
  // colours form a single flat row.
  return QVariantMap{{"paletteRows", rows_of(section.palette_rows, swatches_of)},
                     {"customRow", swatches_of(section.custom_row)}};
}

QVariant Kit::subpopupBody(const QVariant& selection, const QString& key, const QString& lhInput,
                           const QStringList& loadingFonts) const {
  const auto state = selection_of(selection);
  if (!state) return {};
  const auto loading = strings_of(loadingFonts);
  // The lambda holds loading by reference, so inputs may be used only while this call runs. The
  // search is linear and matches font ids exactly, including case.
  const varkel_shell::subpopups::Inputs inputs{
      lhInput.toStdString(), [&](std::string_view id) { return std::ranges::find(loading, id) != loading.end(); }};
  const auto body = varkel_shell::subpopups::subpopup_body(*state, key.toStdString(), inputs);
  // Two cases give script undefined: a selection that cannot be read, and a key for which the
  // shell returns no body.
  return body ? QVariant(body_view(*body)) : QVariant();
}

QVariant Kit::linkEditor(const QVariant& selection, const QString& input) const {
  const auto state = selection_of(selection);
  // An unreadable selection is folded into the same empty optional as a missing editor, so one
  // check below covers both.
  const auto row = state ? varkel_shell::subpopups::link_editor(*state, input.toStdString()) : std::nullopt;
  if (!row) return {};
  return QVariantMap{{"input", QString::fromStdString(row->input)}, {"removable", row->removable}};
}

QVariantMap Kit::boardTools() const {
  namespace screen = varkel_shell::board_screen;
  // Shared by the draw and card lists, whose entries have the same type; the tool bar has its own
  // entry type and needs its own conversion.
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
  // The shell computes in float, so the width is narrowed on the way in and the results widen
  // again in script.
  const auto badge = varkel_shell::board_screen::cursor_badge(static_cast<float>(textWidth));
  return QVariantMap{{"width", badge.width}, {"radius", badge.radius}};
}

// Converts the wanted rectangle, the board size and the controls to the shell's float types and
// returns the position keep_clear settles on. Only a point comes back, so the caller keeps the
// size it asked for. The rectangles must share one coordinate system, as nothing is mapped between
// them here.
QPointF Kit::keepClear(const QRectF& wanted, const QSizeF& board, const QVariantList& controls) const {
  const auto frame = [](const QRectF& rect) {
    return varkel_shell::Frame{static_cast<float>(rect.x()), static_cast<float>(rect.y()),
                               static_cast<float>(rect.width()), static_cast<float>(rect.height())};
  };
  std::vector<varkel_shell::Frame> kept;
  kept.reserve(static_cast<std::size_t>(controls.size()));
  // An entry that does not convert to a rectangle becomes an empty one at (0, 0) and is still
  // passed on, so the list keeps its length and order.
  for (const QVariant& control : controls) kept.push_back(frame(control.toRectF()));
  const auto at = varkel_shell::board_screen::keep_clear(
      frame(wanted), {static_cast<float>(board.width()), static_cast<float>(board.height())}, kept);
  return {at.x, at.y};
}

}  // namespace varkel_desktop_qt
