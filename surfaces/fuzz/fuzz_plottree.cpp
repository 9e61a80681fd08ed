// The settings tree of the response-surface plots on arbitrary input: the bound texts of a
// constraint model (model text) and the values typed into the tree. Lines before the first empty
// line are bound texts; every further pair of lines is a key and a value, checked as a typed value
// and applied. Checks: nothing crashes, the property lists stay one entry per function, and no
// function gets more contour entries than the larger of its bound texts and the contour count.
#include "plotsettingstree.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<Tinput_structure> constraints(1);
  constraints[0].Constraints.emplace();
  size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    constraints[0].Constraints->push_back(lines[i]);
    double level = 0;
    ox::surface::BoundTextLevel(lines[i], level);
  }
  TPlotProps props;
  props.LineProps = {ox::surface::DefaultLineEntry("y"), ox::surface::DefaultLineEntry("c")};
  props.MarkerProps = {ox::surface::DefaultMarkerSet(), ox::surface::DefaultMarkerSet()};
  props.LevelProps = {{ox::surface::DefaultLevelEntry(1)}, {ox::surface::DefaultLevelEntry(kEmptyLevel)}};
  ox::chart::TParamList tree;
  ox::surface::TTreeLayout layout;
  layout.AutoMarkerChoices = ox::surface::AutoMarkerLines("a", 0, 1, "b", 0, 1);
  ox::surface::BuildTree(tree, props, layout);
  ox::surface::TTreeContext ctx;
  ctx.ContourCount = 30;
  ctx.Constraints = &constraints;
  ctx.FunctionRange = [](int, double &lo, double &hi) {
    lo = 0;
    hi = 9;
    return true;
  };
  const size_t bounds = constraints[0].Constraints->size();
  for (++i; i + 1 < lines.size(); i += 2) {
    const QString key = QString::fromUtf8(lines[i]);
    QString value = tree.Parameter(key);
    ox::surface::CheckTypedValue(key, QString::fromUtf8(lines[i + 1]), value);
    tree.SetParameter(key, value);
    ox::surface::ApplyTreeChange(tree, key, props, ctx);
    if (props.LineProps.size() != 2 || props.MarkerProps.size() != 2 || props.LevelProps.size() != 2) std::abort();
    for (const TLPropsVector &e : props.LevelProps)
      if (e.size() > std::max<size_t>(bounds, 30)) std::abort();
  }
  return 0;
}
