#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/TDXDrawDisplay.h"
#include "media/TDirectX.h"
#include "platform/Device2D.h"
#include "platform/Device3D.h"
#include "platform/Forms.h"

class TDirectDraw;
class TDirectDrawSurface;
class TDirectDrawClipper;
class TDirectDrawPalette;
class TDXDrawDriver;
class TD2D;

// The display options: a set of 15 flags in 16 bits, bit 0 first.
using TDXDrawOptions = uint16_t;
inline constexpr TDXDrawOptions doFullScreen = 1 << 0;
inline constexpr TDXDrawOptions doNoWindowChange = 1 << 1;
inline constexpr TDXDrawOptions doAllowReboot = 1 << 2;
inline constexpr TDXDrawOptions doWaitVBlank = 1 << 3;
inline constexpr TDXDrawOptions doAllowPalette256 = 1 << 4;
inline constexpr TDXDrawOptions doSystemMemory = 1 << 5;
inline constexpr TDXDrawOptions doStretch = 1 << 6;
inline constexpr TDXDrawOptions doCenter = 1 << 7;
inline constexpr TDXDrawOptions doFlip = 1 << 8;
inline constexpr TDXDrawOptions do3D = 1 << 9;
inline constexpr TDXDrawOptions doDirectX7Mode = 1 << 10;
inline constexpr TDXDrawOptions doRetainedMode = 1 << 11;
inline constexpr TDXDrawOptions doHardware = 1 << 12;
inline constexpr TDXDrawOptions doSelectDriver = 1 << 13;
inline constexpr TDXDrawOptions doZBuffer = 1 << 14;
inline constexpr TDXDrawOptions DefaultDXDrawOptions = doAllowReboot | doWaitVBlank | doCenter |
                                                       do3D | doDirectX7Mode | doHardware |
                                                       doSelectDriver;

// The display control: the display object, the primary surface, the back buffer the owner
// composes each frame into, a clipper confining output to the control's window, an optional
// 3D device with a depth buffer, and the presentation (Flip). It announces the birth and
// death of its surfaces through its events.
class TDXDraw : public platform::TWinControl {
 public:
  explicit TDXDraw(platform::TComponent* owner);
  ~TDXDraw() override;  // finalises and unhooks the owner form

  bool AutoInitialize = true;
  bool AutoSize = true;

  platform::TNotifyEvent OnInitializing;
  platform::TNotifyEvent OnInitialize;
  platform::TNotifyEvent OnInitializeSurface;
  platform::TNotifyEvent OnFinalize;
  platform::TNotifyEvent OnFinalizeSurface;
  platform::TNotifyEvent OnRestoreSurface;

  // Creates everything and fires the start-up events; raises after undoing its own steps.
  void Initialize();
  // Fires the shut-down events and releases everything; nothing when not initialised.
  void Finalize();
  bool CanDraw();
  void Flip();
  void RestoreSurfaces();

  TDXDrawOptions Options() const { return OptionsValue; }
  void SetOptions(TDXDrawOptions options);
  TDXDrawOptions EffectiveOptions() const { return Effective; }
  TDXDrawDisplay& Display() { return *DisplayObject; }

  // The back buffer's size when it exists, else the stored size.
  int32_t SurfaceWidth() const;
  int32_t SurfaceHeight() const;
  // While the description is read these only store; otherwise they resize.
  void SetSurfaceWidth(int32_t value);
  void SetSurfaceHeight(int32_t value);
  // Marks the form description as being read (until Loaded).
  void SetLoading(bool loading) { LoadingDescription = loading; }
  void Loaded() override { LoadingDescription = false; }

  bool Initialized() const { return IsInitialized; }
  bool Updating() const { return IsUpdating; }
  TDirectDraw* DirectDrawObject() const { return DDraw.get(); }
  TDirectDrawSurface* PrimarySurface() const { return Primary.get(); }
  TDirectDrawSurface* BackBuffer() const { return Back.get(); }
  TDirectDrawSurface* DepthBuffer() const { return Depth.get(); }
  platform::Device3D* Device3D() const { return D3DDevice.get(); }
  platform::Direct3D7* D3D7() const { return D3D.get(); }
  TDirectDrawClipper* Clipper() const { return ClipperObject.get(); }
  TDirectDrawPalette* Palette() const { return PaletteObject.get(); }
  TD2D* D2D() const { return D2DObject.get(); }
  platform::TCustomForm* DXOwnerForm() const { return HookedForm; }

  // The one-shot skip of the next presentation, set when the 3D device accepted a new back
  // buffer as its render target.
  bool PresentationSkipPending() const { return SkipNextFlip; }

 protected:
  // Each event is fired through one of these, in this slot order.
  virtual void DoFinalize();
  virtual void DoFinalizeSurface();
  virtual void DoInitialize();
  virtual void DoInitializeSurface();  // first re-targets the 3D device (TD2D)
  virtual void DoInitializing();
  virtual void DoRestoreSurface();

  platform::LRESULT WndProc(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void Resized() override;
  void HandleCreated() override;

 public:
  void SetParent(platform::TWinControl* parent) override;

 private:
  void Resize(int32_t width, int32_t height);
  // Hands the back buffer to the driver with these options in force.
  void Present(TDXDrawOptions options);
  bool SurfacesUsable();
  void ReleaseDevices();
  void Hook();
  void Unhook();
  platform::LRESULT HookProc(platform::WindowId window, uint32_t msg, platform::WPARAM wParam,
                             platform::LPARAM lParam);
  platform::DisplayDriver ChooseDriver();
  // Windowed step 5: the back buffer, then the 3D set-up.
  void CreateBackBuffer();
  void Setup3D();
  std::vector<platform::PaletteEntry> PaletteFromTable(int table) const;

  TDXDrawOptions OptionsValue = DefaultDXDrawOptions;
  TDXDrawOptions Effective = 0;
  std::unique_ptr<TDXDrawDisplay> DisplayObject;
  int32_t StoredWidth = 100;
  int32_t StoredHeight = 100;
  bool LoadingDescription = false;

  bool IsInitialized = false;
  bool InitializeEverCalled = false;
  bool InternalInitialized = false;
  bool IsUpdating = false;
  // Kept with the display, like the 3D device whose re-targeting sets it.
  bool SkipNextFlip = false;
  bool InitializeEventFired = false;
  bool InitializeSurfaceEventFired = false;

  std::unique_ptr<TDXDrawDriver> Driver;
  std::unique_ptr<TDirectDraw> DDraw;
  std::unique_ptr<TDirectDrawClipper> ClipperObject;
  std::unique_ptr<TDirectDrawPalette> PaletteObject;
  std::unique_ptr<TDirectDrawSurface> Primary;
  std::unique_ptr<TDirectDrawSurface> Back;
  std::unique_ptr<TDirectDrawSurface> Depth;
  std::unique_ptr<platform::Direct3D7> D3D;
  std::unique_ptr<platform::Device3D> D3DDevice;
  std::unique_ptr<TD2D> D2DObject;

  std::array<std::vector<platform::PaletteEntry>, 2> PaletteTables;

  platform::TCustomForm* HookedForm = nullptr;
  platform::WindowId HookedWindow = 0;
  platform::WindowProc PreviousProc;
};
