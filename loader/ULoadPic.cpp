#include "loader/ULoadPic.h"

#include <cmath>

TLoadPic::TLoadPic(bool createSuspended, int32_t width, int32_t height)
    : BitmapWidth(width), BitmapHeight(height) {
  Picture = std::make_unique<TPicture>();

  BackBitmap = std::make_unique<TDIB>();
  BackBitmap->SetWidth(1);  // 1 pixel wide: no picture shown yet
  BackBitmap->SetHeight(height);
  BackBitmap->SetBitCount(24);

  FlipBitmap = std::make_unique<TDIB>();
  FlipBitmap->SetWidth(width);
  FlipBitmap->SetHeight(height);
  FlipBitmap->SetBitCount(24);

  // Bind both bitmaps to their drawing contexts here, on the owner's thread.
  BackBitmap->Canvas().TextOut(0, 0, "");
  FlipBitmap->Canvas().TextOut(0, 0, "");

  Stretch = true;
  SetPriority(platform::TThreadPriority::Lower);
  if (!createSuspended) Resume();
}

TLoadPic::~TLoadPic() {
  // The body uses the bitmaps and the picture until it has ended.
  Stop();
  BackBitmap.reset();
  FlipBitmap.reset();
  Picture.reset();
}

void TLoadPic::SetFileName(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(FileNameLock);
  FileNameValue = fileName;
}

std::string TLoadPic::FileName() const {
  std::lock_guard<std::mutex> lock(FileNameLock);
  return FileNameValue;
}

TRect TLoadPic::FitRect(int32_t pictureWidth, int32_t pictureHeight, int32_t width,
                        int32_t height) {
  TRect r{0, 0, width, height};
  const int64_t narrow = int64_t(pictureHeight) * width;  // Ph x W
  const int64_t wide = int64_t(pictureWidth) * height;    // Pw x H
  // nearbyint rounds to nearest with ties to even in the default rounding mode; the
  // division by 2 then truncates toward zero.
  if (narrow > wide) {
    const double inner = double(wide) / pictureHeight;
    const int64_t m = int64_t(std::nearbyint(width - inner)) / 2;
    r.Left = int32_t(m);
    r.Right = int32_t(width - m);
  } else if (narrow < wide) {
    const double inner = double(narrow) / pictureWidth;
    const int64_t m = int64_t(std::nearbyint(height - inner)) / 2;
    r.Top = int32_t(m);
    r.Bottom = int32_t(height - m);
  }
  return r;
}

void TLoadPic::HoldUntilNextFrame() {
  std::lock_guard<std::mutex> lock(HoldLock);
  Held = true;
}

void TLoadPic::FramePassed() {
  {
    std::lock_guard<std::mutex> lock(HoldLock);
    if (!Held) return;
    Held = false;
  }
  HoldChanged.notify_all();
}

bool TLoadPic::HeldForFrame() const {
  std::lock_guard<std::mutex> lock(HoldLock);
  return Held;
}

bool TLoadPic::AwaitingOwner() const {
  return HeldForFrame() || Suspended() || PauseMark.load() == ResumeCount() || Finished();
}

void TLoadPic::Terminate() {
  TThread::Terminate();
  // Under the lock, so that a hold about to be waited for sees the request.
  std::lock_guard<std::mutex> lock(HoldLock);
  HoldChanged.notify_all();
}

void TLoadPic::AwaitFrame() {
  std::unique_lock<std::mutex> lock(HoldLock);
  HoldChanged.wait(lock, [this] { return !Held || Terminated(); });
}

void TLoadPic::DeliverFrame(TFrameKind kind) {
  LastFrameValue = kind == TFrameKind::CycleEnd;
  if (OnFrame) Synchronize([this] { OnFrame(*this); });
}

void TLoadPic::RunCycle(TDIB& workDIB) {
  ++CyclesBegun;
  // Nothing is drawn larger than the bitmaps, so a large photo may be decoded scaled down.
  Picture->LoadFromFile(FileName(), BitmapWidth, BitmapHeight);

  workDIB.FillBytes(0);
  const int32_t w = workDIB.Width();
  const int32_t h = workDIB.Height();
  const TRect whole{0, 0, w, h};
  const TRect target = Stretch ? whole : FitRect(Picture->Width(), Picture->Height(), w, h);

  if (BackBitmap->Width() == 1) {
    // The first picture: the fade starts from it stretched, whatever the fit.
    BackBitmap->SetWidth(BitmapWidth);
    Picture->Draw(BackBitmap->Canvas(), TRect{0, 0, BitmapWidth, BitmapHeight});
  }
  Picture->Draw(workDIB.Canvas(), target);
  // Drawn into the work bitmap, the decoded file is no longer needed: it would otherwise stay
  // through the fade and the pause and still be there while the next file is decoded.
  Picture->Clear();

  for (int32_t k = 1; k <= FadeSteps; ++k) {
    if (Terminated()) break;
    try {
      // Cumulative: each step mixes into the result of the step before.
      BackBitmap->Blend(workDIB, 0, 0, BitmapWidth, BitmapHeight, 0, 0, FadeWeight(k),
                        FadeKeyColour);
      BackBitmap->Draw(FlipBitmap->Canvas(), TRect{0, 0, BitmapWidth, BitmapHeight});
      FlipBitmap->Mirror(TMirrorAxes::Vertical);
      DeliverFrame(TFrameKind::FadeStep);
    } catch (...) {
      // A failed step is skipped; the fade goes on and nothing is shown.
    }
    AwaitFrame();
  }
  DeliverFrame(TFrameKind::CycleEnd);
}

void TLoadPic::Execute() {
  TDIB workDIB;
  workDIB.SetBitCount(24);
  workDIB.SetWidth(BitmapWidth);
  workDIB.SetHeight(BitmapHeight);

  while (!Terminated()) {
    SuspendPoint();
    if (Terminated()) break;
    const uint64_t mark = ResumeCount();
    try {
      RunCycle(workDIB);
    } catch (...) {
      // A file that cannot be loaded ends the cycle silently; the name is tried again.
      ++CyclesBroken;
    }
    // Nobody woke the loader during the cycle (a bad file, or a closing event not answered
    // with a suspend): pause before repeating it rather than spin.
    if (ResumeCount() == mark) {
      PauseMark = mark;
      WaitForResume(mark, RetryDelay.load());
      PauseMark = NotPausing;
    }
  }
}
