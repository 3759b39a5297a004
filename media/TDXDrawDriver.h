#pragma once
#include <cstdint>

class TDXDraw;

// The presenter of a display: makes the primary surface, back buffer, clipper, palette and
// 3D device on initialise and presents the back buffer. Creating one creates the display
// object; destroying one releases everything it made.
class TDXDrawDriver {
 public:
  explicit TDXDrawDriver(TDXDraw& owner);
  virtual ~TDXDrawDriver();
  TDXDrawDriver(const TDXDrawDriver&) = delete;
  TDXDrawDriver& operator=(const TDXDrawDriver&) = delete;

  virtual void Flip() = 0;
  virtual void Initialize() = 0;
  // True when the back buffer was re-created at the new size.
  virtual bool Resize(int32_t width, int32_t height) = 0;

 protected:
  TDXDraw& Owner;
};

// Windowed presentation (and full screen without page flipping): one copy of the back buffer
// into the control's part of the screen.
class TDXDrawDriverBlt final : public TDXDrawDriver {
 public:
  using TDXDrawDriver::TDXDrawDriver;
  void Flip() override;
  void Initialize() override;
  bool Resize(int32_t width, int32_t height) override;
};

// Full screen with page flipping: a primary surface with one attached back buffer.
class TDXDrawDriverFlip final : public TDXDrawDriver {
 public:
  using TDXDrawDriver::TDXDrawDriver;
  void Flip() override;
  void Initialize() override;
  bool Resize(int32_t, int32_t) override { return false; }
};
