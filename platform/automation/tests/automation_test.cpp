// The automation interface table and the values that cross D-Bus.

#include "DBusService.h"
#include "DBusValues.h"
#include "IoxTypeLib.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <array>

#include <map>
#include <set>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oxauto;
using oxscript::InvokeKind;
using oxscript::VbArray;
using oxscript::Variant;

namespace {

// The members of the interface as its description gives them: name, dispatch id, the kinds it
// has (g get, p put, m method) and the number of parameters before a put's value.
struct MemberCase {
  const char *name;
  int dispid;
  const char *kinds;
  int params;
};
const MemberCase kMembers[] = {
    {"ox_VARS", 3, "gp", 1},        {"ox_power", 8, "g", 2},         {"ox_sqr", 9, "g", 1},
    {"ox_print", 14, "m", 1},       {"ox_NVARS", 15, "gp", 0},       {"ox_sqrt", 16, "g", 1},
    {"ox_RESULT", 17, "gp", 1},     {"ox_CELLNUM", 1, "gp", 2},      {"ox_CELLFORMULA", 2, "gp", 2},
    {"ox_CELLCALCULATE", 4, "m", 0}, {"ox_SPREADFUNC", 6, "g", 1},   {"ox_exp", 5, "g", 1},
    {"ox_ln", 7, "g", 1},           {"ox_log10", 10, "g", 1},        {"ox_log2", 11, "g", 1},
    {"ox_cls", 12, "m", 0},         {"ox_abs", 22, "g", 1},          {"ox_logN", 23, "g", 2},
    {"ox_trunc", 24, "g", 1},       {"ox_floor", 25, "g", 1},        {"ox_ceil", 26, "g", 1},
    {"ox_min", 27, "g", 2},         {"ox_max", 28, "g", 2},          {"ox_frac", 29, "g", 1},
    {"ox_frexp", 31, "m", 3},       {"ox_pi", 32, "g", 0},           {"ox_CELLSTR", 19, "gp", 2},
    {"ox_execname", 13, "gp", 0},   {"ox_inputfile", 18, "gp", 0},   {"ox_outputfile", 21, "gp", 0},
    {"ox_finishfile", 30, "gp", 0}, {"ox_queue", 33, "gp", 1},       {"ox_ClearQueue", 34, "m", 0},
    {"ox_QueueLength", 35, "g", 0}, {"ox_Enqueue", 37, "m", 1},      {"ox_scriptdb", 36, "gp", 0},
    {"ox_GetCELLS", 38, "g", 5},    {"ox_SetCELLS", 39, "p", 2},     {"ox_SetCELLSasRow", 40, "p", 2},
    {"ox_SetCELLSasCol", 41, "p", 2}, {"ox_RegressionPredict", 42, "g", 7},
};


} // namespace

TEST(IoxTable, HoldsTheFiftyThreeMembersOfTheInterface) {
  const TDispatchTable &t = IoxTable();
  ASSERT_EQ(t.Rows().size(), 53u);
  std::map<std::string, std::string> kinds;
  std::set<int> ids;
  for (const TMemberDesc &r : t.Rows()) {
    kinds[r.name] += r.kind == TMemberKind::Get ? 'g' : r.kind == TMemberKind::Put ? 'p' : 'm';
    ids.insert(r.dispid);
  }
  EXPECT_EQ(kinds.size(), std::size(kMembers));
  for (const MemberCase &m : kMembers) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(kinds[m.name], m.kinds);
    EXPECT_EQ(t.IdOf(std::string_view(m.name)), m.dispid);
    for (const TMemberDesc &r : t.Rows()) {
      if (r.name == m.name) {
        EXPECT_EQ(static_cast<int>(r.params.size()), m.params);
      }
    }
  }
  EXPECT_FALSE(ids.count(20)); // not assigned
  EXPECT_EQ(t.IdOf(std::string_view("OX_cellnum")), 1); // names without case
  EXPECT_EQ(t.IdOf(std::string_view("ox_nothing")), -1);
  // By-reference parameters: the argument of ox_ln and ox_log10, mantissa and exponent of ox_frexp.
  std::set<std::string> byRef;
  for (const TMemberDesc &r : t.Rows())
    for (const TParamDesc &p : r.params)
      if (p.byRef) byRef.insert(r.name + "." + p.name);
  EXPECT_EQ(byRef, (std::set<std::string>{"ox_frexp.exponent", "ox_frexp.mantissa", "ox_ln.n", "ox_log10.n"}));
}

TEST(IoxTable, ResolveChecksKindAndArgumentCount) {
  const TDispatchTable &t = IoxTable();
  EXPECT_EQ(t.Resolve(DISPID_VARS, InvokeKind::PropertyGet, 1).kind, TMemberKind::Get);
  EXPECT_EQ(t.Resolve(DISPID_VARS, InvokeKind::PropertyPut, 2).kind, TMemberKind::Put);
  // VBScript cannot tell a property read from a call.
  EXPECT_EQ(t.Resolve(DISPID_PRINT, InvokeKind::PropertyGet, 1).kind, TMemberKind::Method);
  EXPECT_EQ(t.Resolve(DISPID_PI, InvokeKind::Method, 0).kind, TMemberKind::Get);
  struct Bad {
    int id;
    InvokeKind kind;
    size_t args;
    int number;
  } bad[] = {
      {DISPID_VARS, InvokeKind::PropertyGet, 2, 450}, // one index only
      {DISPID_VARS, InvokeKind::PropertyPut, 1, 450}, // the value is missing
      {DISPID_PI, InvokeKind::PropertyPut, 1, 438},   // read only
      {20, InvokeKind::PropertyGet, 0, 438},          // not assigned
      {-1, InvokeKind::Method, 0, 438},
      {1000, InvokeKind::Method, 0, 438},
  };
  for (const Bad &b : bad) {
    try {
      t.Resolve(b.id, b.kind, b.args);
      ADD_FAILURE() << b.id;
    } catch (const oxscript::DispatchError &e) {
      EXPECT_EQ(e.number(), b.number) << b.id;
    }
  }
  // Engines that bind in advance see each name once, properties with their index count.
  const auto infos = t.MemberInfos();
  EXPECT_EQ(infos.size(), 41u);
  for (const auto &i : infos) {
    if (i.name == "ox_CELLNUM") {
      EXPECT_EQ(i.getArgs, 2);
    }
    if (i.name == "ox_print") {
      EXPECT_EQ(i.getArgs, -1);
    }
    if (i.name == "ox_SetCELLSasCol") {
      EXPECT_EQ(i.getArgs, 2);
    }
  }
}

TEST(IoxTable, IntrospectionListsEveryMemberWithItsSignature) {
  const QString xml = QStringLiteral("<node>") + TDBusService::InterfaceXml(IoxTable()) + QStringLiteral("</node>");
  QXmlStreamReader r(xml);
  std::map<QString, QString> in, out;
  QString method;
  while (!r.atEnd()) {
    r.readNext();
    if (!r.isStartElement()) continue;
    if (r.name() == u"interface") {
      EXPECT_EQ(r.attributes().value(QLatin1String("name")), u"org.orvexia.Iox");
    }
    if (r.name() == u"method") {
      method = r.attributes().value(QLatin1String("name")).toString();
      in[method];
      out[method];
    }
    if (r.name() == u"arg")
      (r.attributes().value(QLatin1String("direction")) == u"in" ? in : out)[method] += r.attributes().value(QLatin1String("type")).toString();
  }
  ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
  EXPECT_EQ(in.size(), 53u);
  const std::map<QString, std::pair<QString, QString>> expected = {
      {"get_ox_CELLNUM", {"ii", "v"}},      {"put_ox_CELLNUM", {"iiv", ""}},
      {"get_ox_CELLFORMULA", {"ii", "s"}},  {"put_ox_NVARS", {"i", ""}},
      {"ox_frexp", {"vvv", "vv"}},          {"get_ox_ln", {"v", "vv"}},
      {"get_ox_exp", {"d", "v"}},           {"ox_CELLCALCULATE", {"", ""}},
      {"get_ox_RegressionPredict", {"svvvibb", "v"}}, {"put_ox_SetCELLSasCol", {"iiv", ""}},
  };
  for (const auto &[name, sig] : expected) {
    EXPECT_EQ(in[name], sig.first) << name.toStdString();
    EXPECT_EQ(out[name], sig.second) << name.toStdString();
  }
}

TEST(DBusValues, ArraysFollowTheAutomationConvention) {
  QString error;
  Variant v;
  // A D-Bus array of three values is the array with upper bound 3.
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(QVariantList{1.5, 2, QStringLiteral("a")})), v, error));
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v.array()->ubound, std::vector<int>{3});
  EXPECT_EQ(v.array()->data[0].toDouble(), 1.5);
  EXPECT_EQ(v.array()->data[2].toString(), QStringLiteral("a"));
  EXPECT_TRUE(v.array()->data[3].isEmpty());
  // Rows of one length: two dimensions, element (i, j) from row i.
  const QVariantList rows{QVariant(QVariantList{1.0, 2.0, 3.0}), QVariant(QVariantList{4.0, 5.0, 6.0})};
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(rows)), v, error));
  const VbArray &a = *v.array();
  EXPECT_EQ(a.ubound, (std::vector<int>{2, 3}));
  const int at[2] = {1, 2};
  EXPECT_EQ(a.data[a.Offset(at, 2)].toDouble(), 6.0);
  // Out again: the spare elements are dropped, rows stay rows.
  const QVariant back = ToDBus(v, TParamType::VARIANT);
  Variant again;
  ASSERT_TRUE(FromDBus(back, again, error));
  EXPECT_EQ(again.array()->ubound, a.ubound);
  EXPECT_EQ(again.array()->data[again.array()->Offset(at, 2)].toDouble(), 6.0);
  // A member whose arrays have no spare elements sends every element.
  auto full = VbArray::Create({1, 0});
  full->data[0] = Variant(7.0);
  full->data[1] = Variant(8.0);
  const QVariantList sent = ToDBus(Variant(full), TParamType::VARIANT, true).value<QDBusVariant>().variant().toList();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[1].toList().value(0).toDouble(), 8.0);
}

// A byte array ("ay") is held one byte an element (VBScript's "Byte()"), shared with the message;
// rows that are all byte arrays ("aay") make a two-dimensional one. A list of texts ("as") is an
// array of its elements. A byte array of 8 MiB costs about its size at the peak of its
// conversion, measured in a child process by the growth of its peak resident size (one
// automation value a byte took 32 times its size, a list of values first 67 times).
TEST(DBusValues, ByteArraysCostAboutTheirSize) {
  QString error;
  Variant v;
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(QByteArray("\x00\x7f\xff", 3))), v, error));
  ASSERT_TRUE(v.isByteArray());
  EXPECT_EQ(static_cast<int>(v.type()), 8209);
  EXPECT_EQ(v.typeName(), QStringLiteral("Byte()"));
  const oxscript::ArrayReader bytes(v);
  EXPECT_EQ(bytes.ubound(), std::vector<int>{3});
  EXPECT_EQ(bytes.at(1).type(), oxscript::VarType::Byte);
  EXPECT_EQ(bytes.at(1).toDouble(), 127.0);
  EXPECT_EQ(bytes.at(2).toDouble(), 255.0);
  EXPECT_TRUE(bytes.at(3).isEmpty());
  // Sent back as it came ("ay").
  EXPECT_EQ(ToDBus(v, TParamType::VARIANT).value<QDBusVariant>().variant().toByteArray(), QByteArray("\x00\x7f\xff", 3));

  // Rows of bytes: element (i, j) is byte j of row i; a row of values beside rows of bytes makes
  // an array of values; rows of unequal length are refused.
  const QVariantList rows{QVariant(QByteArray("\x01\x02", 2)), QVariant(QByteArray("\x03\x04", 2)), QVariant(QByteArray("\x05\x06", 2))};
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(rows)), v, error)) << error.toStdString();
  ASSERT_TRUE(v.isByteArray());
  const oxscript::ArrayReader grid(v);
  EXPECT_EQ(grid.ubound(), (std::vector<int>{3, 2}));
  EXPECT_EQ(grid.at(2 + 4 * 1).toDouble(), 6.0);
  EXPECT_EQ(grid.at(1 + 4 * 0).toDouble(), 3.0);
  const QVariantList rowsBack = ToDBus(v, TParamType::VARIANT).value<QDBusVariant>().variant().toList();
  ASSERT_EQ(rowsBack.size(), 3);
  EXPECT_EQ(rowsBack[2].toByteArray(), QByteArray("\x05\x06", 2));
  const QVariantList mixed{QVariant(QByteArray("\x01\x02", 2)), QVariant(QVariantList{QVariant(7.5), QVariant(QStringLiteral("x"))})};
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(mixed)), v, error)) << error.toStdString();
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v.array()->ubound, (std::vector<int>{2, 2}));
  EXPECT_EQ(v.array()->data[0 + 3 * 1].toDouble(), 2.0);
  EXPECT_EQ(v.array()->data[1 + 3 * 0].toDouble(), 7.5);
  EXPECT_FALSE(FromDBus(QVariant::fromValue(QDBusVariant(QVariantList{QVariant(QByteArray("\x01", 1)), QVariant(QByteArray("\x01\x02", 2))})), v, error));

  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(QStringList{QStringLiteral("a"), QStringLiteral("б")})), v, error));
  EXPECT_EQ(v.array()->ubound, std::vector<int>{2});
  EXPECT_EQ(v.array()->data[1].toString(), QStringLiteral("б"));

  constexpr long kBytes = 8L << 20;
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QByteArray bytes(kBytes, '\x5a');
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    Variant big;
    QString why;
    long grown = -1;
    if (FromDBus(QVariant::fromValue(QDBusVariant(bytes)), big, why) && big.isByteArray() &&
        oxscript::ArrayReader(big).at(kBytes - 1).toDouble() == 0x5a) {
      getrusage(RUSAGE_SELF, &after);
      grown = (after.ru_maxrss - before.ru_maxrss) * 1024L;  // ru_maxrss is in KiB
    }
    (void)!write(channel[1], &grown, sizeof grown);
    _exit(0);
  }
  close(channel[1]);
  long grown = -1;
  const ssize_t got = read(channel[0], &grown, sizeof grown);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof grown));
  ASSERT_GE(grown, 0) << "the conversion failed";
  const double times = static_cast<double>(grown) / kBytes;
  EXPECT_LT(times, 2.0) << "bytes held per byte sent";
}

TEST(DBusValues, ScalarsAndRefusals) {
  struct Case {
    QVariant in;
    oxscript::VarType type;
    double number;
  } cases[] = {
      {QVariant(true), oxscript::VarType::Boolean, -1},
      {QVariant(42), oxscript::VarType::Long, 42},
      {QVariant(static_cast<qulonglong>(1) << 40), oxscript::VarType::Double, 1099511627776.0},
      {QVariant(static_cast<qlonglong>(-5)), oxscript::VarType::Long, -5},
      {QVariant(2.25), oxscript::VarType::Double, 2.25},
  };
  for (const Case &c : cases) {
    Variant v;
    QString error;
    ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(c.in)), v, error)) << error.toStdString();
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(v.toDouble(), c.number);
  }
  Variant v;
  QString error;
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/x"))), v, error));
  EXPECT_EQ(v.toString(), QStringLiteral("/x"));
  // Ragged rows, a mix of rows and values, three levels of arrays: refused with a reason.
  const QVariant refused[] = {
      QVariantList{QVariant(QVariantList{1.0}), QVariant(QVariantList{1.0, 2.0})},
      QVariantList{QVariant(QVariantList{1.0}), 3.0},
      QVariantList{QVariant(QVariantList{QVariant(QVariantList{1.0})})},
      QVariant::fromValue(QDBusVariant(QVariant())),
  };
  for (const QVariant &r : refused) {
    error.clear();
    EXPECT_FALSE(FromDBus(r, v, error));
    EXPECT_FALSE(error.isEmpty());
  }
  // Empty goes out as the empty text; an object cannot go out.
  EXPECT_EQ(ToDBus(Variant(), TParamType::VARIANT).value<QDBusVariant>().variant().toString(), QString());
  EXPECT_THROW(ToDBus(Variant::Nothing(), TParamType::VARIANT), oxscript::DispatchError);
}

// An array of more elements than a script's array may hold (16,777,216 with the spare ones) is
// refused with a message before it is laid out (making it ended the program with an error no one
// caught): 4,096 rows of 4,095 values (4,097 x 4,096 elements), and 16,777,216 single values.
// Rows of bytes followed by a row of values make one array of values.
TEST(DBusValues, ArraysBeyondAScriptsArrayAreRefusedWithAMessage) {
  QVariantList row;
  for (int j = 0; j < 4095; ++j) row.push_back(QVariant(double(j)));
  const QVariantList rows(4096, QVariant(row)); // shared: one row's memory
  const QVariantList values(1 << 24, QVariant(1.5));
  Variant v;
  QString error;
  for (const QVariantList *too : {&rows, &values}) {
    error.clear();
    EXPECT_FALSE(FromDBus(QVariant::fromValue(QDBusVariant(*too)), v, error));
    EXPECT_EQ(error, QStringLiteral("Масивът има повече от 16777216 елемента, колкото най-много може да има масив на скрипт"));
  }
  // Rows of bytes, then a row of values: the bytes become values of the one array.
  const QVariantList mixed{QVariant(QByteArray("\x01\x02", 2)), QVariant(QVariantList{7.5, 8.5})};
  ASSERT_TRUE(FromDBus(QVariant::fromValue(QDBusVariant(mixed)), v, error)) << error.toStdString();
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v.array()->data[v.array()->Offset(std::array<int, 2>{0, 1}.data(), 2)].toDouble(), 2.0);
  EXPECT_EQ(v.array()->data[v.array()->Offset(std::array<int, 2>{1, 0}.data(), 2)].toDouble(), 7.5);
}

TEST(DBusValues, ArgumentsAreCheckedAgainstTheSignatureAndReplyCarriesByRefValues) {
  const TMemberDesc *frexp = nullptr, *cellnum = nullptr;
  for (const TMemberDesc &r : IoxTable().Rows()) {
    if (r.name == "ox_frexp") frexp = &r;
    if (r.name == "ox_CELLNUM" && r.kind == TMemberKind::Put) cellnum = &r;
  }
  ASSERT_TRUE(frexp && cellnum);
  std::vector<Variant> args;
  QString error;
  const QVariantList in{1, 2, QVariant::fromValue(QDBusVariant(3.5))};
  EXPECT_FALSE(ArgumentsOf(in, QStringLiteral("idv"), *cellnum, args, error));
  EXPECT_TRUE(error.contains(QStringLiteral("(iiv)"))) << error.toStdString();
  EXPECT_TRUE(args.empty());
  ASSERT_TRUE(ArgumentsOf(in, QStringLiteral("iiv"), *cellnum, args, error));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[2].toDouble(), 3.5);
  // The reply of ox_frexp: no result, then the two by-reference parameters.
  const QVariantList reply = ReplyArguments(*frexp, Variant(), {Variant(8.0), Variant(0.5), Variant::Long(4)});
  ASSERT_EQ(reply.size(), 2);
  EXPECT_EQ(reply[0].value<QDBusVariant>().variant().toDouble(), 0.5);
  EXPECT_EQ(reply[1].value<QDBusVariant>().variant().toInt(), 4);
  EXPECT_EQ(OutputSignature(*frexp), QStringLiteral("vv"));
}
