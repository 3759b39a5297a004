#pragma once
#include <cstdint>

// The process-wide random number generator that the scene seeds at its creation and that
// its random choices draw from (the next picture in random order, the bird calls).
namespace scene {

// Seeds the generator from the clock.
void Randomize();
// Seeds it with a fixed value (tests and tools that must repeat a run).
void RandSeed(uint64_t seed);
// A uniformly distributed integer 0 <= r < range; 0 when range <= 0.
int32_t Random(int32_t range);

}  // namespace scene
