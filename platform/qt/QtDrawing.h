#pragma once

namespace platform {

// Installs Qt's drawing layer: the canvas and the metafile decoders. No display is opened
// (text needs a running QGuiApplication when it is drawn).
void InstallQtDrawing();

}  // namespace platform
