// Speed of the random-number dialog: normal numbers into 10 columns x 10^5 rows of a data table,
// the generate command from the checked parameters through the undo step to the written cells.
#include "benchgui.h"
#include "datatable.h"
#include "randomGen.h"
#include "shellhost.h"
#include "undo.h"

#include <QSpinBox>

#include <benchmark/benchmark.h>

namespace {

// The current data window: a table with its undo store.
class TBenchTable : public IDataWriteTarget {
public:
  ox::TDataTable table;
  ox::TUndoStore undo;
  ox::TDataTable &Table() override { return table; }
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override {
    undo.StoreUndoInfo(table, action, a, b, c, d);
  }
  void SetFixedText() override { table.SetFixedText(); }
  void MarkChangedAndRefresh() override {
    table.RefreshUsedRange();
    table.Changed = true;
  }
};

class TBenchHost : public IShellHost {
public:
  explicit TBenchHost(IDataWriteTarget *t) : target(t) {}
  IDataWriteTarget *target;
  void DisableAllButtons() override {}
  void BindButton(TShellButton, const QString &, QObject *, std::function<void()>) override {}
  void SetHelpPage(const QString &) override {}
  void CloseActiveTab(int) override {}
  void RunCommand(TShellCommand) override {}
  vcl::TIniFile *IniFile() override { return nullptr; }
  IDataWriteTarget *CurrentDataWindow() override { return target; }
};

void FillBlock(benchmark::State &state) {
  SeedUniformSource(20261218);
  for (auto _ : state) {
    state.PauseTiming();
    TBenchTable table;
    TBenchHost host(&table);
    IShellHost *previous = SetShellHost(&host);
    TfRandom dialog;
    dialog.AskValue = [](const std::string &, const std::string &, const std::string &def) { return def; };
    dialog.SetItemIndex(0);
    dialog.startRow->setValue(1);
    dialog.endRow->setValue(100000);
    dialog.startCol->setValue(1);
    dialog.endCol->setValue(10);
    state.ResumeTiming();
    dialog.btnGenerateClick();
    state.PauseTiming();
    if (table.table.Odata.Cell(10, 100001).empty()) state.SkipWithError("the block is not filled");
    SetShellHost(previous);
    state.ResumeTiming();
  }
}
BENCHMARK(FillBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
