#pragma once
#include <QListWidget>

// A list box: rows of a fixed height (or a line of its font, when that is taller), and a
// horizontal scroll range that is set by its owner (the horizontal extent, in pixels) rather than worked out from the items. With an
// extent no wider than the view there is nothing to scroll.
class TListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int itemHeight READ ItemHeight WRITE setItemHeight)
  Q_PROPERTY(int horizontalExtent READ HorizontalExtent WRITE setHorizontalExtent)

 public:
  explicit TListBox(QWidget* parent = nullptr);

  int ItemHeight() const { return RowHeight; }
  void setItemHeight(int height);
  int HorizontalExtent() const { return Extent; }
  void setHorizontalExtent(int extent);

  // The selected row, or -1.
  int ItemIndex() const;
  // Selects the row (or nothing for -1) without raising the selection signals.
  void SetItemIndex(int row);

 protected:
  void updateGeometries() override;

 private:
  int RowHeight = 0;  // 0: the style's own height
  int Extent = 0;
};
