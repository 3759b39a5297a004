#pragma once
#include <memory>

class QApplication;

namespace platform {

// Connects Qt to the X display named by DISPLAY, on Qt's xcb platform whatever the session
// prefers. A refused connection is tried again a few times over about a second; when the
// display still refuses, raises an Exception (Qt itself would end the process).
std::unique_ptr<QApplication> OpenDisplay();

}  // namespace platform
