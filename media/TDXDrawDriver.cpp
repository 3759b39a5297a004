#include "media/TDXDrawDriver.h"

#include <algorithm>

#include "media/TDXDraw.h"
#include "media/TDirectDraw.h"
#include "media/TDirectDrawClipper.h"
#include "media/TDirectDrawPalette.h"
#include "media/TDirectDrawSurface.h"

using namespace platform;

TDXDrawDriver::TDXDrawDriver(TDXDraw& owner) : Owner(owner) {
  const TDXDrawOptions options = owner.Options();
  const bool hardwareScreen = (options & doFullScreen) != 0 && (options & doHardware) != 0 &&
                              (options & doSystemMemory) == 0;
  DisplayDriver driver;
  const bool chosen = hardwareScreen && (options & do3D) != 0;
  if (chosen) driver = owner.ChooseDriver();
  owner.DDraw = std::make_unique<TDirectDraw>(chosen ? &driver : nullptr,
                                              (options & doDirectX7Mode) != 0);
}

TDXDrawDriver::~TDXDrawDriver() { Owner.ReleaseDevices(); }

namespace {

void MakePalette(TDXDraw& owner, TDirectDraw& draw, std::unique_ptr<TDirectDrawPalette>& palette,
                 const std::vector<PaletteEntry>& entries) {
  palette = std::make_unique<TDirectDrawPalette>(draw);
  uint32_t caps = DDPCAPS_8BIT | DDPCAPS_INITIALIZE;
  if ((owner.EffectiveOptions() & doAllowPalette256) != 0) caps |= DDPCAPS_ALLOW256;
  palette->CreatePalette(caps, entries);  // only meaningful on 8-bit displays: recorded
}

}  // namespace

void TDXDrawDriverBlt::Initialize() {
  TDXDraw& o = Owner;
  o.Primary = std::make_unique<TDirectDrawSurface>(*o.DDraw);
  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS;
  desc.Caps = DDSCAPS_PRIMARYSURFACE;
  if (!o.Primary->CreateSurface(desc)) throw EDXDrawError(Format(SCannotMade, "Primary Surface"));
  o.Back = std::make_unique<TDirectDrawSurface>(*o.DDraw);

  o.ClipperObject = std::make_unique<TDirectDrawClipper>(*o.DDraw);
  o.ClipperObject->SetHandle(o.Handle());
  o.Primary->SetClipper(&o.ClipperObject->IDDClipper());

  MakePalette(o, *o.DDraw, o.PaletteObject, o.PaletteFromTable(0));
  if (o.PaletteObject->Made()) o.Primary->SetPalette(&o.PaletteObject->IPalette());

  o.CreateBackBuffer();
}

bool TDXDrawDriverBlt::Resize(int32_t width, int32_t height) {
  TDXDraw& o = Owner;
  o.StoredWidth = std::max(width, 1);
  o.StoredHeight = std::max(height, 1);
  if (o.InitializeSurfaceEventFired) {
    o.InitializeSurfaceEventFired = false;
    o.DoFinalizeSurface();
  }
  o.CreateBackBuffer();
  o.InitializeSurfaceEventFired = true;
  o.DoInitializeSurface();
  return true;
}

void TDXDrawDriverBlt::Flip() {
  TDXDraw& o = Owner;
  const TPoint origin = o.ClientOrigin();
  const TDXDrawOptions options = o.EffectiveOptions();
  const int32_t backWidth = o.Back->Width(), backHeight = o.Back->Height();
  TRect dst;
  if ((options & doStretch) != 0) {
    dst = TRect{origin.X, origin.Y, origin.X + o.Width(), origin.Y + o.Height()};
  } else if ((options & doCenter) != 0) {
    // Integer division truncates toward zero, also for a back buffer larger than the control.
    const int32_t x = origin.X + (o.Width() - backWidth) / 2;
    const int32_t y = origin.Y + (o.Height() - backHeight) / 2;
    dst = TRect{x, y, x + backWidth, y + backHeight};
  } else {
    dst = TRect{origin.X, origin.Y, origin.X + backWidth, origin.Y + backHeight};
  }
  if ((options & doWaitVBlank) != 0)
    o.DDraw->Record(o.DDraw->IDraw().WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN));
  o.Primary->Blt(&dst, *o.Back, nullptr, DDBLT_WAIT);
}

void TDXDrawDriverFlip::Initialize() {
  TDXDraw& o = Owner;
  o.Primary = std::make_unique<TDirectDrawSurface>(*o.DDraw);
  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.BackBufferCount = 1;
  desc.Caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if ((o.EffectiveOptions() & do3D) != 0) desc.Caps |= DDSCAPS_3DDEVICE;
  if (!o.Primary->CreateSurface(desc)) throw EDXDrawError(Format(SCannotMade, "Primary Surface"));

  o.Back = std::make_unique<TDirectDrawSurface>(*o.DDraw);
  o.Back->AssignAttached(o.Primary->ISurface()->AttachedSurface(DDSCAPS_BACKBUFFER));
  if (o.Back->Empty()) throw EDXDrawError(Format(SCannotMade, "Surface"));
  if (!o.Back->InVideoMemory()) o.Effective |= doSystemMemory;

  // Made for the palette work of 8-bit displays; full screen needs no clipping.
  o.ClipperObject = std::make_unique<TDirectDrawClipper>(*o.DDraw);
  MakePalette(o, *o.DDraw, o.PaletteObject, o.PaletteFromTable(0));
  if (o.PaletteObject->Made()) {
    o.Primary->SetPalette(&o.PaletteObject->IPalette());
    o.Back->SetPalette(&o.PaletteObject->IPalette());
  }
  if ((o.EffectiveOptions() & do3D) != 0) o.Setup3D();
}

void TDXDrawDriverFlip::Flip() {
  TDXDraw& o = Owner;
  // Only the active form flips; otherwise the frame is dropped as a success.
  WindowSystem& windows = Windows();
  WindowId root = o.HookedForm != nullptr ? o.HookedForm->Handle() : 0;
  while (root != 0 && windows.GetParent(root) != 0) root = windows.GetParent(root);
  if (root == 0 || windows.GetForegroundWindow() != root) {
    o.DDraw->Record(DD_OK);
    return;
  }
  o.Primary->Flip(DDFLIP_WAIT);
}
