#include "platform/qt/QtDisplay.h"

#include <QApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Exception.h"

namespace platform {
namespace {

// A refused connection is tried this often, a pause apart: about a second in all.
constexpr int kTries = 8;
constexpr auto kPause = std::chrono::milliseconds(140);

QtMessageHandler PreviousHandler = nullptr;
bool Connecting = false;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Savers are started with a reduced environment; Qt's complaint about a missing runtime
  // folder would be the only thing the saver ever prints.
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  // A refused try is tried again; only the last failure is reported, in one line.
  if (Connecting && context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.qpa."))) {
    return;
  }
  if (PreviousHandler) {
    PreviousHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

// One try of Qt's own connection; null when it is refused. Qt ends the process when its
// platform cannot start, so it is offered a fallback platform after xcb that always starts:
// landing there is how a refused connection shows without ending anything.
std::unique_ptr<QApplication> StartQt() {
  static char name[] = "lumenmere";
  static char platformSwitch[] = "-platform";
  static char platforms[] = "xcb;offscreen";
  // Qt takes its switches out of the arguments and keeps referring to them: static, and
  // laid out afresh for each try.
  static char* argv[4];
  static int argc;
  argv[0] = name;
  argv[1] = platformSwitch;
  argv[2] = platforms;
  argv[3] = nullptr;
  argc = 3;
  Connecting = true;
  auto app = std::make_unique<QApplication>(argc, argv);
  Connecting = false;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) app.reset();
  return app;
}

}  // namespace

std::unique_ptr<QApplication> OpenDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) throw Exception("No X display (DISPLAY is not set)");
  static const bool filtering = [] {
    PreviousHandler = qInstallMessageHandler(FilterMessages);
    // A refused connection may be closed under the client's first write: that write must
    // fail and the connection be tried again, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)filtering;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPause);
    // An X server resets itself when its last client leaves and refuses connections while it
    // does: a connection of our own, held until Qt has made its one, keeps it from resetting.
    xcb_connection_t* hold = xcb_connect(display, nullptr);
    const bool refused = xcb_connection_has_error(hold) != 0;
    std::unique_ptr<QApplication> app = refused ? nullptr : StartQt();
    xcb_disconnect(hold);
    if (app) return app;
  }
  throw Exception(Format("Cannot open the X display \"%s\"", display));
}

}  // namespace platform
