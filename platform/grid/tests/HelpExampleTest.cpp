// The worked example of the data table's help page (install/HTMLRX/dataform1.html): the formulas
// it lists, entered in a sheet with its two columns, must show the values the page quotes.
#include "FormulaEngine.h"
#include "SysUtils.h"

#include "helppage.h"

#include <gtest/gtest.h>


using namespace oxgrid;

namespace {

TEST(HelpExamples, DataTableFormulas) {
  vcl::SetDecimalSeparator(',');
  const std::string page = oxtest::HelpPage("dataform1.html");

  GridData grid(8, 12, 1, 2);
  grid.SetAutoHeaders(true);
  FormulaEngine engine(grid);
  const int temperature[] = {20, 25, 30, 35, 40}, yield[] = {61, 66, 72, 75, 80};
  for (int r = 0; r < 5; ++r) {
    grid.SetCell(1, r + 2, std::to_string(temperature[r]));
    grid.SetCell(2, r + 2, std::to_string(yield[r]));
  }
  const char *formulas[] = {"=AVERAGE(B1:B5)", "=STDEV(B1:B5)", "=CORREL(A1:A5;B1:B5)"};
  for (int r = 0; r < 3; ++r) grid.SetCell(3, r + 2, formulas[r]);
  for (int r = 0; r < 3; ++r) {
    const std::string shown = engine.DisplayText(3, r + 2);
    const std::string row = "<tr><td>C" + std::to_string(r + 1) + "</td><td><code>" + formulas[r] +
                            "</code></td><td class=\"n\">" + shown + "</td></tr>";
    EXPECT_NE(page.find(row), std::string::npos) << row;
    EXPECT_NE(page.find(" " + shown + (r < 2 ? "," : ".")), std::string::npos) << shown;
  }
  vcl::SetDecimalSeparator('.');
}

}  // namespace
