/*
 * Windows drawing setup: forwards InstallToolDrawing to the GDI layer.
 */
#include "platform/win32/GdiDrawing.h"
#include "tools/ToolCommand.h"

void InstallToolDrawing() { platform::InstallGdiDrawing(); }
