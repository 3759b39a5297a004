#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Geometry.h"
#include "platform/WindowSystem.h"

// The 2D display device (stands in for the platform's DirectDraw): off-screen surfaces are
// 32-bit Bgrx32 pixel buffers in one format; the unclipped rectangle copy is all-or-nothing;
// presentation copies into a window through the window system. There is no video memory
// and no loss of surface memory here unless a test asks for it (Device2DBehaviour).
namespace platform {

using HRESULT = int32_t;

// Result codes. 0 is success, every failure is negative.
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_GENERIC = -1;
inline constexpr HRESULT DDERR_INVALIDPARAMS = -2;
inline constexpr HRESULT DDERR_INVALIDRECT = -3;
inline constexpr HRESULT DDERR_OUTOFMEMORY = -4;
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = -5;
inline constexpr HRESULT DDERR_SURFACELOST = -6;
inline constexpr HRESULT DDERR_SURFACEBUSY = -7;
inline constexpr HRESULT DDERR_UNSUPPORTED = -8;
inline constexpr HRESULT DDERR_NOTFOUND = -9;
inline constexpr HRESULT DDERR_INVALIDMODE = -10;
inline constexpr HRESULT DDERR_NOCLIPPERATTACHED = -11;
inline constexpr HRESULT DDERR_NOTFLIPPABLE = -12;
inline constexpr HRESULT DDERR_NODC = -13;
inline constexpr HRESULT DDERR_CANTCREATEDC = -14;
inline constexpr HRESULT DDERR_NOTLOCKED = -15;
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = -16;
inline constexpr HRESULT DDERR_BLTFASTCANTCLIP = -17;
inline constexpr HRESULT DDERR_NOZBUFFERHW = -18;
inline constexpr HRESULT DDERR_CANNOTATTACHSURFACE = -19;
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = -20;
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = -21;
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = -22;
inline constexpr HRESULT D3DERR_ZBUFFER_NOTPRESENT = -40;
inline constexpr HRESULT D3DERR_INVALIDDEVICE = -41;
inline constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = -42;

// Fields of SurfaceDesc that are valid.
inline constexpr uint32_t DDSD_CAPS = 0x1;
inline constexpr uint32_t DDSD_HEIGHT = 0x2;
inline constexpr uint32_t DDSD_WIDTH = 0x4;
inline constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr uint32_t DDSD_ZBUFFERBITDEPTH = 0x40;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;

// Surface capabilities.
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr uint32_t DDSCAPS_FLIP = 0x10;
inline constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;

// Flags of the unclipped copy.
inline constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
inline constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
inline constexpr uint32_t DDBLTFAST_DESTCOLORKEY = 0x2;
inline constexpr uint32_t DDBLTFAST_WAIT = 0x10;

// Flags of the general (clipped, stretching) copy.
inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDBLT_WAIT = 0x1000000;

inline constexpr uint32_t DDCKEY_SRCBLT = 0x8;
inline constexpr uint32_t DDFLIP_WAIT = 0x1;
inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;

// Cooperative levels.
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
inline constexpr uint32_t DDSCL_NOWINDOWCHANGES = 0x4;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
inline constexpr uint32_t DDSCL_ALLOWMODEX = 0x40;

// Palette capabilities.
inline constexpr uint32_t DDPCAPS_8BIT = 0x4;
inline constexpr uint32_t DDPCAPS_INITIALIZE = 0x8;
inline constexpr uint32_t DDPCAPS_ALLOW256 = 0x400;

// Driver capabilities (DeviceCaps::Caps).
inline constexpr uint32_t DDCAPS_3D = 0x1;
inline constexpr uint32_t DDCAPS_BLT = 0x40;
inline constexpr uint32_t DDCAPS_BLTSTRETCH = 0x200;

// Render and depth bit depths as flags.
inline constexpr uint32_t DDBD_1 = 0x4000;
inline constexpr uint32_t DDBD_2 = 0x2000;
inline constexpr uint32_t DDBD_4 = 0x1000;
inline constexpr uint32_t DDBD_8 = 0x800;
inline constexpr uint32_t DDBD_16 = 0x400;
inline constexpr uint32_t DDBD_24 = 0x200;
inline constexpr uint32_t DDBD_32 = 0x100;
uint32_t BitDepthFlag(int32_t bitCount);  // 0 for a depth without a flag

struct SurfaceDesc {
  uint32_t Size = 108;
  uint32_t Flags = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t BackBufferCount = 0;
  uint32_t ZBufferBitDepth = 0;
  int32_t BitCount = 0;  // bits per pixel of the surface (filled in by the device)
  uint32_t Caps = 0;
};

// The capability record of a driver (and of the emulation layer).
struct DeviceCaps {
  uint32_t Size = 380;
  uint32_t Caps = 0;
  uint32_t SurfaceCaps = 0;  // DDSCAPS_ bits the driver supports
};

struct DisplayMode {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  bool operator==(const DisplayMode&) const = default;
};

struct PaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Flags = 0;
};

// A display driver as enumerated; the primary driver has an empty Id.
struct DisplayDriver {
  std::string Id;
  std::string Description;
};

class Device2D;

// Pixel memory of a surface, from calloc so that fresh memory is not written twice.
struct FreeMemory {
  void operator()(uint8_t* memory) const { std::free(memory); }
};
using SurfaceMemory = std::unique_ptr<uint8_t, FreeMemory>;

class Clipper2D {
 public:
  HRESULT SetHWnd(WindowId window);
  WindowId HWnd() const { return Window; }

 private:
  WindowId Window = 0;
};

class Palette2D {
 public:
  explicit Palette2D(uint32_t caps) : Caps(caps) {}
  HRESULT SetEntries(uint32_t start, const std::vector<PaletteEntry>& entries);
  const std::vector<PaletteEntry>& Entries() const { return Table; }
  uint32_t Capabilities() const { return Caps; }

 private:
  uint32_t Caps;
  std::vector<PaletteEntry> Table = std::vector<PaletteEntry>(256);
};

// One surface: a pixel buffer of the device's format, a depth buffer, or the screen.
class Surface2D {
 public:
  ~Surface2D();
  Surface2D(const Surface2D&) = delete;
  Surface2D& operator=(const Surface2D&) = delete;

  const SurfaceDesc& Desc() const { return Description; }
  int32_t Width() const { return Description.Width; }
  int32_t Height() const { return Description.Height; }
  bool IsPrimary() const { return (Description.Caps & DDSCAPS_PRIMARYSURFACE) != 0; }
  bool IsDepthBuffer() const { return (Description.Caps & DDSCAPS_ZBUFFER) != 0; }
  // The pixels (Bgrx32). A depth buffer holds one depth value per pixel in BytesPerPixel bytes
  // (2 for 16-bit depths, else 4); its view's format means nothing. Empty for the screen.
  PixelView View() const;
  int32_t BytesPerPixel() const { return PixelBytes; }
  // Changes whenever the pixels may have changed, and is never the same for two surfaces: an
  // unchanged value means the same surface with the same pixels. Lets a caller skip copying
  // what is already in place.
  uint64_t ContentVersion() const { return Version; }
  // Records that rows top .. bottom - 1 were written through View() by someone else.
  void MarkWritten(int32_t top, int32_t bottom);

  // Copies srcRect of src one to one to (x, y); nothing at all when either rectangle leaves
  // its surface. The plain copy between two surfaces is inline: it is the renderer's
  // per-row operation.
  HRESULT BltFast(int32_t x, int32_t y, Surface2D& src, const TRect& srcRect, uint32_t flags) {
    if (flags == DDBLTFAST_NOCOLORKEY && &src != this && Usable() && src.Usable() &&
        !TakesRowsLater && !RowsPending && !src.RowsPending &&
        PixelBytes == src.PixelBytes && IsDepthBuffer() == src.IsDepthBuffer() &&
        srcRect.Left >= 0 && srcRect.Top >= 0 &&
        srcRect.Left < srcRect.Right && srcRect.Top < srcRect.Bottom &&
        srcRect.Right <= src.Pixels.Width && srcRect.Bottom <= src.Pixels.Height && x >= 0 &&
        y >= 0 && int64_t(x) + srcRect.Width() <= Pixels.Width &&
        int64_t(y) + srcRect.Height() <= Pixels.Height) {
      const size_t rowBytes = size_t(srcRect.Width()) * size_t(PixelBytes);
      const uint8_t* from = src.Pixels.Row(srcRect.Top) + size_t(srcRect.Left) * size_t(PixelBytes);
      uint8_t* to = Pixels.Row(y) + size_t(x) * size_t(PixelBytes);
      for (int32_t row = srcRect.Height(); row > 0; --row) {
        std::memcpy(to, from, rowBytes);
        from += src.Pixels.Step;
        to += Pixels.Step;
      }
      MarkWritten(y, y + srcRect.Height());
      return DD_OK;
    }
    return BltFastChecked(x, y, src, srcRect, flags);
  }
  // Copies (stretching when the sizes differ) or colour-fills; null rectangles mean the whole
  // surface. On the screen the write is confined to the attached clipper's window.
  HRESULT Blt(const TRect* dstRect, Surface2D* src, const TRect* srcRect, uint32_t flags,
              uint32_t fillColour = 0);
  HRESULT Flip(uint32_t flags);

  // Lends a drawing context over the pixels until ReleaseDC; copies fail meanwhile.
  HRESULT GetDC(Canvas*& canvas);
  HRESULT ReleaseDC(Canvas* canvas);
  bool DCOut() const { return DeviceContext != nullptr && DCLent; }

  HRESULT IsLost() const;
  HRESULT Restore();
  HRESULT SetColorKey(uint32_t flags, uint32_t low, uint32_t high);
  uint32_t ColorKey() const { return Key; }
  bool HasColorKey() const { return KeySet; }
  HRESULT SetClipper(Clipper2D* clipper);
  Clipper2D* Clipper() const { return AttachedClipper; }
  HRESULT SetPalette(Palette2D* palette);
  Palette2D* Palette() const { return AttachedPalette; }
  HRESULT AddAttachedSurface(Surface2D* surface);
  HRESULT DeleteAttachedSurface(Surface2D* surface);
  // The attached surface with all of caps (the back buffer of a flipping chain, a depth buffer).
  Surface2D* AttachedSurface(uint32_t caps) const;

  // Test hook: the surface loses its memory as on a display-mode switch.
  void SimulateLoss();

 private:
  friend class Device2D;
  Surface2D(Device2D& device, const SurfaceDesc& desc);
  // Has pixel memory that copies may touch now.
  bool Usable() const { return !DCLent && !Lost && Pixels.Row0 != nullptr; }
  HRESULT BltFastChecked(int32_t x, int32_t y, Surface2D& src, const TRect& srcRect, uint32_t flags);
  HRESULT PresentToScreen(const TRect& dstRect, Surface2D& src, const TRect& srcRect);
  HRESULT FillScreen(uint32_t colour);
  void MoveIntoFrame(WindowId window);
  bool DeferRows(int32_t y, Surface2D& src, const TRect& srcRect);

  Device2D& Owner;
  const uint64_t Serial;  // tells this surface apart from every other one, past or present
  uint64_t Version;
  // Rows written since the surface was last presented: only these need showing again.
  int32_t ChangedTop = 0;
  int32_t ChangedBottom = 0;
  SurfaceDesc Description;
  SurfaceMemory Memory;
  size_t MemorySize = 0;
  int32_t PixelBytes = 4;
  PixelView Pixels;
  // Set when the pixels live in a window's frame (lent by the window system) instead of Memory.
  std::shared_ptr<void> FrameHold;
  WindowId FrameWindow = 0;
  // Set on the surface in a window's frame when that window system copies rows of another
  // surface into the window itself (WindowSystem::PresentRows): full-width row copies into
  // this surface are then only recorded (Device2D::PendingFrom).
  bool TakesRowsLater = false;
  // Set while recorded rows are pending, on the surface they go to and the one they come from.
  bool RowsPending = false;
  std::unique_ptr<Canvas> DeviceContext;
  bool DCLent = false;
  bool Lost = false;
  bool KeySet = false;
  uint32_t Key = 0;
  Clipper2D* AttachedClipper = nullptr;
  Palette2D* AttachedPalette = nullptr;
  std::vector<Surface2D*> Attached;
  Surface2D* AttachedTo = nullptr;
  std::unique_ptr<Surface2D> ChainBackBuffer;  // owned by the primary of a flipping chain
};

class Direct3D7;

// What a test can make the device do: offer video memory and 3D hardware, or refuse to
// create things. Kept by the process (platform/Process.h), whose reset brings back the defaults.
struct Device2DBehaviour {
  bool VideoMemory = false;  // surfaces may be made in video memory
  bool Hardware3D = false;   // the driver reports 3D hardware and offers a hardware device
  bool RefuseDevice = false;
  bool OldDriver = false;  // offers none of the newer interfaces
  bool RefuseClipper = false;
  // Non-zero refuses the creation of a surface with that description.
  std::function<HRESULT(const SurfaceDesc&)> RefuseSurface;
  // Non-zero refuses the creation of a 3D device (hardware or software).
  std::function<HRESULT(bool hardware)> RefuseDevice3D;
};
Device2DBehaviour& Device2DSettings();

// The display object: makes surfaces, clippers and palettes, owns the cooperative level and
// the display mode. Outlives everything made on it.
class Device2D {
 public:
  // Creates the object on a driver (null: the primary driver); directX7 asks for the
  // latest interfaces.
  static HRESULT Create(const DisplayDriver* driver, bool directX7,
                        std::unique_ptr<Device2D>& device);
  static std::vector<DisplayDriver> EnumerateDrivers();
  ~Device2D();

  bool HasInterface7() const { return Interface7; }
  bool HasInterface4() const { return Interface4; }
  const DisplayDriver& Driver() const { return DriverInfo; }
  HRESULT GetCaps(DeviceCaps* driverCaps, DeviceCaps* emulationCaps) const;

  HRESULT CreateSurface(const SurfaceDesc& desc, std::unique_ptr<Surface2D>& surface);
  HRESULT CreateClipper(std::unique_ptr<Clipper2D>& clipper);
  HRESULT CreatePalette(uint32_t caps, const std::vector<PaletteEntry>& entries,
                        std::unique_ptr<Palette2D>& palette);

  // Full screen: the window is made to cover the screen and stays on top until the
  // level is set back to normal or the object is destroyed.
  HRESULT SetCooperativeLevel(WindowId window, uint32_t flags);
  uint32_t CooperativeLevel() const { return Level; }
  WindowId CooperativeWindow() const { return LevelWindow; }

  // The desktop's current mode is the only mode; setting it changes nothing on screen.
  std::vector<DisplayMode> EnumDisplayModes() const;
  DisplayMode CurrentMode() const;
  HRESULT SetDisplayMode(int32_t width, int32_t height, int32_t bitCount);
  HRESULT RestoreDisplayMode();
  HRESULT WaitForVerticalBlank(uint32_t flags);
  int32_t VerticalBlankWaits() const { return VBlankWaits; }

  HRESULT QueryDirect3D(std::unique_ptr<Direct3D7>& direct3D);

 private:
  friend class Surface2D;
  Device2D() = default;
  void LeaveFullScreen();
  // Memory of released surfaces is kept for the next surface of the same size, as a
  // display keeps its video memory: re-creating a surface then costs no fresh pages.
  // Reused memory is not cleared (new surfaces' pixels are undefined); fresh memory is zero.
  SurfaceMemory TakeMemory(size_t size);
  void ReturnMemory(SurfaceMemory memory, size_t size);

  struct CachedMemory {
    SurfaceMemory Memory;
    size_t Size = 0;
  };
  std::vector<CachedMemory> MemoryCache;  // oldest first
  size_t CachedBytes = 0;

  // Where and what the last presentation showed: presenting the same surface there again
  // needs only the rows written since.
  struct Shown {
    uint64_t Source = 0;  // the surface's serial; 0: nothing known to be shown
    WindowId Window = 0;
    TRect Client, Destination, SourceRect;
    bool operator==(const Shown&) const = default;
  };
  Shown LastShown;
  // The one surface whose pixels live in a window's frame, if any: what else is shown in that
  // window overwrites them.
  Surface2D* InFrame = nullptr;
  // Rows copied into InFrame whose pixels are not written yet: row y of InFrame is row
  // PendingFrom[y] of RowSource (-1: its own). Its window shows them from its own copy of
  // RowSource; they are written before anyone reads or writes either surface otherwise.
  Surface2D* RowSource = nullptr;
  std::vector<int32_t> PendingFrom;
  void WritePendingRows();

  DisplayDriver DriverInfo;
  bool Interface7 = false;
  bool Interface4 = false;
  bool VideoMemory = false;
  bool Hardware3D = false;
  uint32_t Level = 0;
  WindowId LevelWindow = 0;
  bool WindowChanged = false;
  int32_t VBlankWaits = 0;
};

}  // namespace platform
