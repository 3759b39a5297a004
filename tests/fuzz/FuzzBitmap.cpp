// Bitmap files, with the header rules of both extensions, and the packed bitmaps of icons.
#include <vector>

#include "loader/BmpDecoder.h"
#include "platform/DibReader.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  for (platform::DibHeaders headers : {platform::DibHeaders::Classic, platform::DibHeaders::Extended}) {
    try {
      DecodeBitmapFile(bytes, headers);
    } catch (const Exception&) {
    }
  }
  try {
    platform::DibOptions icon;
    icon.IconHeight = true;
    platform::DibToPixels(platform::ReadDib(data, size, icon));
  } catch (const Exception&) {
  }
  return 0;
}
