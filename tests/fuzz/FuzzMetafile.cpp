// Windows and enhanced metafiles; one harness per format (LUMENMERE_FUZZ_EMF picks the
// enhanced one). Text is drawn too, so the application object exists, without a display.
#include <QGuiApplication>

#include "platform/Exception.h"
#include "platform/MetafileDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
#ifdef LUMENMERE_FUZZ_EMF
    platform::DecodeEmf(data, size);
#else
    platform::DecodeWmf(data, size);
#endif
  } catch (const Exception&) {
  }
  return 0;
}
