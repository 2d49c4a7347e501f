/*
 * Turns the shell's App state into the variant maps and the list model that the board's panels
 * show. On each refresh the helper functions build the maps anew; BoardPanelsState compares them
 * with those it kept and, where they differ, stores the new ones before it emits the signal, so a
 * handler already reads the new value. The object rows go through ObjectRowsModel instead, which
 * makes its own comparison. An empty map stands for a timer, objects list or support form that is
 * not shown.
 */
#include <varkel_desktop_qt/board_panels_state.hpp>

#include <array>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <varkel_desktop_qt/user_picture.hpp>
#include <varkel_shell/board_panels.hpp>
#include <varkel_shell/board_screen.hpp>
#include <varkel_shell/presence.hpp>
#include <varkel_shell/support.hpp>
#include <varkel_shell/timer.hpp>

namespace varkel_desktop_qt {

namespace {

using varkel_shell::TimerControl;
using varkel_shell::TimerStatus;

// With no default case the compiler can warn about a control that has no name here; a value
// outside the enum gives a null string.
QString control_name(TimerControl control) {
  switch (control) {
    case TimerControl::Minus: return QStringLiteral("minus");
    case TimerControl::Label: return QStringLiteral("label");
    case TimerControl::Plus: return QStringLiteral("plus");
    case TimerControl::Divider: return QStringLiteral("divider");
    case TimerControl::Chip10Min: return QStringLiteral("chip10m");
    case TimerControl::Chip5Min: return QStringLiteral("chip5m");
    case TimerControl::Chip3Min: return QStringLiteral("chip3m");
    case TimerControl::Add30Sec: return QStringLiteral("add30s");
    case TimerControl::Add1Min: return QStringLiteral("add1m");
    case TimerControl::Add5Min: return QStringLiteral("add5m");
    case TimerControl::Stop: return QStringLiteral("stop");
    case TimerControl::StartPause: return QStringLiteral("startPause");
    case TimerControl::Close: return QStringLiteral("close");
  }
  return {};
}

// The label, warning, controls, weights and alpha are worked out by timer_view for the moment
// now_ms, so the same timer may give another map later. Only running is read from the timer
// itself, and it is false for every status but Running.
QVariantMap timer_of(const varkel_shell::Timer& timer, double now_ms) {
  const auto view = varkel_shell::timer_view(timer, now_ms);
  QStringList controls;
  for (const auto control : view.controls) controls.push_back(control_name(control));
  return {{"label", QString::fromStdString(view.label)},
          {"warning", view.warning},
          {"running", timer.status == TimerStatus::Running},
          {"controls", controls},
          {"fillWeight", static_cast<int>(view.fill_weight)},
          {"restWeight", static_cast<int>(view.rest_weight)},
          {"fillAlpha", static_cast<double>(view.fill_alpha)}};
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// The user's picture when it is loaded, else none (the initial is drawn).
QString avatar_of(const varkel_shell::App& app, const varkel_shell::OnlineUser& user) {
  // A picture that finishes loading after this turns the empty address into a real one at the next
  // refresh; the presence map then differs and peopleChanged is emitted.
  if (!user.avatar || !app.pictures.images.contains(*user.avatar)) return {};
  return QStringLiteral("image://avatars/") + user_picture::avatar_key(*user.avatar);
}

QVariantMap presence_of(const varkel_shell::App& app) {
  // Signed out, this is the empty string, which matches no row that has an id.
  const std::string me = app.sign_in.user ? app.sign_in.user->id : std::string();
  const auto& follow = app.screen.follow;
  QVariantList rows;
  for (const auto& user : app.screen.online_users) {
    rows.push_back(QVariantMap{{"id", text(user.id)},
                               {"name", text(varkel_shell::display_name(user))},
                               {"avatar", avatar_of(app, user)},
                               {"me", user.id == me},
                               {"followed", follow.following == user.id}});
  }
  QVariantMap status;
  // Without a status line the map stays empty, with neither kind nor text.
  if (const auto line = varkel_shell::presence_status(follow, app.screen.online_users, me)) {
    // Indexed by the numeric value of line->kind, so the order must follow that enum: 0 gives
    // "following", 2 gives "presenting". A kind added there needs a name here, as at() throws
    // std::out_of_range for index 3.
    static constexpr std::array kKinds{"following", "presenter", "presenting"};
    status = {{"kind", QString::fromLatin1(kKinds.at(static_cast<std::size_t>(line->kind)))}, {"text", text(line->text)}};
  }
  const auto& tabs = app.tabs.open;
  // The active index may lie past the open tabs: with 3 tabs, 3 gives no board, as does a tab
  // without a board id. Both reach the map as an empty boardId.
  const auto board = app.tabs.active < tabs.size() ? tabs[app.tabs.active].board_id : std::nullopt;
  return {{"boardId", text(board.value_or(""))},
          {"open", app.screen.presence_open},
          {"count", static_cast<int>(app.screen.online_users.size())},
          {"canPresent", app.screen.can_present},
          {"presenting", follow.presenting},
          {"status", status},
          {"rows", rows}};
}

// The rows follow the search text whether or not the picker is open; searchOpen alone tells that.
// A typed letter that changes the query therefore changes this map and emits peopleChanged.
QVariantMap summon_of(const varkel_shell::App& app) {
  QVariantList rows;
  for (const auto& user : varkel_shell::summon_matches(app.screen.online_users, app.screen.summon_search))
    rows.push_back(QVariantMap{{"id", text(user.id)}, {"name", text(varkel_shell::display_name(user))}});
  const auto x = varkel_shell::board_menu_x("summon", varkel_shell::board_screen::title_box_width(app));
  return {{"x", x.value_or(0.0)},
          {"searchOpen", app.screen.summon_picker_open}, {"query", text(app.screen.summon_search)}, {"rows", rows}};
}

// Shared by objects_of and refresh, so that the map and the rebuilding of the rows agree on when
// the list is open.
bool objects_open(const varkel_shell::App& app) { return app.screen.open_menu == "entities"; }

// An open list has an x entry even where the position falls back to 0, so its map never equals the
// empty one of a closed list.
QVariantMap objects_of(const varkel_shell::App& app) {
  if (!objects_open(app)) return {};
  const auto x = varkel_shell::board_menu_x("entities", varkel_shell::board_screen::title_box_width(app));
  return {{"x", x.value_or(0.0)}};
}

// A colour is current when it equals the board's background as a whole; a background that is not
// in the list leaves none marked.
QVariantMap settings_of(const varkel_shell::App& app) {
  QVariantList colours;
  for (const auto& [label, colour] : varkel_shell::kBackgroundColours) {
    colours.push_back(QVariantMap{{"label", QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))},
                                  {"r", colour.r},
                                  {"g", colour.g},
                                  {"b", colour.b},
                                  {"current", colour == app.screen.board_bg}});
  }
  const auto x = varkel_shell::board_menu_x("settings", varkel_shell::board_screen::title_box_width(app));
  // No open flyout becomes an empty string.
  const auto flyout = app.screen.open_flyout.value_or("");
  return {{"x", x.value_or(0.0)},
          {"flyout", QString::fromUtf8(flyout.data(), static_cast<qsizetype>(flyout.size()))},
          {"gridType", QString::fromStdString(app.screen.grid_type)},
          {"stickerAuthors", app.screen.show_sticker_authors},
          {"privacy", app.screen.privacy_mode},
          {"colours", colours}};
}

// The support banner waits while the dialog is open, which shows the outcome itself.
QVariantMap banners_of(const varkel_shell::App& app) {
  // True only when a message is present, which the dereference below relies on. supportOk is
  // passed on regardless, even beside an empty text.
  const bool support = app.support.message && !app.support.dialog;
  return {{"supportText", text(support ? *app.support.message : std::string())},
          {"supportOk", app.support.message_ok},
          {"exportText", text(app.screen.status_notice.value_or(""))},
          {"exportOk", !app.screen.status_notice_error}};
}

// Made only while the form is open; the attachments by their file names, in order.
QVariantMap support_of(const varkel_shell::App& app) {
  // Past this check the dialog exists, so its sending flag can be read below.
  if (!app.support.dialog) return {};
  QStringList attachments;
  for (const auto& path : app.support.attachments) attachments.push_back(text(varkel_shell::attachment_label(path)));
  return {{"what", text(app.support.what)},
          {"expected", text(app.support.expected)},
          {"actual", text(app.support.actual)},
          {"includeLink", app.support.include_link},
          {"boardUrl", text(varkel_shell::active_board_url(app).value_or(""))},
          {"attachments", attachments},
          {"canSubmit", varkel_shell::support_can_submit(app)},
          {"sending", app.support.dialog->sending},
          {"status", text(app.support.message.value_or(""))}};
}

}  // namespace

// The list is flat: the rows belong to the invalid root index, and a valid parent, being a row
// itself, has no children.
int ObjectRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ObjectRowsModel::data(const QModelIndex& index, int role) const {
  // The upper bound also catches an index kept from before the rows became fewer, which then gives
  // an invalid QVariant.
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case LabelRole: return text(row.label);
    case IconRole: {
      const auto name = varkel_shell::icon_name(row.icon);
      return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    // Decimal text: a synced id may exceed the integers a view's number holds exactly.
    case ObjectIdRole: return QString::number(row.id);
    default: return {};
  }
}

// Delegates reach the roles by these names, so a renamed one must be changed in the views as well.
QHash<int, QByteArray> ObjectRowsModel::roleNames() const {
  return {{LabelRole, "label"}, {IconRole, "icon"}, {ObjectIdRole, "objectId"}};
}

// Equal rows return early and leave the views as they are; any difference resets the whole model.
// countChanged follows only a new length: 3 rows replaced by 3 others reset without it, 3 replaced
// by 4 emit it, after the reset, when rowCount already gives 4.
void ObjectRowsModel::assign(std::vector<varkel_shell::ObjectRow> rows) {
  if (rows == rows_) return;
  // Compared before the move below, which replaces rows_ and leaves rows unspecified.
  const bool counted = rows.size() != rows_.size();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (counted) Q_EMIT countChanged();
}

void BoardPanelsState::refresh(const varkel_shell::App& app, double now_ms) {
  const auto& tabs = app.tabs.open;
  const auto board = app.tabs.active < tabs.size() ? tabs[app.tabs.active].board_id : std::nullopt;
  // Without a board this is the end iterator, the same as for a board that has no timer.
  const auto timer = board ? app.timers.find(*board) : app.timers.end();
  // The end check comes first, as the iterator may not be dereferenced otherwise. No board, no
  // timer and a timer that is not shown all give an empty map, so hiding a timer emits
  // timerChanged once.
  auto next = timer != app.timers.end() && timer->second.shown ? timer_of(timer->second, now_ms) : QVariantMap();
  if (next != timer_) {
    timer_ = std::move(next);
    Q_EMIT timerChanged();
  }
  if (auto objects = objects_of(app); objects != objects_) {
    objects_ = std::move(objects);
    Q_EMIT objectsChanged();
  }
  // Made only while the list is open: a large board's rows are not rebuilt on every refresh,
  // and those of a closed list wait unchanged for its next opening.
  if (objects_open(app)) object_rows_.assign(varkel_shell::object_rows(app.screen.entities));
  if (auto settings = settings_of(app); settings != settings_) {
    settings_ = std::move(settings);
    Q_EMIT settingsChanged();
  }
  if (auto banners = banners_of(app); banners != banners_) {
    banners_ = std::move(banners);
    Q_EMIT bannersChanged();
  }
  if (auto support = support_of(app); support != support_) {
    support_ = std::move(support);
    Q_EMIT supportChanged();
  }
  // Presence and summon share one signal, so both are stored before it is emitted. The early
  // return below ends the whole refresh: a step added after it would be skipped whenever the
  // people are unchanged.
  auto presence = presence_of(app);
  auto summon = summon_of(app);
  if (presence == presence_ && summon == summon_) return;
  presence_ = std::move(presence);
  summon_ = std::move(summon);
  Q_EMIT peopleChanged();
}

}  // namespace varkel_desktop_qt
