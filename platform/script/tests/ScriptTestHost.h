/*
 * Records what a script does to its host objects, so that a test can run code and then look at
 * plain public fields. An engine first turns a member name into an id with GetMemberId, then
 * passes that id to Invoke with the arguments. One class only collects lines of text; the other
 * keeps numbers, cells and printed text that scripts both read and write, so what one call stores
 * a later call can see.
 */
#pragma once
// Host objects of the script tests: an output sink (WScript.Echo) and a small stand-in of the
// automation object with the members the generated process-dynamics script uses.

#include "DispatchTarget.h"

#include <QStringList>

#include <map>
#include <utility>

namespace oxtest {

using oxscript::InvokeKind;
using oxscript::Variant;

class EchoHost : public oxscript::IDispatchTarget {
public:
  QStringList lines;
  int GetMemberId(const QString &name) override { return name.compare(QLatin1String("Echo"), Qt::CaseInsensitive) == 0 ? 0 : -1; }
  // Neither the id nor the kind is looked at: any invocation adds one line, and one without
  // arguments adds an empty line.
  Variant Invoke(int, InvokeKind, std::span<Variant> args) override {
    QStringList parts;
    for (const Variant &a : args) parts << a.toDisplayString();
    lines << parts.join(QLatin1Char(' '));
    return {};
  }
  std::vector<oxscript::MemberInfo> Members() override { return {{"Echo", 0, -1}}; }
};

class OxHost : public oxscript::IDispatchTarget {
public:
  // The ids index the name table in GetMemberId, so both must keep the same order; COUNT stays
  // last because it bounds that loop.
  enum Id { VARS, NVARS, RESULT, CELLNUM, SQR, PRINT, REGRESSION, FREXP, TEXT, COUNT };
  std::vector<double> vars, result;
  std::map<std::pair<int, int>, double> cells;
  QStringList printed;
  int regressionRows = -1, regressionCols = -1;
  // Goes up on entry to Invoke, so calls that end in an exception count too.
  long calls = 0;

  int GetMemberId(const QString &name) override {
    static const char *const names[] = {"ox_VARS", "ox_NVARS", "ox_RESULT", "ox_CELLNUM", "ox_sqr", "ox_print", "ox_RegressionPredict", "ox_frexp", "ox_TEXT"};
    for (int i = 0; i < COUNT; ++i)
      if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  std::vector<oxscript::MemberInfo> Members() override {
    return {{"ox_VARS", VARS, 1}, {"ox_NVARS", NVARS, 0}, {"ox_RESULT", RESULT, 1}, {"ox_CELLNUM", CELLNUM, 2},
            {"ox_sqr", SQR, 1}, {"ox_print", PRINT, -1}, {"ox_RegressionPredict", REGRESSION, 7}, {"ox_frexp", FREXP, -1},
            {"ox_TEXT", TEXT, 1}};
  }
  // Indices start at 1: index 1 reads v[0]. Index 0 or one past the end gives -1234567890 instead
  // of an error.
  static double Get(const std::vector<double> &v, const Variant &n) {
    const int i = n.toLong();
    return i >= 1 && static_cast<size_t>(i) <= v.size() ? v[static_cast<size_t>(i - 1)] : -1234567890.0;
  }
  // Writing past the end grows the vector: index 5 on two elements leaves 3 and 4 at zero. For
  // vars this also raises what NVARS reports.
  static void Put(std::vector<double> &v, const Variant &n, const Variant &value) {
    const int i = n.toLong();
    if (i < 1) throw oxscript::DispatchError(QStringLiteral("Index out of range"));
    if (v.size() < static_cast<size_t>(i)) v.resize(static_cast<size_t>(i), 0.0);
    v[static_cast<size_t>(i - 1)] = value.toDouble();
  }
  // In a write the new value follows the indices, so it is a[1] after one index and a[2] after
  // two.
  Variant Invoke(int id, InvokeKind kind, std::span<Variant> a) override {
    ++calls;
    const bool put = kind == InvokeKind::PropertyPut;
    switch (id) {
    case VARS: if (put) { Put(vars, a[0], a[1]); return {}; } return Variant(Get(vars, a[0]));
    case RESULT: if (put) { Put(result, a[0], a[1]); return {}; } return Variant(Get(result, a[0]));
    case NVARS: if (put) { vars.resize(static_cast<size_t>(a[0].toLong()), 0.0); return {}; } return Variant::Long(static_cast<int>(vars.size()));
    case CELLNUM: {
      auto key = std::make_pair(a[0].toLong(), a[1].toLong());
      if (put) { cells[key] = a[2].toDouble(); return {}; }
      auto it = cells.find(key);
      return it == cells.end() ? Variant::Long(-1234567890) : Variant(it->second);
    }
    case SQR: return Variant(a[0].toDouble() * a[0].toDouble());
    case PRINT: printed << a[0].toDisplayString(); return {};
    case REGRESSION: {
      // Stand-in model: predicts the mean of the responses; an upper bound N carries N rows.
      const auto &X = a[1].array();
      const auto &Y = a[2].array();
      if (!X || !Y || X->rank() != 2 || Y->rank() != 2) throw oxscript::DispatchError(QStringLiteral("arrays expected"));
      // Set only after the array check, so a refused call leaves the earlier values.
      regressionRows = X->ubound[0];
      regressionCols = X->ubound[1];
      double sum = 0;
      const int n = Y->ubound[0];
      for (int i = 0; i < n; ++i) sum += Y->data[static_cast<size_t>(i)].toDouble();
      auto out = oxscript::VbArray::Create({1, 1});
      out->data[0] = Variant(sum / n);
      return Variant(out);
    }
    case TEXT: { // "t<i>", Empty for 0
      const int i = a[0].toLong();
      return i == 0 ? Variant() : Variant(QStringLiteral("t%1").arg(i));
    }
    // The results go back through the argument span, not the return value: 8 puts 0.5 in a[1] and
    // 4 in a[2].
    case FREXP: {
      int e = 0;
      double m = std::frexp(a[0].toDouble(), &e);
      a[1] = Variant(m);
      a[2] = Variant::Long(e);
      return {};
    }
    default: throw oxscript::DispatchError(QStringLiteral("no such member"));
    }
  }
};

} // namespace oxtest
