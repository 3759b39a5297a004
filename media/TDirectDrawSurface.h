#pragma once
#include <cstdint>
#include <memory>

#include "media/TDirectX.h"
#include "media/TGraphic.h"
#include "platform/Canvas.h"
#include "platform/Device2D.h"
#include "platform/Geometry.h"

class TDIB;
class TDirectDraw;
class TDirectDrawSurface;

// The drawing context of a surface. The context is borrowed from the surface by the first
// drawing operation and given back by Release; while it is out the surface refuses copies.
class TDirectDrawSurfaceCanvas final : public platform::Canvas {
 public:
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface& surface);
  ~TDirectDrawSurfaceCanvas() override;  // gives the context back first

  // Every operation borrows the context when none is held; without one it raises
  // "Canvas does not allow drawing".
  const platform::PixelView& Target() const override;
  void StretchDraw(const platform::PixelView& src, const TRect& srcRect, const TRect& dstRect,
                   platform::Scaling scaling) override;
  void FillRect(const TRect& rect, uint32_t colourBGR) override;
  void TextOut(int32_t x, int32_t y, std::string_view utf8) override;
  void Flush() override;

  // Gives the context back to the surface (only when one is held and the surface exists).
  void Release();
  bool HasContext() const { return Context != nullptr; }

 private:
  platform::Canvas& Acquire() const;

  TDirectDrawSurface& Surface;
  mutable platform::Canvas* Context = nullptr;
};

// An off-screen picture in the display's pixel format, made on one TDirectDraw.
class TDirectDrawSurface : public TDirectX {
 public:
  // An empty surface, registered with its owner until destroyed.
  explicit TDirectDrawSurface(TDirectDraw& owner);
  ~TDirectDrawSurface() override;
  TDirectDrawSurface(const TDirectDrawSurface&) = delete;
  TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

  // The owner, or null once the owner has been destroyed.
  TDirectDraw* DDraw() const { return Owner; }

  // (Re)creates the surface; width or height <= 0 leaves it empty. Falls back to system
  // memory once and then stays there. Raises EDirectDrawSurfaceError "Surface cannot be
  // made" when both attempts fail; the surface is then empty.
  void SetSize(int32_t width, int32_t height);
  // Copies srcRect of source one to one to (x, y): all of it, or nothing when either
  // rectangle leaves its surface. Never raises; the platform result goes to LastResult
  // except when this surface is empty.
  bool Draw(int32_t x, int32_t y, const TRect& srcRect, uint32_t flags, TDirectDrawSurface& source) {
    if (Surface == nullptr) return false;
    if (source.Surface == nullptr) {
      SetLastResult(platform::DDERR_INVALIDPARAMS);
      return false;
    }
    const platform::HRESULT result = Surface->BltFast(x, y, *source.Surface, srcRect, flags);
    SetLastResult(result);
    return result == platform::DD_OK;
  }
  // Resizes to width x height (0: the rectangle's size) and fills the surface from srcRect
  // of the picture, stretching when the sizes differ.
  void LoadFromGraphic(const TGraphic& picture, int32_t width, int32_t height, const TRect& srcRect);
  // The whole picture at its own size.
  void LoadFromGraphic(const TGraphic& picture);
  void LoadFromGraphic(TDIB& dib);

  TDirectDrawSurfaceCanvas& Canvas();
  void ReleaseCanvas();
  // The platform's general copy (clipped on the screen, stretching when the sizes differ)
  // of srcRect of source (null: all of it) into dstRect (null: all of this surface);
  // false (recorded) when refused.
  bool Blt(const TRect* dstRect, TDirectDrawSurface& source, const TRect* srcRect, uint32_t flags);
  // Shows the back buffer of a flipping chain; false (recorded) when refused.
  bool Flip(uint32_t flags);
  // Fills the whole surface with a raw pixel value; false when empty or refused.
  bool Fill(uint32_t colour);
  // Asks for lost memory back (contents are not restored); false when empty or refused.
  bool Restore();

  bool Empty() const { return Surface == nullptr; }
  // Changes with every change of the pixels and differs between surfaces; 0 when empty.
  uint64_t ContentVersion() const { return Surface != nullptr ? Surface->ContentVersion() : 0; }
  int32_t Width() const { return Description.Width; }
  int32_t Height() const { return Description.Height; }
  int32_t BitCount() const { return Description.BitCount; }
  TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }
  const platform::SurfaceDesc& SurfaceDesc() const { return Description; }
  bool SystemMemory() const { return InSystemMemory; }
  bool InVideoMemory() const { return (Description.Caps & platform::DDSCAPS_VIDEOMEMORY) != 0; }

  // The platform surface; null when empty. ISurface7 is also null when the owner has no
  // DirectX 7 interfaces.
  platform::Surface2D* ISurface() const { return Surface; }
  platform::Surface2D* ISurface7() const;
  // For operations that cannot go on without the interface: raises "%s not made".
  platform::Surface2D& RequireISurface();
  platform::Surface2D& RequireISurface7();

  // Creates the platform surface from a description, releasing the old one first whatever
  // the outcome; false (recorded) on failure.
  bool CreateSurface(const platform::SurfaceDesc& desc);
  // Wraps a surface that belongs to another one (the back buffer of a flipping chain).
  void AssignAttached(platform::Surface2D* surface);
  // Releases the platform surface; the surface becomes empty.
  void Release();
  // The platform's loss report (DD_OK or DDERR_SURFACELOST); recorded.
  platform::HRESULT IsLost();
  bool SetColorKey(uint32_t flags, uint32_t low, uint32_t high);
  bool SetClipper(platform::Clipper2D* clipper);
  bool SetPalette(platform::Palette2D* palette);

 private:
  friend class TDirectDraw;
  friend class TDirectDrawSurfaceCanvas;
  void Detach();  // the owner is being destroyed
  void CopyFromDIB(const TDIB& dib, int32_t width, int32_t height, const TRect& srcRect);

  TDirectDraw* Owner;
  std::unique_ptr<platform::Surface2D> OwnedSurface;
  platform::Surface2D* Surface = nullptr;
  platform::SurfaceDesc Description{};
  bool InSystemMemory = false;
  std::unique_ptr<TDirectDrawSurfaceCanvas> CanvasObject;
};
