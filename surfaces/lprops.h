#pragma once
// Line, contour and marker properties of a response-surface plot (contour map or mixture
// triangle). Each plot window keeps three lists of them, edited through the plot's settings tree
// and read by the drawing:
//   LineProps[k]   the line entry of function k (0 the plotted function, k >= 1 constraint k);
//   MarkerProps[k] the marker set of function k;
//   LevelProps[k]  the contour entries of function k, one per contour level (row k, entry m).
// Plain records without widgets; names and values are the settings' own texts (UTF-8).

#include "oxmat.h"

#include <cstdint>
#include <string>
#include <vector>

// The level of an empty contour entry: it draws nothing.
inline constexpr double kEmptyLevel = 1e34;

struct TLProps {
  int32_t Width = 1;          // pen width (line and contour entries)
  std::string Style;          // line-style name of the choice list
  std::string Colour;         // colour name (line, contour entry, marker colour)
  std::string Visibility;     // "видим" or "скрит"
  std::string Name;           // the function's name (line entries)
  std::string MarkerAction;   // "изтрий" or "възстанови" (marker sets)
  double Level = kEmptyLevel; // contour level; kEmptyLevel marks an empty entry
  // Markers: contour map x, y and value; triangle the three components, with the pixel
  // position and the function value in MarkPixelX, MarkPixelY, MarkTriValue. Index from 0.
  TDataVector MarkX, MarkY, MarkValue;
  TDataVector MarkPixelX, MarkPixelY, MarkTriValue;
  int32_t MarkCount = 0;      // markers stored, at most kMaxMarkers
};

using TLPropsVector = std::vector<TLProps>;
using TLPropsMatrix = std::vector<TLPropsVector>;

// Most markers stored per function and plot window.
inline constexpr int kMaxMarkers = 50;

// The three property lists of one plot window.
struct TPlotProps {
  TLPropsVector LineProps;
  TLPropsVector MarkerProps;
  TLPropsMatrix LevelProps;
  bool Empty() const { return LineProps.empty(); }
};
