/*
 * Lets QML tests drive the views and read back what they send. The test framework calls the slots
 * of Setup, which register the fonts, hand its Shell to the engine and expose two helper objects
 * to QML. A message sent through that Shell reaches Recorder, which turns it into one line of text
 * and notifies QML. SelectionFixture works in the other direction: it builds application state
 * from JSON and refreshes a ShellState for the toolbar to show. No update function runs here, so
 * recorded messages change no state.
 */
#pragma once
// What the views' tests set up: the program's Shell, whose messages are recorded as
// "Name payload" lines for the tests to read (`recorder.messages`), and the compiled-in faces.
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include <varkel_base/overloaded.hpp>
#include <varkel_desktop_qt/platform.hpp>
#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/views.hpp>
#include <varkel_shell/share.hpp>
#include <varkel_shell/tick.hpp>

namespace varkel_desktop_qt_views_test {

using varkel_shell::Message;

// The payloads the views send, as text; others by their kind alone.
inline QString payload_text(const Message& message) {
  // A payload type without a lambda of its own falls to the generic last one, because an exact
  // template match beats a converting overload. So a number is not printed through the lambda of
  // another numeric type.
  return std::visit(varkel_base::Overloaded{
                        [](const std::monostate&) { return QString(); },
                        [](const varkel_shell::Option& option) { return QString::fromUtf8(option.value); },
                        [](const varkel_shell::MaybeOption& option) {
                          // The word keeps an absent option apart from a message without payload,
                          // whose text is empty.
                          return option.value ? QString::fromUtf8(*option.value) : QStringLiteral("none");
                        },
                        [](const varkel_shell::Text& text) { return QString::fromStdString(text.value); },
                        [](const varkel_shell::Color& colour) { return QString::fromStdString(colour.value); },
                        [](const varkel_shell::Id& id) { return QString::fromStdString(id.value); },
                        [](const std::size_t& index) { return QString::number(index); },
                        [](const std::optional<std::size_t>& index) {
                          // Tests for presence, not for the value: index 0 gives "0", and only a
                          // missing index gives "none".
                          return index ? QString::number(*index) : QStringLiteral("none");
                        },
                        [](const std::optional<std::string>& text) {
                          // A present but empty string stays empty and is recorded as the bare
                          // name, while an absent one reads "none".
                          return text ? QString::fromStdString(*text) : QStringLiteral("none");
                        },
                        [](const varkel_shell::SyncedId& id) { return QString::number(id.value); },
                        [](const varkel_shell::Rgb& colour) {
                          // Each arg fills the lowest-numbered marker left, so the channels come
                          // out in the order red, green, blue.
                          return QStringLiteral("%1 %2 %3").arg(colour.r).arg(colour.g).arg(colour.b);
                        },
                        [](const varkel_shell::EditorAction& edit) { return QString::fromStdString(edit.text); },
                        [](const varkel_shell::OAuthProvider& provider) {
                          // Every provider other than Yandex reads as "vk", so another enumerator
                          // would need its own branch here.
                          return provider == varkel_shell::OAuthProvider::Yandex ? QStringLiteral("yandex")
                                                                                 : QStringLiteral("vk");
                        },
                        [](const varkel_shell::ProjOpt& choice) {
                          return QString::fromStdString(choice.id + " " + choice.name);
                        },
                        [](const varkel_shell::BoardRef& board) { return QString::fromStdString(board.id + " " + board.title); },
                        [](const varkel_shell::VisOpt& visibility) {
                          return visibility == varkel_shell::VisOpt::Public ? QStringLiteral("public") : QStringLiteral("private");
                        },
                        [](const std::int32_t& value) { return QString::number(value); },
                        [](const std::int64_t& value) { return QString::number(value); },
                        [](const float& value) { return QString::number(value); },
                        [](const varkel_shell::Vec2& xy) { return QStringLiteral("%1 %2").arg(xy.x).arg(xy.y); },
                        [](const varkel_shell::GridSize& size) {
                          // Rows come first: 3 rows of 5 columns read "3 5".
                          return QStringLiteral("%1 %2").arg(size.rows).arg(size.cols);
                        },
                        [](const varkel_shell::LinePick& line) {
                          // The suffix appears only when the arrow is set; a plain line gives its
                          // kind alone.
                          return QString::fromUtf8(line.kind) + (line.arrow ? QStringLiteral(" arrow") : QString());
                        },
                        [](const bool& flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); },
                        [](const varkel_shell::ShareRole& role) { return QString::fromUtf8(varkel_shell::role_wire(role)); },
                        [](const varkel_shell::ShareAccess& access) {
                          return QString::fromUtf8(varkel_shell::access_wire(access));
                        },
                        [](const varkel_shell::MemberRole& member) {
                          return QString::fromStdString(member.user_id) + QLatin1Char(' ') +
                                 QString::fromUtf8(varkel_shell::role_wire(member.role));
                        },
                        [](const auto&) { return QStringLiteral("…"); },
                    },
                    message.payload());
}

// Both ways of altering the list emit the signal, so QML bindings and waits on `messages` see each
// change.
class Recorder final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList messages READ messages NOTIFY changed)

 public:
  [[nodiscard]] QStringList messages() const { return messages_; }
  Q_INVOKABLE void clear() {
    messages_.clear();
    Q_EMIT changed();
  }
  void record(const Message& message) {
    const auto name = QString::fromUtf8(varkel_shell::name(message.tag()));
    const auto payload = payload_text(message);
    // Without payload text no trailing space is added, so a test can compare with the bare name.
    // Name "N" and payload "star" give "N star".
    messages_.append(payload.isEmpty() ? name : name + QLatin1Char(' ') + payload);
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  QStringList messages_;
};

// A ShellState showing the selection toolbar of a selection record's items, over a loaded board
// of 800 × 600 with the selection at (100, 100)–(300, 200).
class SelectionFixture final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* state READ state CONSTANT)

 public:
  // The pointer stays the same for the fixture's life, since show() refreshes the object in place;
  // hence CONSTANT.
  [[nodiscard]] QObject* state() { return &state_; }
  // The items as JSON text; `menu` names the open sub-popup, empty for none.
  Q_INVOKABLE void show(const QString& items, const QString& menu = {}) {
    // Starting from a new App on each call keeps the previous selection, menu and size input from
    // leaking into this one.
    varkel_shell::App app;
    const varkel_base::json::Json record{
        {"selection", varkel_base::json::parse(items.toStdString()).value_or(nullptr)},
        {"screen_bounds", {{"min", {{"x", 100}, {"y", 100}}}, {"max", {{"x", 300}, {"y", 200}}}}}};
    app.selection.current = varkel_shell::SelectionState::from_payload(&record);
    // The counter lives in the fixture because the App does not: successive calls stamp 1, 2, 3,
    // so two selections never share a stamp.
    app.selection.stamp = ++shown_;
    // The payload may give no selection, and then there is no font size to read.
    if (app.selection.current) app.selection.size_input = std::to_string(app.selection.current->text_ui().font_size);
    if (!menu.isEmpty()) app.selection.menu = menu.toStdString();
    app.screen.view.loaded = true;
    app.screen.view.viewport = {800, 600};
    // Runs once selection, view and viewport are set, and before the ShellState reads the App; a
    // field set later would not be shown.
    varkel_shell::refresh_toolbar(app);
    state_.refresh(app);
  }

 private:
  varkel_desktop_qt::ShellState state_;
  std::uint64_t shown_ = 0;
};

class Setup final : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  // Fonts can be registered only once the GUI application exists, and must be there before a view
  // lays out text.
  void applicationAvailable() { varkel_desktop_qt::use_compiled_in_fonts(); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    // The context properties must be in place before a test's QML is evaluated. The engine does
    // not own these objects; Setup does.
    varkel_desktop_qt::install_views(*engine, shell_);
    engine->rootContext()->setContextProperty(QStringLiteral("recorder"), &recorder_);
    engine->rootContext()->setContextProperty(QStringLiteral("selectionFixture"), &selection_);
  }

 private:
  // Declared before shell_, whose callback writes to it: members are destroyed in reverse, so the
  // recorder outlives the Shell.
  Recorder recorder_;
  SelectionFixture selection_;
  varkel_desktop_qt::Shell shell_{[this](Message message) { recorder_.record(message); }};
};

}  // namespace varkel_desktop_qt_views_test
