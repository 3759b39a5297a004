#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/TDXDraw.h"
#include "media/TDXForm.h"
#include "media/TDXSound.h"
#include "media/TDXWaveList.h"
#include "media/TDirectDrawSurface.h"
#include "media/TGraphic.h"
#include "platform/Forms.h"
#include "platform/Geometry.h"
#include "scene/Random.h"
#include "scene/TImage.h"

class TLoadPic;
struct TMerrowDescription;

// The host window's client rectangle, recorded by the start routine before the scene is
// made; the scene takes its water line from it.
extern TRect SceneRect;

// A picture of the desktop taken by the start routine for "desktop as background"
// (TBackType::Desktop), or none; the scene then shows it in place of the stored picture.
extern std::shared_ptr<const TGraphic> DesktopBackground;

// The lake scene: a still picture above the water line and its rippling reflection below,
// drawn on a 50 ms timer; the user's pictures cross-faded in by the picture loader; bird calls
// at random moments. Built from its description (MerrowDescription()).
class TFMerrow : public TDXForm {
 public:
  // Reads the description, then runs FormCreate (errors there go to the standard error box).
  explicit TFMerrow(platform::TComponent* owner);
  ~TFMerrow() override;

  // Components, as the description names them.
  scene::TImage* BackImage = nullptr;
  TDXDraw* DXDraw = nullptr;
  platform::TTimer* Timer1 = nullptr;
  platform::TTimer* Timer2 = nullptr;
  platform::TTimer* TimeBird = nullptr;
  TDXSound* DXSound1 = nullptr;
  TDXWaveList* BirdWave = nullptr;

  // Published handlers, bound by name from the description.
  void FormCreate(platform::TComponent* sender);
  void DXDrawInitializeSurface(platform::TComponent* sender);
  void DXDrawFinalizeSurface(platform::TComponent* sender);
  void Timer1Timer(platform::TComponent* sender);
  void Timer2Timer(platform::TComponent* sender);
  void TimeBirdTimer(platform::TComponent* sender);
  void FormKeyDown(platform::TComponent* sender, uint16_t& key, uint32_t shift);
  void DXDrawMouseMove(platform::TComponent* sender, uint32_t shift, int32_t x, int32_t y);
  void DXDrawMouseDown(platform::TComponent* sender, platform::TMouseButton button, uint32_t shift,
                       int32_t x, int32_t y);

  // Draws one frame of the lake and presents it.
  void RenderFrame();
  // The host window changed size: the scene fills it again, with the water line and the
  // surfaces made for the new size.
  void HostWindowResized();
  // The loader's hand-off, on the main thread while the loader waits.
  void ApplyLoadedPicture(TLoadPic& loader);

  // Scene state.
  TPoint FirstMousePos;
  std::unique_ptr<TDirectDrawSurface> PictureSurface;
  std::unique_ptr<TDirectDrawSurface> MirrorSurface;
  std::unique_ptr<TDirectDrawSurface> WaterSurface;
  int32_t WaterLine = 0;
  int32_t CycleFrames = 0;
  int32_t FrameIndex = 0;
  std::unique_ptr<TLoadPic> Loader;
  int32_t PictureIndex = 0;
  scene::TRandom Randoms;

  // Called after every frame that was presented, with the back buffer still holding it
  // (for tools that record frames).
  std::function<void(TFMerrow& scene)> OnFramePresented;

 protected:
  platform::LRESULT WndProc(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  void ReadDescription(const TMerrowDescription& description);
  void PrepareDevice3D();
  void FreeSceneSurfaces();
  void ClearBackBuffer();
  void DrawWater(TDirectDrawSurface& target, int32_t w, int32_t h, double phase);
  void ComposeBackBuffer(TDirectDrawSurface& backBuffer, int32_t w, int32_t h);

  // What the back buffer's rows above the water line hold since the frame that copied them:
  // while neither surface has changed since, later frames leave those rows as they are.
  struct BandInBackBuffer {
    uint64_t BackBufferVersion = 0;
    uint64_t PictureVersion = 0;
    int32_t WaterLine = 0, W = 0, H = 0;
    bool operator==(const BandInBackBuffer&) const = default;
  };
  BandInBackBuffer ShownBand;
  std::vector<int32_t> WaterRows;  // the mirror row of each water row, kept between frames
};

// The one scene instance, made by the start routine and never freed.
extern TFMerrow* FMerrow;
