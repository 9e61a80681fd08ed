// The worked examples of the design help pages (install/HTMLRX) against the design builder: the
// runs each page lists must be the rows the window previews, in its order and with its texts.
#include "helppage.h"

#include <gtest/gtest.h>


#include "DoeBuild.h"
#include "SysUtils.h"

namespace {

// The rows as the page's table writes them, each cell the preview's text of the value.
std::string TableRows(const TDataMatrix &rows) {
  std::string s;
  for (const auto &r : rows) {
    s += "<tr>";
    for (double v : r) s += "<td class=\"n\">" + vcl::FloatToStr(v) + "</td>";
    s += "</tr>\n";
  }
  return s;
}

TEST(HelpExamples, DesignTablesAsPreviewed) {
  vcl::SetDecimalSeparator(',');
  TDoeBuildInput fact;
  fact.Method = "fact: пълен факторен / дробна реплика / композиционен";
  fact.N = 3;
  fact.Lower = {100, 1, 10};
  fact.Upper = {200, 2, 30};
  fact.Levels = {{100, 200}, {1, 2}, {10, 30}};
  fact.LevelCounts = {2, 2, 2};
  fact.R = 1000000;
  TDoeBuildInput lattice;
  lattice.Mixture = true;
  lattice.MixtureMethod = "scheffe: симплексна решетка (шефе)";
  lattice.N = 3;
  lattice.ModelOrderMix = 2;
  lattice.AddCentralDesign = true;
  const struct {
    const char *page;
    const TDoeBuildInput &input;
    size_t runs;
  } cases[] = {{"data-doe.htm", fact, 8}, {"mixtures.htm", lattice, 7}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.page);
    const TDoeBuildOutput out = BuildDesignRows(c.input);
    ASSERT_FALSE(out.Failed) << out.Message;
    ASSERT_EQ(out.Rows.size(), c.runs);
    const std::string rows = TableRows(out.Rows);
    EXPECT_NE(oxtest::HelpPage(c.page).find(rows), std::string::npos) << rows;
  }
  vcl::SetDecimalSeparator('.');
}

}  // namespace
