/*
 * Shows a TPicture in a Qt widget, scaled into its client area. Every change to the picture, the
 * fit options or the widget size drops the cached rendering and schedules a repaint. paintEvent
 * then asks Rendered, which draws the picture once at the DestRect size into a QImage and keeps it
 * until the next change.
 */
#include "dialog/TImage.h"

#include "dialog/PictureFit.h"

#include <QPainter>

#include "platform/Canvas.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::LoadFromFile(const QString& path) {
  Pic.LoadFromFile(path.toStdString());
  PictureChanged();
}

void TImage::Clear() {
  Pic.Clear();
  PictureChanged();
}

void TImage::PictureChanged() { Invalidate(); }

void TImage::setCenter(bool center) {
  Centered = center;
  Invalidate();
}

void TImage::setProportional(bool proportional) {
  KeepAspect = proportional;
  Invalidate();
}

TRect TImage::DestRect(int32_t pictureWidth, int32_t pictureHeight, int32_t areaWidth,
                       int32_t areaHeight, bool proportional, bool center) {
  return PictureDestRect(pictureWidth, pictureHeight, areaWidth, areaHeight, proportional, center);
}

TRect TImage::DestRect() const {
  return DestRect(Pic.Width(), Pic.Height(), width(), height(), KeepAspect, Centered);
}

QImage TImage::Rendered() const {
  if (CacheValid) return Cache;
  // The cache is marked valid before drawing, so an empty or failed result is also kept and is not
  // retried until the next change.
  CacheValid = true;
  Cache = QImage();
  const TRect dest = DestRect();
  // With no picture or a rectangle of zero size, Rendered returns a null image, which paintEvent
  // skips.
  if (Pic.Graphic() == nullptr || dest.Width() <= 0 || dest.Height() <= 0) return Cache;
  QImage image(dest.Width(), dest.Height(), QImage::Format_RGB32);
  // Pictures with transparent parts show the view's background through them.
  image.fill(palette().color(backgroundRole()));
  // The canvas draws straight into the QImage's pixels, stepping rows by Qt's bytesPerLine, which
  // includes any padding.
  platform::PixelView view;
  view.Row0 = image.bits();
  view.Step = image.bytesPerLine();
  view.Width = image.width();
  view.Height = image.height();
  view.Format = platform::PixelFormat::Bgrx32;
  try {
    auto canvas = platform::MakeCanvas(view);
    Pic.Draw(*canvas, TRect{0, 0, view.Width, view.Height});
    canvas->Flush();
  } catch (const std::exception&) {
    // A picture that loaded but cannot be drawn shows nothing rather than half a picture.
    return Cache;
  }
  Cache = image;
  return Cache;
}

void TImage::paintEvent(QPaintEvent*) {
  const QImage image = Rendered();
  if (image.isNull()) return;
  const TRect dest = DestRect();
  QPainter painter(this);
  // The image is drawn unscaled at the rectangle's corner, because Rendered already made it the
  // rectangle's size.
  painter.drawImage(QPoint(dest.Left, dest.Top), image);
}

void TImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Invalidate();
}

void TImage::Invalidate() {
  CacheValid = false;
  update();
}
