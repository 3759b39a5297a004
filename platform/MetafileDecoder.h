#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/PixelBuffer.h"

namespace platform {

// The metafile decoders are the drawing backend's: metafiles are records of drawing calls.
//
// Plays a metafile onto a white picture of the file's own frame size and returns it as
// opaque Bgrx32. The common records are drawn: lines, polygons and bezier curves, rectangles,
// rounded rectangles, ellipses, arcs, chords and pies, text, embedded bitmaps, pens, brushes
// (solid, hatched, bitmap patterns) and fonts, the mapping modes, the world transform (EMF),
// saved states and paths; records of no visible effect are skipped. Text needs the
// backend's fonts; where it has none running, text records are skipped. A file whose records
// would together cover more than 2e9 pixels raises "Metafile is too complex".
//
// Windows metafile: with the placeable header the frame is its bounding box at its stated
// units per inch, drawn at 96 pixels per inch; without it the first window extent, reduced
// to fit 4096 x 4096. Raises EPictureError "Metafile is invalid" for a damaged file.
//
// Enhanced metafile: the frame of its header at the resolution of its reference device.
// Raises EPictureError "Enhanced metafile is invalid" for a damaged file.
class MetafileDecoder {
 public:
  virtual ~MetafileDecoder() = default;
  virtual PixelBuffer DecodeWmf(const uint8_t* data, size_t size) const = 0;
  virtual PixelBuffer DecodeEmf(const uint8_t* data, size_t size) const = 0;
};

// Installed once at start-up, before any thread decodes; null removes it.
void InstallMetafileDecoder(std::unique_ptr<MetafileDecoder> decoder);
// Decoding with the installed decoder; raises when none is installed.
PixelBuffer DecodeWmf(const uint8_t* data, size_t size);
PixelBuffer DecodeEmf(const uint8_t* data, size_t size);

}  // namespace platform
