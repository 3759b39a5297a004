#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device2D.h"

// The 3D device (stands in for the platform's Direct3D 7): a software device that renders
// into 32-bit surfaces and can clear its render target and depth buffer over its viewport.
// It is always available; a hardware device is offered only when a test asks for one.
namespace platform {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};
  bool operator==(const Guid&) const = default;
};

// The reference rasteriser, which a display never chooses.
inline constexpr Guid ReferenceDeviceGuid{0x50936643, 0x13E9, 0x11D1,
                                         {0x89, 0xAA, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};
inline constexpr Guid SoftwareDeviceGuid{0x4D5A1E10, 0x7C2B, 0x4E61,
                                        {0x9A, 0x41, 0x6C, 0x75, 0x6D, 0x65, 0x6E, 0x01}};
inline constexpr Guid HardwareDeviceGuid{0x4D5A1E10, 0x7C2B, 0x4E61,
                                        {0x9A, 0x41, 0x6C, 0x75, 0x6D, 0x65, 0x6E, 0x02}};

struct Device3DInfo {
  Guid Id;
  std::string Description;
  std::string Name;
  bool Hardware = false;            // rasterises in hardware
  uint32_t RenderBitDepths = 0;     // DDBD_ flags of the targets it renders to
  uint32_t ZBufferBitDepths = 0;    // DDBD_ flags of the depth buffers it uses
};

struct Viewport3D {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  float MinZ = 0.0f;
  float MaxZ = 1.0f;
};

// Clear flags.
inline constexpr uint32_t D3DCLEAR_TARGET = 1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
inline constexpr uint32_t D3DCLEAR_STENCIL = 4;

// Texture stage states and filter values.
inline constexpr uint32_t D3DTSS_MAGFILTER = 16;
inline constexpr uint32_t D3DTSS_MINFILTER = 17;
inline constexpr uint32_t D3DTFG_POINT = 1;
inline constexpr uint32_t D3DTFG_LINEAR = 2;

class Device3D {
 public:
  // Draws into target; the viewport starts over the whole target.
  Device3D(const Device3DInfo& info, Surface2D& target);

  const Device3DInfo& Info() const { return DeviceInfo; }
  // A new target resets the viewport to the whole target.
  HRESULT SetRenderTarget(Surface2D* target, uint32_t flags);
  Surface2D* RenderTarget() const { return Target; }
  HRESULT SetViewport(const Viewport3D& viewport);
  Viewport3D Viewport() const { return View; }
  // Fills the given rectangles (none: the whole viewport), cut to the viewport, with colour
  // (0xAARRGGBB) and/or the depth buffer attached to the target with z (0.0 to 1.0).
  HRESULT Clear(uint32_t count, const TRect* rects, uint32_t flags, uint32_t colour, float z,
                uint32_t stencil);
  HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
  uint32_t TextureStageState(uint32_t stage, uint32_t state) const;

 private:
  static constexpr uint32_t Stages = 8;
  static constexpr uint32_t States = 32;
  Device3DInfo DeviceInfo;
  Surface2D* Target;
  Viewport3D View;
  std::array<std::array<uint32_t, States>, Stages> StageStates{};
};

// The 3D interface of a display object: lists its devices and makes them.
class Direct3D7 {
 public:
  explicit Direct3D7(bool hardware) : Hardware(hardware) {}
  std::vector<Device3DInfo> EnumDevices() const;
  HRESULT CreateDevice(const Guid& id, Surface2D* target, std::unique_ptr<Device3D>& device);

 private:
  bool Hardware;
};

}  // namespace platform
