#pragma once
#include <QSlider>

// A track bar: a slider whose thumb length (its size across the track) is a property.
class TTrackBar : public QSlider {
  Q_OBJECT
  Q_PROPERTY(int thumbLength READ ThumbLength WRITE setThumbLength)

 public:
  explicit TTrackBar(QWidget* parent = nullptr);

  int ThumbLength() const { return Thumb; }
  void setThumbLength(int length);

 private:
  int Thumb = 0;  // 0: the style's own size
};
