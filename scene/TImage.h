#pragma once
#include "loader/TPicture.h"
#include "platform/Forms.h"

namespace scene {

// The scene's picture holder: a component that keeps one picture for the surfaces to be made
// from. It is never seen itself (the display control covers the whole form), so it has no
// window. Named like the dialog's visible picture view but a separate, non-visual class.
class TImage final : public platform::TComponent {
 public:
  using TComponent::TComponent;
  TPicture& Picture() { return PictureValue; }
  const TPicture& Picture() const { return PictureValue; }

 private:
  TPicture PictureValue;
};

}  // namespace scene
