/*
 * Mirrors the player's state for the views and signals only when a refresh finds a difference.
 */
#include <varkel_desktop_qt/video_state.hpp>

namespace varkel_desktop_qt {

void VideoState::refresh(const varkel_shell::App& app, const std::optional<std::array<float, 4>>& rect) {
  // Without an active entity the rectangle is dropped, whatever the caller passed.
  const auto shown = player_.active_entity() ? rect : std::nullopt;
  const bool paused = player_.is_paused();
  const bool muted = player_.is_muted();
  const auto dragged = app.media.pending_seek;
  auto bar = varkel_shell::video_bar(shown ? (*shown)[3] : 0.0f, player_.duration(), player_.position(), dragged);
  if (shown != rect_ || paused != paused_ || muted != muted_ || bar != bar_) {
    rect_ = shown;
    paused_ = paused;
    muted_ = muted;
    bar_ = std::move(bar);
    Q_EMIT changed();
  }
  const auto& picture = player_.picture();
  // No picture counts as number 0, so losing the picture is signalled too. Frames have their own
  // signal, which spares the controls an update for each one.
  const std::uint64_t number = picture ? picture->number : 0;
  if (number != picture_) {
    picture_ = number;
    Q_EMIT pictureChanged();
  }
}

}  // namespace varkel_desktop_qt
