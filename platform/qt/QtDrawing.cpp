/*
 * Registers Qt's canvas factory and a Qt metafile decoder with the platform drawing layer.
 */
#include "platform/qt/QtDrawing.h"

#include <memory>

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtMetafileDecoder.h"

namespace platform {

void InstallQtDrawing() {
  InstallCanvasFactory(MakeQtCanvas);
  InstallMetafileDecoder(std::make_unique<QtMetafileDecoder>());
}

}  // namespace platform
