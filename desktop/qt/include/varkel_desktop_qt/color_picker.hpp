#pragma once
// The custom colour picker's two canvases: the saturation-value square and the hue bar. Each
// draws one node of per-vertex colours from the values the state gives it and reports presses
// and drags through the shell; the only thing it keeps is whether a drag is under way.
#include <QPointer>
#include <QQuickItem>

#include <varkel_desktop_qt/shell_state.hpp>

namespace varkel_desktop_qt {

class PickerCanvas : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(varkel_desktop_qt::Shell* shell READ shell WRITE set_shell NOTIFY shellChanged)
  Q_PROPERTY(float hue READ hue WRITE set_hue NOTIFY valuesChanged)

 public:
  explicit PickerCanvas(QQuickItem* parent = nullptr);

  [[nodiscard]] Shell* shell() const { return shell_; }
  void set_shell(Shell* shell);
  [[nodiscard]] float hue() const { return hue_; }
  void set_hue(float hue);
  [[nodiscard]] bool dragging() const { return dragging_; }

 Q_SIGNALS:
  void shellChanged();
  void valuesChanged();

 protected:
  // The position inside the item, clamped to it, as the canvas's message.
  virtual void report(QPointF at) = 0;
  void send(const QString& tag, const QVariant& payload) const;
  void assign(float& field, float value);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<Shell> shell_;
  float hue_ = 0.0F;
  bool dragging_ = false;
};

// Saturation grows to the right, value falls downwards; the marker rings the current pair.
class SvSquare : public PickerCanvas {
  Q_OBJECT
  Q_PROPERTY(float saturation READ saturation WRITE set_saturation NOTIFY valuesChanged)
  Q_PROPERTY(float value READ value WRITE set_value NOTIFY valuesChanged)

 public:
  explicit SvSquare(QQuickItem* parent = nullptr);

  [[nodiscard]] float saturation() const { return saturation_; }
  void set_saturation(float saturation) { assign(saturation_, saturation); }
  [[nodiscard]] float value() const { return value_; }
  void set_value(float value) { assign(value_, value); }

 protected:
  void report(QPointF at) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  float saturation_ = 0.0F;
  float value_ = 0.0F;
};

// The hues left to right, red at both ends; the marker frames the current hue.
class HueBar : public PickerCanvas {
  Q_OBJECT

 public:
  explicit HueBar(QQuickItem* parent = nullptr);

 protected:
  void report(QPointF at) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
};

}  // namespace varkel_desktop_qt
