/*
 * Builds and presents a display's surfaces in two ways. The blit driver makes a bare primary
 * surface and binds a clipper to the control's window. It leaves the back buffer unmade for the
 * display to size, then copies that buffer into the control's screen rectangle each frame. The
 * flip driver makes a primary surface with one attached back buffer and flips the pair, but only
 * while the display's top-level form is in the foreground. Both drivers attach the palette only
 * when the platform actually made one.
 */
#include "media/TDXDrawDriver.h"

using namespace platform;

namespace {

// Asks for an 8-bit palette filled from the setup's entries, adding the flag that allows all 256
// entries when doAllowPalette256 is set. Failure is not raised here, so callers test Made() before
// using the palette.
std::unique_ptr<TDirectDrawPalette> MakePalette(const TDXDrawSetup& setup) {
  auto palette = std::make_unique<TDirectDrawPalette>(setup.Draw);
  uint32_t caps = DDPCAPS_8BIT | DDPCAPS_INITIALIZE;
  if ((setup.Options & doAllowPalette256) != 0) caps |= DDPCAPS_ALLOW256;
  palette->CreatePalette(caps, setup.Palette);  // only meaningful on 8-bit displays: recorded
  return palette;
}

}  // namespace

TDXDrawSurfaces TDXDrawDriverBlt::Initialize(const TDXDrawSetup& setup) {
  TDXDrawSurfaces made;
  made.Primary = std::make_unique<TDirectDrawSurface>(setup.Draw);
  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS;
  desc.Caps = DDSCAPS_PRIMARYSURFACE;
  // A failed primary surface aborts setup; whatever `made` already holds is released as the
  // exception unwinds.
  if (!made.Primary->CreateSurface(desc)) throw EDXDrawError(Format(SCannotMade, "Primary Surface"));
  // Left unmade on purpose: BackBufferResizes is true for this driver, so the display creates it
  // at the control's size.
  made.Back = std::make_unique<TDirectDrawSurface>(setup.Draw);

  made.Clipper = std::make_unique<TDirectDrawClipper>(setup.Draw);
  made.Clipper->SetHandle(setup.Control.Handle());
  // The clipper follows the control's window, so the blit only paints the control's visible part
  // of the screen.
  made.Primary->SetClipper(&made.Clipper->IDDClipper());

  made.Palette = MakePalette(setup);
  // IPalette raises when no palette exists, hence the Made() test.
  if (made.Palette->Made()) made.Primary->SetPalette(&made.Palette->IPalette());
  return made;
}

void TDXDrawDriverBlt::Flip(const TDXDrawFrame& frame) {
  const TPoint origin = frame.Control.ClientOrigin();
  const TRect control{origin.X, origin.Y, origin.X + frame.Control.Width(),
                      origin.Y + frame.Control.Height()};
  const int32_t backWidth = frame.Back.Width(), backHeight = frame.Back.Height();
  TRect dst;
  // Stretch fills the control, center keeps the natural size in the middle, otherwise the natural
  // size sits at the top left. Centered example: control 800 x 600 at (100, 50), back 640 x 480
  // gives x = 100 + 80 = 180, y = 50 + 60 = 110, dst (180, 110, 820, 590).
  if ((frame.Options & doStretch) != 0) {
    dst = control;
  } else if ((frame.Options & doCenter) != 0) {
    // Integer division truncates toward zero, also for a back buffer larger than the control.
    const int32_t x = control.Left + (control.Width() - backWidth) / 2;
    const int32_t y = control.Top + (control.Height() - backHeight) / 2;
    dst = TRect{x, y, x + backWidth, y + backHeight};
  } else {
    dst = TRect{control.Left, control.Top, control.Left + backWidth, control.Top + backHeight};
  }
  if ((frame.Options & doWaitVBlank) != 0)
    frame.Draw.Record(frame.Draw.IDraw().WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN));
  // A null source rectangle copies the whole back buffer.
  frame.Primary.Blt(&dst, frame.Back, nullptr, DDBLT_WAIT);
}

TDXDrawSurfaces TDXDrawDriverFlip::Initialize(const TDXDrawSetup& setup) {
  TDXDrawSurfaces made;
  made.Primary = std::make_unique<TDirectDrawSurface>(setup.Draw);
  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.BackBufferCount = 1;
  desc.Caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  // With do3D the flip chain is also asked to be a 3D rendering target.
  if ((setup.Options & do3D) != 0) desc.Caps |= DDSCAPS_3DDEVICE;
  if (!made.Primary->CreateSurface(desc)) throw EDXDrawError(Format(SCannotMade, "Primary Surface"));

  made.Back = std::make_unique<TDirectDrawSurface>(setup.Draw);
  // With page flipping the back buffer is taken from the chain the primary surface created, not
  // made separately; an empty result raises.
  made.Back->AssignAttached(made.Primary->ISurface()->AttachedSurface(DDSCAPS_BACKBUFFER));
  if (made.Back->Empty()) throw EDXDrawError(Format(SCannotMade, "Surface"));

  // Made for the palette work of 8-bit displays; full screen needs no clipping.
  made.Clipper = std::make_unique<TDirectDrawClipper>(setup.Draw);
  made.Palette = MakePalette(setup);
  if (made.Palette->Made()) {
    made.Primary->SetPalette(&made.Palette->IPalette());
    made.Back->SetPalette(&made.Palette->IPalette());
  }
  return made;
}

void TDXDrawDriverFlip::Flip(const TDXDrawFrame& frame) {
  // Only the active form flips; otherwise the frame is dropped as a success.
  WindowSystem& windows = Windows();
  // Walks from the form up to its top-level window. Without a hooked form the root stays 0 and the
  // frame is dropped.
  WindowId root = frame.Form != nullptr ? frame.Form->Handle() : 0;
  while (root != 0 && windows.GetParent(root) != 0) root = windows.GetParent(root);
  if (root == 0 || windows.GetForegroundWindow() != root) {
    frame.Draw.Record(DD_OK);
    return;
  }
  frame.Primary.Flip(DDFLIP_WAIT);
}
