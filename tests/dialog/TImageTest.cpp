/*
 * Checks TImage in two ways. The static DestRect placement rule is run against a table of picture
 * and area sizes. A live widget loads picture files and draws them through Rendered and on screen,
 * and it keeps or drops its picture on a failed load and on Clear. The render tests get the
 * application and a temporary folder from DialogFilesTest.
 */
#include "dialog/TImage.h"

#include <gtest/gtest.h>

#include "tests/dialog/DialogTestSupport.h"

namespace {

// One placement case. Expected reads as left, top, right and bottom, so a picture 70 pixels high
// placed at top 15 ends at 85.
struct DestRow {
  const char* Case;
  int PictureW, PictureH, AreaW, AreaH;
  bool Proportional, Center;
  TRect Expected;
};

// Worked case: 3x2 into 100x101 is wider than tall, so the width takes the area. The picture
// becomes 100 wide and 100*2/3, truncated to 66, high. Its top is (101-66)/2, halved down to 17,
// and its bottom is 17+66 = 83.
TEST(TImageTest, DestRectPlacesThePicture) {
  const std::vector<DestRow> rows = {
      {"stretched fills the area", 10, 20, 141, 100, false, true, {0, 0, 141, 100}},
      {"wide: width takes the area", 200, 100, 141, 100, true, true, {0, 15, 141, 85}},
      {"wide but too tall: height takes it", 150, 100, 141, 80, true, true,
       {10, 0, 130, 80}},
      {"tall: height takes the area", 50, 100, 141, 100, true, true, {45, 0, 95, 100}},
      {"tall but too wide: width takes it", 80, 100, 60, 100, true, true, {0, 12, 60, 87}},
      {"square counts as tall", 30, 30, 141, 100, true, true, {20, 0, 120, 100}},
      {"truncated side and halved offset", 3, 2, 100, 101, true, true, {0, 17, 100, 83}},
      {"small picture is enlarged", 4, 2, 20, 20, true, true, {0, 5, 20, 15}},
      {"not centred stays at the corner", 200, 100, 141, 100, true, false, {0, 0, 141, 70}},
      {"empty picture stretched", 0, 0, 40, 30, true, true, {0, 0, 40, 30}},
  };
  for (const DestRow& row : rows) {
    SCOPED_TRACE(row.Case);
    EXPECT_EQ(TImage::DestRect(row.PictureW, row.PictureH, row.AreaW, row.AreaH, row.Proportional,
                               row.Center),
              row.Expected);
  }
}

class TImageRenderTest : public DialogFilesTest {};

TEST_F(TImageRenderTest, DrawsThePictureIntoItsPlace) {
  // Left half red, right half blue.
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
  const QString path = Dir.filePath("halves.png");
  ASSERT_TRUE(picture.save(path));

  TImage image;
  image.resize(60, 60);
  image.setCenter(true);
  image.LoadFromFile(path);
  EXPECT_EQ(image.Picture().Width(), 20);

  // Stretched, the picture covers the whole 60x60 widget, so the left edge shows the red half and
  // the right edge the blue half.
  image.setProportional(false);
  QImage drawn = image.Rendered();
  ASSERT_EQ(drawn.size(), QSize(60, 60));
  EXPECT_EQ(drawn.pixel(5, 30) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(drawn.pixel(55, 30) & 0xFFFFFF, 0x0000FFu);

  // Proportional: 20x10 into 60x60 is 60 wide and 30 high, centred at top (60-30)/2 = 15. Rendered
  // has the size of that rectangle, not of the widget.
  image.setProportional(true);
  EXPECT_EQ(image.DestRect(), (TRect{0, 15, 60, 45}));
  drawn = image.Rendered();
  ASSERT_EQ(drawn.size(), QSize(60, 30));
  EXPECT_EQ(drawn.pixel(5, 15) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(drawn.pixel(55, 15) & 0xFFFFFF, 0x0000FFu);

  // On screen the picture sits in the middle band and nothing is drawn above it.
  image.setAutoFillBackground(true);
  // A green window colour makes the unpainted bands above and below the picture visible in the
  // grab.
  QPalette palette = image.palette();
  palette.setColor(QPalette::Window, QColor(0, 255, 0));
  image.setPalette(palette);
  const QImage shown = image.grab().toImage();
  EXPECT_EQ(shown.pixel(30, 5) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(shown.pixel(5, 30) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(30, 55) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(TImageRenderTest, AFailedLoadKeepsThePictureAndClearEmptiesIt) {
  TImage image;
  image.resize(30, 30);
  image.LoadFromFile(WritePicture(Dir, "a.png", 7, 5));
  // b.gif was never written, so loading it throws, and the picture from a.png must still be there.
  EXPECT_THROW(image.LoadFromFile(Dir.filePath("b.gif")), std::exception);
  EXPECT_EQ(image.Picture().Width(), 7);
  EXPECT_FALSE(image.Rendered().isNull());
  image.Clear();
  EXPECT_EQ(image.Picture().Graphic(), nullptr);
  EXPECT_TRUE(image.Rendered().isNull());
}

}  // namespace
