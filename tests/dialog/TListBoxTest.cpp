#include "dialog/TListBox.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>

#include "tests/dialog/DialogTestSupport.h"

namespace {

// Makes the application before the fixture's widgets.
struct WithApplication {
  WithApplication() { TestApplication(); }
};

class TListBoxTest : public ::testing::Test, private WithApplication {
 protected:
  void SetUp() override {
    List.resize(200, 100);
    List.show();
  }
  TListBox List;
};

TEST_F(TListBoxTest, RowsHaveTheItemHeightUnlessTheFontIsTaller) {
  QFont font = List.font();
  font.setPixelSize(8);
  List.setFont(font);
  List.setItemHeight(12);
  List.addItems({"one", "two", "three"});
  List.doItemsLayout();
  EXPECT_EQ(List.visualItemRect(List.item(0)).height(), 12);
  EXPECT_EQ(List.visualItemRect(List.item(2)).top(), 24);
  List.setItemHeight(20);
  List.doItemsLayout();
  EXPECT_EQ(List.visualItemRect(List.item(1)).top(), 20);
  // A face taller than the rows: whole lines.
  font.setPixelSize(30);
  List.setFont(font);
  List.doItemsLayout();
  const int line = QFontMetrics(font).height();
  ASSERT_GT(line, 20);
  EXPECT_EQ(List.visualItemRect(List.item(1)).top(), line);
}

TEST_F(TListBoxTest, TheExtentAloneSetsTheHorizontalRange) {
  // A text far wider than the view: without an extent there is still nothing to scroll.
  List.addItem(QString("x").repeated(200));
  List.doItemsLayout();
  QScrollBar* bar = List.horizontalScrollBar();
  EXPECT_EQ(bar->maximum(), 0);
  List.setHorizontalExtent(500);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 500 - List.viewport()->width());
  EXPECT_EQ(bar->pageStep(), List.viewport()->width());
  // It stays when the items change and the view lays itself out again.
  List.addItem("short");
  List.doItemsLayout();
  EXPECT_EQ(bar->maximum(), 500 - List.viewport()->width());
  List.setHorizontalExtent(50);
  EXPECT_EQ(bar->maximum(), 0);
}

TEST_F(TListBoxTest, ItemIndexFollowsTheSelectionNotTheCursor) {
  List.addItems({"a", "b", "c"});
  EXPECT_EQ(List.ItemIndex(), -1);
  List.setCurrentRow(1, QItemSelectionModel::NoUpdate);
  EXPECT_EQ(List.ItemIndex(), -1);
  QSignalSpy spy(&List, &QListWidget::itemSelectionChanged);
  List.SetItemIndex(2);
  EXPECT_EQ(List.ItemIndex(), 2);
  List.SetItemIndex(-1);
  EXPECT_EQ(List.ItemIndex(), -1);
  EXPECT_TRUE(List.selectedItems().isEmpty());
  EXPECT_EQ(spy.count(), 0);  // chosen by the program: no click event
  List.setCurrentRow(0);
  EXPECT_EQ(List.ItemIndex(), 0);
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
