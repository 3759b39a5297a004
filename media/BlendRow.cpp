/*
 * Blends rows of 24-bit pixels with a colour key in up to three passes over one row. BlendRow24
 * first runs the 32-pixel AVX2 loop when the CPU reports it, then the 16-pixel SSE2 loop on what
 * is left, then the per-pixel loop on the tail. Each pass reports how many pixels it finished, so
 * the next one starts where the last stopped. The vector loops use the same per-byte formula as
 * the scalar loop, and they put back keyed pixels after blending instead of skipping them.
 */
#include "media/BlendRow.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The reference loop: a pixel whose source colour equals key is left untouched. Worked number:
// weight 128, destination byte 200 and source byte 100 give (200 x 128 + 100 x 128) >> 8 = 38400
// >> 8 = 150.
void BlendPixels(uint8_t* d, const uint8_t* s, size_t pixels, uint32_t a, uint32_t key) {
  for (size_t p = 0; p < pixels; ++p, d += 3, s += 3) {
    // Blue is the first byte, so it lands in the top of the 24-bit colour; a key above 0xFFFFFF
    // can never equal this value.
    const uint32_t colour = s[0] * 65536u + s[1] * 256u + s[2];
    if (colour == key) continue;
    for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((d[k] * (256u - a) + s[k] * a) >> 8);
  }
}

#if defined(__SSE2__)
// Sixteen pixels are 48 bytes, three vectors, and the pixel phase repeats every 48 bytes.
constexpr size_t ChunkPixels = 16;
// Bit 3p of a 48-bit byte mask: the first byte of pixel p.
constexpr uint64_t PixelStarts = 0x249249249249ull;

// Widens the low and the high eight bytes to 16-bit lanes, forms d x keep + s x take, shifts right
// by 8 and packs back. Every result is at most 255, so the saturating pack never clips.
inline __m128i Mix(__m128i d, __m128i s, __m128i keep, __m128i take) {
  const __m128i zero = _mm_setzero_si128();
  // For weights 0..256 both products and their sum stay below 65536: exact in 16 bits.
  const __m128i lo = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep),
                    _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), take)),
      8);
  const __m128i hi = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), take)),
      8);
  return _mm_packus_epi16(lo, hi);
}

// Blends whole chunks; returns the number of pixels done.
size_t BlendChunks(uint8_t* d, const uint8_t* s, size_t pixels, uint32_t a, uint32_t key) {
  // Every 16-bit lane holds the same weights; they fit int16 because the caller passes only
  // weights up to 256.
  const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(256 - a));
  const __m128i take = _mm_set1_epi16(static_cast<int16_t>(a));
  // A key above 0xFFFFFF matches no pixel.
  const bool keyed = key <= 0xFFFFFFu;
  // Each byte of the pattern holds the key byte for that byte's place in a pixel: i % 3 of 0 takes
  // key >> 16 (blue), 1 takes key >> 8 (green) and 2 takes the low byte (red). A chunk starts on a
  // pixel boundary and 48 is a multiple of 3, so the three vectors line up with every chunk.
  alignas(16) uint8_t pattern[48];
  for (size_t i = 0; i < 48; ++i)
    pattern[i] = static_cast<uint8_t>(key >> (16 - 8 * (i % 3)));
  const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
  const __m128i k2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));

  size_t done = 0;
  // Only whole chunks run here; pixels past the last whole chunk are left for the caller's next
  // pass.
  for (; done + ChunkPixels <= pixels; done += ChunkPixels, d += 48, s += 48) {
    // All six vectors are loaded before any store, so the key test and the blend see the chunk as
    // it was before this iteration wrote to it.
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16));
    const __m128i d2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 32));
    uint64_t keyPixels = 0;
    if (keyed) {
      // One mask bit per byte of the 48, set where the source byte equals the key byte for its
      // place.
      const uint64_t m = uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(s0, k0)))) |
                         uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(s1, k1)))) << 16 |
                         uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(s2, k2)))) << 32;
      // Bit 3p survives only where bytes 3p, 3p+1 and 3p+2 all match, that is, where pixel p
      // equals the key. Example: if only pixel 2 matches, bits 6, 7 and 8 of m are set and
      // keyPixels is 1 << 6.
      keyPixels = m & (m >> 1) & (m >> 2) & PixelStarts;
    }
    // Every pixel is blended first, keyed ones included, and the loop below undoes those; this
    // keeps the common case free of per-pixel branches.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Mix(d0, s0, keep, take));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), Mix(d1, s1, keep, take));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), Mix(d2, s2, keep, take));
    if (keyPixels) {
      // Put back the pixels under the key colour.
      alignas(16) uint8_t before[48];
      _mm_store_si128(reinterpret_cast<__m128i*>(before), d0);
      _mm_store_si128(reinterpret_cast<__m128i*>(before + 16), d1);
      _mm_store_si128(reinterpret_cast<__m128i*>(before + 32), d2);
      // Each set bit is the byte offset of a keyed pixel. Clearing the lowest bit each round
      // visits them in order, and the three bytes come back from the unblended copy.
      for (; keyPixels; keyPixels &= keyPixels - 1) {
        const int at = __builtin_ctzll(keyPixels);
        std::memcpy(d + at, before + at, 3);
      }
    }
  }
  return done;
}

// The same with 32 pixels (96 bytes, three 256-bit vectors) per chunk, where the CPU has it.
__attribute__((target("avx2"))) inline __m256i Mix256(__m256i d, __m256i s, __m256i keep,
                                                      __m256i take) {
  const __m256i zero = _mm256_setzero_si256();
  // Unpacking and packing both work within 128-bit lanes, so the byte order is kept.
  const __m256i lo = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep),
                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), take)),
      8);
  const __m256i hi = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep),
                       _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), take)),
      8);
  return _mm256_packus_epi16(lo, hi);
}

// The AVX2 form of BlendChunks works on 96-byte chunks. Its 96 byte matches are split into two
// 48-bit halves so that PixelStarts, whose pattern repeats every 48 bytes, serves both.
__attribute__((target("avx2"))) size_t BlendChunksAvx2(uint8_t* d, const uint8_t* s,
                                                       size_t pixels, uint32_t a, uint32_t key) {
  const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(256 - a));
  const __m256i take = _mm256_set1_epi16(static_cast<int16_t>(a));
  const bool keyed = key <= 0xFFFFFFu;
  alignas(32) uint8_t pattern[96];
  for (size_t i = 0; i < 96; ++i)
    pattern[i] = static_cast<uint8_t>(key >> (16 - 8 * (i % 3)));
  const __m256i k0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern));
  const __m256i k1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 32));
  const __m256i k2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 64));

  size_t done = 0;
  for (; done + 32 <= pixels; done += 32, d += 96, s += 96) {
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    const __m256i s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64));
    const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 32));
    const __m256i d2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 64));
    uint64_t keyLow = 0, keyHigh = 0;  // bytes 0..47 and 48..95
    if (keyed) {
      const uint64_t m0 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s0, k0)));
      const uint64_t m1 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s1, k1)));
      const uint64_t m2 = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s2, k2)));
      // Bytes 0..47 are all 32 bits of m0 plus the low 16 of m1. Bytes 48..95 are the high 16 bits
      // of m1 plus all of m2, shifted so that byte 48 becomes bit 0.
      const uint64_t low = m0 | (m1 & 0xFFFF) << 32;
      const uint64_t high = m1 >> 16 | m2 << 16;
      keyLow = low & (low >> 1) & (low >> 2) & PixelStarts;
      keyHigh = high & (high >> 1) & (high >> 2) & PixelStarts;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), Mix256(d0, s0, keep, take));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), Mix256(d1, s1, keep, take));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), Mix256(d2, s2, keep, take));
    if (keyLow | keyHigh) {
      alignas(32) uint8_t before[96];
      _mm256_store_si256(reinterpret_cast<__m256i*>(before), d0);
      _mm256_store_si256(reinterpret_cast<__m256i*>(before + 32), d1);
      _mm256_store_si256(reinterpret_cast<__m256i*>(before + 64), d2);
      for (; keyLow; keyLow &= keyLow - 1) {
        const int at = __builtin_ctzll(keyLow);
        std::memcpy(d + at, before + at, 3);
      }
      for (; keyHigh; keyHigh &= keyHigh - 1) {
        // Offsets in keyHigh count from byte 48, which is itself a pixel boundary (pixel 16).
        const int at = 48 + __builtin_ctzll(keyHigh);
        std::memcpy(d + at, before + at, 3);
      }
    }
  }
  return done;
}

// Evaluated once at start-up. The AVX2 functions are built for that target only, so they are
// called only when this is true.
const bool HasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

// Example with AVX2 and 50 pixels: the AVX2 loop does 32, the SSE2 loop does 16 of the remaining
// 18, and BlendPixels does the last 2.
void BlendRow24(uint8_t* dst, const uint8_t* src, size_t pixels, uint32_t weight,
                uint32_t keyColour) {
  size_t done = 0;
#if defined(__SSE2__)
  const size_t bytes = pixels * 3;
  // The vector loops read a whole chunk of source before writing its destination. That matches the
  // pixel-by-pixel loop only when the two rows do not overlap or are the same row, so partly
  // overlapping rows take the scalar path.
  const bool apart = dst + bytes <= src || src + bytes <= dst || dst == src;
  // The 16-bit lanes are exact only for weights 0..256. Other weights go to the scalar loop, whose
  // unsigned 32-bit arithmetic the lanes could not match.
  if (weight <= 256 && apart) {
    if (HasAvx2) done = BlendChunksAvx2(dst, src, pixels, weight, keyColour);
    done += BlendChunks(dst + done * 3, src + done * 3, pixels - done, weight, keyColour);
  }
#endif
  // Finishes whatever the vector loops left, or the whole row when they were skipped or not
  // compiled in.
  BlendPixels(dst + done * 3, src + done * 3, pixels - done, weight, keyColour);
}
