#include "arms.hpp"

namespace varkel_shell::arms {

Task playback(App& app, const Message& message, Players& players) {
  switch (message.tag()) {
    case Tag::VideoTogglePause:
      players.video_toggle_pause();
      break;
    case Tag::VideoToggleMute:
      players.video_toggle_mute();
      break;
    case Tag::VideoSeekDrag:
      app.seek_dragging = true;
      app.seek_value = message.get<Tag::VideoSeekDrag>();
      break;
    case Tag::VideoSeekRelease:
      if (std::exchange(app.seek_dragging, false)) players.video_seek(app.seek_value);
      break;
    default:
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
