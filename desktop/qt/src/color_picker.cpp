/*
 * Draws a saturation and value square and a hue bar as Qt Quick items, and turns presses and drags
 * on them into shell messages. The shared base class handles the mouse and hands a point to
 * report, where each control scales it to its own range and calls send. Reporting leaves the drawn
 * fields alone, so a marker moves only once a field itself gets a new value. Each repaint builds a
 * fresh vertex list in Triangles and copies it into a single geometry node, which is kept between
 * repaints.
 */
#include <varkel_desktop_qt/color_picker.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QCursor>
#include <QMouseEvent>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <varkel_shell/colors.hpp>

namespace varkel_desktop_qt {
namespace {

// Premultiplied, as the vertex colour material takes them.
struct Paint {
  unsigned char r = 0, g = 0, b = 0, a = 255;
};

Paint hsv_paint(float hue, float saturation, float value) {
  const auto rgb = varkel_shell::colors::hsv_to_rgb(hue, saturation, value);
  return Paint{rgb.r, rgb.g, rgb.b, 255};
}

constexpr Paint kWhite{255, 255, 255, 255};
constexpr Paint kHalfBlack{0, 0, 0, 128};

class Triangles {
 public:
  // The corners must run around the outline: the triangles a-b-c and a-c-d share the diagonal a-c,
  // and a crossed order would fold the shape over itself.
  void quad(QPointF a, QPointF b, QPointF c, QPointF d, Paint paint) {
    for (const QPointF at : {a, b, c, a, c, d}) vertices_.push_back(at_of(at, paint));
  }
  void rect(QRectF r, Paint paint) { quad(r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), paint); }
  // The outline of a rectangle stroked with `width` centred on its edges.
  void frame(QRectF r, float width, Paint paint) {
    const qreal half = width / 2.0;
    const QRectF outer = r.adjusted(-half, -half, half, half);
    const QRectF inner = r.adjusted(half, half, -half, -half);
    // The top and bottom strips take the full width and the sides only fill the height between
    // them. No corner is covered twice, so a translucent paint would not darken there.
    rect({outer.topLeft(), QPointF(outer.right(), inner.top())}, paint);
    rect({QPointF(outer.left(), inner.bottom()), outer.bottomRight()}, paint);
    rect({QPointF(outer.left(), inner.top()), QPointF(inner.left(), inner.bottom())}, paint);
    rect({QPointF(inner.right(), inner.top()), QPointF(outer.right(), inner.bottom())}, paint);
  }
  // A circle of radius `radius` stroked with `width`.
  void ring(QPointF centre, float radius, float width, Paint paint) {
    constexpr int kSegments = 32;
    const auto point = [&](float r, int i) {
      const double angle = 2.0 * std::numbers::pi * i / kSegments;
      return QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
    };
    const float inner = radius - width / 2.0F;
    const float outer = radius + width / 2.0F;
    // The last segment ends at i + 1 = 32, a full turn, which meets the first and closes the ring.
    // With radius 6 and width 2 the quads span radii 5 to 7.
    for (int i = 0; i < kSegments; ++i) quad(point(inner, i), point(outer, i), point(outer, i + 1), point(inner, i + 1), paint);
  }

  // Into the node's geometry, made or resized as needed.
  QSGNode* into(QSGNode* old) {
    // The cast is unchecked, so old must be null or a node this method returned earlier for the
    // same item.
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (node == nullptr) {
      node = new QSGGeometryNode;
      auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
      geometry->setDrawingMode(QSGGeometry::DrawTriangles);
      node->setGeometry(geometry);
      // With both ownership flags set, deleting the node also frees its geometry and material;
      // without them they would leak.
      node->setFlag(QSGNode::OwnsGeometry);
      node->setMaterial(new QSGVertexColorMaterial);
      node->setFlag(QSGNode::OwnsMaterial);
    }
    auto* geometry = node->geometry();
    // Allocating may replace the vertex storage, so the data pointer is fetched only afterwards.
    geometry->allocate(static_cast<int>(vertices_.size()));
    std::ranges::copy(vertices_, geometry->vertexDataAsColoredPoint2D());
    // The scene graph does not notice writes to vertex data by itself; without this mark it could
    // go on drawing the old shape.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
  }

 private:
  static QSGGeometry::ColoredPoint2D at_of(QPointF at, Paint paint) {
    QSGGeometry::ColoredPoint2D vertex{};
    vertex.set(static_cast<float>(at.x()), static_cast<float>(at.y()), paint.r, paint.g, paint.b, paint.a);
    return vertex;
  }
  // Six vertices per quad, in drawing order: what is added later covers what came before, so
  // markers go in last.
  std::vector<QSGGeometry::ColoredPoint2D> vertices_;
};

float fraction(qreal at, qreal extent) {
  // An item without size yields 0 instead of a division by zero.
  return extent > 0 ? static_cast<float>(std::clamp(at / extent, 0.0, 1.0)) : 0.0F;
}

}  // namespace

PickerCanvas::PickerCanvas(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  setAcceptedMouseButtons(Qt::LeftButton);
}

void PickerCanvas::set_shell(Shell* shell) {
  if (shell_ == shell) return;
  shell_ = shell;
  Q_EMIT shellChanged();
}

void PickerCanvas::set_hue(float hue) { assign(hue_, hue); }

void PickerCanvas::assign(float& field, float value) {
  // Setting the same value again neither signals nor repaints, which also stops two-way bindings
  // from going round in circles.
  if (field == value) return;
  field = value;
  Q_EMIT valuesChanged();
  update();
}

void PickerCanvas::send(const QString& tag, const QVariant& payload) const {
  if (shell_ != nullptr) shell_->send(tag, payload);
}

void PickerCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !contains(event->position())) {
    event->ignore();
    return;
  }
  dragging_ = true;
  report(event->position());
}

void PickerCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    event->ignore();
    return;
  }
  // A drag may leave the item; clamping keeps the report on the nearest edge, so the extremes are
  // easy to reach.
  report(QPointF(std::clamp(event->position().x(), 0.0, width()), std::clamp(event->position().y(), 0.0, height())));
}

void PickerCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

SvSquare::SvSquare(QQuickItem* parent) : PickerCanvas(parent) {
  setImplicitSize(190, 140);
  setCursor(Qt::CrossCursor);
}

void SvSquare::report(QPointF at) {
  // The y axis is flipped because value grows upwards. In a 190 by 140 square, a press at (95, 35)
  // sends x = 0.5 and y = 1 - 0.25 = 0.75.
  send(QStringLiteral("SelCustomSv"),
       QVariantMap{{QStringLiteral("x"), fraction(at.x(), width())}, {QStringLiteral("y"), 1.0F - fraction(at.y(), height())}});
}

QSGNode* SvSquare::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  constexpr int kCells = 24;
  const qreal w = width();
  const qreal h = height();
  Triangles triangles;
  // One pixel of overlap hides the seams between cells.
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i)
      triangles.rect(QRectF(i * w / kCells, j * h / kCells, w / kCells + 1, h / kCells + 1),
                     hsv_paint(hue(), static_cast<float>(i) / (kCells - 1), 1.0F - static_cast<float>(j) / (kCells - 1)));
  const QPointF marker(w * saturation_, h * (1.0F - value_));
  triangles.ring(marker, 6.0F, 2.0F, kWhite);
  // The white ring covers radii 5 to 7 and this one 7 to 8, so the dark edge starts where the
  // white ends and the marker shows on light colours too.
  triangles.ring(marker, 7.5F, 1.0F, kHalfBlack);
  return triangles.into(old);
}

HueBar::HueBar(QQuickItem* parent) : PickerCanvas(parent) { setImplicitSize(190, 14); }

void HueBar::report(QPointF at) { send(QStringLiteral("SelCustomHue"), fraction(at.x(), width()) * 360.0F); }

QSGNode* HueBar::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  constexpr int kStrips = 72;
  const qreal w = width();
  const qreal h = height();
  Triangles triangles;
  // The last strip is red again.
  for (int i = 0; i < kStrips; ++i)
    triangles.rect(QRectF(i * w / kStrips, 0, w / kStrips + 1, h),
                   hsv_paint(static_cast<float>(i) / (kStrips - 1) * 360.0F, 1.0F, 1.0F));
  // Moves back by half the marker's width of 4 to centre it: at width 190 and hue 180, x is 95 - 2
  // = 93 and the frame runs from 93 to 97.
  const qreal x = w * std::clamp(hue() / 360.0F, 0.0F, 1.0F) - 2.0;
  triangles.frame(QRectF(x, -1, 4, h + 2), 2.0F, kWhite);
  return triangles.into(old);
}

}  // namespace varkel_desktop_qt
