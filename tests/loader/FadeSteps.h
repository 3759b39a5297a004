#pragma once
// The colour the loader's cross-fade leaves after each of its steps, for one plain colour
// fading over another.
#include <cstdint>
#include <vector>

#include "loader/ULoadPic.h"

// Colours are 0x00RRGGBB; each step mixes into the result of the one before.
inline std::vector<uint32_t> FadeSteps(uint32_t from, uint32_t to) {
  std::vector<uint32_t> steps;
  uint32_t now = from;
  for (int32_t k = 1; k <= TLoadPic::FadeSteps; ++k) {
    const uint32_t a = uint32_t(TLoadPic::FadeWeight(k));
    uint32_t next = 0;
    for (int shift : {0, 8, 16}) {
      const uint32_t dst = (now >> shift) & 0xFF, src = (to >> shift) & 0xFF;
      next |= ((dst * (256 - a) + src * a) >> 8) << shift;
    }
    steps.push_back(now = next);
  }
  return steps;
}
