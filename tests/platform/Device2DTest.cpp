#include "platform/Device2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"

using namespace platform;

namespace {

class Device2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = Process.Windows;
    ws->RegisterClass(WindowClass{"Plain", [](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) {
      return Windows().DefWindowProc(w, m, wp, lp);
    }});
    top = ws->CreateWindow(CreateParams{"Plain", "", WS_POPUP | WS_VISIBLE, 0, TRect{100, 50, 300, 150}, 0});
    child = ws->CreateWindow(CreateParams{"Plain", "", WS_CHILD | WS_VISIBLE, 0, TRect{20, 10, 120, 60}, top});
    ASSERT_EQ(Device2D::Create(nullptr, true, device), DD_OK);
  }
  void TearDown() override {
    device.reset();
  }
  std::unique_ptr<Surface2D> Make(const SurfaceDesc& desc) {
    std::unique_ptr<Surface2D> surface;
    EXPECT_EQ(device->CreateSurface(desc, surface), DD_OK);
    return surface;
  }
  std::unique_ptr<Surface2D> Plain(int32_t width, int32_t height) {
    SurfaceDesc desc;
    desc.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.Width = width;
    desc.Height = height;
    desc.Caps = DDSCAPS_OFFSCREENPLAIN;
    return Make(desc);
  }
  std::unique_ptr<Surface2D> Primary() {
    SurfaceDesc desc;
    desc.Flags = DDSD_CAPS;
    desc.Caps = DDSCAPS_PRIMARYSURFACE;
    return Make(desc);
  }

  ProcessFixture<> Process;
  HeadlessWindowSystem* ws = nullptr;
  WindowId top = 0, child = 0;
  std::unique_ptr<Device2D> device;
};

TEST_F(Device2DTest, ScreenCopyLandsInTheClippersWindow) {
  auto screen = Primary();
  EXPECT_EQ(screen->Width(), 640);
  EXPECT_TRUE(screen->View().Empty());
  Clipper2D clipper;
  ASSERT_EQ(clipper.SetHWnd(child), DD_OK);
  screen->SetClipper(&clipper);
  auto back = Plain(10, 5);
  ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00FFFFFF), DD_OK);

  // The child's client area starts at (120, 60) on the screen.
  const TRect dst{125, 62, 135, 67};
  ASSERT_EQ(screen->Blt(&dst, back.get(), nullptr, DDBLT_WAIT), DD_OK);
  const auto* frame = ws->LastFrame(child);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Pixel(5, 2) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame->Pixel(14, 6) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame->Pixel(4, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(frame->Pixel(15, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(ws->PresentCount(top), 0);

  // The unclipped copy cannot write to the screen.
  EXPECT_EQ(screen->BltFast(0, 0, *back, TRect{0, 0, 1, 1}, 0), DDERR_BLTFASTCANTCLIP);
}

TEST_F(Device2DTest, FillingTheScreenBlackensTheWindow) {
  auto screen = Primary();
  EXPECT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DDERR_NOCLIPPERATTACHED);
  Clipper2D clipper;
  clipper.SetHWnd(child);
  screen->SetClipper(&clipper);
  ASSERT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DD_OK);
  const auto* frame = ws->LastFrame(child);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Width, 100);
  EXPECT_EQ(frame->Height, 50);
}

// Showing the same surface in the same place again sends only the rows written since; a
// presentation that changed nothing still counts. Pixels changed behind the surface's back
// (through its view, unrecorded) show which rows were sent.
TEST_F(Device2DTest, PresentingAgainSendsOnlyTheRowsWrittenSince) {
  auto screen = Primary();
  Clipper2D clipper;
  clipper.SetHWnd(child);
  screen->SetClipper(&clipper);
  auto back = Plain(100, 50);
  auto colour = Plain(100, 50);
  ASSERT_EQ(colour->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00AA0000), DD_OK);
  const TRect whole{120, 60, 220, 110};  // the child's client area on the screen
  auto present = [&] { ASSERT_EQ(screen->Blt(&whole, back.get(), nullptr, DDBLT_WAIT), DD_OK); };
  auto paintUnrecorded = [&](uint32_t value) {
    for (int32_t y = 0; y < 50; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(back->View().Row(y));
      std::fill(row, row + 100, value);
    }
  };
  auto shownAt = [&](int32_t y) { return ws->LastFrame(child)->Pixel(50, y) & 0xFFFFFF; };

  present();  // first time: everything
  EXPECT_EQ(shownAt(0), 0u);
  const uint64_t version = back->ContentVersion();
  paintUnrecorded(0x00111111);
  ASSERT_EQ(back->BltFast(0, 20, *colour, TRect{0, 0, 100, 5}, 0), DD_OK);
  EXPECT_NE(back->ContentVersion(), version);
  present();
  EXPECT_EQ(shownAt(19), 0u);
  EXPECT_EQ(shownAt(20), 0xAA0000u);
  EXPECT_EQ(shownAt(24), 0xAA0000u);
  EXPECT_EQ(shownAt(25), 0u);
  EXPECT_EQ(ws->PresentCount(child), 2);

  present();  // nothing written since: nothing sent, still a presentation
  EXPECT_EQ(ws->PresentCount(child), 3);
  EXPECT_EQ(shownAt(0), 0u);

  // Rows written through the view and recorded are sent.
  back->MarkWritten(0, 2);
  present();
  EXPECT_EQ(shownAt(1), 0x111111u);
  EXPECT_EQ(shownAt(2), 0u);

  // Once something else was shown in the window, or the surface is shown elsewhere, all of
  // it is sent again.
  ASSERT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DD_OK);
  present();
  EXPECT_EQ(shownAt(2), 0x111111u);
  EXPECT_EQ(shownAt(49), 0x111111u);
  paintUnrecorded(0x00222222);
  const TRect lower{120, 61, 220, 111};
  ASSERT_EQ(screen->Blt(&lower, back.get(), nullptr, DDBLT_WAIT), DD_OK);
  EXPECT_EQ(shownAt(1), 0x222222u);
}

// A window system that lends memory of each window's client size, as one whose frames the
// display server shares does.
class LendingWindows : public HeadlessWindowSystem {
 public:
  using HeadlessWindowSystem::HeadlessWindowSystem;
  PixelView LendFrame(WindowId window, std::shared_ptr<void>& hold) override {
    const TRect client = GetClientRect(window);
    auto memory = std::make_shared<std::vector<uint32_t>>(size_t(client.Width()) * size_t(client.Height()));
    hold = memory;
    ++Lent;
    return PixelView{reinterpret_cast<uint8_t*>(memory->data()), std::ptrdiff_t(client.Width()) * 4,
                     client.Width(), client.Height(), PixelFormat::Bgrx32};
  }
  int Lent = 0;
};

// One that also copies rows of another picture into a window itself, from its own copy of
// that picture, as an X server does from a pixmap. It keeps the last frame memory it lent.
class ComposingWindows : public LendingWindows {
 public:
  using LendingWindows::LendingWindows;
  PixelView LendFrame(WindowId window, std::shared_ptr<void>& hold) override {
    return Lent = LendingWindows::LendFrame(window, hold);
  }
  bool ComposesRows(WindowId) override { return true; }
  bool PresentRows(WindowId window, const PixelView& frame, int32_t top, int32_t bottom,
                   const PixelView& source, uint64_t sourceVersion, const std::vector<int32_t>& from) override {
    if (sourceVersion != KeptVersion) {
      Kept.assign(source.Row0, source.Row0 + source.Step * source.Height);
      KeptVersion = sourceVersion;
      ++Uploads;
    }
    std::vector<uint8_t> shown(size_t(frame.Step) * size_t(frame.Height));
    for (int32_t y = 0; y < frame.Height; ++y) {
      const uint8_t* row = from[size_t(y)] >= 0 ? Kept.data() + source.Step * from[size_t(y)] : frame.Row(y);
      std::memcpy(shown.data() + frame.Step * y, row, size_t(frame.Step));
    }
    const PixelView rows{shown.data() + frame.Step * top, frame.Step, frame.Width, bottom - top, PixelFormat::Bgrx32};
    return Present(window, rows, TRect{0, top, frame.Width, bottom});
  }
  PixelView Lent;
  std::vector<uint8_t> Kept;
  uint64_t KeptVersion = 0;
  int Uploads = 0;
};

// The device on a window system that lends frames.
template <class LendingSystem>
class FrameFixture : public Device2DTest {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<LendingSystem>(640, 480);
    lending = owned.get();
    InstallWindowSystem(std::move(owned));
    Process.Windows = lending;
    Device2DTest::SetUp();
  }
  LendingSystem* lending = nullptr;
};
using Device2DFrameTest = FrameFixture<LendingWindows>;
using Device2DComposeTest = FrameFixture<ComposingWindows>;

// Whole rows copied into a back buffer in a composing window's frame are only recorded: the
// window shows them from its copy of the source, and they are written into the back buffer
// before anyone reads it or changes either surface.
TEST_F(Device2DComposeTest, RowsCopiedIntoTheFrameAreWrittenBeforeEitherSurfaceIsTouched) {
  auto screen = Primary();
  Clipper2D clipper;
  clipper.SetHWnd(top);
  screen->SetClipper(&clipper);
  const TRect whole{100, 50, 300, 150};  // the window's client area on the screen
  const auto present = [&](Surface2D& surface) { ASSERT_EQ(screen->Blt(&whole, &surface, nullptr, DDBLT_WAIT), DD_OK); };
  const auto pixel = [](const PixelView& view, int32_t y) { return reinterpret_cast<const uint32_t*>(view.Row(y))[50] & 0xFFFFFF; };
  const auto fill = [](Surface2D& surface, int32_t top, int32_t bottom, uint32_t colour) {
    const TRect rows{0, top, surface.Width(), bottom};
    ASSERT_EQ(surface.Blt(&rows, nullptr, nullptr, DDBLT_COLORFILL, colour), DD_OK);
  };
  const auto shownAt = [&](int32_t y) { return ws->LastFrame(top)->Pixel(50, y) & 0xFFFFFF; };

  // The steps that touch the back buffer or the mirror, each after rows 40 .. 59 of the back
  // buffer were copied from the mirror's rows 10 .. 29 (0x000011) and shown, with what row 45
  // of the back buffer holds afterwards.
  using Step = std::function<void(Surface2D& back, std::unique_ptr<Surface2D>& mirror)>;
  const std::vector<std::tuple<const char*, Step, uint32_t>> steps{
      {"the back buffer read", [&](Surface2D&, std::unique_ptr<Surface2D>&) {}, 0x000011},
      {"the back buffer copied from", [&](Surface2D& back, std::unique_ptr<Surface2D>&) {
         auto copy = Plain(200, 100);
         ASSERT_EQ(copy->BltFast(0, 0, back, TRect{0, 0, 200, 100}, 0), DD_OK);
         EXPECT_EQ(pixel(copy->View(), 45), 0x000011u);
       }, 0x000011},
      {"the back buffer's rows filled", [&](Surface2D& back, std::unique_ptr<Surface2D>&) { fill(back, 44, 46, 0x000033); }, 0x000033},
      {"the back buffer's rows copied from another surface", [&](Surface2D& back, std::unique_ptr<Surface2D>&) {
         auto other = Plain(200, 100);
         fill(*other, 0, 100, 0x000066);
         ASSERT_EQ(back.BltFast(0, 44, *other, TRect{0, 0, 200, 2}, 0), DD_OK);
       }, 0x000066},
      {"the mirror filled", [&](Surface2D&, std::unique_ptr<Surface2D>& mirror) { fill(*mirror, 0, 100, 0x000022); }, 0x000011},
      {"the mirror drawn on", [&](Surface2D&, std::unique_ptr<Surface2D>& mirror) {
         Canvas* canvas = nullptr;
         ASSERT_EQ(mirror->GetDC(canvas), DD_OK);
         canvas->FillRect(TRect{0, 0, 200, 100}, 0x220000);
         ASSERT_EQ(mirror->ReleaseDC(canvas), DD_OK);
       }, 0x000011},
      {"the mirror gone", [&](Surface2D&, std::unique_ptr<Surface2D>& mirror) {
         mirror.reset();
         auto next = Plain(200, 100);  // perhaps in its memory
         fill(*next, 0, 100, 0x000055);
       }, 0x000011},
  };
  for (const auto& [name, step, after] : steps) {
    SCOPED_TRACE(name);
    auto back = Plain(200, 100);
    auto mirror = Plain(200, 100);
    fill(*back, 0, 100, 0x0000AA);
    fill(*mirror, 0, 100, 0x000011);
    present(*back);
    present(*back);  // now in the window's frame
    ASSERT_FALSE(lending->Lent.Empty());
    ASSERT_EQ(back->View().Row0, lending->Lent.Row0);
    const int uploads = lending->Uploads;
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(back->BltFast(0, 40, *mirror, TRect{0, 10, 200, 30}, 0), DD_OK);
      present(*back);
    }
    EXPECT_EQ(lending->Uploads, uploads + 1);  // the mirror did not change between the frames
    EXPECT_EQ(shownAt(45), 0x000011u);
    EXPECT_EQ(pixel(lending->Lent, 45), 0x0000AAu);  // not copied here
    step(*back, mirror);
    EXPECT_EQ(pixel(back->View(), 45), after);
    EXPECT_EQ(pixel(back->View(), 39), 0x0000AAu);
    present(*back);
    EXPECT_EQ(shownAt(45), after);
    EXPECT_EQ(shownAt(39), 0x0000AAu);
  }
  screen->SetClipper(nullptr);
}

// A surface shown whole a second time in the same window moves into the window's frame and
// keeps its pixels; what else is shown in that window counts as a write to it.
TEST_F(Device2DFrameTest, BackBufferMovesIntoTheWindowsFrame) {
  auto screen = Primary();
  Clipper2D clipper;
  clipper.SetHWnd(top);
  screen->SetClipper(&clipper);
  auto back = Plain(200, 100);  // the window's client size
  auto colour = Plain(200, 100);
  ASSERT_EQ(colour->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00AA0000), DD_OK);
  ASSERT_EQ(back->BltFast(0, 10, *colour, TRect{0, 0, 200, 5}, 0), DD_OK);
  const TRect whole{100, 50, 300, 150};  // the window's client area on the screen
  const auto present = [&](Surface2D& surface) { ASSERT_EQ(screen->Blt(&whole, &surface, nullptr, DDBLT_WAIT), DD_OK); };
  const auto shownAt = [&](int32_t y) { return ws->LastFrame(top)->Pixel(50, y) & 0xFFFFFF; };

  present(*back);
  EXPECT_EQ(lending->Lent, 0);  // shown once: perhaps not a back buffer
  const uint8_t* own = back->View().Row0;
  present(*back);
  ASSERT_EQ(lending->Lent, 1);
  EXPECT_NE(back->View().Row0, own);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(back->View().Row(12))[50] & 0xFFFFFF, 0xAA0000u);
  EXPECT_EQ(shownAt(12), 0xAA0000u);
  ASSERT_EQ(back->BltFast(0, 30, *colour, TRect{0, 0, 200, 1}, 0), DD_OK);
  present(*back);
  EXPECT_EQ(shownAt(30), 0xAA0000u);

  const uint64_t version = back->ContentVersion();
  ASSERT_EQ(screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DD_OK);
  EXPECT_NE(back->ContentVersion(), version);
  present(*back);
  EXPECT_EQ(shownAt(12), 0xAA0000u);  // all of it was sent again
  present(*colour);
  present(*colour);
  EXPECT_EQ(lending->Lent, 1);  // one surface at a time lives in the frame

  back.reset();
  present(*colour);
  EXPECT_EQ(lending->Lent, 2);  // its place is free again
  EXPECT_EQ(shownAt(0), 0xAA0000u);
  screen->SetClipper(nullptr);
}

// The version tells a caller whether pixels it copied earlier may have changed: every way of
// writing changes it, looking does not, and no two surfaces share one.
TEST_F(Device2DTest, ContentVersionChangesWithEveryWriteAndOnlyThen) {
  auto target = Plain(8, 8);
  auto source = Plain(8, 8);
  EXPECT_NE(target->ContentVersion(), source->ContentVersion());
  auto screen = Primary();
  Clipper2D clipper;
  clipper.SetHWnd(child);
  screen->SetClipper(&clipper);
  const TRect eight{0, 0, 8, 8};
  const std::vector<std::pair<const char*, std::function<void()>>> writes{
      {"one-to-one copy", [&] { target->BltFast(0, 0, *source, TRect{0, 0, 8, 1}, 0); }},
      {"copy within itself", [&] { target->BltFast(0, 1, *target, TRect{0, 0, 8, 1}, 0); }},
      {"stretched copy", [&] { target->Blt(&eight, source.get(), nullptr, DDBLT_WAIT); }},
      {"colour fill", [&] { target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 1); }},
      {"drawing context", [&] {
         Canvas* canvas = nullptr;
         target->GetDC(canvas);
         target->ReleaseDC(canvas);
       }},
      {"restore after a loss", [&] {
         target->SimulateLoss();
         target->Restore();
       }},
      {"recorded write through the view", [&] { target->MarkWritten(3, 4); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    const uint64_t before = target->ContentVersion();
    write();
    EXPECT_NE(target->ContentVersion(), before);
  }
  const uint64_t before = target->ContentVersion();
  source->BltFast(0, 0, *target, eight, 0);  // read from
  const TRect shown{120, 60, 128, 68};
  screen->Blt(&shown, target.get(), nullptr, DDBLT_WAIT);  // presented
  EXPECT_EQ(target->ContentVersion(), before);
  // A copy that is refused writes nothing.
  EXPECT_NE(target->BltFast(4, 4, *source, eight, 0), DD_OK);
  EXPECT_EQ(target->ContentVersion(), before);
}

TEST_F(Device2DTest, ExclusiveFullScreenCoversTheScreenUntilNormal) {
  ASSERT_EQ(device->SetCooperativeLevel(top, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(ws->GetWindowRect(top), (TRect{0, 0, 640, 480}));
  EXPECT_TRUE(ws->IsTopmost(top));
  ASSERT_EQ(device->SetCooperativeLevel(top, DDSCL_NORMAL), DD_OK);
  EXPECT_FALSE(ws->IsTopmost(top));
  // The placement is the application's to restore.
  EXPECT_EQ(ws->GetWindowRect(top), (TRect{0, 0, 640, 480}));
}

TEST_F(Device2DTest, ChildWindowCoversTheScreenFromInsideItsParent) {
  ASSERT_EQ(device->SetCooperativeLevel(child, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(ws->ClientToScreen(child, TPoint{0, 0}), (TPoint{0, 0}));
  EXPECT_EQ(ws->GetClientRect(child), (TRect{0, 0, 640, 480}));
  device.reset();  // leaving full screen with the object
  EXPECT_FALSE(ws->IsTopmost(child));
}

TEST_F(Device2DTest, FullScreenCoversThePrimaryMonitorWhereverItLies) {
  ws->SetMonitors({{{0, 0, 640, 480}, false}, {{640, -100, 1440, 500}, true}});
  for (WindowId window : {top, child}) {
    ASSERT_EQ(device->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(ws->ClientToScreen(window, TPoint{0, 0}), (TPoint{640, -100}));
    EXPECT_EQ(ws->GetClientRect(window), (TRect{0, 0, 800, 600}));
  }
}

TEST_F(Device2DTest, NoWindowChangesLeavesTheWindowAlone) {
  ASSERT_EQ(device->SetCooperativeLevel(top, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES), DD_OK);
  EXPECT_EQ(ws->GetWindowRect(top), (TRect{100, 50, 300, 150}));
  EXPECT_FALSE(ws->IsTopmost(top));
  EXPECT_EQ(device->SetCooperativeLevel(top, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
}

TEST_F(Device2DTest, TheDesktopsModeIsTheOnlyMode) {
  EXPECT_EQ(device->EnumDisplayModes(), (std::vector<DisplayMode>{{640, 480, 32}}));
  EXPECT_EQ(device->SetDisplayMode(640, 480, 32), DDERR_NOEXCLUSIVEMODE);
  device->SetCooperativeLevel(top, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  EXPECT_EQ(device->SetDisplayMode(640, 480, 32), DD_OK);
  EXPECT_EQ(device->SetDisplayMode(640, 480, 16), DDERR_INVALIDMODE);
  EXPECT_EQ(device->SetDisplayMode(800, 600, 32), DDERR_INVALIDMODE);
}

TEST_F(Device2DTest, FlippingChainNeedsExclusiveModeAndShowsTheBackBuffer) {
  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.BackBufferCount = 1;
  desc.Caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  std::unique_ptr<Surface2D> chain;
  EXPECT_EQ(device->CreateSurface(desc, chain), DDERR_NOEXCLUSIVEMODE);
  device->SetCooperativeLevel(top, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  ASSERT_EQ(device->CreateSurface(desc, chain), DD_OK);
  Surface2D* back = chain->AttachedSurface(DDSCAPS_BACKBUFFER);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 640);
  back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00FF0000);
  ASSERT_EQ(chain->Flip(DDFLIP_WAIT), DD_OK);
  const auto* frame = ws->LastFrame(top);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Pixel(639, 479) & 0xFFFFFF, 0xFF0000u);
  auto plain = Plain(4, 4);
  EXPECT_EQ(plain->Flip(0), DDERR_NOTFLIPPABLE);
}

TEST_F(Device2DTest, SurfaceRequestsThatCannotBeMet) {
  SurfaceDesc desc;
  desc.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.Caps = DDSCAPS_OFFSCREENPLAIN;
  std::unique_ptr<Surface2D> surface;
  desc.Width = 0;
  desc.Height = 4;
  EXPECT_EQ(device->CreateSurface(desc, surface), DDERR_INVALIDPARAMS);
  desc.Width = 100000;
  EXPECT_EQ(device->CreateSurface(desc, surface), DDERR_OUTOFMEMORY);
  desc.Width = 4;
  desc.Caps |= DDSCAPS_VIDEOMEMORY;  // there is none here
  EXPECT_EQ(device->CreateSurface(desc, surface), DDERR_OUTOFVIDEOMEMORY);
  desc.Caps = DDSCAPS_OFFSCREENPLAIN;
  ASSERT_EQ(device->CreateSurface(desc, surface), DD_OK);
  EXPECT_NE(surface->Desc().Caps & DDSCAPS_SYSTEMMEMORY, 0u);
  EXPECT_EQ(surface->Desc().BitCount, 32);
}

TEST_F(Device2DTest, FreshSurfacesAreBlack) {
  auto surface = Plain(33, 7);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 33; ++x)
      ASSERT_EQ(reinterpret_cast<const uint32_t*>(surface->View().Row(y))[x], 0u);
}

TEST_F(Device2DTest, DrawingContextIsLentOnce) {
  auto surface = Plain(4, 4);
  Canvas* canvas = nullptr;
  ASSERT_EQ(surface->GetDC(canvas), DD_OK);
  ASSERT_NE(canvas, nullptr);
  Canvas* second = nullptr;
  EXPECT_EQ(surface->GetDC(second), DDERR_SURFACEBUSY);
  EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0), DDERR_SURFACEBUSY);
  EXPECT_EQ(surface->ReleaseDC(nullptr), DDERR_NODC);
  EXPECT_EQ(surface->ReleaseDC(canvas), DD_OK);
  EXPECT_EQ(surface->ReleaseDC(canvas), DDERR_NODC);
}

TEST_F(Device2DTest, StretchedCopyTakesTheNearestPixels) {
  auto source = Plain(2, 1);
  auto target = Plain(4, 2);
  auto* pixels = reinterpret_cast<uint32_t*>(source->View().Row(0));
  pixels[0] = 0x111111;
  pixels[1] = 0x222222;
  ASSERT_EQ(target->Blt(nullptr, source.get(), nullptr, 0), DD_OK);
  for (int32_t y = 0; y < 2; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(target->View().Row(y));
    EXPECT_EQ(row[0], 0x111111u);
    EXPECT_EQ(row[1], 0x111111u);
    EXPECT_EQ(row[2], 0x222222u);
    EXPECT_EQ(row[3], 0x222222u);
  }
  const TRect outside{0, 0, 5, 2};
  EXPECT_EQ(target->Blt(&outside, source.get(), nullptr, 0), DDERR_INVALIDRECT);
}

TEST_F(Device2DTest, ColourKeyedCopySkipsKeyPixels) {
  auto source = Plain(2, 1);
  auto target = Plain(2, 1);
  ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, 0, 0), DD_OK);
  auto* from = reinterpret_cast<uint32_t*>(source->View().Row(0));
  from[0] = 0;
  from[1] = 0x00ABCDEF;
  target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, 0x00777777);
  ASSERT_EQ(target->BltFast(0, 0, *source, TRect{0, 0, 2, 1}, DDBLTFAST_SRCCOLORKEY), DD_OK);
  const auto* to = reinterpret_cast<const uint32_t*>(target->View().Row(0));
  EXPECT_EQ(to[0], 0x00777777u);
  EXPECT_EQ(to[1], 0x00ABCDEFu);
  ASSERT_EQ(target->BltFast(0, 0, *source, TRect{0, 0, 2, 1}, 0), DD_OK);  // opaque
  EXPECT_EQ(to[0], 0u);
}

}  // namespace
