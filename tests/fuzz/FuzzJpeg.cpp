// JPEG files at their own size and with a small size hint (scaled decoding).
#include "loader/JpegDecoder.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const TPictureSizeHint hint : {TPictureSizeHint{}, TPictureSizeHint{16, 16}}) {
    try {
      DecodeJpeg(data, size, hint);
    } catch (const Exception&) {
    }
  }
  return 0;
}
