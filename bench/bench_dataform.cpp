// Speed of the data window's table: open and save of a 10^6-cell document (".oxl", ".oxt"),
// the hidden analysis grid of 10 columns x 10^5 rows, undo of a paste of 10^5 rows, the
// recalculation of 10^5 row sums over the 10^6 cells, of a table built in memory and of the same
// table opened from CSV, and the load time and peak memory of a 200 MB CSV of random text and of
// texts of separators (10^7 commas, 25 * 10^6 commas on four lines, 20 MB of random text with a
// comma in ten, short rows "1" x 10^7, one-character cells of 20 MB) (generated into the
// benchmark's temporary folder; each load in a process of its own, started afresh from this
// program, so that no memory of the cases before it is reused), with the peer's load of the same
// file; the same texts opened by the data window (a tab of the workbench's window: the table
// with its view); and the short rows and one-character cells read by the grid's own readers of
// delimited text (LoadCsvFile and LoadTextToGrid, as the design window opens a CSV or a text).
#include "GridStreams.h"
#include "outilgrid.h"
#include "analysislaunch.h"
#include "dataformunit.h"
#include "datadocs.h"
#include "SysUtils.h"
#include "undo.h"
#include "benchtemp.h"
#include "peers/peer_run.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ox;

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

void Fill(TDataTable &t) {
  t.Odata.SetColCount(kCols + 1);
  t.Odata.SetRowCount(kRows + TDataTable::kFixedRows);
  t.GrowDescriptors();
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(0, 1000);
  char buf[32];
  for (int c = 1; c <= kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, u(gen), std::chars_format::fixed, 3);
      t.Odata.SetCell(c, TDataTable::kFixedRows + r, std::string(buf, p));
    }
  t.SetFixedText();
}

void BM_SaveDocument(benchmark::State &state, const char *ext) {
  TDataTable t;
  Fill(t);
  const std::string path = BenchTempPath(std::string("bench_dataform") + ext);
  std::vector<std::string> notices;
  std::string error;
  for (auto _ : state)
    if (!SaveDataFile(t, path, false, notices, error)) state.SkipWithError(error.c_str());
}

void BM_OpenDocument(benchmark::State &state, const char *ext) {
  const std::string path = BenchTempPath(std::string("bench_dataform") + ext);
  {
    TDataTable t;
    Fill(t);
    std::vector<std::string> notices;
    std::string error;
    SaveDataFile(t, path, false, notices, error);
  }
  for (auto _ : state) {
    TDataTable t;
    std::string error;
    if (!OpenDataFile(t, path, error)) state.SkipWithError(error.c_str());
  }
}

void BM_BuildAnalysisGrid(benchmark::State &state) {
  TDataTable t;
  Fill(t);
  for (auto _ : state) {
    TColumnLists lists;
    lists.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto grid = BuildAnalysisGrid(t, lists);
    benchmark::DoNotOptimize(grid);
  }
}

void BM_UndoPaste(benchmark::State &state) {
  TDataTable t;
  Fill(t);
  for (auto _ : state) {
    TUndoStore u;
    u.StoreUndoInfo(t, "нанеси от клипборда", TDataTable::kFixedRows, t.Odata.RowCount() - 1, 1, kCols);
    for (int c = 1; c <= kCols; ++c)
      for (int r = TDataTable::kFixedRows; r < t.Odata.RowCount(); ++r) t.Odata.SetCell(c, r, "1");
    u.Undo(t);
  }
}

// The table of Fill with an 11th column of row sums "=SUM(Ak:Jk)".
void FillSums(TDataTable &t) {
  Fill(t);
  t.Odata.SetColCount(kCols + 2);
  t.GrowDescriptors();
  for (int r = 0; r < kRows; ++r) {
    const std::string n = std::to_string(r + 1);
    t.Odata.SetCell(kCols + 1, TDataTable::kFixedRows + r, "=SUM(A" + n + ":J" + n + ")");
  }
  t.SetFixedText();
}

// Recalculation of every formula: the table built in memory, or saved as CSV (formulas as
// typed) and opened again as the data window opens it. decimal: the process-wide decimal
// separator (',' as with Bulgarian regional settings, which the CSV reader then gives the cells).
void BM_RecalculateSums(benchmark::State &state, bool fromCsv, char decimal) {
  const char before = vcl::DecimalSeparator();
  vcl::SetDecimalSeparator(decimal);
  TDataTable t;
  FillSums(t);
  if (fromCsv) {
    const std::string path = BenchTempPath("bench_dataform_sums.csv");
    std::vector<std::string> notices;
    std::string error;
    if (!SaveDataFile(t, path, true, notices, error) || !OpenDataFile(t, path, error)) state.SkipWithError(error.c_str());
  }
  for (auto _ : state) t.Engine().Recalculate();
  const oxgrid::Value v = t.Engine().CellValue(kCols + 1, TDataTable::kFixedRows);
  if (v.kind != oxgrid::Value::Kind::Number || v.num <= 0) state.SkipWithError("the sums were not computed");
  state.counters["formulas"] = static_cast<double>(t.Engine().LastEvaluationCount());
  vcl::SetDecimalSeparator(before);
}

// The kinds of text of the large CSV: ASCII words; words of which a quarter are Cyrillic (code
// page 1251 in the file, two bytes each in memory); every field quoted, some with a comma or a
// doubled quote inside.
enum class CsvText { Latin, Cyrillic, Quoted };

// A CSV of about `megabytes` MB of random text: 8 fields a line, words of 1 to 16 letters,
// every tenth field a number. The first line names the columns.
std::string MakeRandomTextCsv(CsvText kind, size_t megabytes) {
  const char *names[] = {"random_latin.csv", "random_cyrillic.csv", "random_quoted.csv"};
  const std::string path = BenchTempPath(names[static_cast<int>(kind)]);
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  std::mt19937 gen(2024);
  std::uniform_int_distribution<int> length(1, 16), letter(0, 25), pick(0, 39);
  std::string line = "a,b,c,d,e,f,g,h\r\n", word;
  out << line;
  size_t written = line.size();
  const size_t target = megabytes << 20;
  while (written < target) {
    line.clear();
    for (int f = 0; f < 8; ++f) {
      if (f) line += ',';
      const int k = pick(gen);
      word.clear();
      if (k < 4) {
        word = std::to_string(letter(gen) * 37) + "." + std::to_string(letter(gen));
      } else {
        const bool cyrillic = kind != CsvText::Latin && k < 14;
        const int n = length(gen);
        for (int i = 0; i < n; ++i) word += static_cast<char>(cyrillic ? 0xE0 + letter(gen) : 'a' + letter(gen));
      }
      if (kind == CsvText::Quoted) {
        line += '"';
        if (k % 7 == 0) line += "\"\""; // a doubled quote inside
        line.append(word, 0, word.size() / 2);
        if (k % 5 == 0) line += ',';
        line.append(word, word.size() / 2);
        line += '"';
      } else {
        line += word;
      }
    }
    line += "\r\n";
    out << line;
    written += line.size();
  }
  return path;
}

// A field of /proc/self/status in kB.
long long StatusKb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
  return -1;
}

struct LoadMeasure {
  double seconds = -1, cpuSeconds = 0, peakMb = 0, tableMb = 0, processPeakMb = 0;
  long long cells = 0;
};

// The processor time (user and system) this process has used so far.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// What opens the text: the document reader (OpenDataFile), the data window, or the grid's CSV
// reader (LoadCsvFile) or delimited-text reader (LoadTextToGrid, splitting at ",").
enum class Opener { Reader = 0, DataWindow = 1, GridReader = 2, GridTextReader = 3 };

// The option that makes this program measure one load (MeasureLoad) instead of running the
// benchmarks: --measure-load <path> <Opener as a digit> <descriptor for the result>.
constexpr char kMeasureLoad[] = "--measure-load";

// Measures one load in this process, which was started for it alone: the load's time (and its
// processor time, which a busy machine inflates less), the peak of the resident memory over the
// process's size before the load (its peak mark reset through clear_refs) and that of the whole
// process, and the memory the loaded table holds. For the data window the application, the window
// and its view are made before the measure starts.
LoadMeasure MeasureHere(const std::string &path, Opener opener, int argc, char **argv) {
  LoadMeasure r;
  const bool dataWindow = opener == Opener::DataWindow;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<TDataform> window;
  if (dataWindow) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
    window = std::make_unique<TDataform>(nullptr);
    window->ShowMessage = [](const std::string &) {};
    window->resize(1000, 700);
    window->show();
    QCoreApplication::processEvents();
  }
  const long long before = StatusKb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5"; // the peak mark starts at the present size
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  TDataTable own;
  TDataTable &t = window ? window->Table() : own;
  std::string error;
  // The grid readers fill a grid of their own (fixed cells as the table's).
  const bool grid = opener == Opener::GridReader || opener == Opener::GridTextReader;
  oxgrid::GridData read(2, 3, 1, TDataTable::kFixedRows);
  bool opened = false;
  if (opener == Opener::GridTextReader) {
    int status = 0;
    oxgrid::LoadTextToGrid(path, ',', TDataTable::kFixedRows, 1, read, status);
    opened = status == 1 || status == -3;
  } else {
    opened = opener == Opener::GridReader ? oxgrid::LoadCsvFile(path, read, error)
             : window                     ? window->OpenDataFile(path)
                                          : OpenDataFile(t, path, error);
  }
  const oxgrid::GridData &filled = grid ? read : t.Odata;
  if (opened) {
    if (window) QCoreApplication::processEvents(); // the view shows the table
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = CpuSeconds() - cpuStart;
    const long long peak = StatusKb("VmHWM:");
    r.peakMb = static_cast<double>(peak - before) / 1024;
    r.processPeakMb = static_cast<double>(peak) / 1024;
    r.tableMb = static_cast<double>(StatusKb("VmRSS:") - before) / 1024;
    // (The CSV reader puts a row's first field into the fixed column.)
    for (int c = grid ? 0 : 1; c < filled.ColCount(); ++c)
      r.cells += std::max(0, filled.LastTextRow(c) - TDataTable::kFixedRows + 1);
  }
  return r;
}

// Opens the document in a process of its own, this program started afresh (so that nothing of
// the cases measured before it, such as memory its allocator kept, is reused).
LoadMeasure MeasureLoad(const std::string &path, Opener opener) {
  int fds[2];
  LoadMeasure m;
  if (pipe(fds) != 0) return m;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const std::string how = std::to_string(static_cast<int>(opener));
    execl("/proc/self/exe", "bench_dataform", kMeasureLoad, path.c_str(), how.c_str(), fd.c_str(), nullptr);
    _exit(127);
  }
  close(fds[1]);
  if (child > 0 && read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = LoadMeasure();
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return m;
}

// Opens the document as the data window does, each time in a process of its own (MeasureLoad):
// the time of the open, and the peak memory (the worst of the runs) over the file's size: of the
// open (peak_per_file) and of the whole process (process_peak_per_file).
void OpenAndReport(benchmark::State &state, const std::string &path, Opener opener = Opener::Reader) {
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
  LoadMeasure worst;
  for (auto _ : state) {
    const LoadMeasure m = MeasureLoad(path, opener);
    if (m.seconds < 0) {
      state.SkipWithError("the file could not be opened");
      break;
    }
    state.SetIterationTime(m.seconds);
    if (m.peakMb > worst.peakMb) worst = m;
  }
  state.counters["cpu_s"] = worst.cpuSeconds;
  state.counters["file_MB"] = fileMb;
  state.counters["peak_MB"] = worst.peakMb;
  state.counters["table_MB"] = worst.tableMb;
  state.counters["peak_per_file"] = worst.peakMb / fileMb;
  state.counters["process_peak_per_file"] = worst.processPeakMb / fileMb;
  state.counters["cells"] = static_cast<double>(worst.cells);
  state.counters["bytes_per_cell"] = fileMb * (1 << 20) / static_cast<double>(std::max<long long>(worst.cells, 1));
}

// Opening a 200 MB CSV (file generated once into the temporary folder).
void BM_OpenLargeCsv(benchmark::State &state, CsvText kind) { OpenAndReport(state, MakeRandomTextCsv(kind, 200)); }

// The texts of separators and of random text that once took thousands of times their size, and
// the texts that cost the most for their size: short rows and one-character cells.
enum class SeparatorText { Commas, CommaLines, RandomText, ShortRows, OneCharCells };

// commas: 10^7 commas on one line (10 MB); comma lines: 25 * 10^6 commas with 3 line ends
// between them (four lines of equal length, 25 MB); random text: 20 MB of letters, digits and
// blanks with a comma in place of one byte in ten, a line end every 10^5 bytes on average.
std::string MakeSeparatorText(SeparatorText kind) {
  const char *names[] = {"commas.csv", "comma_lines.csv", "random_text.csv", "short_rows.csv", "one_char_cells.csv"};
  const std::string path = BenchTempPath(names[static_cast<int>(kind)]);
  if (std::filesystem::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  if (kind == SeparatorText::Commas) {
    out << std::string(10000000, ',');
  } else if (kind == SeparatorText::ShortRows) {
    // "1" and a line end, 10^7 times (20 MB).
    std::string rows;
    for (int i = 0; i < 10000000; ++i) rows += "1\n";
    out << rows;
  } else if (kind == SeparatorText::OneCharCells) {
    // Lines of 20 one-character cells (40 bytes a line), 20 MB.
    std::string line;
    for (int k = 0; k < 20; ++k) line += std::string(1, static_cast<char>('a' + k)) + (k < 19 ? "," : "\n");
    std::string text;
    text.reserve(size_t(20) << 20);
    while (text.size() + line.size() <= (size_t(20) << 20)) text += line;
    out << text;
  } else if (kind == SeparatorText::CommaLines) {
    const std::string quarter(6250000, ',');
    out << quarter << '\n' << quarter << '\n' << quarter << '\n' << quarter;
  } else {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    std::mt19937 gen(48);
    std::uniform_int_distribution<int> byte(0, 99999), letter(0, static_cast<int>(sizeof alphabet) - 2);
    std::string text(size_t(20) << 20, ' ');
    for (char &c : text) {
      const int k = byte(gen);
      c = k == 0 ? '\n' : (k % 10 == 1 ? ',' : alphabet[letter(gen)]);
    }
    out << text;
  }
  return path;
}

// Opening a text of separators.
void BM_OpenSeparatorText(benchmark::State &state, SeparatorText kind) { OpenAndReport(state, MakeSeparatorText(kind)); }
// The same text opened by the data window.
void BM_OpenInDataWindow(benchmark::State &state, SeparatorText kind) { OpenAndReport(state, MakeSeparatorText(kind), Opener::DataWindow); }
// The same text read by the grid's CSV reader and by its delimited-text reader.
void BM_OpenByGridReader(benchmark::State &state, SeparatorText kind) { OpenAndReport(state, MakeSeparatorText(kind), Opener::GridReader); }
void BM_OpenByGridTextReader(benchmark::State &state, SeparatorText kind) {
  OpenAndReport(state, MakeSeparatorText(kind), Opener::GridTextReader);
}

// The same file read by the peer, Python's csv module (bench/peers/csv_load.py), in the same run.
void PeerLoad(benchmark::State &state, const std::string &path) {
  for (auto _ : state) {
    const std::string out = benchpeer::RunPeer("csv_load.py", "'" + path + "'");
    const double seconds = benchpeer::Field(out, "best");
    if (seconds < 0) {
      state.SkipWithError("the peer did not run (python3 missing?)");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["cpu_s"] = benchpeer::Field(out, "cpubest");
    state.counters["peak_MB"] = benchpeer::Field(out, "peak_mb");
    state.counters["peak_per_file"] = benchpeer::Field(out, "peak_mb") / (static_cast<double>(std::filesystem::file_size(path)) / (1 << 20));
    state.counters["cells"] = benchpeer::Field(out, "cells");
  }
}
void BM_OpenLargeCsvPeer(benchmark::State &state, CsvText kind) { PeerLoad(state, MakeRandomTextCsv(kind, 200)); }
void BM_OpenSeparatorTextPeer(benchmark::State &state, SeparatorText kind) { PeerLoad(state, MakeSeparatorText(kind)); }

} // namespace

BENCHMARK_CAPTURE(BM_OpenLargeCsv, latin, CsvText::Latin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenLargeCsv, cyrillic_1251, CsvText::Cyrillic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenLargeCsv, quoted, CsvText::Quoted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenSeparatorText, commas_1e7, SeparatorText::Commas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenSeparatorText, commas_25e6_4_lines, SeparatorText::CommaLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenSeparatorText, random_text_20MB, SeparatorText::RandomText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenSeparatorText, short_rows_1e7, SeparatorText::ShortRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenSeparatorText, one_char_cells_20MB, SeparatorText::OneCharCells)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenInDataWindow, short_rows_1e7, SeparatorText::ShortRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenInDataWindow, one_char_cells_20MB, SeparatorText::OneCharCells)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenInDataWindow, random_text_20MB, SeparatorText::RandomText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenByGridReader, short_rows_1e7, SeparatorText::ShortRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenByGridReader, one_char_cells_20MB, SeparatorText::OneCharCells)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenByGridTextReader, short_rows_1e7, SeparatorText::ShortRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenByGridTextReader, one_char_cells_20MB, SeparatorText::OneCharCells)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_OpenSeparatorTextPeer, commas_1e7, SeparatorText::Commas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenSeparatorTextPeer, commas_25e6_4_lines, SeparatorText::CommaLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenSeparatorTextPeer, random_text_20MB, SeparatorText::RandomText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenLargeCsvPeer, latin, CsvText::Latin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenLargeCsvPeer, cyrillic_1251, CsvText::Cyrillic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenLargeCsvPeer, quoted, CsvText::Quoted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_RecalculateSums, memory_point, false, '.')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecalculateSums, csv_point, true, '.')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecalculateSums, memory_comma, false, ',')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecalculateSums, csv_comma, true, ',')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveDocument, oxl, ".oxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveDocument, oxt, ".oxt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, oxl, ".oxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, oxt, ".oxt")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAnalysisGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoPaste)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // One load measured in this process, started for it by MeasureLoad.
  if (argc == 5 && std::string(argv[1]) == kMeasureLoad) {
    static int qtArgc = 1;
    const LoadMeasure r = MeasureHere(argv[2], static_cast<Opener>(std::atoi(argv[3])), qtArgc, argv);
    const int fd = std::atoi(argv[4]);
    return write(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
