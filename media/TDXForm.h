#pragma once
#include <cstdint>

#include "platform/Forms.h"
#include "platform/Geometry.h"

// A window's placement as the platform records it: show state and normal position.
struct TWindowPlacement {
  uint32_t Length = 44;
  platform::TWindowState ShowCmd = platform::TWindowState::Normal;
  TRect NormalPosition;
};

// The base of forms that carry a display: keeps the window placement across a switch to
// full screen and back, and shows its own task-bar entry.
class TDXForm : public platform::TCustomForm {
 public:
  explicit TDXForm(platform::TComponent* owner);

  // Remembers the window's placement; remembered only when the window exists.
  void SaveWindowPlacement();
  // Puts a remembered placement back and forgets it; nothing when none is remembered.
  void RestoreWindowPlacement();
  bool PlacementRemembered() const { return Remembered; }
  const TWindowPlacement& Placement() const { return Saved; }

 protected:
  platform::CreateParams MakeCreateParams() override;
  platform::LRESULT WndProc(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

 private:
  TWindowPlacement Saved;
  bool Remembered = false;
};
