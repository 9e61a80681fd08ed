// Parameter list and tree, numeric label, colour picker and colour legend bars.
#include "ColSel.h"
#include "ColorLegendBar.h"
#include "NumLab.h"
#include "ParamList.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

using namespace ox::chart;

TEST(ParamList, MarkupIsSplitAndWrittenBack) {
  const QString markup = QStringLiteral(
      "Точка цвят <A href=\"ldcolor 1\" class=\"MENU\" props=\"Черен|Червен|Син\">Червен</A> (серия)");
  const TParamLine line = TParamList::ParseLine(markup);
  EXPECT_EQ(line.label, QStringLiteral("Точка цвят "));
  EXPECT_EQ(line.key, QStringLiteral("ldcolor 1"));
  EXPECT_EQ(line.cls, TParamClass::Menu);
  EXPECT_EQ(line.choices, (QStringList{QStringLiteral("Черен"), QStringLiteral("Червен"), QStringLiteral("Син")}));
  EXPECT_EQ(line.value, QStringLiteral("Червен"));
  EXPECT_EQ(line.trailing, QStringLiteral(" (серия)"));
  EXPECT_EQ(TParamList::LineMarkup(line), markup);

  struct Case {
    const char *markup;
    TParamClass cls;
    const char *key, *value;
    int choices;
  } cases[] = {
      {"Видимост <a href='visinterpol 2' class='toggle' props='видима|скрита'>скрита</a>", TParamClass::Toggle, "visinterpol 2", "скрита", 2},
      {"Дебелина <A href=\"lwidth 1\" class=\"EDIT\">2</A>", TParamClass::Edit, "lwidth 1", "2", 0},
      {"Шрифт <A href=\"labelfont\">изберете</A>", TParamClass::Action, "labelfont", "изберете", 0},
      {"Автоматични настройки", TParamClass::Action, "", "", 0},
  };
  for (const Case &c : cases) {
    const TParamLine l = TParamList::ParseLine(QString::fromUtf8(c.markup));
    EXPECT_EQ(l.cls, c.cls) << c.markup;
    EXPECT_EQ(l.key, QString::fromUtf8(c.key)) << c.markup;
    EXPECT_EQ(l.value, QString::fromUtf8(c.value)) << c.markup;
    EXPECT_EQ(l.choices.size(), c.choices) << c.markup;
  }
}

TEST(ParamList, ToggleMenuEditAndRestore) {
  TParamList list;
  list.AddLine(QStringLiteral("Точка <A href=\"ldvis 1\" class=\"TOGGLE\" props=\"видима|скрита\">видима</A>"));
  list.AddLine(QStringLiteral("Стил <A href=\"lstyle 1\" class=\"MENU\" props=\"плътна|пунктирана\">плътна</A>"));
  list.AddLine(QStringLiteral("Алфа <A href=\"calpha 1\" class=\"EDIT\">0.05</A>"));
  list.AddLine(QStringLiteral("Шрифт <A href=\"axisxfont\">изберете</A>"));
  std::vector<std::string> events;
  list.OnParamClick = [&](int, const QString &key) { events.push_back("click " + key.toStdString()); };
  list.OnParamChanged = [&](int, const QString &key, const QString &oldValue, const QString &newValue) {
    events.push_back(key.toStdString() + ": " + oldValue.toStdString() + " -> " + newValue.toStdString());
    // A handler that refuses a level outside (0, 1) puts the old value back.
    if (key.startsWith(QStringLiteral("calpha"))) {
      const double v = StrToFloatAny(newValue.toStdString());
      if (IsMissing(v) || v <= 0 || v >= 1) list.RestoreOldValue(key);
    }
  };
  EXPECT_TRUE(list.Click(QStringLiteral("ldvis 1")));
  EXPECT_EQ(list.Parameter(QStringLiteral("ldvis 1")), QStringLiteral("скрита"));
  list.Click(QStringLiteral("ldvis 1"));  // after the last choice comes the first
  EXPECT_EQ(list.Parameter(QStringLiteral("ldvis 1")), QStringLiteral("видима"));
  EXPECT_FALSE(list.Choose(QStringLiteral("lstyle 1"), QStringLiteral("на точки")));  // not offered
  EXPECT_TRUE(list.Choose(QStringLiteral("lstyle 1"), QStringLiteral("пунктирана")));
  EXPECT_TRUE(list.Choose(QStringLiteral("lstyle 1"), QStringLiteral("пунктирана")));  // no change, no event
  list.Edit(QStringLiteral("calpha 1"), QStringLiteral("0,1"));
  EXPECT_EQ(list.Parameter(QStringLiteral("calpha 1")), QStringLiteral("0,1"));
  list.Edit(QStringLiteral("calpha 1"), QStringLiteral("abc"));
  EXPECT_EQ(list.Parameter(QStringLiteral("calpha 1")), QStringLiteral("0,1"));
  list.Click(QStringLiteral("axisxfont"));
  EXPECT_EQ(list.Parameter(QStringLiteral("axisxfont")), QStringLiteral("изберете"));
  EXPECT_FALSE(list.Click(QStringLiteral("nosuchkey")));
  EXPECT_FALSE(list.SetParameter(QStringLiteral("nosuchkey"), QStringLiteral("1")));
  EXPECT_EQ(list.Parameter(QStringLiteral("nosuchkey")), QString());
  const std::vector<std::string> expected = {
      "click ldvis 1", "ldvis 1: видима -> скрита", "click ldvis 1", "ldvis 1: скрита -> видима",
      "lstyle 1: плътна -> пунктирана", "calpha 1: 0.05 -> 0,1", "calpha 1: 0,1 -> abc", "click axisxfont"};
  EXPECT_EQ(events, expected);

  // A query may change or refuse a typed value.
  list.OnParamQuery = [](int, const QString &, QString &value) {
    if (value.isEmpty()) return false;
    value = value.trimmed();
    return true;
  };
  EXPECT_FALSE(list.Edit(QStringLiteral("calpha 1"), QString()));
  EXPECT_TRUE(list.Edit(QStringLiteral("calpha 1"), QStringLiteral(" 0.2 ")));
  EXPECT_EQ(list.Parameter(QStringLiteral("calpha 1")), QStringLiteral("0.2"));
}

namespace {
class AnsweringBox : public TParamListBox {
public:
  using TParamListBox::TParamListBox;
  QString answer;
  int asked = 0;

protected:
  bool AskChoice(const TParamLine &, QString &value) override {
    ++asked;
    value = answer;
    return true;
  }
  bool AskText(const TParamLine &, QString &value) override {
    ++asked;
    value = answer;
    return true;
  }
};
} // namespace

TEST(ParamListView, ClicksOnValuesActByClassAndTreesNest) {
  AnsweringBox box(nullptr, true);
  TParamList &list = box.List();
  const int root = list.AddLine(QStringLiteral("Функция"));
  list.AddLine(QStringLiteral("Видимост <A href=\"lviscons0\" class=\"TOGGLE\" props=\"видим|скрит\">видим</A>"), root);
  list.AddLine(QStringLiteral("Цвят <A href=\"lcolorcons0\" class=\"MENU\" props=\"Черен|Син\">Черен</A>"), root);
  list.AddLine(QStringLiteral("Дебелина <A href=\"lwcons0\" class=\"EDIT\">1</A>"), root);
  ASSERT_EQ(box.topLevelItemCount(), 1);
  EXPECT_EQ(box.topLevelItem(0)->childCount(), 3);

  emit box.itemClicked(box.ItemOfLine(1), 1);
  EXPECT_EQ(list.Parameter(QStringLiteral("lviscons0")), QStringLiteral("скрит"));
  EXPECT_EQ(box.ItemOfLine(1)->text(1), QStringLiteral("скрит"));
  box.answer = QStringLiteral("Син");
  emit box.itemClicked(box.ItemOfLine(2), 1);
  EXPECT_EQ(list.Parameter(QStringLiteral("lcolorcons0")), QStringLiteral("Син"));
  box.answer = QStringLiteral("3");
  emit box.itemClicked(box.ItemOfLine(3), 1);
  EXPECT_EQ(list.Parameter(QStringLiteral("lwcons0")), QStringLiteral("3"));
  EXPECT_EQ(box.asked, 2);
  emit box.itemClicked(box.ItemOfLine(3), 0);  // a click on the label does nothing
  EXPECT_EQ(box.asked, 2);

  // A handler that rebuilds the list while its click is handled.
  list.OnParamChanged = [&](int, const QString &, const QString &, const QString &) {
    list.Clear();
    list.AddLine(QStringLiteral("Нов <A href=\"x\" class=\"TOGGLE\" props=\"a|b\">a</A>"));
  };
  emit box.itemClicked(box.ItemOfLine(1), 1);
  QApplication::processEvents();
  ASSERT_EQ(box.topLevelItemCount(), 1);
  EXPECT_EQ(box.topLevelItem(0)->text(1), QStringLiteral("a"));
}

// A value wider than the list is shown whole: its column takes the value's width and the list
// scrolls sideways instead of cutting the value with "...".
TEST(ParamListView, LongValuesAreShownWhole) {
  TParamListBox box;
  box.resize(240, 200);
  const QString value = QStringLiteral("полиномиална - y=b0+b1*x+b2*x^2+b3*x^3+b4*x^4");
  box.List().AddLine(QStringLiteral("Вид <A href=\"tip\" class=\"MENU\" props=\"a|b\">") + value + QStringLiteral("</A>"));
  box.show();
  QApplication::processEvents();
  const QTreeWidgetItem *row = box.ItemOfLine(0);
  ASSERT_NE(row, nullptr);
  const QFontMetrics fm(row->font(1));
  EXPECT_GE(box.header()->sectionSize(1), fm.horizontalAdvance(value));
  EXPECT_EQ(box.textElideMode(), Qt::ElideNone);
  EXPECT_GT(box.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(row->toolTip(1), value);
}

TEST(NumLab, TextOfTheNumber) {
  vcl::SetDecimalSeparator('.');
  TNumLab lab;
  lab.SetLeftText(QStringLiteral("X = "));
  lab.SetRightText(QStringLiteral(" mm"));
  lab.SetFormat(QStringLiteral("%8.4g"));
  lab.SetValue(3.14159265);
  EXPECT_EQ(lab.Text(), QStringLiteral("X = ") + QString::fromStdString(vcl::Format("%8.4g", 3.14159265)) + QStringLiteral(" mm"));
  lab.SetValue(MissingValue);
  EXPECT_EQ(lab.Text(), QStringLiteral("X =  mm"));
  lab.SetValue(2);
  lab.SetFormat(QStringLiteral("%d"));
  EXPECT_EQ(lab.Text(), QStringLiteral("X = ? mm"));
  vcl::SetDecimalSeparator(',');
  lab.SetFormat(QStringLiteral("%.2f"));
  EXPECT_EQ(lab.Text(), QStringLiteral("X = 2,00 mm"));
  vcl::SetDecimalSeparator('.');
}

namespace {
class AnsweringColSel : public TColSel {
public:
  QColor answer;
  bool cancel = false;

protected:
  bool AskColor(QColor &c) override {
    if (cancel) return false;
    c = answer;
    return true;
  }
};
} // namespace

TEST(ColSel, SelectionAndChangeEvents) {
  AnsweringColSel sel;
  sel.resize(40, 20);
  std::vector<QColor> changes;
  sel.OnChange = [&](const QColor &c) { changes.push_back(c); };
  sel.SetSelColor(QColor(255, 0, 0));
  sel.SetSelColor(QColor(255, 0, 0));  // the same colour: no event
  EXPECT_EQ(sel.ColorName(), QStringLiteral("Червен"));
  sel.answer = QColor(0, 0, 128);
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&sel, &press);
  EXPECT_EQ(sel.SelColor(), QColor(0, 0, 128));
  EXPECT_EQ(sel.ColorName(), QStringLiteral("Тъмно син"));
  sel.cancel = true;
  QApplication::sendEvent(&sel, &press);
  EXPECT_EQ(sel.SelColor(), QColor(0, 0, 128));
  EXPECT_EQ(changes, (std::vector<QColor>{QColor(255, 0, 0), QColor(0, 0, 128)}));
  sel.SetSelColor(QColor(1, 2, 3));
  EXPECT_EQ(sel.ColorName(), QString());
}

TEST(ColorLegendBar, BandsRunFromLowToHigh) {
  TContourPalette p;
  BuildContourPalette(p);
  for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
    TColorLegendBar bar(o);
    bar.resize(o == Qt::Vertical ? QSize(80, 300) : QSize(300, 60));
    bar.SetRange(10, -5);  // put in order
    EXPECT_EQ(bar.Minimum(), -5);
    QImage img(bar.size(), QImage::Format_RGB32);
    {
      QPainter painter(&img);
      bar.Render(painter);
    }
    const QRect r = bar.BarRect();
    const QPoint low = o == Qt::Vertical ? QPoint(r.center().x(), r.bottom() - 1) : QPoint(r.left() + 1, r.center().y());
    const QPoint high = o == Qt::Vertical ? QPoint(r.center().x(), r.top() + 1) : QPoint(r.right() - 1, r.center().y());
    EXPECT_EQ(img.pixelColor(low), p[1]) << o;
    EXPECT_EQ(img.pixelColor(high), p[63]) << o;
  }
}
