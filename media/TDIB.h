#pragma once
#include <cstdint>
#include <istream>
#include <memory>

#include "media/TGraphic.h"
#include "platform/Canvas.h"
#include "platform/Exception.h"

class TDIBSharedImage;

// The in-memory device-independent bitmap: bottom-up rows padded to 4 bytes, 24 bits are
// blue, green, red. Stores are shared between copies and copied before a change.
class TDIB : public TGraphic {
 public:
  TDIB();
  TDIB(const TDIB& other);             // shares the store
  TDIB& operator=(const TDIB& other);  // shares the store
  ~TDIB() override;

  int32_t Width() const override;
  int32_t Height() const override;
  bool Empty() const override;  // size = 0
  void Draw(platform::Canvas& canvas, const TRect& rect) const override;

  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  int32_t BitCount() const;
  void SetBitCount(int32_t value);
  void SetSize(int32_t width, int32_t height, int32_t bitCount);
  int32_t WidthBytes() const;
  int32_t Size() const;  // WidthBytes x height

  // Row y (0 = top row); makes the store private first.
  uint8_t* ScanLine(int32_t y);
  // Read-only row access without copy on write.
  const uint8_t* ScanLineReadOnly(int32_t y) const;

  // The canvas over the bitmap's own memory (created on first request, kept across resizes).
  platform::Canvas& Canvas();
  // The pixels as a view for the drawing layer (Bgr24 for 24 bits).
  platform::PixelView View() const;

  void FillBytes(uint8_t value);
  void Blend(const TDIB& source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX,
             int32_t sourceY, int32_t weight, int32_t keyColour);
  void Mirror(bool horizontal, bool vertical);

  // Reads a "dib" stream (14-byte file header, then the bitmap).
  void LoadFromStream(std::istream& stream);

 private:
  std::shared_ptr<TDIBSharedImage> Image;
  std::unique_ptr<platform::Canvas> CanvasObject;
};
