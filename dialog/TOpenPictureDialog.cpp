#include "dialog/TOpenPictureDialog.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "dialog/TImage.h"

QString TOpenPictureDialog::NameFilter(const TFilterEntry& entry) {
  // Qt takes the patterns from the last parenthesis and, with the details hidden, shows
  // the rest: the exact label.
  return QString::fromStdString(entry.Label) + " (" +
         QString::fromStdString(entry.Pattern).split(';', Qt::SkipEmptyParts).join(' ') + ")";
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
  // The preview pane lives inside Qt's own dialog, so the platform's chooser is not used.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::HideNameFilterDetails, true);
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setSizeGripEnabled(true);

  auto* pane = new QFrame(this);
  pane->setObjectName("PreviewPane");
  pane->setFrameShape(QFrame::StyledPanel);
  pane->setFrameShadow(QFrame::Sunken);
  auto* paneLayout = new QVBoxLayout(pane);
  PreviewImage = new TImage(pane);
  PreviewImage->setObjectName("PreviewImage");
  PreviewImage->setCenter(true);
  PreviewImage->setProportional(true);
  PreviewImage->setMinimumSize(160, 160);
  PreviewSize = new QLabel(pane);
  PreviewSize->setAlignment(Qt::AlignCenter);
  paneLayout->addWidget(PreviewImage, 1);
  paneLayout->addWidget(PreviewSize);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount() - 1, 1);
  }
  connect(this, &QFileDialog::currentChanged, this, &TOpenPictureDialog::ShowPreview);
}

void TOpenPictureDialog::SetFilter(const std::vector<TFilterEntry>& entries) {
  Entries = entries;
  QStringList filters;
  for (const TFilterEntry& entry : entries) filters << NameFilter(entry);
  setNameFilters(filters);
}

void TOpenPictureDialog::ShowPreview(const QString& path) {
  PreviewSize->clear();
  const QFileInfo info(path);
  if (!info.isFile()) {
    PreviewImage->Clear();
    return;
  }
  try {
    PreviewImage->LoadFromFile(path);
    PreviewSize->setText(QString("%1 x %2").arg(PreviewImage->Picture().Width())
                             .arg(PreviewImage->Picture().Height()));
  } catch (const std::exception&) {
    // The pane only helps choosing: a file it cannot show is simply not shown.
    PreviewImage->Clear();
  }
}
