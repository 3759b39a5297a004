#include "scene/Random.h"

#include <chrono>
#include <random>

namespace scene {
namespace {

std::mt19937_64& Generator() {
  static std::mt19937_64 generator;  // default seed until Randomize, like an unseeded run
  return generator;
}

}  // namespace

void Randomize() {
  RandSeed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^
           uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void RandSeed(uint64_t seed) { Generator().seed(seed); }

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  return std::uniform_int_distribution<int32_t>(0, range - 1)(Generator());
}

}  // namespace scene
