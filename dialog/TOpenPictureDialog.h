#pragma once
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <vector>

#include "dialog/PictureFilter.h"

class TImage;
class QLabel;

// The picture-open dialog: several files at once, full paths, and a preview pane that
// shows the file under the cursor.
class TOpenPictureDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit TOpenPictureDialog(QWidget* parent = nullptr);

  void SetFilter(const std::vector<TFilterEntry>& entries);
  const std::vector<TFilterEntry>& Filter() const { return Entries; }
  // The preview pane's picture view (empty when the current file is no readable picture).
  TImage* Preview() const { return PreviewImage; }
  // Shows the picture of path in the preview pane, or nothing when it cannot be read.
  void ShowPreview(const QString& path);

  // The name filter Qt matches with: the entry's label as shown, and its patterns as
  // Qt reads them (the label itself joins them with semicolons, which Qt would not split).
  static QString NameFilter(const TFilterEntry& entry);

 private:
  std::vector<TFilterEntry> Entries;
  TImage* PreviewImage = nullptr;
  QLabel* PreviewSize = nullptr;
};
