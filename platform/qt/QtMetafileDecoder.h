#pragma once
#include "platform/MetafileDecoder.h"

namespace platform {

// Metafiles played onto a QImage with QPainter. Text needs a running QGuiApplication
// (fonts); without one text records are skipped.
class QtMetafileDecoder final : public MetafileDecoder {
 public:
  PixelBuffer DecodeWmf(const uint8_t* data, size_t size) const override;
  PixelBuffer DecodeEmf(const uint8_t* data, size_t size) const override;
};

}  // namespace platform
