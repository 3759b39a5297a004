/*
 * Checks how the picture chooser's filter is built and used. PictureFilter turns PictureFormats
 * into one entry per format, last format first, behind an all-formats entry. NameFilter turns an
 * entry into the text Qt's file dialog reads, and a shown chooser then lists only matching files.
 * The preview tests check that ShowPreview loads readable pictures and clears itself for anything
 * else.
 */
#include "dialog/TOpenPictureDialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QTest>

#include "dialog/TImage.h"
#include "tests/dialog/DialogTestSupport.h"

namespace {

TEST(TOpenPictureDialogTest, FilterEntriesComeFromTheFormatListNewestFirst) {
  const std::vector<TFilterEntry> entries = PictureFilter();
  const std::vector<TPictureFormat>& formats = PictureFormats();
  ASSERT_EQ(entries.size(), formats.size() + 1);
  QStringList all;
  for (size_t i = 0; i < formats.size(); ++i) {
    // Entry i+1 belongs to the format i places from the end of the list, so the last format comes
    // right after the all-formats entry.
    const TPictureFormat& format = formats[formats.size() - 1 - i];
    const QString pattern = "*." + QString::fromStdString(format.Extension);
    all << pattern;
    EXPECT_EQ(QString::fromStdString(entries[i + 1].Pattern), pattern);
    EXPECT_EQ(QString::fromStdString(entries[i + 1].Label),
              QString::fromStdString(format.Description) + " (" + pattern + ")");
  }
  // The all-formats entry joins the patterns with semicolons in that same reversed order.
  EXPECT_EQ(QString::fromStdString(entries[0].Pattern), all.join(';'));
  EXPECT_EQ(QString::fromStdString(entries[0].Label), "All (" + all.join(';') + ")");
}

TEST(TOpenPictureDialogTest, QtReadsThePatternsAndShowsTheLabel) {
  const TFilterEntry entry{"All (*.jpg;*.png)", "*.jpg;*.png"};
  // The label is kept whole, and the patterns follow in parentheses with spaces instead of
  // semicolons, the separator Qt reads.
  EXPECT_EQ(TOpenPictureDialog::NameFilter(entry), "All (*.jpg;*.png) (*.jpg *.png)");
}

class TOpenPictureDialogFilesTest : public DialogFilesTest {};

// The names the chooser's file view lists. The view reads folders on a thread of its own, so
// this gives it a while to come to the expected list before answering what it shows.
QStringList Listed(TOpenPictureDialog& dialog, const QStringList& expected) {
  auto* view = dialog.findChild<QAbstractItemView*>("listView");
  if (view == nullptr) return {"<no list view>"};
  QStringList names;
  // Up to 200 tries 25 ms apart, about five seconds. On a mismatch the last list seen is returned,
  // so the failed check shows it.
  for (int attempt = 0; attempt < 200; ++attempt) {
    names.clear();
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
      names << model->index(row, 0, root).data().toString();
    names.sort();
    if (names == expected) break;
    QTest::qWait(25);
  }
  return names;
}

TEST_F(TOpenPictureDialogFilesTest, ListsPicturesWhateverTheCaseOfTheirExtension) {
  // The upper-case extension still matches its lower-case pattern, while the text file matches
  // none.
  WritePicture(Dir, "LAKE.JPG", 2, 2);
  WritePicture(Dir, "shore.png", 2, 2);
  WritePicture(Dir, "notes.txt", 2, 2);
  TOpenPictureDialog dialog;
  dialog.SetFilter(PictureFilter());
  dialog.setDirectory(Dir.path());
  dialog.show();
  const QStringList pictures = {"LAKE.JPG", "shore.png"};
  EXPECT_EQ(Listed(dialog, pictures), pictures);
  dialog.selectNameFilter(TOpenPictureDialog::NameFilter(PictureFilter()[3]));  // png
  EXPECT_EQ(Listed(dialog, {"shore.png"}), QStringList{"shore.png"});
}

TEST_F(TOpenPictureDialogFilesTest, PreviewShowsReadablePicturesOnly) {
  TOpenPictureDialog dialog;
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  dialog.ShowPreview(WritePicture(Dir, "a.png", 12, 9));
  EXPECT_EQ(dialog.Preview()->Picture().Width(), 12);
  EXPECT_TRUE(dialog.Preview()->isVisibleTo(&dialog));
  dialog.ShowPreview(Dir.filePath("missing.png"));
  EXPECT_EQ(dialog.Preview()->Picture().Graphic(), nullptr);
  dialog.ShowPreview(WritePicture(Dir, "b.png", 3, 4));
  // After the readable b.png, a folder path must clear the preview again, so the null graphic
  // shows the clearing and not a leftover state.
  dialog.ShowPreview(Dir.path());  // a folder
  EXPECT_EQ(dialog.Preview()->Picture().Graphic(), nullptr);
}

}  // namespace
