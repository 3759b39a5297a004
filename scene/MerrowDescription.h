#pragma once
#include <cstdint>
#include <vector>

#include "media/TDXDraw.h"
#include "media/TDXSound.h"
#include "platform/Forms.h"

// The lake scene's description: its components, their property values and the names of the
// handlers their events are bound to, with the stored background picture and the six stored
// bird calls. TFMerrow is built from this and from nothing else; a handler name that the form
// does not publish is an error of the description.
struct TMerrowDescription {
  struct FormPart {
    platform::TBorderStyle BorderStyle;
    uint32_t Color;  // 0x00BBGGRR
    bool KeyPreview;
    platform::TWindowState WindowState;
    const char* OnCreate;
    const char* OnKeyDown;
  };
  struct ImagePart {
    const char* Name;
    // The picture, as the description holds it: a whole JPEG file.
    const std::vector<uint8_t>* Picture;
  };
  struct DXDrawPart {
    const char* Name;
    bool AutoInitialize;
    bool AutoSize;
    TDXDrawOptions Options;
    int32_t SurfaceWidth;
    int32_t SurfaceHeight;
    bool DisplayFixedBitCount;
    bool DisplayFixedRatio;
    bool DisplayFixedSize;
    const char* OnInitializeSurface;
    const char* OnFinalizeSurface;
    const char* OnMouseMove;
    const char* OnMouseDown;
  };
  struct TimerPart {
    const char* Name;
    uint32_t Interval;  // ms
    bool Enabled;
    const char* OnTimer;
  };
  struct SoundPart {
    const char* Name;
    bool AutoInitialize;
    TDXSoundOptions Options;
  };
  struct WaveItemPart {
    bool Looped;
    int MaxPlayingCount;
    // The item's "Wave.WAVE" value: a 4-byte little-endian length, then a RIFF WAVE file.
    const std::vector<uint8_t>* Wave;
  };
  struct WaveListPart {
    const char* Name;
    const char* DXSound;  // the name of the sound component it plays on
    std::vector<WaveItemPart> Items;
  };

  FormPart Form;
  ImagePart BackImage;
  DXDrawPart DXDraw;
  TimerPart Timer1;
  TimerPart Timer2;
  TimerPart TimeBird;
  SoundPart DXSound1;
  WaveListPart BirdWave;
};

const TMerrowDescription& MerrowDescription();
