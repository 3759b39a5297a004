#include "loader/ULoadPic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/WindowSystem.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "tests/ProcessFixture.h"
#include "tests/media/BitmapBytes.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The thread's niceness as the kernel keeps it, and the caller's id (ThreadNice.cpp).
int NiceOf(int64_t tid);
int64_t CallerId();

#if defined(__SANITIZE_THREAD__)
// Qt is not instrumented, and its smooth scaling hands work to its own thread pool: without
// this, the allocations and copies its pool threads make are reported as races. Accesses
// made by our own code, Qt's callers included, are still checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

namespace {

struct Bgr {
  uint8_t B = 0, G = 0, R = 0;
  bool operator==(const Bgr&) const = default;
};

// Writes an uncompressed 24-bit bitmap file, rows stored bottom row first.
void WriteBmp(const fs::path& path, int32_t width, int32_t height,
              const std::function<Bgr(int32_t x, int32_t y)>& pixel) {
  WriteBitmapFile(path, width, height, [&](int32_t x, int32_t y) {
    const Bgr c = pixel(x, y);
    return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
  });
}

// The pixels of a 24-bit bitmap, row 0 first.
using Pixels = std::vector<std::vector<Bgr>>;

Pixels Snapshot(const TDIB& dib) {
  Pixels pixels(size_t(dib.Height()), std::vector<Bgr>(size_t(dib.Width())));
  for (int32_t y = 0; y < dib.Height(); ++y) {
    const uint8_t* row = dib.ScanLineReadOnly(y);
    for (int32_t x = 0; x < dib.Width(); ++x)
      pixels[size_t(y)][size_t(x)] = Bgr{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
  return pixels;
}

Pixels Solid(int32_t width, int32_t height, Bgr colour) {
  return Pixels(size_t(height), std::vector<Bgr>(size_t(width), colour));
}

Pixels UpsideDown(Pixels pixels) {
  std::reverse(pixels.begin(), pixels.end());
  return pixels;
}

// What the handler saw at one event.
struct Frame {
  bool Last = false;
  bool OnMainThread = false;
  Pixels Back;
  Pixels Flip;
};

template <class Condition>
bool PumpUntil(Condition done) {
  // The limit only stops a broken test from hanging; nothing here measures time.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::CheckSynchronize(5ms);
  }
  return true;
}

class ULoadPicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("loadpic-" + std::to_string(CallerId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override {
    Loader.reset();
    fs::remove_all(Dir);
  }

  std::string Path(const std::string& name) const { return (Dir / name).string(); }

  std::string SolidBmp(const std::string& name, int32_t width, int32_t height, Bgr colour) {
    WriteBmp(Dir / name, width, height, [&](int32_t, int32_t) { return colour; });
    return Path(name);
  }

  // Makes the loader; its handler records every event and, like the scene, suspends the
  // loader at the closing event unless told otherwise.
  void MakeLoader(int32_t width, int32_t height, bool stretch = true) {
    Loader = std::make_unique<TLoadPic>(true, width, height);
    Loader->Stretch = stretch;
    Loader->OnFrame = [this](TLoadPic& loader) {
      Frame frame;
      frame.Last = loader.LastFrame();
      frame.OnMainThread = platform::IsMainThread();
      frame.Back = Snapshot(loader.BackDIB());
      frame.Flip = Snapshot(loader.FlipDIB());
      Frames.push_back(std::move(frame));
      if (loader.LastFrame() && SuspendAtClose) loader.Suspend();
      if (!loader.LastFrame() && HoldSteps) loader.HoldUntilNextFrame();
      if (ThrowAtEvent == int(Frames.size())) throw Exception("handler failed");
    };
  }

  // Hands a name over and wakes the loader, as the scene's rotation tick does.
  void Show(const std::string& path) {
    Loader->SetFileName(path);
    Loader->Resume();
  }

  // Runs the hand-offs until the closing event of the next cycle has been seen.
  bool RunCycle(const std::string& path) {
    const size_t closings = Closings();
    Show(path);
    return PumpUntil([&] { return Closings() > closings; });
  }

  size_t Closings() const {
    size_t n = 0;
    for (const Frame& f : Frames) n += f.Last ? 1 : 0;
    return n;
  }

  ProcessFixture<> Process{1280, 720};
  fs::path Dir;
  std::unique_ptr<TLoadPic> Loader;
  std::vector<Frame> Frames;
  bool SuspendAtClose = true;
  bool HoldSteps = false;  // as a scene that draws frames does
  int ThrowAtEvent = 0;
};

struct FitCase {
  const char* Name;
  int32_t PictureWidth, PictureHeight, Width, Height;
  TRect Expected;
};

TEST(TLoadPicFit, ProportionalFitTable) {
  const FitCase cases[] = {
      {"wider picture: bars above and below", 1000, 500, 1024, 768, {0, 128, 1024, 640}},
      {"narrower picture: bars left and right", 500, 1000, 1024, 768, {320, 0, 704, 768}},
      {"same aspect ratio: whole bitmap", 2048, 1536, 1024, 768, {0, 0, 1024, 768}},
      {"same size: whole bitmap", 1024, 768, 1024, 768, {0, 0, 1024, 768}},
      // 1024 - 3 x 768 / 512 = 1019.5: rounded (to even, 1020) before the halving, not cut.
      {"tie rounds to even before div", 3, 512, 1024, 768, {510, 0, 514, 768}},
      // 768 - 5 x 1024 / 2048 = 765.5 -> 766 -> 383.
      {"tie rounds to even, other branch", 2048, 5, 1024, 768, {0, 383, 1024, 385}},
      // Pw x H = 3.24e9 does not fit 32 bits; in 64 bits the picture is the wider one.
      {"products beyond 32 bits", 3000000, 1000000, 1920, 1080, {0, 220, 1920, 860}},
      {"empty picture", 0, 0, 1024, 768, {0, 0, 1024, 768}},
      {"zero-width picture", 0, 500, 1024, 768, {512, 0, 512, 768}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TLoadPic::FitRect(c.PictureWidth, c.PictureHeight, c.Width, c.Height),
              c.Expected);
  }
}

TEST(TLoadPicConstants, BlendWeights) {
  const int32_t expected[] = {30, 55, 80, 105, 130, 155, 180, 205, 230, 255};
  for (int32_t k = 1; k <= TLoadPic::FadeSteps; ++k)
    EXPECT_EQ(TLoadPic::FadeWeight(k), expected[k - 1]) << "k = " << k;
}

TEST_F(ULoadPicTest, ConstructionPreparesTheBitmapsAndLowersThePriority) {
  const int mainNice = NiceOf(CallerId());
  MakeLoader(16, 9);
  EXPECT_EQ(Loader->Width(), 16);
  EXPECT_EQ(Loader->Height(), 9);
  EXPECT_EQ(Loader->BackDIB().Width(), 1);  // no picture yet
  EXPECT_EQ(Loader->BackDIB().Height(), 9);
  EXPECT_EQ(Loader->BackDIB().BitCount(), 24);
  EXPECT_EQ(Loader->FlipDIB().Width(), 16);
  EXPECT_EQ(Loader->FlipDIB().Height(), 9);
  EXPECT_EQ(Loader->FlipDIB().BitCount(), 24);
  EXPECT_TRUE(TLoadPic(true, 2, 2).Stretch);
  EXPECT_EQ(Loader->Priority(), platform::TThreadPriority::Lower);
  if (mainNice < 19) EXPECT_EQ(NiceOf(Loader->ThreadID()), mainNice + 1);
}

TEST_F(ULoadPicTest, TenFadeEventsThenTheClosingOneThenAsleepUntilANewName) {
  const Bgr blue{200, 0, 0}, green{0, 200, 0};
  MakeLoader(8, 4);
  ASSERT_TRUE(RunCycle(SolidBmp("blue.bmp", 8, 4, blue)));
  ASSERT_EQ(Frames.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_FALSE(Frames[i].Last) << "event " << i;
  EXPECT_TRUE(Frames[10].Last);
  for (const Frame& f : Frames) EXPECT_TRUE(f.OnMainThread);
  EXPECT_EQ(Loader->BackDIB().Width(), 8);

  // Suspended from inside the closing event: it sleeps and starts no other cycle.
  ASSERT_TRUE(PumpUntil([&] { return Loader->Sleeping(); }));
  EXPECT_EQ(Loader->CyclesStarted(), 1u);
  EXPECT_FALSE(platform::CheckSynchronize());

  ASSERT_TRUE(RunCycle(SolidBmp("green.bmp", 8, 4, green)));
  ASSERT_EQ(Frames.size(), 22u);
  EXPECT_EQ(Loader->CyclesStarted(), 2u);
  // The last step leaves (255 x new + 1 x old) >> 8.
  EXPECT_EQ(Frames.back().Back, Solid(8, 4, Bgr{0, 199, 0}));
  EXPECT_EQ(Frames.back().Back, Frames[20].Back);  // the closing event changes nothing
}

TEST_F(ULoadPicTest, EachStepBlendsCumulativelyAndSkipsTheKeyColour) {
  const Bgr old{10, 20, 30}, fresh{200, 100, 50};
  const Bgr key{0, 0, 101};      // red 101: the key colour, never blended
  const Bgr nearKey{1, 0, 101};  // one level off the key: blended like any other
  MakeLoader(4, 2);
  ASSERT_TRUE(RunCycle(SolidBmp("old.bmp", 4, 2, old)));
  // Equal old and new values stay unchanged through all ten steps.
  for (const Frame& f : Frames) EXPECT_EQ(f.Back, Solid(4, 2, old));

  WriteBmp(Dir / "new.bmp", 4, 2, [&](int32_t x, int32_t y) {
    if (x == 1 && y == 0) return key;
    if (x == 2 && y == 1) return nearKey;
    return fresh;
  });
  Frames.clear();
  ASSERT_TRUE(RunCycle(Path("new.bmp")));
  ASSERT_EQ(Frames.size(), 11u);

  Bgr blended = old, nearBlended = old;
  for (int k = 1; k <= 10; ++k) {
    const unsigned a = unsigned(25 * k + 5);
    auto mix = [a](uint8_t dst, uint8_t src) { return uint8_t((dst * (256 - a) + src * a) >> 8); };
    blended = Bgr{mix(blended.B, fresh.B), mix(blended.G, fresh.G), mix(blended.R, fresh.R)};
    nearBlended = Bgr{mix(nearBlended.B, nearKey.B), mix(nearBlended.G, nearKey.G),
                      mix(nearBlended.R, nearKey.R)};
    const Pixels& back = Frames[size_t(k - 1)].Back;
    SCOPED_TRACE("step " + std::to_string(k));
    EXPECT_EQ(back[0][0], blended);
    EXPECT_EQ(back[1][3], blended);
    EXPECT_EQ(back[0][1], old);  // under the key colour
    EXPECT_EQ(back[1][2], nearBlended);
  }
  // Within one level of the new picture at the end.
  EXPECT_EQ(blended, (Bgr{199, 99, 49}));
}

TEST_F(ULoadPicTest, FirstPictureIsStretchedThenFadedToItsProportionalFit) {
  // The 1000 x 500 picture on 1024 x 768 at a quarter of the size (the fit table above has
  // the full one); small enough that the smooth scaling stays on the loader's own thread.
  const Bgr white{255, 255, 255}, black{0, 0, 0};
  MakeLoader(256, 192, /*stretch=*/false);
  ASSERT_TRUE(RunCycle(SolidBmp("wide.bmp", 250, 125, white)));
  ASSERT_EQ(Frames.size(), 11u);

  // The fit is (0, 32, 256, 160): the bars fade from the stretched picture to black, the
  // inside stays white.
  uint8_t bar = 255;
  for (int k = 1; k <= 10; ++k) {
    bar = uint8_t((bar * unsigned(256 - (25 * k + 5))) >> 8);
    const Pixels& back = Frames[size_t(k - 1)].Back;
    SCOPED_TRACE("step " + std::to_string(k));
    for (int32_t y : {0, 31, 160, 191}) EXPECT_EQ(back[size_t(y)][128], (Bgr{bar, bar, bar}));
    for (int32_t y : {32, 96, 159}) {
      EXPECT_EQ(back[size_t(y)][0], white);
      EXPECT_EQ(back[size_t(y)][255], white);
    }
  }
  EXPECT_EQ(bar, 0);
  const Pixels& last = Frames.back().Back;
  EXPECT_EQ(last[31][200], black);
  EXPECT_EQ(last[32][200], white);
  EXPECT_EQ(last[159][200], white);
  EXPECT_EQ(last[160][200], black);
  EXPECT_EQ(Frames.back().Flip, UpsideDown(last));
}

TEST_F(ULoadPicTest, StretchFillsTheWholeBitmapWhateverTheAspect) {
  const Bgr white{255, 255, 255};
  MakeLoader(64, 48);  // Stretch stays true
  ASSERT_TRUE(RunCycle(SolidBmp("tall.bmp", 10, 40, white)));
  for (const Frame& f : Frames) EXPECT_EQ(f.Back, Solid(64, 48, white));
}

TEST_F(ULoadPicTest, FlipDIBIsBackDIBUpsideDownWithAnOddHeight) {
  MakeLoader(3, 5);
  WriteBmp(Dir / "rows.bmp", 3, 5, [](int32_t x, int32_t y) {
    return Bgr{uint8_t(40 * y), uint8_t(7 * x), uint8_t(250 - 40 * y)};
  });
  ASSERT_TRUE(RunCycle(Path("rows.bmp")));
  ASSERT_EQ(Frames.size(), 11u);
  for (const Frame& f : Frames) {
    EXPECT_EQ(f.Flip, UpsideDown(f.Back));
    EXPECT_EQ(f.Flip[2], f.Back[2]);  // the middle row stays in place
    EXPECT_EQ(f.Flip[0], f.Back[4]);
  }
  EXPECT_EQ(Frames.back().Back[1][2], (Bgr{40, 14, 210}));
}

TEST_F(ULoadPicTest, ABadFileProducesNoEventAndKeepsTheShownPicture) {
  const Bgr red{0, 0, 220};
  std::ofstream(Path("corrupt.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not really a JPEG";
  std::ofstream(Path("picture.gif"), std::ios::binary) << "GIF89a";
  std::ofstream(Path("noheader.dib"), std::ios::binary) << "XX not a bitmap";
  const std::string badNames[] = {Path("corrupt.jpg"), Path("picture.gif"),
                                  Path("noheader.dib"), Path("missing.bmp"), Path("nodot")};

  MakeLoader(6, 4);
  Loader->RetryDelay = std::chrono::hours(1);  // no retry on its own during this test
  ASSERT_TRUE(RunCycle(SolidBmp("red.bmp", 6, 4, red)));
  ASSERT_TRUE(PumpUntil([&] { return Loader->Sleeping(); }));
  const Pixels shownBack = Snapshot(Loader->BackDIB());
  const Pixels shownFlip = Snapshot(Loader->FlipDIB());
  const size_t events = Frames.size();

  uint64_t failed = 0;
  for (const std::string& name : badNames) {
    SCOPED_TRACE(name);
    Show(name);
    ++failed;
    ASSERT_TRUE(PumpUntil([&] { return Loader->CyclesFailed() == failed; }));
    EXPECT_FALSE(platform::CheckSynchronize());
    EXPECT_EQ(Frames.size(), events);
    // The loader waits: reading the bitmaps here is safe.
    EXPECT_EQ(Snapshot(Loader->BackDIB()), shownBack);
    EXPECT_EQ(Snapshot(Loader->FlipDIB()), shownFlip);
  }
}

TEST_F(ULoadPicTest, AFailedLoadWaitsForTheNextNameInsteadOfSpinning) {
  MakeLoader(4, 4);
  Loader->RetryDelay = std::chrono::hours(1);
  Show(Path("missing.bmp"));
  ASSERT_TRUE(PumpUntil([&] { return Loader->CyclesFailed() == 1; }));
  // A busy retry would run thousands of cycles meanwhile.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Loader->CyclesStarted(), 1u);
  EXPECT_FALSE(Loader->Sleeping());  // waiting, not suspended
  EXPECT_TRUE(Loader->AwaitingOwner());

  // The next name wakes it at once, well before the retry delay.
  ASSERT_TRUE(RunCycle(SolidBmp("ok.bmp", 4, 4, Bgr{1, 2, 3})));
  EXPECT_EQ(Loader->CyclesStarted(), 2u);
  EXPECT_EQ(Frames.size(), 11u);
}

TEST_F(ULoadPicTest, AFailedLoadIsRetriedWithTheSameNameAfterThePause) {
  MakeLoader(4, 4);
  Loader->RetryDelay = 1ms;
  Show(Path("late.bmp"));
  ASSERT_TRUE(PumpUntil([&] { return Loader->CyclesFailed() >= 2; }));
  EXPECT_TRUE(Frames.empty());
  // The file appears: a later retry picks it up without a new Resume.
  SolidBmp("late.tmp", 4, 4, Bgr{9, 9, 9});
  fs::rename(Dir / "late.tmp", Dir / "late.bmp");
  SuspendAtClose = true;
  ASSERT_TRUE(PumpUntil([&] { return Closings() == 1; }));
  EXPECT_EQ(Frames.back().Back, Solid(4, 4, Bgr{9, 9, 9}));
}

TEST_F(ULoadPicTest, AClosingEventNotAnsweredWithASuspendRepeatsTheCycleAfterAPause) {
  SuspendAtClose = false;
  MakeLoader(4, 4);
  Loader->RetryDelay = std::chrono::hours(1);
  ASSERT_TRUE(RunCycle(SolidBmp("a.bmp", 4, 4, Bgr{5, 5, 5})));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Loader->CyclesStarted(), 1u);  // not at once: it waits
  EXPECT_FALSE(Loader->Sleeping());

  // Resuming without a new name reloads the same picture and fades it over itself.
  Loader->Resume();
  ASSERT_TRUE(PumpUntil([&] { return Closings() == 2; }));
  EXPECT_EQ(Loader->CyclesStarted(), 2u);
  for (size_t i = 11; i < Frames.size(); ++i) EXPECT_EQ(Frames[i].Back, Solid(4, 4, Bgr{5, 5, 5}));

  // With a short pause it repeats on its own.
  Loader->RetryDelay = 1ms;
  Loader->Resume();
  ASSERT_TRUE(PumpUntil([&] { return Closings() >= 5; }));
}

TEST_F(ULoadPicTest, AnErrorInOneStepEndsOnlyThatStep) {
  ThrowAtEvent = 3;
  MakeLoader(4, 4);
  ASSERT_TRUE(RunCycle(SolidBmp("a.bmp", 4, 4, Bgr{5, 6, 7})));
  EXPECT_EQ(Frames.size(), 11u);  // steps 4 to 10 and the closing event still ran
  EXPECT_EQ(Loader->CyclesFailed(), 0u);

  // An error in the closing event ends the cycle; the loader lives on. The handler had
  // suspended it first, so it sleeps, and the error ends the cycle once it is woken.
  Frames.clear();
  ThrowAtEvent = 11;
  ASSERT_TRUE(RunCycle(SolidBmp("b.bmp", 4, 4, Bgr{50, 60, 70})));
  ASSERT_TRUE(PumpUntil([&] { return Loader->Sleeping(); }));
  ThrowAtEvent = 0;
  ASSERT_TRUE(RunCycle(Path("a.bmp")));
  EXPECT_EQ(Loader->CyclesFailed(), 1u);
  EXPECT_EQ(Loader->CyclesStarted(), 3u);
  EXPECT_EQ(Frames.size(), 22u);
}

TEST_F(ULoadPicTest, DestructionWhileTheLoaderWaitsForItsHandOff) {
  MakeLoader(4, 4);
  Show(SolidBmp("a.bmp", 4, 4, Bgr{1, 1, 1}));
  // Nobody serves the hand-off; the loader blocks in it until destroyed.
  while (Loader->CyclesStarted() == 0) std::this_thread::yield();
  Loader.reset();
  EXPECT_TRUE(Frames.empty());  // the pending hand-off was dropped, not run
}

TEST_F(ULoadPicTest, AStepHeldForAFrameIsFollowedByTheNextOnlyAfterTheFrame) {
  HoldSteps = true;
  MakeLoader(4, 4);
  EXPECT_FALSE(Loader->AwaitingOwner());  // made, not yet given a name
  Show(SolidBmp("a.bmp", 4, 4, Bgr{7, 8, 9}));
  for (size_t step = 1; step <= 10; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_TRUE(PumpUntil([&] { return Frames.size() == step; }));
    EXPECT_TRUE(Loader->HeldForFrame());
    EXPECT_TRUE(Loader->AwaitingOwner());
    EXPECT_FALSE(platform::CheckSynchronize(20ms));  // no other hand-off meanwhile
    EXPECT_EQ(Frames.size(), step);
    Loader->FramePassed();
    EXPECT_FALSE(Loader->HeldForFrame());
  }
  ASSERT_TRUE(PumpUntil([&] { return Closings() == 1; }));
  EXPECT_EQ(Frames.size(), 11u);
  EXPECT_TRUE(Loader->AwaitingOwner());  // asleep after the closing event
  EXPECT_FALSE(Loader->HeldForFrame());
}

TEST_F(ULoadPicTest, DestructionWhileHeldForAFrame) {
  HoldSteps = true;
  MakeLoader(4, 4);
  Show(SolidBmp("a.bmp", 4, 4, Bgr{1, 1, 1}));
  ASSERT_TRUE(PumpUntil([&] { return Frames.size() == 1; }));
  // No frame will come: termination ends the hold.
  Loader.reset();
  EXPECT_EQ(Frames.size(), 1u);
}

TEST_F(ULoadPicTest, DestructionOfASleepingOrNeverStartedLoader) {
  MakeLoader(4, 4);
  Loader.reset();  // never resumed

  MakeLoader(4, 4);
  ASSERT_TRUE(RunCycle(SolidBmp("a.bmp", 4, 4, Bgr{1, 1, 1})));
  ASSERT_TRUE(PumpUntil([&] { return Loader->Sleeping(); }));
  Loader.reset();
  EXPECT_EQ(Frames.size(), 11u);
}

TEST_F(ULoadPicTest, WithoutAHandlerTheCycleRunsWithoutHandOff) {
  Loader = std::make_unique<TLoadPic>(true, 4, 4);
  Loader->RetryDelay = std::chrono::hours(1);
  Show(SolidBmp("a.bmp", 4, 4, Bgr{3, 4, 5}));
  // With no handler nobody suspends it: the cycle ends and the loader waits.
  ASSERT_TRUE(PumpUntil([&] { return Loader->CyclesStarted() == 1 && Loader->LastFrame(); }));
  Loader->Suspend();
  ASSERT_TRUE(PumpUntil([&] { return Loader->Sleeping(); }));
  // Asleep, so the bitmaps can be read.
  EXPECT_EQ(Snapshot(Loader->BackDIB()), Solid(4, 4, Bgr{3, 4, 5}));
  EXPECT_EQ(Snapshot(Loader->FlipDIB()), Solid(4, 4, Bgr{3, 4, 5}));
}

}  // namespace
