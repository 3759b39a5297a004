/*
 * Registers GDI's canvas factory and a GDI metafile decoder with the platform's drawing hooks.
 */
#include "platform/win32/GdiDrawing.h"

#include <memory>

#include "platform/win32/GdiCanvas.h"
#include "platform/win32/GdiMetafileDecoder.h"

namespace platform {

void InstallGdiDrawing() {
  InstallCanvasFactory(MakeGdiCanvas);
  InstallMetafileDecoder(std::make_unique<GdiMetafileDecoder>());
}

}  // namespace platform
