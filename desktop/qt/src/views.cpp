/*
 * Makes the shell, the Kit singleton and the native items available to QML as the module Varkel
 * 1.0, and gives the engine its image providers.
 */
#include <varkel_desktop_qt/views.hpp>

#include <varkel_desktop_qt/arrow_images.hpp>
#include <varkel_desktop_qt/board_surface.hpp>
#include <varkel_desktop_qt/color_picker.hpp>
#include <varkel_desktop_qt/kit.hpp>
#include <varkel_desktop_qt/loading_spinner.hpp>
#include <varkel_desktop_qt/video_surface.hpp>

namespace varkel_desktop_qt {

IconProvider* install_views(QQmlEngine& engine, Shell& shell) {
  // Registered by reference and not copied, so the shell must outlive QML's use of it.
  qmlRegisterSingletonInstance("Varkel", 1, 0, "Shell", &shell);
  qmlRegisterSingletonType<Kit>("Varkel", 1, 0, "Kit", [](QQmlEngine*, QJSEngine*) -> QObject* { return new Kit; });
  qmlRegisterType<BoardSurface>("Varkel", 1, 0, "BoardSurface");
  qmlRegisterType<VideoSurface>("Varkel", 1, 0, "VideoSurface");
  qmlRegisterType<SvSquare>("Varkel", 1, 0, "SvSquare");
  qmlRegisterType<HueBar>("Varkel", 1, 0, "HueBar");
  // The engine takes ownership of the providers it is given; the returned pointer is borrowed and
  // must not be deleted.
  auto* icons = new IconProvider;
  engine.addImageProvider(QStringLiteral("icon"), icons);
  engine.addImageProvider(QStringLiteral("spinner"), new loading_spinner::SpinnerProvider);
  engine.addImageProvider(QStringLiteral("arrow"), new ArrowProvider);
  return icons;
}

}  // namespace varkel_desktop_qt
