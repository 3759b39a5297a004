#pragma once
#include "platform/MetafileDecoder.h"

namespace platform {

// Metafiles played by GDI into a DIB section, record by record, so that each record's work
// is counted before it is done.
class GdiMetafileDecoder final : public MetafileDecoder {
 public:
  PixelBuffer DecodeWmf(const uint8_t* data, size_t size) const override;
  PixelBuffer DecodeEmf(const uint8_t* data, size_t size) const override;
};

}  // namespace platform
