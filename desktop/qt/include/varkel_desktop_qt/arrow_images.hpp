#pragma once
// The tool bar's undo and redo arrows: the program's own 32 × 32 pictures, decoded once per
// process.
#include <QImage>

namespace varkel_desktop_qt {

enum class Arrow : bool { Undo, Redo };

// Null when the picture is missing from the program.
[[nodiscard]] const QImage& undo_redo_image(Arrow arrow);

}  // namespace varkel_desktop_qt
