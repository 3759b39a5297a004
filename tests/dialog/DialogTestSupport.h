#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// The widget application every dialog test runs in: offscreen, unless the caller chose a
// platform.
inline QApplication& TestApplication() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "lumenmere-dialog-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A test in the dialog's application with a folder of its own for picture files.
class DialogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    ASSERT_TRUE(Temp.isValid());
  }
  QTemporaryDir Temp;
  QDir Dir{Temp.path()};
};

// Writes a one-colour PNG picture and returns its full path.
inline QString WritePicture(const QDir& dir, const QString& name, int width, int height,
                            QColor colour = Qt::red) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path;
}

// Readable test failure output for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
