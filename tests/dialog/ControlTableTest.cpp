// The control table made at build time against the form's description as Qt reads it.
#include "dialog/ControlTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <string>
#include <vector>

namespace {

// One widget of the .ui as it was read; the test compares it field by field with the control table
// row at the same index.
struct UiWidget {
  std::string Name, Class, Parent, Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool HasGeometry = false;
  std::vector<std::pair<std::string, std::string>> Properties;  // the plain valued ones
};

// Every widget of the .ui in document order, with its geometry, caption and simple properties.
std::vector<UiWidget> ReadUi(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QXmlStreamReader xml(&file);
  std::vector<UiWidget> widgets;
  std::vector<int> open;  // indices of the enclosing widgets; -1 for a layout
  QString property;
  while (!xml.atEnd()) {
    xml.readNext();
    const QStringView tag = xml.name();
    if (xml.isStartElement()) {
      if (tag == u"widget") {
        UiWidget widget;
        widget.Name = xml.attributes().value("name").toString().toStdString();
        widget.Class = xml.attributes().value("class").toString().toStdString();
        // Later enclosing widgets overwrite earlier ones, so Parent ends as the innermost
        // enclosing widget. Layout entries are skipped, so a widget inside a layout gets the
        // widget that holds the layout.
        for (int index : open)
          if (index >= 0) widget.Parent = widgets[index].Name;
        open.push_back(static_cast<int>(widgets.size()));
        widgets.push_back(widget);
      } else if (tag == u"layout") {
        open.push_back(-1);
      } else if (tag == u"property" || tag == u"attribute") {
        // A property of a layout gets no name, so its values are not credited to the widget around
        // it.
        property = open.back() < 0 ? QString() : xml.attributes().value("name").toString();
      } else if (!property.isEmpty() && open.back() >= 0) {
        UiWidget& widget = widgets[open.back()];
        // The rect only marks that geometry exists; its x, y, width and height children arrive as
        // later start elements while the property is still geometry.
        if (property == "geometry" && tag == u"rect") {
          widget.HasGeometry = true;
        } else if (property == "geometry") {
          // readElementText reads up to the element's end tag. That end is never seen by the loop,
          // which is fine because only widget, layout, property and attribute ends matter there.
          const int value = xml.readElementText().toInt();
          if (tag == u"x") widget.Left = value;
          if (tag == u"y") widget.Top = value;
          if (tag == u"width") widget.Width = value;
          if (tag == u"height") widget.Height = value;
        } else if (tag == u"string" || tag == u"number" || tag == u"bool" || tag == u"enum") {
          const std::string text = xml.readElementText().toStdString();
          // The caption can come from text, title or windowTitle; every other simple value is kept
          // in reading order.
          if (property == "text" || property == "title" || property == "windowTitle")
            widget.Caption = text;
          else
            widget.Properties.emplace_back(property.toStdString(), text);
        }
      }
    } else if (xml.isEndElement()) {
      if (tag == u"widget" || tag == u"layout") open.pop_back();
      // Clearing the name at the property's end keeps later elements of the widget from being read
      // as its values.
      if (tag == u"property" || tag == u"attribute") property.clear();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return widgets;
}

TEST(ControlTableTest, HasEveryControlOfTheDescriptionAsDescribed) {
  const std::vector<UiWidget> ui =
      ReadUi(QString(LUMENMERE_SOURCE_DIR) + "/dialog/UMerrowpara.ui");
  // The lower bound stops an empty or badly read file from passing by matching an empty table.
  ASSERT_GT(ui.size(), 30u);
  // The table must follow document order, with row i describing widget i.
  ASSERT_EQ(MerrowParaControls.size(), ui.size());
  for (size_t i = 0; i < ui.size(); ++i) {
    const UiWidget& expected = ui[i];
    const TControlDescription& row = MerrowParaControls[i];
    SCOPED_TRACE(expected.Name);
    EXPECT_EQ(row.Name, expected.Name);
    EXPECT_EQ(row.Class, expected.Class);
    EXPECT_EQ(row.Parent, expected.Parent);
    EXPECT_EQ(row.HasGeometry, expected.HasGeometry);
    EXPECT_EQ(row.Left, expected.Left);
    EXPECT_EQ(row.Top, expected.Top);
    EXPECT_EQ(row.Width, expected.Width);
    EXPECT_EQ(row.Height, expected.Height);
    EXPECT_EQ(row.Caption, expected.Caption);
    // Asserting the count first keeps the index loop below within both vectors.
    ASSERT_EQ(row.Properties.size(), expected.Properties.size());
    for (size_t p = 0; p < expected.Properties.size(); ++p) {
      EXPECT_EQ(row.Properties[p].Name, expected.Properties[p].first);
      EXPECT_EQ(row.Properties[p].Value, expected.Properties[p].second);
    }
  }
}

TEST(ControlTableTest, FindsControlsAndTheirProperties) {
  const TControlDescription* bar = FindControl(MerrowParaControls, "tbWaveStartY");
  ASSERT_NE(bar, nullptr);
  // Values are kept as the text the .ui holds, so a number is compared as a string, and an unknown
  // name gives null.
  EXPECT_STREQ(bar->Property("maximum"), "100");
  EXPECT_STREQ(bar->Property("orientation"), "Qt::Vertical");
  EXPECT_EQ(bar->Property("no such property"), nullptr);
  EXPECT_EQ(FindControl(MerrowParaControls, "no such control"), nullptr);
  // Texts come out as written, both blanks of the caption kept.
  EXPECT_STREQ(FindControl(MerrowParaControls, "TFMerrowPara")->Caption, "Settings  Ver2.02");
}

}  // namespace
