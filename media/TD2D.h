#pragma once

class TDXDraw;

// The 2D drawing helper over a display's 3D device. Nothing of its drawing is used here;
// what remains visible is that it sets linear texture filtering on a hardware device, and
// that it points the 3D device at each new back buffer of a resize (see TDXDraw).
class TD2D {
 public:
  explicit TD2D(TDXDraw& owner);
  // Makes the back buffer the 3D device's render target; true when the device accepted it.
  bool Retarget();

 private:
  TDXDraw& Owner;
};
