/*
 * Draws the player's current picture as a textured rectangle in the Qt Quick scene. A signal from
 * the video state schedules a repaint, and the paint step uploads a texture only when the
 * picture's number differs from the one last shown.
 */
#include <varkel_desktop_qt/video_surface.hpp>

#include <QImage>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

namespace varkel_desktop_qt {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The image borrows the picture's bytes and keeps them alive until the texture is made.
void release_picture(void* held) { delete static_cast<Bytes*>(held); }

}  // namespace

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickItem(parent) {
  // Without this flag the scene graph never calls updatePaintNode for the item.
  setFlag(ItemHasContents, true);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

void VideoSurface::set_video_state(VideoState* state) {
  if (state_ == state) return;
  // The old connection goes first, or the previous state would go on triggering repaints here.
  disconnect(picture_changed_);
  state_ = state;
  if (state_) picture_changed_ = connect(state_, &VideoState::pictureChanged, this, &QQuickItem::update);
  Q_EMIT videoStateChanged();
  update();
}

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const auto* picture = state_ && state_->player().picture() ? &*state_->player().picture() : nullptr;
  // With nothing to draw, the node is deleted here and null returned, so the next picture starts
  // with a fresh node.
  if (!picture || !picture->rgb) {
    delete old;
    shown_ = 0;
    return nullptr;
  }
  auto* node = static_cast<QSGSimpleTextureNode*>(old);
  if (!node || picture->number != shown_) {
    // ffmpeg's rgb24 rows as they are: no copy before the upload.
    const QImage image(picture->rgb->data(), static_cast<int>(picture->width), static_cast<int>(picture->height),
                       static_cast<qsizetype>(picture->width) * 3, QImage::Format_RGB888, release_picture,
                       new Bytes(picture->rgb));
    if (!node) {
      node = new QSGSimpleTextureNode;
      // Owning the texture makes the node delete the old one whenever a new one is set.
      node->setOwnsTexture(true);
      node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window()->createTextureFromImage(image));
    shown_ = picture->number;
    ++uploads_;
  }
  // Set on every paint, so a resize takes effect without another upload.
  node->setRect(boundingRect());
  return node;
}

}  // namespace varkel_desktop_qt
