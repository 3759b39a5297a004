// Metafile playback onto a QImage with QPainter: a small device context (pens, brushes,
// fonts, colours, mapping, saved states, paths) driven record by record.
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "platform/DibReader.h"
#include "platform/MetafileLayout.h"
#include "platform/qt/QtMetafileDecoder.h"

namespace platform {
namespace {

// Bounds-checked little-endian access to one record or header.
class Bytes {
 public:
  // Does not own the bytes: they must outlive this view. Error is the message of the EPictureError
  // thrown by any read that falls outside Size.
  Bytes(const uint8_t* data, size_t size, const char* error) : Data(data), Size(size), Error(error) {}
  [[noreturn]] void Fail() const { throw EPictureError(Error); }
  void Need(size_t offset, size_t length) const {
    // Written as two comparisons so that offset + length is never formed and cannot wrap. With
    // Size 10, offset 8 and length 4, this fails because 4 > 10 - 8.
    if (offset > Size || length > Size - offset) Fail();
  }
  uint8_t U8(size_t at) const {
    Need(at, 1);
    return Data[at];
  }
  uint16_t U16(size_t at) const {
    Need(at, 2);
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(Data[at] | (Data[at + 1] << 8));
  }
  // Same bits read as signed, so 0xFFFF gives -1.
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    Need(at, 4);
    return static_cast<uint32_t>(Data[at]) | (static_cast<uint32_t>(Data[at + 1]) << 8) |
           (static_cast<uint32_t>(Data[at + 2]) << 16) | (static_cast<uint32_t>(Data[at + 3]) << 24);
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const {
    const uint32_t bits = U32(at);
    float value;
    std::memcpy(&value, &bits, 4);
    // NaN and infinities read as 0, so a transform built from these values stays finite.
    return std::isfinite(value) ? value : 0.0f;
  }
  // Not checked here: each caller first calls Need for the span it reads through this pointer.
  const uint8_t* At(size_t at) const { return Data + at; }
  const uint8_t* Data;
  size_t Size;
  const char* Error;
};

// Red is in the low byte, then green, then blue, and the top byte is ignored. For example,
// 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
QColor ColourRef(uint32_t value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// What a shape is painted with: its outline with the pen, its inside with the brush, or both.
enum class PaintWith { Pen, Brush, BrushAndPen };

// Platform constants used by both formats.
enum : uint32_t {
  // In a pen style the low four bits choose the dash pattern, the 0xF00 bits the end cap and the
  // 0xF000 bits the join, as MakePen splits them.
  PsSolid = 0, PsDash = 1, PsDot = 2, PsDashDot = 3, PsDashDotDot = 4, PsNull = 5,
  PsEndcapSquare = 0x100, PsEndcapFlat = 0x200, PsJoinBevel = 0x1000, PsJoinMiter = 0x2000,
  PsGeometric = 0x10000,
  BsSolid = 0, BsNull = 1, BsHatched = 2, BsPattern = 3, BsDibPattern = 5, BsDibPatternPt = 6,
  Transparent = 1, Opaque = 2,
  // TaCenter contains TaRight's bit and TaBaseline contains TaBottom's bit, so Text tests the full
  // multi-bit mask with equality before it tests the single bit.
  TaUpdateCp = 1, TaRight = 2, TaCenter = 6, TaBottom = 8, TaBaseline = 24,
  EtoOpaque = 2, EtoClipped = 4,
  // MmLoMetric to MmTwips index PageTransform's table of millimetres per unit.
  MmText = 1, MmLoMetric = 2, MmHiMetric = 3, MmLoEnglish = 4, MmHiEnglish = 5, MmTwips = 6,
  MmIsotropic = 7, MmAnisotropic = 8,
  // Raster operations that PatternFill and DrawBitmap tell apart. Any other code falls back to a
  // fill with the brush or to a plain copy.
  SrcCopy = 0x00CC0020, SrcPaint = 0x00EE0086, SrcAnd = 0x008800C6, SrcInvert = 0x00660046,
  NotSrcCopy = 0x00330008, PatCopy = 0x00F00021, Blackness = 0x00000042,
  Whiteness = 0x00FF0062, DstInvert = 0x00550009,
};

// A logical pen as a record describes it. MakePen turns the one currently selected into a QPen
// each time something is stroked.
struct Pen {
  Pen(QColor colour = Qt::black, uint32_t style = PsSolid, double width = 0)
      : Colour(colour), Style(style), Width(width) {}
  QColor Colour;
  uint32_t Style;
  double Width;  // logical units; 0 is one device pixel
};

struct Brush {
  // Pattern is set only by pattern-brush records. MakeBrush uses Colour when Pattern is null.
  Brush(QColor colour = Qt::white, uint32_t style = BsSolid, uint32_t hatch = 0)
      : Colour(colour), Style(style), Hatch(hatch) {}
  QColor Colour;
  uint32_t Style;
  uint32_t Hatch;
  QImage Pattern;
};

// Text uses the magnitude of Height. Zero gives a default size, a positive value is the whole cell
// height, and a negative one is the character height. A Weight of 0 is drawn as 400.
struct Font {
  int32_t Height = 0;
  int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
  QString Face;
};

using GdiObject = std::variant<std::monostate, Pen, Brush, Font>;

// Everything that SaveState copies and RestoreState brings back, including the clip and the
// current position. The path being collected lives in Player and is not part of this state.
struct DeviceState {
  Pen CurrentPen;
  Brush CurrentBrush;
  Font CurrentFont;
  QColor TextColour = Qt::black;
  QColor BackColour = Qt::white;
  uint32_t BackMode = Opaque;
  uint32_t TextAlign = 0;
  Qt::FillRule FillRule = Qt::OddEvenFill;
  // The current position, in logical units. LineTo, the *To records and text with TaUpdateCp read
  // and move it.
  QPointF Position;
  uint32_t MapMode = MmText;
  QPointF WindowOrg, ViewportOrg;
  // Both extents start at 1 by 1, so an anisotropic mapping scales by 1 until a record sets them.
  QSizeF WindowExt{1, 1}, ViewportExt{1, 1};
  QTransform World;
  std::optional<QRectF> Clip;  // in picture pixels
};

// Replays records onto a QImage. The record functions below either set State or call these drawing
// methods, which map through Transform, charge their area and apply the clip before they paint.
class Player {
 public:
  // The millimetre scales serve the metric and English map modes, and deviceToImage places the
  // reference device in the picture. CanDrawText is true only when a QGuiApplication runs, because
  // fonts need one; without it Text still fills an opaque box but draws no glyphs.
  Player(QImage& image, const QTransform& deviceToImage, double pixelsPerMmX, double pixelsPerMmY)
      : Painter(&image),
        DeviceToImage(deviceToImage),
        PixelsPerMmX(pixelsPerMmX),
        PixelsPerMmY(pixelsPerMmY),
        CanDrawText(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  }

  DeviceState State;

  // Every drawing operation is charged the whole area it may cover in picture pixels, also
  // where that lies outside the picture: the painter's work grows with a shape's extent even
  // where nothing is drawn. A hostile file of millions of full-picture fills, or a mapping
  // that throws a few shapes far outside a thin picture, would otherwise keep the decoder
  // busy for minutes.
  void Charge(const QRectF& pixels) {
    // Each call costs its area, capped at MaxPixelWork, plus 1, so empty shapes count too. A 50000
    // by 50000 rectangle (2.5e9) is capped to 2e9, and the extra 1 alone passes the limit and
    // throws.
    const double area = pixels.isValid() ? pixels.width() * pixels.height() : 0.0;
    Spent += std::min(area, MaxPixelWork) + 1;
    if (Spent > MaxPixelWork) throw EPictureError("Metafile is too complex");
  }

  // Logical coordinates to picture pixels: world transform, then the page's window-to-
  // viewport mapping, then the reference device's place in the picture.
  QTransform Transform() const { return State.World * PageTransform() * DeviceToImage; }

  // The stack has no depth limit. Each save copies the whole DeviceState.
  void SaveState() { Saved.push_back(State); }
  void RestoreState(int32_t which) {
    // Negative: relative to the newest saved state; positive: an absolute level.
    const int64_t depth = static_cast<int64_t>(Saved.size());
    // With three saved states, -1 restores the third and keeps two, and 1 restores the first and
    // empties the stack. A value of 0, or one beyond the depth in either direction, changes
    // nothing.
    const int64_t index = which < 0 ? depth + which : which - 1;
    if (index < 0 || index >= depth) return;
    State = Saved[static_cast<size_t>(index)];
    Saved.resize(static_cast<size_t>(index));
  }

  void IntersectClip(const QRectF& logical) {
    // The clip is stored in picture pixels under the transform in force at this record, so later
    // mapping changes do not move it. A rotated mapping yields the bounding box, and the clip only
    // shrinks until a restore.
    const QRectF rect = Transform().mapRect(logical.normalized());
    State.Clip = State.Clip ? State.Clip->intersected(rect) : rect;
  }

  void ScaleExtent(QSizeF& extent, double xNum, double xDenom, double yNum, double yDenom) {
    // Each side is multiplied by num/denom, and a zero denominator on either axis ignores the
    // whole record. A 100 by 100 extent scaled by 1/2 and 3/1 becomes 50 by 300.
    if (xDenom != 0 && yDenom != 0)
      extent = QSizeF(extent.width() * xNum / xDenom, extent.height() * yNum / yDenom);
  }

  // Paths: between BeginPath and EndPath shapes are collected instead of drawn.
  void BeginPath() {
    // Any earlier unfinished path is discarded.
    InPath = true;
    Path = QPainterPath();
    Path.setFillRule(State.FillRule);
  }
  // Path is kept, so a later DrawPath can still draw what was collected.
  void EndPath() { InPath = false; }
  void CloseFigure() {
    if (InPath) Path.closeSubpath();
  }
  void DrawPath(PaintWith paint) {
    // Draws whatever was collected, even without EndPath, with the fill rule in force now, then
    // empties the path.
    InPath = false;
    QPainterPath path = Path;
    path.setFillRule(State.FillRule);
    Draw(path, paint);
    Path = QPainterPath();
  }

  void MoveTo(QPointF p) {
    State.Position = p;
    if (InPath) Path.moveTo(p);
  }
  void LineTo(QPointF p) {
    if (InPath) {
      // A path that starts with a line begins at the current position, not wherever an empty path
      // would begin.
      if (Path.elementCount() == 0) Path.moveTo(State.Position);
      Path.lineTo(p);
    } else {
      QPainterPath line(State.Position);
      line.lineTo(p);
      // Outside a path each segment is drawn, and charged, as soon as it arrives.
      Draw(line, PaintWith::Pen);
    }
    State.Position = p;
  }
  void PolylineTo(const std::vector<QPointF>& points) {
    for (const QPointF& p : points) LineTo(p);
  }
  void PolyBezierTo(const std::vector<QPointF>& points) {
    QPainterPath curve(State.Position);
    if (InPath && Path.elementCount() == 0) Path.moveTo(State.Position);
    // Points come in threes: two control points, then an end point. With seven points this makes
    // two curves, the position ends at points[5], and the trailing point is ignored.
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
      (InPath ? Path : curve).cubicTo(points[i], points[i + 1], points[i + 2]);
      State.Position = points[i + 2];
    }
    if (!InPath) Draw(curve, PaintWith::Pen);
  }
  void Polyline(const std::vector<QPointF>& points) {
    // Unlike PolylineTo, this leaves the current position unchanged.
    if (points.empty()) return;
    QPainterPath line(points[0]);
    for (size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
    Add(line, PaintWith::Pen);
  }
  void PolyBezier(const std::vector<QPointF>& points) {
    if (points.empty()) return;
    QPainterPath curve(points[0]);
    // The first point is the start and the rest come in threes: four points make one curve, seven
    // make two.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
      curve.cubicTo(points[i], points[i + 1], points[i + 2]);
    Add(curve, PaintWith::Pen);
  }
  // All polygons go into one path, each closed and empty ones skipped, so overlaps follow the fill
  // rule together: under odd-even, a polygon inside another leaves a hole.
  void PolyPolygon(const std::vector<std::vector<QPointF>>& polygons) {
    QPainterPath shape;
    shape.setFillRule(State.FillRule);
    for (const auto& polygon : polygons) {
      if (polygon.empty()) continue;
      shape.moveTo(polygon[0]);
      for (size_t i = 1; i < polygon.size(); ++i) shape.lineTo(polygon[i]);
      shape.closeSubpath();
    }
    Add(shape, PaintWith::BrushAndPen);
  }
  void PolyPolyline(const std::vector<std::vector<QPointF>>& lines) {
    for (const auto& line : lines) Polyline(line);
  }
  void Rectangle(const QRectF& rect) {
    QPainterPath shape;
    shape.addRect(rect.normalized());
    Add(shape, PaintWith::BrushAndPen);
  }
  void RoundRect(const QRectF& rect, double width, double height) {
    QPainterPath shape;
    // The record gives the corner ellipse's width and height, and Qt takes radii, hence the
    // halves.
    shape.addRoundedRect(rect.normalized(), std::abs(width) / 2, std::abs(height) / 2);
    Add(shape, PaintWith::BrushAndPen);
  }
  void Ellipse(const QRectF& rect) {
    QPainterPath shape;
    shape.addEllipse(rect.normalized());
    Add(shape, PaintWith::BrushAndPen);
  }
  enum class ArcKind { Arc, Chord, Pie };
  // The start and end points give only directions from the centre. Angles are measured on the box
  // scaled to a unit circle, with y flipped to point up. A start at 90 degrees and an end at 0
  // give a sweep of -90, raised to 270.
  void Arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end) {
    const QRectF rect = box.normalized();
    // A box with no width or no height draws nothing.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const QPointF centre = rect.center();
    auto angle = [&](QPointF p) {
      return std::atan2(-(p.y() - centre.y()) / rect.height(), (p.x() - centre.x()) / rect.width()) *
             180.0 / M_PI;
    };
    const double from = angle(start);
    double sweep = angle(end) - from;
    while (sweep <= 0) sweep += 360;  // counter-clockwise; equal points make a full turn
    QPainterPath shape;
    if (kind == ArcKind::Pie) {
      shape.moveTo(centre);
      shape.arcTo(rect, from, sweep);
      shape.closeSubpath();
    } else {
      shape.arcMoveTo(rect, from);
      shape.arcTo(rect, from, sweep);
      if (kind == ArcKind::Chord) shape.closeSubpath();
    }
    Add(shape, kind == ArcKind::Arc ? PaintWith::Pen : PaintWith::BrushAndPen);
  }
  void SetPixel(QPointF p, QColor colour) {
    // Charged as an empty area, which costs 1. The point is mapped first and the painter reset, so
    // exactly one image pixel, the one containing the mapped point, is filled whatever the scale.
    Charge(QRectF());
    const QPointF at = Transform().map(p);
    Painter.resetTransform();
    ApplyClip();
    Painter.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), colour);
  }

  // A rectangle filled by a raster operation with the brush or a constant (no source).
  void PatternFill(const QRectF& logical, uint32_t rop) {
    // Drawing happens in logical coordinates under the painter's transform. ApplyClip must come
    // after setTransform because it puts back the transform it finds.
    Painter.setTransform(Transform());
    ApplyClip();
    const QRectF rect = logical.normalized();
    Charge(Transform().mapRect(rect));
    switch (rop) {
      case Blackness:
        Painter.fillRect(rect, Qt::black);
        break;
      case Whiteness:
        Painter.fillRect(rect, Qt::white);
        break;
      case DstInvert:
        // RasterOp_NotDestination ignores the source colour, so the black fill only supplies
        // coverage for inverting.
        Painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        Painter.fillRect(rect, Qt::black);
        Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
      default:
        // PatCopy and any unknown code fill with the current brush, and a null brush leaves the
        // picture untouched.
        if (State.CurrentBrush.Style != BsNull) Painter.fillRect(rect, MakeBrush());
        break;
    }
  }

  // Draws srcRect of the bitmap into the logical rectangle with the raster operation.
  void DrawBitmap(const QImage& bitmap, const QRectF& destination, QRectF source, uint32_t rop) {
    // The source is cut to the bitmap. A source of (-10, 0, 20, 20) on a 16 by 16 bitmap becomes
    // (0, 0, 10, 16).
    source = source.normalized().intersected(QRectF(bitmap.rect()));
    // An empty source, including any source on a null bitmap, or a zero-sized destination draws
    // nothing and is not charged.
    if (source.isEmpty() || destination.width() == 0 || destination.height() == 0) return;
    Charge(Transform().mapRect(destination.normalized()));
    Painter.setTransform(Transform());
    ApplyClip();
    // Source replaces the destination pixels. SrcCopy and any unlisted code keep it.
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (rop) {
      case SrcPaint:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
      case SrcAnd:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
      case SrcInvert:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
      case NotSrcCopy:
        mode = QPainter::RasterOp_NotSource;
        break;
      default:
        break;
    }
    Painter.setCompositionMode(mode);
    // A negative extent mirrors the picture, as the platform's stretched copies do.
    QTransform mirror;
    QRectF target = destination;
    // A destination at x 10 with width -20 spans -10 to 10. It is drawn into that normal
    // rectangle, flipped about its centre x 0.
    if (target.width() < 0 || target.height() < 0) {
      const QRectF normal = target.normalized();
      mirror.translate(normal.center().x(), normal.center().y());
      mirror.scale(target.width() < 0 ? -1 : 1, target.height() < 0 ? -1 : 1);
      mirror.translate(-normal.center().x(), -normal.center().y());
      target = normal;
    }
    Painter.setTransform(mirror * Transform());
    Painter.drawImage(target, bitmap, source);
    // Blending is restored for later drawing; the painter's transform is left as set here.
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  void Text(QPointF reference, const QString& text, uint32_t options, std::optional<QRectF> box) {
    const QTransform transform = Transform();
    // Glyphs are drawn in picture pixels with a font sized from the transform, not scaled by the
    // painter.
    Painter.resetTransform();
    ApplyClip();
    // The opaque box is filled even when the text is empty or glyphs cannot be drawn.
    if (box && (options & EtoOpaque) != 0)
      Painter.fillRect(transform.mapRect(box->normalized()), State.BackColour);
    if (box && (options & EtoClipped) != 0)
      Painter.setClipRect(transform.mapRect(box->normalized()), Qt::IntersectClip);
    const bool useCurrent = (State.TextAlign & TaUpdateCp) != 0;
    // With TaUpdateCp the record's own point is ignored.
    if (useCurrent) reference = State.Position;
    if (text.isEmpty() || !CanDrawText) return;

    const Font& font = State.CurrentFont;
    // The font's height is in logical units; draw at its size in picture pixels.
    const double scaleY = std::hypot(transform.m21(), transform.m22());
    const double logicalHeight = font.Height == 0 ? 16.0 / std::max(scaleY, 1e-9) : std::abs(font.Height);
    // Kept between 1 and 4096 pixels, whatever the mapping.
    const double pixels = std::clamp(logicalHeight * scaleY, 1.0, 4096.0);
    QFont qfont(font.Face.isEmpty() ? QStringLiteral("Sans Serif") : font.Face);
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    if (font.Height > 0) {
      // A positive height is the whole cell (ascent and descent), not the characters.
      const double cell = QFontMetricsF(qfont).height();
      if (cell > 0)
        qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * pixels / cell))));
    }
    // A weight of 0 means 400, and the value is kept within 100 to 900.
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.Weight == 0 ? 400 : font.Weight, 100, 900)));
    qfont.setItalic(font.Italic);
    qfont.setUnderline(font.Underline);
    qfont.setStrikeOut(font.StrikeOut);
    const QFontMetricsF metrics(qfont);
    const double width = metrics.horizontalAdvance(text);

    double dx = 0;
    // TaCenter is tested first because it includes TaRight's bit.
    if ((State.TextAlign & TaCenter) == TaCenter)
      dx = -width / 2;
    else if ((State.TextAlign & TaRight) != 0)
      dx = -width;
    // Default top alignment puts the reference at the text's top, so the baseline lies an ascent
    // below it. TaBottom lifts the baseline by the descent, so the bottom sits on the reference.
    double baseline = metrics.ascent();
    if ((State.TextAlign & TaBaseline) == TaBaseline)
      baseline = 0;
    else if ((State.TextAlign & TaBottom) != 0)
      baseline = -metrics.descent();

    const QPointF anchor = transform.map(reference);
    // Charged a rough box around the anchor, two text widths plus two font sizes wide and four
    // sizes tall, which spans every alignment without measuring the rotated text.
    Charge(QRectF(anchor.x() - width - pixels, anchor.y() - 2 * pixels, 2 * width + 2 * pixels, 4 * pixels));
    Painter.translate(anchor);
    // Escapement is counter-clockwise in tenths of a degree, while Qt's positive angles turn
    // clockwise on screen. An escapement of 900 rotates by -90, so the text runs upward.
    Painter.rotate(-font.Escapement / 10.0);
    // In opaque mode the text's whole cell is filled behind it, rotated with it.
    if (State.BackMode == Opaque)
      Painter.fillRect(QRectF(dx, baseline - metrics.ascent(), width, metrics.height()),
                       State.BackColour);
    Painter.setFont(qfont);
    Painter.setPen(State.TextColour);
    Painter.drawText(QPointF(dx, baseline), text);
    if (useCurrent && (State.TextAlign & TaCenter) != TaCenter) {
      // The current position moves past the text (in logical units along x).
      const double scaleX = std::hypot(transform.m11(), transform.m12());
      // The width is in pixels, so it is divided by the horizontal scale. Text 60 pixels wide at 2
      // pixels per unit moves the position 30 units: right, or left when right-aligned.
      if (scaleX > 0) State.Position.rx() += ((State.TextAlign & TaRight) ? -width : width) / scaleX;
    }
  }

  std::vector<GdiObject> Objects;

  // The object is copied into the state, so later changes to its slot do not affect what is
  // selected. An empty slot (monostate) selects nothing.
  void Select(const GdiObject& object) {
    if (const Pen* pen = std::get_if<Pen>(&object)) State.CurrentPen = *pen;
    if (const Brush* brush = std::get_if<Brush>(&object)) State.CurrentBrush = *brush;
    if (const Font* font = std::get_if<Font>(&object)) State.CurrentFont = *font;
  }

  // Indices 0 to 5 are brushes from white through greys to black, then a null brush. Indices 6 to
  // 8 are white, black and null pens. Each listed font index selects the default Font, and any
  // other index changes nothing.
  void SelectStock(uint32_t index) {
    switch (index) {
      case 0: State.CurrentBrush = Brush{Qt::white}; break;
      case 1: State.CurrentBrush = Brush{QColor(192, 192, 192)}; break;
      case 2: State.CurrentBrush = Brush{QColor(128, 128, 128)}; break;
      case 3: State.CurrentBrush = Brush{QColor(64, 64, 64)}; break;
      case 4: State.CurrentBrush = Brush{Qt::black}; break;
      case 5: State.CurrentBrush = Brush{Qt::black, BsNull}; break;
      case 6: State.CurrentPen = Pen{Qt::white}; break;
      case 7: State.CurrentPen = Pen{Qt::black}; break;
      case 8: State.CurrentPen = Pen{Qt::black, PsNull}; break;
      case 10: case 11: case 12: case 13: case 14: case 16: case 17:
        State.CurrentFont = Font{};
        break;
      default: break;
    }
  }

 private:
  // Metric and English modes scale by physical size and negate y, so logical y grows upward.
  // MmLoMetric at 96/25.4 pixels per mm gives about 0.378 pixels per unit. MmText and unknown
  // modes scale by 1.
  QTransform PageTransform() const {
    double sx = 1, sy = 1;
    // Indexed by map mode; only entries 2 to 6 are ever read.
    const double mmPerUnit[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
    switch (State.MapMode) {
      case MmLoMetric: case MmHiMetric: case MmLoEnglish: case MmHiEnglish: case MmTwips:
        sx = PixelsPerMmX * mmPerUnit[State.MapMode];
        sy = -PixelsPerMmY * mmPerUnit[State.MapMode];
        break;
      case MmIsotropic: case MmAnisotropic: {
        const QSizeF w = State.WindowExt, v = State.ViewportExt;
        sx = w.width() != 0 ? v.width() / w.width() : 1;
        sy = w.height() != 0 ? v.height() / w.height() : 1;
        if (State.MapMode == MmIsotropic) {
          // Isotropic mapping uses the smaller magnitude on both axes and keeps each axis's sign,
          // so a 200 by -100 viewport on a 100 by 100 window scales by 1 and -1.
          const double s = std::min(std::abs(sx), std::abs(sy));
          sx = std::copysign(s, sx);
          sy = std::copysign(s, sy);
        }
        break;
      }
      default:
        break;
    }
    // The window origin lands on the viewport origin: with a window origin x of 100 and a scale of
    // 2, logical x 100 maps to the viewport origin's x.
    return QTransform(sx, 0, 0, sy, State.ViewportOrg.x() - State.WindowOrg.x() * sx,
                      State.ViewportOrg.y() - State.WindowOrg.y() * sy);
  }

  // Sets the clip in picture pixels under an identity transform, then restores the caller's
  // transform. Each call replaces the painter's clip, which drops any narrowing an earlier Text
  // made with EtoClipped.
  void ApplyClip() {
    if (State.Clip) {
      const QTransform transform = Painter.transform();
      Painter.resetTransform();
      Painter.setClipRect(*State.Clip);
      Painter.setTransform(transform);
    } else {
      Painter.setClipping(false);
    }
  }

  QPen MakePen() const {
    const Pen& pen = State.CurrentPen;
    const uint32_t style = pen.Style & 0xF;
    if (style == PsNull) return QPen(Qt::NoPen);
    QPen result(pen.Colour);
    // A pen is cosmetic (one device pixel, unscaled) unless it is marked geometric or is wider
    // than 1, so widths 0 and 1 both draw one pixel.
    const bool geometric = (pen.Style & PsGeometric) != 0 || pen.Width > 1;
    result.setWidthF(geometric ? pen.Width : 0);
    result.setCosmetic(!geometric);
    switch (style) {
      case PsDash: result.setStyle(Qt::DashLine); break;
      case PsDot: result.setStyle(Qt::DotLine); break;
      case PsDashDot: result.setStyle(Qt::DashDotLine); break;
      case PsDashDotDot: result.setStyle(Qt::DashDotDotLine); break;
      default: result.setStyle(Qt::SolidLine); break;
    }
    const uint32_t cap = pen.Style & 0xF00;
    // Caps and joins that the style does not name are round.
    result.setCapStyle(cap == PsEndcapSquare ? Qt::SquareCap : cap == PsEndcapFlat ? Qt::FlatCap : Qt::RoundCap);
    const uint32_t join = pen.Style & 0xF000;
    result.setJoinStyle(join == PsJoinBevel ? Qt::BevelJoin : join == PsJoinMiter ? Qt::MiterJoin : Qt::RoundJoin);
    return result;
  }

  QBrush MakeBrush() const {
    const Brush& brush = State.CurrentBrush;
    switch (brush.Style) {
      case BsNull:
        return QBrush(Qt::NoBrush);
      case BsHatched: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern,
                                                 Qt::DiagCrossPattern};
        // A hatch index of 6 or more falls back to a solid fill.
        return QBrush(brush.Colour, brush.Hatch < 6 ? hatches[brush.Hatch] : Qt::SolidPattern);
      }
      case BsPattern: case BsDibPattern: case BsDibPatternPt:
        // Pattern records whose bitmap gave a null image draw in the brush colour, which those
        // records set to grey.
        if (!brush.Pattern.isNull()) return QBrush(brush.Pattern);
        return QBrush(brush.Colour);
      default:
        return QBrush(brush.Colour);
    }
  }

  // Inside a path, shapes are only appended. Whether they are filled or stroked is decided later
  // by DrawPath.
  void Add(const QPainterPath& shape, PaintWith paint) {
    if (InPath) {
      Path.addPath(shape);
      return;
    }
    Draw(shape, paint);
  }

  void Draw(const QPainterPath& shape, PaintWith paint) {
    const bool fill = paint != PaintWith::Pen;
    const bool stroke = paint != PaintWith::Brush;
    // A wide pen reaches beyond the shape's points by up to its miter length.
    const double pen = stroke ? Transform().mapRect(QRectF(0, 0, MakePen().widthF(), MakePen().widthF())).width() : 0;
    const double margin = 2 + 2 * pen;
    // Charged for the shape's control-point box in picture pixels, grown by the margin, whether or
    // not it lies inside the picture.
    Charge(Transform().map(shape).controlPointRect().adjusted(-margin, -margin, margin, margin));
    Painter.setTransform(Transform());
    ApplyClip();
    if (fill && State.CurrentBrush.Style != BsNull) {
      QPainterPath filled = shape;
      filled.setFillRule(State.FillRule);
      // A hatched brush over an opaque background first paints the background colour beneath the
      // hatch lines.
      if (State.CurrentBrush.Style == BsHatched && State.BackMode == Opaque)
        Painter.fillPath(filled, State.BackColour);
      Painter.fillPath(filled, MakeBrush());
    }
    if (stroke) Painter.strokePath(shape, MakePen());
  }

  // The spending limit shared by every Charge call of one playback.
  static constexpr double MaxPixelWork = 2.0e9;  // a few seconds of drawing
  // Opened on the image when the Player is built and ended when it is destroyed. The decoders
  // scope the Player so that this happens before the pixels are returned.
  QPainter Painter;
  double Spent = 0;
  QTransform DeviceToImage;
  double PixelsPerMmX;
  double PixelsPerMmY;
  bool CanDrawText;
  // States pushed by SaveState; RestoreState truncates it.
  std::vector<DeviceState> Saved;
  bool InPath = false;
  // The shapes collected between BeginPath and DrawPath. Shapes added by Add keep their own moves
  // and closes.
  QPainterPath Path;
};

// Decodes a DIB through DibReader into 32-bit pixels. The copy is needed because the QImage would
// otherwise point into the PixelBuffer, which is freed on return. A null bitsOffset leaves finding
// the bits to ReadDib.
QImage BitmapFrom(const uint8_t* header, size_t size, std::optional<size_t> bitsOffset) {
  DibOptions options;
  options.Headers = DibHeaders::Extended;
  options.BitsOffset = bitsOffset;
  const PixelBuffer pixels = DibToPixels(ReadDib(header, size, options));
  return QImage(pixels.Bytes.data(), pixels.Width, pixels.Height, pixels.Stride, QImage::Format_RGB32)
      .copy();
}

// Both formats draw into the same kind of picture: white, opaque.
struct PictureCanvas {
  PixelBuffer Pixels;
  QImage Image;
  // The picture size is checked before it is narrowed to int32. Image shares Pixels' memory, so
  // painting on Image fills the buffer that the decoders return.
  PictureCanvas(int64_t width, int64_t height) {
    CheckPictureSize(width, height);
    Pixels = PixelBuffer::Make(static_cast<int32_t>(width), static_cast<int32_t>(height), PixelFormat::Bgrx32);
    Image = QImage(Pixels.Bytes.data(), Pixels.Width, Pixels.Height, Pixels.Stride, QImage::Format_RGB32);
    // Starts white, so areas that no record touches stay white.
    Image.fill(Qt::white);
  }
};

// ---- Windows metafiles ----


std::vector<QPointF> WmfPoints(const Bytes& r, size_t at, size_t count) {
  // The whole run is checked before the loop. Each point is a signed 16-bit x, then y.
  r.Need(at, count * 4);
  std::vector<QPointF> points(count);
  for (size_t i = 0; i < count; ++i) points[i] = QPointF(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
  return points;
}

QRectF WmfRect(const Bytes& r, size_t at) {  // stored bottom, right, top, left
  const double bottom = r.I16(at), right = r.I16(at + 2), top = r.I16(at + 4), left = r.I16(at + 6);
  // Built from two corners as given, so the width is right minus left and may be negative before
  // normalizing.
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Each new object takes the lowest free slot, and deleting it frees that slot for reuse, so
// records refer to objects by the slot they were given. With 0 slots, every object is dropped.
class WmfTable {
 public:
  explicit WmfTable(size_t size) : Slots(size), Used(size, false) {}
  void Add(GdiObject object) {
    for (size_t i = 0; i < Slots.size(); ++i)
      if (!Used[i]) {
        Slots[i] = std::move(object);
        Used[i] = true;
        return;
      }
    // A file with more objects than its header announced: keep playing, drop the object.
  }
  const GdiObject* Get(uint32_t index) const {
    // Null for a free slot or an index out of range, and the caller then ignores the record.
    return index < Slots.size() && Used[index] ? &Slots[index] : nullptr;
  }
  void Delete(uint32_t index) {
    if (index < Slots.size()) Used[index] = false;
  }

 private:
  std::vector<GdiObject> Slots;
  std::vector<bool> Used;
};

QString WmfText(const Bytes& r, size_t at, size_t count) {
  r.Need(at, count);
  // One character per byte, read as Latin-1; embedded NULs are kept.
  return QString::fromLatin1(reinterpret_cast<const char*>(r.At(at)), static_cast<qsizetype>(count));
}

// Parameters appear last argument first, so a coordinate pair has y at the lower offset and x
// after it.
void PlayWmfRecord(Player& p, WmfTable& objects, uint16_t function, const Bytes& r) {
  // Parameters start after the record's size (4 bytes) and function (2 bytes).
  constexpr size_t P = 6;
  DeviceState& s = p.State;
  switch (function) {
    case 0x0201: s.BackColour = ColourRef(r.U32(P)); break;               // SETBKCOLOR
    case 0x0102: s.BackMode = r.U16(P); break;                            // SETBKMODE
    case 0x0103: s.MapMode = r.U16(P); break;                             // SETMAPMODE
    // 2 selects winding fill; any other value selects odd-even.
    case 0x0106: s.FillRule = r.U16(P) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
    case 0x0209: s.TextColour = ColourRef(r.U32(P)); break;               // SETTEXTCOLOR
    case 0x012E: s.TextAlign = r.U16(P); break;                           // SETTEXTALIGN
    case 0x020B: s.WindowOrg = QPointF(r.I16(P + 2), r.I16(P)); break;    // SETWINDOWORG
    case 0x020C: s.WindowExt = QSizeF(r.I16(P + 2), r.I16(P)); break;     // SETWINDOWEXT
    case 0x020D: s.ViewportOrg = QPointF(r.I16(P + 2), r.I16(P)); break;  // SETVIEWPORTORG
    case 0x020E: s.ViewportExt = QSizeF(r.I16(P + 2), r.I16(P)); break;   // SETVIEWPORTEXT
    case 0x020F: s.WindowOrg += QPointF(r.I16(P + 2), r.I16(P)); break;   // OFFSETWINDOWORG
    case 0x0211: s.ViewportOrg += QPointF(r.I16(P + 2), r.I16(P)); break; // OFFSETVIEWPORTORG
    // The x numerator is at P+6 and the x denominator at P+4, then the y numerator at P+2 and the
    // y denominator at P.
    case 0x0410: p.ScaleExtent(s.WindowExt, r.I16(P + 6), r.I16(P + 4), r.I16(P + 2), r.I16(P)); break;
    case 0x0412: p.ScaleExtent(s.ViewportExt, r.I16(P + 6), r.I16(P + 4), r.I16(P + 2), r.I16(P)); break;
    case 0x0416: p.IntersectClip(WmfRect(r, P)); break;                   // INTERSECTCLIPRECT
    case 0x001E: p.SaveState(); break;                                    // SAVEDC
    case 0x0127: p.RestoreState(r.I16(P)); break;                         // RESTOREDC
    case 0x0214: p.MoveTo(QPointF(r.I16(P + 2), r.I16(P))); break;        // MOVETO
    case 0x0213: p.LineTo(QPointF(r.I16(P + 2), r.I16(P))); break;        // LINETO
    // A word with the point count comes first, then the points.
    case 0x0325: p.Polyline(WmfPoints(r, P + 2, r.U16(P))); break;        // POLYLINE
    // A single polygon goes through PolyPolygon, so it is closed, filled and stroked.
    case 0x0324: p.PolyPolygon({WmfPoints(r, P + 2, r.U16(P))}); break;   // POLYGON
    case 0x0538: {                                                        // POLYPOLYGON
      const size_t count = r.U16(P);
      std::vector<std::vector<QPointF>> polygons;
      // Count words of point counts follow the polygon count, then all the points. With 2 polygons
      // of 3 and 4 points, points start at P+6 and the second polygon at P+18.
      size_t at = P + 2 + 2 * count;
      for (size_t i = 0; i < count; ++i) {
        const size_t points = r.U16(P + 2 + 2 * i);
        polygons.push_back(WmfPoints(r, at, points));
        at += 4 * points;
      }
      p.PolyPolygon(polygons);
      break;
    }
    case 0x041B: p.Rectangle(WmfRect(r, P)); break;                       // RECTANGLE
    // The corner height is at P, the corner width at P+2, and the rectangle follows them.
    case 0x061C: p.RoundRect(WmfRect(r, P + 4), r.I16(P + 2), r.I16(P)); break;
    case 0x0418: p.Ellipse(WmfRect(r, P)); break;                         // ELLIPSE
    case 0x0817: case 0x081A: case 0x0830: {                              // ARC, PIE, CHORD
      // The end point comes before the start point, and the box follows both.
      const QPointF end(r.I16(P + 2), r.I16(P)), start(r.I16(P + 6), r.I16(P + 4));
      const auto kind = function == 0x0817 ? Player::ArcKind::Arc
                        : function == 0x081A ? Player::ArcKind::Pie : Player::ArcKind::Chord;
      p.Arc(kind, WmfRect(r, P + 8), start, end);
      break;
    }
    // The colour takes the first four bytes; y is at P+4 and x at P+6.
    case 0x041F: p.SetPixel(QPointF(r.I16(P + 6), r.I16(P + 4)), ColourRef(r.U32(P))); break;
    case 0x061D: {                                                        // PATBLT
      // The raster operation takes four bytes at P, followed by height, width, y and x.
      const double h = r.I16(P + 4), w = r.I16(P + 6), y = r.I16(P + 8), x = r.I16(P + 10);
      p.PatternFill(QRectF(x, y, w, h), r.U32(P));
      break;
    }
    case 0x0521: {                                                        // TEXTOUT
      const size_t count = r.U16(P);
      // The string is padded to an even length. A count of 5 takes 6 bytes, so y is at P+8 and x
      // at P+10.
      const size_t after = P + 2 + (count + 1) / 2 * 2;
      p.Text(QPointF(r.I16(after + 2), r.I16(after)), WmfText(r, P + 2, count), 0, std::nullopt);
      break;
    }
    case 0x0A32: {                                                        // EXTTEXTOUT
      const QPointF at(r.I16(P + 2), r.I16(P));
      const size_t count = r.U16(P + 4);
      const uint16_t options = r.U16(P + 6);
      size_t text = P + 8;
      std::optional<QRectF> box;
      // The box is present only when the options ask for an opaque fill or clipping. Otherwise the
      // string follows the options directly, and any data after the string is not read.
      if ((options & (EtoOpaque | EtoClipped)) != 0) {
        box = QRectF(QPointF(r.I16(text), r.I16(text + 2)), QPointF(r.I16(text + 4), r.I16(text + 6)));
        text += 8;
      }
      p.Text(at, WmfText(r, text, count), options, box);
      break;
    }
    case 0x02FA: {                                                        // CREATEPENINDIRECT
      // Style at P and width at P+2; P+4 is not read, and the colour is at P+6.
      objects.Add(Pen{ColourRef(r.U32(P + 6)), r.U16(P), static_cast<double>(r.I16(P + 2))});
      break;
    }
    case 0x02FC: {                                                        // CREATEBRUSHINDIRECT
      // Style, colour and hatch index, in that order.
      objects.Add(Brush{ColourRef(r.U32(P + 2)), r.U16(P), r.U16(P + 6)});
      break;
    }
    case 0x02FB: {                                                        // CREATEFONTINDIRECT
      Font font;
      // P+2 and P+6 are not read; the flag bytes follow the weight.
      font.Height = r.I16(P);
      font.Escapement = r.I16(P + 4);
      font.Weight = r.I16(P + 8);
      font.Italic = r.U8(P + 10) != 0;
      font.Underline = r.U8(P + 11) != 0;
      font.StrikeOut = r.U8(P + 12) != 0;
      const size_t faceAt = P + 18;
      size_t length = 0;
      while (length < 32 && faceAt + length < r.Size && r.U8(faceAt + length) != 0) ++length;
      font.Face = QString::fromLatin1(reinterpret_cast<const char*>(r.At(std::min(faceAt, r.Size))),
                                      static_cast<qsizetype>(length));
      objects.Add(font);
      break;
    }
    case 0x0142: {                                                        // DIBCREATEPATTERNBRUSH
      Brush brush;
      brush.Style = BsDibPattern;
      // The grey colour is used only when the decoded pattern is null.
      brush.Colour = Qt::gray;
      // The first four bytes at P are not read; the DIB starts at P+4.
      r.Need(P + 4, 4);
      brush.Pattern = BitmapFrom(r.At(P + 4), r.Size - (P + 4), std::nullopt);
      objects.Add(brush);
      break;
    }
    case 0x00F7: case 0x01F9: case 0x06FF:                                // palette, pattern, region
      // These objects are not modelled, but each still takes a slot so later indices stay aligned.
      // The pattern brush draws in flat grey.
      objects.Add(function == 0x01F9 ? GdiObject(Brush{Qt::gray}) : GdiObject(std::monostate{}));
      break;
    case 0x012D:                                                          // SELECTOBJECT
      if (const GdiObject* object = objects.Get(r.U16(P))) p.Select(*object);
      break;
    case 0x01F0: objects.Delete(r.U16(P)); break;                         // DELETEOBJECT
    case 0x0F43: {                                                        // STRETCHDIB
      const uint32_t rop = r.U32(P);
      // Both rectangles are read from four words, last argument first; the word at P+4 is not
      // read, and the DIB follows at P+22.
      const QRectF source(r.I16(P + 12), r.I16(P + 10), r.I16(P + 8), r.I16(P + 6));
      const QRectF target(r.I16(P + 20), r.I16(P + 18), r.I16(P + 16), r.I16(P + 14));
      r.Need(P + 22, 4);
      p.DrawBitmap(BitmapFrom(r.At(P + 22), r.Size - (P + 22), std::nullopt), target, source, rop);
      break;
    }
    case 0x0B41: case 0x0940: {                                           // DIBSTRETCHBLT, DIBBITBLT
      const bool stretch = function == 0x0B41;
      const uint32_t rop = r.U32(P);
      // The form without a bitmap is recognised by its size in words: the function's high byte
      // plus 3. For 0x0940 that is 12 words (24 bytes); for 0x0B41 it is 14.
      if (r.Size / 2 == static_cast<size_t>((function >> 8) + 3)) {
        // Without a bitmap the record is a pattern fill; its target is in its last words.
        const size_t end = r.Size;
        const double h = r.I16(end - 8), w = r.I16(end - 6), y = r.I16(end - 4), x = r.I16(end - 2);
        p.PatternFill(QRectF(x, y, w, h), rop);
        break;
      }
      // Skips the four-byte raster operation.
      const size_t a = P + 4;
      QRectF source, target;
      if (stretch) {
        source = QRectF(r.I16(a + 6), r.I16(a + 4), r.I16(a + 2), r.I16(a));
        target = QRectF(r.I16(a + 14), r.I16(a + 12), r.I16(a + 10), r.I16(a + 8));
      } else {
        // The non-stretching form has one width and height for both source and target.
        const double h = r.I16(a + 4), w = r.I16(a + 6);
        source = QRectF(r.I16(a + 2), r.I16(a), w, h);
        target = QRectF(r.I16(a + 10), r.I16(a + 8), w, h);
      }
      // The DIB follows the 8 or 6 words of coordinates.
      const size_t dib = a + (stretch ? 16 : 12);
      r.Need(dib, 4);
      p.DrawBitmap(BitmapFrom(r.At(dib), r.Size - dib, std::nullopt), target, source, rop);
      break;
    }
    default:
      break;  // no visible effect here (palettes, escapes, regions, ...)
  }
}

// ---- Enhanced metafiles ----


std::vector<QPointF> EmfPoints(const Bytes& r, size_t at, size_t count, bool small) {
  // small selects 16-bit coordinate pairs; otherwise each coordinate is 32 bits.
  r.Need(at, count * (small ? 4 : 8));
  std::vector<QPointF> points(count);
  for (size_t i = 0; i < count; ++i)
    points[i] = small ? QPointF(r.I16(at + 4 * i), r.I16(at + 4 * i + 2))
                      : QPointF(r.I32(at + 8 * i), r.I32(at + 8 * i + 4));
  return points;
}

std::vector<std::vector<QPointF>> EmfPolyPoints(const Bytes& r, bool small) {
  // Layout: polygon count at 24, total point count at 28, per-polygon counts from 32, then all the
  // points.
  const size_t polys = r.U32(24);
  const size_t total = r.U32(28);
  r.Need(32, polys * 4);
  std::vector<std::vector<QPointF>> result;
  size_t at = 32 + polys * 4;
  size_t used = 0;
  for (size_t i = 0; i < polys; ++i) {
    const size_t count = r.U32(32 + 4 * i);
    used += count;
    // Per-polygon counts that add up to more than the stated total reject the record, and with it
    // the picture.
    if (used > total) r.Fail();
    result.push_back(EmfPoints(r, at, count, small));
    at += count * (small ? 4 : 8);
  }
  return result;
}

QRectF EmfRect(const Bytes& r, size_t at) {  // left, top, right, bottom (inclusive)
  return QRectF(QPointF(r.I32(at), r.I32(at + 4)), QPointF(r.I32(at + 8), r.I32(at + 12)));
}

// With no header size the result is a null image, which DrawBitmap then skips. Both ranges must
// lie inside the record and the bits must not come before the header; their offset is passed
// relative to the header.
QImage EmfBitmap(const Bytes& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits) {
  if (cbBmi == 0) return {};
  r.Need(offBmi, cbBmi);
  r.Need(offBits, cbBits);
  if (offBits < offBmi) r.Fail();
  return BitmapFrom(r.At(offBmi), r.Size - offBmi, offBits - offBmi);
}

// Offsets count from the record's start, where type and size take the first 8 bytes. Objects are
// addressed directly by handle: a create record overwrites the slot it names, and handles beyond
// the table are ignored.
void PlayEmfRecord(Player& p, std::vector<GdiObject>& objects, uint32_t type, const Bytes& r) {
  DeviceState& s = p.State;
  auto object = [&](uint32_t index) -> GdiObject* {
    return index < objects.size() ? &objects[index] : nullptr;
  };
  switch (type) {
    // In each pair the second type reads 16-bit points. All of these take the count at 24 and the
    // points from 28; bytes 8 to 23 are not read.
    case 2: case 85: p.PolyBezier(EmfPoints(r, 28, r.U32(24), type == 85)); break;
    case 3: case 86: p.PolyPolygon({EmfPoints(r, 28, r.U32(24), type == 86)}); break;
    case 4: case 87: p.Polyline(EmfPoints(r, 28, r.U32(24), type == 87)); break;
    case 5: case 88: p.PolyBezierTo(EmfPoints(r, 28, r.U32(24), type == 88)); break;
    case 6: case 89: p.PolylineTo(EmfPoints(r, 28, r.U32(24), type == 89)); break;
    case 7: case 90: p.PolyPolyline(EmfPolyPoints(r, type == 90)); break;
    case 8: case 91: p.PolyPolygon(EmfPolyPoints(r, type == 91)); break;
    case 9: s.WindowExt = QSizeF(r.I32(8), r.I32(12)); break;
    case 10: s.WindowOrg = QPointF(r.I32(8), r.I32(12)); break;
    case 11: s.ViewportExt = QSizeF(r.I32(8), r.I32(12)); break;
    case 12: s.ViewportOrg = QPointF(r.I32(8), r.I32(12)); break;
    case 15: p.SetPixel(QPointF(r.I32(8), r.I32(12)), ColourRef(r.U32(16))); break;
    case 17: s.MapMode = r.U32(8); break;
    case 18: s.BackMode = r.U32(8); break;
    case 19: s.FillRule = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
    case 22: s.TextAlign = r.U32(8); break;
    case 24: s.TextColour = ColourRef(r.U32(8)); break;
    case 25: s.BackColour = ColourRef(r.U32(8)); break;
    case 27: p.MoveTo(QPointF(r.I32(8), r.I32(12))); break;
    case 30: p.IntersectClip(EmfRect(r, 8)); break;
    // Numerator and denominator come in forward order, x then y, unlike the WMF records.
    case 31: p.ScaleExtent(s.ViewportExt, r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
    case 32: p.ScaleExtent(s.WindowExt, r.I32(8), r.I32(12), r.I32(16), r.I32(20)); break;
    case 33: p.SaveState(); break;
    case 34: p.RestoreState(r.I32(8)); break;
    case 35: case 36: {
      const QTransform form(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
      // Type 35 always replaces the world transform. Type 36 reads a mode: 1 resets it, 2 applies
      // the new form before the old one, 3 applies it after, and other modes are ignored.
      const uint32_t mode = type == 35 ? 4 : r.U32(32);
      if (mode == 1) s.World = QTransform();
      else if (mode == 2) s.World = form * s.World;
      else if (mode == 3) s.World = s.World * form;
      else if (mode == 4) s.World = form;
      break;
    }
    case 37: {
      const uint32_t index = r.U32(8);
      // With the high bit set, the rest of the index names a stock object, not a slot.
      if ((index & 0x80000000u) != 0) p.SelectStock(index & 0x7FFFFFFFu);
      else if (const GdiObject* o = object(index)) p.Select(*o);
      break;
    }
    case 38:
      // Slot at 8, style at 12 and x width at 16; 20 is not read, and the colour is at 24.
      if (GdiObject* o = object(r.U32(8))) *o = Pen{ColourRef(r.U32(24)), r.U32(12), static_cast<double>(r.I32(16))};
      break;
    case 95:
      // Style at 28, an unsigned width at 32 and the colour at 40; any style data after it is not
      // read.
      if (GdiObject* o = object(r.U32(8))) *o = Pen{ColourRef(r.U32(40)), r.U32(28), static_cast<double>(r.U32(32))};
      break;
    case 39:
      // Style at 12, colour at 16 and hatch index at 20.
      if (GdiObject* o = object(r.U32(8))) *o = Brush{ColourRef(r.U32(16)), r.U32(12), r.U32(20)};
      break;
    case 93: case 94:
      if (GdiObject* o = object(r.U32(8))) {
        Brush brush{Qt::gray, BsDibPatternPt};
        // Header offset and size at 16 and 20, bits offset and size at 24 and 28. A missing header
        // leaves a null pattern, which draws in grey.
        brush.Pattern = EmfBitmap(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28));
        *o = brush;
      }
      break;
    case 82:
      if (GdiObject* o = object(r.U32(8))) {
        Font font;
        font.Height = r.I32(12);
        font.Escapement = r.I32(20);
        font.Weight = r.I32(28);
        font.Italic = r.U8(32) != 0;
        font.Underline = r.U8(33) != 0;
        font.StrikeOut = r.U8(34) != 0;
        // Bytes 16 and 24 are not read. The UTF-16 face name stops at a NUL or after 32 units, and
        // each unit read is checked against the record's size.
        for (size_t i = 0; i < 32 && r.U16(40 + 2 * i) != 0; ++i)
          font.Face.append(QChar(r.U16(40 + 2 * i)));
        *o = font;
      }
      break;
    // Types 49 and 40 both empty the slot, so selecting it afterwards changes nothing.
    case 49:
      if (GdiObject* o = object(r.U32(8))) *o = std::monostate{};
      break;
    case 40:
      if (GdiObject* o = object(r.U32(8))) *o = std::monostate{};
      break;
    case 42: p.Ellipse(EmfRect(r, 8)); break;
    case 43: p.Rectangle(EmfRect(r, 8)); break;
    // The corner's width and height are at 24 and 28.
    case 44: p.RoundRect(EmfRect(r, 8), r.I32(24), r.I32(28)); break;
    case 45: case 46: case 47: {
      // Unlike WMF, 46 is the chord and 47 the pie. The start point is at 24 and the end point at
      // 32.
      const auto kind = type == 45 ? Player::ArcKind::Arc
                        : type == 46 ? Player::ArcKind::Chord : Player::ArcKind::Pie;
      p.Arc(kind, EmfRect(r, 8), QPointF(r.I32(24), r.I32(28)), QPointF(r.I32(32), r.I32(36)));
      break;
    }
    case 54: p.LineTo(QPointF(r.I32(8), r.I32(12))); break;
    case 59: p.BeginPath(); break;
    case 60: p.EndPath(); break;
    case 61: p.CloseFigure(); break;
    case 62: p.DrawPath(PaintWith::Brush); break;
    case 63: p.DrawPath(PaintWith::BrushAndPen); break;
    case 64: p.DrawPath(PaintWith::Pen); break;
    // Type 68 also stops collecting and keeps the path for drawing.
    case 68: p.EndPath(); break;
    case 76: case 77: {                                                   // BITBLT, STRETCHBLT
      // Target x, y, width and height are at 24 to 36, then the raster operation, the source
      // origin at 44 and 48, and the bitmap fields from 84. Without a bitmap header the record
      // becomes a pattern fill.
      const QRectF target(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
      const uint32_t rop = r.U32(40);
      const size_t cbBmi = r.U32(88);
      if (cbBmi == 0) {
        p.PatternFill(target, rop);
        break;
      }
      const QImage bitmap = EmfBitmap(r, r.U32(84), cbBmi, r.U32(92), r.U32(96));
      QSizeF sourceSize = target.size();
      // Type 77 reads its own source size; type 77 reads one that matches the target.
      if (type == 77) sourceSize = QSizeF(r.I32(100), r.I32(104));
      p.DrawBitmap(bitmap, target, QRectF(QPointF(r.I32(44), r.I32(48)), sourceSize), rop);
      break;
    }
    case 80: case 81: {                                                   // SETDIBITSTODEVICE, STRETCHDIBITS
      // Source rectangle at 32 to 44 and bitmap fields at 48 to 60. Type 81 reads its destination
      // size at 72 and 76 and its raster operation at 68. Type 80 copies at the source size.
      const QRectF source(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
      const QImage bitmap = EmfBitmap(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60));
      if (type == 81) {
        p.DrawBitmap(bitmap, QRectF(r.I32(24), r.I32(28), r.I32(72), r.I32(76)), source, r.U32(68));
      } else {
        p.DrawBitmap(bitmap, QRectF(QPointF(r.I32(24), r.I32(28)), source.size()), source, SrcCopy);
      }
      break;
    }
    case 83: case 84: {                                                   // EXTTEXTOUTA, EXTTEXTOUTW
      // Bytes 8 to 35 are not read, and the string's offset counts from the record's start. The
      // box is always passed; Text uses it only when the options ask.
      const QPointF reference(r.I32(36), r.I32(40));
      const size_t count = r.U32(44);
      const size_t offString = r.U32(48);
      const uint32_t options = r.U32(52);
      const QRectF box = EmfRect(r, 56);
      QString text;
      if (type == 84) {
        r.Need(offString, count * 2);
        // Type 84 reads UTF-16 units; type 83 reads one Latin-1 byte per character.
        for (size_t i = 0; i < count; ++i) text.append(QChar(r.U16(offString + 2 * i)));
      } else {
        r.Need(offString, count);
        text = QString::fromLatin1(reinterpret_cast<const char*>(r.At(offString)), static_cast<qsizetype>(count));
      }
      p.Text(reference, text, options, box);
      break;
    }
    default:
      break;  // no visible effect here (palettes, colour adjustment, comments, ...)
  }
}

}  // namespace

// The layout gives the picture size, the frame, the first record and the object count. Each record
// is played through a Bytes that spans only that record, so any read past its end fails with
// WmfInvalid.
PixelBuffer QtMetafileDecoder::DecodeWmf(const uint8_t* data, size_t size) const {
  const WmfLayout layout = ReadWmfLayout(data, size);
  PictureCanvas canvas(layout.Width, layout.Height);
  {
  // 96/25.4 pixels per millimetre, that is 96 pixels per inch, for the metric and English map
  // modes.
  Player player(canvas.Image, QTransform(), 96.0 / 25.4, 96.0 / 25.4);
  // The picture's own frame maps onto the whole picture, as when a metafile is drawn into a
  // rectangle; the records' window settings refine it.
  player.State.MapMode = MmAnisotropic;
  player.State.WindowOrg = QPointF(layout.FrameLeft, layout.FrameTop);
  player.State.WindowExt = QSizeF(layout.FrameWidth, layout.FrameHeight);
  player.State.ViewportExt = QSizeF(canvas.Pixels.Width, canvas.Pixels.Height);
  // Sized from the header's object count; objects beyond it are dropped by WmfTable::Add.
  WmfTable objects(layout.ObjectCount);

  for (size_t at = layout.Records;;) {
    const MetafileRecord record = WmfRecordAt(data, size, at);
    if (record.End) break;
    PlayWmfRecord(player, objects, uint16_t(record.Type), Bytes(data + at, record.Size, WmfInvalid));
    // Playback ends only where WmfRecordAt reports the end.
    at += record.Size;
  }
  }  // the painter ends here, before the pixels leave
  // Moved out only after the Player's scope has closed, so the QPainter has finished writing into
  // these bytes.
  return std::move(canvas.Pixels);
}

PixelBuffer QtMetafileDecoder::DecodeEmf(const uint8_t* data, size_t size) const {
  const EmfLayout layout = ReadEmfLayout(data, size);
  PictureCanvas canvas(layout.Width, layout.Height);
  {
  // The translation moves the header's left and top to pixel 0. The header's own
  // pixels-per-millimetre values serve the physical map modes, and no starting mapping is set.
  Player player(canvas.Image, QTransform::fromTranslate(-layout.Left, -layout.Top), layout.PixelsPerMmX,
                layout.PixelsPerMmY);
  // Each handle slot starts empty, so selecting a handle before its create record changes nothing.
  std::vector<GdiObject> objects(layout.Handles);

  for (size_t at = layout.Records;;) {
    const MetafileRecord record = EmfRecordAt(data, size, at);
    if (record.End) break;
    // Records are played in file order, each through a Bytes spanning only that record, so a read
    // past its end fails with EmfInvalid.
    PlayEmfRecord(player, objects, record.Type, Bytes(data + at, record.Size, EmfInvalid));
    at += record.Size;
  }
  }  // the painter ends here, before the pixels leave
  return std::move(canvas.Pixels);
}

}  // namespace platform
