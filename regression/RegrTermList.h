#pragma once
// The chosen terms of the regression window as numbers: the coefficient names in list order and,
// after a fit, their coefficients. The term lists, the equation, the effect plots, the model
// files and the hand-off are rendered from this model, never read back from display texts.
// Also the list order of the window (ListBoxSort) and the order menu's choice of terms.

#include <string>
#include <vector>

// A coefficient as the chosen-term list shows it: fixed notation, 8 significant digits and 8
// decimals, the process-wide decimal separator ("10.20134300"); a coefficient that keeps fewer
// than four significant digits so (a response in small units: 5.1234e-7 as 0.00000051) as
// FloatToStr writes it ("5.1234E-7").
std::string ListedCoefficientText(double value);

struct TRegrTermModel {
  std::vector<std::string> names;   // coefficient names ("b0", "b1", "b1,2", ...), list order
  std::vector<double> values;       // coefficients in the fit's coding, when fitted
  bool fitted = false;              // values hold the coefficients of the last fit (p <= n)

  // The text of item j of the chosen-term list: the name, " = " and, when fitted, the
  // coefficient in fixed notation with 8 decimals.
  std::string ItemText(size_t j) const;
  std::vector<std::string> ItemTexts() const;
  // Appends name unless it is chosen already; drops the values (the model changed).
  bool Add(const std::string &name);
  bool Remove(const std::string &name);
  void Clear();
  bool Contains(const std::string &name) const;
  // Replaces the names (and values, which may be empty) as a whole.
  void Assign(std::vector<std::string> newNames, std::vector<double> newValues = {});
};

// The variable numbers of a coefficient name ("b1,2" gives 1, 2; "b0" gives none); a piece that
// is no whole number gives -1.
std::vector<int> TermVariables(const std::string &name);

// The window's term order: the constant; the linear term of every variable 1, 2, ...; their pure
// squares, cubes and fourth powers; then for each variable number in turn the first term not yet
// placed with two or more factors whose first factor is that number; then every remaining term
// in its previous order.
std::vector<std::string> SortTermNames(const std::vector<std::string> &names);

// The order menu: item order 1..4, interactionsOnly for the "Главни ефекти ..." items (no
// variable number twice). A term of degree (number of "," plus one) at most order is selected;
// "b0" is selected by every item without mixtures and never with them.
bool OrderItemSelects(const std::string &name, int order, bool interactionsOnly, bool mixtures);

