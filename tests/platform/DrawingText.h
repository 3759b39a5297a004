#pragma once
// Text needs the drawing layer's fonts. Qt's drawing layer has them only while a
// QGuiApplication runs (made here once, on the offscreen platform: no display is needed);
// GDI's are always there.
#ifndef _WIN32
#include <QGuiApplication>
#endif

inline void StartTextDrawing() {
#ifndef _WIN32
  static int argc = 1;
  static char name[] = "lumenmere-test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
#endif
}
