/*
 * Tests a software 3D device drawing into an 8 by 6 target surface: clears bounded by the viewport
 * and by rectangles, depth clears, render-target switching, viewport checks, the devices on offer,
 * and the older interface without 3D. The fixture builds the chain in order: 2D device, a target
 * surface with 3D caps, the Direct3D object, then the 3D device on that target. TearDown releases
 * the 3D device before the surfaces and the depth buffer before the target.
 */
#include "platform/Device3D.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/ProcessFixture.h"

using namespace platform;

namespace {

class Device3DTest : public ::testing::Test {
 protected:
  // The target needs DDSCAPS_3DDEVICE because a plain surface is refused as a render target.
  // Passing true to Create gives an object whose QueryDirect3D works; with false it fails, as the
  // last test shows.
  void SetUp() override {
    ASSERT_EQ(Device2D::Create(nullptr, true, device), DD_OK);
    target = MakeSurface(8, 6, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    ASSERT_EQ(device->QueryDirect3D(direct3D), DD_OK);
    ASSERT_EQ(direct3D->CreateDevice(SoftwareDeviceGuid, target.get(), device3D), DD_OK);
  }
  void TearDown() override {
    device3D.reset();
    depth.reset();
    target.reset();
  }
  // The depth-bit flag is set only when a depth is asked for. A failed creation is recorded as a
  // test failure and returns null.
  std::unique_ptr<Surface2D> MakeSurface(int32_t width, int32_t height, uint32_t caps,
                                         uint32_t depthBits = 0) {
    SurfaceDesc desc;
    desc.Flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (depthBits ? DDSD_ZBUFFERBITDEPTH : 0);
    desc.Width = width;
    desc.Height = height;
    desc.Caps = caps;
    desc.ZBufferBitDepth = depthBits;
    std::unique_ptr<Surface2D> surface;
    EXPECT_EQ(device->CreateSurface(desc, surface), DD_OK);
    return surface;
  }
  // Reads a whole 32-bit pixel, which holds for the fixture's colour targets.
  static uint32_t At(const Surface2D& surface, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(surface.View().Row(y))[x];
  }
  // A 16-bit depth buffer keeps two bytes per pixel.
  static uint16_t Depth16At(const Surface2D& surface, int32_t x, int32_t y) {
    return reinterpret_cast<const uint16_t*>(surface.View().Row(y))[x];
  }
  // The marker value makes any pixel a clear missed read back as 0x123456.
  void FillTarget(uint32_t value) { ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, value), DD_OK); }

  ProcessFixture<> Process;
  std::unique_ptr<Device2D> device;
  std::unique_ptr<Direct3D7> direct3D;
  std::unique_ptr<Surface2D> target, depth;
  std::unique_ptr<Device3D> device3D;
};

TEST_F(Device3DTest, ClearCoversTheViewportOnly) {
  FillTarget(0x00123456);
  // Fields are x, y, width, height, so the viewport covers columns 2 to 5 and rows 1 to 3.
  ASSERT_EQ(device3D->SetViewport(Viewport3D{2, 1, 4, 3, 0.0f, 1.0f}), DD_OK);
  // A count of zero with no rectangles clears the whole viewport.
  ASSERT_EQ(device3D->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), DD_OK);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      // Red in 0xAARRGGBB lands as blue, green, red bytes 00 00 FF.
      ASSERT_EQ(At(*target, x, y) & 0xFFFFFF, inside ? 0xFF0000u : 0x123456u) << x << "," << y;
    }
}

TEST_F(Device3DTest, ClearRectanglesAreCutToTheViewport) {
  FillTarget(0x00123456);
  ASSERT_EQ(device3D->SetViewport(Viewport3D{0, 0, 4, 6, 0.0f, 1.0f}), DD_OK);
  // Cut to the 4-wide viewport, the first rectangle covers columns 2 and 3 of row 2, and the
  // second covers column 0 of row 5 only.
  const TRect rects[] = {{2, 2, 8, 3}, {-5, 5, 1, 9}};
  ASSERT_EQ(device3D->Clear(2, rects, D3DCLEAR_TARGET, 0, 1.0f, 0), DD_OK);
  EXPECT_EQ(At(*target, 3, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(*target, 4, 2) & 0xFFFFFF, 0x123456u);  // beyond the viewport
  EXPECT_EQ(At(*target, 0, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(*target, 1, 5) & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(At(*target, 0, 4) & 0xFFFFFF, 0x123456u);
}

TEST_F(Device3DTest, DepthClearNeedsAnAttachedDepthBuffer) {
  FillTarget(0x00123456);
  // Asking for a depth clear without a depth buffer fails the whole call, so the colour part is
  // not done either.
  EXPECT_EQ(device3D->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
            D3DERR_ZBUFFER_NOTPRESENT);
  EXPECT_EQ(At(*target, 0, 0) & 0xFFFFFF, 0x123456u);  // nothing cleared

  depth = MakeSurface(8, 6, DDSCAPS_ZBUFFER, 16);
  ASSERT_EQ(target->AddAttachedSurface(depth.get()), DD_OK);
  ASSERT_EQ(device3D->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
  ASSERT_EQ(depth->BytesPerPixel(), 2);
  // A depth of 1.0 fills with the largest 16-bit value, and 0.5 with 0x8000.
  EXPECT_EQ(Depth16At(*depth, 7, 5), 0xFFFFu);
  ASSERT_EQ(device3D->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), DD_OK);
  EXPECT_EQ(Depth16At(*depth, 0, 0), 0x8000u);
  EXPECT_EQ(Depth16At(*depth, 7, 5), 0x8000u);  // the last pixel: rows are 2 bytes a pixel
  // Stencil clears are refused.
  EXPECT_EQ(device3D->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), DDERR_UNSUPPORTED);
}

TEST_F(Device3DTest, NewRenderTargetResetsTheViewport) {
  auto other = MakeSurface(5, 4, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
  ASSERT_EQ(device3D->SetViewport(Viewport3D{1, 1, 2, 2, 0.0f, 1.0f}), DD_OK);
  // Switching targets resets the viewport to the new target's full 5 by 4 size.
  ASSERT_EQ(device3D->SetRenderTarget(other.get(), 0), DD_OK);
  EXPECT_EQ(device3D->RenderTarget(), other.get());
  EXPECT_EQ(device3D->Viewport().Width, 5);
  EXPECT_EQ(device3D->Viewport().Height, 4);
  auto plain = MakeSurface(5, 4, DDSCAPS_OFFSCREENPLAIN);
  // Failed switches leave the current target in place.
  EXPECT_NE(device3D->SetRenderTarget(plain.get(), 0), DD_OK);  // not made for 3D
  EXPECT_NE(device3D->SetRenderTarget(nullptr, 0), DD_OK);
  EXPECT_EQ(device3D->RenderTarget(), other.get());
  // Restoring the fixture's target matters because other is destroyed at the end of the test body,
  // before TearDown releases the device.
  ASSERT_EQ(device3D->SetRenderTarget(target.get(), 0), DD_OK);
}

TEST_F(Device3DTest, ViewportMustLieInsideTheTarget) {
  // Rejected in turn: width 9 past the 8-wide target, a negative x, zero width, and a minimum
  // depth above the maximum. The full target size is accepted.
  EXPECT_NE(device3D->SetViewport(Viewport3D{0, 0, 9, 6, 0.0f, 1.0f}), DD_OK);
  EXPECT_NE(device3D->SetViewport(Viewport3D{-1, 0, 4, 4, 0.0f, 1.0f}), DD_OK);
  EXPECT_NE(device3D->SetViewport(Viewport3D{0, 0, 0, 4, 0.0f, 1.0f}), DD_OK);
  EXPECT_NE(device3D->SetViewport(Viewport3D{0, 0, 4, 4, 0.5f, 0.2f}), DD_OK);
  EXPECT_EQ(device3D->SetViewport(Viewport3D{0, 0, 8, 6, 0.0f, 1.0f}), DD_OK);
}

TEST_F(Device3DTest, DevicesOnOffer) {
  auto devices = direct3D->EnumDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_TRUE(devices[0].Id == ReferenceDeviceGuid);
  EXPECT_FALSE(devices[1].Hardware);
  EXPECT_NE(devices[1].RenderBitDepths & DDBD_32, 0u);

  std::unique_ptr<Device2D> hardware;
  // Set before Create, so the new object offers a third device, a hardware one.
  Device2DSettings().Hardware3D = true;
  ASSERT_EQ(Device2D::Create(nullptr, true, hardware), DD_OK);
  std::unique_ptr<Direct3D7> hardware3D;
  ASSERT_EQ(hardware->QueryDirect3D(hardware3D), DD_OK);
  devices = hardware3D->EnumDevices();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_TRUE(devices[2].Hardware);
  // A hardware device draws only into video memory.
  std::unique_ptr<Device3D> made;
  // The fixture's target is not in video memory, so creation fails and leaves made null.
  EXPECT_NE(hardware3D->CreateDevice(HardwareDeviceGuid, target.get(), made), DD_OK);
  EXPECT_EQ(made, nullptr);
}

TEST_F(Device3DTest, OlderInterfacesHaveNo3D) {
  std::unique_ptr<Device2D> older;
  ASSERT_EQ(Device2D::Create(nullptr, false, older), DD_OK);
  std::unique_ptr<Direct3D7> none;
  // The object created with false offers no Direct3D, and the output stays null.
  EXPECT_NE(older->QueryDirect3D(none), DD_OK);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
