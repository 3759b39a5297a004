// The drawing layer over QtGui's raster painter: a QImage wraps the caller's memory and a
// QPainter draws into it, one painter per operation, so nothing is ever left pending.
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <optional>

#include "platform/Exception.h"
#include "platform/qt/QtCanvas.h"

namespace platform {
namespace {

QImage::Format QtFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::Bgr24:
      return QImage::Format_BGR888;
    case PixelFormat::Bgrx32:
      return QImage::Format_RGB32;
    case PixelFormat::Bgra32:
      return QImage::Format_ARGB32_Premultiplied;
  }
  return QImage::Format_RGB32;
}

// The memory in address order. A bottom-up view (negative step) therefore appears upside
// down to Qt; painting compensates with a vertical flip.
uint8_t* LowestRow(const PixelView& view) {
  return view.Step >= 0 ? view.Row0 : view.Row(view.Height - 1);
}

QImage WritableImage(const PixelView& view) {
  if (view.Empty()) return {};
  return QImage(LowestRow(view), view.Width, view.Height, view.Step >= 0 ? view.Step : -view.Step,
                QtFormat(view.Format));
}

QImage ReadOnlyImage(const PixelView& view) {
  if (view.Empty()) return {};
  return QImage(static_cast<const uchar*>(LowestRow(view)), view.Width, view.Height,
                view.Step >= 0 ? view.Step : -view.Step, QtFormat(view.Format));
}

// Maps y to top + bottom - y: turns a band upside down in place.
QTransform FlipBetween(qreal top, qreal bottom) { return QTransform(1, 0, 0, -1, 0, top + bottom); }

class QtCanvas final : public Canvas {
 public:
  explicit QtCanvas(const PixelView& target) : View(target), Image(WritableImage(target)) {}

  const PixelView& Target() const override { return View; }

  void StretchDraw(const PixelView& src, const TRect& srcRect, const TRect& dstRect,
                   Scaling scaling) override {
    if (Image.isNull() || src.Empty()) return;
    if (srcRect.Width() <= 0 || srcRect.Height() <= 0 || dstRect.Width() <= 0 ||
        dstRect.Height() <= 0)
      return;
    // Only the part of the source rectangle inside the source is drawn, into the matching
    // part of the destination.
    const QRect whole(srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height());
    const QRect clipped = whole.intersected(QRect(0, 0, src.Width, src.Height));
    if (clipped.isEmpty()) return;
    const qreal scaleX = qreal(dstRect.Width()) / whole.width();
    const qreal scaleY = qreal(dstRect.Height()) / whole.height();
    const QRectF dst(dstRect.Left + (clipped.left() - whole.left()) * scaleX,
                     dstRect.Top + (clipped.top() - whole.top()) * scaleY, clipped.width() * scaleX,
                     clipped.height() * scaleY);

    const QImage source = ReadOnlyImage(src);
    const bool sourceFlipped = src.Step < 0;
    const QRect memoryRect = sourceFlipped ? QRect(clipped.left(), src.Height - 1 - clipped.bottom(),
                                                   clipped.width(), clipped.height())
                                           : clipped;

    QPainter painter(&Image);
    QTransform transform = TargetTransform();
    if (sourceFlipped) transform = FlipBetween(dst.top(), dst.bottom()) * transform;
    painter.setTransform(transform);
    painter.setCompositionMode(src.Format == PixelFormat::Bgra32
                                   ? QPainter::CompositionMode_SourceOver
                                   : QPainter::CompositionMode_Source);

    const bool sameSize = dst.size() == QSizeF(clipped.size());
    if (sameSize) {
      painter.drawImage(dst.topLeft(), source, memoryRect);
    } else if (scaling == Scaling::ColourOnColour) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(dst, source, memoryRect);
    } else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      const int dstWidth = std::max(1, qRound(dst.width()));
      const int dstHeight = std::max(1, qRound(dst.height()));
      if (dstWidth < clipped.width() || dstHeight < clipped.height()) {
        // Shrinking: average areas first (bilinear alone would skip source pixels and alias),
        // never growing the intermediate beyond the source.
        const QImage part = memoryRect == source.rect() ? source : source.copy(memoryRect);
        const QImage reduced = part.scaled(
            std::min(dstWidth, clipped.width()), std::min(dstHeight, clipped.height()),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(dst, reduced);
      } else {
        painter.drawImage(dst, source, memoryRect);
      }
    }
  }

  void FillRect(const TRect& rect, uint32_t colourBGR) override {
    if (Image.isNull() || rect.Width() <= 0 || rect.Height() <= 0) return;
    QPainter painter(&Image);
    painter.setTransform(TargetTransform());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                     QColor(colourBGR & 0xFF, (colourBGR >> 8) & 0xFF, (colourBGR >> 16) & 0xFF));
  }

  void TextOut(int32_t x, int32_t y, std::string_view utf8) override {
    // An empty text only binds the canvas (the loader does this); no font is needed for it.
    if (utf8.empty() || Image.isNull()) return;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
      throw Exception("Text cannot be drawn before the application is running");
    if (!Font) Font.emplace();
    QPainter painter(&Image);
    painter.setTransform(TargetTransform());
    painter.setFont(*Font);
    painter.setPen(Qt::black);
    // (x, y) is the top-left corner of the text, as for the platform's text output.
    const QFontMetrics metrics(*Font);
    painter.drawText(QPointF(x, y + metrics.ascent()),
                     QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }

  void Flush() override {}

 private:
  QTransform TargetTransform() const {
    return View.Step < 0 ? FlipBetween(0, View.Height) : QTransform();
  }

  PixelView View;
  QImage Image;
  std::optional<QFont> Font;
};

}  // namespace

std::unique_ptr<Canvas> MakeQtCanvas(const PixelView& target) {
  return std::make_unique<QtCanvas>(target);
}

}  // namespace platform
