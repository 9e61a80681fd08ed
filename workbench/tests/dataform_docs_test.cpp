#include "datadocs.h"
#include "dataform_support.h"

#include "SysUtils.h"
#include "TempFiles.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using ox::TDataTable;

namespace {

// A table with names, kinds, levels, a formula, Bulgarian text and a changed width.
void FillSample(TDataTable &t) {
  t.ColumnDescriptors[1] = "Тегло;n;d;";
  t.ColumnDescriptors[2] = "Смяна;p;d;първа;втора";
  t.ColumnDescriptors[3] = "regression1;m;";
  t.ShowNames();
  t.Odata.SetCell(1, 2, "3.25");
  t.Odata.SetCell(1, 3, "=A1*2");
  t.Odata.SetCell(2, 2, "първа");
  t.Odata.SetCell(2, 3, "втора, нощна");
  t.Odata.SetCell(3, 2, "b1 = 0.5");
  t.Odata.SetCell(4, 5, "Mr. Smith");
  t.Odata.SetColWidth(2, 133);
  t.Changed = true;
}

std::string Path(const std::string &name) { return oxtest::TempRoot() + "/" + name; }

} // namespace

class DocRoundTrip : public testing::TestWithParam<const char *> {};

TEST_P(DocRoundTrip, NativeFormatKeepsEverything) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  FillSample(t);
  const std::string path = Path(std::string("doc") + GetParam());
  std::vector<std::string> notices;
  std::string error;
  const bool csv = std::string(GetParam()) == ".csv"; // an export: formulas only when shown
  ASSERT_TRUE(ox::SaveDataFile(t, path, csv, notices, error)) << error;
  EXPECT_EQ(t.Changed, csv);
  EXPECT_EQ(t.DocumentName, csv ? "" : path);
  EXPECT_EQ(t.Odata.Cell(2, 1), "Смяна"); // names shown again after the save

  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
  EXPECT_TRUE(u.Loaded);
  EXPECT_EQ(dftest::Take(u), dftest::Take(t));
  EXPECT_EQ(ox::GetCellValueText(u.Odata, 1, 3), "6.5");
  if (std::string(GetParam()) == ".oxl") {
    EXPECT_EQ(u.Odata.ColWidth(2), 133);
  }
}

// A column the user headed "Име" (no number) keeps that header and its kind through a save and
// the next open: only "Име" and a number is a name the table gives.
TEST_P(DocRoundTrip, AHeaderOfTheStemAloneIsTheUsers) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  t.ColumnDescriptors[2] = "Име;p;d;a;b";
  t.ShowNames();
  t.Odata.SetCell(2, 2, "a");
  t.Odata.SetCell(2, 3, "b");
  const std::string path = Path(std::string("names") + GetParam());
  std::vector<std::string> notices;
  std::string error;
  ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
  EXPECT_EQ(t.ColumnDescriptors[2], "Име;p;d;a;b");
  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
  EXPECT_EQ(u.ColumnDescriptors[2], "Име;p;d;a;b");
  EXPECT_EQ(u.Odata.Cell(2, 1), "Име");
  EXPECT_EQ(u.ColumnDescriptors[1], "Име1;n;d;");
}

INSTANTIATE_TEST_SUITE_P(Native, DocRoundTrip, testing::Values(".oxl", ".oxt", ".csv"));

TEST(DataDocs, OxtByteLayout) {
  TDataTable t(3, 4); // columns 1..2, data rows 2..3
  t.ColumnDescriptors[1] = "Я;n;d;";
  t.Odata.SetCell(2, 3, " 7 ");
  std::vector<double> want;
  auto text = [&](const std::string &cp1251) {
    for (unsigned char c : cp1251) want.push_back(c);
  };
  text("\xDF;n;d;"), want.push_back(9), text("Име2;n;d;"), want.push_back(9), want.push_back(13);
  want.push_back(9), want.push_back(9), want.push_back(13);
  want.push_back(9), text("7"), want.push_back(9), want.push_back(13);
  // "Име2" is written in code page 1251
  std::string bytes;
  for (double v : want) bytes.append(reinterpret_cast<const char *>(&v), 8);
  std::string cp = bytes;
  const std::string got = ox::WriteOxtBytes(t);
  // The descriptor of column 2 is in cp1251: compare after converting our expectation.
  std::vector<double> decoded(got.size() / 8);
  std::memcpy(decoded.data(), got.data(), got.size());
  std::vector<double> expect;
  for (unsigned char c : std::string("\xDF;n;d;")) expect.push_back(c);
  expect.push_back(9);
  for (unsigned char c : std::string("\xC8\xEC\xE5" "2;n;d;")) expect.push_back(c);
  for (double v : {9.0, 13.0, 9.0, 9.0, 13.0, 9.0}) expect.push_back(v);
  expect.push_back('7');
  for (double v : {9.0, 13.0}) expect.push_back(v);
  EXPECT_EQ(decoded, expect);
}

TEST(DataDocs, OxlHandBuiltStreamIsRead) {
  // TGridPropIO ColCount 3, RowCount 3, then 9 cell records; cell (1,1) holds a descriptor,
  // cell (1,2) the text "x".
  auto shortStr = [](const std::string &s) { return std::string(1, static_cast<char>(s.size())) + s; };
  auto intProp = [&](const std::string &n, int v) { return shortStr(n) + '\x02' + static_cast<char>(v); };
  auto textProp = [&](const std::string &n, const std::string &v) { return shortStr(n) + '\x06' + shortStr(v); };
  std::string s = "TPF0" + shortStr("TGridPropIO") + '\0' + intProp("ColCount", 3) + intProp("RowCount", 3) +
                  textProp("ColWidths", "80,90,80") + textProp("RowHeights", "21,21,21") + shortStr("FullGrid") +
                  '\x09' + std::string(2, '\0');
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      s += "TPF0" + shortStr("TGridCellIO") + '\0' + intProp("Col", c) + intProp("Row", r);
      if (c == 1 && r == 1) s += textProp("Cell", "Ves;p;d;x");
      if (c == 1 && r == 2) s += textProp("Cell", "x");
      s += shortStr("HasProp") + '\x08' + std::string(2, '\0');
    }
  const std::string path = Path("hand.oxl");
  oxtest::WriteFile(path, s);
  TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, path, error)) << error;
  EXPECT_EQ(t.Odata.ColCount(), 3);
  EXPECT_EQ(t.Odata.ColWidth(1), 90);
  EXPECT_EQ(t.ColumnDescriptors[1], "Ves;p;d;x");
  EXPECT_EQ(t.Odata.Cell(1, 1), "Ves");
  EXPECT_EQ(t.Odata.Cell(1, 2), "x");
  EXPECT_EQ(t.ColumnDescriptors[2], "Име2;n;d;");
  // And our own writer gives these very bytes back for cells, names and sizes.
  TDataTable u(3, 3);
  std::vector<std::string> notices;
  ASSERT_TRUE(ox::SaveDataFile(t, Path("again.oxl"), false, notices, error));
  ASSERT_TRUE(ox::OpenDataFile(u, Path("again.oxl"), error));
  EXPECT_EQ(dftest::Take(u), dftest::Take(t));
}

namespace {
std::string Doubles(std::initializer_list<double> v) {
  std::string s;
  for (double d : v) s.append(reinterpret_cast<const char *>(&d), 8);
  return s;
}
} // namespace

TEST(DataDocs, MalformedFilesLeaveTheTableUntouched) {
  vcl::SetDecimalSeparator('.');
  TDataTable ref;
  FillSample(ref);
  std::string error;
  std::vector<std::string> notices;
  ASSERT_TRUE(ox::SaveDataFile(ref, Path("good.oxl"), false, notices, error));
  const std::string good = oxtest::ReadFile(Path("good.oxl"));
  std::string hugeCounts = good;
  hugeCounts[good.find("ColCount") + 9] = '\x04';
  hugeCounts.insert(good.find("ColCount") + 10, std::string("\xff\xff\xff", 3));
  std::string longPastEnd = good;
  const size_t cell = good.find("Cell\x06");
  longPastEnd[cell + 4] = '\x0c';
  longPastEnd.insert(cell + 5, std::string("\xff\xff\xff\x7f", 4));
  const std::string goodOxt = ox::WriteOxtBytes(ref);
  std::string alteredOxt = goodOxt; // a character of the first data row became a cell end
  for (size_t at = 0, rowEnds = 0; at < goodOxt.size(); at += 8) {
    double code;
    std::memcpy(&code, goodOxt.data() + at, 8);
    rowEnds += code == 13;
    if (rowEnds == 1 && code != 9 && code != 13) {
      alteredOxt.replace(at, 8, Doubles({9}));
      break;
    }
  }
  ASSERT_NE(alteredOxt, goodOxt);
  std::string raggedTab(20000, '\t');
  raggedTab += "\r\n";
  for (int i = 0; i < 20000; ++i) raggedTab += "1\t\r\n";
  std::string raggedCsv = std::string(20000, ',') + "\n";
  for (int i = 0; i < 20000; ++i) raggedCsv += "1\n";
  struct Case { const char *name; std::string bytes; };
  const Case cases[] = {
      {"cut.oxt", goodOxt.substr(0, goodOxt.size() - 8)},
      {"cutrow.oxt", goodOxt.substr(0, goodOxt.size() / 2 / 8 * 8)},
      {"altered.oxt", alteredOxt},
      {"empty.oxt", ""},
      {"ragged.txt", raggedTab},
      {"ragged.csv", raggedCsv},
      {"cut.oxl", good.substr(0, good.size() / 2)},
      {"huge.oxl", hugeCounts},
      {"pastend.oxl", longPastEnd},
      {"empty.oxl", ""},
      {"foreign.oxl", "hello world"},
      {"nan.oxt", Doubles({65, std::numeric_limits<double>::quiet_NaN(), 9, 13})},
      {"big.oxt", Doubles({65, 1e300, 9, 13})},
      {"neg.oxt", Doubles({-1.5, 9, 13})},
      {"beyond.oxt", Doubles({-1114112, 9, 13})}, // a negated code point beyond U+10FFFF
      {"surrogate.oxt", Doubles({-0xD800, 9, 13})},
      {"odd.oxt", Doubles({65, 9}) + "abc"},
      {"ole.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0')},
      {"zip.xls", std::string("PK\x03\x04", 4) + std::string(100, 'x')},
      {"unknown.qqq", "a\tb\r\n"},
  };
  for (const Case &c : cases) {
    TDataTable t;
    FillSample(t);
    t.DocumentName = "Таблица - 1";
    const auto before = dftest::Take(t);
    oxtest::WriteFile(Path(c.name), c.bytes);
    error.clear();
    EXPECT_FALSE(ox::OpenDataFile(t, Path(c.name), error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_FALSE(t.Loaded);
    EXPECT_TRUE(t.Changed);
    EXPECT_EQ(t.DocumentName, "Таблица - 1") << c.name;
    EXPECT_EQ(dftest::Take(t), before) << c.name;
  }
  TDataTable t;
  EXPECT_FALSE(ox::OpenDataFile(t, Path("missing.oxl"), error));
  EXPECT_EQ(error, "Грешка при отваряне на " + Path("missing.oxl") + ": файлът или папката не съществува");
  EXPECT_FALSE(ox::OpenDataFile(t, Path("ole.xls"), error));
  EXPECT_NE(error.find("Excel"), std::string::npos);
}

// Only regular files are opened, each refusal says why, and a name that is not UTF-8 opens.
TEST(DataDocs, SpecialFilesAreRefusedWithTheirReason) {
  const std::string fifo = Path("pipe.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder.oxl"));
  struct Case {
    std::string path;
    const char *reason;
  } cases[] = {
      {fifo, "не е обикновен файл"},            // would block for ever waiting for a writer
      {Path("folder.oxl"), "това е папка"},
      {Path("missing.csv"), "не съществува"},
      {"", "не е зададено име"},
  };
  for (const Case &c : cases) {
    TDataTable t;
    FillSample(t);
    const auto before = dftest::Take(t);
    std::string error;
    EXPECT_FALSE(ox::OpenDataFile(t, c.path, error)) << c.path;
    EXPECT_EQ(error.rfind("Грешка при отваряне на " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(dftest::Take(t), before) << c.path;
  }
  if (geteuid() != 0) { // the superuser reads anything
    oxtest::WriteFile(Path("secret.csv"), "1,2\n");
    chmod(Path("secret.csv").c_str(), 0);
    TDataTable t;
    std::string error;
    EXPECT_FALSE(ox::OpenDataFile(t, Path("secret.csv"), error));
    EXPECT_NE(error.find("няма права"), std::string::npos) << error;
  }
  const std::string latin1 = Path("caf\xE9.csv"); // a name written by a Latin-1 system
  oxtest::WriteFile(latin1, "a,b\n1,2\n");
  TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, latin1, error)) << error;
  EXPECT_EQ(t.Odata.Cell(2, TDataTable::kFixedRows), "2"); // the first line names the columns
  // Through a QString (the file dialog, the command line) the name has lost its byte; the file
  // is found again in its folder.
  const QString decoded = QFile::decodeName(QByteArray::fromStdString(latin1));
  ASSERT_NE(decoded.toStdString(), latin1);
  EXPECT_EQ(ox::FilePathBytes(decoded), latin1);
  EXPECT_EQ(ox::FilePathBytes(QStringLiteral("/plain/name.csv")), "/plain/name.csv");
}

// A save keeps the target's permissions, refuses a read-only target, says why it failed, and
// works for names up to the system's limit.
TEST(DataDocs, SavesKeepPermissionsAndNameTheirCause) {
  TDataTable t;
  FillSample(t);
  std::string error;
  std::vector<std::string> notices;
  const std::string priv = Path("private.oxl");
  oxtest::WriteFile(priv, "old");
  chmod(priv.c_str(), 0600);
  ASSERT_TRUE(ox::SaveDataFile(t, priv, false, notices, error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(priv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A link to a document stays a link; the document it points to is written.
  std::filesystem::create_symlink(priv, Path("link.oxl"));
  ASSERT_TRUE(ox::SaveDataFile(t, Path("link.oxl"), false, notices, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.oxl")));
  EXPECT_EQ(oxtest::ReadFile(priv), oxtest::ReadFile(Path("link.oxl")));

  const std::string locked = Path("locked.csv");
  oxtest::WriteFile(locked, "precious");
  chmod(locked.c_str(), 0444);
  EXPECT_FALSE(ox::SaveDataFile(t, locked, false, notices, error));
  EXPECT_EQ(oxtest::ReadFile(locked), "precious");
  EXPECT_NE(error.find("само за четене"), std::string::npos) << error;

  std::filesystem::create_directory(Path("target.csv"));
  EXPECT_FALSE(ox::SaveDataFile(t, Path("target.csv"), false, notices, error));
  EXPECT_NE(error.find("това е папка"), std::string::npos) << error;
  EXPECT_FALSE(ox::SaveDataFile(t, Path("no/such/folder/x.oxt"), false, notices, error));
  EXPECT_NE(error.find("не съществува"), std::string::npos) << error;
  if (geteuid() != 0) {
    std::filesystem::create_directory(Path("readonly"));
    chmod(Path("readonly").c_str(), 0555);
    EXPECT_FALSE(ox::SaveDataFile(t, Path("readonly/x.oxt"), false, notices, error));
    EXPECT_NE(error.find("няма права"), std::string::npos) << error;
  }

  const std::string longest = Path(std::string(251, 'n') + ".oxt"); // 255 bytes
  ASSERT_TRUE(ox::SaveDataFile(t, longest, false, notices, error)) << error;
  TDataTable back;
  ASSERT_TRUE(ox::OpenDataFile(back, longest, error)) << error;
  EXPECT_EQ(back.Odata.Cell(4, 5), "Mr. Smith");
  // No temporary file is left behind by any of the saves.
  for (const auto &e : std::filesystem::directory_iterator(oxtest::TempRoot()))
    EXPECT_NE(e.path().filename().string().rfind(".ox", 0), 0u) << e.path();
}

// A save killed half-way leaves its temporary ".ox<pid>-<six characters>.tmp"; the next save into
// that folder removes it (nobody holds it locked, whatever process now has its id), and nothing a
// save that runs holds.
TEST(DataDocs, NextSaveRemovesTemporariesOfKilledSaves) {
  std::filesystem::create_directory(Path("killed"));
  const std::string dir = Path("killed");
  // What a killed save leaves: its temporary, never renamed, named with its process id.
  QProcess writer;
  writer.start("sh", {"-c", "printf half > \"$0/.ox$$-k1ll3d.tmp\"; echo $$", QString::fromStdString(dir)});
  ASSERT_TRUE(writer.waitForFinished(120000));
  const std::string ended = writer.readAllStandardOutput().trimmed().toStdString();
  const std::string stale = ".ox" + ended + "-k1ll3d.tmp", reused = ".ox" + std::to_string(getppid()) + "-r3us3d.tmp";
  oxtest::WriteFile(dir + "/" + reused, "x"); // an unrelated process has its id now
  const std::vector<std::string> kept = {".ox" + std::to_string(getppid()) + "-abc123.tmp", // a save that runs
                                         ".oxabc123.tmp",                                   // not of our naming
                                         ".ox" + ended + "-abc123.bak", "notes.tmp"};
  for (const auto &name : kept)
    if (name != kept[0]) oxtest::WriteFile(dir + "/" + name, "x");
  const int running = vcl::CreateLockedTemporary(dir + "/" + kept[0]);
  ASSERT_GE(running, 0);
  ASSERT_TRUE(std::filesystem::exists(dir + "/" + stale));
  TDataTable t;
  FillSample(t);
  std::vector<std::string> notices;
  std::string error;
  ASSERT_TRUE(ox::SaveDataFile(t, dir + "/doc.oxl", false, notices, error)) << error;
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("doc.oxl");
  EXPECT_EQ(names, expected);
  ::close(running);
}

// Every format a table is saved in, onto a link that another user planted under the document's
// name in a folder every user may write to (such as /tmp): the save is refused with the reason,
// and the file the link points to keeps its content.
TEST(DataDocs, NoSaveFollowsAnotherUsersLinkInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs the superuser";
  {
    const std::string probe = Path("owner-probe");
    oxtest::WriteFile(probe, "");
    const bool given = lchown(probe.c_str(), 12345, 12345) == 0;
    if (!given) GTEST_SKIP() << "files cannot be given to other users here (" << std::strerror(errno) << ")";
  }
  const std::string shared = Path("shared"), victim = Path("data.txt");
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  oxtest::WriteFile(victim, "precious");
  TDataTable t;
  FillSample(t);
  for (const char *ext : {".oxl", ".oxt", ".txt", ".xls", ".csv", ".htm", ".asc"}) {
    SCOPED_TRACE(ext);
    const std::string doc = shared + "/doc" + ext;
    std::filesystem::create_symlink(victim, doc);
    ASSERT_EQ(lchown(doc.c_str(), 12345, 12345), 0);
    std::vector<std::string> notices;
    std::string error;
    EXPECT_FALSE(ox::SaveDataFile(t, doc, false, notices, error));
    EXPECT_NE(error.find("връзка на друг потребител"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(doc));
    EXPECT_EQ(oxtest::ReadFile(victim), "precious");
  }
}

TEST(DataDocs, FailedSaveKeepsOldFileAndBackupIsKept) {
  TDataTable t;
  FillSample(t);
  std::string error;
  std::vector<std::string> notices;
  const std::string path = Path("keep.oxl");
  ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error));
  const std::string first = oxtest::ReadFile(path);
  t.Odata.SetCell(1, 2, "9");
  ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error));
  EXPECT_EQ(oxtest::ReadFile(path + ".bak"), first);
  const std::string second = oxtest::ReadFile(path);
  // A save that cannot complete (the target is a folder's child that cannot be written).
  std::filesystem::create_directory(Path("dir.oxl.~tmp"));
  std::filesystem::create_directory(Path("dir.oxl"));
  t.Changed = true;
  EXPECT_FALSE(ox::SaveDataFile(t, Path("dir.oxl"), false, notices, error));
  EXPECT_EQ(error.rfind("Грешка при записването на файла", 0), 0u);
  EXPECT_TRUE(t.Changed);
  EXPECT_FALSE(t.SaveSucceeded);
  EXPECT_EQ(oxtest::ReadFile(path), second);
}

TEST(DataDocs, ExportsLeaveNameAndChangedAlone) {
  vcl::SetDecimalSeparator('.');
  for (const char *ext : {".htm", ".asc", ".csv", ".xls", ".txt"}) {
    TDataTable t;
    FillSample(t);
    t.DocumentName = "Таблица - 2";
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, Path(std::string("exp") + ext), false, notices, error)) << ext;
    EXPECT_TRUE(t.Changed) << ext;
    EXPECT_TRUE(t.SaveSucceeded) << ext;
    EXPECT_EQ(t.DocumentName, "Таблица - 2") << ext;
    EXPECT_FALSE(notices.empty()) << ext;
  }
}

TEST(DataDocs, TabTextWritesEveryRowAndReadsBack) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  std::vector<std::string> notices;
  std::string error;
  ASSERT_TRUE(ox::SaveDataFile(t, Path("fresh.xls"), false, notices, error));
  const std::string text = oxtest::ReadFile(Path("fresh.xls"));
  EXPECT_EQ(text, [] {
    std::string line(30, '\t');
    std::string all;
    for (int i = 0; i < 400; ++i) all += line + "\r\n";
    return all;
  }());
  // Values and formulas; a cell with a TAB survives.
  FillSample(t);
  t.Odata.SetCell(5, 2, "a\tb");
  t.Odata.SetCell(6, 2, "Г—"); // code page 1251 bytes that would read as the UTF-8 of "×"
  ASSERT_TRUE(ox::SaveDataFile(t, Path("v.xls"), false, notices, error));
  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, Path("v.xls"), error)) << error;
  EXPECT_EQ(u.DocumentName, Path("v.xls") + ".oxl");
  // No descriptor line: the first line is data (from the first data row), generated names.
  EXPECT_EQ(u.Odata.Cell(1, 2), "3.25");
  EXPECT_EQ(u.Odata.Cell(1, 3), "=A1*2");
  EXPECT_EQ(u.Odata.Cell(5, 2), "a\tb");
  EXPECT_EQ(u.Odata.Cell(6, 2), "Г—");
  EXPECT_EQ(u.Odata.Cell(2, 3), "втора, нощна");
  EXPECT_EQ(u.ColumnDescriptors[1], "Име1;n;d;");
}

TEST(DataDocs, TabTextWithDescriptorLineRestoresKinds) {
  vcl::SetDecimalSeparator(',');
  oxtest::WriteFile(Path("d.txt"), "W;n;d;\tS;p;d;a;b\t\r\n1.5\ta\t\r\n2,5\tb.c\t\r\n");
  TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, Path("d.txt"), error)) << error;
  EXPECT_EQ(t.ColumnDescriptors[2], "S;p;d;a;b");
  EXPECT_EQ(t.Odata.Cell(2, 1), "S");
  EXPECT_EQ(t.Odata.Cell(1, 2), "1,5"); // a number takes the process-wide separator
  EXPECT_EQ(t.Odata.Cell(1, 3), "2,5");
  EXPECT_EQ(t.Odata.Cell(2, 3), "b.c"); // texts stay verbatim
  vcl::SetDecimalSeparator('.');
}

// A CSV of another program (no letter row) is data from the first data row on; a first line of
// names over numbers names the columns instead.
TEST(DataDocs, ForeignCsvNamesItsColumnsOnlyFromANameLine) {
  struct Case {
    const char *what, *text;
    std::vector<std::string> descriptors; // of columns 1, 2
    std::vector<std::string> row2, row3;  // cells of columns 1, 2 in grid rows 2 and 3
  };
  const Case cases[] = {
      {"names over numbers", "x,y\r\n1,2\r\n3,4\r\n", {"x;n;d;", "y;n;d;"}, {"1", "2"}, {"3", "4"}},
      {"a number below one name is enough", "Партида;Тегло\r\nA7;3,5\r\n", {"Партида;n;d;", "Тегло;n;d;"}, {"A7", "3,5"}, {"", ""}},
      {"a descriptor stands as it is", "\"W;p;d;a;b\",V\r\na,2\r\n", {"W;p;d;a;b", "V;n;d;"}, {"a", "2"}, {"", ""}},
      {"numbers only", "1,2\r\n3,4\r\n", {"Име1;n;d;", "Име2;n;d;"}, {"1", "2"}, {"3", "4"}},
      {"texts over texts", "a,b\r\nc,d\r\n", {"Име1;n;d;", "Име2;n;d;"}, {"a", "b"}, {"c", "d"}},
      {"a number in the first line", "x,5\r\n1,2\r\n", {"Име1;n;d;", "Име2;n;d;"}, {"x", "5"}, {"1", "2"}},
      {"one line", "x,y\r\n", {"Име1;n;d;", "Име2;n;d;"}, {"x", "y"}, {"", ""}},
      {"a \";\" in a name of a comma CSV", "id,comment; note\r\n1,hello\r\n2,x\r\n", {"id;n;d;", "comment, note;n;d;"},
       {"1", "hello"}, {"2", "x"}},
      {"a column headed \"Име\"", "Име,Тегло\r\nA7,3\r\n", {"Име;n;d;", "Тегло;n;d;"}, {"A7", "3"}, {"", ""}},
      {"decimal commas and \"; \", no names", "1,5; 2,3\r\n3,5; 4,25\r\n", {"Име1;n;d;", "Име2;n;d;"},
       {"1,5", "2,3"}, {"3,5", "4,25"}},
  };
  vcl::SetDecimalSeparator(',');
  for (const Case &c : cases) {
    oxtest::WriteFile(Path("other.csv"), c.text);
    TDataTable t;
    std::string error;
    ASSERT_TRUE(ox::OpenDataFile(t, Path("other.csv"), error)) << c.what << ": " << error;
    for (int col = 1; col <= 2; ++col) {
      EXPECT_EQ(t.ColumnDescriptors[col], c.descriptors[col - 1]) << c.what;
      EXPECT_EQ(t.Odata.Cell(col, 1), ox::GetDescriptorField(c.descriptors[col - 1], 1)) << c.what;
      EXPECT_EQ(t.Odata.Cell(col, 2), c.row2[col - 1]) << c.what;
      EXPECT_EQ(t.Odata.Cell(col, 3), c.row3[col - 1]) << c.what;
    }
    EXPECT_EQ(t.Odata.Cell(1, 0), "A") << c.what;
  }
  vcl::SetDecimalSeparator('.');
}

// A long text import reports its progress every 500 lines and at its end.
TEST(DataDocs, LongTextImportReportsProgress) {
  std::string text = "a,b\r\n";
  for (int i = 0; i < 1203; ++i) text += std::to_string(i) + "," + std::to_string(2 * i) + "\r\n";
  oxtest::WriteFile(Path("long.csv"), text);
  std::string tab;
  for (int i = 0; i < 1204; ++i) tab += std::to_string(i) + "\t\r\n";
  oxtest::WriteFile(Path("long.txt"), tab);
  std::string shortText;
  for (int i = 0; i < 500; ++i) shortText += "1\t\r\n";
  oxtest::WriteFile(Path("short.txt"), shortText);
  const std::vector<std::pair<size_t, size_t>> expected = {{500, 1204}, {1000, 1204}, {1204, 1204}};
  for (const char *name : {"long.csv", "long.txt"}) {
    std::vector<std::pair<size_t, size_t>> calls;
    TDataTable t;
    std::string error;
    ASSERT_TRUE(ox::OpenDataFile(t, Path(name), error, [&](size_t done, size_t total) {
      calls.emplace_back(done, total);
      return true;
    }))
        << error;
    EXPECT_EQ(calls, expected) << name;
  }
  std::vector<std::pair<size_t, size_t>> calls;
  TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, Path("short.txt"), error, [&](size_t done, size_t total) {
      calls.emplace_back(done, total);
      return true;
    }));
  EXPECT_TRUE(calls.empty());
}

// A text document never makes the grid smaller than a new table's (31 columns, 402 rows): rows
// grow to the line count + 1 (one more when the first line is data) only when that is more,
// columns only grow.
TEST(DataDocs, TextDocumentsNeverShrinkTheGrid) {
  struct Case {
    const char *name, *text;
    int lines, fields;
    int cols, rows;
  } cases[] = {
      {"one column.txt", "1\t\r\n", 1, 1, 31, 402},
      {"descriptors.txt", "W;n;d;\tS;n;d;\t\r\n", 1, 2, 31, 402},
      {"small.csv", "x,y\r\n1,2\r\n", 2, 2, 31, 402},
      {"wide.txt", nullptr, 500, 40, 41, 502},
      {"wide.csv", nullptr, 500, 40, 41, 502},
  };
  for (const Case &c : cases) {
    std::string text = c.text ? c.text : "";
    const bool csv = std::string(c.name).ends_with(".csv");
    for (int k = 0; !c.text && k < c.lines; ++k) {
      for (int j = 0; j < c.fields; ++j) text += std::to_string(k * 100 + j) + (csv ? (j + 1 < c.fields ? "," : "") : "\t");
      text += "\r\n";
    }
    oxtest::WriteFile(Path(c.name), text);
    TDataTable t;
    std::string error;
    ASSERT_TRUE(ox::OpenDataFile(t, Path(c.name), error)) << c.name << ": " << error;
    EXPECT_EQ(t.Odata.ColCount(), c.cols) << c.name;
    EXPECT_EQ(t.Odata.RowCount(), c.rows) << c.name;
    EXPECT_EQ(t.ColumnDescriptors.size(), static_cast<size_t>(c.cols) + 2) << c.name;
    EXPECT_EQ(t.Odata.Cell(30, 1), "Име30") << c.name;
  }
  TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, Path("wide.txt"), error));
  EXPECT_EQ(t.Odata.Cell(40, 501), "49939"); // the last field of the last line, one row lower
}

// A load the user stops ends at once: false without a message, the table as it was.
TEST(DataDocs, StoppedLoadChangesNothing) {
  std::string csv = "a,b\r\n", tab;
  for (int i = 0; i < 2000; ++i) {
    csv += std::to_string(i) + ",1\r\n";
    tab += std::to_string(i) + "\t1\t\r\n";
  }
  oxtest::WriteFile(Path("stop.csv"), csv);
  oxtest::WriteFile(Path("stop.txt"), tab);
  for (const char *name : {"stop.csv", "stop.txt"}) {
    TDataTable t;
    FillSample(t);
    t.DocumentName = "before";
    const dftest::Snapshot before = dftest::Take(t);
    std::string error;
    size_t calls = 0;
    EXPECT_FALSE(ox::OpenDataFile(t, Path(name), error, [&](size_t done, size_t) {
      ++calls;
      return done < 1000;
    })) << name;
    EXPECT_EQ(calls, 2u) << name;
    EXPECT_EQ(error, "") << name;
    EXPECT_TRUE(dftest::Take(t) == before) << name;
    EXPECT_EQ(t.DocumentName, "before");
    EXPECT_FALSE(t.Loaded);
  }
}

TEST(DataDocs, OxtThirtyColumnsGiveNoExtraColumnAndCommaLocaleKeepsTexts) {
  vcl::SetDecimalSeparator(',');
  TDataTable t;
  t.Odata.SetCell(1, 2, "3.25");
  t.Odata.SetCell(2, 2, "b1 = 0.5");
  t.Odata.SetCell(3, 2, "=A1*0.5");
  std::vector<std::string> notices;
  std::string error;
  ASSERT_TRUE(ox::SaveDataFile(t, Path("c.oxt"), false, notices, error));
  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, Path("c.oxt"), error)) << error;
  EXPECT_EQ(u.Odata.ColCount(), 31);
  EXPECT_EQ(u.Odata.Cell(1, 2), "3,25");
  EXPECT_EQ(u.Odata.Cell(2, 2), "b1 = 0.5");
  EXPECT_EQ(u.Odata.Cell(3, 2), "=A1*0.5");
  vcl::SetDecimalSeparator('.');
}

// A table of 850,000 rows by 31 columns (over 26 million grid cells, a few of them filled) saved
// as .oxl is a small file that opens again with every cell, its size and its descriptors.
TEST(DataDocs, LargeMostlyEmptyOxlOpensAgain) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  t.Odata.SetRowCount(850000);
  t.ColumnDescriptors[2] = "Тегло;n;d;";
  t.ShowNames();
  t.Odata.SetCell(1, 2, "1.5");
  t.Odata.SetCell(2, 400000, "=A1*2");
  t.Odata.SetCell(30, 849999, "край");
  t.Odata.SetCellColor(3, 7, 0x00FF00);
  ASSERT_GT(static_cast<long long>(t.Odata.RowCount()) * t.Odata.ColCount(), 26'000'000);
  const std::string path = Path("large.oxl");
  std::vector<std::string> notices;
  std::string error;
  ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_LT(st.st_size, 16 << 20); // the row heights and a handful of cells
  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
  EXPECT_EQ(u.Odata.RowCount(), 850000);
  EXPECT_EQ(u.Odata.ColCount(), t.Odata.ColCount());
  EXPECT_EQ(u.Odata.Cell(1, 2), "1.5");
  EXPECT_EQ(u.Odata.Cell(2, 400000), "=A1*2");
  EXPECT_EQ(u.Odata.Cell(30, 849999), "край");
  EXPECT_EQ(u.Odata.CellColor(3, 7), 0x00FF00u);
  EXPECT_EQ(u.ColumnDescriptors[2], "Тегло;n;d;");
  EXPECT_EQ(u.Odata.Cell(2, 1), "Тегло");
  EXPECT_EQ(u.Odata.Cell(0, 849999), t.Odata.Cell(0, 849999)); // row labels are the grid's own
  EXPECT_EQ(dftest::Take(u), dftest::Take(t));
}

// An .oxt the program could not open again (over 1 GiB) is refused before anything is made or
// written: a message, the old file and the table as they were.
TEST(DataDocs, OxtTooLargeToOpenIsRefusedBeforeWriting) {
  TDataTable t;
  t.Odata.SetRowCount(4'400'000); // 31 columns: 8 bytes for each cell end, 1.09 GB
  t.Odata.SetCell(1, 2, "1");
  t.Changed = true;
  const std::string path = Path("huge.oxt");
  oxtest::WriteFile(path, "old");
  std::vector<std::string> notices;
  std::string error;
  EXPECT_FALSE(ox::SaveDataFile(t, path, false, notices, error));
  EXPECT_NE(error.find("GiB"), std::string::npos) << error;
  EXPECT_NE(error.find("не е записана"), std::string::npos) << error;
  EXPECT_EQ(oxtest::ReadFile(path), "old");
  EXPECT_TRUE(t.Changed);
  EXPECT_FALSE(t.SaveSucceeded);
  EXPECT_EQ(t.Odata.Cell(1, 2), "1");
}

// Texts with characters that code page 1251 lacks (and TAB or CR inside a text) come back from
// .oxl and .oxt as they were, in cells and in descriptors.
TEST(DataDocs, NativeFormatsKeepEveryCharacter) {
  const std::vector<std::string> texts = {"m²",        "σ = 0,5",   "Ελληνικά",  "中文名",  "€ и №",
                                          "a\tb",      "a\rb",      "😀 x",       "Ä×é",     "=\"σ\"&\"²\""};
  for (const char *ext : {".oxl", ".oxt"}) {
    SCOPED_TRACE(ext);
    TDataTable t;
    t.ColumnDescriptors[1] = "Площ m²;n;d;";
    t.ColumnDescriptors[2] = "Вид;p;d;α;β";
    t.ShowNames();
    for (size_t k = 0; k < texts.size(); ++k) t.Odata.SetCell(1, 2 + static_cast<int>(k), texts[k]);
    t.Odata.SetCell(2, 2, "α");
    t.Odata.SetCell(2, 3, "β");
    const std::string path = Path(std::string("chars") + ext);
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    TDataTable u;
    ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
    for (size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(u.Odata.Cell(1, 2 + static_cast<int>(k)), texts[k]);
    EXPECT_EQ(u.ColumnDescriptors[1], "Площ m²;n;d;");
    EXPECT_EQ(u.ColumnDescriptors[2], "Вид;p;d;α;β");
    EXPECT_EQ(u.Odata.Cell(2, 3), "β");
    EXPECT_EQ(ox::GetCellValueText(u.Odata, 1, 11), "σ²");
  }
}

// A TAB text whose first line only looks like descriptors ("kg;m" in every row of its column) is
// data; a descriptor line above values still gives the kinds.
TEST(DataDocs, TabTextFirstLineIsDescriptorsOnlyAboveValues) {
  std::string error;
  oxtest::WriteFile(Path("units.txt"), "kg;m\tg;d\t\r\nkg;m\tmg;d\t\r\nt;m\tg;d\t\r\n");
  TDataTable t;
  ASSERT_TRUE(ox::OpenDataFile(t, Path("units.txt"), error)) << error;
  EXPECT_EQ(t.ColumnDescriptors[1], "Име1;n;d;");
  EXPECT_EQ(t.ColumnDescriptors[2], "Име2;n;d;");
  EXPECT_EQ(t.Odata.Cell(1, 2), "kg;m");
  EXPECT_EQ(t.Odata.Cell(2, 3), "mg;d");
  EXPECT_EQ(t.Odata.Cell(1, 4), "t;m");
  // A text with ";" and a letter that is no kind is no descriptor either.
  oxtest::WriteFile(Path("semi.xls"), "a;dx\tb;nn\t\r\n1\t2\t\r\n");
  TDataTable v;
  ASSERT_TRUE(ox::OpenDataFile(v, Path("semi.xls"), error)) << error;
  EXPECT_EQ(v.Odata.Cell(1, 2), "a;dx");
  EXPECT_EQ(v.Odata.Cell(1, 3), "1");
  oxtest::WriteFile(Path("model.txt"), "W;n;d;\tY;m;\t\r\n1\ty = b0\t\r\n");
  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, Path("model.txt"), error)) << error;
  EXPECT_EQ(u.ColumnDescriptors[2], "Y;m;");
  EXPECT_EQ(u.Odata.Cell(2, 2), "y = b0");
}

// The program's own TAB text opens with every row where it was, whatever its first data row
// holds: texts such as "kg;m" that read like descriptors above numbers, an empty row, a row of
// one such text beside empty cells; a foreign descriptor line still gives the kinds.
TEST(DataDocs, OwnTabTextKeepsItsFirstDataRow) {
  vcl::SetDecimalSeparator('.');
  const std::vector<std::vector<std::string>> firstRows = {{"kg;m", "g;d"}, {"", ""}, {"", "t;p"}, {"kg;m", "5"}};
  for (const char *ext : {".xls", ".txt"})
    for (const auto &first : firstRows) {
      SCOPED_TRACE(std::string(ext) + " " + first[0] + "|" + first[1]);
      TDataTable t;
      t.ColumnDescriptors[1] = "Маса;n;d;";
      t.ColumnDescriptors[2] = "Единица;n;d;";
      t.ShowNames();
      t.Odata.SetCell(1, 2, first[0]);
      t.Odata.SetCell(2, 2, first[1]);
      t.Odata.SetCell(1, 3, "12.5");
      t.Odata.SetCell(2, 3, "kg;m");
      t.Odata.SetCell(1, 4, "13");
      const std::string path = Path(std::string("first") + ext);
      std::vector<std::string> notices;
      std::string error;
      ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
      TDataTable u;
      ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
      for (int r = 2; r <= 5; ++r)
        for (int c = 1; c <= 2; ++c) EXPECT_EQ(u.Odata.Cell(c, r), t.Odata.Cell(c, r)) << "row " << r << " column " << c;
      EXPECT_EQ(u.ColumnDescriptors[1], "Име1;n;d;");
    }
  // Another program's TAB text with a descriptor line: the kinds, and the data from the first row.
  oxtest::WriteFile(Path("kinds.txt"), "W;n;d;\tU;p;d;a;b\t\r\n1\ta\t\r\n");
  TDataTable v;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(v, Path("kinds.txt"), error)) << error;
  EXPECT_EQ(v.ColumnDescriptors[2], "U;p;d;a;b");
  EXPECT_EQ(v.Odata.Cell(1, 2), "1");
}

// A data frame's CSV (an index column without a header, factors named A, B, C) is another
// program's table: its first line names the columns and its first data row is data.
TEST(DataDocs, DataFrameCsvWithLetterNamesIsForeign) {
  vcl::SetDecimalSeparator('.');
  oxtest::WriteFile(Path("frame.csv"), ",A,B,C\r\n0,1,x,2.5\r\n1,2,y,3.5\r\n");
  TDataTable t;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(t, Path("frame.csv"), error)) << error;
  EXPECT_EQ(t.ColumnDescriptors[2], "A;n;d;");
  EXPECT_EQ(t.ColumnDescriptors[4], "C;n;d;");
  EXPECT_EQ(t.Odata.Cell(1, 2), "0");
  EXPECT_EQ(t.Odata.Cell(2, 2), "1");
  EXPECT_EQ(t.Odata.Cell(3, 3), "y");
  EXPECT_EQ(t.Odata.Cell(4, 3), "3.5");
  // The program's own CSV still reads as its own.
  TDataTable own;
  own.ColumnDescriptors[1] = "X;p;d;a";
  own.ShowNames();
  own.Odata.SetCell(1, 2, "a");
  std::vector<std::string> notices;
  ASSERT_TRUE(ox::SaveDataFile(own, Path("own.csv"), true, notices, error)) << error;
  TDataTable back;
  ASSERT_TRUE(ox::OpenDataFile(back, Path("own.csv"), error)) << error;
  EXPECT_EQ(back.ColumnDescriptors[1], "X;p;d;a");
  EXPECT_EQ(back.Odata.Cell(1, 2), "a");
}

// A text with blanks before "=" is a text, not a formula, and stays one through .oxt, .xls and
// .txt; a quoted field of another program's CSV keeps its blanks.
TEST(DataDocs, BlanksBeforeAnEqualsSignAndInQuotesAreKept) {
  vcl::SetDecimalSeparator('.');
  for (const char *ext : {".oxt", ".xls", ".txt", ".oxl"}) {
    SCOPED_TRACE(ext);
    TDataTable t;
    t.Odata.SetCell(1, 2, "  =1+1");
    t.Odata.SetCell(1, 3, "\t=A1");
    t.Odata.SetCell(1, 4, "=1+1");
    t.Odata.SetCell(1, 5, "  padded  ");
    const std::string path = Path(std::string("lead") + ext);
    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    TDataTable u;
    ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
    EXPECT_EQ(u.Odata.Cell(1, 2), "  =1+1");
    EXPECT_EQ(ox::GetCellValueText(u.Odata, 1, 2), "  =1+1");
    EXPECT_EQ(u.Odata.Cell(1, 3), "\t=A1");
    EXPECT_EQ(u.Odata.Cell(1, 4), std::string(ext) == ".txt" ? "2" : "=1+1");
  }
  // In .oxt only a negated first blank before "=" keeps the leading blanks; other texts are
  // trimmed as ever, so what is read is written back the same.
  std::string hand;
  for (double v : {88.0, 9.0, 13.0, -32.0, 32.0, 61.0, 49.0, 9.0, 13.0, -1.0, 120.0, 9.0, 13.0, 32.0, 61.0, 49.0, 9.0, 13.0}) {
    char b[8];
    std::memcpy(b, &v, 8);
    hand.append(b, 8);
  }
  oxtest::WriteFile(Path("hand.oxt"), hand);
  TDataTable h;
  std::string why;
  ASSERT_TRUE(ox::OpenDataFile(h, Path("hand.oxt"), why)) << why;
  EXPECT_EQ(h.Odata.Cell(1, 2), "  =1");
  EXPECT_EQ(h.Odata.Cell(1, 3), "x");
  EXPECT_EQ(h.Odata.Cell(1, 4), "=1");
  oxtest::WriteFile(Path("quoted.csv"), "name,code\r\n\"  a  \",\" 7\"\r\n b ,2\r\n");
  TDataTable q;
  std::string error;
  ASSERT_TRUE(ox::OpenDataFile(q, Path("quoted.csv"), error)) << error;
  EXPECT_EQ(q.Odata.Cell(1, 2), "  a  ");
  EXPECT_EQ(q.Odata.Cell(2, 2), " 7");
  EXPECT_EQ(q.Odata.Cell(1, 3), "b");
}

// The exports keep characters that code page 1251 lacks: the page declares UTF-8, the listing
// starts with a byte-order mark; a table 1251 can hold stays in 1251.
TEST(DataDocs, ExportsKeepEveryCharacter) {
  for (const char *ext : {".htm", ".asc"}) {
    SCOPED_TRACE(ext);
    TDataTable t;
    t.Odata.SetCell(1, 2, "σ = 2 m²");
    std::vector<std::string> notices;
    std::string error;
    const std::string path = Path(std::string("export") + ext);
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    const std::string bytes = oxtest::ReadFile(path);
    EXPECT_NE(bytes.find("σ = 2 m²"), std::string::npos);
    if (std::string(ext) == ".htm")
      EXPECT_NE(bytes.find("charset=utf-8"), std::string::npos);
    else
      EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    t.Odata.SetCell(1, 2, "Тегло");
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    EXPECT_NE(oxtest::ReadFile(path).find("\xD2\xE5\xE3\xEB\xEE"), std::string::npos); // 1251
  }
}
