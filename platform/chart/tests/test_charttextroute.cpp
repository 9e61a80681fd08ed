// Every text a chart draws goes through DrawChartText, where the label checks see it: a chart text
// drawn with QPainter::drawText directly escapes them. The sources are read for drawText calls;
// the only ones allowed are those that draw no chart text (listed below with their count).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace charttextroute_test {

TEST(ChartTextRoute, NoChartDrawsItsTextsBesideTheLabelLog) {
  namespace fs = std::filesystem;
  // Files whose direct drawText calls draw no chart text, with the number of those calls.
  const std::map<std::string, int> allowed = {
      {"platform/chart/TextBoxes.cpp", 2},  // DrawChartText itself
      {"platform/chart/NumLab.cpp", 1},     // the numeric label component
      {"workbench/scripteditor.cpp", 1},    // line numbers of the editor
      {"workbench/dataprint.cpp", 1},       // the printed table
      {"regression/reportview.cpp", 1},     // the report text
      {"surfaces/contplots3d.cpp", 1},      // the printed page's model and variable lines
  };
  const fs::path root = OX_SOURCE_DIR;
  std::map<std::string, int> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path &path = it->path();
    const std::string rel = fs::relative(path, root).generic_string();
    if (it->is_directory() && (rel == "build" || rel.starts_with(".") || path.filename() == "tests" ||
                               path.filename() == "fuzz" || rel == "bench")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const auto code = line.substr(0, line.find("//"));
      for (size_t at = code.find("drawText("); at != std::string::npos; at = code.find("drawText(", at + 1))
        ++found[rel];
    }
  }
  ASSERT_FALSE(found.empty()) << "no source read under " << root;
  for (const auto &[file, count] : found) {
    const auto a = allowed.find(file);
    EXPECT_LE(count, a == allowed.end() ? 0 : a->second)
        << file << " draws " << count << " text(s) with QPainter::drawText: chart texts go through "
        << "ox::chart::DrawChartText (TextBoxes.h)";
  }
}

}  // namespace charttextroute_test
