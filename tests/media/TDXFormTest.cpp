/*
 * Tests a form for DirectX displays on the headless window system. They check that a saved window
 * placement is put back exactly once after a full-screen switch, that saving needs an existing
 * window, that the window gets its own taskbar entry, and that the minimise system command works.
 */
#include "media/TDXForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"

using namespace platform;

namespace {

class DXFormTest : public ::testing::Test {
 protected:
  ProcessFixture<> Process;
  HeadlessWindowSystem* ws = Process.Windows;
};

// Restoring puts back both the platform window rectangle and the form's bounds, then forgets the
// placement, so a second restore leaves the new bounds alone.
TEST_F(DXFormTest, PlacementIsRestoredOnceAfterFullScreen) {
  TDXForm form(nullptr);
  form.SetBounds(TRect{30, 40, 230, 190});
  form.Show();
  form.SaveWindowPlacement();
  ASSERT_TRUE(form.PlacementRemembered());
  EXPECT_EQ(form.Placement().Length, 44u);

  form.SetBorderStyle(TBorderStyle::None);
  form.SetBounds(TRect{0, 0, 640, 480});
  form.RestoreWindowPlacement();
  EXPECT_EQ(ws->GetWindowRect(form.Handle()), (TRect{30, 40, 230, 190}));
  EXPECT_EQ(form.BoundsRect(), (TRect{30, 40, 230, 190}));
  EXPECT_FALSE(form.PlacementRemembered());

  // Forgotten once put back: a second restore changes nothing.
  form.SetBounds(TRect{5, 5, 105, 105});
  form.RestoreWindowPlacement();
  EXPECT_EQ(form.BoundsRect(), (TRect{5, 5, 105, 105}));
}

// Saving without a window handle records nothing, and the save must not create a window.
TEST_F(DXFormTest, NothingIsRememberedWithoutAWindow) {
  TDXForm form(nullptr);
  form.SaveWindowPlacement();
  EXPECT_FALSE(form.PlacementRemembered());
  EXPECT_FALSE(form.HandleAllocated());  // saving does not make the window
}

TEST_F(DXFormTest, WindowShowsItsOwnTaskBarEntry) {
  TDXForm form(nullptr);
  form.Show();
  EXPECT_NE(ws->ExStyleOf(form.Handle()) & WS_EX_APPWINDOW, 0u);
}

TEST_F(DXFormTest, MinimiseCommandMinimisesTheForm) {
  TDXForm form(nullptr);
  form.Show();
  ws->SendMessage(form.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(form.WindowState(), TWindowState::Minimized);
}

}  // namespace
