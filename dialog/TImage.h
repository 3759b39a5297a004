#pragma once
#include <QImage>
#include <QWidget>

#include "loader/TPicture.h"
#include "platform/Geometry.h"

// A picture view: shows a TPicture scaled to its client area (stretched or with its aspect
// ratio kept), optionally centred.
class TImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool center READ Center WRITE setCenter)
  Q_PROPERTY(bool proportional READ Proportional WRITE setProportional)

 public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() { return Pic; }
  const TPicture& Picture() const { return Pic; }
  // Loads a picture file through the picture-format list; raises and keeps the old picture.
  void LoadFromFile(const QString& path);
  void Clear();
  // Call after changing Picture() directly.
  void PictureChanged();

  bool Center() const { return Centered; }
  void setCenter(bool center);
  bool Proportional() const { return KeepAspect; }
  void setProportional(bool proportional);

  // Where a picture of the given size lands in an area of the given size.
  static TRect DestRect(int32_t pictureWidth, int32_t pictureHeight, int32_t areaWidth,
                        int32_t areaHeight, bool proportional, bool center);
  TRect DestRect() const;
  // The picture drawn at the size of DestRect() (null when there is nothing to show).
  QImage Rendered() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Invalidate();

  TPicture Pic;
  bool Centered = false;
  bool KeepAspect = false;
  mutable QImage Cache;
  mutable bool CacheValid = false;
};
