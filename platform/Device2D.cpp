/*
 * Provides a 2D display device over plain memory and the window system, reporting HRESULT codes.
 * Device2D creates surfaces, clippers and palettes, keeps freed surface memory for reuse by size,
 * and remembers what it last presented. Surface2D holds Bgrx32 pixels (or 2-byte depth values) and
 * tracks a version and a band of changed rows through MarkWritten, so presenting the same surface
 * again sends only the rows that changed. A surface shown whole, one to one, twice in the same
 * place moves into the window's frame. After that, whole-row blits into it from one other surface
 * may be only recorded, and WritePendingRows copies them before anyone reads or overwrites either
 * surface.
 */
#include "platform/Device2D.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/Device3D.h"
#include "platform/Process.h"

namespace platform {

namespace {

// Every colour surface, the lent frame and the screen fills use this pixel size.
constexpr int32_t ColourBytes = 4;  // Bgrx32
// Larger requests are refused rather than attempted: no display here is near this size.
constexpr int32_t MaxSide = 16384;

// True only for a rectangle of at least one pixel lying wholly inside width by height, with Right
// and Bottom exclusive.
bool RectInside(const TRect& rect, int32_t width, int32_t height) {
  return rect.Left >= 0 && rect.Top >= 0 && rect.Left < rect.Right && rect.Top < rect.Bottom &&
         rect.Right <= width && rect.Bottom <= height;
}

// The step is kept, so the sub-view walks the parent's rows; it assumes 4-byte pixels.
PixelView SubView(const PixelView& view, const TRect& rect) {
  PixelView sub = view;
  sub.Row0 = view.Row(rect.Top) + std::ptrdiff_t(rect.Left) * ColourBytes;
  sub.Width = rect.Width();
  sub.Height = rect.Height();
  return sub;
}

// Source column or row for destination index i when n source pixels cover m destination
// pixels: the one under the destination pixel's centre, as nearest-pixel stretching does.
inline int32_t Nearest(int32_t i, int32_t n, int32_t m) {
  // The sum is done in 64 bits as (2i+1)n/(2m). For 4 source pixels over 8 destination pixels, i=0
  // gives 0, i=1 gives 0, i=2 gives 1 and i=7 gives 3. For 8 over 4, the results are 1, 3, 5 and
  // 7.
  return int32_t((int64_t(2) * i + 1) * n / (int64_t(2) * m));
}

// Nearest-pixel copy of srcRect of src (Bgr24 or Bgrx32) into dstRect of a Bgrx32 view; both
// rectangles lie inside their views.
void StretchCopy(const PixelView& dst, const TRect& dstRect, const PixelView& src,
                 const TRect& srcRect) {
  const int32_t dw = dstRect.Width(), dh = dstRect.Height();
  const int32_t sw = srcRect.Width(), sh = srcRect.Height();
  const bool packed = src.Format == PixelFormat::Bgr24;
  const int32_t srcBytes = packed ? 3 : ColourBytes;
  // The column table is filled only when widths differ; the equal-width paths below never read it.
  std::vector<int32_t> columns;
  if (sw != dw) {
    columns.resize(size_t(dw));
    for (int32_t x = 0; x < dw; ++x) columns[size_t(x)] = srcRect.Left + Nearest(x, sw, dw);
  }
  for (int32_t y = 0; y < dh; ++y) {
    // Rows are chosen the same way, or taken one to one when the heights match.
    const int32_t sy = srcRect.Top + (sh == dh ? y : Nearest(y, sh, dh));
    const uint8_t* from = src.Row(sy);
    uint32_t* to = reinterpret_cast<uint32_t*>(dst.Row(dstRect.Top + y)) + dstRect.Left;
    if (!packed && sw == dw) {
      // With the same width and a 4-byte source, each row is one memmove, which also copes with
      // overlapping rows.
      std::memmove(to, from + size_t(srcRect.Left) * ColourBytes, size_t(dw) * ColourBytes);
    } else if (packed && sw == dw) {
      // Four bytes read per pixel, the fourth dropped; the last pixel is read bytewise so
      // that no read passes the end of the row.
      const uint8_t* p = from + size_t(srcRect.Left) * 3;
      for (int32_t x = 0; x + 1 < dw; ++x, p += 3) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        // The mask clears the byte taken from the next pixel, leaving blue, green and red with the
        // unused byte at 0.
        to[x] = v & 0x00FFFFFFu;
      }
      to[dw - 1] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    } else {
      for (int32_t x = 0; x < dw; ++x) {
        // The scaled path reads 3 or 4 bytes per source pixel and always writes the unused byte as
        // 0.
        const uint8_t* p = from + size_t(columns[size_t(x)]) * size_t(srcBytes);
        to[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      }
    }
  }
}

// The drawing context of a surface. Nearest-pixel copies of opaque pictures that need no
// clipping (pictures loaded into surfaces) run here directly; everything else goes to the
// drawing layer.
class SurfaceContext final : public Canvas {
 public:
  // The layer's canvas is made at once, so a surface context cannot exist without an installed
  // backend; MakeCanvas raises otherwise.
  explicit SurfaceContext(const PixelView& view) : View(view), Inner(MakeCanvas(view)) {}
  const PixelView& Target() const override { return View; }
  void StretchDraw(const PixelView& src, const TRect& srcRect, const TRect& dstRect,
                   Scaling scaling) override {
    // Bgra32 sources go to the drawing layer, since StretchCopy drops the fourth byte.
    const bool opaque = src.Format == PixelFormat::Bgr24 || src.Format == PixelFormat::Bgrx32;
    // A rectangle reaching outside either view goes to the drawing layer, which clips.
    if (scaling == Scaling::ColourOnColour && opaque && !src.Empty() &&
        RectInside(srcRect, src.Width, src.Height) && RectInside(dstRect, View.Width, View.Height)) {
      StretchCopy(View, dstRect, src, srcRect);
      return;
    }
    Inner->StretchDraw(src, srcRect, dstRect, scaling);
  }
  void FillRect(const TRect& rect, uint32_t colourBGR) override { Inner->FillRect(rect, colourBGR); }
  void TextOut(int32_t x, int32_t y, std::string_view utf8) override { Inner->TextOut(x, y, utf8); }
  void Flush() override { Inner->Flush(); }

 private:
  PixelView View;
  std::unique_ptr<Canvas> Inner;
};

// Each pixel is written as one 32-bit value; callers check the rectangle first.
void FillView(const PixelView& view, const TRect& rect, uint32_t value) {
  for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(view.Row(y));
    std::fill(row + rect.Left, row + rect.Right, value);
  }
}

}  // namespace

// Any bit count without a flag gives 0.
uint32_t BitDepthFlag(int32_t bitCount) {
  switch (bitCount) {
    case 1: return DDBD_1;
    case 2: return DDBD_2;
    case 4: return DDBD_4;
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    default: return 0;
  }
}

// The behaviour switches live in the process state and are read again at each creation call.
Device2DBehaviour& Device2DSettings() { return Process().Device2D; }

HRESULT Clipper2D::SetHWnd(WindowId window) {
  // A window of 0 detaches; any other id must name a live window.
  if (window != 0 && !Windows().IsWindow(window)) return DDERR_INVALIDPARAMS;
  Window = window;
  return DD_OK;
}

HRESULT Palette2D::SetEntries(uint32_t start, const std::vector<PaletteEntry>& entries) {
  // The test avoids overflow in start plus size: with 256 entries, start 250 allows at most 6.
  if (start > Table.size() || entries.size() > Table.size() - start) return DDERR_INVALIDPARAMS;
  std::copy(entries.begin(), entries.end(), Table.begin() + start);
  return DD_OK;
}

static uint64_t NextSurfaceVersion() {
  static std::atomic<uint64_t> last{0};
  // The counter is process-wide and never returns 0, so each surface serial and each write gets a
  // distinct number, and an unchanged number means nothing was written.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Surface2D::Surface2D(Device2D& device, const SurfaceDesc& desc)
    : Owner(device), Serial(NextSurfaceVersion()), Version(Serial), ChangedBottom(desc.Height),
      Description(desc) {
  if (IsPrimary()) return;  // the screen has no pixel memory of its own
  // A 16-bit depth buffer is kept at its size.
  if (IsDepthBuffer() && desc.BitCount == 16) PixelBytes = 2;
  // The size in bytes: 640 by 480 at 4 bytes is 1,228,800.
  MemorySize = size_t(desc.Width) * size_t(desc.Height) * PixelBytes;
  // The memory may come from the device's cache of freed surfaces of the same size and keep old
  // pixels; fresh memory comes zeroed from calloc.
  Memory = device.TakeMemory(MemorySize);
  // CreateSurface turns this into an out-of-memory code.
  if (Memory == nullptr) throw std::bad_alloc();
  Pixels.Row0 = Memory.get();
  Pixels.Step = std::ptrdiff_t(desc.Width) * PixelBytes;
  Pixels.Width = desc.Width;
  Pixels.Height = desc.Height;
  Pixels.Format = PixelFormat::Bgrx32;
}

Surface2D::~Surface2D() {
  // Recorded rows are copied before the surface goes, because the pending list refers to it as
  // frame or as source.
  if (RowsPending) Owner.WritePendingRows();
  // Attachments are cut in both directions, so no surface keeps a link to this one.
  for (Surface2D* surface : Attached) surface->AttachedTo = nullptr;
  if (AttachedTo != nullptr) AttachedTo->DeleteAttachedSurface(this);
  DeviceContext.reset();
  ChainBackBuffer.reset();
  // InFrame is cleared so no later presentation or row write uses this surface.
  if (Owner.InFrame == this) Owner.InFrame = nullptr;
  // A surface whose pixels moved into the window frame has no Memory left, so only one that still
  // owns memory returns it to the cache.
  if (Memory != nullptr) Owner.ReturnMemory(std::move(Memory), MemorySize);
}

PixelView Surface2D::View() const {
  if (RowsPending) Owner.WritePendingRows();  // whoever looks may read them
  return Pixels;
}

void Surface2D::SimulateLoss() {
  // The rows are written while the memory is still treated as valid.
  if (RowsPending) Owner.WritePendingRows();
  Lost = true;
}

// The band only grows: writes to rows 10–20 and then 50–60 give 10–60, until PresentToScreen
// resets it.
void Surface2D::MarkWritten(int32_t top, int32_t bottom) {
  Version = NextSurfaceVersion();
  ChangedTop = std::min(ChangedTop, top);
  ChangedBottom = std::max(ChangedBottom, bottom);
}

HRESULT Surface2D::BltFastChecked(int32_t x, int32_t y, Surface2D& src, const TRect& srcRect,
                                  uint32_t flags) {
  if (Lost || src.Lost) return DDERR_SURFACELOST;
  if (DCLent || src.DCLent) return DDERR_SURFACEBUSY;
  // The screen takes no fast copies; the code returned depends on whether a clipper is attached.
  if (IsPrimary()) return Clipper() != nullptr ? DDERR_BLTFASTCANTCLIP : DDERR_UNSUPPORTED;
  // Depth buffers copy only to depth buffers with the same pixel size.
  if (src.Pixels.Empty() || IsDepthBuffer() != src.IsDepthBuffer() || PixelBytes != src.PixelBytes)
    return DDERR_INVALIDPARAMS;
  if ((flags & DDBLTFAST_DESTCOLORKEY) != 0) return DDERR_UNSUPPORTED;
  if (!RectInside(srcRect, src.Width(), src.Height())) return DDERR_INVALIDRECT;
  // 64-bit sums: a caller's coordinates near the int32 limit must not wrap into range.
  if (x < 0 || y < 0 || int64_t(x) + srcRect.Width() > Width() ||
      int64_t(y) + srcRect.Height() > Height())
    return DDERR_INVALIDRECT;

  // A source key counts only once SetColorKey has set one; otherwise the flag is ignored.
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && src.KeySet;
  // An unkeyed copy at column 0 into a frame whose window composes rows itself may be only
  // recorded.
  if (!keyed && x == 0 && TakesRowsLater && DeferRows(y, src, srcRect)) return DD_OK;
  // Pending rows on either side are copied first, so this copy reads and overwrites the real
  // pixels.
  if (RowsPending || src.RowsPending) Owner.WritePendingRows();
  const size_t rowBytes = size_t(srcRect.Width()) * PixelBytes;
  const uint8_t* from = src.Pixels.Row(srcRect.Top) + size_t(srcRect.Left) * PixelBytes;
  uint8_t* to = Pixels.Row(y) + size_t(x) * PixelBytes;
  if (!keyed && &src != this) {
    // The renderer's case: one memcpy per row.
    for (int32_t row = srcRect.Height(); row > 0; --row) {
      std::memcpy(to, from, rowBytes);
      from += src.Pixels.Step;
      to += Pixels.Step;
    }
    MarkWritten(y, y + srcRect.Height());
    return DD_OK;
  }
  // What follows covers keyed copies and copies within one surface.
  MarkWritten(y, y + srcRect.Height());
  for (int32_t row = 0; row < srcRect.Height(); ++row) {
    // Within one surface a copy downwards runs bottom-up, so rows are read before written.
    const int32_t i = (&src == this && y > srcRect.Top) ? srcRect.Height() - 1 - row : row;
    const uint8_t* s = from + i * src.Pixels.Step;
    uint8_t* d = to + i * Pixels.Step;
    if (!keyed) {
      std::memmove(d, s, rowBytes);
      continue;
    }
    const uint32_t* sp = reinterpret_cast<const uint32_t*>(s);
    uint32_t* dp = reinterpret_cast<uint32_t*>(d);
    // The key is compared on the low 24 bits only, so the unused byte never stops a pixel being
    // copied.
    for (int32_t px = 0; px < srcRect.Width(); ++px)
      if ((sp[px] & 0xFFFFFF) != (src.Key & 0xFFFFFF)) dp[px] = sp[px];
  }
  return DD_OK;
}

// Whole rows of another surface of the same width, into a surface whose window copies them in
// itself: only recorded, so that no pixel of them is copied here unless someone looks.
bool Surface2D::DeferRows(int32_t y, Surface2D& src, const TRect& srcRect) {
  // One source at a time: rows from another (the picture band, redrawn during a fade) are
  // copied as ever, so the window is not sent a second picture and then the first again.
  if (&src == this || srcRect.Left != 0 || srcRect.Width() != Width() || src.Width() != Width() ||
      Owner.InFrame != this || (Owner.RowSource != nullptr && Owner.RowSource != &src))
    return false;
  // Later deferred rows must come from this same source, and WritePendingRows copies from it.
  Owner.RowSource = &src;
  // There is one entry per frame row, -1 meaning nothing pending; resize keeps the entries
  // recorded earlier.
  Owner.PendingFrom.resize(size_t(Height()), -1);
  // Source rows 0–99 recorded at y 200 set entries 200–299 to 0–99.
  for (int32_t row = 0; row < srcRect.Height(); ++row) Owner.PendingFrom[size_t(y + row)] = srcRect.Top + row;
  // Both surfaces are flagged, so reading or drawing into either first writes the rows.
  RowsPending = src.RowsPending = true;
  // The rows are marked written although no pixel moved, so the next presentation includes them.
  MarkWritten(y, y + srcRect.Height());
  return true;
}

HRESULT Surface2D::Blt(const TRect* dstRect, Surface2D* src, const TRect* srcRect, uint32_t flags,
                       uint32_t fillColour) {
  if (Lost || (src != nullptr && src->Lost)) return DDERR_SURFACELOST;
  if (DCLent || (src != nullptr && src->DCLent)) return DDERR_SURFACEBUSY;
  // A null destination rectangle means the whole surface.
  const TRect whole{0, 0, Width(), Height()};
  const TRect dst = dstRect != nullptr ? *dstRect : whole;

  if ((flags & DDBLT_COLORFILL) != 0) {
    // A colour fill of the screen goes straight to the window.
    if (IsPrimary()) return FillScreen(fillColour);
    if (!RectInside(dst, Width(), Height())) return DDERR_INVALIDRECT;
    if (RowsPending) Owner.WritePendingRows();
    FillView(Pixels, dst, fillColour);
    MarkWritten(dst.Top, dst.Bottom);
    return DD_OK;
  }
  // Depth buffers take part only in fills.
  if (src == nullptr || src->Pixels.Empty() || src->IsDepthBuffer() || IsDepthBuffer())
    return DDERR_INVALIDPARAMS;
  const TRect from = srcRect != nullptr ? *srcRect : TRect{0, 0, src->Width(), src->Height()};
  if (!RectInside(from, src->Width(), src->Height())) return DDERR_INVALIDRECT;
  if (dst.Width() <= 0 || dst.Height() <= 0) return DDERR_INVALIDRECT;
  // On the screen the destination is in screen coordinates and is not checked against this
  // surface's size.
  if (IsPrimary()) return PresentToScreen(dst, *src, from);
  if (!RectInside(dst, Width(), Height())) return DDERR_INVALIDRECT;
  if (RowsPending || src->RowsPending) Owner.WritePendingRows();
  // Scaling here is always nearest-pixel, and no colour key is applied.
  StretchCopy(Pixels, dst, src->Pixels, from);
  MarkWritten(dst.Top, dst.Bottom);
  return DD_OK;
}

HRESULT Surface2D::PresentToScreen(const TRect& dstRect, Surface2D& src, const TRect& srcRect) {
  // An attached clipper's window is used before the cooperative window; with neither there is
  // nowhere to show the picture.
  const WindowId window = AttachedClipper != nullptr ? AttachedClipper->HWnd() : Owner.CooperativeWindow();
  if (window == 0) return DDERR_NOCLIPPERATTACHED;
  WindowSystem& windows = Windows();
  if (!windows.IsWindow(window)) return DDERR_INVALIDPARAMS;
  // The screen rectangle becomes client coordinates of the window the output is confined to.
  const TPoint origin = windows.ClientToScreen(window, TPoint{0, 0});
  // A client area at screen 100,50 and a screen rectangle of 100,50–740,530 give the client
  // rectangle 0,0–640,480.
  const TRect client{dstRect.Left - origin.X, dstRect.Top - origin.Y, dstRect.Right - origin.X,
                     dstRect.Bottom - origin.Y};
  // The same surface shown again in the same place needs only its rows written since; a
  // presentation that changes nothing still counts as one, with an empty rectangle.
  const Device2D::Shown shown{src.Serial, window, windows.GetClientRect(window), client, srcRect};
  Surface2D* inFrame = Owner.InFrame;
  if (inFrame != nullptr && inFrame != &src && inFrame->FrameWindow == window)
    inFrame->MarkWritten(0, inFrame->Height());  // overwritten by this picture
  // A surface shown whole a second time in the same place, covering the window's client area
  // one to one, is a back buffer: it moves into the window's frame, so that from then on
  // presenting it copies nothing.
  const TRect whole{0, 0, src.Width(), src.Height()};
  if (inFrame == nullptr && shown == Owner.LastShown && srcRect == whole && client == whole &&
      shown.Client == whole && !src.IsDepthBuffer() && !src.DCLent)
    src.MoveIntoFrame(window);
  TRect from = srcRect, to = client;
  // The copy is cut to the changed band only when the last presentation showed the same thing
  // without vertical scaling. Changed rows 10–60 of source 0–480 shown on client 0–480 send source
  // rows 10–60 to client rows 10–60.
  if (shown == Owner.LastShown && client.Height() == srcRect.Height()) {
    from.Top = std::max(srcRect.Top, src.ChangedTop);
    // When nothing changed, Bottom equals Top and the height is 0.
    from.Bottom = std::max(from.Top, std::min(srcRect.Bottom, src.ChangedBottom));
    to.Top = client.Top + (from.Top - srcRect.Top);
    to.Bottom = to.Top + from.Height();
  }
  // This zero-sized target is used when no row needs sending.
  const TRect nothing{to.Left, to.Top, to.Left, to.Top};
  bool kept = false;
  // A frame with pending rows, shown whole, passes the pending list with the source's pixels and
  // version to the window instead of copying the rows here. If the window declines, the rows are
  // copied and the picture is presented as usual.
  if (src.RowsPending && &src == Owner.InFrame && srcRect == whole && client == whole &&
      windows.PresentRows(window, src.Pixels, from.Top, from.Bottom, Owner.RowSource->Pixels,
                          Owner.RowSource->Version, Owner.PendingFrom)) {
    kept = true;
  } else {
    Owner.WritePendingRows();  // before this picture is shown, perhaps over them
    kept = from.Height() > 0 ? windows.Present(window, SubView(src.Pixels, from), to)
                             : windows.Present(window, SubView(src.Pixels, srcRect), nothing);
  }
  // A window that could not show it (hidden) gets all of it next time.
  Owner.LastShown = kept ? shown : Device2D::Shown{};
  // The band is reset to empty (top at the height, bottom at 0), so the next MarkWritten sets it
  // to exactly the rows written.
  src.ChangedTop = src.Height();
  src.ChangedBottom = 0;
  return DD_OK;
}

void Surface2D::MoveIntoFrame(WindowId window) {
  // hold keeps the lent frame memory alive for as long as FrameHold keeps it.
  std::shared_ptr<void> hold;
  const PixelView frame = Windows().LendFrame(window, hold);
  // Only a frame of exactly this size is taken; otherwise the surface stays in its own memory.
  if (frame.Empty() || frame.Width != Width() || frame.Height != Height() || Pixels.Empty()) return;
  const size_t rowBytes = size_t(Width()) * ColourBytes;
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(frame.Row(y), Pixels.Row(y), rowBytes);
  Memory.reset();  // back to the system: a surface of this size is not made again soon
  Pixels.Row0 = frame.Row0;
  Pixels.Step = frame.Step;
  FrameHold = std::move(hold);
  FrameWindow = window;
  // Later blits can be deferred only when the window composes rows itself.
  TakesRowsLater = Windows().ComposesRows(window);
  Owner.InFrame = this;
  DeviceContext.reset();  // it drew into the old memory
  // Every row is marked written, so the next presentation sends the whole frame.
  MarkWritten(0, Height());
}

HRESULT Surface2D::FillScreen(uint32_t colour) {
  const WindowId window = AttachedClipper != nullptr ? AttachedClipper->HWnd() : Owner.CooperativeWindow();
  if (window == 0) return DDERR_NOCLIPPERATTACHED;
  WindowSystem& windows = Windows();
  if (!windows.IsWindow(window)) return DDERR_INVALIDPARAMS;
  const TRect client = windows.GetClientRect(window);
  // A window with an empty client area is not an error; nothing is drawn.
  if (client.Width() <= 0 || client.Height() <= 0) return DD_OK;
  Owner.WritePendingRows();  // before the fill covers them
  // A client-sized picture of the colour is made and shown over the whole client rectangle.
  std::vector<uint32_t> pixels(size_t(client.Width()) * size_t(client.Height()), colour);
  PixelView view{reinterpret_cast<uint8_t*>(pixels.data()),
                 std::ptrdiff_t(client.Width()) * ColourBytes, client.Width(), client.Height(),
                 PixelFormat::Bgrx32};
  windows.Present(window, view, client);
  if (Owner.InFrame != nullptr && Owner.InFrame->FrameWindow == window)
    Owner.InFrame->MarkWritten(0, Owner.InFrame->Height());  // overwritten by the fill
  // The last presentation is forgotten, so the next one sends its whole rectangle.
  Owner.LastShown = Device2D::Shown{};
  return DD_OK;
}

HRESULT Surface2D::Flip(uint32_t) {
  // Only a primary made with a back buffer flips. Flipping presents the back buffer whole at
  // screen 0,0 and swaps nothing.
  if (!IsPrimary() || ChainBackBuffer == nullptr) return DDERR_NOTFLIPPABLE;
  if (Lost || ChainBackBuffer->Lost) return DDERR_SURFACELOST;
  if (DCLent || ChainBackBuffer->DCLent) return DDERR_SURFACEBUSY;
  const TRect whole{0, 0, ChainBackBuffer->Width(), ChainBackBuffer->Height()};
  return PresentToScreen(whole, *ChainBackBuffer, whole);
}

HRESULT Surface2D::GetDC(Canvas*& canvas) {
  canvas = nullptr;
  if (Lost) return DDERR_SURFACELOST;
  if (IsPrimary() || IsDepthBuffer()) return DDERR_CANTCREATEDC;
  if (DCLent) return DDERR_SURFACEBUSY;
  // Pending rows are written so the canvas draws over the real pixels.
  if (RowsPending) Owner.WritePendingRows();
  // The context is made once and kept; MoveIntoFrame drops it when the pixels move.
  if (DeviceContext == nullptr) DeviceContext = std::make_unique<SurfaceContext>(Pixels);
  // While the context is lent, blits, flips and another GetDC report the surface busy.
  DCLent = true;
  // The whole surface is marked written on lending and again on release, since any pixel may be
  // drawn.
  MarkWritten(0, Height());
  canvas = DeviceContext.get();
  return DD_OK;
}

HRESULT Surface2D::ReleaseDC(Canvas* canvas) {
  // Only the canvas this surface lent is taken back.
  if (!DCLent || canvas != DeviceContext.get()) return DDERR_NODC;
  // Drawing is flushed into memory before blits can read the pixels.
  DeviceContext->Flush();
  DCLent = false;
  MarkWritten(0, Height());
  return DD_OK;
}

HRESULT Surface2D::IsLost() const { return Lost ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface2D::Restore() {
  Lost = false;  // the memory is back; its contents are not
  MarkWritten(0, Height());
  // A flip chain's back buffer is restored together with its primary.
  if (ChainBackBuffer != nullptr) {
    ChainBackBuffer->Lost = false;
    ChainBackBuffer->MarkWritten(0, ChainBackBuffer->Height());
  }
  return DD_OK;
}

HRESULT Surface2D::SetColorKey(uint32_t flags, uint32_t low, uint32_t high) {
  // Only a single-colour source key is kept; BltFast's source-key flag uses it.
  if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
  if (low != high) return DDERR_UNSUPPORTED;  // colour ranges are not offered
  Key = low;
  KeySet = true;
  return DD_OK;
}

HRESULT Surface2D::SetClipper(Clipper2D* clipper) {
  AttachedClipper = clipper;
  return DD_OK;
}

HRESULT Surface2D::SetPalette(Palette2D* palette) {
  if (IsDepthBuffer()) return DDERR_UNSUPPORTED;
  AttachedPalette = palette;
  return DD_OK;
}

HRESULT Surface2D::AddAttachedSurface(Surface2D* surface) {
  if (surface == nullptr || surface == this) return DDERR_INVALIDPARAMS;
  if (surface->AttachedTo != nullptr) return DDERR_SURFACEALREADYATTACHED;
  // Only a depth buffer of the same size attaches, and each surface takes at most one, the chain's
  // back buffer included.
  if (!surface->IsDepthBuffer()) return DDERR_CANNOTATTACHSURFACE;
  if (surface->Width() != Width() || surface->Height() != Height() ||
      AttachedSurface(DDSCAPS_ZBUFFER) != nullptr)
    return DDERR_CANNOTATTACHSURFACE;
  Attached.push_back(surface);
  // The back link lets either side undo the attachment when it is destroyed.
  surface->AttachedTo = this;
  return DD_OK;
}

HRESULT Surface2D::DeleteAttachedSurface(Surface2D* surface) {
  auto it = std::find(Attached.begin(), Attached.end(), surface);
  if (it == Attached.end()) return DDERR_NOTFOUND;
  Attached.erase(it);
  surface->AttachedTo = nullptr;
  return DD_OK;
}

Surface2D* Surface2D::AttachedSurface(uint32_t caps) const {
  // The chain's back buffer is checked before attached surfaces, and a match must have every
  // requested caps bit.
  if (ChainBackBuffer != nullptr && (ChainBackBuffer->Desc().Caps & caps) == caps)
    return ChainBackBuffer.get();
  for (Surface2D* surface : Attached)
    if ((surface->Desc().Caps & caps) == caps) return surface;
  return nullptr;
}

HRESULT Device2D::Create(const DisplayDriver* driver, bool directX7,
                         std::unique_ptr<Device2D>& device) {
  // The output is cleared first, so a refusal leaves it empty.
  device.reset();
  const Device2DBehaviour& behaviour = Device2DSettings();
  if (behaviour.RefuseDevice) return DDERR_NODIRECTDRAWHW;
  std::unique_ptr<Device2D> made(new Device2D());
  if (driver != nullptr) made->DriverInfo = *driver;
  // The old-driver setting withdraws both newer interfaces; version 7 is also given only when
  // asked for.
  made->Interface7 = directX7 && !behaviour.OldDriver;
  made->Interface4 = !behaviour.OldDriver;
  made->VideoMemory = behaviour.VideoMemory;
  made->Hardware3D = behaviour.Hardware3D;
  device = std::move(made);
  return DD_OK;
}

std::vector<DisplayDriver> Device2D::EnumerateDrivers() {
  // The list holds only the primary display.
  return {DisplayDriver{"", "Primary Display Driver"}};
}

Device2D::~Device2D() { LeaveFullScreen(); }

void Device2D::WritePendingRows() {
  if (RowSource == nullptr) return;
  // RowSource is set only through the frame surface, so InFrame is present here.
  const size_t rowBytes = size_t(InFrame->Width()) * ColourBytes;
  for (size_t y = 0; y < PendingFrom.size(); ++y) {
    if (PendingFrom[y] < 0) continue;
    std::memcpy(InFrame->Pixels.Row(int32_t(y)), RowSource->Pixels.Row(PendingFrom[y]), rowBytes);
    PendingFrom[y] = -1;
  }
  // Both flags are cleared, so neither surface writes rows again until new ones are recorded.
  InFrame->RowsPending = RowSource->RowsPending = false;
  RowSource = nullptr;
}

SurfaceMemory Device2D::TakeMemory(size_t size) {
  // The cache is searched newest first for an exact size match.
  for (auto it = MemoryCache.rbegin(); it != MemoryCache.rend(); ++it) {
    if (it->Size != size) continue;
    SurfaceMemory memory = std::move(it->Memory);
    CachedBytes -= size;
    // std::next(it).base() is the forward iterator to the same element.
    MemoryCache.erase(std::next(it).base());
    return memory;
  }
  return SurfaceMemory(static_cast<uint8_t*>(std::calloc(size, 1)));
}

void Device2D::ReturnMemory(SurfaceMemory memory, size_t size) {
  // The cache holds at most 64 MiB. A larger block is freed at once; otherwise the oldest entries
  // go until the new one fits, so with 60 MiB cached, returning 8 MiB drops entries until at most
  // 56 MiB remain.
  constexpr size_t Limit = size_t(64) << 20;
  if (size > Limit) return;
  while (CachedBytes + size > Limit && !MemoryCache.empty()) {
    CachedBytes -= MemoryCache.front().Size;
    MemoryCache.erase(MemoryCache.begin());
  }
  MemoryCache.push_back(CachedMemory{std::move(memory), size});
  CachedBytes += size;
}

HRESULT Device2D::GetCaps(DeviceCaps* driverCaps, DeviceCaps* emulationCaps) const {
  const uint32_t common = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP |
                          DDSCAPS_COMPLEX | DDSCAPS_BACKBUFFER | DDSCAPS_SYSTEMMEMORY |
                          DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER;
  if (driverCaps != nullptr) {
    // Each caps record must declare Size 380, the only layout filled.
    if (driverCaps->Size != 380) return DDERR_INVALIDPARAMS;
    // Emulation caps never include 3D; driver caps include it only with 3D hardware.
    driverCaps->Caps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | (Hardware3D ? DDCAPS_3D : 0);
    driverCaps->SurfaceCaps = common | (VideoMemory ? DDSCAPS_VIDEOMEMORY : 0) |
                              (Hardware3D ? DDSCAPS_TEXTURE : 0);
  }
  if (emulationCaps != nullptr) {
    if (emulationCaps->Size != 380) return DDERR_INVALIDPARAMS;
    emulationCaps->Caps = DDCAPS_BLT | DDCAPS_BLTSTRETCH;
    emulationCaps->SurfaceCaps = common | DDSCAPS_TEXTURE;
  }
  return DD_OK;
}

HRESULT Device2D::CreateSurface(const SurfaceDesc& desc, std::unique_ptr<Surface2D>& surface) {
  surface.reset();
  // Only a description of Size 108 with the caps flag set is accepted.
  if (desc.Size != 108 || (desc.Flags & DDSD_CAPS) == 0) return DDERR_INVALIDPARAMS;
  const Device2DBehaviour& behaviour = Device2DSettings();
  if (behaviour.RefuseSurface) {
    // The behaviour hook may refuse a surface with any code; DD_OK lets it through.
    if (HRESULT refused = behaviour.RefuseSurface(desc); refused != DD_OK) return refused;
  }
  SurfaceDesc made = desc;
  uint32_t caps = desc.Caps;
  if ((caps & DDSCAPS_VIDEOMEMORY) != 0 && (caps & DDSCAPS_SYSTEMMEMORY) != 0)
    return DDERR_INVALIDPARAMS;
  if ((caps & DDSCAPS_VIDEOMEMORY) != 0 && !VideoMemory) return DDERR_OUTOFVIDEOMEMORY;
  // With no placement asked, video memory is chosen when the device has any, and system memory
  // otherwise.
  if ((caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) == 0)
    caps |= VideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;

  if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) {
    // The primary takes the current mode's size, so a caller may not give one.
    if ((desc.Flags & (DDSD_WIDTH | DDSD_HEIGHT)) != 0) return DDERR_INVALIDPARAMS;
    const DisplayMode mode = CurrentMode();
    made.Width = mode.Width;
    made.Height = mode.Height;
    made.BitCount = mode.BitCount;
    const bool chain = (caps & DDSCAPS_FLIP) != 0;
    if (chain) {
      // A flip chain needs the exclusive level, a back buffer count of at least 1, and the complex
      // cap.
      if ((Level & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
      if ((desc.Flags & DDSD_BACKBUFFERCOUNT) == 0 || desc.BackBufferCount < 1 ||
          (caps & DDSCAPS_COMPLEX) == 0)
        return DDERR_INVALIDPARAMS;
      caps |= DDSCAPS_FRONTBUFFER;
    }
    made.Caps = caps;
    std::unique_ptr<Surface2D> primary(new Surface2D(*this, made));
    if (chain) {
      SurfaceDesc back = made;
      back.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
      back.BackBufferCount = 0;
      // One back buffer is made whatever count was asked; it shares the primary's size, 3D cap and
      // memory placement.
      back.Caps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                  (caps & (DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY));
      try {
        primary->ChainBackBuffer.reset(new Surface2D(*this, back));
      } catch (const std::bad_alloc&) {
        // The primary already built is destroyed, and the output stays empty.
        return DDERR_OUTOFMEMORY;
      }
    }
    surface = std::move(primary);
    return DD_OK;
  }

  if ((desc.Flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
      desc.Width <= 0 || desc.Height <= 0)
    return DDERR_INVALIDPARAMS;
  // Sides above 16384 are reported as out of memory, not as invalid.
  if (desc.Width > MaxSide || desc.Height > MaxSide) return DDERR_OUTOFMEMORY;
  if ((caps & DDSCAPS_ZBUFFER) != 0) {
    const uint32_t depth = desc.ZBufferBitDepth;
    // A depth buffer needs its depth flag and a depth of 16, 24 or 32.
    if ((desc.Flags & DDSD_ZBUFFERBITDEPTH) == 0 || (depth != 16 && depth != 24 && depth != 32))
      return DDERR_INVALIDPARAMS;
    made.BitCount = int32_t(depth);
  } else {
    // Every colour surface is 32-bit, whatever bit count was asked.
    made.BitCount = 32;
  }
  made.Caps = caps;
  try {
    surface.reset(new Surface2D(*this, made));
  } catch (const std::bad_alloc&) {
    // The code reflects the memory placement that was chosen.
    return (caps & DDSCAPS_VIDEOMEMORY) != 0 ? DDERR_OUTOFVIDEOMEMORY : DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

HRESULT Device2D::CreateClipper(std::unique_ptr<Clipper2D>& clipper) {
  clipper.reset();
  if (Device2DSettings().RefuseClipper) return DDERR_OUTOFMEMORY;
  clipper = std::make_unique<Clipper2D>();
  return DD_OK;
}

HRESULT Device2D::CreatePalette(uint32_t caps, const std::vector<PaletteEntry>& entries,
                                std::unique_ptr<Palette2D>& palette) {
  palette.reset();
  // Only 8-bit palettes with exactly 256 entries are made.
  if ((caps & DDPCAPS_8BIT) == 0 || entries.size() != 256) return DDERR_INVALIDPARAMS;
  palette = std::make_unique<Palette2D>(caps);
  return palette->SetEntries(0, entries);
}

HRESULT Device2D::SetCooperativeLevel(WindowId window, uint32_t flags) {
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
  // Exclusive and full-screen must come together; NORMAL together with exclusive is refused.
  if (exclusive != fullScreen) return DDERR_INVALIDPARAMS;
  if ((flags & DDSCL_NORMAL) != 0 && exclusive) return DDERR_INVALIDPARAMS;
  WindowSystem& windows = Windows();
  if (window != 0 && !windows.IsWindow(window)) return DDERR_INVALIDPARAMS;
  if (exclusive && window == 0) return DDERR_INVALIDPARAMS;
  // Any earlier full-screen window is released before the new level applies, even when the new
  // level is not exclusive.
  LeaveFullScreen();
  Level = flags;
  LevelWindow = window;
  if (exclusive && (flags & DDSCL_NOWINDOWCHANGES) == 0) {
    // No real mode change here: the window covers the screen at the desktop's mode.
    TRect cover = windows.PrimaryMonitorRect();
    // A child window is placed in its parent's client coordinates, so the monitor rectangle is
    // shifted by the parent's client origin.
    if (const WindowId parent = windows.GetParent(window); parent != 0) {
      const TPoint origin = windows.ClientToScreen(parent, TPoint{0, 0});
      cover = TRect{cover.Left - origin.X, cover.Top - origin.Y, cover.Right - origin.X,
                    cover.Bottom - origin.Y};
    }
    windows.SetTopmost(window, true);
    windows.MoveWindow(window, cover);
    // The flag tells LeaveFullScreen that there is a topmost window to undo.
    WindowChanged = true;
  }
  return DD_OK;
}

void Device2D::LeaveFullScreen() {
  // This also runs from the destructor, so the window system and the window are checked first;
  // only the topmost state is undone.
  if (WindowChanged && LevelWindow != 0 && WindowSystemInstalled() && Windows().IsWindow(LevelWindow))
    Windows().SetTopmost(LevelWindow, false);
  WindowChanged = false;
}

std::vector<DisplayMode> Device2D::EnumDisplayModes() const { return {CurrentMode()}; }

DisplayMode Device2D::CurrentMode() const {
  // The mode is always the screen's size at 32 bits.
  return DisplayMode{Windows().ScreenWidth(), Windows().ScreenHeight(), 32};
}

HRESULT Device2D::SetDisplayMode(int32_t width, int32_t height, int32_t bitCount) {
  if ((Level & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
  // Only the current mode is accepted, and only at the exclusive level.
  return DisplayMode{width, height, bitCount} == CurrentMode() ? DD_OK : DDERR_INVALIDMODE;
}

// No mode is ever changed, so there is nothing to restore.
HRESULT Device2D::RestoreDisplayMode() { return DD_OK; }

HRESULT Device2D::WaitForVerticalBlank(uint32_t flags) {
  if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_UNSUPPORTED;
  // The window system shows each presentation whole, so there is no tearing to wait out.
  ++VBlankWaits;
  return DD_OK;
}

HRESULT Device2D::QueryDirect3D(std::unique_ptr<Direct3D7>& direct3D) {
  direct3D.reset();
  // Direct3D is offered only through the version 7 interface.
  if (!Interface7) return DDERR_UNSUPPORTED;
  direct3D.reset(new Direct3D7(Hardware3D));
  return DD_OK;
}

}  // namespace platform
