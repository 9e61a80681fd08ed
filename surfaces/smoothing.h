#pragma once
// The smoothing models of the response-surface window (Kohonen maps and radial-basis surrogate
// models) as its two pages work on them, without widgets: the lines handed to the data windows
// when the user takes a tuned model over into the table, the setting a page keeps over its
// column's, the refit of a radial-basis model after a change, and the bars' values.
//
// Hand-off lines (ShellHost()->HandOffModel): line 0 is the kind line ("Type = kohonen" or
// "Type = rbf"), which names the new model column; the lines after it are the column's cells,
// written by ModelTextLines (modeltextlines.h) with the kind's own lines, so that the column reads
// back as the very model the window draws: its variables with their bounds, nominal values and
// names, its direction and coding, and the kind's parameters to the last digit.

#include "olib.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ox::surface {

// Kohonen: "smooth = ", "neighbours = ", "datain = ", "response = " between the shared lines.
std::vector<std::string> KohonenHandoffLines(const Tinput_structure &model);
// Radial basis: "Type = " and the type as stored (with its "_ei" or "_mse"), then between the
// shared lines "datain = ", "response = ", "rbf_lambda = ", "rbf_sigma = " for the kernels with a
// shape parameter, and "rbf_units = data" when the model measures its distances in the data's own
// units (without it they are in units of each input's range, and so is the width).
std::vector<std::string> RbfHandoffLines(const Tinput_structure &model);

// What a page sets of its model: the kind (a radial-basis kernel with its "_ei" or "_mse"), the
// Kohonen smoothing and neighbourhood, the radial-basis width, log10 ridge and units.
struct TSmoothingSetting {
  std::string Type;
  double Smooth = 0;
  int Neighbours = 0;
  double Sigma = MissingValue, Lambda = MissingValue;
  bool RangeUnits = true;
};
TSmoothingSetting SmoothingSettingOf(const Tinput_structure &model);
// The setting written into model; a radial-basis model's fit is dropped (the caller fits it again).
void ApplySmoothingSetting(const TSmoothingSetting &setting, Tinput_structure &model);
bool IsRbfModel(const Tinput_structure &model);
bool IsKohonenModel(const Tinput_structure &model);

// The setting a window keeps over its column's. A page that changes the model keeps its setting;
// a model read again from the column (after any edit of the table) gets it back while the
// column's own setting lines (Tinput_structure::SettingLines) are as they were when the page
// changed the model, so that the page's setting is fitted on the data as they are now. An edit of
// those lines is the user's word on the column: the window follows it and keeps nothing of its own.
class TPageSetting {
public:
  enum class TFollow {
    None,          // no setting of the window's own
    Kept,          // the model read again got the page's setting
    ColumnEdited,  // the column's setting lines changed: the page's setting is dropped
  };
  // The page has changed model (as the window now holds it).
  void Keep(const Tinput_structure &model);
  // A model read again from the column.
  TFollow Follow(Tinput_structure &model);
  bool Kept() const { return setting_.has_value(); }
  void Drop() { setting_.reset(); }

private:
  std::optional<TSmoothingSetting> setting_;
  std::string columnLines_;
};

// The radial-basis fit a window uses (kernel: the lower-cased kind); empty: FitRbfModel of rbf.h.
using TRbfFitRoutine = std::function<void(Tinput_structure &model, const std::string &kernel)>;
// Fits a radial-basis model again with the parameters it holds (the missing ones searched when a
// fit routine is given; without one a model lacking a parameter is left without weights, which
// predicts nothing). Returns its cross-validation error as the page shows it: the error of the
// search, else that of sequential folds with the parameters held (computed only when crossValidate
// is set; MissingValue otherwise and when the model has no weights).
double RefitRbfModel(Tinput_structure &model, const TRbfFitRoutine &fit, bool crossValidate);

// The bars. Smoothing: position / 15, from 2 (a smoothing of 0.1 or less is read from a column as
// 1.5, so the bar offers none) to 300; log10 lambda and sigma: position / 1000. A model value
// beyond a bar's end widens the bar; the label shows the model's value, never the bar's step.
inline constexpr int kSmoothBarMin = 2, kSmoothBarMax = 300;
inline double SmoothFromBar(int position) { return position / 15.0; }
inline double RbfValueFromBar(int position) { return position / 1000.0; }
// The bar position of a value (value * scale rounded, never below floor, the bar's lowest offered
// position) and the bar's range [minimum, maximum] widened to hold it. False (nothing changed) when
// the value is missing or beyond what a bar can hold.
bool BarPosition(double value, double scale, int floor, int &position, int &minimum, int &maximum);

// The text of the page's note while the window keeps a setting of its own over the column's.
extern const char *const kPageSettingNote;

} // namespace ox::surface
