#pragma once
#include <cstdint>
#include <vector>

// The background picture kept inside the program: a baseline JPEG of 550 x 298 pixels with
// three colour components, painted by tools/make_background.cpp when the program is built.
const std::vector<uint8_t>& StoredBackgroundJpeg();
