/*
 * Checks that TTrackBar's thumb length reaches the style. For both orientations, the handle
 * rectangle the style reports is as thick across the bar as the length that was set.
 */
#include "dialog/TTrackBar.h"

#include <gtest/gtest.h>

#include <QStyle>
#include <QStyleOptionSlider>

#include "tests/dialog/DialogTestSupport.h"

namespace {

// Builds the slider style option by hand from the bar's own state, so the style computes the
// handle rectangle it would paint.
QRect HandleRect(TTrackBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = option.sliderValue = bar.value();
  option.tickPosition = bar.tickPosition();
  option.tickInterval = bar.tickInterval();
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  return bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar);
}

TEST(TTrackBarTest, TheThumbIsAsLongAsAsked) {
  TestApplication();
  struct Row {
    Qt::Orientation Orientation;
    int Length;
  };
  for (const Row& row : std::vector<Row>{{Qt::Horizontal, 15}, {Qt::Horizontal, 21},
                                         {Qt::Vertical, 15}, {Qt::Vertical, 11}}) {
    SCOPED_TRACE(row.Length);
    TTrackBar bar;
    bar.setOrientation(row.Orientation);
    bar.setTickPosition(QSlider::TicksBelow);
    if (row.Orientation == Qt::Horizontal)
      bar.resize(153, 40);
    else
      bar.resize(40, 103);
    bar.setThumbLength(row.Length);
    EXPECT_EQ(bar.ThumbLength(), row.Length);
    const QRect handle = HandleRect(bar);
    // Across a horizontal bar is its height; across a vertical one, its width.
    EXPECT_EQ(row.Orientation == Qt::Horizontal ? handle.height() : handle.width(), row.Length);
  }
}

}  // namespace
