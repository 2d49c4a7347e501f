#pragma once
// The item that shows the active board and feeds it the pointer, the wheel and the keys. Asked for a
// frame, the item steps the board at its size in physical pixels on the user-interface thread,
// once however often it was asked meanwhile; only a newly published frame makes the window
// draw again, so that an unchanged board costs the window nothing. Input reaches the board at
// once, never through a queue that waits for the next frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <varkel_core/input.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_desktop_qt/offscreen_target.hpp>
#include <varkel_shell/message.hpp>

namespace varkel_desktop_qt {

// What the surface needs of the board session.
class SurfaceBoard {
 public:
  virtual ~SurfaceBoard() = default;
  // The active board takes the input now; without one it is dropped.
  virtual void apply_input_now(varkel_core::input::InputEvent event) = 0;
  // A press, release or move with its button and the held buttons: counted for double and
  // triple clicks, then the active board's.
  virtual void queue_pointer(varkel_core::input::PointerKind kind, std::uint16_t button, std::uint16_t buttons,
                             float x, float y) = 0;
  // A key by its web code with the text it types: text edited natively takes it first.
  virtual void queue_key(bool pressed, const std::string& code, const std::string& text) = 0;
  // The modifiers every later pointer and key event carries.
  virtual void set_modifiers(varkel_core::input::Modifiers modifiers) = 0;
  // One frame of the active board at this physical size.
  virtual void step(std::uint32_t width, std::uint32_t height, float scale_factor) = 0;
  // The newest published frame; none before the first.
  [[nodiscard]] virtual std::shared_ptr<const BoardFrame> frame() const = 0;
  // A drawn frame waits for its pixels to come back from the GPU.
  [[nodiscard]] virtual bool frame_awaited() const { return false; }
  // Publishes the awaited frame once its pixels are back; never waits.
  virtual void poll_frame() {}
  // The cursor the active board's tool asks for; the default without a board.
  [[nodiscard]] virtual varkel_core::preview::CursorStyle cursor() const = 0;
  // What the active board's last frame showed: a text being edited, exactly one table cell
  // selected; false without a board.
  [[nodiscard]] virtual bool text_editing() const = 0;
  [[nodiscard]] virtual bool single_table_cell_selected() const = 0;
};

// Made by the board screen's view; the program hands it the board.
class BoardSurface : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit BoardSurface(QQuickItem* parent = nullptr);

  // The session the surface draws and feeds; it must outlive the item.
  void set_board(SurfaceBoard* board) { board_ = board; }
  // While `held` says so (update waits on a dialog), the board is not stepped; a frame asked
  // for afterwards steps it again.
  void set_held(std::function<bool()> held) { on_hold_ = std::move(held); }
  // Where the surface's own messages go (undo, redo and the clipboard from the keyboard, and
  // the press that closes the popups).
  void set_publish(std::function<void(varkel_shell::Message)> publish) { publish_ = std::move(publish); }
  // Asks for a frame: the board is stepped once the events queued before are handled.
  Q_INVOKABLE void request_frame();
  // The buttons held on the surface, as the board's mask.
  [[nodiscard]] std::uint16_t buttons() const { return buttons_; }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void step_board();
  // Asks the window to draw when the board published a frame it has not shown yet.
  void show_new_frame();
  // Polls an awaited frame until it is published.
  void poll_frame();
  void pointer(varkel_core::input::PointerKind kind, std::uint16_t button, QPointF position,
               Qt::KeyboardModifiers modifiers);
  void key(QKeyEvent* event, bool pressed);
  // Tells the board the modifiers when they changed.
  void hold(varkel_core::input::Modifiers modifiers);

  SurfaceBoard* board_ = nullptr;
  std::function<bool()> on_hold_;
  std::function<void(varkel_shell::Message)> publish_;
  std::optional<varkel_core::input::Modifiers> held_;
  std::uint16_t buttons_ = 0;
  bool step_queued_ = false;
  QTimer* frame_poll_ = nullptr;  // runs while a drawn frame is awaited
  std::uint64_t asked_ = 0;  // the number of the frame the window was last asked to draw
  std::uint64_t shown_ = 0;  // the number of the frame in the node
  // Where the last pointer input was, with the modifiers held.
  std::optional<std::pair<QPointF, Qt::KeyboardModifiers>> last_pointer_;
};

}  // namespace varkel_desktop_qt
