#pragma once
// Checks on the texts a chart drew (read from an ox::chart::TTextBoxLog): every label lies inside
// its panel and no two labels cover each other. The boxes are those of the glyphs; a graze of
// less than half a pixel (antialiasing of the glyph outlines) is not counted.
#include "TextBoxes.h"

#include <QRectF>
#include <QString>

#include <string>
#include <vector>

namespace oxtest {

// One line per fault: a text whose box leaves panel, a text that lies across the border of one of
// frames (neither inside nor outside it: written over the frame's line), and each pair of texts
// whose boxes overlap. Empty when the labels are in order.
inline std::vector<std::string> LabelFaults(const std::vector<ox::chart::TTextBox> &boxes, const QRectF &panel,
                                            const std::vector<QRectF> &frames = {}) {
  std::vector<std::string> faults;
  auto name = [](const ox::chart::TTextBox &b) {
    const QRectF &r = b.Box;
    return "\"" + b.Text.toStdString() + "\" at (" + std::to_string(r.left()) + ", " + std::to_string(r.top()) + ", " +
           std::to_string(r.right()) + ", " + std::to_string(r.bottom()) + ")";
  };
  const QRectF inside = panel.adjusted(-0.5, -0.5, 0.5, 0.5);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const QRectF &a = boxes[i].Box;
    if (a.isEmpty()) continue;
    if (!inside.contains(a)) faults.push_back(name(boxes[i]) + " leaves the panel");
    for (const QRectF &f : frames) {
      // The frame's line runs along the edge pixels of f.
      const QRectF on = a.intersected(f);
      if (!f.adjusted(0.5, 0.5, -0.5, -0.5).contains(a) && on.width() > 0.5 && on.height() > 0.5)
        faults.push_back(name(boxes[i]) + " lies across a frame's line");
    }
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const QRectF &b = boxes[j].Box;
      if (b.isEmpty()) continue;
      const QRectF both = a.intersected(b);
      if (both.width() > 0.5 && both.height() > 0.5) faults.push_back(name(boxes[i]) + " covers " + name(boxes[j]));
    }
  }
  return faults;
}

// The faults joined one a line, for a test's failure message.
inline std::string JoinFaults(const std::vector<std::string> &faults) {
  std::string s;
  for (const std::string &f : faults) s += f + "\n";
  return s;
}

} // namespace oxtest
