// The bridge's clipboard tasks on the system's clipboard, for the run under a virtual X server:
//   clipboard_probe write TEXT   writes through the task and keeps the clipboard until stdin closes
//   clipboard_probe read         reads through the task: "text:" and the text, or "none"
#include <cstdio>
#include <cstring>

#include <QGuiApplication>
#include <QSocketNotifier>

#include <varkel_desktop_qt/bridge.hpp>

namespace {

using varkel_shell::Message;
using varkel_shell::Tag;
using varkel_shell::Task;

class NoCalls final : public varkel_desktop_qt::Calls {
 public:
  void run(varkel_shell::Operation, std::function<void(Message)>) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "write") == 0 && argc < 3)) {
    std::fprintf(stderr, "usage: clipboard_probe write TEXT | read\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  NoCalls calls;
  varkel_desktop_qt::Core core{[](varkel_shell::App&, Message message) {
                                 if (message.tag() == Tag::TextPasted) {
                                   const auto& text = message.get<Tag::TextPasted>();
                                   std::printf("%s\n", text ? ("text:" + *text).c_str() : "none");
                                   std::fflush(stdout);
                                   QCoreApplication::quit();
                                 }
                                 return Task::none();
                               },
                               [](const varkel_shell::App&) { return varkel_shell::Subscriptions{}; }};
  varkel_desktop_qt::Bridge bridge(varkel_shell::App{}, core, calls);
  if (std::strcmp(argv[1], "write") == 0) {
    bridge.start(Task::clipboard_write(argv[2]));
    std::printf("written\n");
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
    return QGuiApplication::exec();
  }
  bridge.start(Task::clipboard_read([](std::optional<std::string> text) {
    return Message::make<Tag::TextPasted>(std::move(text));
  }));
  return QGuiApplication::exec();
}
