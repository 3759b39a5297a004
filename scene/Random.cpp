/*
 * Wraps a 64-bit Mersenne Twister: Randomize seeds it by XOR-ing two clock readings, and Random
 * maps each draw onto 0 to range-1.
 */
#include "scene/Random.h"

#include <chrono>

namespace scene {

void TRandom::Randomize() {
  RandSeed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
           uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void TRandom::RandSeed(uint64_t seed) { Generator.seed(seed); }

int32_t TRandom::Random(int32_t range) {
  if (range <= 0) return 0;
  // For example, Random(5000) gives 0 to 4999.
  return std::uniform_int_distribution<int32_t>(0, range - 1)(Generator);
}

}  // namespace scene
