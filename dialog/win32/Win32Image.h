#pragma once
#include "dialog/DialogControls.h"
#include "loader/TPicture.h"
#include "platform/win32/Win32Api.h"

// A picture view on an owner-drawn static control: the picture scaled into the control
// (stretched or with its aspect ratio kept) and centred, drawn through the platform's canvas.
// Its owner calls Paint when the control asks to be drawn.
class TWin32Image final : public controls::Image {
 public:
  explicit TWin32Image(HWND view) : View(view) {}
  void LoadFromFile(const std::string& path) override;
  void Clear() override;
  void SetProportional(bool proportional) override;
  void Paint(HDC dc, const RECT& area) const;
  const TPicture& Picture() const { return Pic; }

 private:
  HWND View;
  TPicture Pic;
  bool Proportional = false;
};
