#pragma once
// What a QML engine needs before it loads the views: the Shell and Kit singletons of the module
// "Varkel", the icon images and the loading spinner's frames.
#include <QQmlEngine>

#include <varkel_desktop_qt/icon_provider.hpp>
#include <varkel_desktop_qt/shell_state.hpp>

namespace varkel_desktop_qt {

// The engine takes the icon provider; the shell must outlive the engine. Returns the provider.
IconProvider* install_views(QQmlEngine& engine, Shell& shell);

}  // namespace varkel_desktop_qt
