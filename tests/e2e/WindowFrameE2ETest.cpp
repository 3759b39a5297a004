// The window's frame on a real X server: what it sends is what the window shows, through
// shared memory and through plain requests, and the Qt backend repaints from it on Expose.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/PixelBuffer.h"
#include "platform/qt/QtWindowSystem.h"
#include "platform/qt/WindowFrame.h"
#include "tests/e2e/E2E.h"

using namespace e2e;
using namespace platform;

namespace {

// A colour of its own for every pixel and picture, so that a pixel from the wrong place,
// row or picture shows.
uint32_t Colour(int x, int y, int picture) { return uint32_t(x * 7 + y * 131 + picture * 40503) & 0xFFFFFF; }

void Paint(QImage& image, int picture) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = Colour(x, y, picture);
  }
}

// The window's pixels as the server has them, 0xRRGGBB.
std::vector<uint32_t> WindowPixels(xcb_connection_t* c, uint32_t window, int width, int height) {
  std::vector<uint32_t> pixels;
  auto* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u),
      nullptr);
  if (!image) return pixels;
  if (xcb_get_image_data_length(image) >= width * height * 4) {
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    for (int i = 0; i < width * height; ++i) pixels.push_back(data[i] & 0xFFFFFF);
  }
  free(image);
  return pixels;
}

struct TransportCase {
  const char* Name;
  FrameTransport Wanted;
  bool ServerShares;  // false: a server of the test's own without MIT-SHM
  FrameTransport Expected;
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.Name; }

class WindowFrameE2ETest : public testing::TestWithParam<TransportCase> {
 protected:
  void SetUp() override {
    LUMENMERE_NEED_DISPLAY();
    if (GetParam().ServerShares) {
      Connection = Connect();
    } else {
      Server = std::make_unique<Process>(std::vector<std::string>{
          "/usr/bin/Xvfb", "-displayfd", "1", "-extension", "MIT-SHM", "-nolisten", "tcp", "-screen", "0",
          "800x600x24"});
      ASSERT_TRUE(WaitFor([&] { return Server->Stdout().find('\n') != std::string::npos; }, 10s));
      const std::string name = ":" + Server->Stdout().substr(0, Server->Stdout().find('\n'));
      Connection = xcb_connect(name.c_str(), nullptr);
    }
    ASSERT_EQ(xcb_connection_has_error(Connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    Window = xcb_generate_id(Connection);
    const uint32_t values[] = {0x000000, 1 /* override redirect: no window manager moves it */};
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(Connection, Window);
    xcb_flush(Connection);
  }
  void TearDown() override {
    if (Connection) xcb_disconnect(Connection);
    Server.reset();
  }

  // Larger than one strip of requests (1 MiB), so that a frame goes in several.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  std::unique_ptr<Process> Server;
  xcb_connection_t* Connection = nullptr;
  uint32_t Window = 0;
};

TEST_P(WindowFrameE2ETest, TheWindowShowsExactlyTheRectanglesSent) {
  WindowFrame frame(Connection, GetParam().Wanted);
  frame.Resize(QSize(kWidth, kHeight));
  ASSERT_EQ(frame.Transport(), GetParam().Expected);

  Paint(frame.Pixels(), 1);
  frame.Show(Window, QRect(0, 0, kWidth, kHeight));
  // The next frame is drawn at once, while the server may still be reading the first.
  Paint(frame.Pixels(), 2);
  const QRect part(8, 10, 300, 5);  // part of some rows only
  frame.Show(Window, part);
  frame.Pixels();  // the server has read it

  const std::vector<uint32_t> shown = WindowPixels(Connection, Window, kWidth, kHeight);
  ASSERT_EQ(shown.size(), size_t(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t expected = Colour(x, y, part.contains(x, y) ? 2 : 1);
      ASSERT_EQ(shown[size_t(y * kWidth + x)], expected) << "x " << x << " y " << y;
    }
  }

  // A larger window keeps what was shown top left; the new pixels are black.
  frame.Resize(QSize(kWidth + 10, kHeight + 2));
  const QImage& grown = frame.Pixels();
  EXPECT_EQ(grown.pixel(kWidth - 1, kHeight - 1) & 0xFFFFFF, Colour(kWidth - 1, kHeight - 1, 2));
  EXPECT_EQ(grown.pixel(part.left(), part.top()) & 0xFFFFFF, Colour(part.left(), part.top(), 2));
  EXPECT_EQ(grown.pixel(kWidth, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(grown.pixel(0, kHeight + 1) & 0xFFFFFF, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, WindowFrameE2ETest,
    testing::Values(
        TransportCase{"SharedMemory", FrameTransport::SharedMemory, true, FrameTransport::SharedMemory},
        TransportCase{"Requests", FrameTransport::Requests, true, FrameTransport::Requests},
        TransportCase{"ServerWithoutSharedMemory", FrameTransport::SharedMemory, false, FrameTransport::Requests}),
    [](const auto& info) { return std::string(info.param.Name); });

// A window of the Qt backend on the test's display, on the screen and ready to be drawn in.
class QtPresentE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    LUMENMERE_NEED_DISPLAY();
    ASSERT_TRUE(x.Ok());
    setenv("DISPLAY", e2e::Display().c_str(), 1);
    ws = std::make_unique<QtWindowSystem>();
    ws->RegisterClass(WindowClass{"Frame", [this](WindowId w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
      return ws->DefWindowProc(w, m, wp, lp);
    }});
    c = Connect();
  }
  void TearDown() override {
    if (c) xcb_disconnect(c);
  }
  // Opens a w x h window; sets `window` and the X window `id`.
  void Open(int32_t w, int32_t h) {
    window = ws->CreateWindow(CreateParams{"Frame", "frame", WS_POPUP | WS_VISIBLE, 0, {0, 0, w, h}, 0});
    ASSERT_NE(window, 0u);
    QWidget* widget = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowTitle() == QLatin1String("frame")) widget = top;
    }
    ASSERT_NE(widget, nullptr);
    id = uint32_t(widget->winId());
    ASSERT_TRUE(WaitFor([&] {
      QCoreApplication::processEvents();
      auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
      const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attributes);
      return viewable;
    }, 10s));
  }

  // Whether the window shows want(x, y) at each of its w x h pixels.
  bool Shows(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& want) {
    QCoreApplication::processEvents();
    const std::vector<uint32_t> pixels = WindowPixels(c, id, w, h);
    if (pixels.size() != size_t(w) * size_t(h)) return false;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t px = 0; px < w; ++px) {
        if (pixels[size_t(y) * w + size_t(px)] != want(px, y)) return false;
      }
    }
    return true;
  }
  // Gives the window a new size and waits until it has it.
  void Resize(int32_t w, int32_t h) {
    ws->MoveWindow(window, TRect{0, 0, w, h});
    ASSERT_TRUE(WaitFor([&] {
      QCoreApplication::processEvents();
      return ws->GetClientRect(window) == TRect{0, 0, w, h};
    }, 10s));
  }
  // Covers the window's w x h corner with another window, and takes that away again.
  void CoverAndUncover(int32_t w, int32_t h) {
    const uint32_t cover = x.MakeWindow(0, 0, w, h, kGreen);
    ASSERT_TRUE(WaitFor([&] { return x.Pixel(w / 2, h / 2) == kGreen; }, 10s));
    x.DestroyWindow(cover);
  }

  X x;  // held: the server does not reset between the test's clients
  std::unique_ptr<QtWindowSystem> ws;
  xcb_connection_t* c = nullptr;
  WindowId window = 0;
  uint32_t id = 0;
};

// Covered and uncovered, a window shows its last frame again without a new presentation.
TEST_F(QtPresentE2ETest, AnUncoveredWindowShowsItsLastFrameAgain) {
  constexpr int32_t w = 200, h = 150;
  ASSERT_NO_FATAL_FAILURE(Open(w, h));
  PixelBuffer picture = PixelBuffer::Make(w, h, PixelFormat::Bgrx32);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t px = 0; px < w; ++px) reinterpret_cast<uint32_t*>(picture.Row(y))[px] = Colour(px, y, 3);
  }
  std::vector<uint32_t> expected;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t px = 0; px < w; ++px) expected.push_back(Colour(px, y, 3));
  }
  const auto showsPicture = [&] {
    QCoreApplication::processEvents();
    return WindowPixels(c, id, w, h) == expected;
  };
  ws->Present(window, picture.View(), TRect{0, 0, w, h});
  ASSERT_TRUE(WaitFor(showsPicture, 10s));

  ASSERT_NO_FATAL_FAILURE(CoverAndUncover(w, h));
  EXPECT_TRUE(WaitFor(showsPicture, 10s));
}

// A picture drawn in the memory the window system lends is shown by presenting it, without a
// copy, each time anew; the window repaints it when uncovered; and after the window grew the
// lent memory is still there and still shown, now by copying.
TEST_F(QtPresentE2ETest, PicturesDrawnInTheLentFrameAreShown) {
  constexpr int32_t w = 240, h = 180;
  ASSERT_NO_FATAL_FAILURE(Open(w, h));
  std::shared_ptr<void> hold;
  const PixelView lent = ws->LendFrame(window, hold);
  ASSERT_FALSE(lent.Empty());
  ASSERT_NE(hold, nullptr);
  ASSERT_EQ(lent.Width, w);
  ASSERT_EQ(lent.Height, h);
  const auto draw = [&](int picture) {
    for (int32_t y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(lent.Row(y));
      for (int32_t px = 0; px < w; ++px) row[px] = Colour(px, y, picture);
    }
  };
  const auto shows = [&](int picture) {
    return [&, picture] { return Shows(w, h, [picture](int32_t px, int32_t y) { return Colour(px, y, picture); }); };
  };
  for (int picture : {1, 2}) {
    SCOPED_TRACE(picture);
    draw(picture);
    ASSERT_TRUE(ws->Present(window, lent, TRect{0, 0, w, h}));
    ASSERT_TRUE(WaitFor(shows(picture), 10s));
  }

  ASSERT_NO_FATAL_FAILURE(CoverAndUncover(w, h));
  EXPECT_TRUE(WaitFor(shows(2), 10s));

  // The frame moves to new memory of the new size; the old stays the borrower's.
  ASSERT_NO_FATAL_FAILURE(Resize(w + 40, h + 30));
  draw(3);
  ASSERT_TRUE(ws->Present(window, lent, TRect{0, 0, w, h}));
  EXPECT_TRUE(WaitFor(shows(3), 10s));
}

}  // namespace

namespace {

// The geometry of a foreign parent is kept between frames; when the host moves or resizes
// it, the saver's window learns of it.
TEST_F(QtPresentE2ETest, AForeignParentsNewGeometryIsSeen) {
  const uint32_t host = x.MakeWindow(10, 20, 160, 120, kMagenta);
  free(xcb_get_geometry_reply(c, xcb_get_geometry(c, host), nullptr));  // the host exists now
  const WindowId child =
      ws->CreateWindow(CreateParams{"Frame", "inside", WS_CHILD | WS_VISIBLE, 0, {0, 0, 160, 120}, host});
  ASSERT_NE(child, 0u);
  EXPECT_EQ(ws->GetClientRect(host), (TRect{0, 0, 160, 120}));
  EXPECT_EQ(ws->ClientToScreen(child, TPoint{0, 0}), (TPoint{10, 20}));

  const uint32_t geometry[] = {30, 40, 200, 150};
  xcb_configure_window(c, host,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       geometry);
  xcb_flush(c);
  EXPECT_TRUE(WaitFor([&] {
    QCoreApplication::processEvents();
    return ws->GetClientRect(host) == TRect{0, 0, 200, 150};
  }, 10s));
  EXPECT_EQ(ws->ClientToScreen(child, TPoint{0, 0}), (TPoint{30, 40}));
  EXPECT_EQ(ws->GetWindowRect(child), (TRect{0, 0, 200, 150}));  // it fills its host
}

}  // namespace

// Rows of the lent frame shown from a picture the server keeps: they are shown, also when the
// window is uncovered, the kept picture is sent again when its version changes, and a plain
// presentation shows the frame's own rows again.
TEST_F(QtPresentE2ETest, RowsComposedFromAKeptPictureAreShown) {
  constexpr int32_t w = 240, h = 180;
  ASSERT_NO_FATAL_FAILURE(Open(w, h));
  ASSERT_TRUE(ws->ComposesRows(window));
  std::shared_ptr<void> hold;
  const PixelView lent = ws->LendFrame(window, hold);
  ASSERT_EQ(lent.Width, w);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(lent.Row(y));
    for (int32_t px = 0; px < w; ++px) row[px] = Colour(px, y, 1);
  }
  ASSERT_TRUE(ws->Present(window, lent, TRect{0, 0, w, h}));
  std::vector<uint32_t> source(size_t(w) * 50);
  const PixelView picture{reinterpret_cast<uint8_t*>(source.data()), w * 4, w, 50, PixelFormat::Bgrx32};
  const auto paint = [&](int colours) {
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t px = 0; px < w; ++px) source[size_t(y) * w + size_t(px)] = Colour(px, y, colours);
  };
  std::vector<int32_t> from(size_t(h), -1);
  for (int32_t y = 100; y < h; y += 2) from[size_t(y)] = (y - 100) / 2;  // every other row
  // Rows composed from the picture painted with `colours`, or none (0).
  const auto shows = [&](int colours) {
    return [&, colours] {
      return Shows(w, h, [&](int32_t px, int32_t y) {
        return colours != 0 && from[size_t(y)] >= 0 ? Colour(px, from[size_t(y)], colours) : Colour(px, y, 1);
      });
    };
  };
  for (int colours : {2, 3}) {
    SCOPED_TRACE(colours);
    paint(colours);
    ASSERT_TRUE(ws->PresentRows(window, lent, 100, h, picture, uint64_t(colours), from));
    ASSERT_TRUE(WaitFor(shows(colours), 10s));
  }
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(lent.Row(100))[0], Colour(0, 100, 1));  // memory untouched

  ASSERT_NO_FATAL_FAILURE(CoverAndUncover(w, h));
  EXPECT_TRUE(WaitFor(shows(3), 10s));

  ASSERT_TRUE(ws->Present(window, lent, TRect{0, 0, w, h}));
  EXPECT_TRUE(WaitFor(shows(0), 10s));
  // Memory that is no longer the window's frame is not shown this way.
  ASSERT_NO_FATAL_FAILURE(Resize(w + 40, h + 30));
  EXPECT_FALSE(ws->PresentRows(window, lent, 0, h, picture, 3, from));
}
