// The settings tree of the response-surface plots: its keys and values as built from the property
// lists, the write-back of changed values, the typed-value checks and the contour presets.
#include "plotsettingstree.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ox::surface;
using ox::chart::TParamList;

namespace {

// The plotted function with levels 1 and 2.5 and one constraint model with one empty entry.
TPlotProps TwoFunctions() {
  // The three lists run in parallel: position k in each belongs to the same function, 0 for y and
  // 1 for c1, and this k is the number after "cons" in the tree keys.
  TPlotProps p;
  p.LineProps = {DefaultLineEntry("y"), DefaultLineEntry("c1")};
  p.MarkerProps = {DefaultMarkerSet(), DefaultMarkerSet()};
  // The inner lists differ in length, so keys such as llvcons0_1 exist while function 1 has entry
  // 0 only. The number after the underscore is the position in the inner list.
  p.LevelProps = {{DefaultLevelEntry(1), DefaultLevelEntry(2.5)}, {DefaultLevelEntry(kEmptyLevel)}};
  return p;
}

// The ranges decide the texts of the automatic marker menu: x2 from -1 to 1 gives a horizontal
// line at -0.5, a quarter of the way up, and x1 from 0 to 4 gives a vertical one at 2, the middle.
TTreeLayout MapLayout() {
  TTreeLayout l;
  l.ContourMap = true;
  l.AutoMarkerChoices = AutoMarkerLines("x1", 0, 4, "x2", -1, 1);
  return l;
}

// Each test starts with a tree built from props. A change goes into the tree first, then
// ApplyTreeChange carries it into props, so a test can check both sides.
class PlotSettingsTree : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before the tree is built, because level values are kept there as text and the expected
    // strings, such as " 2.5", use a point.
    vcl::SetDecimalSeparator('.');
    props = TwoFunctions();
    BuildTree(tree, props, MapLayout());
  }
  TParamList tree;
  TPlotProps props;
};

struct KeyValue {
  const char *key;
  const char *value;
  const char *parentLabelOrKey;  // the parent line's key, or its label when it has no key
};

TEST_F(PlotSettingsTree, KeysAndValuesOfTheFirstDrawing) {
  const KeyValue rows[] = {
      {"lviscons0", "видим", "y"},          {"lwcons0", "1", "y"},
      {"lscons0", "плътен", "y"},           {"lcolorcons0", "черен", "y"},
      {"mcolorcons0", "бял", "Маркери"},    {"mautoadd0", "изберете", "Маркери"},
      {"mdelcons0", "изтрий", "Маркери"},   {"lautoadd0", "изберете", "y"},
      {"llvcons0_0", "   1", "lautoadd0"},  {"llvcons0_1", " 2.5", "lautoadd0"},
      {"llviscons0_1", "видим", "llvcons0_1"}, {"llwcons0_1", "1", "llvcons0_1"},
      {"llscons0_1", "плътен", "llvcons0_1"},  {"llcolorcons0_1", "черен", "llvcons0_1"},
      {"lviscons1", "видим", "c1"},         {"llvcons1_0", "празен", "lautoadd1"},
  };
  for (const KeyValue &r : rows) {
    SCOPED_TRACE(r.key);
    const int i = tree.IndexOfKey(QString::fromUtf8(r.key));
    ASSERT_GE(i, 0);
    // The comparison is exact, padding included: levels fill at least four characters, so 1 reads
    // as three spaces and a digit.
    EXPECT_EQ(tree.Line(i).value.toStdString(), r.value);
    const int parent = tree.Line(i).parent;
    ASSERT_GE(parent, 0);
    const auto &pl = tree.Line(parent);
    // The "Маркери" heading has no key, so its label identifies it; the other parents are found by
    // key where they have one.
    EXPECT_EQ((pl.key.isEmpty() ? pl.label : pl.key).toStdString(), r.parentLabelOrKey);
  }
  // Labels and choices of the line nodes.
  const auto &vis = tree.Line(tree.IndexOfKey("lviscons0"));
  EXPECT_EQ(vis.label.toStdString(), "Видимост ");
  EXPECT_EQ(vis.choices, (QStringList{"видим", "скрит"}));
  EXPECT_EQ(tree.Line(tree.IndexOfKey("lcolorcons0")).choices.size(), 18);
  EXPECT_EQ(tree.Line(tree.IndexOfKey("lcolorcons0")).choices.front().toStdString(), "Черен");
  EXPECT_EQ(tree.Line(tree.IndexOfKey("lcolorcons0")).choices.back().toStdString(), "Бял");
  EXPECT_EQ(tree.Line(tree.IndexOfKey("lscons0")).choices,
            (QStringList{"плътна", "пунктирана", "на точки", "точка - черта", "черта - точка - точка", "плътна"}));
  // Coordinates in these menu texts are padded to six characters, not four as for the levels.
  EXPECT_EQ(tree.Line(tree.IndexOfKey("mautoadd0")).choices.at(2).toStdString(), "хоризонтално (x2=  -0.5)");
  EXPECT_EQ(tree.Line(tree.IndexOfKey("mautoadd0")).choices.at(6).toStdString(), "вертикално (x1=     2)");
}

// This test does without the fixture, since it needs another layout, and so has to set the decimal
// separator itself.
TEST(PlotSettingsTreeLayout, RebuiltTreeAndTriangleLayout) {
  vcl::SetDecimalSeparator('.');
  TParamList tree;
  TTreeLayout tri;
  tri.ContourMap = false;
  tri.Rebuilt = true;
  BuildTree(tree, TwoFunctions(), tri);
  // No automatic markers on the triangle; "Маркери" at the top level; an empty entry shows its number.
  EXPECT_LT(tree.IndexOfKey("mautoadd0"), 0);
  const int marks = tree.Line(tree.IndexOfKey("mcolorcons0")).parent;
  EXPECT_EQ(tree.Line(marks).label.toStdString(), "Маркери");
  EXPECT_EQ(tree.Line(marks).parent, -1);
  // The same entry reads "празен" in the first drawing; here the Rebuilt flag makes the number
  // itself appear.
  EXPECT_EQ(tree.Parameter("llvcons1_0").toStdString(), "1E034");
}

struct ChangeCase {
  const char *key;
  const char *value;
  // What the property lists read afterwards.
  int function;
  int entry;  // -1: the line entry or marker set
  const char *field;
  const char *expected;
};

// Reads one property back as text so that one table can cover lists of different types. An index
// outside a list throws from at(), which fails the test instead of reading stray memory.
std::string Field(const TPlotProps &p, int k, int m, const std::string &field) {
  // A prefix test: rfind with start position 0 can match only at the beginning. Marker fields
  // belong to the whole set, so m is ignored for them.
  if (field.rfind("marker", 0) == 0) {
    const TLProps &e = p.MarkerProps.at(k);
    return field == "markerColour" ? e.Colour : e.MarkerAction;
  }
  const TLProps &e = m < 0 ? p.LineProps.at(k) : p.LevelProps.at(k).at(m);
  if (field == "Width") return std::to_string(e.Width);
  if (field == "Style") return e.Style;
  if (field == "Colour") return e.Colour;
  if (field == "Visibility") return e.Visibility;
  // Any level above 1e33 counts as empty, which avoids an exact comparison with the large marker
  // number.
  if (field == "Level") return e.Level > 1e33 ? "empty" : vcl::FloatToStr(e.Level);
  // No expected value is "?", so a mistyped field name in the table fails its case.
  return "?";
}

// Where the key names a function but the entry is 0 or more, the case checks that the setting is
// passed down: lwcons0 set to 3 must also give level entry 0 of function 0 the width 3.
TEST_F(PlotSettingsTree, ChangedValuesReachThePropertyLists) {
  const ChangeCase cases[] = {
      {"lviscons0", "скрит", 0, -1, "Visibility", "скрит"},
      {"lviscons0", "скрит", 0, 1, "Visibility", "скрит"},
      {"lwcons0", "3", 0, -1, "Width", "3"},
      {"lwcons0", "3", 0, 0, "Width", "3"},
      {"lscons1", "на точки", 1, 0, "Style", "на точки"},
      {"lcolorcons0", "Червен", 0, 1, "Colour", "Червен"},
      {"mcolorcons1", "Син", 1, -1, "markerColour", "Син"},
      {"mdelcons0", "възстанови", 0, -1, "markerAction", "възстанови"},
      {"llvcons0_1", "7.25", 0, 1, "Level", "7.25"},
      {"llvcons0_1", "празен", 0, 1, "Level", "empty"},
      {"llviscons0_0", "скрит", 0, 0, "Visibility", "скрит"},
      {"llwcons0_0", "5", 0, 0, "Width", "5"},
      {"llscons0_0", "пунктирана", 0, 0, "Style", "пунктирана"},
      {"llcolorcons0_0", "Син", 0, 0, "Colour", "Син"},
  };
  for (const ChangeCase &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.field);
    // Starts every case from fresh lists. Without it the second lviscons0 case would find "скрит"
    // left by the first and pass whatever the call did.
    SetUp();
    ASSERT_TRUE(tree.SetParameter(QString::fromUtf8(c.key), QString::fromUtf8(c.value)));
    // Only the key is passed, so the new value must already be in the tree. The empty context is
    // enough because no case here uses a preset.
    const TTreeEffect fx = ApplyTreeChange(tree, QString::fromUtf8(c.key), props, {});
    EXPECT_TRUE(fx.Known);
    EXPECT_EQ(Field(props, c.function, c.entry, c.field), c.expected);
  }
}

TEST_F(PlotSettingsTree, FunctionSettingsGovernTheEntryNodesAndTheLayer) {
  tree.SetParameter("lviscons1", "скрит");
  TTreeEffect fx = ApplyTreeChange(tree, "lviscons1", props, {});
  EXPECT_EQ(fx.Layer, 3);
  EXPECT_FALSE(fx.LayerVisible);
  // The entry's node in the tree has to follow too, not just the property list, or the two would
  // disagree.
  EXPECT_EQ(tree.Parameter("llviscons1_0").toStdString(), "скрит");

  // A width typed as 2.6 becomes 3, for the function and for each of its entries.
  QString value = tree.Parameter("lwcons0");
  // The last argument works both ways: it brings in the old text and leaves with the accepted one.
  // The tree is not touched, so the caller stores the result before applying it.
  CheckTypedValue("lwcons0", "2.6", value);
  EXPECT_EQ(value.toStdString(), "3");
  tree.SetParameter("lwcons0", value);
  ApplyTreeChange(tree, "lwcons0", props, {});
  EXPECT_EQ(tree.Parameter("llwcons0_0").toStdString(), "3");
  EXPECT_EQ(tree.Parameter("llwcons0_1").toStdString(), "3");
  EXPECT_EQ(props.LevelProps[0][1].Width, 3);
}

// Widths are rounded to whole numbers and levels keep their fraction. A comma is read as a decimal
// sign even though the separator is a point, and text that is no number leaves the earlier value,
// "празен" included.
TEST(PlotSettingsTypedValues, WidthsAndLevels) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    const char *key, *before, *answer, *after;
  } cases[] = {
      {"lwcons0", "2", "2.6", "3"},      {"llwcons0_3", "4", "abc", "4"},   {"lwcons1", "1", "-1,4", "-1"},
      {"llvcons0_0", "1.5", "2,25", "2.25"}, {"llvcons0_0", "празен", "x", "празен"},
      {"llvcons2_1", "3", "1e3", "1000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key + std::string(" ") + c.answer);
    QString value = QString::fromUtf8(c.before);
    CheckTypedValue(QString::fromUtf8(c.key), QString::fromUtf8(c.answer), value);
    EXPECT_EQ(value.toStdString(), c.after);
  }
}

TEST_F(PlotSettingsTree, PresetsDeleteAndEvenlySpaced) {
  TTreeContext ctx;
  ctx.ContourCount = 18;
  // The return value tells whether the function has a range; only function 0 does here.
  ctx.FunctionRange = [](int k, double &lo, double &hi) {
    lo = 0;
    hi = 9;
    return k == 0;
  };
  tree.SetParameter("lautoadd0", "изтрий всички");
  ApplyTreeChange(tree, "lautoadd0", props, ctx);
  EXPECT_EQ(tree.Parameter("lautoadd0").toStdString(), "изберете");
  EXPECT_EQ(tree.Parameter("llvcons0_0").toStdString(), "празен");
  // Deleting empties the entries but keeps them in the list, so index 1 is still valid.
  EXPECT_GT(props.LevelProps[0][1].Level, 1e33);

  tree.SetParameter("lautoadd0", "равномерно разпределени");
  ApplyTreeChange(tree, "lautoadd0", props, ctx);
  ASSERT_EQ(props.LevelProps[0].size(), 18u);
  for (int m = 0; m < 18; ++m) {
    // The step is the range divided by the count, 9 / 18 = 0.5, starting at the lower end. The
    // last level is therefore 8.5 and the upper end 9 gets none.
    EXPECT_NEAR(props.LevelProps[0][m].Level, 0.5 * m, 1e-12);
    EXPECT_EQ(props.LevelProps[0][m].Colour, "черен");
    EXPECT_EQ(props.LevelProps[0][m].Width, 1);
  }
  // The grown entries have nodes of their own under the presets node.
  EXPECT_EQ(tree.Parameter("llvcons0_17").toStdString(), " 8.5");
  EXPECT_EQ(tree.Line(tree.Line(tree.IndexOfKey("llvcons0_17")).parent).key.toStdString(), "lautoadd0");

  // Fewer contours: the surplus entries become empty and keep their nodes.
  ctx.ContourCount = 3;
  ApplyTreeChange(tree, "lautoadd0", props, ctx);
  tree.SetParameter("lautoadd0", "равномерно разпределени");
  ApplyTreeChange(tree, "lautoadd0", props, ctx);
  // With three contours the step is 9 / 3 = 3, giving levels 0, 3 and 6; entry 3 is the first
  // surplus one.
  EXPECT_NEAR(props.LevelProps[0][2].Level, 6, 1e-12);
  EXPECT_GT(props.LevelProps[0][3].Level, 1e33);
  EXPECT_EQ(tree.Parameter("llvcons0_3").toStdString(), "празен");
}

// A range of 1e-6 is already treated as constant, and a count of zero gives an empty list as well.
// The 0 to 9 case shows that an ordinary range still yields the full count.
TEST(PlotSettingsPresets, ConstantFunctionGetsNoLevels) {
  EXPECT_TRUE(EvenLevels(2, 2, 18).empty());
  EXPECT_TRUE(EvenLevels(0, 1e-6, 18).empty());
  EXPECT_EQ(EvenLevels(0, 9, 18).size(), 18u);
  EXPECT_TRUE(EvenLevels(0, 9, 0).empty());
}

TEST_F(PlotSettingsTree, BoundPresetGrowsTheListAndSkipsTextsThatAreNoNumbers) {
  std::vector<Tinput_structure> constraints(1);
  // Element 0 holds the bounds of function 1, because function 0 is the plotted one and has no
  // constraints.
  constraints[0].Constraints = TStringsVector{"c1 <= 5", "c1 >= 2", "c1 < abc", "c1 > -1,5"};
  TTreeContext ctx;
  // The context keeps a pointer, so the vector must outlive the calls that use ctx.
  ctx.Constraints = &constraints;
  tree.SetParameter("lautoadd1", "в граничните стойности");
  const TTreeEffect fx = ApplyTreeChange(tree, "lautoadd1", props, ctx);
  const TLPropsVector &e = props.LevelProps[1];
  // Each text keeps its own position: four texts grow the list from one entry to four, and the
  // unreadable third leaves a gap instead of moving -1.5 forward.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_DOUBLE_EQ(e[0].Level, 5);
  EXPECT_DOUBLE_EQ(e[1].Level, 2);
  EXPECT_GT(e[2].Level, 1e33);  // skipped: stays empty
  EXPECT_DOUBLE_EQ(e[3].Level, -1.5);
  EXPECT_EQ(e[0].Colour, "Черен");
  EXPECT_EQ(e[1].Colour, "Червен");
  EXPECT_EQ(e[3].Colour, "Светло зелен");
  EXPECT_EQ(e[0].Width, 4);
  EXPECT_EQ(tree.Parameter("llwcons1_3").toStdString(), "4");
  EXPECT_EQ(tree.Parameter("llvcons1_1").toStdString(), "   2");
  // One message for the one unreadable text, quoting it in full.
  ASSERT_EQ(fx.Messages.size(), 1);
  EXPECT_TRUE(fx.Messages.front().contains("c1 < abc"));

  // The plotted function has no bounds: nothing changes.
  tree.SetParameter("lautoadd0", "в граничните стойности");
  ApplyTreeChange(tree, "lautoadd0", props, ctx);
  EXPECT_DOUBLE_EQ(props.LevelProps[0][0].Level, 1);
}

// The call hands the choice back in its result, with the function's index and the menu text. The
// menu itself returns to its prompt, so afterwards the choice can be read only from the result.
TEST_F(PlotSettingsTree, AutomaticMarkersAreReportedAndTheMenuResets) {
  tree.SetParameter("mautoadd0", "диагонал наляво");
  const TTreeEffect fx = ApplyTreeChange(tree, "mautoadd0", props, {});
  EXPECT_EQ(fx.AutoMarkerFunction, 0);
  EXPECT_EQ(fx.AutoMarkerLine.toStdString(), "диагонал наляво");
  EXPECT_EQ(tree.Parameter("mautoadd0").toStdString(), "изберете");
}

TEST_F(PlotSettingsTree, KeysBeyondTheListsChangeNothing) {
  const TPlotProps before = props;
  // Covers function numbers and entry numbers past the end of their lists, a name with no known
  // form and a known prefix without its number.
  for (const char *key : {"lviscons7", "llvcons0_9", "llwcons5_0", "mcolorcons3", "lautoadd9", "nokey", "lwcons"}) {
    SCOPED_TRACE(key);
    // The result is not checked, as some of these keys have no line in the tree; ApplyTreeChange
    // must cope with that as well.
    tree.SetParameter(key, "2");
    ApplyTreeChange(tree, key, props, {});
    EXPECT_EQ(props.LineProps.size(), before.LineProps.size());
    EXPECT_EQ(props.LevelProps[0].size(), before.LevelProps[0].size());
    EXPECT_DOUBLE_EQ(props.LevelProps[0][0].Level, 1);
  }
}

} // namespace
