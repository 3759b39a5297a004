/*
 * Prepares a display's 3D device for 2D drawing: the constructor turns on linear filtering for
 * hardware devices, and Retarget points the device at the owner's current back buffer.
 */
#include "media/TD2D.h"

#include "media/TDXDraw.h"
#include "media/TDirectDraw.h"
#include "media/TDirectDrawSurface.h"

TD2D::TD2D(TDXDraw& owner) : Owner(owner) {
  constexpr TDXDrawOptions hardware3D = do3D | doDirectX7Mode | doHardware;
  platform::Device3D* device = owner.Device3D();
  // Filtering is set only when all three options are present and a device exists; any other
  // display keeps the device's defaults.
  if ((owner.Options() & hardware3D) == hardware3D && device != nullptr) {
    device->SetTextureStageState(0, platform::D3DTSS_MAGFILTER, platform::D3DTFG_LINEAR);
    device->SetTextureStageState(0, platform::D3DTSS_MINFILTER, platform::D3DTFG_LINEAR);
  }
}

bool TD2D::Retarget() {
  platform::Device3D* device = Owner.Device3D();
  TDirectDrawSurface* back = Owner.BackBuffer();
  if (device == nullptr || back == nullptr) return false;
  const platform::HRESULT result = device->SetRenderTarget(back->ISurface7(), 0);
  // The result is recorded with the DirectDraw object, when one exists, before success is judged.
  if (TDirectDraw* draw = Owner.DirectDrawObject()) draw->Record(result);
  return result == platform::DD_OK;
}
