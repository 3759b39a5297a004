#include "scene/UMerrow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "loader/JpegDecoder.h"
#include "media/TDirectDraw.h"
#include "media/TRasterGraphic.h"
#include "scene/MerrowDescription.h"
#include "scene/StoredBackground.h"
#include "scene/WavePass.h"
#include "tests/loader/FadeSteps.h"
#include "tests/scene/SceneFixture.h"

using namespace platform;
using namespace scenetest;

namespace {

// What the water surface holds, copy by copy, and so what each screen row shows: the
// renderer's copies replayed on plain row numbers (all-or-nothing, the later pass winning,
// rows never written keeping what they had).
struct LakeModel {
  LakeModel(int32_t w, int32_t h, int32_t waterLine, int32_t n, int32_t waveSize)
      : W(w), H(h), WaterLine(waterLine), N(n), WaveSize(waveSize), Water(size_t(h), -1) {}

  void Frame() {
    FrameIndex = wave::NextFrameIndex(FrameIndex, N);
    const double phase = wave::Phase(FrameIndex, N);
    for (int32_t i = 0; i <= H; ++i) {
      const wave::Pass pass = wave::ComputePass(i, W, H, N, WaveSize, WaterLine, phase);
      const TRect& s = pass.Source;
      if (s.Top < 0 || s.Top >= s.Bottom || s.Bottom > H) continue;
      if (pass.Y < 0 || int64_t(pass.Y) + s.Height() > H) continue;
      for (int32_t k = 0; k < s.Height(); ++k) Water[size_t(pass.Y + k)] = H - 1 - (s.Top + k);
    }
  }
  // The picture row shown on screen row y; -1 where the water was never written.
  int32_t ScreenRow(int32_t y) const {
    if (WaterLine > 0 && WaterLine <= H && y < WaterLine) return H - WaterLine + y;
    return Water[size_t(y)];
  }

  int32_t W, H, WaterLine, N, WaveSize;
  int32_t FrameIndex = 0;
  std::vector<int32_t> Water;  // picture row held by each water row
};

// Compares a presented frame with the model at three columns; returns the rows checked.
int ExpectFrameMatches(const HeadlessWindowSystem::Frame& frame, const LakeModel& model) {
  int checked = 0;
  for (int32_t y = 0; y < model.H; ++y) {
    const int32_t expected = model.ScreenRow(y);
    if (expected < 0) continue;
    ++checked;
    for (int32_t x : {0, model.W / 2, model.W - 1}) {
      EXPECT_EQ(RowOf(frame.Pixel(x, y)), expected) << "screen row " << y << " column " << x;
      if (RowOf(frame.Pixel(x, y)) != expected) return checked;
    }
  }
  return checked;
}

class RenderTest : public SceneTest {
 protected:
  // A scene of w x h with a row-coded picture of exactly its size, drawn 1:1.
  TFMerrow& CodedScene(int32_t w, int32_t h, int32_t waveStartY, int32_t frameCount,
                       int32_t waveSize) {
    StartHost(w, h);
    UsePictures({RowCodedPicture(w, h)});
    Settings.WaveStartY = waveStartY;
    Settings.FrameCount = frameCount;
    Settings.WaveSize = waveSize;
    return MakeScene();
  }
};

TEST_F(RenderTest, FirstFrameOfTheWorkedExample) {
  TFMerrow& scene = CodedScene(800, 600, 40, 12, 30);
  ASSERT_TRUE(Ws->ErrorBoxes().empty()) << Ws->ErrorBoxes().front();
  EXPECT_EQ(scene.WaterLine, 240);
  ASSERT_TRUE(scene.DXDraw->CanDraw());
  Ws->AdvanceClock(50);
  ASSERT_EQ(scene.FrameIndex, 1);
  const HeadlessWindowSystem::Frame* frame = Shown();
  ASSERT_NE(frame, nullptr);

  // Above the water line the picture's lowest 240 rows, as they are.
  for (int32_t y : {0, 1, 120, 239}) EXPECT_EQ(RowOf(frame->Pixel(400, y)), 360 + y);
  // Pass 0 lands on the water line with mirror row 2, the picture's row 597.
  EXPECT_EQ(RowOf(frame->Pixel(0, 240)), 597);
  EXPECT_EQ(RowOf(frame->Pixel(799, 240)), 597);
  // Passes 1 and 2 both land on row 241; pass 2 comes later and wins.
  const double phase = wave::Phase(1, 12);
  const wave::Pass pass1 = wave::ComputePass(1, 800, 600, 12, 30, 240, phase);
  const wave::Pass pass2 = wave::ComputePass(2, 800, 600, 12, 30, 240, phase);
  ASSERT_EQ(pass1.Y, 241);
  ASSERT_EQ(pass2.Y, 241);
  ASSERT_NE(pass1.Source.Top, pass2.Source.Top);
  EXPECT_EQ(RowOf(frame->Pixel(0, 241)), 599 - pass2.Source.Top);

  LakeModel model(800, 600, 240, 12, 30);
  model.Frame();
  EXPECT_EQ(ExpectFrameMatches(*frame, model), 600);
}

struct FramesCase {
  int32_t W, H, WaveStartY, FrameCount, WaveSize;
  int Frames;
};

// Several frames in a row, against the replayed copies: the water surface is never cleared,
// so each frame builds on what the one before left.
TEST_F(RenderTest, FramesFollowTheCopiesOfEveryPass) {
  const FramesCase cases[] = {
      {320, 240, 40, 12, 30, 14},  // past one whole cycle
      {320, 240, 0, 12, 30, 3},    // all water; the band copies nothing
      {320, 240, 100, 12, 30, 3},  // no water: the picture itself
      {320, 240, 55, 1, 30, 3},    // one frame a cycle: the ripple stands still
      {200, 150, 40, 8, 1, 9},     // the preview's ripple
      {200, 150, 40, 0, 30, 3},    // a stored count of 0 counts as 1
      {200, 150, 40, 12, -20, 3},  // row 20 of every frame has no spread: not displaced
      {160, 121, 33, 5, 500, 6},   // an odd height
      {200, 150, -20, 12, 30, 4},  // a water line above the scene: all water, through the water surface
  };
  for (const FramesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " start " << c.WaveStartY << " frames "
                                    << c.FrameCount << " size " << c.WaveSize);
    TFMerrow& scene = CodedScene(c.W, c.H, c.WaveStartY, c.FrameCount, c.WaveSize);
    LakeModel model(c.W, c.H, scene.WaterLine, c.FrameCount, c.WaveSize);
    for (int f = 0; f < c.Frames; ++f) {
      Ws->AdvanceClock(50);
      model.Frame();
      ASSERT_EQ(scene.FrameIndex, model.FrameIndex);
      const int checked = ExpectFrameMatches(*Shown(), model);
      if (c.WaveStartY == 100) {
        EXPECT_EQ(checked, c.H);  // the whole picture
        for (int32_t y = 0; y < c.H; y += 7) EXPECT_EQ(RowOf(Shown()->Pixel(1, y)), y);
      } else {
        EXPECT_GT(checked, std::min(c.H, c.H - scene.WaterLine) * 3 / 4);
      }
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    Scene.reset();
  }
}

TEST_F(RenderTest, WaterLineZeroShowsTheWholeReflection) {
  TFMerrow& scene = CodedScene(320, 240, 0, 12, 30);
  EXPECT_EQ(scene.WaterLine, 0);
  Ws->AdvanceClock(50);
  // The top row is the first pass's, near the picture's bottom: no band of the picture.
  const int32_t top = RowOf(Shown()->Pixel(0, 0));
  EXPECT_GE(top, 230);
}

TEST_F(RenderTest, OneFrameCycleStandsStill) {
  TFMerrow& scene = CodedScene(320, 240, 40, 1, 30);
  Ws->AdvanceClock(50);
  const std::vector<uint32_t> first = Shown()->Pixels;
  for (int i = 0; i < 3; ++i) {
    Ws->AdvanceClock(50);
    EXPECT_EQ(scene.FrameIndex, 0);
    EXPECT_EQ(Shown()->Pixels, first);
  }
}

TEST_F(RenderTest, CounterRunsOneToNMinusOneThenZero) {
  TFMerrow& scene = CodedScene(160, 120, 40, 5, 30);
  std::vector<int32_t> seen;
  for (int i = 0; i < 7; ++i) {
    Ws->AdvanceClock(50);
    seen.push_back(scene.FrameIndex);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 0, 1, 2}));
}

TEST_F(RenderTest, FramesBeforeTheDisplayDrawNothing) {
  StartHost(320, 240);
  TFMerrow& scene = MakeScene(/*show=*/false);
  Ws->AdvanceClock(500);  // ten ticks of the frame timer
  EXPECT_EQ(scene.FrameIndex, 0);
  EXPECT_FALSE(scene.DXDraw->Initialized());
  EXPECT_EQ(scene.PictureSurface, nullptr);
  EXPECT_EQ(scene.WaterSurface, nullptr);
  scene.SetParentWindow(Host);
  scene.Show();
  Ws->AdvanceClock(50);
  EXPECT_EQ(scene.FrameIndex, 1);
}

TEST_F(RenderTest, SkippedFrameLeavesTheCounter) {
  TFMerrow& scene = CodedScene(320, 240, 40, 12, 30);
  Ws->AdvanceClock(100);
  ASSERT_EQ(scene.FrameIndex, 2);
  const int presents = Presents();
  scene.DXDraw->Finalize();
  EXPECT_EQ(scene.PictureSurface, nullptr);  // freed with the display's surfaces
  Ws->AdvanceClock(150);
  EXPECT_EQ(scene.FrameIndex, 2);
  EXPECT_EQ(Presents(), presents);
  scene.DXDraw->Initialize();
  Ws->AdvanceClock(50);
  EXPECT_EQ(scene.FrameIndex, 3);
  EXPECT_GT(Presents(), presents);
}

TEST_F(RenderTest, SurfaceThatCannotBeMadeIsReportedAndFramesPresentNothing) {
  StartHost(320, 240);
  // Off-screen surfaces of the scene's size cannot be made, in either memory.
  Device2DSettings().RefuseSurface = [](const SurfaceDesc& desc) -> HRESULT {
    const bool sceneSurface = (desc.Caps & DDSCAPS_OFFSCREENPLAIN) && !(desc.Caps & DDSCAPS_3DDEVICE);
    return sceneSurface && desc.Width == 320 ? DDERR_OUTOFMEMORY : DD_OK;
  };
  TFMerrow& scene = MakeScene();
  ASSERT_EQ(Ws->ErrorBoxes().size(), 1u);
  EXPECT_EQ(Ws->ErrorBoxes()[0], "Surface cannot be made");
  EXPECT_TRUE(scene.DXDraw->Initialized());  // the display itself stays
  const int presents = Presents();
  Ws->AdvanceClock(200);
  EXPECT_EQ(Presents(), presents);
  EXPECT_EQ(scene.FrameIndex, 4);
  EXPECT_EQ(Ws->ErrorBoxes().size(), 1u);  // frames report nothing
}

TEST_F(RenderTest, EmptySurfaceOnlyLosesItsCopiesAndFramesAreStillPresented) {
  StartHost(320, 240);
  // The mirror and water surfaces are made; the picture surface's SetSize then fails, so it
  // exists but stays empty.
  int made = 0;
  Device2DSettings().RefuseSurface = [&made](const SurfaceDesc& desc) -> HRESULT {
    const bool sceneSurface = (desc.Caps & DDSCAPS_OFFSCREENPLAIN) && !(desc.Caps & DDSCAPS_3DDEVICE);
    if (!sceneSurface) return DD_OK;
    return made++ < 2 ? DD_OK : DDERR_OUTOFMEMORY;
  };
  TFMerrow& scene = MakeScene();
  ASSERT_EQ(Ws->ErrorBoxes().size(), 1u);
  EXPECT_EQ(Ws->ErrorBoxes()[0], "Surface cannot be made");
  ASSERT_NE(scene.PictureSurface, nullptr);
  EXPECT_TRUE(scene.PictureSurface->Empty());
  ASSERT_NE(scene.WaterSurface, nullptr);
  EXPECT_FALSE(scene.WaterSurface->Empty());
  const int presents = Presents();
  Ws->AdvanceClock(200);
  EXPECT_EQ(scene.FrameIndex, 4);
  EXPECT_EQ(Presents(), presents + 4);
  EXPECT_EQ(Ws->ErrorBoxes().size(), 1u);
}

// Frames leave the picture band above the water line in the back buffer as it is: when the
// back buffer or the picture surface was written between frames, the band is copied again.
TEST_F(RenderTest, BandAboveTheWaterIsCopiedAgainWhenEitherSurfaceChanged) {
  struct Case {
    const char* Name;
    bool Picture;  // the picture surface is filled, else the back buffer
  };
  for (const Case& c : {Case{"back buffer", false}, Case{"picture surface", true}}) {
    SCOPED_TRACE(c.Name);
    TFMerrow& scene = CodedScene(320, 240, 40, 12, 30);
    ASSERT_EQ(scene.WaterLine, 96);
    Ws->AdvanceClock(100);
    TDirectDrawSurface& filled = c.Picture ? *scene.PictureSurface : *scene.DXDraw->BackBuffer();
    ASSERT_TRUE(filled.Fill(0x00123456));
    Ws->AdvanceClock(50);
    for (int32_t y : {0, 50, 95}) {
      if (c.Picture) {
        EXPECT_EQ(Shown()->Pixel(7, y), 0x123456u) << "row " << y;
      } else {
        EXPECT_EQ(RowOf(Shown()->Pixel(7, y)), 240 - 96 + y) << "row " << y;
      }
    }
    Scene.reset();
  }
}

TEST_F(RenderTest, HugeWaterLinePercentageIsHeldInRange) {
  TFMerrow& scene = CodedScene(160, 120, 2000000000, 12, 30);
  EXPECT_EQ(scene.WaterLine, INT32_MAX);
  Ws->AdvanceClock(100);
  EXPECT_EQ(scene.FrameIndex, 2);  // frames run; no row lands inside the water surface
}

// ---- creation -------------------------------------------------------------------------

TEST_F(SceneTest, DescriptionDeclaresTheComponents) {
  const TMerrowDescription& d = MerrowDescription();
  EXPECT_EQ(d.Form.BorderStyle, TBorderStyle::None);
  EXPECT_TRUE(d.Form.KeyPreview);
  EXPECT_EQ(d.DXDraw.Options, TDXDrawOptions(doAllowReboot | doCenter | do3D | doDirectX7Mode |
                                              doRetainedMode | doHardware | doZBuffer));
  EXPECT_EQ(d.BackImage.Picture, &StoredBackgroundJpeg());
  ASSERT_EQ(d.BirdWave.Items.size(), 6u);

  StartHost(320, 240);
  TFMerrow& scene = MakeScene(false);
  EXPECT_EQ(scene.Timer1->Interval(), 50u);
  EXPECT_TRUE(scene.Timer1->Enabled());
  EXPECT_FALSE(scene.Timer2->Enabled());
  EXPECT_EQ(scene.TimeBird->Interval(), 5000u);
  EXPECT_TRUE(scene.TimeBird->Enabled());
  EXPECT_EQ(scene.BackImage->Picture().Width(), 550);
  EXPECT_EQ(scene.BackImage->Picture().Height(), 298);
  EXPECT_EQ(scene.DXDraw->Options(), d.DXDraw.Options);
  ASSERT_EQ(scene.BirdWave->Items().Count(), 6);
  const size_t clipBytes[] = {40832, 16320, 36765, 74464, 49268, 42382};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(scene.BirdWave->Items()[k].Wave().Size(), clipBytes[k]);
    EXPECT_FALSE(scene.BirdWave->Items()[k].Looped());
    EXPECT_EQ(scene.BirdWave->Items()[k].MaxPlayingCount(), 0);
  }
  EXPECT_EQ(scene.BirdWave->DXSound(), scene.DXSound1);
  EXPECT_TRUE(scene.DXSound1->Initialized());
  EXPECT_EQ(scene.DXDraw->Align(), TAlign::Client);
}

TEST_F(SceneTest, SceneFillsTheHostWindow) {
  StartHost(640, 360);
  Settings.WaveStartY = 40;
  TFMerrow& scene = MakeScene();
  EXPECT_EQ(Ws->GetParent(scene.Handle()), Host);
  EXPECT_EQ(scene.BoundsRect(), (TRect{0, 0, 640, 360}));
  EXPECT_EQ(scene.DXDraw->BoundsRect(), (TRect{0, 0, 640, 360}));
  EXPECT_EQ(scene.DXDraw->SurfaceWidth(), 640);
  EXPECT_EQ(scene.DXDraw->SurfaceHeight(), 360);
  EXPECT_EQ(scene.WaterLine, 144);
  ASSERT_NE(scene.WaterSurface, nullptr);
  EXPECT_EQ(scene.WaterSurface->Width(), 640);
  EXPECT_EQ(scene.MirrorSurface->Height(), 360);
  // The 3D device targets the whole back buffer.
  ASSERT_NE(scene.DXDraw->Device3D(), nullptr);
  EXPECT_EQ(scene.DXDraw->Device3D()->Viewport().Width, 640);
  EXPECT_EQ(scene.DXDraw->Device3D()->Viewport().Height, 360);
}

// The picture surface and the mirror built row by row from it.
TEST_F(SceneTest, MirrorIsThePictureUpsideDown) {
  StartHost(200, 150);
  UsePictures({RowCodedPicture(200, 150)});
  TFMerrow& scene = MakeScene();
  const PixelView picture = scene.PictureSurface->ISurface()->View();
  const PixelView mirror = scene.MirrorSurface->ISurface()->View();
  for (int32_t r = 0; r < 150; ++r) {
    const uint32_t p = *reinterpret_cast<const uint32_t*>(picture.Row(r)) & 0xFFFFFF;
    const uint32_t m = *reinterpret_cast<const uint32_t*>(mirror.Row(149 - r)) & 0xFFFFFF;
    ASSERT_EQ(RowOf(p), r);
    ASSERT_EQ(m, p) << r;
  }
}

// The picture surface compared with the stored picture loaded the same way.
bool ShowsStoredPicture(TFMerrow& scene) {
  TDirectDraw draw(nullptr, TDirectDraw::TMode::DirectX7);
  TDirectDrawSurface reference(draw);
  TDecodedJpeg jpeg = DecodeJpeg(StoredBackgroundJpeg().data(), StoredBackgroundJpeg().size(), {});
  TRasterGraphic stored(std::move(jpeg.Pixels), jpeg.Width, jpeg.Height);
  reference.LoadFromGraphic(stored, scene.DXDraw->Width(), scene.DXDraw->Height(),
                            TRect{0, 0, 550, 298});
  const PixelView a = reference.ISurface()->View();
  const PixelView b = scene.PictureSurface->ISurface()->View();
  for (int32_t y = 0; y < a.Height; ++y) {
    for (int32_t x = 0; x < a.Width; ++x) {
      const uint32_t pa = reinterpret_cast<const uint32_t*>(a.Row(y))[x] & 0xFFFFFF;
      const uint32_t pb = reinterpret_cast<const uint32_t*>(b.Row(y))[x] & 0xFFFFFF;
      if (pa != pb) return false;
    }
  }
  return true;
}

uint32_t SurfacePixel(TDirectDrawSurface& surface, int32_t x, int32_t y) {
  return reinterpret_cast<const uint32_t*>(surface.ISurface()->View().Row(y))[x] & 0xFFFFFF;
}

enum class Shows { Stored, First };

struct StartCase {
  const char* Name;
  int32_t BackType;
  std::vector<std::string> Files;  // created as solid pictures; "missing:" names are not
  std::string BackPic;             // when set, overrides the first path
  Shows Expected;
  bool RotationRuns;
  std::string ErrorStart;          // the error box, when one is shown
};

TEST_F(SceneTest, StartUpPicture) {
  const StartCase cases[] = {
      {"one user picture", 3, {"a.bmp"}, "", Shows::First, false, ""},
      {"two user pictures", 3, {"a.bmp", "b.bmp"}, "", Shows::First, true, ""},
      {"first path missing", 3, {"missing:gone.bmp", "b.bmp"}, "", Shows::Stored, true, ""},
      {"stored picture", 1, {"a.bmp", "b.bmp"}, "", Shows::Stored, false, ""},
      {"desktop as background", 2, {"a.bmp", "b.bmp"}, "", Shows::Stored, false, ""},
      {"blank BackPic", 3, {}, "   \t ", Shows::Stored, false, ""},
      {"BackPic with blanks around it", 3, {"a.bmp", "b.bmp"}, " @ ", Shows::Stored, true, ""},
      {"damaged picture", 3, {"bad.jpg", "b.bmp"}, "", Shows::Stored, false, "JPEG error #"},
      {"unknown extension", 3, {"a.gif", "b.bmp"}, "", Shows::Stored, false,
       "Unknown picture file extension (.gif)"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartHost(160, 120);
    Settings = TSettings{};
    Settings.BackInterval = 7;
    std::vector<std::string> paths;
    for (const std::string& file : c.Files) {
      if (file.rfind("missing:", 0) == 0) {
        paths.push_back((Dir / file.substr(8)).string());
      } else if (file == "bad.jpg") {
        const std::filesystem::path path = Dir / file;
        std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xE0 not really a picture";
        paths.push_back(path.string());
      } else if (file == "a.gif") {
        const std::filesystem::path path = Dir / file;
        std::ofstream(path, std::ios::binary) << "GIF89a";
        paths.push_back(path.string());
      } else {
        paths.push_back(SolidPicture(file, 160, 120, 0x20A040));
      }
    }
    UsePictures(paths);
    Settings.BackType = TBackType(c.BackType);
    if (!c.BackPic.empty()) {
      Settings.BackPic = c.BackPic == " @ " ? " " + paths.front() + " " : c.BackPic;
    }
    TFMerrow& scene = MakeScene();
    if (c.ErrorStart.empty()) {
      EXPECT_TRUE(Ws->ErrorBoxes().empty());
    } else {
      ASSERT_EQ(Ws->ErrorBoxes().size(), 1u);
      EXPECT_EQ(Ws->ErrorBoxes()[0].rfind(c.ErrorStart, 0), 0u) << Ws->ErrorBoxes()[0];
    }
    ASSERT_NE(scene.PictureSurface, nullptr);
    if (c.Expected == Shows::First) {
      EXPECT_EQ(SurfacePixel(*scene.PictureSurface, 80, 60), 0x20A040u);
    } else {
      EXPECT_TRUE(ShowsStoredPicture(scene));
    }
    EXPECT_EQ(scene.Timer2->Enabled(), c.RotationRuns);
    // The interval is set before the picture is loaded, so even a failed load keeps it.
    EXPECT_EQ(scene.Timer2->Interval(), 7000u);
    Scene.reset();
  }
}

TEST_F(SceneTest, RotationIntervalOfZeroOrBelowDoesNotRun) {
  for (int32_t seconds : {0, -3}) {
    StartHost(160, 120);
    UsePictures({SolidPicture("a.bmp", 160, 120, 0xFF0000), SolidPicture("b.bmp", 160, 120, 0x0000FF)});
    Settings.BackInterval = seconds;
    TFMerrow& scene = MakeScene();
    EXPECT_EQ(scene.Timer2->Interval(), 0u);
    Ws->AdvanceClock(20000);
    EXPECT_EQ(scene.Loader, nullptr);
    EXPECT_EQ(scene.PictureIndex, 0);
    Scene.reset();
  }
  // A huge interval is held in range rather than wrapping into a short one.
  StartHost(160, 120);
  Settings.BackInterval = 5000000;
  EXPECT_EQ(MakeScene(false).Timer2->Interval(), uint32_t(INT32_MAX));
}

// ---- input -------------------------------------------------------------------------------

struct MouseCase {
  const char* Name;
  std::vector<TPoint> Moves;
  TPoint First;
  int Forwarded;
};

TEST_F(SceneTest, MouseMovesAreForwardedToTheHost) {
  const MouseCase cases[] = {
      {"first event is recorded", {{10, 12}}, {10, 12}, 0},
      {"same place again", {{10, 12}, {10, 12}}, {10, 12}, 0},
      {"one pixel away", {{10, 12}, {11, 12}}, {10, 12}, 1},
      {"every later move", {{10, 12}, {11, 12}, {300, 200}, {10, 12}, {10, 13}}, {10, 12}, 3},
      {"first at the origin stays unset", {{0, 0}, {5, 5}, {6, 5}}, {5, 5}, 1},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartHost(320, 240);
    TFMerrow& scene = MakeScene();
    Ws->ProcessMessages();
    HostMessages.clear();
    for (const TPoint& p : c.Moves) {
      Ws->MoveCursor(p.X, p.Y);
      Ws->ProcessMessages();
    }
    EXPECT_EQ(scene.FirstMousePos, c.First);
    EXPECT_EQ(CountHost(WM_MOUSEMOVE), c.Forwarded);
    Scene.reset();
  }
}

TEST_F(SceneTest, MouseButtonsAreForwardedToTheHost) {
  StartHost(320, 240);
  MakeScene();
  Ws->MoveCursor(100, 100);
  Ws->ProcessMessages();
  HostMessages.clear();
  Ws->Click(HeadlessWindowSystem::MouseButton::Left);
  Ws->Click(HeadlessWindowSystem::MouseButton::Right);
  Ws->Click(HeadlessWindowSystem::MouseButton::Middle);
  Ws->ProcessMessages();
  EXPECT_EQ(CountHost(WM_LBUTTONDOWN), 1);
  EXPECT_EQ(CountHost(WM_RBUTTONDOWN), 1);
  EXPECT_EQ(CountHost(WM_MBUTTONDOWN), 1);
}

TEST_F(SceneTest, EscapeHidesTheScene) {
  StartHost(320, 240);
  TFMerrow& scene = MakeScene();
  Ws->SetFocus(scene.DXDraw->Handle());
  for (uint16_t key : {uint16_t(VK_RETURN), uint16_t('A'), uint16_t(VK_SPACE)}) {
    Ws->PressKey(key);
    Ws->ProcessMessages();
    EXPECT_TRUE(scene.Visible()) << key;
  }
  EXPECT_EQ(scene.DXDraw->Options() & doFullScreen, 0);
  Ws->PressKey(VK_ESCAPE);
  Ws->ProcessMessages();
  EXPECT_FALSE(scene.Visible());
  EXPECT_EQ(CountHost(WM_KEYDOWN), 0);  // the keys stayed with the scene
}

TEST_F(SceneTest, AltEnterTogglesFullScreenAndRebuildsFromTheImage) {
  StartHost(320, 240);
  TFMerrow& scene = MakeScene();
  ASSERT_TRUE(ShowsStoredPicture(scene));
  Ws->SetFocus(scene.DXDraw->Handle());
  auto altEnter = [&] {
    // Something else on the picture surface first, as a rotation would leave it.
    scene.PictureSurface->Fill(0x00123456);
    Ws->KeyDown(VK_MENU);
    Ws->PressKey(VK_RETURN);
    Ws->KeyUp(VK_MENU);
    Ws->ProcessMessages();
  };

  altEnter();
  EXPECT_NE(scene.DXDraw->Options() & doFullScreen, 0);
  EXPECT_NE(scene.DXDraw->Options() & doSelectDriver, 0);
  EXPECT_EQ(scene.DXDraw->Cursor(), CursorShape::None);
  EXPECT_EQ(scene.BorderStyle(), TBorderStyle::None);
  EXPECT_TRUE(scene.DXDraw->Initialized());
  ASSERT_NE(scene.PictureSurface, nullptr);
  EXPECT_TRUE(ShowsStoredPicture(scene));
  EXPECT_TRUE(scene.Visible());

  altEnter();
  EXPECT_EQ(scene.DXDraw->Options() & doFullScreen, 0);
  EXPECT_NE(scene.DXDraw->Options() & doSelectDriver, 0);  // the driver choice stays asked for
  EXPECT_EQ(scene.DXDraw->Cursor(), CursorShape::Arrow);
  EXPECT_EQ(scene.BorderStyle(), TBorderStyle::Sizeable);
  EXPECT_TRUE(scene.DXDraw->Initialized());
  ASSERT_NE(scene.PictureSurface, nullptr);
  EXPECT_TRUE(ShowsStoredPicture(scene));
  const int32_t index = scene.FrameIndex;
  Ws->AdvanceClock(50);
  EXPECT_EQ(scene.FrameIndex, index + 1);
  EXPECT_TRUE(Ws->ErrorBoxes().empty());
}

// ---- rotation ------------------------------------------------------------------------------

uint32_t Near(uint32_t a, uint32_t b) {
  auto diff = [](uint32_t x, uint32_t y, int shift) {
    return std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF));
  };
  return std::max({diff(a, b, 0), diff(a, b, 8), diff(a, b, 16)});
}

class RotationTest : public SceneTest {
 protected:
  static constexpr int32_t kW = 160, kH = 120;
  static constexpr uint32_t kColours[3] = {0xE02020, 0x20C040, 0x3040E0};

  TFMerrow& RotatingScene(int count, bool random) {
    StartHost(kW, kH);
    std::vector<std::string> paths;
    for (int k = 0; k < count; ++k) {
      paths.push_back(SolidPicture("p" + std::to_string(k) + ".bmp", kW, kH, kColours[k]));
    }
    UsePictures(paths);
    Settings.BackInterval = 2;
    Settings.RandomPlay = random;
    Settings.WaveStartY = 50;
    return MakeScene();
  }

  // After the next frame: the picture band's colour and the reflection's.
  std::pair<uint32_t, uint32_t> BandAndReflection() {
    Ws->AdvanceClock(50);
    const HeadlessWindowSystem::Frame* frame = Shown();
    return {frame->Pixel(kW / 2, 10), frame->Pixel(kW / 2, kH - 10)};
  }

  void ExpectShowing(uint32_t colour) {
    const auto [band, reflection] = BandAndReflection();
    EXPECT_LE(Near(band, colour), 1u) << std::hex << band << " " << colour;
    EXPECT_LE(Near(reflection, colour), 1u) << std::hex << reflection << " " << colour;
  }
};

TEST_F(RotationTest, ListOrderFollowsTheListAndWrapsAround) {
  TFMerrow& scene = RotatingScene(3, false);
  ASSERT_TRUE(scene.Timer2->Enabled());
  ExpectShowing(kColours[0]);
  EXPECT_EQ(scene.Loader, nullptr);

  const uint64_t created = Ws->TickCount() - 50;
  const int expected[] = {1, 2, 0, 1};
  uint64_t cycles = 0;
  uint64_t nextTick = created + 2000;
  for (int index : expected) {
    SCOPED_TRACE(index);
    Ws->AdvanceClock(nextTick - Ws->TickCount());
    nextTick += 2000;
    ASSERT_NE(scene.Loader, nullptr);
    EXPECT_EQ(scene.PictureIndex, index);
    EXPECT_EQ(scene.Loader->FileName(), Settings.BackPicList[size_t(index)]);
    ASSERT_TRUE(WaitForLoader(++cycles));
    ExpectShowing(kColours[index]);
  }
  // Made once, on the first tick, with the scene's size and the stretch setting.
  EXPECT_EQ(scene.Loader->Width(), kW);
  EXPECT_EQ(scene.Loader->Height(), kH);
  EXPECT_TRUE(scene.Loader->Stretch);
}

// The host window may change size (a screen-saver host's screen changes): the pictures that
// come next are made for the new size, over the whole of it.
TEST_F(RotationTest, AfterTheHostWindowChangesSizeTheNextPictureFillsTheNewSize) {
  TFMerrow& scene = RotatingScene(2, false);
  ExpectShowing(kColours[0]);
  const uint64_t created = Ws->TickCount() - 50;
  Ws->AdvanceClock(created + 2000 - Ws->TickCount());
  ASSERT_TRUE(WaitForLoader(1));
  ExpectShowing(kColours[1]);

  Ws->MoveWindow(Host, TRect{0, 0, 200, 150});
  scene.HostWindowResized();
  EXPECT_EQ(scene.WaterLine, 75);
  Ws->AdvanceClock(created + 4000 - Ws->TickCount());
  ASSERT_NE(scene.Loader, nullptr);
  EXPECT_EQ(scene.Loader->Width(), 200);
  EXPECT_EQ(scene.Loader->Height(), 150);
  ASSERT_TRUE(WaitForLoader(1));
  Ws->AdvanceClock(50);
  const HeadlessWindowSystem::Frame* frame = Shown();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Width, 200);
  for (const auto& [x, y] : {std::pair{5, 5}, {195, 5}, {5, 145}, {195, 145}}) {
    EXPECT_LE(Near(frame->Pixel(x, y), kColours[1]), 1u) << x << "," << y << " " << std::hex << frame->Pixel(x, y);
  }
}

TEST_F(RotationTest, TickIsLostWhileTheDisplayCannotDraw) {
  TFMerrow& scene = RotatingScene(2, false);
  scene.DXDraw->Finalize();
  Ws->AdvanceClock(2000);
  EXPECT_EQ(scene.Loader, nullptr);
  EXPECT_EQ(scene.PictureIndex, 0);
  scene.DXDraw->Initialize();
  Ws->AdvanceClock(2000);
  ASSERT_NE(scene.Loader, nullptr);
  EXPECT_EQ(scene.PictureIndex, 1);
  ASSERT_TRUE(WaitForLoader(1));
  ExpectShowing(kColours[1]);
  // Lost again while the loader exists: the position stays.
  scene.DXDraw->Finalize();
  Ws->AdvanceClock(2000);
  EXPECT_EQ(scene.PictureIndex, 1);
  EXPECT_EQ(scene.Loader->CyclesStarted(), 1u);
}

TEST_F(RotationTest, StoredPictureSettingsNeverRotate) {
  TFMerrow& scene = RotatingScene(2, false);
  Settings.BackType = TBackType::Desktop;
  scene.Timer2Timer(scene.Timer2);
  EXPECT_EQ(scene.Loader, nullptr);
  EXPECT_EQ(scene.PictureIndex, 0);
}

TEST_F(RotationTest, RandomOrderDrawsAnyPathIncludingTheOneShown) {
  TFMerrow& scene = RotatingScene(3, true);
  scene.Randoms.RandSeed(7);
  std::vector<int32_t> order;
  for (int tick = 0; tick < 40; ++tick) {
    Ws->AdvanceClock(2000);
    order.push_back(scene.PictureIndex);
    ASSERT_TRUE(WaitForLoader(uint64_t(tick) + 1));
  }
  std::set<int32_t> seen(order.begin(), order.end());
  EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2}));
  bool repeated = false;
  for (size_t k = 1; k < order.size(); ++k) repeated |= order[k] == order[k - 1];
  EXPECT_TRUE(repeated);  // the same path may come twice in a row
  ExpectShowing(kColours[order.back()]);
}

TEST_F(RotationTest, ClosingEventWhileTheDisplayCannotDrawKeepsTheLoaderAwake) {
  TFMerrow& scene = RotatingScene(2, false);
  Ws->AdvanceClock(2000);
  ASSERT_NE(scene.Loader, nullptr);
  scene.DXDraw->Finalize();
  // The hand-offs find no display: nothing is copied and the loader is not put to sleep,
  // so it repeats its cycle with the same name. A step taken before the display went is
  // held for a frame that cannot be drawn; the frame's tick releases it all the same.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (scene.Loader->CyclesStarted() < 2 && std::chrono::steady_clock::now() < end) {
    CheckSynchronize(std::chrono::milliseconds(5));
    if (scene.Loader->HeldForFrame()) Ws->AdvanceClock(50);
  }
  EXPECT_GE(scene.Loader->CyclesStarted(), 2u);
  EXPECT_FALSE(scene.Loader->Suspended());
  scene.DXDraw->Initialize();
  const uint64_t started = scene.Loader->CyclesStarted();
  ASSERT_TRUE(WaitForLoader(started));
  ExpectShowing(kColours[1]);
}

TEST_F(RotationTest, EachFadeStepIsPresentedInItsOwnFrameAboveAndBelowTheWaterLine) {
  const uint32_t red = 0xFF0000, blue = 0x0000FF;
  StartHost(kW, kH);
  UsePictures({SolidPicture("red.bmp", kW, kH, red), SolidPicture("blue.bmp", kW, kH, blue)});
  Settings.BackInterval = 1;
  Settings.WaveStartY = 50;
  TFMerrow& scene = MakeScene();
  const uint64_t created = Ws->TickCount();
  // The loader's first picture fades over itself (it knows nothing older): blue at once.
  Ws->AdvanceClock(1000);
  ASSERT_NE(scene.Loader, nullptr);
  ASSERT_TRUE(WaitForLoader(1));
  ExpectShowing(blue);
  // Which frame each hand-off of the next cycle comes after.
  std::vector<int> presentsAtHandOff;
  scene.Loader->OnFrame = [&, apply = scene.Loader->OnFrame](TLoadPic& loader) {
    presentsAtHandOff.push_back(Presents());
    apply(loader);
  };
  // The second tick fades red in over the blue.
  Ws->AdvanceClock(created + 2000 - Ws->TickCount());
  ASSERT_EQ(scene.PictureIndex, 0);
  const int presentsAtTick = Presents();

  // Frame by frame; before each the loader may finish what it does without a frame.
  std::vector<std::pair<uint32_t, uint32_t>> frames;
  while (frames.size() < 12) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!scene.Loader->AwaitingOwner() && std::chrono::steady_clock::now() < end) {
      CheckSynchronize(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(scene.Loader->AwaitingOwner());
    frames.push_back(BandAndReflection());
  }
  const std::vector<uint32_t> steps = FadeSteps(blue, red);
  for (size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    EXPECT_EQ(frames[k].first, steps[k]) << std::hex << frames[k].first;
    EXPECT_EQ(frames[k].second, steps[k]) << std::hex << frames[k].second;
  }
  // The last steps differ by less than a level; that each had its own frame shows in the
  // hand-offs: one a frame, the closing event after the tenth step's frame.
  ASSERT_EQ(presentsAtHandOff.size(), 11u);
  for (size_t k = 0; k < presentsAtHandOff.size(); ++k) {
    EXPECT_EQ(presentsAtHandOff[k], presentsAtTick + int(k)) << "hand-off " << k + 1;
  }
  EXPECT_EQ(frames[10].first, steps.back());
  EXPECT_EQ(frames[11].first, steps.back());
  EXPECT_TRUE(scene.Loader->Suspended());
}

// The end of the run: the window goes, then the window system. By the time the window is
// destroyed the loader has ended, whatever it was doing.
TEST_F(RotationTest, DestroyingTheWindowEndsTheLoaderWhateverItDoes) {
  struct Case {
    const char* Name;
    std::function<void(TFMerrow&)> Reach;
  };
  const Case cases[] = {
      {"right after the tick", [](TFMerrow&) {}},
      {"held in the fade",
       [](TFMerrow& scene) {
         const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         while (!scene.Loader->HeldForFrame() && std::chrono::steady_clock::now() < end) {
           CheckSynchronize(std::chrono::milliseconds(5));
         }
         ASSERT_TRUE(scene.Loader->HeldForFrame());
       }},
      {"asleep after the fade", [this](TFMerrow&) { ASSERT_TRUE(WaitForLoader(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFMerrow& scene = RotatingScene(2, false);
    Ws->AdvanceClock(2000);
    ASSERT_NE(scene.Loader, nullptr);
    c.Reach(scene);
    Ws->DestroyWindow(Host);
    EXPECT_TRUE(scene.Loader->Finished());
    EXPECT_EQ(platform::RunningThreadCount(), 0);
    Scene.reset();
  }
}

// ---- bird calls -----------------------------------------------------------------------------

class BirdTest : public SceneTest {
 protected:
  // The clip index of every voice started, by its sample count.
  std::vector<int> ClipsHeard(TFMerrow& scene) {
    std::vector<int> clips;
    for (const HeadlessVoiceStart& start : Sound->Started()) {
      int found = -1;
      for (int k = 0; k < scene.BirdWave->Items().Count(); ++k) {
        if (*start.Samples == scene.BirdWave->Items()[k].Wave().Data()) found = k;
      }
      clips.push_back(found);
    }
    return clips;
  }
};

TEST_F(BirdTest, FirstCallAfterFiveSecondsThenEveryEightToThirteen) {
  StartHost(160, 120);
  TFMerrow& scene = MakeScene(/*show=*/false);  // calls sound whether or not the display is up
  scene.Randoms.RandSeed(11);
  const uint64_t created = Ws->TickCount();
  Ws->AdvanceClock(4999);
  EXPECT_TRUE(Sound->Started().empty());
  Ws->AdvanceClock(1);
  ASSERT_EQ(Sound->Started().size(), 1u);
  EXPECT_EQ(Sound->Started()[0].Time, created + 5000);

  Ws->AdvanceClock(300 * 13000);
  const auto& starts = Sound->Started();
  ASSERT_GT(starts.size(), 300u);
  std::set<uint64_t> gaps;
  for (size_t k = 1; k < starts.size(); ++k) {
    const uint64_t gap = starts[k].Time - starts[k - 1].Time;
    ASSERT_GE(gap, 8000u);
    ASSERT_LE(gap, 12999u);
    gaps.insert(gap);
  }
  EXPECT_GT(gaps.size(), 100u);  // random intervals, not one fixed
  const std::vector<int> clips = ClipsHeard(scene);
  std::map<int, int> counts;
  bool twiceInARow = false;
  for (size_t k = 0; k < clips.size(); ++k) {
    ++counts[clips[k]];
    if (k > 0) twiceInARow |= clips[k] == clips[k - 1];
  }
  EXPECT_EQ(counts.count(-1), 0u);
  for (int k = 0; k < 6; ++k) EXPECT_GT(counts[k], 20) << "clip " << k;
  EXPECT_TRUE(twiceInARow);
  for (const HeadlessVoiceStart& start : starts) EXPECT_FALSE(start.Looping);
}

TEST_F(BirdTest, BirdSoundOffIsSilentButKeepsTheRhythm) {
  StartHost(160, 120);
  Settings.SndBird = false;
  TFMerrow& scene = MakeScene(false);
  Ws->AdvanceClock(5000);
  EXPECT_TRUE(Sound->Started().empty());
  EXPECT_GE(scene.TimeBird->Interval(), 8000u);
  EXPECT_LE(scene.TimeBird->Interval(), 12999u);
  Ws->AdvanceClock(60000);
  EXPECT_TRUE(Sound->Started().empty());
}

TEST_F(BirdTest, NoSoundDeviceRunsSilent) {
  StartHost(160, 120);
  Sound->Fail().Open = true;
  TFMerrow& scene = MakeScene(false);
  EXPECT_FALSE(scene.DXSound1->Initialized());
  EXPECT_TRUE(Ws->ErrorBoxes().empty());
  Ws->AdvanceClock(30000);
  EXPECT_TRUE(Sound->Started().empty());
  EXPECT_GE(scene.TimeBird->Interval(), 8000u);
  EXPECT_TRUE(Ws->ErrorBoxes().empty());
}

}  // namespace
