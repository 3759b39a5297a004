#pragma once
#include <cstddef>
#include <cstdint>

// One row of TDIB::Blend on 24-bit pixels (blue, green, red): every destination pixel whose
// source colour (blue x 65536 + green x 256 + red) differs from keyColour becomes, per byte,
// (dst x (256 - weight) + src x weight) >> 8 in unsigned 32-bit arithmetic.
void BlendRow24(uint8_t* dst, const uint8_t* src, size_t pixels, uint32_t weight,
                uint32_t keyColour);
