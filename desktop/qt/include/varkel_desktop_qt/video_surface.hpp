#pragma once
// The playing video's picture, stretched over the item. It takes no input: clicks reach the
// board beneath. A texture is made only when the player shows a new picture.
#include <cstdint>

#include <QPointer>
#include <QQuickItem>

#include <varkel_desktop_qt/video_state.hpp>

namespace varkel_desktop_qt {

class VideoSurface : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(varkel_desktop_qt::VideoState* videoState READ video_state WRITE set_video_state NOTIFY videoStateChanged)

 public:
  explicit VideoSurface(QQuickItem* parent = nullptr);

  [[nodiscard]] VideoState* video_state() const { return state_; }
  void set_video_state(VideoState* state);
  // Textures made so far.
  [[nodiscard]] std::uint64_t uploads() const { return uploads_; }

 Q_SIGNALS:
  void videoStateChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QPointer<VideoState> state_;
  QMetaObject::Connection picture_changed_;
  std::uint64_t shown_ = 0;
  std::uint64_t uploads_ = 0;
};

}  // namespace varkel_desktop_qt
