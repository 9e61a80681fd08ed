// Speed of the data window's editing tools on a table of 10 columns x 10^5 rows (10^6 cells):
// the sort command by two keys (against pandas' sort_values of the same table, timed in the same
// run by bench/peers/sort_values.py; run with --benchmark_enable_random_interleaving=true so that
// the rounds of both alternate; the first sort of the window and the peer's first call are
// reported beside the rounds, first_sort_ms and first_call_ms), a filter by a two-part condition, a paste of 10^6 cells from the
// clipboard, replace over all cells, and the printout of 10^4 rows to a PDF file.
#include "GridView.h"
#include "benchgui.h"
#include "peers/peer_run.h"
#include "benchtemp.h"
#include "dataformunit.h"
#include "dataprint.h"
#include "filtering.h"
#include "msgbox.h"
#include "findreplace.h"
#include "sorting.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>

#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>

#include <sys/resource.h>

using namespace ox;

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

// Numbers with three decimals; column 1 holds few distinct values, so that the second key
// decides between equal first keys.
void Fill(TDataTable &t, int rows = kRows) {
  t.Odata.SetColCount(kCols + 1);
  t.Odata.SetRowCount(rows + TDataTable::kFixedRows);
  t.GrowDescriptors();
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(0, 1000);
  char buf[32];
  for (int c = 1; c <= kCols; ++c)
    for (int r = 0; r < rows; ++r) {
      const double v = c == 1 ? std::floor(u(gen) / 100) : u(gen);
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
      t.Odata.SetCell(c, TDataTable::kFixedRows + r, std::string(buf, p));
    }
  t.SetFixedText();
  t.RefreshUsedRange();
}

std::unique_ptr<TDataform> FilledWindow() {
  auto d = std::make_unique<TDataform>();
  Fill(d->Table());
  d->GridView()->Model()->Reset();
  return d;
}

void SelectAll(TDataform &d) {
  d.Table().Odata.SetSelection({1, TDataTable::kFixedRows, kCols, kRows + TDataTable::kFixedRows - 1});
  d.Table().CurrentCol = 1;
  d.Table().CurrentRow = TDataTable::kFixedRows;
}

// Minor page faults of this process so far (a count no load changes; each costs the more, the
// dearer the machine makes a first touch of memory).
long MinorFaults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The whole command as the user runs it: the block handed to the dialog, the undo step, the sort
// by column A (alternately ascending and descending) and B ascending, the rows written back. One
// window sorted round after round, as the peer sorts one frame round after round; its first sort
// (the first copy of the block into memory the window has not used yet, as the peer's first call
// makes its first frame) is made before the timed rounds and reported beside them: first_sort_ms
// and first_sort_faults.
void BM_SortCommandTwoKeys(benchmark::State &state) {
  // Kept for the whole run, never destroyed (the application it belongs to ends first).
  static TDataform *d = nullptr;
  static bool descending = false;
  static double firstMs = 0, firstFaults = 0;
  auto sort = [] {
    SelectAll(*d);
    d->SortingClick();
    descending = !descending;
  };
  if (!d) {
    d = FilledWindow().release();
    d->ShowModal = [](QDialog *dialog) {
      auto *form = static_cast<TSortForm *>(dialog);
      form->Cols[1]->setCurrentIndex(1);
      form->Dir[0]->setCurrentIndex(descending ? 1 : 0);
      form->SortButton->click();
      form->Office97Button1->click();
    };
    const long faults = MinorFaults();
    const auto t0 = std::chrono::steady_clock::now();
    sort();
    firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    firstFaults = static_cast<double>(MinorFaults() - faults);
  }
  const long faults = MinorFaults();
  for (auto _ : state) sort();
  // The minor page faults of a sort.
  state.counters["faults"] = static_cast<double>(MinorFaults() - faults) / static_cast<double>(state.iterations());
  state.counters["first_sort_ms"] = firstMs;
  state.counters["first_sort_faults"] = firstFaults;
}

// The peer: the table's cells as comma-separated text, sorted by pandas (each peer process a
// repetition: its best of 10 rounds the time, its median a counter).
void BM_SortPandasPeer(benchmark::State &state) {
  const std::string path = BenchTempPath("bench_datatools_sort.csv");
  {
    TDataTable t;
    Fill(t);
    std::ofstream out(path);
    for (int r = TDataTable::kFixedRows; r < t.Odata.RowCount(); ++r)
      for (int c = 1; c <= kCols; ++c) out << t.Odata.CellView(c, r) << (c < kCols ? ',' : '\n');
  }
  benchpeer::MeasurePeer(state, "sort_values.py", "'" + path + "' 10 alternate asc", "python3-pandas");
}

// Several rounds of each side: the fastest, the median and the slowest.
void SortRounds(benchmark::internal::Benchmark *b) { benchpeer::Spread(b, 5); }

void BM_FilterTwoPartCondition(benchmark::State &state) {
  auto d = FilledWindow();
  d->ShowModal = [](QDialog *dialog) {
    auto *f = static_cast<TFilterUnit *>(dialog);
    f->AdvEdit1->setText(QStringLiteral("(AND) Col3 : >250 & <=750"));
    f->Office97Button1->click();
  };
  for (auto _ : state) {
    d->DeleteAllFilterConditions();
    d->AddFilterCondition();
  }
}

void BM_PasteMillionCells(benchmark::State &state) {
  std::string text;
  {
    TDataTable t;
    Fill(t);
    for (int r = TDataTable::kFixedRows; r < t.Odata.RowCount(); ++r) {
      for (int c = 1; c <= kCols; ++c) {
        text += t.Odata.Cell(c, r);
        text += c < kCols ? '\t' : '\r';
      }
      text += '\n';
    }
  }
  QApplication::clipboard()->setText(QString::fromStdString(text));
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<TDataform>();
    d->Table().CurrentCol = 1;
    d->Table().CurrentRow = TDataTable::kFixedRows;
    state.ResumeTiming();
    d->PasteClick();
    state.PauseTiming();
    if (d->Table().LastUsedRow != kRows + 1) state.SkipWithError("paste incomplete");
    d.reset();
    state.ResumeTiming();
  }
}

void BM_ReplaceOverAllCells(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto d = FilledWindow();
    d->ReplaceClick();
    auto *dialog = d->findChild<TFindReplaceDialog *>(QStringLiteral("ReplaceDialog"));
    dialog->FindEdit->setText(QStringLiteral("99"));
    dialog->ReplaceEdit->setText(QStringLiteral("#"));
    state.ResumeTiming();
    dialog->GlobalClick();
    state.PauseTiming();
    state.counters["replaced"] = d->UndoStore().UndoCount();
    d.reset();
    state.ResumeTiming();
  }
}

void BM_PrintTenThousandRowsToPdf(benchmark::State &state) {
  TDataTable t;
  Fill(t, 10000);
  const QString pdf = QString::fromStdString(BenchTempPath("bench_datatools.pdf"));
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const auto lines = DataPrintLayout(t, PrintRange(t, {1, 2, 1, 2}), false, PrinterLineChars(printer));
    if (!PrintLines(printer, lines)) state.SkipWithError("printer");
  }
}

} // namespace

BENCHMARK(BM_SortCommandTwoKeys)->Iterations(4)->Apply(SortRounds);
BENCHMARK(BM_SortPandasPeer)->UseManualTime()->Iterations(1)->Apply(SortRounds);
BENCHMARK(BM_FilterTwoPartCondition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceOverAllCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrintTenThousandRowsToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) {
  // Messages (such as "all replaced") are answered without a box.
  SetMessageHandler([](const TMessageRequest &) { return int(mrOk); });
  return RunGuiBenchmarks(argc, argv);
}
