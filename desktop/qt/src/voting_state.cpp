/*
 * Turns the shell's voting panels into a QVariantMap for QML. On each refresh the whole map is
 * built again from the app state and the current time, compared with the one held, and stored and
 * announced only if it differs. A panel that is absent leaves its key out of the map, so a missing
 * key is how a hidden panel looks from outside.
 */
#include <varkel_desktop_qt/voting_state.hpp>

#include <QColor>
#include <QString>
#include <QVariantList>

#include <varkel_shell/voting_panels.hpp>

namespace varkel_desktop_qt {

namespace {

namespace panels = varkel_shell::voting_panels;

QString text(const std::string& value) { return QString::fromStdString(value); }

// Each optional panel becomes one nested map under its own key. Optional texts inside a panel that
// is present become empty strings instead, so the keys of a shown panel stay the same.
QVariantMap view_of(const panels::Panels& view) {
  QVariantMap map;
  if (const auto& setup = view.setup) {
    map.insert("setup", QVariantMap{{"hint", text(setup->hint)},
                                    {"canStart", setup->can_start},
                                    {"votes", static_cast<qlonglong>(setup->votes)},
                                    {"minutes", static_cast<qlonglong>(setup->minutes)},
                                    {"anonymous", setup->anonymous}});
  }
  if (const auto& invitation = view.invitation) {
    map.insert("invitation", QVariantMap{{"from", text(invitation->from)},
                                         {"mode", text(invitation->mode)},
                                         {"remaining", text(invitation->remaining)}});
  }
  if (const auto& banner = view.banner) {
    QVariantList dots;
    for (const bool filled : banner->dots) dots.push_back(filled);
    map.insert("banner", QVariantMap{{"mode", text(banner->mode)},
                                     {"dots", dots},
                                     {"countText", text(banner->count_text.value_or(""))},
                                     {"remaining", text(banner->remaining)}});
  }
  if (const auto& organizer = view.organizer) {
    QVariantList rows;
    for (const auto& row : organizer->rows) rows.push_back(QVariantMap{{"name", text(row.name)}, {"done", row.done}});
    map.insert("organizer", QVariantMap{{"participantsLabel", text(organizer->participants_label)},
                                        {"votedLabel", text(organizer->voted_label)},
                                        {"fillWidth", static_cast<double>(organizer->fill_width)},
                                        {"listOpen", organizer->list_open},
                                        {"search", text(organizer->search)},
                                        {"rows", rows}});
  }
  if (const auto& results = view.results) {
    QVariantList rows;
    for (const auto& row : results->rows) {
      // The colour goes out as text in the form "#rrggbb": components 1, 0, 0 give "#ff0000".
      rows.push_back(QVariantMap{{"rank", text(row.rank)},
                                 {"count", static_cast<qlonglong>(row.count)},
                                 {"color", QColor::fromRgbF(row.color.r, row.color.g, row.color.b).name()},
                                 {"voters", text(row.voters.value_or(""))}});
    }
    map.insert("results", QVariantMap{{"summary", text(results->summary)}, {"rows", rows}});
  }
  return map;
}

}  // namespace

// Signed out, the user id passed on is empty, and without a selection the selected count is 0.
void VotingState::refresh(const varkel_shell::App& app, double now_ms) {
  const std::string me = app.sign_in.user ? app.sign_in.user->id : std::string();
  const std::size_t selected = app.selection.current ? app.selection.current->items.size() : 0;
  auto next = view_of(panels::panels(app.voting, me, selected, now_ms));
  // The comparison is by value through the nested maps. A new now_ms alone therefore emits nothing
  // until some shown value, such as a remaining time, changes with it.
  if (next == panels_) return;
  panels_ = std::move(next);
  Q_EMIT changed();
}

}  // namespace varkel_desktop_qt
