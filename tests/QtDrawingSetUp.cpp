// Linked into a test or benchmark that draws: installs Qt's canvas and metafile decoders
// before its main runs, as the program's main does.
#include "platform/qt/QtDrawing.h"

namespace {

const bool Installed = (platform::InstallQtDrawing(), true);

}  // namespace
