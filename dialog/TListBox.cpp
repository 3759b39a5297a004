/*
 * Fixes the list's row height through an item delegate and drives its horizontal scroll bar from
 * an extent that the owner sets. setItemHeight swaps delegates; setHorizontalExtent stores the
 * width and reruns updateGeometries, which recomputes the bar after Qt's own layout.
 */
#include "dialog/TListBox.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

class FixedRowDelegate final : public QStyledItemDelegate {
 public:
  FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), Height(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A face taller than the rows were meant for gets whole lines rather than cut ones.
    size.setHeight(std::max(Height, option.fontMetrics.height()));
    return size;
  }

 private:
  int Height;
};

}  // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TListBox::setItemHeight(int height) {
  RowHeight = std::max(0, height);
  // The old delegate is deleted later, and only when this list owns it.
  QAbstractItemDelegate* old = itemDelegate();
  setItemDelegate(RowHeight > 0 ? new FixedRowDelegate(RowHeight, this)
                                : new QStyledItemDelegate(this));
  if (old != nullptr && old->parent() == this) old->deleteLater();
    scheduleDelayedItemsLayout();
}

void TListBox::setHorizontalExtent(int extent) {
  Extent = std::max(0, extent);
  updateGeometries();
}

int TListBox::ItemIndex() const {
  const QModelIndexList rows = selectionModel()->selectedIndexes();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TListBox::SetItemIndex(int row) {
  const QSignalBlocker blocker(this);
  // Rows out of range, -1 included, clear both the selection and the current item.
  if (row < 0 || row >= count()) {
    clearSelection();
    setCurrentItem(nullptr);
  } else {
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
}

void TListBox::updateGeometries() {
  // Qt's own pass sets the bar from the items first, so the range below must be set after it to
  // replace that.
  QListWidget::updateGeometries();
  const int page = viewport()->width();
  QScrollBar* bar = horizontalScrollBar();
  bar->setPageStep(page);
  bar->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
  // For example, an extent of 500 in a 300-pixel view scrolls 200 pixels; any extent no wider than
  // the view gives a range of 0.
  bar->setRange(0, std::max(0, Extent - page));
}
