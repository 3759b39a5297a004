#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/TDIB.h"
#include "platform/DibReader.h"

// Reads a bitmap file (14-byte file header, then the bitmap) into a TDIB through its stream
// reader and brings it to 24 bits. DibHeaders::Classic is the "dib" format's rule (12- and
// 40-byte headers only); Extended also reads the later and OS/2 headers of "bmp" files.
std::unique_ptr<TDIB> DecodeBitmapFile(const std::vector<uint8_t>& bytes,
                                       platform::DibHeaders headers);
