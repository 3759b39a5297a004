#include "platform/win32/GdiCanvas.h"

#include <windows.h>
#undef TextOut  // the canvas's own operation, not the character-set macro

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PixelBuffer.h"
#include "platform/win32/GdiDibSection.h"
#include "platform/win32/Win32Text.h"

namespace platform {
namespace {

struct Box {
  int32_t Left, Top, Right, Bottom;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

Box Intersect(const Box& a, const Box& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

Box Bounds(const PixelView& view) { return {0, 0, view.Width, view.Height}; }

// Copies count pixels between layouts of 3 or 4 bytes per pixel. Only a picture with
// transparency keeps a fourth byte; every other pixel arrives opaque.
void CopyPixels(const uint8_t* from, PixelFormat fromFormat, uint8_t* to, PixelFormat toFormat,
                int32_t count) {
  const int32_t fromBytes = BytesPerPixel(fromFormat), toBytes = BytesPerPixel(toFormat);
  if (fromFormat == toFormat && toFormat != PixelFormat::Bgrx32) {
    std::memcpy(to, from, size_t(count) * size_t(toBytes));
    return;
  }
  const bool keepAlpha = fromFormat == PixelFormat::Bgra32 && toFormat == PixelFormat::Bgra32;
  for (int32_t i = 0; i < count; ++i, from += fromBytes, to += toBytes) {
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
    if (toBytes == 4) to[3] = keepAlpha ? from[3] : 0xFF;
  }
}

// The part of a view inside a rectangle, moved into a drawing surface or back.
void ViewToSurface(const PixelView& view, const Box& box, GdiDibSection& surface) {
  for (int32_t y = 0; y < box.Height(); ++y)
    CopyPixels(view.Row(box.Top + y) + box.Left * BytesPerPixel(view.Format), view.Format,
               surface.Row(y), PixelFormat::Bgra32, box.Width());
}

// GDI leaves the fourth byte undefined where it draws opaque pixels; a blend computes it.
enum class Drawn { Opaque, Blended };

void SurfaceToView(GdiDibSection& surface, const Box& box, const PixelView& view, Drawn drawn) {
  const PixelFormat from = drawn == Drawn::Blended ? PixelFormat::Bgra32 : PixelFormat::Bgrx32;
  for (int32_t y = 0; y < box.Height(); ++y)
    CopyPixels(surface.Row(y), from, view.Row(box.Top + y) + box.Left * BytesPerPixel(view.Format),
               view.Format, box.Width());
}

// The source rows GDI reads directly: a DIB description over the view's own memory when its
// rows have the packed layout of a DIB, otherwise a packed copy of the rows needed.
class SourceBits {
 public:
  SourceBits(const PixelView& view, const Box& rows) {
    const int32_t bytes = BytesPerPixel(view.Format);
    const std::ptrdiff_t packed = (std::ptrdiff_t{view.Width} * bytes + 3) / 4 * 4;
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = view.Width;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = WORD(bytes * 8);
    Info.bmiHeader.biCompression = BI_RGB;
    if (view.Step == packed || view.Step == -packed) {
      // Top-down memory is a top-down DIB from the first row; bottom-up memory is a
      // bottom-up DIB from the last row, the lowest address.
      Bits = view.Step > 0 ? view.Row(rows.Top) : view.Row(rows.Bottom - 1);
      Info.bmiHeader.biHeight = view.Step > 0 ? -rows.Height() : rows.Height();
      return;
    }
    Copy.resize(size_t(packed) * size_t(rows.Height()));
    for (int32_t y = 0; y < rows.Height(); ++y)
      std::memcpy(Copy.data() + y * packed, view.Row(rows.Top + y), size_t(view.Width) * size_t(bytes));
    Bits = Copy.data();
    Info.bmiHeader.biHeight = -rows.Height();
  }
  const void* Bits = nullptr;
  BITMAPINFO Info{};

 private:
  std::vector<uint8_t> Copy;
};

class GdiCanvas final : public Canvas {
 public:
  explicit GdiCanvas(const PixelView& target) : View(target) {}
  ~GdiCanvas() override {
    if (Font != nullptr) DeleteObject(Font);
  }

  const PixelView& Target() const override { return View; }

  void StretchDraw(const PixelView& src, const TRect& srcRect, const TRect& dstRect,
                   Scaling scaling) override {
    if (View.Empty() || src.Empty()) return;
    if (srcRect.Width() <= 0 || srcRect.Height() <= 0 || dstRect.Width() <= 0 || dstRect.Height() <= 0)
      return;
    // Only the part of the source rectangle inside the source is drawn, into the matching
    // part of the destination.
    const Box whole{srcRect.Left, srcRect.Top, srcRect.Right, srcRect.Bottom};
    const Box source = Intersect(whole, Bounds(src));
    if (source.Empty()) return;
    const double scaleX = double(dstRect.Width()) / whole.Width();
    const double scaleY = double(dstRect.Height()) / whole.Height();
    const Box target{
        int32_t(std::lround(dstRect.Left + (source.Left - whole.Left) * scaleX)),
        int32_t(std::lround(dstRect.Top + (source.Top - whole.Top) * scaleY)),
        int32_t(std::lround(dstRect.Left + (source.Right - whole.Left) * scaleX)),
        int32_t(std::lround(dstRect.Top + (source.Bottom - whole.Top) * scaleY))};
    const Box area = Intersect(target, Bounds(View));
    if (target.Empty() || area.Empty()) return;

    // Drawing happens on a surface covering only the visible part of the destination; the
    // rest is clipped away by GDI without being computed.
    GdiDibSection surface(area.Width(), area.Height());
    const bool sameSize = target.Width() == source.Width() && target.Height() == source.Height();
    SetStretchBltMode(surface.Dc(), scaling == Scaling::Smooth && !sameSize ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(surface.Dc(), 0, 0, nullptr);  // required after choosing HALFTONE
    const int x = target.Left - area.Left, y = target.Top - area.Top;
    if (src.Format == PixelFormat::Bgra32) {
      // Premultiplied pixels blend over what is there.
      ViewToSurface(View, area, surface);
      GdiDibSection pixels(source.Width(), source.Height());
      ViewToSurface(src, source, pixels);
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      AlphaBlend(surface.Dc(), x, y, target.Width(), target.Height(), pixels.Dc(), 0, 0,
                 source.Width(), source.Height(), blend);
      SurfaceToView(surface, area, View, Drawn::Blended);
    } else {
      const SourceBits bits(src, source);
      StretchDIBits(surface.Dc(), x, y, target.Width(), target.Height(), source.Left, 0,
                    source.Width(), source.Height(), bits.Bits, &bits.Info, DIB_RGB_COLORS, SRCCOPY);
      SurfaceToView(surface, area, View, Drawn::Opaque);
    }
  }

  void FillRect(const TRect& rect, uint32_t colourBGR) override {
    // A solid fill is plain memory work; GDI would only add two copies around it.
    const Box area = Intersect({rect.Left, rect.Top, rect.Right, rect.Bottom}, Bounds(View));
    if (View.Empty() || area.Empty()) return;
    const uint8_t pixel[4] = {uint8_t(colourBGR >> 16), uint8_t(colourBGR >> 8), uint8_t(colourBGR), 0xFF};
    const int32_t bytes = BytesPerPixel(View.Format);
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
      uint8_t* p = View.Row(y) + area.Left * bytes;
      for (int32_t x = area.Left; x < area.Right; ++x, p += bytes) std::memcpy(p, pixel, size_t(bytes));
    }
  }

  void TextOut(int32_t x, int32_t y, std::string_view utf8) override {
    const std::wstring text = WideFromUtf8(utf8);
    if (text.empty() || View.Empty()) return;
    HDC measure = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(measure, UiFont());
    SIZE extent{};
    GetTextExtentPoint32W(measure, text.data(), int(text.size()), &extent);
    SelectObject(measure, previous);
    DeleteDC(measure);
    // Italic overhangs reach a little past the advance; a margin of the height covers them.
    const Box area = Intersect({x, y, x + extent.cx + extent.cy, y + extent.cy}, Bounds(View));
    if (area.Empty()) return;
    GdiDibSection surface(area.Width(), area.Height());
    ViewToSurface(View, area, surface);
    SelectObject(surface.Dc(), UiFont());
    SetBkMode(surface.Dc(), TRANSPARENT);
    SetTextColor(surface.Dc(), RGB(0, 0, 0));
    SetTextAlign(surface.Dc(), TA_TOP | TA_LEFT);
    ::TextOutW(surface.Dc(), x - area.Left, y - area.Top, text.data(), int(text.size()));
    SurfaceToView(surface, area, View, Drawn::Opaque);
  }

  void Flush() override {}  // every operation has reached the target when it returns

 private:
  // The user interface's message font, which is what a program's text uses by default.
  HFONT UiFont() {
    if (Font == nullptr) {
      NONCLIENTMETRICSW metrics{};
      metrics.cbSize = sizeof(metrics);
      Font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)
                 ? CreateFontIndirectW(&metrics.lfMessageFont)
                 : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    return Font;
  }

  PixelView View;
  HFONT Font = nullptr;
};

}  // namespace

std::unique_ptr<Canvas> MakeGdiCanvas(const PixelView& target) {
  return std::make_unique<GdiCanvas>(target);
}

}  // namespace platform
