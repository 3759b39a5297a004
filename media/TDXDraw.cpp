/*
 * Drives a windowed or full-screen DirectDraw display inside a control. Initialize picks a flip or
 * blit presentation driver, opens the DirectDraw object, sets the cooperative level and display
 * mode, takes the primary surface, back buffer, clipper and palette from the driver, and can set
 * up a Direct3D 7 device with a depth buffer. Finalize undoes all of it and fires the surface and
 * display events in reverse order. SetOptions keeps two sets: the requested OptionsValue, and an
 * Effective set with flags that cannot apply removed and flags the set-up grants added. The owner
 * form's window procedure is hooked, so showing, moving, sizing and destroying the form drive
 * initialisation, and IsUpdating blocks re-entry during each step.
 */
#include "media/TDXDraw.h"

#include <algorithm>

#include "media/TD2D.h"
#include "media/TDXDrawDriver.h"
#include "media/TDirectDraw.h"
#include "media/TDirectDrawClipper.h"
#include "media/TDirectDrawPalette.h"
#include "media/TDirectDrawSurface.h"

using namespace platform;

namespace {

// Mask of the 15 defined option bits. Its complement is the unused top bit, which SetOptions
// passes through while initialised.
constexpr TDXDrawOptions AllOptions = 0x7FFF;
constexpr uint8_t D3DPAL_READONLY = 0x40;

// This platform has no palette of its own; a grey ramp stands in for the system palette.
std::vector<PaletteEntry> SystemPalette() {
  // Entry i holds i in all three colour components and zero flags. PaletteFromTable copies the
  // first and last ten entries.
  std::vector<PaletteEntry> entries(256);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i] = PaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return entries;
}

// Runs a step of the hook; its errors go to the application's error box, as a window
// procedure's errors do.
template <typename Step>
void Guarded(Step step) {
  // An exception of any type is handed to Application::HandleException and not rethrown, so it
  // never leaves a hook step or the destructor.
  try {
    step();
  } catch (...) {
    Application::HandleException();
  }
}

}  // namespace

TDXDraw::TDXDraw(TComponent* owner)
    : TWinControl(owner), DisplayObject(std::make_unique<TDXDrawDisplay>()) {
  // Both palette tables start as the grey ramp. SetOptions runs while IsInitialized is false, so
  // Effective is the fully reduced set before any Initialize.
  PaletteTables[0] = SystemPalette();
  PaletteTables[1] = SystemPalette();
  SetOptions(OptionsValue);
  D2DObject = std::make_unique<TD2D>(*this);
}

TDXDraw::~TDXDraw() {
  // Finalize runs while the hook is still in place. Its errors are absorbed, so Unhook always runs
  // and the form gets its previous procedure back.
  Guarded([&] { Finalize(); });
  Unhook();
}

void TDXDraw::DoFinalize() {
  if (OnFinalize) OnFinalize(this);
}

void TDXDraw::DoFinalizeSurface() {
  if (OnFinalizeSurface) OnFinalizeSurface(this);
}

void TDXDraw::DoInitialize() {
  if (OnInitialize) OnInitialize(this);
}

void TDXDraw::DoInitializeSurface() {
  // When a 3D device exists and TD2D re-targets it to the new back buffer, the next Flip is
  // skipped once.
  if (D2DObject != nullptr && D3DDevice != nullptr && D2DObject->Retarget()) SkipNextFlip = true;
  if (OnInitializeSurface) OnInitializeSurface(this);
}

void TDXDraw::DoInitializing() {
  if (OnInitializing) OnInitializing(this);
}

void TDXDraw::DoRestoreSurface() {
  if (OnRestoreSurface) OnRestoreSurface(this);
}

void TDXDraw::SetOptions(TDXDrawOptions options) {
  OptionsValue = options;
  // Example while initialised: Effective holds doWaitVBlank, and the new options drop it and add
  // doStretch and doFullScreen. Effective loses doWaitVBlank and gains doStretch, while
  // doFullScreen waits for the next Initialize.
  if (IsInitialized) {
    // Only the presentation options take effect while initialised; the others wait for
    // the next Initialize.
    const TDXDrawOptions immediate = doWaitVBlank | doStretch | doCenter | TDXDrawOptions(~AllOptions);
    Effective = TDXDrawOptions((Effective & ~immediate) | (options & immediate));
    // do3D itself never changes here, so this only keeps the 3D-dependent bits clear while do3D is
    // off.
    if ((Effective & do3D) == 0) Effective &= ~(doRetainedMode | doHardware | doSelectDriver | doZBuffer);
    return;
  }
  // Not initialised: the whole request is copied, and then flags whose prerequisites are missing
  // are removed. For example, doFlip is dropped without doFullScreen or with doSystemMemory.
  Effective = options;
  if ((Effective & doFullScreen) == 0)
    Effective &= ~(doNoWindowChange | doAllowReboot | doAllowPalette256 | doFlip);
  if ((Effective & do3D) == 0)
    Effective &= ~(doDirectX7Mode | doRetainedMode | doHardware | doSelectDriver | doZBuffer);
  if ((Effective & doSystemMemory) != 0) Effective &= ~doFlip;
  // DirectX 7 mode and retained mode exclude each other, and DirectX 7 wins.
  if ((Effective & doDirectX7Mode) != 0) Effective &= ~doRetainedMode;
  Effective &= ~doHardware;  // granted by the 3D set-up, as is doZBuffer
}

int32_t TDXDraw::SurfaceWidth() const {
  // An absent or empty back buffer falls back to the stored size, which Finalize refreshes from
  // the buffer before releasing it.
  return Back != nullptr && !Back->Empty() ? Back->Width() : StoredWidth;
}

int32_t TDXDraw::SurfaceHeight() const {
  return Back != nullptr && !Back->Empty() ? Back->Height() : StoredHeight;
}

void TDXDraw::SetSurfaceWidth(int32_t value) {
  // Outside loading, the other dimension stays at its current surface value.
  if (LoadingDescription)
    StoredWidth = value;
  else
    Resize(value, SurfaceHeight());
}

void TDXDraw::SetSurfaceHeight(int32_t value) {
  if (LoadingDescription)
    StoredHeight = value;
  else
    Resize(SurfaceWidth(), value);
}

void TDXDraw::Resized() {
  // With AutoSize the back buffer follows the control's size. This is skipped while a set-up step
  // runs.
  if (AutoSize && !IsUpdating) Resize(Width(), Height());
}

void TDXDraw::Resize(int32_t width, int32_t height) {
  // A call during an update, or one asking for the current size, does nothing.
  if (IsUpdating || (width == SurfaceWidth() && height == SurfaceHeight())) return;
  if (!IsInitialized) {
    // Before initialisation only the request is stored, with no minimum of 1. CreateBackBuffer
    // clamps it later.
    StoredWidth = width;
    StoredHeight = height;
    return;
  }
  // A driver whose back buffer cannot resize ignores the request and leaves the stored size
  // unchanged.
  if (!Driver->BackBufferResizes()) return;
  try {
    // Example: Resize(0, 300) stores 1 x 300.
    StoredWidth = std::max(width, 1);
    StoredHeight = std::max(height, 1);
    // The surface events stay paired: a finalise fires only if the matching initialise did.
    if (InitializeSurfaceEventFired) {
      InitializeSurfaceEventFired = false;
      DoFinalizeSurface();
    }
    CreateBackBuffer();
    InitializeSurfaceEventFired = true;
    DoInitializeSurface();
  } catch (...) {
    Finalize();
    throw;
  }
}

void TDXDraw::Initialize() {
  // Set first, so the form's show message never auto-initialises after an explicit call, even one
  // that fails.
  InitializeEverCalled = true;
  // Finalizing first makes Initialize repeatable: a second call rebuilds everything.
  Finalize();
  TCustomForm* form = OwnerForm();
  if (form == nullptr) throw EDXDrawError("Form not found");

  try {
    DoInitializing();
    // IsUpdating blocks Resize, Flip, painting and restoring while surfaces are half made.
    // InternalInitialized lets Finalize release them if a later step raises.
    IsUpdating = true;
    InternalInitialized = true;
    if ((Effective & doFlip) != 0)
      Driver = std::make_unique<TDXDrawDriverFlip>();
    else
      Driver = std::make_unique<TDXDrawDriverBlt>();
    // A display driver is chosen only for hardware 3D on the whole screen.
    const bool chooseDriver = (OptionsValue & doFullScreen) != 0 &&
                              (OptionsValue & doHardware) != 0 &&
                              (OptionsValue & doSystemMemory) == 0 && (OptionsValue & do3D) != 0;
    DisplayDriver driver;
    // The driver is chosen from the requested OptionsValue, not from Effective. Otherwise no
    // driver is passed to the DirectDraw object.
    if (chooseDriver) driver = ChooseDriver();
    DDraw = std::make_unique<TDirectDraw>(chooseDriver ? &driver : nullptr,
                                          (OptionsValue & doDirectX7Mode) != 0
                                              ? TDirectDraw::TMode::DirectX7
                                              : TDirectDraw::TMode::Earlier);

    // A windowed display uses the normal level. Full screen takes exclusive control and adds the
    // no-window-change and reboot permissions from Effective. HandleCreated builds the same level.
    uint32_t level = DDSCL_NORMAL;
    if ((Effective & doFullScreen) != 0) {
      level = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWMODEX;
      if ((Effective & doNoWindowChange) != 0) level |= DDSCL_NOWINDOWCHANGES;
      if ((Effective & doAllowReboot) != 0) level |= DDSCL_ALLOWREBOOT;
    }
    DDraw->Record(DDraw->IDraw().SetCooperativeLevel(form->Handle(), level));

    // The message shows the mode the display object holds after its failed attempt.
    if ((Effective & doFullScreen) != 0 && !DisplayObject->SetDisplayMode(*DDraw)) {
      throw EDXDrawError(Format("Display mode cannot be changed (%dx%d %dbit)",
                                DisplayObject->Width(), DisplayObject->Height(),
                                DisplayObject->BitCount()));
    }
    if (AutoSize) {
      StoredWidth = Width();
      StoredHeight = Height();
    }
    // The driver receives palette table 0 with read-only flags and, unless doAllowPalette256 is
    // set, the system's colours at both ends.
    TDXDrawSurfaces made =
        Driver->Initialize(TDXDrawSetup{*DDraw, Effective, *this, PaletteFromTable(0)});
    Primary = std::move(made.Primary);
    Back = std::move(made.Back);
    ClipperObject = std::move(made.Clipper);
    PaletteObject = std::move(made.Palette);
    // An empty back buffer means the driver made none. CreateBackBuffer then makes it and runs the
    // 3D set-up itself.
    if (Back->Empty()) {
      CreateBackBuffer();  // the display's own, at the size it keeps
    } else {
      // A driver-made buffer outside video memory puts doSystemMemory into effect.
      if (!Back->InVideoMemory()) Effective |= doSystemMemory;
      if ((Effective & do3D) != 0) Setup3D();
    }
  } catch (...) {
    IsUpdating = false;
    // Finalize releases whatever steps completed, and the exception then reaches the caller.
    Finalize();
    throw;
  }
  IsUpdating = false;

  // The flags are raised only after everything is made. The display event fires before the surface
  // event. An exception from a handler from here on leaves the display initialised.
  IsInitialized = true;
  InitializeEventFired = true;
  DoInitialize();
  InitializeSurfaceEventFired = true;
  DoInitializeSurface();
  // Finalize at the start released TD2D, so it is made again here.
  if (D2DObject == nullptr) D2DObject = std::make_unique<TD2D>(*this);
  // Clears both surfaces and fires OnRestoreSurface for the first picture.
  RestoreSurfaces();
}

void TDXDraw::Finalize() {
  // When not initialised, only TD2D is released, so repeated calls cost nothing.
  if (!InternalInitialized) {
    D2DObject.reset();
    return;
  }
  // The current size is stored so the next Initialize recreates the back buffer at that size.
  StoredWidth = SurfaceWidth();
  StoredHeight = SurfaceHeight();
  DisplayObject->ClearModes();
  IsUpdating = true;

  // The release completes also when a handler raises.
  struct Release {
    // Its destructor runs after the two events below, or during unwinding when a handler raises.
    // The flags drop, SetOptions recomputes Effective as for an uninitialised display, and the
    // driver goes before the devices and surfaces.
    TDXDraw& Draw;
    ~Release() {
      Draw.InternalInitialized = false;
      Draw.IsInitialized = false;
      Draw.InitializeEventFired = false;
      Draw.InitializeSurfaceEventFired = false;
      Draw.SetOptions(Draw.OptionsValue);
      Draw.Driver.reset();
      Draw.ReleaseDevices();
      Draw.IsUpdating = false;
      Draw.D2DObject.reset();
    }
  } release{*this};

  // Surface events close before display events, the reverse of Initialize. Each flag is cleared
  // before its handler runs, so a re-entrant Finalize does not fire the handler twice.
  if (InitializeSurfaceEventFired) {
    InitializeSurfaceEventFired = false;
    DoFinalizeSurface();
  }
  if (InitializeEventFired) {
    InitializeEventFired = false;
    DoFinalize();
  }
}

void TDXDraw::ReleaseDevices() {
  // Release order: the 3D device and its interface first, then the depth buffer after it is
  // detached from the back buffer, then the clipper and palette after they are detached from the
  // surfaces, then the surfaces.
  D3DDevice.reset();
  D3D.reset();
  if (Depth != nullptr) {
    if (Back != nullptr && Back->ISurface() != nullptr && Depth->ISurface() != nullptr)
      Back->ISurface()->DeleteAttachedSurface(Depth->ISurface());
    Depth.reset();
  }
  if (Primary != nullptr) Primary->SetClipper(nullptr);
  ClipperObject.reset();
  if (Primary != nullptr) Primary->SetPalette(nullptr);
  if (Back != nullptr) Back->SetPalette(nullptr);
  PaletteObject.reset();
  Back.reset();
  Primary.reset();
  DDraw.reset();  // releases every surface still made on it
}

bool TDXDraw::SurfacesUsable() {
  // Lost surfaces get one restore, and the answer comes from the second check.
  if (!IsInitialized || IsUpdating || Primary == nullptr || Primary->Empty()) return false;
  if (Primary->IsLost() == DD_OK && Back->IsLost() == DD_OK) return true;
  RestoreSurfaces();
  return Primary->IsLost() == DD_OK && Back->IsLost() == DD_OK;
}

bool TDXDraw::CanDraw() {
  // SurfacesUsable checks only Primary for null and emptiness, so the back buffer's checks come
  // first here.
  return IsInitialized && !IsUpdating && Back != nullptr && !Back->Empty() && SurfacesUsable();
}

void TDXDraw::Present(TDXDrawOptions options) {
  Driver->Flip(TDXDrawFrame{*DDraw, *Primary, *Back, options, *this, HookedForm});
}

void TDXDraw::Flip() {
  // A skipped or impossible presentation still clears SkipNextFlip, so at most one frame is
  // skipped.
  if (IsInitialized && !IsUpdating && SurfacesUsable() && !SkipNextFlip) Present(Effective);
  SkipNextFlip = false;
}

void TDXDraw::RestoreSurfaces() {
  // Done resets IsUpdating on every exit, including by exception.
  if (!IsInitialized || IsUpdating) return;
  IsUpdating = true;
  struct Done {
    bool& Flag;
    ~Done() { Flag = false; }
  } done{IsUpdating};
  const bool primaryBack = Primary->Restore();
  const bool backBack = Back->Restore();
  // If either surface cannot be restored, nothing is cleared and OnRestoreSurface does not fire.
  if (!primaryBack || !backBack) return;
  Primary->Fill(0);
  Back->Fill(0);
  // When a palette was made, it is attached to both surfaces again.
  if (PaletteObject != nullptr && PaletteObject->Made()) {
    Primary->SetPalette(&PaletteObject->IPalette());
    Back->SetPalette(&PaletteObject->IPalette());
  }
  // The second palette table is loaded around the event on 8-bit displays only; every
  // display of this platform has 32 bits.
  DoRestoreSurface();
}

std::vector<PaletteEntry> TDXDraw::PaletteFromTable(int table) const {
  // table must be 0 or 1.
  std::vector<PaletteEntry> entries = PaletteTables[size_t(table)];
  // Only the copy is marked read-only; the stored table keeps its flags.
  for (PaletteEntry& entry : entries) entry.Flags = D3DPAL_READONLY;
  if ((Effective & doAllowPalette256) == 0) {
    // The system keeps its ten colours at each end.
    const std::vector<PaletteEntry> system = SystemPalette();
    // Entries 0 to 9 and 246 to 255 come from the system ramp, so a 256-entry table keeps 236 of
    // its own colours.
    std::copy(system.begin(), system.begin() + 10, entries.begin());
    std::copy(system.end() - 10, system.end(), entries.end() - 10);
  }
  return entries;
}

DisplayDriver TDXDraw::ChooseDriver() {
  const std::vector<DisplayDriver> drivers = Device2D::EnumerateDrivers();
  // The first enumerated driver is kept without doSelectDriver or without a candidate. An empty
  // list leaves a default-built DisplayDriver.
  DisplayDriver chosen = drivers.empty() ? DisplayDriver{} : drivers.front();
  uint32_t renderDepths = 0;
  bool found = false;
  if ((OptionsValue & doSelectDriver) != 0) {
    // Any driver with 3D hardware and a hardware device beats one without; among those, one
    // that renders at the requested depth.
    int bestScore = -1;
    for (const DisplayDriver& driver : drivers) {
      try {
        TDirectDraw draw(&driver, TDirectDraw::TMode::DirectX7);
        if ((draw.DriverCaps().Caps & DDCAPS_3D) == 0) continue;
        std::unique_ptr<Direct3D7> direct3D;
        if (draw.IDraw7().QueryDirect3D(direct3D) != DD_OK) continue;
        for (const Device3DInfo& device : direct3D->EnumDevices()) {
          if (!device.Hardware) continue;
          // A device scores 2 when it renders at the display's bit count and 1 otherwise. Only a
          // strictly higher score replaces the choice, so the earliest best one wins. Example:
          // with a 32-bit display, hardware driver A renders only 16 bits and scores 1, and B
          // renders 32 bits, scores 2 and is chosen.
          const int score = (device.RenderBitDepths & BitDepthFlag(DisplayObject->BitCount())) ? 2 : 1;
          if (score > bestScore) {
            bestScore = score;
            chosen = driver;
            renderDepths = device.RenderBitDepths;
            found = true;
          }
        }
      } catch (const EDirectXError&) {
        // A driver that cannot be opened is not a candidate.
      }
    }
  }
  if (!found) {
    // The current driver stays; its best device decides the depths it renders at.
    try {
      TDirectDraw draw(&chosen, TDirectDraw::TMode::DirectX7);
      std::unique_ptr<Direct3D7> direct3D;
      if (draw.IDraw7().QueryDirect3D(direct3D) == DD_OK) {
        for (const Device3DInfo& device : direct3D->EnumDevices()) {
          if (device.Id == ReferenceDeviceGuid) continue;
          // The last hardware device's depths win. A software device counts only while no depths
          // are known, and the reference device is skipped.
          if (device.Hardware || renderDepths == 0) renderDepths = device.RenderBitDepths;
        }
      }
    } catch (const EDirectXError&) {
      // Initialize reports the driver's failure when it makes its own display object.
    }
  }
  // A bit count that is not fixed and that the device cannot render moves to the first of 16, 24
  // or 32 the depths hold. Example: depths of only 24 with a 32-bit display set 24.
  if (!DisplayObject->FixedBitCount && renderDepths != 0 &&
      (renderDepths & BitDepthFlag(DisplayObject->BitCount())) == 0) {
    DisplayObject->SetBitCount((renderDepths & DDBD_16) ? 16 : (renderDepths & DDBD_24) ? 24 : 32);
  }
  return chosen;
}

void TDXDraw::CreateBackBuffer() {
  // The 3D device and depth buffer belong to the old back buffer; the 3D set-up makes new ones.
  D3DDevice.reset();
  D3D.reset();
  Depth.reset();
  // Released, not reset: the same object makes the new surface.
  Back->Release();
  // Whether doSystemMemory is in effect is decided again from where the new surface lands.
  Effective &= ~doSystemMemory;

  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.Width = std::max(StoredWidth, 1);
  desc.Height = std::max(StoredHeight, 1);
  desc.Caps = DDSCAPS_OFFSCREENPLAIN;
  // Requested system memory comes from OptionsValue, since Effective's bit was just cleared.
  if ((OptionsValue & doSystemMemory) != 0) desc.Caps |= DDSCAPS_SYSTEMMEMORY;
  if ((Effective & do3D) != 0) desc.Caps |= DDSCAPS_3DDEVICE;
  // If the first attempt fails, a second one forces system memory, and only a second failure
  // raises.
  if (!Back->CreateSurface(desc)) {
    desc.Caps |= DDSCAPS_SYSTEMMEMORY;
    if (!Back->CreateSurface(desc)) throw EDXDrawError(Format(SCannotMade, "Surface"));
  }
  if (!Back->InVideoMemory()) Effective |= doSystemMemory;
  if (PaletteObject != nullptr && PaletteObject->Made()) Back->SetPalette(&PaletteObject->IPalette());
  Back->Fill(0);
  if ((Effective & do3D) != 0) Setup3D();
}

void TDXDraw::Setup3D() {
  // The wishes are read from the request. The granted bits are cleared from Effective and set
  // again only after a device is made.
  const bool wantHardware = (OptionsValue & doHardware) != 0;
  const bool wantDepth = (OptionsValue & doZBuffer) != 0;
  Effective &= ~(doRetainedMode | doHardware | doSelectDriver | doZBuffer);
  // Without the DirectX 7 interfaces only a retained-mode device could be made, which
  // nothing here uses: the display then has no 3D device.
  if ((Effective & doDirectX7Mode) == 0) return;

  try {
    DDraw->Record(DDraw->IDraw7().QueryDirect3D(D3D));
    if (D3D == nullptr) throw EDirectDrawError(Format(SNotMade, "IDirect3D7"));
    const DeviceCaps& caps = DDraw->DriverCaps();
    // Hardware is tried only when requested, with the back buffer in video memory and a driver
    // reporting 3D and texture support.
    bool tryHardware = wantHardware && Back->InVideoMemory() && (caps.Caps & DDCAPS_3D) != 0 &&
                       (caps.SurfaceCaps & DDSCAPS_TEXTURE) != 0;

    // Picks a non-reference device that renders at the back buffer's depth. A permitted hardware
    // device always replaces the pick, so the last hardware device wins, or else the first
    // software one.
    auto chooseDevice = [&]() {
      const uint32_t depth = BitDepthFlag(Back->BitCount());
      const Device3DInfo* taken = nullptr;
      const std::vector<Device3DInfo> devices = D3D->EnumDevices();
      for (const Device3DInfo& device : devices) {
        if (device.Id == ReferenceDeviceGuid) continue;
        if (device.Hardware && !tryHardware) continue;
        if ((device.RenderBitDepths & depth) == 0) continue;
        if (device.Hardware || taken == nullptr) taken = &device;
      }
      if (taken == nullptr) throw EDXDrawError("3D device not found");
      return *taken;
    };
    bool depthMade = false;
    auto makeDepthBuffer = [&](const Device3DInfo& device) {
      // Any earlier depth buffer is detached and dropped, so a retry with another device starts
      // clean.
      if (Depth != nullptr) {
        if (Back->ISurface() != nullptr && Depth->ISurface() != nullptr)
          Back->ISurface()->DeleteAttachedSurface(Depth->ISurface());
        Depth.reset();
      }
      depthMade = false;
      const uint32_t depths = device.ZBufferBitDepths;
      // The smallest offered depth wins, 16 before 24 before 32. With none, no depth buffer is
      // made.
      const uint32_t bits = (depths & DDBD_16) ? 16 : (depths & DDBD_24) ? 24 : (depths & DDBD_32) ? 32 : 0;
      if (bits == 0) return;
      SurfaceDesc desc;
      desc.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
      desc.Width = Back->Width();
      desc.Height = Back->Height();
      desc.ZBufferBitDepth = bits;
      // Video memory for a hardware device, system memory for a software one.
      desc.Caps = DDSCAPS_ZBUFFER | (device.Hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
      Depth = std::make_unique<TDirectDrawSurface>(*DDraw);
      if (!Depth->CreateSurface(desc) ||
          Back->ISurface()->AddAttachedSurface(Depth->ISurface()) != DD_OK) {
        Depth.reset();  // no depth buffer, and no error
        return;
      }
      depthMade = true;
    };

    Device3DInfo device = chooseDevice();
    if (wantDepth) makeDepthBuffer(device);
    Surface2D& target = Back->RequireISurface7();
    HRESULT result = D3D->CreateDevice(device.Id, &target, D3DDevice);
    DDraw->Record(result);
    // One retry, with hardware excluded and a depth buffer made to suit the new device.
    if (result != DD_OK) {
      tryHardware = false;
      device = chooseDevice();
      if (wantDepth) makeDepthBuffer(device);
      result = D3D->CreateDevice(device.Id, &target, D3DDevice);
      DDraw->Record(result);
      if (result != DD_OK) throw EDXDrawError(Format(SCannotMade, "IDirect3DDevice7"));
    }
    // doZBuffer and doHardware are granted only once a device exists.
    if (depthMade) Effective |= doZBuffer;
    if (device.Hardware) Effective |= doHardware;
  } catch (...) {
    // Partial 3D state is undone before rethrowing, so no depth buffer stays attached without a
    // device.
    if (Depth != nullptr && Back->ISurface() != nullptr && Depth->ISurface() != nullptr)
      Back->ISurface()->DeleteAttachedSurface(Depth->ISurface());
    Depth.reset();
    D3DDevice.reset();
    D3D.reset();
    throw;
  }
}

LRESULT TDXDraw::WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT && IsInitialized && !IsUpdating && SurfacesUsable()) {
    // Painting restores the picture at once, without waiting for the vertical blank. The
    // back buffer never lies in video memory here, so the parent needs no repaint.
    Present(Effective & ~doWaitVBlank);
  }
  // The base procedure runs in every case, after any presentation.
  return TWinControl::WndProc(msg, wParam, lParam);
}

void TDXDraw::SetParent(TWinControl* parent) {
  TWinControl::SetParent(parent);
  // A new parent can put the control on another form, and the hook then follows it.
  if (OwnerForm() != HookedForm) {
    Unhook();
    HookedForm = OwnerForm();
    Hook();
  }
}

void TDXDraw::HandleCreated() {
  HookedForm = OwnerForm();
  // Hook ignores a window it already hooks, so this only re-hooks when the form's handle changed.
  Hook();
  if (IsInitialized && !IsUpdating && ClipperObject != nullptr && HookedForm != nullptr) {
    // A new window for the control: output follows it.
    ClipperObject->SetHandle(Handle());
    // Same level as in Initialize, bound to the form's current handle.
    uint32_t level = DDSCL_NORMAL;
    if ((Effective & doFullScreen) != 0) {
      level = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWMODEX;
      if ((Effective & doNoWindowChange) != 0) level |= DDSCL_NOWINDOWCHANGES;
      if ((Effective & doAllowReboot) != 0) level |= DDSCL_ALLOWREBOOT;
    }
    DDraw->Record(DDraw->IDraw().SetCooperativeLevel(HookedForm->Handle(), level));
  }
}

void TDXDraw::Hook() {
  if (HookedForm == nullptr || !HookedForm->HandleAllocated()) return;
  const WindowId window = HookedForm->Handle();
  // A zero or already-hooked window is left alone, so repeated calls keep a single hook.
  if (window == 0 || window == HookedWindow) return;
  Unhook();
  PreviousProc = Windows().SetWindowProc(
      window, [this](WindowId w, uint32_t msg, WPARAM wParam, LPARAM lParam) {
        return HookProc(w, msg, wParam, lParam);
      });
  HookedWindow = window;
}

void TDXDraw::Unhook() {
  // The old procedure is put back only while the window still exists, and the fields are cleared
  // either way.
  if (HookedWindow != 0 && WindowSystemInstalled() && Windows().IsWindow(HookedWindow))
    Windows().SetWindowProc(HookedWindow, PreviousProc);
  HookedWindow = 0;
  PreviousProc = nullptr;
}

LRESULT TDXDraw::HookProc(WindowId window, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // A copy: a step below may unhook, which clears PreviousProc.
  const WindowProc previous = PreviousProc;
  auto passOn = [&] {
    return previous ? previous(window, msg, wParam, lParam)
                    : Windows().DefWindowProc(window, msg, wParam, lParam);
  };
  switch (msg) {
    case WM_WINDOWPOSCHANGED: {
      // The form handles the message first; the display comes up when the form is first shown.
      const LRESULT result = passOn();
      // lParam carries the window position record; a null one is ignored.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      // Only a show while Initialize was never called starts AutoInitialize, so it happens at most
      // once.
      if (pos != nullptr && (pos->Flags & SWP_SHOWWINDOW) != 0 && AutoInitialize && !InitializeEverCalled)
        Guarded([&] { Initialize(); });
      return result;
    }
    case WM_ENTERSIZEMOVE:
      // Moving or sizing finalises the display, and the end of the move initialises it again at
      // the new size. Both are skipped while the description loads.
      if (!LoadingDescription) Guarded([&] { Finalize(); });
      break;
    case WM_EXITSIZEMOVE:
      if (!LoadingDescription) Guarded([&] { Initialize(); });
      break;
    case WM_DESTROY: {
      // Finalize runs before the form's own handler destroys the window.
      Guarded([&] { Finalize(); });
      const LRESULT result = passOn();
      HookedWindow = 0;  // the window is going: nothing to put back
      PreviousProc = nullptr;
      return result;
    }
    default:
      break;
  }
  return passOn();
}
