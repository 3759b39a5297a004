#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "loader/TPicture.h"
#include "media/TDIB.h"
#include "platform/Geometry.h"
#include "platform/Thread.h"

// The picture loader thread: loads a user picture, fits it to the screen and cross-fades it
// over the previous one in ten steps, handing both bitmaps to its owner on the main thread
// after every step and once more when the cycle is done.
//
// The owner sets OnFrame and Stretch before the first Resume, writes the next FileName
// before every Resume, and suspends the loader from inside the closing event (LastFrame
// true) so that it sleeps until the next name arrives. An owner that draws frames holds the
// loader after each fade step until its next frame, so that every step is seen: blending
// takes far less than a frame, and unpaced the ten steps would all fall between two frames.
class TLoadPic final : public platform::TThread {
 public:
  using TFrameEvent = std::function<void(TLoadPic& loader)>;

  static constexpr int32_t FadeSteps = 10;
  // New-picture pixels of exactly this colour (0x00BBGGRR: red 101) are not blended.
  static constexpr int32_t FadeKeyColour = 0x65;
  // Blend weight of step k in 256ths: 30, 55, ..., 255.
  static constexpr int32_t FadeWeight(int32_t k) { return 25 * k + 5; }
  // Pause before a cycle is repeated on its own (a file that cannot be loaded, or a closing
  // event not answered with a suspend), unless a Resume comes first.
  static constexpr std::chrono::milliseconds DefaultRetryDelay{500};

  // The owner passes its own size; with createSuspended false the loader starts at once.
  TLoadPic(bool createSuspended, int32_t width, int32_t height);
  ~TLoadPic() override;  // terminates, wakes and waits for the thread, then frees

  // Runs on the main thread after every fade step and at the end of every cycle, while the
  // loader waits; BackDIB, FlipDIB and LastFrame may be read only then.
  TFrameEvent OnFrame;

 private:
  int32_t BitmapWidth;
  int32_t BitmapHeight;
  std::unique_ptr<TPicture> Picture;
  std::unique_ptr<TDIB> BackBitmap;
  std::unique_ptr<TDIB> FlipBitmap;
  mutable std::mutex FileNameLock;  // the owner's write and the loader's copy never overlap
  std::string FileNameValue;
  std::atomic<bool> LastFrameValue{false};

 public:
  // True: the picture is stretched over the whole bitmap; false: fitted proportionally and
  // centred on black.
  bool Stretch = false;
  // May be changed while the loader runs; takes effect at its next pause.
  std::atomic<std::chrono::milliseconds> RetryDelay{DefaultRetryDelay};

  int32_t Width() const { return BitmapWidth; }
  int32_t Height() const { return BitmapHeight; }
  // The picture ready to be shown; 1 pixel wide until the first picture.
  TDIB& BackDIB() { return *BackBitmap; }
  const TDIB& BackDIB() const { return *BackBitmap; }
  // BackDIB upside down.
  TDIB& FlipDIB() { return *FlipBitmap; }
  const TDIB& FlipDIB() const { return *FlipBitmap; }
  // False during the fade-step events, true for the event that closes a cycle.
  bool LastFrame() const { return LastFrameValue.load(); }

  void SetFileName(const std::string& fileName);
  std::string FileName() const;

  // From a fade step's hand-off: the loader waits with the next step until FramePassed
  // (or termination).
  void HoldUntilNextFrame();
  // The owner has drawn a frame (or tried to: a frame that cannot be drawn must not stop
  // the fade); a loader held after its last step goes on.
  void FramePassed();
  // True from HoldUntilNextFrame to FramePassed.
  bool HeldForFrame() const;
  // True while the loader waits for its owner instead of working: asleep or asked to sleep,
  // held until the next frame, pausing before it repeats a cycle, or ended.
  bool AwaitingOwner() const;

  void Terminate() override;  // also ends a hold

  // The rectangle of a width x height bitmap into which a picture of the given size is
  // fitted proportionally; the rest stays black.
  static TRect FitRect(int32_t pictureWidth, int32_t pictureHeight, int32_t width,
                       int32_t height);

  // One cycle on the calling thread: load FileName, fit, fade with its events, closing
  // event. The thread body runs it in a loop; public so that it can be measured alone.
  // An error while loading or in the closing event is raised; errors of a fade step are not.
  void RunCycle(TDIB& workDIB);

  // Cycles begun and cycles ended by an error, since construction.
  uint64_t CyclesStarted() const { return CyclesBegun.load(); }
  uint64_t CyclesFailed() const { return CyclesBroken.load(); }

 protected:
  void Execute() override;

 private:
  enum class TFrameKind { FadeStep, CycleEnd };
  void DeliverFrame(TFrameKind kind);
  void AwaitFrame();

  std::atomic<uint64_t> CyclesBegun{0};
  std::atomic<uint64_t> CyclesBroken{0};

  mutable std::mutex HoldLock;
  std::condition_variable HoldChanged;
  bool Held = false;
  // The resume count a pause before a repeated cycle waits to see passed; NotPausing else.
  static constexpr uint64_t NotPausing = UINT64_MAX;
  std::atomic<uint64_t> PauseMark{NotPausing};
};
