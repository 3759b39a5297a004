/*
 * Feeds any bytes to the icon decoder, decoding embedded PNG images premultiplied; a thrown
 * Exception marks a rejected input.
 */
#include "loader/PngDecoder.h"
#include "platform/Exception.h"
#include "platform/IconDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    platform::DecodeIcon(data, size, [](const uint8_t* png, size_t pngSize) {
      return DecodePng(png, pngSize, PngAlpha::Premultiplied);
    });
  } catch (const Exception&) {
  }
  return 0;
}
