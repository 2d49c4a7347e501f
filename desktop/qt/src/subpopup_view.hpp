#pragma once
// A selection sub-popup's body as the views read it: {key, title, padding, rows, sliders,
// colors, itemTag, items, input}.
#include <QVariantMap>

#include <varkel_shell/subpopups.hpp>

namespace varkel_desktop_qt {

[[nodiscard]] QVariantMap body_view(const varkel_shell::subpopups::Body& body);

}  // namespace varkel_desktop_qt
