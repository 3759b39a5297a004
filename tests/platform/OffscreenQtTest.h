#pragma once
#include <gtest/gtest.h>

#include <QApplication>

// A test suite that needs a Qt application on the offscreen platform (no display), made once
// for the suite.
class OffscreenQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "lumenmere-test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete App;
    App = nullptr;
  }
  static inline QApplication* App = nullptr;
};
