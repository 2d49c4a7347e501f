#pragma once
// What the video layer shows: whether a video of the active board plays, the card's rectangle
// on the board item, and its control bar's state and sizes. Refreshed after every run of
// messages; the picture itself is read from the player when the window draws.
#include <array>
#include <optional>

#include <QObject>
#include <QString>

#include <varkel_desktop_media/video.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/media_bar.hpp>

namespace varkel_desktop_qt {

class VideoState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(double x READ x NOTIFY changed)
  Q_PROPERTY(double y READ y NOTIFY changed)
  Q_PROPERTY(double width READ width NOTIFY changed)
  Q_PROPERTY(double height READ height NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  Q_PROPERTY(double barHeight READ bar_height NOTIFY changed)
  Q_PROPERTY(double iconSize READ icon_size NOTIFY changed)
  Q_PROPERTY(double fontSize READ font_size NOTIFY changed)
  Q_PROPERTY(double spacing READ spacing NOTIFY changed)
  Q_PROPERTY(double value READ value NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)

 public:
  explicit VideoState(const varkel_desktop_media::video::Player& player, QObject* parent = nullptr)
      : QObject(parent), player_(player) {}

  // `rect`: the playing card's rectangle on the board item (x, y, width, height); none when
  // its element is not on the active board.
  void refresh(const varkel_shell::App& app, const std::optional<std::array<float, 4>>& rect);

  [[nodiscard]] const varkel_desktop_media::video::Player& player() const { return player_; }
  [[nodiscard]] bool active() const { return rect_.has_value(); }
  [[nodiscard]] double x() const { return rect_ ? (*rect_)[0] : 0.0; }
  [[nodiscard]] double y() const { return rect_ ? (*rect_)[1] : 0.0; }
  [[nodiscard]] double width() const { return rect_ ? (*rect_)[2] : 0.0; }
  [[nodiscard]] double height() const { return rect_ ? (*rect_)[3] : 0.0; }
  [[nodiscard]] bool paused() const { return paused_; }
  [[nodiscard]] bool muted() const { return muted_; }
  [[nodiscard]] double bar_height() const { return bar_.height; }
  [[nodiscard]] double icon_size() const { return bar_.icon; }
  [[nodiscard]] double font_size() const { return bar_.font; }
  [[nodiscard]] double spacing() const { return bar_.spacing; }
  [[nodiscard]] double value() const { return bar_.value; }
  [[nodiscard]] QString label() const { return QString::fromStdString(bar_.label); }

 Q_SIGNALS:
  void changed();
  // A new picture to draw.
  void pictureChanged();

 private:
  const varkel_desktop_media::video::Player& player_;
  std::optional<std::array<float, 4>> rect_;
  bool paused_ = false;
  bool muted_ = false;
  varkel_shell::VideoBar bar_;
  std::uint64_t picture_ = 0;
};

}  // namespace varkel_desktop_qt
