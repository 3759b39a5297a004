/*
 * Qt drawing setup: forwards InstallToolDrawing to the Qt layer.
 */
#include "platform/qt/QtDrawing.h"
#include "tools/ToolCommand.h"

void InstallToolDrawing() { platform::InstallQtDrawing(); }
