#pragma once
#include <cstdint>
#include <random>

namespace scene {

// The random numbers of one scene: seeded from the clock when the scene is made, drawn for its
// random choices (the next picture in random order, the bird calls). Unseeded it repeats the
// same sequence in every run.
class TRandom {
 public:
  // Seeds the generator from the clock.
  void Randomize();
  // Seeds it with a fixed value (tests and tools that must repeat a run).
  void RandSeed(uint64_t seed);
  // A uniformly distributed integer 0 <= r < range; 0 when range <= 0.
  int32_t Random(int32_t range);

 private:
  std::mt19937_64 Generator;
};

}  // namespace scene
