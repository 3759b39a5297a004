/*
 * Implements a software 3D device that holds a render target, a viewport and a table of texture
 * stage states, plus the Direct3D7 object that lists and creates such devices. CreateDevice finds
 * an entry from EnumDevices by id. It then checks the target's caps and bit depth, and for
 * hardware entries checks for video memory, before building a Device3D whose viewport covers the
 * whole target. SetRenderTarget and SetViewport change where Clear writes. Clear cuts each
 * rectangle to the current viewport, then fills the target with a colour and the depth surface
 * attached to the target with a scaled z.
 */
#include "platform/Device3D.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// An empty overlap is clamped to zero size at its left and top edge rather than inverted, so
// FillRect's loops run zero times: {0,0,10,10} with {20,20,30,30} gives {20,20,20,20}.
TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// Value must match the surface's pixel size (uint32_t for 4 bytes, uint16_t for 2), and rect must
// lie inside the view.
template <typename Value>
void FillRect(const PixelView& view, const TRect& rect, Value value) {
  for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
    Value* row = reinterpret_cast<Value*>(view.Row(y));
    std::fill(row + rect.Left, row + rect.Right, value);
  }
}

Viewport3D WholeViewport(const Surface2D& target) {
  return Viewport3D{0, 0, target.Width(), target.Height(), 0.0f, 1.0f};
}

}  // namespace

Device3D::Device3D(const Device3DInfo& info, Surface2D& target)
    : DeviceInfo(info), Target(&target), View(WholeViewport(target)) {}

// The flags argument is not read. Every check runs before anything is assigned, so a refused call
// leaves the target and viewport as they were.
HRESULT Device3D::SetRenderTarget(Surface2D* target, uint32_t) {
  if (target == nullptr || (target->Desc().Caps & DDSCAPS_3DDEVICE) == 0 ||
      target->View().Empty())
    return DDERR_INVALIDPARAMS;
  if (target->IsLost() != DD_OK) return DDERR_SURFACELOST;
  Target = target;
  View = WholeViewport(*target);
  return DD_OK;
}

HRESULT Device3D::SetViewport(const Viewport3D& viewport) {
  // Sums are taken in 64 bits so X + Width cannot overflow. The negated depth comparisons also
  // refuse a NaN MinZ or MaxZ.
  if (viewport.X < 0 || viewport.Y < 0 || viewport.Width <= 0 || viewport.Height <= 0 ||
      int64_t(viewport.X) + viewport.Width > Target->Width() ||
      int64_t(viewport.Y) + viewport.Height > Target->Height() || !(viewport.MinZ >= 0.0f) ||
      !(viewport.MaxZ <= 1.0f) || viewport.MinZ > viewport.MaxZ)
    return DDERR_INVALIDPARAMS;
  View = viewport;
  return DD_OK;
}

HRESULT Device3D::Clear(uint32_t count, const TRect* rects, uint32_t flags, uint32_t colour,
                        float z, uint32_t) {
  // At least one clear flag is needed, and rects may be null only when count is 0.
  if ((flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0 ||
      (count > 0 && rects == nullptr))
    return DDERR_INVALIDPARAMS;
  if ((flags & D3DCLEAR_STENCIL) != 0) return DDERR_UNSUPPORTED;  // no stencil buffers here
  if (Target->IsLost() != DD_OK) return DDERR_SURFACELOST;
  if (Target->DCOut()) return DDERR_SURFACEBUSY;
  // The depth surface is looked up even for a colour-only clear, but it is required only when
  // D3DCLEAR_ZBUFFER is set.
  Surface2D* depth = Target->AttachedSurface(DDSCAPS_ZBUFFER);
  if ((flags & D3DCLEAR_ZBUFFER) != 0 && depth == nullptr) return D3DERR_ZBUFFER_NOTPRESENT;
  // The negated range test refuses NaN as well as values outside 0 to 1, even when no depth is
  // cleared.
  if (!(z >= 0.0f && z <= 1.0f)) return DDERR_INVALIDPARAMS;

  const TRect viewport{View.X, View.Y, View.X + View.Width, View.Y + View.Height};
  // The surface keeps blue, green, red in its bytes: the colour's low three bytes as they are.
  const uint32_t pixel = colour & 0x00FFFFFFu;
  uint32_t depthValue = 0;
  if (depth != nullptr) {
    // Scales z to the full range of the depth surface's bit count: for 16 bits maxDepth is 65535,
    // so z 0.5 gives llround(32767.5) = 32768.
    const double maxDepth = std::ldexp(1.0, depth->Desc().BitCount) - 1.0;
    depthValue = uint32_t(std::llround(double(z) * maxDepth));
  }
  // A count of 0 means one pass over the whole viewport. A given rectangle lying outside the
  // viewport becomes empty and fills nothing.
  const uint32_t n = count == 0 ? 1 : count;
  for (uint32_t i = 0; i < n; ++i) {
    const TRect area = count == 0 ? viewport : Intersect(rects[i], viewport);
    if ((flags & D3DCLEAR_TARGET) != 0) {
      FillRect<uint32_t>(Target->View(), area, pixel);
      Target->MarkWritten(area.Top, area.Bottom);
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
      depth->MarkWritten(area.Top, area.Bottom);
      // 2-byte depth surfaces take the value cut to 16 bits; every other size gets 32-bit writes.
      if (depth->BytesPerPixel() == 2) {
        FillRect<uint16_t>(depth->View(), area, uint16_t(depthValue));
      } else {
        FillRect<uint32_t>(depth->View(), area, depthValue);
      }
    }
  }
  return DD_OK;
}

// Out-of-range indexes (8 stages by 32 states) are refused without writing.
HRESULT Device3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= Stages || state >= States) return DDERR_INVALIDPARAMS;
  StageStates[stage][state] = value;
  return DD_OK;
}

// Out-of-range indexes read as 0, the same as an entry never set.
uint32_t Device3D::TextureStageState(uint32_t stage, uint32_t state) const {
  if (stage >= Stages || state >= States) return 0;
  return StageStates[stage][state];
}

// The reference and software entries are always listed, in that order, and the hardware entry is
// appended only when this object was built with hardware set.
std::vector<Device3DInfo> Direct3D7::EnumDevices() const {
  // Both software devices render only to the one surface format of the 2D device.
  const uint32_t depths = DDBD_16 | DDBD_24 | DDBD_32;
  std::vector<Device3DInfo> devices{
      {ReferenceDeviceGuid, "Reference rasteriser", "Reference", false, DDBD_32, depths},
      {SoftwareDeviceGuid, "Software rasteriser", "Software", false, DDBD_32, depths},
  };
  if (Hardware)
    devices.push_back({HardwareDeviceGuid, "Hardware rasteriser", "Hardware", true, DDBD_32, depths});
  return devices;
}

// device is reset first, so it stays null on every failure.
HRESULT Direct3D7::CreateDevice(const Guid& id, Surface2D* target,
                                std::unique_ptr<Device3D>& device) {
  device.reset();
  const std::vector<Device3DInfo> devices = EnumDevices();
  auto info = std::find_if(devices.begin(), devices.end(),
                           [&](const Device3DInfo& d) { return d.Id == id; });
  if (info == devices.end()) return D3DERR_INVALIDDEVICE;
  if (target == nullptr || (target->Desc().Caps & DDSCAPS_3DDEVICE) == 0 || target->View().Empty())
    return DDERR_INVALIDPARAMS;
  // The target's bit count must be among the device's render depths, which are 32 bits for every
  // listed device.
  if ((BitDepthFlag(target->Desc().BitCount) & info->RenderBitDepths) == 0)
    return DDERR_INVALIDPARAMS;
  // A hardware device renders only into video memory.
  if (info->Hardware && (target->Desc().Caps & DDSCAPS_VIDEOMEMORY) == 0)
    return D3DERR_INVALIDDEVICE;
  // A RefuseDevice3D hook in the 2D settings can veto creation after all other checks pass; its
  // non-DD_OK result is returned as is.
  if (const auto& refuse = Device2DSettings().RefuseDevice3D; refuse) {
    if (HRESULT refused = refuse(info->Hardware); refused != DD_OK) return refused;
  }
  device = std::make_unique<Device3D>(*info, *target);
  return DD_OK;
}

}  // namespace platform
