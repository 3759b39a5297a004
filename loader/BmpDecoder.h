#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#include "loader/TPicture.h"
#include "media/TDIB.h"
#include "platform/DibReader.h"

// Reads a bitmap file (14-byte file header, then the bitmap) into a TDIB through its stream
// reader and brings it to 24 bits. DibHeaders::Classic is the "dib" format's rule (12- and
// 40-byte headers only); Extended also reads the later and OS/2 headers of "bmp" files.
std::unique_ptr<TDIB> DecodeBitmapFile(const std::vector<uint8_t>& bytes,
                                       platform::DibHeaders headers);

// A bitmap file at least twice the hinted size, reduced by the largest whole factor (up to
// 16) that still covers it as its rows are read from the file (each pixel the average of its square, as for PNG), so that it is never held
// at its full size. Null when the file is not such a bitmap (no room to reduce, run-length
// coded, or not readable as one): the whole-file reader then reads it, or says why not.
std::unique_ptr<TGraphic> DecodeBitmapFileReduced(const std::string& path, platform::DibHeaders headers,
                                                  const TPictureSizeHint& hint);
