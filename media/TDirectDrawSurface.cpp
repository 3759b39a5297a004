/*
 * Wraps one platform 2D surface made on a TDirectDraw owner. The object adds itself to the owner's
 * SurfaceList on construction and removes itself on destruction, and Detach cuts that link when
 * the owner goes first. CreateSurface and SetSize make a surface this object owns, AssignAttached
 * wraps one owned elsewhere, and Release empties either kind and resets the cached description.
 * Drawing goes through a TDirectDrawSurfaceCanvas that is made on first use and borrows the
 * surface's drawing context until Release; LoadFromGraphic holds that context only for one fill.
 * Platform calls record their result through SetLastResult.
 */
#include "media/TDirectDrawSurface.h"

#include "media/TDIB.h"
#include "media/TDirectDraw.h"

namespace {

// Raised by Acquire when the surface is empty, when GetDC fails, or when GetDC hands back no
// context.
constexpr const char* SCannotDraw = "Canvas does not allow drawing";

// Gives the canvas back at the end of a fill, also when a step raises.
class CanvasGuard {
 public:
  explicit CanvasGuard(TDirectDrawSurface& surface) : Surface(surface) {}
  // Runs during stack unwinding too, so the context is given back when a drawing step in
  // LoadFromGraphic throws.
  ~CanvasGuard() { Surface.ReleaseCanvas(); }
  CanvasGuard(const CanvasGuard&) = delete;
  CanvasGuard& operator=(const CanvasGuard&) = delete;

 private:
  TDirectDrawSurface& Surface;
};

}  // namespace

TDirectDrawSurfaceCanvas::TDirectDrawSurfaceCanvas(TDirectDrawSurface& surface)
    : Surface(surface) {}

TDirectDrawSurfaceCanvas::~TDirectDrawSurfaceCanvas() { Release(); }

// A held context is returned as it is, so a run of drawing calls shares one GetDC. The result is
// recorded before it is checked, so after a throw LastResult shows why the context was refused.
platform::Canvas& TDirectDrawSurfaceCanvas::Acquire() const {
  if (Context != nullptr) return *Context;
  if (Surface.Surface == nullptr) throw Exception(SCannotDraw);
  platform::Canvas* context = nullptr;
  const platform::HRESULT result = Surface.Surface->GetDC(context);
  Surface.SetLastResult(result);
  if (result != platform::DD_OK || context == nullptr) throw Exception(SCannotDraw);
  // Context is mutable so that the const Target can borrow the context as well.
  Context = context;
  return *Context;
}

const platform::PixelView& TDirectDrawSurfaceCanvas::Target() const { return Acquire().Target(); }

void TDirectDrawSurfaceCanvas::StretchDraw(const platform::PixelView& src, const TRect& srcRect,
                                           const TRect& dstRect, platform::Scaling scaling) {
  Acquire().StretchDraw(src, srcRect, dstRect, scaling);
}

void TDirectDrawSurfaceCanvas::FillRect(const TRect& rect, uint32_t colourBGR) {
  Acquire().FillRect(rect, colourBGR);
}

void TDirectDrawSurfaceCanvas::TextOut(int32_t x, int32_t y, std::string_view utf8) {
  Acquire().TextOut(x, y, utf8);
}

void TDirectDrawSurfaceCanvas::Flush() { Acquire().Flush(); }

// ReleaseDC is called only while the surface still exists, but Context is cleared in every case,
// so the next drawing call borrows a fresh context.
void TDirectDrawSurfaceCanvas::Release() {
  if (Context == nullptr) return;
  if (Surface.Surface != nullptr) Surface.SetLastResult(Surface.Surface->ReleaseDC(Context));
  Context = nullptr;
}

// Registration is undone by the destructor, or by the owner through Detach.
TDirectDrawSurface::TDirectDrawSurface(TDirectDraw& owner) : Owner(&owner) {
  owner.SurfaceList.push_back(this);
}

// The canvas goes first: its destructor gives the context back while Surface is still set. The
// owner's list is touched only while Owner is set, and Detach clears it when the owner is
// destroyed first.
TDirectDrawSurface::~TDirectDrawSurface() {
  CanvasObject.reset();
  Release();
  if (Owner != nullptr) TDirectDraw::Remove(Owner->SurfaceList, this);
}

// The object stays usable but has no owner, so a later CreateSurface fails with
// DDERR_INVALIDPARAMS and the destructor leaves the owner's list alone.
void TDirectDrawSurface::Detach() {
  CanvasObject.reset();
  Release();
  Owner = nullptr;
}

// Null both when the owner is gone and when the owner reports no DirectX 7 interfaces.
platform::Surface2D* TDirectDrawSurface::ISurface7() const {
  return Owner != nullptr && Owner->HasIDraw7() ? Surface : nullptr;
}

platform::Surface2D& TDirectDrawSurface::RequireISurface() {
  if (Surface == nullptr) throw EDirectDrawSurfaceError(Format(SNotMade, "IDirectDrawSurface"));
  return *Surface;
}

platform::Surface2D& TDirectDrawSurface::RequireISurface7() {
  platform::Surface2D* surface = ISurface7();
  if (surface == nullptr) throw EDirectDrawSurfaceError(Format(SNotMade, "IDirectDrawSurface7"));
  return *surface;
}

// The context is given back before the surface goes, because ReleaseDC needs the surface.
// Resetting OwnedSurface destroys a surface made here; an attached surface is only forgotten.
void TDirectDrawSurface::Release() {
  if (CanvasObject != nullptr) CanvasObject->Release();
  OwnedSurface.reset();
  Surface = nullptr;
  Description = platform::SurfaceDesc{};
  // The size field is set again after the description is reset to defaults.
  Description.Size = 108;
}

// Release comes first, so a failed attempt leaves the surface empty. The description is read back
// from the platform surface, not copied from desc.
bool TDirectDrawSurface::CreateSurface(const platform::SurfaceDesc& desc) {
  Release();
  if (Owner == nullptr) {
    SetLastResult(platform::DDERR_INVALIDPARAMS);
    return false;
  }
  std::unique_ptr<platform::Surface2D> made;
  const platform::HRESULT result = Owner->IDraw().CreateSurface(desc, made);
  SetLastResult(result);
  if (result != platform::DD_OK || made == nullptr) return false;
  OwnedSurface = std::move(made);
  Surface = OwnedSurface.get();
  Description = Surface->Desc();
  return true;
}

// The surface is not put into OwnedSurface, so Release only forgets it. A null surface leaves this
// object empty with the default description.
void TDirectDrawSurface::AssignAttached(platform::Surface2D* surface) {
  Release();
  Surface = surface;
  if (Surface != nullptr) Description = Surface->Desc();
}

// Example with InSystemMemory false: the first attempt asks for a plain off-screen surface with no
// memory flag. If that fails, the second attempt asks for system memory and clears the video
// memory bit. If it succeeds, InSystemMemory becomes true, so later calls ask for system memory at
// once and never retry.
void TDirectDrawSurface::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    Release();
    return;
  }
  platform::SurfaceDesc desc;
  desc.Flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.Width = width;
  desc.Height = height;
  desc.Caps = platform::DDSCAPS_OFFSCREENPLAIN;
  if (InSystemMemory) desc.Caps |= platform::DDSCAPS_SYSTEMMEMORY;

  bool made = CreateSurface(desc);
  if (!made && (desc.Caps & platform::DDSCAPS_SYSTEMMEMORY) == 0) {
    desc.Caps = (desc.Caps & ~platform::DDSCAPS_VIDEOMEMORY) | platform::DDSCAPS_SYSTEMMEMORY;
    made = CreateSurface(desc);
    if (made) InSystemMemory = true;
  }
  if (!made) throw EDirectDrawSurfaceError(Format(SCannotMade, "Surface"));
  // Sets the source colour key to the pixel value 0. The result is recorded but does not affect
  // the outcome.
  SetColorKey(platform::DDCKEY_SRCBLT, 0, 0);
  Description = Surface->Desc();
}

// Example: width 0, height 0 and srcRect {10, 20, 110, 70} make a 100 x 50 surface. SetSize throws
// when both attempts fail, and leaves the surface empty when a size is not positive.
void TDirectDrawSurface::LoadFromGraphic(const TGraphic& picture, int32_t width, int32_t height,
                                         const TRect& srcRect) {
  if (width == 0) width = srcRect.Width();
  if (height == 0) height = srcRect.Height();
  SetSize(width, height);
  if (Empty()) return;  // nothing to fill

  // The guard is declared before any branch, so the context is given back after whichever branch
  // runs.
  CanvasGuard release(*this);
  if (const TDIB* dib = dynamic_cast<const TDIB*>(&picture)) {
    CopyFromDIB(*dib, width, height, srcRect);
  } else if (width == srcRect.Width() && height == srcRect.Height()) {
    // Same size: the whole picture is drawn at its own size, shifted so srcRect's corner lands at
    // (0, 0). With srcRect {10, 20, ...} the picture goes to {-10, -20, W-10, H-20}.
    picture.Draw(Canvas(), TRect{-srcRect.Left, -srcRect.Top, picture.Width() - srcRect.Left,
                                 picture.Height() - srcRect.Top});
  } else if (srcRect == TRect{0, 0, picture.Width(), picture.Height()}) {
    // The whole picture stretched: it draws itself at the surface's size with its own scaled
    // draw, which is smooth for decoded pictures. Going through a bitmap first would stretch
    // it colour on colour, and the stored background is enlarged several times on a screen.
    picture.Draw(Canvas(), TRect{0, 0, width, height});
  } else {
    // A picture that cannot stretch a part of itself is drawn 1:1 into a bitmap of the
    // rectangle's size first; that bitmap then stretches onto the surface.
    TDIB part;
    // The intermediate bitmap is exactly srcRect's size at 24 bits per pixel.
    part.SetSize(srcRect.Width(), srcRect.Height(), 24);
    picture.Draw(part.Canvas(), TRect{-srcRect.Left, -srcRect.Top, picture.Width() - srcRect.Left,
                                      picture.Height() - srcRect.Top});
    part.Draw(Canvas(), TRect{0, 0, width, height});
  }
}

// Reads the bitmap's pixels through View and stretches srcRect onto the surface's width x height
// with colour-on-colour scaling.
void TDirectDrawSurface::CopyFromDIB(const TDIB& dib, int32_t width, int32_t height,
                                     const TRect& srcRect) {
  // The drawing layer writes through to the bitmap's memory, so its rows are current.
  Canvas().StretchDraw(dib.View(), srcRect, TRect{0, 0, width, height},
                       platform::Scaling::ColourOnColour);
}

// Passing 0 for width and height makes the surface the picture's own size.
void TDirectDrawSurface::LoadFromGraphic(const TGraphic& picture) {
  LoadFromGraphic(picture, 0, 0, TRect{0, 0, picture.Width(), picture.Height()});
}

// The cast selects the general overload, which finds the TDIB through dynamic_cast. Without it
// this overload would call itself.
void TDirectDrawSurface::LoadFromGraphic(TDIB& dib) {
  LoadFromGraphic(static_cast<const TGraphic&>(dib));
}

// Made once and kept until the destructor or Detach; it holds a reference to this surface.
TDirectDrawSurfaceCanvas& TDirectDrawSurface::Canvas() {
  if (CanvasObject == nullptr) CanvasObject = std::make_unique<TDirectDrawSurfaceCanvas>(*this);
  return *CanvasObject;
}

// Keeps the canvas object; only the context is given back, and the next drawing call borrows it
// again.
void TDirectDrawSurface::ReleaseCanvas() {
  if (CanvasObject != nullptr) CanvasObject->Release();
}

// An empty destination returns false without recording anything.
bool TDirectDrawSurface::Blt(const TRect* dstRect, TDirectDrawSurface& source, const TRect* srcRect,
                             uint32_t flags) {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->Blt(dstRect, source.Surface, srcRect, flags);
  SetLastResult(result);
  return result == platform::DD_OK;
}

bool TDirectDrawSurface::Flip(uint32_t flags) {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->Flip(flags);
  SetLastResult(result);
  return result == platform::DD_OK;
}

// Null rectangles mean the whole surface. DDBLT_WAIT makes the call wait until the copy can be
// queued.
bool TDirectDrawSurface::Fill(uint32_t colour) {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->Blt(nullptr, nullptr, nullptr,
                                                platform::DDBLT_COLORFILL | platform::DDBLT_WAIT,
                                                colour);
  SetLastResult(result);
  return result == platform::DD_OK;
}

bool TDirectDrawSurface::Restore() {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->Restore();
  SetLastResult(result);
  return result == platform::DD_OK;
}

// An empty surface reports DD_OK without recording, so it never counts as lost.
platform::HRESULT TDirectDrawSurface::IsLost() {
  if (Surface == nullptr) return platform::DD_OK;
  const platform::HRESULT result = Surface->IsLost();
  SetLastResult(result);
  return result;
}

bool TDirectDrawSurface::SetColorKey(uint32_t flags, uint32_t low, uint32_t high) {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->SetColorKey(flags, low, high);
  SetLastResult(result);
  return result == platform::DD_OK;
}

bool TDirectDrawSurface::SetClipper(platform::Clipper2D* clipper) {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->SetClipper(clipper);
  SetLastResult(result);
  return result == platform::DD_OK;
}

bool TDirectDrawSurface::SetPalette(platform::Palette2D* palette) {
  if (Surface == nullptr) return false;
  const platform::HRESULT result = Surface->SetPalette(palette);
  SetLastResult(result);
  return result == platform::DD_OK;
}
