// Conformance suite: each tests/data/vbs/<name>.vbs runs with an output sink (WScript.Echo)
// and the stand-in automation object "ox" (members also global); what it echoes must equal
// <name>.out line by line. A script error ends the program and is echoed as
// "ERROR <number> line <line>: <description>".

#include "ScriptTestHost.h"
#include "TawScriptControl.h"

#include "SysUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The fixture folder of this suite (the test target defines OX_TEST_DATA_DIR).
std::string Data(const std::string &name) { return std::string(OX_TEST_DATA_DIR) + "/" + name; }

QString ReadUtf8(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

std::vector<std::string> Programs() {
  std::vector<std::string> names;
  const QDir dir(QString::fromStdString(Data("vbs")));
  for (const QString &f : dir.entryList({QStringLiteral("*.vbs")}, QDir::Files, QDir::Name)) names.push_back(f.chopped(4).toStdString());
  return names;
}

class VbsConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(VbsConformance, PrintsWhatVBScriptPrints) {
  vcl::SetDecimalSeparator('.');
  const QString base = QString::fromStdString(Data("vbs/" + GetParam()));
  const QString code = ReadUtf8(base + QStringLiteral(".vbs"));
  const QString expected = ReadUtf8(base + QStringLiteral(".out"));
  ASSERT_FALSE(code.isEmpty());

  oxscript::TawScriptControl host;
  auto echo = std::make_shared<oxtest::EchoHost>();
  auto ox = std::make_shared<oxtest::OxHost>();
  host.AddObject(QStringLiteral("WScript"), echo, false);
  host.AddObject(QStringLiteral("ox"), ox, true);
  try {
    host.AddCode(code);
  } catch (const oxscript::EScriptError &e) {
    echo->lines << QStringLiteral("ERROR %1 line %2: %3").arg(e.info().number).arg(e.info().line).arg(e.info().description);
  }
  QStringList want = expected.split(QLatin1Char('\n'));
  if (!want.isEmpty() && want.back().isEmpty()) want.removeLast();
  const int n = std::max(want.size(), echo->lines.size());
  for (int i = 0; i < n; ++i) {
    const QString got = i < echo->lines.size() ? echo->lines[i] : QStringLiteral("<missing>");
    const QString exp = i < want.size() ? want[i] : QStringLiteral("<none>");
    EXPECT_EQ(got.toStdString(), exp.toStdString()) << GetParam() << ".vbs, output line " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, VbsConformance, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
