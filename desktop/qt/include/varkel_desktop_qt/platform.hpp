#pragma once
// The process around the window: Qt's own messages in the application's log, the faces and the
// icon compiled into the program, the shell's wall clock, and the signals that ask to close.
#include <QIcon>

#include <varkel_base/clock.hpp>

class QCoreApplication;
class QWindow;

namespace varkel_desktop_qt {

// Milliseconds since the Unix epoch, the time base of the shell's intervals.
class WallClock final : public varkel_base::clock::Clock {
 public:
  [[nodiscard]] double now_ms() const override;
};

// Qt's warnings and messages go to the "qt" logger from now on.
void route_qt_messages();
// Roboto Regular, Bold, Italic and Bold Italic registered; Roboto at 16 px the default font,
// with the system's emoji, symbol and CJK faces for the characters it lacks. False when a
// face could not be registered.
bool use_compiled_in_fonts();
// The toolkit's own texts (its file dialogs, their buttons) in Russian, as the rest of the
// window is; false (and a warning) when Qt's Russian catalogue is not installed.
bool use_russian_toolkit_texts(QCoreApplication& application);
// The 512 × 512 icon; a null icon when it does not decode to that size.
[[nodiscard]] QIcon window_icon();
// SIGTERM and SIGINT close the window as its close button would.
void close_on_signals(QWindow* window);

}  // namespace varkel_desktop_qt
