#pragma once
#include <cstdint>
#include <vector>

// The six bird calls stored in the scene's description, in their order there. Each entry is
// the stored "Wave.WAVE" value: a 4-byte little-endian length, then a whole RIFF WAVE file
// (read it with TWave::LoadFromStoredData). Made at build time by tools/make_birds.cpp.
const std::vector<std::vector<uint8_t>>& StoredBirdClips();
