/*
 * Checks BlendRow24 against Reference, a one-pixel-at-a-time blend of 3-byte pixels with a weight
 * out of 256 that skips source pixels equal to a 24-bit key. The first test sweeps weights, keys
 * and row lengths around the 16-pixel chunk size on random rows salted with key pixels and near
 * misses. The second puts key pixels on both sides of the chunk borders. The third passes the same
 * buffer, or two overlapping ranges, as source and destination.
 */
#include "media/BlendRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The blend as stated, one pixel at a time.
void Reference(uint8_t* d, const uint8_t* s, size_t pixels, uint32_t a, uint32_t key) {
  // The key is compared with the pixel's bytes packed first byte highest, so key 0x65 matches the
  // bytes {0, 0, 0x65}; 0x1000065 has a bit above 24 and matches no pixel.
  for (size_t p = 0; p < pixels; ++p, d += 3, s += 3) {
    if (s[0] * 65536u + s[1] * 256u + s[2] == key) continue;
    // The weight is not clamped: 0 keeps the destination and 256 copies the source, while for 257,
    // 1000 and uint32_t(-1) the term 256u - a wraps modulo 2^32 and BlendRow24 has to give the
    // same low byte.
    for (int k = 0; k < 3; ++k) d[k] = uint8_t((d[k] * (256u - a) + s[k] * a) >> 8);
  }
}

// Each byte is the low 8 bits of one draw, so the fixed seeds make every run the same.
std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t n) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

TEST(BlendRow, MatchesThePerPixelBlendForEveryWeightKeyAndLength) {
  std::mt19937 random(7);
  const uint32_t weights[] = {0, 1, 30, 55, 128, 230, 255, 256, 257, 1000, uint32_t(-1)};
  const uint32_t keys[] = {0x65, 0x000000, 0xFFFFFF, 0x123456, 0x1000065};
  for (uint32_t weight : weights) {
    for (uint32_t key : keys) {
      // 16 and 32 are whole chunks; the lengths beside them leave a tail of 1 or 15 pixels, and 0
      // checks an empty row.
      for (size_t pixels : {0, 1, 15, 16, 17, 31, 32, 33, 50, 81, 100}) {
        SCOPED_TRACE(testing::Message() << "weight " << weight << " key " << key << " pixels "
                                        << pixels);
        std::vector<uint8_t> src = RandomBytes(random, pixels * 3);
        // Key pixels at every position of a 16-pixel chunk, and near misses beside them.
        const uint8_t keyBytes[3] = {uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
        for (size_t p = 0; p < pixels; ++p) {
          if (p % 3 == 0) std::copy(keyBytes, keyBytes + 3, &src[3 * p]);
          // Where both rules hit, as at p = 6, this later write wins and the pixel becomes a near
          // miss.
          if (p % 5 == 1) {
            std::copy(keyBytes, keyBytes + 3, &src[3 * p]);
            // Flipping the low bit of one byte, which cycles with p, makes a pixel one bit away
            // from the key.
            src[3 * p + p % 3] ^= 1;
          }
        }
        std::vector<uint8_t> dst = RandomBytes(random, pixels * 3);
        std::vector<uint8_t> expected = dst;
        // The reference runs on a copy of the same random destination, so both start equal.
        Reference(expected.data(), src.data(), pixels, weight, key);
        BlendRow24(dst.data(), src.data(), pixels, weight, key);
        EXPECT_EQ(dst, expected);
      }
    }
  }
}

TEST(BlendRow, KeyPixelsAcrossTheChunkBordersStayUntouched) {
  // A row of 40 pixels, all of the key colour except one: only that one changes.
  std::vector<uint8_t> src(40 * 3);
  for (size_t p = 0; p < 40; ++p) src[3 * p + 2] = 0x65;  // red 101
  // Pixel 17, one past the first 16-pixel chunk, gets green 1 and no longer matches the key.
  src[3 * 17 + 1] = 1;
  std::vector<uint8_t> dst(40 * 3, 77);
  BlendRow24(dst.data(), src.data(), 40, 255, 0x65);
  for (size_t p = 0; p < 40; ++p) {
    SCOPED_TRACE(p);
    if (p == 17) {
      // With weight 255 each channel is (77 * 1 + s * 255) >> 8: 0, (77 + 255) >> 8 = 1 and (77 +
      // 25755) >> 8 = 100.
      EXPECT_EQ(dst[3 * p], (77 * 1u) >> 8);
      EXPECT_EQ(dst[3 * p + 1], (77 * 1u + 255) >> 8);
      EXPECT_EQ(dst[3 * p + 2], (77 * 1u + 0x65 * 255u) >> 8);
    } else {
      EXPECT_EQ(dst[3 * p], 77);
      EXPECT_EQ(dst[3 * p + 1], 77);
      EXPECT_EQ(dst[3 * p + 2], 77);
    }
  }
}

TEST(BlendRow, ARowBlendedIntoItselfOrAnOverlappingRangeMatchesTheReference) {
  std::mt19937 random(11);
  std::vector<uint8_t> row = RandomBytes(random, 64 * 3);
  std::vector<uint8_t> expected = row;
  Reference(expected.data(), expected.data(), 64, 130, 0x65);
  BlendRow24(row.data(), row.data(), 64, 130, 0x65);
  EXPECT_EQ(row, expected);

  // Here the destination runs one pixel ahead of the source, so the reference reads at p + 1 the
  // pixel it has just written at p; BlendRow24 must match that ascending pixel-by-pixel result
  // even though the two ranges overlap.
  std::vector<uint8_t> shifted = RandomBytes(random, 70 * 3);
  std::vector<uint8_t> shiftedExpected = shifted;
  Reference(shiftedExpected.data() + 3, shiftedExpected.data(), 60, 80, 0x65);
  BlendRow24(shifted.data() + 3, shifted.data(), 60, 80, 0x65);
  EXPECT_EQ(shifted, shiftedExpected);
}

}  // namespace
