/*
 * Tests a DirectDraw-style display control hosted on a form over the headless window system. They
 * cover the order of its lifecycle events, how it handles refused surfaces and devices, where the
 * back buffer lands when presented, and how the options asked for are reduced to the ones in
 * force. For each test, the fixture builds a 320 x 200 form with the display aligned to fill it,
 * and wires every lifecycle handler to append its name to a log. TakeEvents drains that log, so
 * each check sees only the events since the previous drain. Device2DSettings steers the simulated
 * driver into refusing surfaces, devices or clippers, or into offering hardware.
 */
#include "media/TDXDraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "media/TD2D.h"
#include "media/TDXForm.h"
#include "media/TDirectDraw.h"
#include "media/TDirectDrawSurface.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"

using namespace platform;

namespace {

// Scene options as a windowed scene would ask for them; the SceneWindowed case shows that outside
// full screen only doCenter, do3D, doDirectX7Mode and doZBuffer stay in force.
constexpr TDXDrawOptions SceneOptions =
    doAllowReboot | doCenter | do3D | doDirectX7Mode | doRetainedMode | doHardware | doZBuffer;

// A form with a display filling it, on the headless window system, recording the events.
class DXDrawTest : public ::testing::Test {
 protected:
  // The display is aligned to the client area, so its size follows the form's bounds: 330 - 10 by
  // 220 - 20 gives 320 x 200, the size the back-buffer checks below expect.
  void SetUp() override {
    ws = Process.Windows;
    form = std::make_unique<TDXForm>(nullptr);
    form->SetBounds(TRect{10, 20, 330, 220});  // 320 x 200
    draw = new TDXDraw(form.get());            // owned by the form
    draw->SetOptions(SceneOptions);
    draw->SetParent(form.get());
    draw->SetAlign(TAlign::Client);
    draw->OnInitializing = [this](TComponent*) { Log("Initializing"); };
    draw->OnInitialize = [this](TComponent*) { Log("Initialize"); };
    draw->OnInitializeSurface = [this](TComponent*) { Log("InitializeSurface"); };
    draw->OnRestoreSurface = [this](TComponent*) { Log("RestoreSurface"); };
    draw->OnFinalizeSurface = [this](TComponent*) { Log("FinalizeSurface"); };
    draw->OnFinalize = [this](TComponent*) { Log("Finalize"); };
  }
  void TearDown() override {
    // Destroying the form also destroys the display it owns, so draw must not be used after this.
    form.reset();
  }
  void Log(const std::string& event) { EventLog.push_back(event); }
  // Hands back everything logged so far and leaves the log empty for the next check.
  std::vector<std::string> TakeEvents() { return std::exchange(EventLog, {}); }
  int Presents() { return ws->PresentCount(draw->Handle()); }

  ProcessFixture<> Process;
  HeadlessWindowSystem* ws = nullptr;
  std::unique_ptr<TDXForm> form;
  TDXDraw* draw = nullptr;
  std::vector<std::string> EventLog;
};

using Events = std::vector<std::string>;

// Initialisation is triggered by the form's first showing; hiding and showing again must fire no
// further events.
TEST_F(DXDrawTest, ShowingTheFormInitialisesOnceWithTheEventsInOrder) {
  EXPECT_FALSE(draw->Initialized());
  form->Show();
  EXPECT_TRUE(draw->Initialized());
  EXPECT_EQ(TakeEvents(), (Events{"Initializing", "Initialize", "InitializeSurface", "RestoreSurface"}));
  form->Hide();
  form->Show();  // only the first showing initialises
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(DXDrawTest, NoAutomaticInitialisationWhenSwitchedOff) {
  draw->AutoInitialize = false;
  form->Show();
  EXPECT_FALSE(draw->Initialized());
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(DXDrawTest, EventOrderOverALife) {
  form->Show();
  // Resizing while initialised rebuilds only the surfaces (FinalizeSurface, InitializeSurface,
  // without RestoreSurface); Finalize then fires FinalizeSurface before Finalize.
  form->SetBounds(TRect{10, 20, 410, 270});  // the display follows the form
  EXPECT_EQ(draw->SurfaceWidth(), 400);
  draw->Finalize();
  EXPECT_EQ(TakeEvents(), (Events{"Initializing", "Initialize", "InitializeSurface", "RestoreSurface",
                                  "FinalizeSurface", "InitializeSurface", "FinalizeSurface",
                                  "Finalize"}));
}

// By the time OnInitializeSurface runs, the back buffer, 3D device and depth buffer all exist, and
// the back buffer matches the 320 x 200 control.
TEST_F(DXDrawTest, TheSurfaceEventFindsTheDisplayBuilt) {
  bool checked = false;
  draw->OnInitializeSurface = [&](TComponent* sender) {
    EXPECT_EQ(sender, draw);
    EXPECT_TRUE(draw->CanDraw());
    EXPECT_TRUE(draw->Initialized());
    EXPECT_FALSE(draw->Updating());
    ASSERT_NE(draw->BackBuffer(), nullptr);
    EXPECT_EQ(draw->BackBuffer()->Width(), 320);
    EXPECT_EQ(draw->BackBuffer()->Height(), 200);
    EXPECT_EQ(draw->SurfaceWidth(), 320);
    EXPECT_EQ(draw->SurfaceHeight(), 200);
    EXPECT_NE(draw->DirectDrawObject(), nullptr);
    EXPECT_NE(draw->Device3D(), nullptr);
    EXPECT_NE(draw->DepthBuffer(), nullptr);
    checked = true;
  };
  draw->Initialize();
  EXPECT_TRUE(checked);
}

// A second Initialize tears the display down fully before running the whole initialisation
// sequence again.
TEST_F(DXDrawTest, SecondInitializeFinalisesFirst) {
  draw->Initialize();
  TakeEvents();
  draw->Initialize();
  EXPECT_EQ(TakeEvents(), (Events{"FinalizeSurface", "Finalize", "Initializing", "Initialize",
                                  "InitializeSurface", "RestoreSurface"}));
}

// Finalize on a display that was never initialised fires no events and leaves it uninitialised.
TEST_F(DXDrawTest, FinalizeWithoutInitializeFiresNothing) {
  draw->Finalize();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FALSE(draw->Initialized());
}

// Only offscreen-plain surfaces are refused, so the back buffer fails after Initializing has
// fired. The error must release the DirectDraw object, leave Finalize with nothing to do, and
// still allow a later Initialize.
TEST_F(DXDrawTest, FailingBackBufferLeavesOnlyInitializing) {
  Device2DSettings().RefuseSurface = [](const SurfaceDesc& desc) {
    return (desc.Caps & DDSCAPS_OFFSCREENPLAIN) != 0 ? DDERR_OUTOFMEMORY : DD_OK;
  };
  try {
    draw->Initialize();
    FAIL() << "Initialize did not raise";
  } catch (const EDXDrawError& error) {
    EXPECT_STREQ(error.what(), "Surface cannot be made");
  }
  EXPECT_EQ(TakeEvents(), (Events{"Initializing"}));
  EXPECT_FALSE(draw->Initialized());
  EXPECT_EQ(draw->DirectDrawObject(), nullptr);
  draw->Finalize();
  EXPECT_TRUE(TakeEvents().empty());

  // It can be initialised again later.
  Device2DSettings().RefuseSurface = nullptr;
  draw->Initialize();
  EXPECT_TRUE(draw->Initialized());
}

// A surface that the handler makes from the display's DirectDraw object is emptied and detached by
// Finalize, so drawing with it afterwards returns false instead of touching released objects.
TEST_F(DXDrawTest, UserSurfaceLeftByTheHandlerIsDestroyedByFinalize) {
  std::unique_ptr<TDirectDrawSurface> user;
  draw->OnInitializeSurface = [&](TComponent*) {
    user = std::make_unique<TDirectDrawSurface>(*draw->DirectDrawObject());
    user->SetSize(16, 16);
  };
  draw->Initialize();
  ASSERT_FALSE(user->Empty());
  draw->Finalize();
  EXPECT_TRUE(user->Empty());
  EXPECT_EQ(user->DDraw(), nullptr);
  EXPECT_FALSE(user->Draw(0, 0, TRect{0, 0, 1, 1}, 0, *user));
}

// With no back buffer, SurfaceWidth and SurfaceHeight report the size stored by the last resize,
// here 300 x 150.
TEST_F(DXDrawTest, SurfaceWidthAfterFinalizeIsTheBackBuffersSize) {
  draw->Initialize();
  form->SetBounds(TRect{0, 0, 300, 150});
  draw->Finalize();
  EXPECT_EQ(draw->BackBuffer(), nullptr);
  EXPECT_EQ(draw->SurfaceWidth(), 300);
  EXPECT_EQ(draw->SurfaceHeight(), 150);
}

// While not initialised, a resize only records the size and fires nothing. With AutoSize off, form
// resizes stop reaching the surface size, but SetSurfaceWidth still sets it.
TEST_F(DXDrawTest, ResizeWhileNotInitialisedOnlyStoresTheSize) {
  form->SetBounds(TRect{0, 0, 123, 45});
  EXPECT_EQ(draw->SurfaceWidth(), 123);
  EXPECT_EQ(draw->SurfaceHeight(), 45);
  EXPECT_TRUE(TakeEvents().empty());
  draw->AutoSize = false;
  form->SetBounds(TRect{0, 0, 200, 100});
  EXPECT_EQ(draw->SurfaceWidth(), 123);
  draw->SetSurfaceWidth(64);
  EXPECT_EQ(draw->SurfaceWidth(), 64);
}

// With AutoSize off, the width stays at the form's 320 and only the height changes. The new back
// buffer is 320 x 64, and setting the same height again is a no-op.
TEST_F(DXDrawTest, SettingTheSurfaceSizeWhileInitialisedMakesANewBackBuffer) {
  draw->AutoSize = false;
  draw->Initialize();
  TakeEvents();
  draw->SetSurfaceHeight(64);
  EXPECT_EQ(draw->BackBuffer()->Height(), 64);
  EXPECT_EQ(draw->BackBuffer()->Width(), 320);
  EXPECT_EQ(TakeEvents(), (Events{"FinalizeSurface", "InitializeSurface"}));
  draw->SetSurfaceHeight(64);  // unchanged: nothing
  EXPECT_TRUE(TakeEvents().empty());
}

// When the back buffer cannot be rebuilt during a resize, the display finalises completely and the
// error still reaches the caller.
TEST_F(DXDrawTest, FailingResizeFinalises) {
  draw->Initialize();
  TakeEvents();
  Device2DSettings().RefuseSurface = [](const SurfaceDesc&) { return DDERR_OUTOFMEMORY; };
  EXPECT_THROW(draw->SetSurfaceWidth(50), EDXDrawError);
  EXPECT_FALSE(draw->Initialized());
  EXPECT_EQ(TakeEvents(), (Events{"FinalizeSurface", "Finalize"}));
}

// A resize hands the new back buffer to the 3D device and marks one presentation to be skipped.
// The next Flip presents nothing and clears the mark; the Flip after that presents again.
TEST_F(DXDrawTest, FlipIsSkippedOnceAfterAResize) {
  draw->Initialize();
  EXPECT_FALSE(draw->PresentationSkipPending());
  int before = Presents();
  draw->Flip();
  EXPECT_EQ(Presents(), before + 1);

  form->SetBounds(TRect{0, 0, 200, 120});  // the 3D device takes the new back buffer
  EXPECT_EQ(draw->Device3D()->RenderTarget(), draw->BackBuffer()->ISurface());
  EXPECT_TRUE(draw->PresentationSkipPending());
  before = Presents();
  draw->Flip();
  EXPECT_EQ(Presents(), before);
  EXPECT_FALSE(draw->PresentationSkipPending());
  draw->Flip();
  EXPECT_EQ(Presents(), before + 1);
}

// Flip on an uninitialised display presents nothing, and CanDraw reports false.
TEST_F(DXDrawTest, FlipDoesNothingWhenNotInitialised) {
  draw->Handle();
  draw->Flip();
  EXPECT_EQ(Presents(), 0);
  EXPECT_FALSE(draw->CanDraw());
}

// Expected is half-open: Right and Bottom are excluded, as the inside test in the loop below
// shows.
struct PresentCase {
  std::string Name;
  TDXDrawOptions Options;
  TRect Expected;  // where the 50 x 20 back buffer lands in the 320 x 200 control
};
// Test names show the case, not the bytes of its parameters.
void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.Name; }

class PresentTest : public DXDrawTest, public ::testing::WithParamInterface<PresentCase> {};

// The display is built with no presentation options, then the case's options are applied while
// initialised. Every one of the 320 x 200 pixels is checked, masked to its colour bits: the fill
// colour inside Expected, black outside.
TEST_P(PresentTest, BackBufferLandsWhereTheOptionsSay) {
  draw->AutoSize = false;
  draw->SetSurfaceWidth(50);
  draw->SetSurfaceHeight(20);
  draw->SetOptions(do3D | doDirectX7Mode);
  draw->Initialize();
  // Presentation options take effect at once, also while initialised.
  draw->SetOptions(GetParam().Options);
  ASSERT_TRUE(draw->BackBuffer()->Fill(0x00FF8040));
  draw->Flip();
  const HeadlessWindowSystem::Frame* frame = ws->LastFrame(draw->Handle());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Width, 320);
  const TRect& r = GetParam().Expected;
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      ASSERT_EQ(frame->Pixel(x, y) & 0xFFFFFF, inside ? 0xFF8040u : 0u) << x << "," << y;
    }
  }
}

// Centred puts the 50 x 20 buffer at ((320 - 50) / 2, (200 - 20) / 2) = (135, 90), so it covers
// 135..185 by 90..110. Stretched fills the whole control. Without doCenter, the buffer sits at the
// origin.
INSTANTIATE_TEST_SUITE_P(
    Options, PresentTest,
    ::testing::Values(PresentCase{"Centred", doCenter | do3D | doDirectX7Mode, {135, 90, 185, 110}},
                      PresentCase{"Stretched", doStretch | doCenter | do3D | doDirectX7Mode, {0, 0, 320, 200}},
                      PresentCase{"TopLeft", do3D | doDirectX7Mode, {0, 0, 50, 20}}),
    [](const auto& info) { return info.param.Name; });

// The offset (320 - 323) / 2 is -1.5, and integer division truncates it to -1. Back-buffer column
// 1 therefore lands on control column 0; rounding down to -2 would put column 2, which is black,
// there instead.
TEST_F(DXDrawTest, CentringALargerBackBufferTruncatesTowardZero) {
  draw->AutoSize = false;
  draw->SetSurfaceWidth(323);  // (320 - 323) / 2 = -1
  draw->SetSurfaceHeight(200);
  draw->SetOptions(doCenter | do3D | doDirectX7Mode);
  draw->Initialize();
  draw->BackBuffer()->Fill(0);
  // A one-pixel column at back-buffer x = 1 must land on control x = 0.
  TDirectDrawSurface marker(*draw->DirectDrawObject());
  marker.SetSize(1, 200);
  marker.Fill(0x00FFFFFF);
  ASSERT_TRUE(draw->BackBuffer()->Draw(1, 0, TRect{0, 0, 1, 200}, 0, marker));
  draw->Flip();
  const HeadlessWindowSystem::Frame* frame = ws->LastFrame(draw->Handle());
  EXPECT_EQ(frame->Pixel(0, 5) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame->Pixel(1, 5) & 0xFFFFFF, 0u);
}

// doWaitVBlank adds exactly one vertical-blank wait per Flip. Clearing the option stops the waits
// at once, with no new Initialize.
TEST_F(DXDrawTest, WaitVBlankWaitsBeforeEachPresentation) {
  draw->SetOptions(SceneOptions | doWaitVBlank);
  draw->Initialize();
  Device2D& device = draw->DirectDrawObject()->IDraw();
  const int waits = device.VerticalBlankWaits();
  draw->Flip();
  EXPECT_EQ(device.VerticalBlankWaits(), waits + 1);
  draw->SetOptions(SceneOptions);
  draw->Flip();
  EXPECT_EQ(device.VerticalBlankWaits(), waits + 1);
}

struct ReductionCase {
  std::string Name;
  bool Initialised;  // set the options after an Initialize with SceneOptions
  TDXDrawOptions Options;
  TDXDrawOptions Expected;
};
// Test names show the case, not the bytes of its parameters.
void PrintTo(const ReductionCase& c, std::ostream* os) { *os << c.Name; }

class OptionReductionTest : public DXDrawTest, public ::testing::WithParamInterface<ReductionCase> {};

// Options() returns the bits exactly as set, while EffectiveOptions() returns the reduced set in
// force. On failure both are printed in hex.
TEST_P(OptionReductionTest, EffectiveOptions) {
  const ReductionCase& c = GetParam();
  if (c.Initialised) draw->Initialize();
  draw->SetOptions(c.Options);
  EXPECT_EQ(draw->Options(), c.Options);
  EXPECT_EQ(draw->EffectiveOptions(), c.Expected)
      << std::hex << "got 0x" << draw->EffectiveOptions() << ", want 0x" << c.Expected;
}

// After an Initialize with the scene's options here: software 3D device, depth buffer,
// back buffer in system memory (there is no video memory on this platform).
constexpr TDXDrawOptions SceneInForce = doCenter | do3D | doDirectX7Mode | doZBuffer | doSystemMemory;

// Windowed drops the full-screen-only bits but keeps doStretch, and without do3D every 3D bit
// drops. doSystemMemory drops doFlip, doDirectX7Mode drops doRetainedMode, and doHardware is only
// kept once a hardware device is granted. Unknown bits pass unchanged. Once initialised,
// presentation bits (doStretch, doWaitVBlank, doCenter) and unknown bits change at once, while
// full-screen and 3D changes wait for the next Initialize.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionReductionTest,
    ::testing::Values(
        ReductionCase{"SceneWindowed", false, SceneOptions, doCenter | do3D | doDirectX7Mode | doZBuffer},
        ReductionCase{"Defaults", false, DefaultDXDrawOptions,
                      doWaitVBlank | doCenter | do3D | doDirectX7Mode | doSelectDriver},
        ReductionCase{"WindowedDropsFullScreenOptions", false,
                      doNoWindowChange | doAllowReboot | doAllowPalette256 | doFlip | doStretch, doStretch},
        ReductionCase{"No3DDrops3DOptions", false,
                      doDirectX7Mode | doRetainedMode | doHardware | doSelectDriver | doZBuffer | doCenter,
                      doCenter},
        ReductionCase{"SystemMemoryDropsFlip", false,
                      doFullScreen | doFlip | doSystemMemory | doAllowReboot,
                      doFullScreen | doSystemMemory | doAllowReboot},
        ReductionCase{"FullScreenKeepsFlip", false, doFullScreen | doFlip | doNoWindowChange,
                      doFullScreen | doFlip | doNoWindowChange},
        ReductionCase{"DirectX7DropsRetainedMode", false, do3D | doDirectX7Mode | doRetainedMode,
                      do3D | doDirectX7Mode},
        ReductionCase{"RetainedModeWithoutDirectX7", false, do3D | doRetainedMode | doZBuffer | doHardware,
                      do3D | doRetainedMode | doZBuffer},
        ReductionCase{"UnknownBitPasses", false, TDXDrawOptions(0x8000 | doCenter), TDXDrawOptions(0x8000 | doCenter)},
        ReductionCase{"InForceAfterInitialize", true, SceneOptions, SceneInForce},
        ReductionCase{"PresentationOptionsAtOnce", true, SceneOptions | doStretch | doWaitVBlank,
                      SceneInForce | doStretch | doWaitVBlank},
        ReductionCase{"CentringOffAtOnce", true, SceneOptions & ~doCenter, SceneInForce & ~doCenter},
        ReductionCase{"FullScreenWaitsForInitialize", true, SceneOptions | doFullScreen | doFlip, SceneInForce},
        ReductionCase{"Dropping3DWaitsForInitialize", true, doCenter, SceneInForce},
        ReductionCase{"UnknownBitAtOnce", true, TDXDrawOptions(SceneOptions | 0x8000),
                      TDXDrawOptions(SceneInForce | 0x8000)}),
    [](const auto& info) { return info.param.Name; });

// After Finalize the options are reduced again from what was asked, without the facts learnt at
// initialisation, so doSystemMemory drops out and the result matches SceneWindowed.
TEST_F(DXDrawTest, FinalizeRecomputesTheOptions) {
  draw->Initialize();
  draw->Finalize();
  EXPECT_EQ(draw->EffectiveOptions(), doCenter | do3D | doDirectX7Mode | doZBuffer);
}

// Without video memory or 3D hardware in the simulated driver, the device is software but not the
// reference device. A 16-bit depth buffer is attached to the back buffer, and doHardware leaves
// the options in force.
TEST_F(DXDrawTest, SceneOptionsGetASoftwareDeviceWithoutHardware) {
  draw->Initialize();
  ASSERT_NE(draw->Device3D(), nullptr);
  EXPECT_FALSE(draw->Device3D()->Info().Hardware);
  EXPECT_FALSE(draw->Device3D()->Info().Id == ReferenceDeviceGuid);
  EXPECT_EQ(draw->EffectiveOptions() & doHardware, 0);
  EXPECT_NE(draw->EffectiveOptions() & doZBuffer, 0);
  ASSERT_NE(draw->DepthBuffer(), nullptr);
  EXPECT_EQ(draw->DepthBuffer()->BitCount(), 16);
  EXPECT_EQ(draw->BackBuffer()->ISurface()->AttachedSurface(DDSCAPS_ZBUFFER),
            draw->DepthBuffer()->ISurface());
  // TD2D asks for linear filtering when the options ask for a hardware device.
  EXPECT_EQ(draw->Device3D()->TextureStageState(0, D3DTSS_MAGFILTER), D3DTFG_LINEAR);
  EXPECT_EQ(draw->Device3D()->TextureStageState(0, D3DTSS_MINFILTER), D3DTFG_LINEAR);
}

// With video memory and 3D hardware offered, the hardware device is granted, doSystemMemory is not
// in force, and the depth buffer lives in video memory.
TEST_F(DXDrawTest, HardwareIsGrantedWhenTheDriverHasIt) {
  Device2DSettings().VideoMemory = true;
  Device2DSettings().Hardware3D = true;
  draw->Initialize();
  ASSERT_NE(draw->Device3D(), nullptr);
  EXPECT_TRUE(draw->Device3D()->Info().Hardware);
  EXPECT_NE(draw->EffectiveOptions() & doHardware, 0);
  EXPECT_EQ(draw->EffectiveOptions() & doSystemMemory, 0);
  EXPECT_NE(draw->DepthBuffer()->SurfaceDesc().Caps & DDSCAPS_VIDEOMEMORY, 0u);
}

// A refused hardware device falls back to a software one rather than failing, and doHardware drops
// out.
TEST_F(DXDrawTest, RefusedHardwareDeviceFallsBackToSoftware) {
  Device2DSettings().VideoMemory = true;
  Device2DSettings().Hardware3D = true;
  Device2DSettings().RefuseDevice3D = [](bool hardware) { return hardware ? DDERR_GENERIC : DD_OK; };
  draw->Initialize();
  EXPECT_FALSE(draw->Device3D()->Info().Hardware);
  EXPECT_EQ(draw->EffectiveOptions() & doHardware, 0);
}

// A refused depth buffer is no error: the 3D device is still made, and doZBuffer drops from the
// options in force.
TEST_F(DXDrawTest, NoDepthBufferIsNoError) {
  Device2DSettings().RefuseSurface = [](const SurfaceDesc& desc) {
    return (desc.Caps & DDSCAPS_ZBUFFER) != 0 ? DDERR_OUTOFMEMORY : DD_OK;
  };
  draw->Initialize();
  EXPECT_EQ(draw->DepthBuffer(), nullptr);
  EXPECT_NE(draw->Device3D(), nullptr);
  EXPECT_EQ(draw->EffectiveOptions() & doZBuffer, 0);
}

// Initialize presents a black frame and clears the back buffer. The back-buffer pixel is read as
// 32 bits and masked to its colour bits.
TEST_F(DXDrawTest, InitializeBlackensTheScreenAndTheBackBuffer) {
  draw->Initialize();
  const HeadlessWindowSystem::Frame* frame = ws->LastFrame(draw->Handle());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Pixel(100, 100), 0u);
  const PixelView back = draw->BackBuffer()->ISurface()->View();
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(back.Row(10))[10] & 0xFFFFFF, 0u);
}

// CanDraw restores a lost back buffer before answering, firing only RestoreSurface, after which
// IsLost reports DD_OK.
TEST_F(DXDrawTest, LostSurfacesAreRestoredBeforeDrawing) {
  draw->Initialize();
  TakeEvents();
  draw->BackBuffer()->ISurface()->SimulateLoss();
  EXPECT_TRUE(draw->CanDraw());
  EXPECT_EQ(TakeEvents(), (Events{"RestoreSurface"}));
  EXPECT_EQ(draw->BackBuffer()->IsLost(), DD_OK);
}

// An exception from a handler during Finalize still reaches the caller, but only after everything
// has been released. Once the handler is cleared, a later Initialize works.
TEST_F(DXDrawTest, HandlerErrorStillReleasesEverything) {
  draw->Initialize();
  draw->OnFinalizeSurface = [](TComponent*) { throw Exception("handler broke"); };
  EXPECT_THROW(draw->Finalize(), Exception);
  EXPECT_FALSE(draw->Initialized());
  EXPECT_EQ(draw->DirectDrawObject(), nullptr);
  EXPECT_EQ(draw->BackBuffer(), nullptr);
  draw->OnFinalizeSurface = nullptr;
  draw->Initialize();
  EXPECT_TRUE(draw->Initialized());
}

// Entering a size-move loop on the owner form finalises the display, and leaving it initialises it
// again with the full sequence. Destroying the form's window finalises it.
TEST_F(DXDrawTest, OwnerFormHook) {
  form->Show();
  TakeEvents();
  const WindowId window = form->Handle();
  ws->SendMessage(window, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_FALSE(draw->Initialized());
  ws->SendMessage(window, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_TRUE(draw->Initialized());
  EXPECT_EQ(TakeEvents(), (Events{"FinalizeSurface", "Finalize", "Initializing", "Initialize",
                                  "InitializeSurface", "RestoreSurface"}));
  ws->DestroyWindow(window);
  EXPECT_FALSE(draw->Initialized());
  EXPECT_EQ(TakeEvents(), (Events{"FinalizeSurface", "Finalize"}));
}

// An exception from a handler during the initialisation started by Show does not propagate; it
// appears as one error box, and the display stays initialised.
TEST_F(DXDrawTest, HookErrorsGoToTheErrorBox) {
  draw->OnInitializeSurface = [](TComponent*) { throw Exception("Surface cannot be made"); };
  form->Show();
  ASSERT_EQ(ws->ErrorBoxes().size(), 1u);
  EXPECT_EQ(ws->ErrorBoxes()[0], "Surface cannot be made");
  EXPECT_TRUE(draw->Initialized());  // a handler's failure does not undo the display
}

// Full screen turns the form into a topmost 640 x 480 window, using the headless display mode of
// 640 x 480 at 32 bits. Finalize removes the topmost state.
TEST_F(DXDrawTest, FullScreenCoversTheScreenUntilFinalised) {
  draw->SetOptions(SceneOptions | doFullScreen);
  draw->Initialize();
  const WindowId window = form->Handle();
  EXPECT_EQ(ws->GetWindowRect(window), (TRect{0, 0, 640, 480}));
  EXPECT_TRUE(ws->IsTopmost(window));
  EXPECT_EQ(draw->SurfaceWidth(), 640);
  EXPECT_EQ(draw->SurfaceHeight(), 480);
  EXPECT_EQ(draw->Display().Width(), 640);
  EXPECT_EQ(draw->Display().BitCount(), 32);
  draw->Finalize();
  EXPECT_FALSE(ws->IsTopmost(window));
}

// With page flipping, Flip presents only while the form is the foreground window. Once another
// form is active, the Flip presents nothing yet leaves DD_OK as the last result.
TEST_F(DXDrawTest, PageFlippingPresentsOnlyWhileTheFormIsActive) {
  draw->SetOptions(doFullScreen | doFlip | do3D | doDirectX7Mode);
  form->Show();
  ASSERT_TRUE(draw->Initialized());
  const WindowId window = form->Handle();
  ASSERT_EQ(ws->GetForegroundWindow(), window);
  EXPECT_EQ(draw->BackBuffer()->Width(), 640);
  const int before = ws->PresentCount(window);
  draw->Flip();
  EXPECT_EQ(ws->PresentCount(window), before + 1);
  TDXForm other(nullptr);
  other.Show();  // another form becomes the active one
  ASSERT_NE(ws->GetForegroundWindow(), window);
  draw->Flip();
  EXPECT_EQ(ws->PresentCount(window), before + 1);
  EXPECT_EQ(draw->DirectDrawObject()->LastResult(), DD_OK);
}

// Each case starts from default driver settings and the scene options, then arranges one failure.
// Initialize must raise an EDirectXError with the case's message and leave the display released.
TEST_F(DXDrawTest, FailureMessages) {
  struct Case {
    std::string Name;
    std::function<void()> Arrange;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"NoDirectDraw", [] { Device2DSettings().RefuseDevice = true; }, "DirectDraw cannot be initialized"},
      {"OldDriver", [] { Device2DSettings().OldDriver = true; }, "Requires DirectX 7.0 or later"},
      {"NoPrimary",
       [] {
         Device2DSettings().RefuseSurface = [](const SurfaceDesc& d) {
           return (d.Caps & DDSCAPS_PRIMARYSURFACE) != 0 ? DDERR_GENERIC : DD_OK;
         };
       },
       "Primary Surface cannot be made"},
      {"NoClipper", [] { Device2DSettings().RefuseClipper = true; }, "Clipper cannot be made"},
      {"No3DDevice",
       [] { Device2DSettings().RefuseDevice3D = [](bool) { return DDERR_GENERIC; }; },
       "IDirect3DDevice7 cannot be made"},
      {"NoDisplayMode",
       [this] {
         draw->SetOptions(SceneOptions | doFullScreen);
         // Asking for 800 x 600 fails because the headless screen offers only 640 x 480, and the
         // message names the requested mode.
         draw->Display().SetWidth(800);
         draw->Display().SetHeight(600);
       },
       "Display mode cannot be changed (800x600 32bit)"},
  };
  for (const Case& c : cases) {
    Device2DSettings() = {};
    draw->SetOptions(SceneOptions);
    c.Arrange();
    try {
      draw->Initialize();
      ADD_FAILURE() << c.Name << ": nothing raised";
    } catch (const EDirectXError& error) {
      EXPECT_EQ(error.what(), c.Message) << c.Name;
    }
    EXPECT_FALSE(draw->Initialized()) << c.Name;
    EXPECT_EQ(draw->DirectDrawObject(), nullptr) << c.Name;
  }
}

// A display with no owner form cannot initialise and raises "Form not found".
TEST_F(DXDrawTest, InitializeWithoutAFormRaises) {
  TDXDraw orphan(nullptr);
  try {
    orphan.Initialize();
    FAIL();
  } catch (const EDXDrawError& error) {
    EXPECT_STREQ(error.what(), "Form not found");
  }
  EXPECT_FALSE(orphan.Initialized());
}

}  // namespace
