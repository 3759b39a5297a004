#include "scene/UMerrow.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "loader/JpegDecoder.h"
#include "loader/ULoadPic.h"
#include "media/TRasterGraphic.h"
#include "platform/Device3D.h"
#include "platform/Exception.h"
#include "platform/SysUtils.h"
#include "scene/MerrowDescription.h"
#include "scene/WavePass.h"
#include "settings/Settings.h"

TRect SceneRect;
std::shared_ptr<const TGraphic> DesktopBackground;
TFMerrow* FMerrow = nullptr;

namespace {

using platform::TComponent;

// The handlers the form publishes, by the names its description binds them with.
using NotifyHandler = void (TFMerrow::*)(TComponent*);
using KeyHandler = void (TFMerrow::*)(TComponent*, uint16_t&, uint32_t);
using MouseMoveHandler = void (TFMerrow::*)(TComponent*, uint32_t, int32_t, int32_t);
using MouseDownHandler = void (TFMerrow::*)(TComponent*, platform::TMouseButton, uint32_t, int32_t,
                                            int32_t);

template <typename Handler>
struct Published {
  std::string_view Name;
  Handler Method;
};

constexpr Published<NotifyHandler> NotifyHandlers[] = {
    {"FormCreate", &TFMerrow::FormCreate},
    {"DXDrawInitializeSurface", &TFMerrow::DXDrawInitializeSurface},
    {"DXDrawFinalizeSurface", &TFMerrow::DXDrawFinalizeSurface},
    {"Timer1Timer", &TFMerrow::Timer1Timer},
    {"Timer2Timer", &TFMerrow::Timer2Timer},
    {"TimeBirdTimer", &TFMerrow::TimeBirdTimer},
};
constexpr Published<KeyHandler> KeyHandlers[] = {{"FormKeyDown", &TFMerrow::FormKeyDown}};
constexpr Published<MouseMoveHandler> MouseMoveHandlers[] = {
    {"DXDrawMouseMove", &TFMerrow::DXDrawMouseMove}};
constexpr Published<MouseDownHandler> MouseDownHandlers[] = {
    {"DXDrawMouseDown", &TFMerrow::DXDrawMouseDown}};

template <typename Handler, size_t Count>
Handler FindHandler(const Published<Handler> (&table)[Count], const char* name) {
  for (const Published<Handler>& entry : table) {
    if (entry.Name == name) return entry.Method;
  }
  throw Exception(Format("Method '%s' not found", name));
}

// How long the end of the run waits for the picture loader to stop.
constexpr std::chrono::seconds LoaderStopLimit{3};

// An existing file (not a directory), as the start-up picture needs.
bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

}  // namespace

TFMerrow::TFMerrow(TComponent* owner) : TDXForm(owner) {
  ReadDescription(MerrowDescription());
  FinishCreation();
}

TFMerrow::~TFMerrow() {
  // The loader first: a hand-off it may still be waiting for must not reach a scene that is
  // going away. Then the display, while the handlers it calls still exist.
  Loader.reset();
  for (platform::TTimer* timer : {Timer1, Timer2, TimeBird}) {
    if (timer) timer->OnTimer = nullptr;
  }
  if (DXDraw) {
    DXDraw->Finalize();
    DXDraw->OnInitializeSurface = nullptr;
    DXDraw->OnFinalizeSurface = nullptr;
    DXDraw->OnMouseMove = nullptr;
    DXDraw->OnMouseDown = nullptr;
  }
  OnCreate = nullptr;
  OnKeyDown = nullptr;
  FreeSceneSurfaces();
  if (FMerrow == this) FMerrow = nullptr;
}

platform::LRESULT TFMerrow::WndProc(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  // The window goes with the saver window at the end of the run, and the window system
  // soon after: the loader must have ended by then, not be decoding or handing pictures to
  // a scene without a window. A decode that outlasts the limit is left to the program's end.
  if (msg == platform::WM_DESTROY && Loader != nullptr) Loader->StopWithin(LoaderStopLimit);
  return TDXForm::WndProc(msg, wParam, lParam);
}

void TFMerrow::ReadDescription(const TMerrowDescription& d) {
  auto notify = [this](const char* name) -> platform::TNotifyEvent {
    const NotifyHandler method = FindHandler(NotifyHandlers, name);
    return [this, method](TComponent* sender) { (this->*method)(sender); };
  };

  SetBorderStyle(d.Form.BorderStyle);
  Color = d.Form.Color;
  KeyPreview = d.Form.KeyPreview;
  SetWindowState(d.Form.WindowState);
  OnCreate = notify(d.Form.OnCreate);
  {
    const KeyHandler method = FindHandler(KeyHandlers, d.Form.OnKeyDown);
    OnKeyDown = [this, method](TComponent* sender, uint16_t& key, uint32_t shift) {
      (this->*method)(sender, key, shift);
    };
  }

  BackImage = new scene::TImage(this);
  BackImage->Name = d.BackImage.Name;
  {
    const std::vector<uint8_t>& bytes = *d.BackImage.Picture;
    TDecodedJpeg jpeg = DecodeJpeg(bytes.data(), bytes.size(), TPictureSizeHint{});
    BackImage->Picture().Assign(
        std::make_shared<TRasterGraphic>(std::move(jpeg.Pixels), jpeg.Width, jpeg.Height));
  }

  DXDraw = new TDXDraw(this);
  DXDraw->Name = d.DXDraw.Name;
  DXDraw->SetLoading(true);  // sizes read from a description are stored, not applied
  DXDraw->AutoInitialize = d.DXDraw.AutoInitialize;
  DXDraw->AutoSize = d.DXDraw.AutoSize;
  DXDraw->Display().FixedBitCount = d.DXDraw.DisplayFixedBitCount;
  DXDraw->Display().FixedRatio = d.DXDraw.DisplayFixedRatio;
  DXDraw->Display().FixedSize = d.DXDraw.DisplayFixedSize;
  DXDraw->SetOptions(d.DXDraw.Options);
  DXDraw->SetSurfaceWidth(d.DXDraw.SurfaceWidth);
  DXDraw->SetSurfaceHeight(d.DXDraw.SurfaceHeight);
  DXDraw->OnInitializeSurface = notify(d.DXDraw.OnInitializeSurface);
  DXDraw->OnFinalizeSurface = notify(d.DXDraw.OnFinalizeSurface);
  {
    const MouseMoveHandler method = FindHandler(MouseMoveHandlers, d.DXDraw.OnMouseMove);
    DXDraw->OnMouseMove = [this, method](TComponent* sender, uint32_t shift, int32_t x, int32_t y) {
      (this->*method)(sender, shift, x, y);
    };
  }
  {
    const MouseDownHandler method = FindHandler(MouseDownHandlers, d.DXDraw.OnMouseDown);
    DXDraw->OnMouseDown = [this, method](TComponent* sender, platform::TMouseButton button,
                                         uint32_t shift, int32_t x, int32_t y) {
      (this->*method)(sender, button, shift, x, y);
    };
  }
  DXDraw->SetParent(this);

  auto makeTimer = [&](const TMerrowDescription::TimerPart& part) {
    auto* timer = new platform::TTimer(this);
    timer->Name = part.Name;
    timer->SetEnabled(part.Enabled);
    timer->SetInterval(part.Interval);
    timer->OnTimer = notify(part.OnTimer);
    return timer;
  };
  Timer1 = makeTimer(d.Timer1);
  Timer2 = makeTimer(d.Timer2);
  TimeBird = makeTimer(d.TimeBird);

  DXSound1 = new TDXSound(this);
  DXSound1->Name = d.DXSound1.Name;
  DXSound1->AutoInitialize = d.DXSound1.AutoInitialize;
  DXSound1->SetOptions(d.DXSound1.Options);

  BirdWave = new TDXWaveList(this);
  BirdWave->Name = d.BirdWave.Name;
  for (const TMerrowDescription::WaveItemPart& part : d.BirdWave.Items) {
    TWaveCollectionItem& item = BirdWave->Items().Add();
    item.SetLooped(part.Looped);
    item.SetMaxPlayingCount(part.MaxPlayingCount);
    item.Wave().LoadFromStoredData(*part.Wave);
  }
  // References between components are resolved once all of them exist.
  for (TComponent* component : Components()) {
    if (component->Name == d.BirdWave.DXSound) {
      BirdWave->SetDXSound(dynamic_cast<TDXSound*>(component));
    }
  }
}

void TFMerrow::FormCreate(TComponent*) {
  DXDraw->SetAlign(platform::TAlign::Client);
  WaterLine = wave::WaterLineOf(SceneRect.Bottom, Settings.WaveStartY);
  CycleFrames = Settings.FrameCount;
  // A zero or negative interval would spin, so such a timer does not run at all.
  const int32_t interval = wave::Clamp32(int64_t(Settings.BackInterval) * 1000);
  Timer2->SetInterval(interval > 0 ? uint32_t(interval) : 0);
  if (!platform::BlankText(Settings.BackPic) && Settings.BackType == TBackType::UserPictures &&
      FileExists(Settings.BackPic)) {
    // Decoded no larger than needed: a photo far larger than the screen need not be held whole.
    BackImage->Picture().LoadFromFile(Settings.BackPic, SceneRect.Width(), SceneRect.Height());
  }
  if (Settings.BackType == TBackType::Desktop && DesktopBackground)
    BackImage->Picture().Assign(DesktopBackground);
  FrameIndex = 0;
  Randoms.Randomize();
  if (Settings.BackType == TBackType::UserPictures && Settings.BackPicList.size() > 1)
    Timer2->SetEnabled(true);
}

void TFMerrow::PrepareDevice3D() {
  platform::Device3D* device = DXDraw->Device3D();
  if (device == nullptr) return;
  TDirectDrawSurface* backBuffer = DXDraw->BackBuffer();
  device->SetRenderTarget(backBuffer ? backBuffer->ISurface7() : nullptr, 0);
  platform::Viewport3D viewport;
  viewport.X = 0;
  viewport.Y = 0;
  viewport.Width = DXDraw->SurfaceWidth();
  viewport.Height = DXDraw->SurfaceHeight();
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  device->SetViewport(viewport);
}

void TFMerrow::DXDrawInitializeSurface(TComponent*) {
  PrepareDevice3D();
  const int32_t w = Width();
  const int32_t h = Height();
  TDirectDraw& ddraw = *DXDraw->DirectDrawObject();
  PictureSurface = std::make_unique<TDirectDrawSurface>(ddraw);
  MirrorSurface = std::make_unique<TDirectDrawSurface>(ddraw);
  MirrorSurface->SetSize(w, h);
  WaterSurface = std::make_unique<TDirectDrawSurface>(ddraw);
  WaterSurface->SetSize(w, h);
  const TGraphic* picture = BackImage->Picture().Graphic();
  if (picture == nullptr) throw Exception("Picture is empty");
  PictureSurface->LoadFromGraphic(*picture, DXDraw->Width(), DXDraw->Height(),
                                  TRect{0, 0, picture->Width(), picture->Height()});
  for (int32_t i = 0; i < h; ++i) {
    MirrorSurface->Draw(0, i, TRect{0, h - 1 - i, w, h - i}, 0, *PictureSurface);
  }
}

void TFMerrow::FreeSceneSurfaces() {
  PictureSurface.reset();
  MirrorSurface.reset();
  WaterSurface.reset();
}

void TFMerrow::DXDrawFinalizeSurface(TComponent*) { FreeSceneSurfaces(); }

void TFMerrow::Timer1Timer(TComponent*) {
  try {
    RenderFrame();
  } catch (...) {
    // A frame that fails is simply not shown; the next tick draws a new one.
  }
  // The fade goes on one step a frame, also when this frame could not be drawn.
  if (Loader != nullptr) Loader->FramePassed();
}

void TFMerrow::ClearBackBuffer() {
  platform::Device3D* device = DXDraw->Device3D();
  if (device == nullptr) return;
  const TRect whole{0, 0, DXDraw->SurfaceWidth(), DXDraw->SurfaceHeight()};
  uint32_t flags = platform::D3DCLEAR_TARGET;
  if (DXDraw->DepthBuffer() != nullptr) flags |= platform::D3DCLEAR_ZBUFFER;
  device->Clear(1, &whole, flags, 0, 1.0f, 0);
}

void TFMerrow::RenderFrame() {
  if (!DXDraw->CanDraw()) return;

  // A surface that was never made leaves nothing to present. One that exists but is empty
  // (its SetSize failed) only makes its own copies fail: the frame is still presented, so the
  // screen goes on showing frames instead of freezing on the last one.
  TDirectDrawSurface* backBuffer = DXDraw->BackBuffer();
  const bool composed = backBuffer != nullptr && PictureSurface != nullptr &&
                        MirrorSurface != nullptr && WaterSurface != nullptr;
  if (!composed) ClearBackBuffer();

  FrameIndex = wave::NextFrameIndex(FrameIndex, CycleFrames);
  const double phase = wave::Phase(FrameIndex, CycleFrames);
  if (!composed) return;

  const int32_t w = Width();
  const int32_t h = Height();
  // A back buffer of the scene's own size takes the water rows straight from the mirror: no
  // pass lands above the water line, so it ends as it would with the water surface composed
  // onto it, one copy a row sooner.
  const bool direct = backBuffer->Width() == w && backBuffer->Height() == h && WaterLine >= 0 &&
                      WaterLine <= h && !PictureSurface->Empty();
  if (direct) {
    const BandInBackBuffer before{backBuffer->ContentVersion(), PictureSurface->ContentVersion(),
                                  WaterLine, w, h};
    DrawWater(*backBuffer, w, h, phase);
    const bool band = (ShownBand == before && WaterLine > 0) ||
                      backBuffer->Draw(0, 0, TRect{0, h - WaterLine, w, h}, 0, *PictureSurface);
    ShownBand = band ? BandInBackBuffer{backBuffer->ContentVersion(), PictureSurface->ContentVersion(),
                                        WaterLine, w, h}
                     : BandInBackBuffer{};
  } else {
    DrawWater(*WaterSurface, w, h, phase);
    ComposeBackBuffer(*backBuffer, w, h);
  }
  DXDraw->Flip();
  if (OnFramePresented) OnFramePresented(*this);
}

// Copies each row of target once, from the mirror row the frame's passes leave in it.
void TFMerrow::DrawWater(TDirectDrawSurface& target, int32_t w, int32_t h, double phase) {
  if (h <= 0) return;
  wave::FinalRows(WaterRows, target.Height(), MirrorSurface->Height(), w, h, CycleFrames,
                  Settings.WaveSize, WaterLine, phase);
  const int32_t rows = int32_t(WaterRows.size());
  for (int32_t y = 0; y < rows;) {
    const int32_t from = WaterRows[size_t(y)];
    if (from < 0) {
      ++y;
      continue;
    }
    int32_t run = 1;  // neighbouring rows from neighbouring mirror rows go in one copy
    while (y + run < rows && WaterRows[size_t(y + run)] == from + run) ++run;
    target.Draw(0, y, TRect{0, from, w, from + run}, 0, *MirrorSurface);
    y += run;
  }
}

// The back buffer ends as a cleared one would after the water surface and then the picture's
// lowest WaterLine rows were copied onto it, without the work that would change no pixel: the
// clear when the water covers the whole back buffer, and the band above the water line when
// it is still there from an earlier frame.
void TFMerrow::ComposeBackBuffer(TDirectDrawSurface& backBuffer, int32_t w, int32_t h) {
  const bool wholeBuffer = backBuffer.Width() == w && backBuffer.Height() == h;
  const BandInBackBuffer current{backBuffer.ContentVersion(), PictureSurface->ContentVersion(),
                                 WaterLine, w, h};
  if (wholeBuffer && WaterLine > 0 && WaterLine <= h && ShownBand == current) {
    if (WaterLine == h || backBuffer.Draw(0, WaterLine, TRect{0, WaterLine, w, h}, 0, *WaterSurface)) {
      ShownBand.BackBufferVersion = backBuffer.ContentVersion();
      return;
    }
  }
  const TRect whole{0, 0, w, h};
  if (!(wholeBuffer && backBuffer.Draw(0, 0, whole, 0, *WaterSurface))) {
    ClearBackBuffer();
    if (!wholeBuffer) backBuffer.Draw(0, 0, whole, 0, *WaterSurface);
  }
  const TRect band{0, wave::Clamp32(int64_t(h) - WaterLine), w, h};
  if (backBuffer.Draw(0, 0, band, 0, *PictureSurface)) {
    ShownBand = BandInBackBuffer{backBuffer.ContentVersion(), PictureSurface->ContentVersion(),
                                 WaterLine, w, h};
  } else {
    ShownBand = BandInBackBuffer{};
  }
}

void TFMerrow::HostWindowResized() {
  if (ParentWindow() == 0) return;
  SceneRect = platform::Windows().GetClientRect(ParentWindow());
  WaterLine = wave::WaterLineOf(SceneRect.Bottom, Settings.WaveStartY);
  // The loader makes its pictures at the size it was made with: the next change makes a new one.
  Loader.reset();
  if (Visible()) Show();  // maximized: the new bounds resize the display and its surfaces
}

void TFMerrow::FormKeyDown(TComponent*, uint16_t& key, uint32_t shift) {
  if (key == platform::VK_ESCAPE) Close();
  if ((shift & platform::ssAlt) != 0 && key == platform::VK_RETURN) {
    DXDraw->Finalize();
    TDXDrawOptions options = DXDraw->Options();
    if ((options & doFullScreen) != 0) {
      RestoreWindowPlacement();
      DXDraw->SetCursor(platform::CursorShape::Arrow);
      SetBorderStyle(platform::TBorderStyle::Sizeable);
      DXDraw->SetOptions(options & ~TDXDrawOptions(doFullScreen));
    } else {
      SaveWindowPlacement();
      DXDraw->SetCursor(platform::CursorShape::None);
      SetBorderStyle(platform::TBorderStyle::None);
      options |= doFullScreen;
      DXDraw->SetOptions(options);
      if ((options & doSelectDriver) == 0) DXDraw->SetOptions(options | doSelectDriver);
    }
    DXDraw->Initialize();
  }
}

void TFMerrow::DXDrawMouseMove(TComponent*, uint32_t, int32_t x, int32_t y) {
  if (FirstMousePos.X == 0 && FirstMousePos.Y == 0) {
    FirstMousePos = TPoint{x, y};
  } else if (x != FirstMousePos.X || y != FirstMousePos.Y) {
    if (ParentWindow() != 0) platform::Windows().PostMessage(ParentWindow(), platform::WM_MOUSEMOVE, 0, 0);
  }
}

void TFMerrow::DXDrawMouseDown(TComponent*, platform::TMouseButton button, uint32_t, int32_t,
                               int32_t) {
  // The scene covers the saver window, so a press is passed on for its input watch to see.
  if (ParentWindow() == 0) return;
  const uint32_t msg = button == platform::TMouseButton::mbLeft    ? platform::WM_LBUTTONDOWN
                       : button == platform::TMouseButton::mbRight ? platform::WM_RBUTTONDOWN
                                                                   : platform::WM_MBUTTONDOWN;
  platform::Windows().PostMessage(ParentWindow(), msg, 0, 0);
}

void TFMerrow::Timer2Timer(TComponent*) {
  if (!DXDraw->CanDraw() || Settings.BackType < TBackType::UserPictures) return;
  const int32_t count = int32_t(Settings.BackPicList.size());
  if (count == 0) return;
  if (Loader == nullptr) {
    Loader = std::make_unique<TLoadPic>(true, Width(), Height());
    Loader->OnFrame = [this](TLoadPic& loader) { ApplyLoadedPicture(loader); };
    PictureIndex = 0;
    Loader->Stretch = Settings.BackStretch;
  }
  if (Settings.RandomPlay) {
    PictureIndex = Randoms.Random(count);
  } else {
    PictureIndex = PictureIndex + 1;
  }
  if (PictureIndex > count - 1) PictureIndex = 0;
  Loader->SetFileName(Settings.BackPicList[size_t(PictureIndex)]);
  Loader->Resume();
}

void TFMerrow::ApplyLoadedPicture(TLoadPic& loader) {
  if (!DXDraw->CanDraw()) return;
  if (PictureSurface != nullptr) PictureSurface->LoadFromGraphic(loader.BackDIB());
  if (MirrorSurface != nullptr) MirrorSurface->LoadFromGraphic(loader.FlipDIB());
  if (loader.LastFrame()) {
    loader.Suspend();
  } else {
    loader.HoldUntilNextFrame();  // until the next frame has shown this step
  }
}

void TFMerrow::TimeBirdTimer(TComponent*) {
  const int32_t k = Randoms.Random(BirdWave->Items().Count());
  // The "Bird sound" switch of the settings silences the calls; the timer keeps its rhythm.
  if (Settings.SndBird && k < BirdWave->Items().Count()) {
    try {
      BirdWave->Items()[k].Play(TWaveCollectionItem::TPlayWait::NoWait);
    } catch (const std::exception&) {
      // A voice that cannot be started is not heard; a screen saver shows no error for it.
    }
  }
  TimeBird->SetInterval(uint32_t(8000 + Randoms.Random(5000)));
}
