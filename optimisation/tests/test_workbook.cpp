#include "Optimization.h"
#include "msgbox.h"
#include "opttestmodels.h"
#include "oxtest.h"
#include "workbookmodel.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

TEST(Workbook, ConvertA1ToR1C1) {
  struct Case { const char *in, *out; };
  // Three-letter columns are supported (never column 0); references without a column letter or
  // beyond the last column are refused (empty).
  const Case cases[] = {{"B12", "R12C2"}, {"AA1", "R1C27"}, {"ZZ9", "R9C702"}, {"R5C7", "R5C7"}, {"b3", "R3C2"},
                        {"AB3", "R3C28"}, {"BA2", "R2C53"}, {"ABC1", "R1C731"}, {"XFD4", "R4C16384"},
                        {"XFE4", ""}, {"ABCD1", ""}, {"12", ""}};
  for (const Case &c : cases) EXPECT_EQ(ConvertA1ToR1C1(c.in), c.out) << c.in;
  EXPECT_EQ(StripSheetPrefix("Sheet2!C4"), "C4");
  int r = 0, col = 0;
  EXPECT_TRUE(ParseR1C1("R12C2", r, col));
  EXPECT_EQ(r, 12);
  EXPECT_EQ(col, 2);
  for (const char *bad : {"R0C1", "RC1", "R1C", "R1C0", "R1CX", "C1R1", "R99999999C1"}) EXPECT_FALSE(ParseR1C1(bad, r, col)) << bad;
}

TEST(Workbook, HelperReplies) {
  TCalcReply r;
  ASSERT_TRUE(ParseCalcReply(R"({"ok": true, "values": ["2.5", "", 3]})", r));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Values, (std::vector<std::string>{"2.5", "", "3"}));
  ASSERT_TRUE(ParseCalcReply(R"({"ok": false, "error": "няма лист X"})", r));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, "няма лист X");
  EXPECT_EQ(r.Id, -1);  // a reply that names no request
  ASSERT_TRUE(ParseCalcReply(R"({"id": 42, "ok": true, "values": []})", r));
  EXPECT_EQ(r.Id, 42);
  // A number no request can have names none.
  for (const char *id : {"0", "-3", "2.5", "1e300"}) {
    ASSERT_TRUE(ParseCalcReply(std::string(R"({"ok": true, "id": )") + id + "}", r)) << id;
    EXPECT_EQ(r.Id, -1) << id;
  }
  for (const char *bad : {"", "[]", "{}", R"({"ok": 1})", R"({"ok": true, "values": 5})", "{\"ok\": tru",
                          R"({"ok": true, "id": "7"})"})
    EXPECT_FALSE(ParseCalcReply(bad, r)) << bad;
}

// A helper whose first process answers its second request with two lines: every reply after that
// would belong to the request before. The replies are matched by number, so the extra line is
// caught, the helper started afresh and the request sent again: every point gets its own value,
// and the engine's log says what happened.
TEST(Workbook, ARepliesOutOfStepRestartTheHelper) {
  const std::string starts = QDir::current().absoluteFilePath(QStringLiteral("starts.txt")).toStdString();
  oxtest::WriteFile("helper.py",
                    "import json, sys\n"
                    "starts = open(" + std::string("'") + starts + "', 'a+')\n"
                    "starts.write('start\\n'); starts.flush(); starts.seek(0)\n"
                    "first = len(starts.readlines()) == 1\n"
                    "count = 0\n"
                    "for line in sys.stdin:\n"
                    "    req = json.loads(line)\n"
                    "    if req.get('op') == 'quit': break\n"
                    "    count += 1\n"
                    "    reply = {'ok': True, 'values': [repr(sum(v for r, c, v in req['inputs']))]}\n"
                    "    if 'id' in req: reply['id'] = req['id']\n"
                    "    text = json.dumps(reply) + '\\n'\n"
                    "    sys.stdout.write(text * (2 if first and count == 2 else 1))\n"
                    "    sys.stdout.flush()\n");
  TCalcHelper &helper = TCalcHelper::Instance();
  helper.Shutdown();
  qputenv("ORVEXIA_CALC_HELPER", QDir::current().absoluteFilePath(QStringLiteral("helper.py")).toLocal8Bit());
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  Tinput_structure m = opttest::Model("excel", 1);
  m.ExcelFile = "book.ods";
  m.VarRefs = {"", "A1"};
  m.ResRefs = {"", "B1"};
  for (double x : {1.5, 2.5, 3.5, 4.5}) EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, x}), x) << x;
  // One restart, after the line out of step met by the third request, and said once.
  EXPECT_EQ(oxtest::ReadFile(starts), "start\nstart\n");
  int said = 0;
  for (const auto &l : log) said += l.find("не по ред") != std::string::npos;
  EXPECT_EQ(said, 1);
  helper.Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}

// A workbook named without a folder is the one in the computation's folder (the folder current
// when the engine was made), also after another folder became current, as an opened document's
// does.
TEST(Workbook, AWorkbookIsTakenFromTheComputationsFolder) {
  const QString start = QDir::currentPath();
  const QString work = start + QStringLiteral("/work"), other = start + QStringLiteral("/other");
  ASSERT_TRUE(QDir().mkpath(work));
  ASSERT_TRUE(QDir().mkpath(other));
  const std::string asked = (start + QStringLiteral("/asked.txt")).toStdString();
  oxtest::WriteFile("helper.py",
                    "import json, sys\n"
                    "for line in sys.stdin:\n"
                    "    req = json.loads(line)\n"
                    "    if req.get('op') == 'quit': break\n"
                    "    open('" + asked + "', 'a').write(req['file'] + '\\n')\n"
                    "    reply = {'ok': True, 'values': ['7']}\n"
                    "    if 'id' in req: reply['id'] = req['id']\n"
                    "    sys.stdout.write(json.dumps(reply) + '\\n')\n"
                    "    sys.stdout.flush()\n");
  TCalcHelper &helper = TCalcHelper::Instance();
  helper.Shutdown();
  qputenv("ORVEXIA_CALC_HELPER", QDir::current().absoluteFilePath(QStringLiteral("helper.py")).toLocal8Bit());
  ASSERT_TRUE(QDir::setCurrent(work));
  TOptEngine e;
  ASSERT_TRUE(QDir::setCurrent(other));
  Tinput_structure m = opttest::Model("excel", 1);
  m.ExcelFile = "book.ods";
  m.VarRefs = {"", "A1"};
  m.ResRefs = {"", "B1"};
  EXPECT_DOUBLE_EQ(e.EvaluateModel(m, {}, {0, 1}), 7);
  QDir::setCurrent(start);
  EXPECT_EQ(oxtest::ReadFile(asked), (work + QStringLiteral("/book.ods\n")).toStdString());
  helper.Shutdown();
  qunsetenv("ORVEXIA_CALC_HELPER");
}

// Reference counts that differ from the variable count, and refused references, give Missing;
// a bad reference also says why once and stops the run.
TEST(Workbook, BadModelsAreMissing) {
  std::vector<std::string> shown;
  auto old = SetMessageHandler([&](const TMessageRequest &m) { shown.push_back(m.Text.toStdString()); return 0; });
  TOptEngine e;
  bool mainStop = false;
  e.MainStop = &mainStop;
  Tinput_structure m = opttest::Model("excel", 2);
  m.ExcelFile = "none.ods";
  m.VarRefs = {"", "A1"};
  m.ResRefs = {"", "B1"};
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 1, 2}), MissingValue);
  EXPECT_TRUE(shown.empty());
  m.VarRefs = {"", "A1", "ABCD7"};
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 1, 2}), MissingValue);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Excel не е инсталиран или не може да отвори зададения файл"), std::string::npos);
  EXPECT_TRUE(mainStop);
  SetMessageHandler(old);
}

// End to end through LibreOffice: a workbook made by the helper, 20 points evaluated and compared
// with the formula computed here; the sheet prefix of a reference addresses the model's sheet.
TEST(Workbook, EvaluatesThroughLibreOffice) {
  if (TCalcHelper::HelperPath().empty() || !QFileInfo::exists(QStringLiteral("/usr/bin/soffice")))
    GTEST_SKIP() << "LibreOffice or the helper is not available";
  const std::string file = QDir::current().absoluteFilePath(QStringLiteral("model.ods")).toStdString();
  std::string error;
  ASSERT_TRUE(TCalcHelper::Instance().CreateWorkbook(
      file, "Data", {{"B2", "0"}, {"C2", "0"}, {"D5", "=B2*B2-3*C2+EXP(B2/4)"}, {"E5", "=B2+C2"}}, error))
      << error;
  TOptEngine e;
  Tinput_structure m = opttest::Model("excel", 2);
  m.ExcelFile = "model.ods";
  m.ExcelSheet = "Data";
  m.VarRefs = {"", "B2", "Sheet9!R2C3"};
  m.ResRefs = {"", "d5", "E5"};
  for (int i = 0; i < 20; ++i) {
    const double a = -2 + 0.21 * i, b = 1.5 - 0.17 * i;
    const double v = e.EvaluateModel(m, {}, {0, a, b});
    EXPECT_NEAR(v, a * a - 3 * b + std::exp(a / 4), 1e-12 * (1 + std::fabs(v))) << i;
    EXPECT_NEAR(e.Host->GetResult(2), a + b, 1e-12) << i;
  }
  // A workbook that does not exist: the message, Missing, the stop flag; no hang.
  std::vector<std::string> shown;
  auto old = SetMessageHandler([&](const TMessageRequest &r) { shown.push_back(r.Text.toStdString()); return 0; });
  bool stop = false;
  e.MainStop = &stop;
  m.ExcelFile = "missing.ods";
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 1, 1}), MissingValue);
  EXPECT_TRUE(stop);
  ASSERT_EQ(shown.size(), 1u);
  SetMessageHandler(old);
  TCalcHelper::Instance().Shutdown();
}
