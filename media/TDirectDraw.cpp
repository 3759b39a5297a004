/*
 * Wraps a 2D display device and tracks every surface, palette and clipper made on it. The
 * constructor creates the device, checks the interfaces the mode needs and reads the driver and
 * emulation caps. Each wrapper registers itself when made and removes itself when destroyed. The
 * destructor detaches those still alive, leaving them empty and ownerless.
 */
#include "media/TDirectDraw.h"

#include <algorithm>

#include "media/TDirectDrawClipper.h"
#include "media/TDirectDrawPalette.h"
#include "media/TDirectDrawSurface.h"

TDirectDraw::TDirectDraw(const platform::DisplayDriver* driver, TMode mode) {
  const bool directX7Mode = mode == TMode::DirectX7;
  const platform::HRESULT created = platform::Device2D::Create(driver, directX7Mode, Device);
  SetLastResult(created);
  if (created != platform::DD_OK || Device == nullptr)
    throw EDirectDrawError(Format(SCannotInitialized, "DirectDraw"));
  // DirectX7 mode needs both the version 7 and version 4 interfaces; Earlier needs only version 4.
  if (directX7Mode && (!Device->HasInterface7() || !Device->HasInterface4()))
    throw EDirectDrawError("Requires DirectX 7.0 or later");
  if (!directX7Mode && !Device->HasInterface4())
    throw EDirectDrawError("Requires DirectX 6.0 or later");
  SetLastResult(Device->GetCaps(&DriverCapsRecord, &EmulationCapsRecord));
}

TDirectDraw::~TDirectDraw() {
  // Popped before Detach; Detach clears the wrapper's owner, so its own destructor later skips the
  // list.
  while (!SurfaceList.empty()) {
    TDirectDrawSurface* surface = SurfaceList.back();
    SurfaceList.pop_back();
    surface->Detach();
  }
  while (!PaletteList.empty()) {
    TDirectDrawPalette* palette = PaletteList.back();
    PaletteList.pop_back();
    palette->Detach();
  }
  while (!ClipperList.empty()) {
    TDirectDrawClipper* clipper = ClipperList.back();
    ClipperList.pop_back();
    clipper->Detach();
  }
}

platform::Device2D& TDirectDraw::IDraw() {
  if (Device == nullptr) throw EDirectDrawError(Format(SNotMade, "IDirectDraw"));
  return *Device;
}

platform::Device2D& TDirectDraw::IDraw4() {
  if (Device == nullptr || !Device->HasInterface4())
    throw EDirectDrawError(Format(SNotMade, "IDirectDraw4"));
  return *Device;
}

platform::Device2D& TDirectDraw::IDraw7() {
  if (!HasIDraw7()) throw EDirectDrawError(Format(SNotMade, "IDirectDraw7"));
  return *Device;
}

template <typename T>
void TDirectDraw::Remove(std::vector<T*>& list, T* item) {
  // Removes the first match only; an item not in the list is ignored.
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// Explicit instantiations for the three wrapper kinds, since the template is defined in this file.
template void TDirectDraw::Remove(std::vector<TDirectDrawSurface*>&, TDirectDrawSurface*);
template void TDirectDraw::Remove(std::vector<TDirectDrawPalette*>&, TDirectDrawPalette*);
template void TDirectDraw::Remove(std::vector<TDirectDrawClipper*>&, TDirectDrawClipper*);
