#pragma once
// The settings tree of a response-surface plot (the contour map's and the mixture triangle's):
// its layout built from a plot's property lists (lprops.h), the checks of typed values, and the
// handler that writes one changed value back into the property lists, with the contour presets.
//
// The tree is a parameter list (ParamList.h): each node is a label and one keyed value. Keys,
// with k the function (0 the plotted function, k >= 1 constraint k) and m the contour entry
// (from 0), all in decimal:
//   "lviscons"k   visibility toggle "видим|скрит"        "lwcons"k    width (typed integer)
//   "lscons"k     line-style menu                         "lcolorcons"k colour menu
//   "mcolorcons"k marker colour menu                      "mautoadd"k  automatic markers menu
//   "mdelcons"k   marker toggle "изтрий|възстанови"       "lautoadd"k  contour presets menu
//   "llvcons"k_m  level (typed)   "llviscons"k_m  "llwcons"k_m  "llscons"k_m  "llcolorcons"k_m
// Nothing here touches a widget: the window applies the effects that ApplyTreeChange reports
// (a chart layer to show or hide, automatic markers to place, messages to show).

#include "lprops.h"
#include "olib.h"

#include "ParamList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ox::surface {

// The choice lists of the tree: line styles ("плътна" ... "плътна", the first repeated at the
// end) and the 18 colour names in the order of the colour table.
QStringList LineStyleChoices();
QStringList ColourChoices();

// Initial properties: a line entry named name (visible, width 1, "плътен", "черен"), a marker set
// ("бял", visible, "изтрий", no markers) and a contour entry at level (visible, width 1, "плътен",
// "черен").
TLProps DefaultLineEntry(const std::string &name);
TLProps DefaultMarkerSet();
TLProps DefaultLevelEntry(double level);

// The value a contour entry shows: the level in "%4.4g", or "празен" for an empty entry.
QString LevelText(double level);

// The menu lines of the contour map's automatic markers: the two diagonals, three horizontal
// lines at 25, 50 and 75 % of the Y range and three vertical ones at 25, 50 and 75 % of the X
// range, values in "%6.4g".
QStringList AutoMarkerLines(const QString &xName, double xLow, double xHigh, const QString &yName, double yLow,
                            double yHigh);

struct TTreeLayout {
  bool ContourMap = true;          // the contour map's tree (with automatic markers)
  QStringList AutoMarkerChoices;   // the menu of "Автоматично" (contour map)
  // The layout of a rebuilt tree: "Маркери" at the top level after the function's root and an
  // empty entry shown as its number; otherwise the layout of the first drawing.
  bool Rebuilt = false;
};

// One function: its root (the name), the four line nodes, the "Маркери" node with its items.
// Returns the index of the root line.
int AddFunctionNodes(ox::chart::TParamList &tree, int k, const TLProps &line, const TLProps &markers,
                     const TTreeLayout &layout);
// The contour presets node "Контури" under root; returns its index.
int AddContourPresetsNode(ox::chart::TParamList &tree, int k, int root);
// Contour entry m of function k under the presets node, with its four items.
void AddLevelNodes(ox::chart::TParamList &tree, int k, int m, const TLProps &entry, int presets,
                   const TTreeLayout &layout);
// The whole tree from the property lists (cleared first). A function gets the presets node and
// its entries when it has contour entries.
void BuildTree(ox::chart::TParamList &tree, const TPlotProps &props, const TTreeLayout &layout);

// Checks a typed value before it enters the tree (key is the node's key; value holds the
// current value on entry, the new one on return). Widths ("lwcons", "llwcons"): a number becomes
// its rounded integer, any other text the integer of the value before. Levels: a number is
// written in the general format; any other text leaves the value as it was.
void CheckTypedValue(const QString &key, const QString &answer, QString &value);

// What the window needs to apply a changed value, besides the property lists.
struct TTreeContext {
  // Evenly spaced contours: their number and the value range of function k (false when the
  // function has no range).
  int ContourCount = 18;
  std::function<bool(int k, double &low, double &high)> FunctionRange;
  // The constraint models (constraint k at index k - 1) whose bound texts give the bound preset.
  const std::vector<Tinput_structure> *Constraints = nullptr;
};

// What the window has to do after a change.
struct TTreeEffect {
  bool Known = false;           // the key was one of the tree's
  int Layer = -1;               // >= 0: chart layer Layer is shown exactly when LayerVisible
  bool LayerVisible = false;
  int AutoMarkerFunction = -1;  // >= 0: place automatic markers of this function along AutoMarkerLine
  QString AutoMarkerLine;
  QStringList Messages;         // to show, in order
};

// Writes the tree's current value of key into the property lists (and the nodes it governs).
// Keys of functions or entries that the lists do not hold change nothing.
TTreeEffect ApplyTreeChange(ox::chart::TParamList &tree, const QString &key, TPlotProps &props, const TTreeContext &ctx);

// The contour levels from low upwards in steps of (high - low) / n while level <= high - step/2
// (n levels; high itself is no level). Empty when n < 1 or the step is below 1e-7.
std::vector<double> EvenLevels(double low, double high, int n);

// The number of a constraint's bound text: the text after its last "<", "=" or ">". False when
// that rest is no number.
bool BoundTextLevel(const std::string &text, double &level);

} // namespace ox::surface
