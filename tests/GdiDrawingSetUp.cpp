// Linked into a test or benchmark that draws on Windows: installs GDI's canvas and metafile
// decoders before its main runs, as the program's main does.
#include "platform/win32/GdiDrawing.h"

namespace {

const bool Installed = (platform::InstallGdiDrawing(), true);

}  // namespace
