// The stored picture list: any text reads without fault, and what it reads writes out and
// reads back unchanged.
#include <cstdlib>

#include "settings/PictureList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> items = ReadPictureList(text);
  if (ReadPictureList(WritePictureList(items)) != items) std::abort();
  return 0;
}
