/*
 * Keeps one process-wide metafile decoder in a function-local static and forwards both decode
 * calls to it; decoding before one is installed, or after installing null, raises Exception.
 */
#include "platform/MetafileDecoder.h"

#include "platform/Exception.h"

namespace platform {
namespace {

std::unique_ptr<MetafileDecoder>& Installed() {
  static std::unique_ptr<MetafileDecoder> decoder;
  return decoder;
}

const MetafileDecoder& Decoder() {
  if (!Installed()) throw Exception("No metafile decoder is installed");
  return *Installed();
}

}  // namespace

void InstallMetafileDecoder(std::unique_ptr<MetafileDecoder> decoder) { Installed() = std::move(decoder); }

PixelBuffer DecodeWmf(const uint8_t* data, size_t size) { return Decoder().DecodeWmf(data, size); }

PixelBuffer DecodeEmf(const uint8_t* data, size_t size) { return Decoder().DecodeEmf(data, size); }

}  // namespace platform
