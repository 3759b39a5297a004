#pragma once

namespace platform {

// Installs GDI's drawing layer: the canvas and the metafile decoders.
void InstallGdiDrawing();

}  // namespace platform
