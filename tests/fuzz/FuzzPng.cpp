/*
 * Decodes each input under both alpha modes; thrown Exceptions mark rejected files, not faults.
 */
#include "loader/PngDecoder.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (PngAlpha alpha : {PngAlpha::OverBlack, PngAlpha::Premultiplied}) {
    try {
      DecodePng(data, size, alpha);
    } catch (const Exception&) {
    }
  }
  return 0;
}
