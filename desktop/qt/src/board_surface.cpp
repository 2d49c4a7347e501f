#include <varkel_desktop_qt/board_surface.hpp>

#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QWheelEvent>

#include <varkel_desktop_qt/surface_input.hpp>

namespace varkel_desktop_qt {

namespace {

namespace input = varkel_core::input;

surface_input::MouseButton which(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return surface_input::MouseButton::Left;
    case Qt::RightButton: return surface_input::MouseButton::Right;
    case Qt::MiddleButton: return surface_input::MouseButton::Middle;
    case Qt::BackButton: return surface_input::MouseButton::Back;
    case Qt::ForwardButton: return surface_input::MouseButton::Forward;
    default: return surface_input::MouseButton::Other;
  }
}

input::Modifiers modifiers_of(Qt::KeyboardModifiers held) {
  return {.shift = held.testFlag(Qt::ShiftModifier),
          .ctrl = held.testFlag(Qt::ControlModifier),
          .alt = held.testFlag(Qt::AltModifier),
          .meta = held.testFlag(Qt::MetaModifier)};
}

// The system cursor for the tool's style; custom names and the default give the arrow.
Qt::CursorShape cursor_shape(const varkel_core::preview::CursorStyle& style) {
  using Kind = varkel_core::preview::CursorStyle::Kind;
  switch (style.kind()) {
    case Kind::Pointer: return Qt::PointingHandCursor;
    case Kind::Crosshair: return Qt::CrossCursor;
    case Kind::Move: return Qt::SizeAllCursor;
    case Kind::Grab: return Qt::OpenHandCursor;
    case Kind::Grabbing: return Qt::ClosedHandCursor;
    case Kind::EwResize: return Qt::SizeHorCursor;
    case Kind::NsResize: return Qt::SizeVerCursor;
    case Kind::NeswResize: return Qt::SizeBDiagCursor;
    case Kind::NwseResize: return Qt::SizeFDiagCursor;
    case Kind::Text: return Qt::IBeamCursor;
    case Kind::NotAllowed: return Qt::ForbiddenCursor;
    case Kind::Default:
    case Kind::Custom: return Qt::ArrowCursor;
  }
  return Qt::ArrowCursor;
}

// The image shares the frame's bytes; the copy of the handle it keeps holds them alive.
void release_frame(void* held) { delete static_cast<std::shared_ptr<const BoardFrame>*>(held); }

}  // namespace

BoardSurface::BoardSurface(QQuickItem* parent) : QQuickItem(parent), frame_poll_(new QTimer(this)) {
  // The GPU's frame is waited for between the window's events, not in a step: the interface
  // answers meanwhile. A short interval, as a frame's pixels are due within milliseconds.
  frame_poll_->setInterval(1);
  frame_poll_->setTimerType(Qt::PreciseTimer);
  connect(frame_poll_, &QTimer::timeout, this, &BoardSurface::poll_frame);
  setFlag(ItemHasContents, true);
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
  setAcceptHoverEvents(true);
  setFlag(ItemIsFocusScope, true);
}

void BoardSurface::request_frame() {
  if (std::exchange(step_queued_, true)) return;
  QMetaObject::invokeMethod(this, &BoardSurface::step_board, Qt::QueuedConnection);
}

void BoardSurface::step_board() {
  step_queued_ = false;
  if (!board_ || (on_hold_ && on_hold_())) return;
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const auto [width, height] = surface_input::physical_size(this->width(), this->height(), scale);
  board_->step(width, height, static_cast<float>(scale));
  if (const auto shape = cursor_shape(board_->cursor()); shape != cursor().shape()) setCursor(shape);
  show_new_frame();
  if (board_->frame_awaited() && !frame_poll_->isActive()) frame_poll_->start();
}

void BoardSurface::poll_frame() {
  if (!board_ || !board_->frame_awaited()) {
    frame_poll_->stop();
    return;
  }
  board_->poll_frame();
  show_new_frame();
}

void BoardSurface::show_new_frame() {
  // A new picture, or none where there was one (another board became active).
  const auto frame = board_->frame();
  if (const std::uint64_t number = frame ? frame->number : 0; number != asked_) {
    asked_ = number;
    update();
  }
}

QSGNode* BoardSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const auto frame = board_ ? board_->frame() : nullptr;
  // No node before the first frame: an empty texture node is not drawn safely everywhere.
  if (!frame) {
    delete old;
    shown_ = 0;
    return nullptr;
  }
  auto* node = static_cast<QSGSimpleTextureNode*>(old);
  if (!node || frame->number != shown_) {
    const QImage image(frame->rgba.data(), static_cast<int>(frame->width), static_cast<int>(frame->height),
                       static_cast<qsizetype>(frame->width) * 4, QImage::Format_RGBA8888, release_frame,
                       new std::shared_ptr<const BoardFrame>(frame));
    if (!node) {
      node = new QSGSimpleTextureNode;
      node->setOwnsTexture(true);
      node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window()->createTextureFromImage(image));
    shown_ = frame->number;
  }
  node->setRect(boundingRect());
  return node;
}

void BoardSurface::hold(input::Modifiers modifiers) {
  if (!board_ || held_ == modifiers) return;
  held_ = modifiers;
  board_->set_modifiers(modifiers);
}

void BoardSurface::pointer(input::PointerKind kind, std::uint16_t button, QPointF position,
                           Qt::KeyboardModifiers modifiers) {
  if (!board_) return;
  last_pointer_ = {position, modifiers};
  hold(modifiers_of(modifiers));
  board_->queue_pointer(kind, button, buttons_, static_cast<float>(position.x()), static_cast<float>(position.y()));
  request_frame();
}

void BoardSurface::key(QKeyEvent* event, bool pressed) {
  if (!board_) {
    event->ignore();
    return;
  }
  const auto now = modifiers_of(event->modifiers());
  const auto held = surface_input::held_after_key({now.shift, now.ctrl, now.alt, now.meta}, event->key(), pressed);
  hold({.shift = held.shift, .ctrl = held.ctrl, .alt = held.alt, .meta = held.meta});
  const std::string code = surface_input::key_code(event->key(), event->nativeScanCode());
  // The command key of the platform, which Qt reports as Control on every one of them.
  const auto command =
      pressed && held.ctrl && publish_
          ? surface_input::command_key_message(code, {.shift = held.shift,
                                                      .text_editing = board_->text_editing(),
                                                      .single_table_cell = board_->single_table_cell_selected()})
          : std::nullopt;
  if (auto message = command ? varkel_shell::Message::of(*command, {}) : std::nullopt) {
    publish_(std::move(*message));
  } else {
    board_->queue_key(pressed, code, pressed ? event->text().toStdString() : std::string());
  }
  event->accept();
  request_frame();
}

void BoardSurface::keyPressEvent(QKeyEvent* event) { key(event, true); }

void BoardSurface::keyReleaseEvent(QKeyEvent* event) { key(event, false); }

void BoardSurface::mousePressEvent(QMouseEvent* event) {
  const auto button = surface_input::button(which(event->button()));
  if (!button || !contains(event->position())) {
    event->ignore();
    return;
  }
  // Typing goes to the board the user last pressed on.
  forceActiveFocus(Qt::MouseFocusReason);
  buttons_ |= button->bit;
  pointer(input::PointerKind::Down, button->code, event->position(), event->modifiers());
  // A press on the board closes the board screen's menus and popups, the tool's among them.
  if (publish_) publish_(varkel_shell::Message::make<varkel_shell::Tag::ClosePopups>());
}

void BoardSurface::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = surface_input::button(which(event->button()));
  if (!button) return;
  // Wherever the pointer is: a drag that ends outside the surface still ends on the board.
  buttons_ &= static_cast<std::uint16_t>(~button->bit);
  pointer(input::PointerKind::Up, button->code, event->position(), event->modifiers());
}

void BoardSurface::mouseMoveEvent(QMouseEvent* event) {
  pointer(input::PointerKind::Move, 0, event->position(), event->modifiers());
}

void BoardSurface::hoverMoveEvent(QHoverEvent* event) {
  // Qt Quick repeats the last hover after every frame it draws; taken as input, each repeat
  // would draw the board again, for as long as the pointer rests on it.
  if (last_pointer_ == std::pair{event->position(), event->modifiers()}) return;
  pointer(input::PointerKind::Move, 0, event->position(), event->modifiers());
}

void BoardSurface::wheelEvent(QWheelEvent* event) {
  if (!board_ || !contains(event->position())) {
    event->ignore();
    return;
  }
  std::optional<std::array<float, 2>> pixels;
  if (!event->pixelDelta().isNull()) {
    pixels = std::array{static_cast<float>(event->pixelDelta().x()), static_cast<float>(event->pixelDelta().y())};
  }
  // Qt counts eighths of a degree, 120 to a line.
  const std::array lines{static_cast<float>(event->angleDelta().x()) / 120.0f,
                         static_cast<float>(event->angleDelta().y()) / 120.0f};
  const auto [dx, dy] = surface_input::wheel_pixels(pixels, lines);
  hold(modifiers_of(event->modifiers()));
  board_->apply_input_now(input::Wheel{.x = static_cast<float>(event->position().x()),
                                       .y = static_cast<float>(event->position().y()),
                                       .delta_x = dx,
                                       .delta_y = dy,
                                       .modifiers = modifiers_of(event->modifiers())});
  request_frame();
}

void BoardSurface::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // The node is stretched to the new size at once; the board's frame at that size follows.
  update();
  request_frame();
}

}  // namespace varkel_desktop_qt
