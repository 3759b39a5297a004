#pragma once
#include <memory>

#include "media/TDirectX.h"
#include "platform/Device2D.h"

class TDirectDraw;

// A clipper that confines screen output to a window's visible area.
class TDirectDrawClipper : public TDirectX {
 public:
  // Raises EDirectDrawClipperError "Clipper cannot be made" when the platform refuses.
  explicit TDirectDrawClipper(TDirectDraw& owner);
  ~TDirectDrawClipper() override;
  TDirectDrawClipper(const TDirectDrawClipper&) = delete;
  TDirectDrawClipper& operator=(const TDirectDrawClipper&) = delete;

  TDirectDraw* DDraw() const { return Owner; }
  // Raises "IDirectDrawClipper not made" once the clipper was destroyed with its owner.
  platform::Clipper2D& IDDClipper();
  // Binds the clipper to a window; the result is recorded.
  void SetHandle(platform::WindowId window);

 private:
  friend class TDirectDraw;
  void Detach();  // the owner is being destroyed

  TDirectDraw* Owner;
  std::unique_ptr<platform::Clipper2D> Clipper;
};
