#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The largest picture file read: 256 MiB, far beyond any picture of the pixel limit.
constexpr int64_t MaxPictureFileBytes = int64_t{256} << 20;

// The whole file. A missing or unreadable file raises "Cannot open file "%s". %s" with the
// path and the system's reason.
std::vector<uint8_t> ReadPictureFile(const std::string& path);
