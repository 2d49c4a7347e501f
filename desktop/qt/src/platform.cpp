/*
 * Fits Qt to this program: its messages go to the log, and fonts, Russian texts, the window icon
 * and closing on signals are set up here. A resource that cannot be loaded gives false or an empty
 * icon and the program goes on. For signals, the handler writes a byte into one end of a socket
 * pair and a notifier on the other end closes the window from the event loop.
 */
#include <varkel_desktop_qt/platform.hpp>

#include <array>
#include <chrono>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>
#include <QWindow>

#include <varkel_base/log.hpp>

namespace varkel_desktop_qt {

namespace {

void qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  static const auto log = varkel_base::log::logger("qt");
  const auto line = text.toStdString();
  switch (type) {
    case QtDebugMsg:
      log->debug("{}", line);
      break;
    case QtInfoMsg:
      log->info("{}", line);
      break;
    case QtWarningMsg:
      log->warn("{}", line);
      break;
    // Fatal messages are logged as errors here; Qt itself aborts once the handler returns.
    case QtCriticalMsg:
    case QtFatalMsg:
      log->error("{}", line);
      break;
  }
}

// The signal handler may only write; the event loop reads the other end.
int signal_pipe[2] = {-1, -1};

// Runs in signal context, where write is allowed but logging, allocating or calling Qt is not.
void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signal_pipe[0], &byte, 1);
}

}  // namespace

double WallClock::now_ms() const {
  using namespace std::chrono;
  const double ms = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
  // A system clock set before 1970 gives 0 instead of a negative time.
  return ms < 0.0 ? 0.0 : ms;
}

void route_qt_messages() { qInstallMessageHandler(qt_message); }

// Needs the QGuiApplication to exist. One face that fails does not stop the others or the default
// font from being set; it only makes the result false.
bool use_compiled_in_fonts() {
  static constexpr std::array kFaces{":/varkel/fonts/Roboto-Regular.ttf", ":/varkel/fonts/Roboto-Bold.ttf",
                                     ":/varkel/fonts/Roboto-Italic.ttf", ":/varkel/fonts/Roboto-BoldItalic.ttf"};
  bool all = true;
  for (const char* face : kFaces) {
    if (QFontDatabase::addApplicationFont(QString::fromLatin1(face)) < 0) {
      varkel_base::log::logger("varkel")->warn("font {} could not be registered", face);
      all = false;
    }
  }
  // Roboto has no emoji, no CJK and few symbols: Qt draws a character it lacks with the first
  // of these that has it, the colour emoji before the outline faces that draw some emoji too.
  QFont::insertSubstitutions(QStringLiteral("Roboto"),
                             {QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Noto Sans Symbols"), QStringLiteral("Noto Sans Symbols2"),
                              QStringLiteral("Noto Sans Math"), QStringLiteral("Droid Sans Fallback")});
  QFont font(QStringLiteral("Roboto"));
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  font.setStretch(QFont::Unstretched);
  font.setStyle(QFont::StyleNormal);
  QGuiApplication::setFont(font);
  return all;
}

bool use_russian_toolkit_texts(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    varkel_base::log::logger("varkel")->warn("Qt's Russian texts could not be loaded: the toolkit's dialogs speak English");
    // Logged and deleted by hand, as the translator would otherwise live on unused until its
    // parent application goes.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QIcon window_icon() {
  const QImage image(QStringLiteral(":/varkel/icons/varkel.png"));
  // Anything but a 512 by 512 picture gives an empty icon.
  if (image.isNull() || image.width() != 512 || image.height() != 512) return {};
  return QIcon(QPixmap::fromImage(image.convertToFormat(QImage::Format_RGBA8888)));
}

void close_on_signals(QWindow* window) {
  // The pair must exist before the handlers are installed, since they write to it. If it cannot be
  // made, the signals keep their earlier behaviour.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte = 0;
    // One byte is taken per activation; if more are waiting, the notifier fires again.
    [[maybe_unused]] const auto read = ::read(signal_pipe[1], &byte, 1);
    window->close();
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace varkel_desktop_qt
