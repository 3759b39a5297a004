#pragma once
#include <cstdint>

#include "platform/Geometry.h"

// Where a picture of the given size lands in a preview area of the given size: stretched to
// the area, or scaled with its aspect ratio kept; optionally centred.
TRect PictureDestRect(int32_t pictureWidth, int32_t pictureHeight, int32_t areaWidth,
                      int32_t areaHeight, bool proportional, bool center);
