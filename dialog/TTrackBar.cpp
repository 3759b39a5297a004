#include "dialog/TTrackBar.h"

#include <QApplication>
#include <QProxyStyle>

namespace {

// The application's style, except that the thumb of its one track bar is as long as the bar
// asks. Styles do not always say which widget they measure for, so each bar has its own.
class TrackBarStyle final : public QProxyStyle {
 public:
  explicit TrackBarStyle(TTrackBar* bar) : QProxyStyle(QApplication::style()->name()), Bar(bar) {
    setParent(bar);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_SliderThickness && Bar->ThumbLength() > 0) return Bar->ThumbLength();
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  const TTrackBar* Bar;
};

}  // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(parent) {}

void TTrackBar::setThumbLength(int length) {
  Thumb = std::max(0, length);
  if (dynamic_cast<TrackBarStyle*>(style()) == nullptr) setStyle(new TrackBarStyle(this));
  updateGeometry();
  update();
}
