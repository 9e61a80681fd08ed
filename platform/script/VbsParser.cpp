#include "VbsParser.h"

#include "VbsOperators.h"

#include <QSet>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstring>

namespace oxscript::vbs {

namespace {

// Deepest nesting of expressions and blocks the parser accepts; deeper text is a syntax error
// rather than an exhausted stack.
constexpr int kMaxNesting = 200;

enum class T : uint8_t { End, Newline, Colon, Ident, Literal, Op };

struct Token {
  T kind = T::End;
  QString text;  // identifier as written, operator text
  QString lower; // identifier lower-cased
  Variant value; // literal value
  int line = 1;
  int col = 1;
  bool space = false; // white space before the token
};

QString CompileDescription(int number) {
  switch (number) {
  case 1001: return QStringLiteral("Out of memory");
  case 1002: return QStringLiteral("Syntax error");
  case 1005: return QStringLiteral("Expected '('");
  case 1006: return QStringLiteral("Expected ')'");
  case 1010: return QStringLiteral("Expected identifier");
  case 1011: return QStringLiteral("Expected '='");
  case 1012: return QStringLiteral("Expected 'If'");
  case 1013: return QStringLiteral("Expected 'To'");
  case 1014: return QStringLiteral("Expected 'End'");
  case 1015: return QStringLiteral("Expected 'Function'");
  case 1016: return QStringLiteral("Expected 'Sub'");
  case 1017: return QStringLiteral("Expected 'Then'");
  case 1018: return QStringLiteral("Expected 'Wend'");
  case 1019: return QStringLiteral("Expected 'Loop'");
  case 1020: return QStringLiteral("Expected 'Next'");
  case 1021: return QStringLiteral("Expected 'Case'");
  case 1022: return QStringLiteral("Expected 'Select'");
  case 1023: return QStringLiteral("Expected expression");
  case 1024: return QStringLiteral("Expected statement");
  case 1025: return QStringLiteral("Expected end of statement");
  case 1032: return QStringLiteral("Invalid character");
  case 1033: return QStringLiteral("Unterminated string constant");
  case 1039: return QStringLiteral("Invalid 'exit' statement");
  case 1041: return QStringLiteral("Name redefined");
  case 1044: return QStringLiteral("Cannot use parentheses when calling a Sub");
  case 1046: return QStringLiteral("Expected 'In'");
  case 1048: return QStringLiteral("Must be defined inside a Class");
  case 1052: return QStringLiteral("Expected 'With'");
  case 1055: return QStringLiteral("Expected 'Resume' or 'GoTo'");
  case 1056: return QStringLiteral("Expression too complex");
  case 1057: return QStringLiteral("Invalid date");
  default: return QStringLiteral("Syntax error");
  }
}

const QSet<QString> &Reserved() {
  static const QSet<QString> words = {
      QStringLiteral("and"), QStringLiteral("byref"), QStringLiteral("byval"), QStringLiteral("call"),
      QStringLiteral("case"), QStringLiteral("class"), QStringLiteral("const"), QStringLiteral("dim"),
      QStringLiteral("do"), QStringLiteral("each"), QStringLiteral("else"), QStringLiteral("elseif"),
      QStringLiteral("empty"), QStringLiteral("end"), QStringLiteral("eqv"), QStringLiteral("erase"),
      QStringLiteral("exit"), QStringLiteral("false"), QStringLiteral("for"), QStringLiteral("function"),
      QStringLiteral("if"), QStringLiteral("imp"), QStringLiteral("in"), QStringLiteral("is"),
      QStringLiteral("let"), QStringLiteral("loop"), QStringLiteral("mod"), QStringLiteral("new"),
      QStringLiteral("next"), QStringLiteral("not"), QStringLiteral("nothing"), QStringLiteral("null"),
      QStringLiteral("on"), QStringLiteral("option"), QStringLiteral("or"), QStringLiteral("preserve"),
      QStringLiteral("private"), QStringLiteral("public"), QStringLiteral("redim"), QStringLiteral("rem"),
      QStringLiteral("select"), QStringLiteral("set"), QStringLiteral("sub"), QStringLiteral("then"),
      QStringLiteral("to"), QStringLiteral("true"), QStringLiteral("until"), QStringLiteral("wend"),
      QStringLiteral("while"), QStringLiteral("with"), QStringLiteral("xor")};
  return words;
}

// ---------------------------------------------------------------------------------------------

class Lexer {
public:
  explicit Lexer(const QString &src) : s_(src) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    const int n = s_.size();
    int i = 0;
    bool space = false;
    auto push = [&](T kind, int start) -> Token & {
      Token t;
      t.kind = kind;
      t.line = line_;
      t.col = start - lineStart_ + 1;
      t.space = space;
      space = false;
      out.push_back(std::move(t));
      return out.back();
    };
    auto atStatementStart = [&]() {
      return out.empty() || out.back().kind == T::Newline || out.back().kind == T::Colon;
    };
    while (i < n) {
      const QChar c = s_[i];
      if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0) || c == QChar(0xFEFF)) {
        ++i;
        space = true;
        continue;
      }
      if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        push(T::Newline, i);
        if (c == QLatin1Char('\r') && i + 1 < n && s_[i + 1] == QLatin1Char('\n')) ++i;
        ++i;
        ++line_;
        lineStart_ = i;
        continue;
      }
      if (c == QLatin1Char('\'')) {
        while (i < n && s_[i] != QLatin1Char('\n') && s_[i] != QLatin1Char('\r')) ++i;
        continue;
      }
      if (c == QLatin1Char('_')) {
        int j = i + 1;
        while (j < n && (s_[j] == QLatin1Char(' ') || s_[j] == QLatin1Char('\t'))) ++j;
        if (j >= n || s_[j] == QLatin1Char('\r') || s_[j] == QLatin1Char('\n')) {
          // Line continuation.
          if (j < n && s_[j] == QLatin1Char('\r') && j + 1 < n && s_[j + 1] == QLatin1Char('\n')) ++j;
          i = j + 1;
          ++line_;
          lineStart_ = i;
          space = true;
          continue;
        }
        Fail(1032, i);
      }
      if (c == QLatin1Char(':')) {
        push(T::Colon, i);
        ++i;
        continue;
      }
      if (c == QLatin1Char('"')) {
        const int start = i;
        QString text;
        ++i;
        for (;;) {
          if (i >= n || s_[i] == QLatin1Char('\n') || s_[i] == QLatin1Char('\r')) Fail(1033, start);
          if (s_[i] == QLatin1Char('"')) {
            if (i + 1 < n && s_[i + 1] == QLatin1Char('"')) {
              text += QLatin1Char('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          text += s_[i++];
        }
        push(T::Literal, start).value = Variant(text);
        continue;
      }
      if (c == QLatin1Char('#')) {
        const int start = i;
        int j = i + 1;
        while (j < n && s_[j] != QLatin1Char('#') && s_[j] != QLatin1Char('\n') && s_[j] != QLatin1Char('\r')) ++j;
        if (j >= n || s_[j] != QLatin1Char('#')) Fail(1057, start);
        double d;
        if (!ParseDateLiteral(s_.mid(i + 1, j - i - 1), d)) Fail(1057, start);
        push(T::Literal, start).value = Variant::Date(d);
        i = j + 1;
        continue;
      }
      const bool prevIsOperand = !out.empty() && !space &&
                                 (out.back().kind == T::Ident || (out.back().kind == T::Op && out.back().text == QLatin1String(")")));
      if ((c.isDigit() && c.unicode() < 128) ||
          (c == QLatin1Char('.') && i + 1 < n && s_[i + 1].isDigit() && s_[i + 1].unicode() < 128 && !prevIsOperand)) {
        const int start = i;
        push(T::Literal, start).value = ReadNumber(i);
        continue;
      }
      if (c == QLatin1Char('&') && i + 1 < n &&
          (s_[i + 1].toLower() == QLatin1Char('h') || s_[i + 1].toLower() == QLatin1Char('o') || (s_[i + 1].isDigit() && s_[i + 1].unicode() < 128))) {
        const int start = i;
        int base = 8;
        int j = i + 1;
        if (s_[j].toLower() == QLatin1Char('h')) { base = 16; ++j; }
        else if (s_[j].toLower() == QLatin1Char('o')) ++j;
        uint64_t v = 0;
        int digits = 0;
        while (j < n) {
          int d = -1;
          QChar ch = s_[j].toLower();
          if (ch.isDigit() && ch.unicode() < 128) d = ch.unicode() - '0';
          else if (base == 16 && ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) d = ch.unicode() - 'a' + 10;
          if (d < 0 || d >= base) break;
          v = v * base + d;
          if (v > 0xFFFFFFFFull) Fail(1002, start);
          ++digits;
          ++j;
        }
        if (digits == 0) Fail(1002, start);
        if (j < n && s_[j] == QLatin1Char('&')) ++j; // type suffix
        Variant value;
        if (v <= 0xFFFF) value = Variant::Integer(static_cast<int16_t>(static_cast<uint16_t>(v)));
        else value = Variant::Long(static_cast<int32_t>(static_cast<uint32_t>(v)));
        push(T::Literal, start).value = value;
        i = j;
        continue;
      }
      if (c.isLetter() || c == QLatin1Char('[')) {
        const int start = i;
        QString name;
        if (c == QLatin1Char('[')) {
          int j = i + 1;
          while (j < n && s_[j] != QLatin1Char(']') && s_[j] != QLatin1Char('\n')) ++j;
          if (j >= n || s_[j] != QLatin1Char(']')) Fail(1010, start);
          name = s_.mid(i + 1, j - i - 1);
          i = j + 1;
        } else {
          while (i < n && (s_[i].isLetterOrNumber() || s_[i] == QLatin1Char('_'))) ++i;
          name = s_.mid(start, i - start);
        }
        QString lower = name.toLower();
        if (lower == QLatin1String("rem") && c != QLatin1Char('[') && atStatementStart()) {
          while (i < n && s_[i] != QLatin1Char('\n') && s_[i] != QLatin1Char('\r')) ++i;
          continue;
        }
        Token &t = push(T::Ident, start);
        t.text = name;
        t.lower = lower;
        continue;
      }
      static const char *const ops[] = {"<=", ">=", "<>", "=<", "=>", "<", ">", "=", "+", "-", "*", "/", "\\", "^", "&", "(", ")", ",", "."};
      bool matched = false;
      for (const char *op : ops) {
        const int len = static_cast<int>(strlen(op));
        if (QStringView(s_).mid(i, len) == QLatin1String(op)) {
          Token &t = push(T::Op, i);
          t.text = QLatin1String(op);
          if (t.text == QLatin1String("=<")) t.text = QStringLiteral("<=");
          if (t.text == QLatin1String("=>")) t.text = QStringLiteral(">=");
          i += len;
          matched = true;
          break;
        }
      }
      if (!matched) Fail(1032, i);
    }
    Token end;
    end.kind = T::End;
    end.line = line_;
    end.col = i - lineStart_ + 1;
    out.push_back(end);
    return out;
  }

  [[noreturn]] void Fail(int number, int pos) {
    int lineEnd = s_.indexOf(QLatin1Char('\n'), lineStart_);
    if (lineEnd < 0) lineEnd = s_.size();
    QString text = s_.mid(lineStart_, lineEnd - lineStart_);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    throw SyntaxError(number, CompileDescription(number), line_, pos - lineStart_ + 1, text);
  }

private:
  Variant ReadNumber(int &i) {
    const int n = s_.size();
    const int start = i;
    std::string digits;
    bool isFloat = false;
    while (i < n && s_[i].isDigit() && s_[i].unicode() < 128) digits += char(s_[i++].unicode());
    if (i < n && s_[i] == QLatin1Char('.') && i + 1 <= n) {
      isFloat = true;
      digits += '.';
      ++i;
      while (i < n && s_[i].isDigit() && s_[i].unicode() < 128) digits += char(s_[i++].unicode());
    }
    if (i < n && (s_[i] == QLatin1Char('e') || s_[i] == QLatin1Char('E'))) {
      int j = i + 1;
      std::string e = "e";
      if (j < n && (s_[j] == QLatin1Char('+') || s_[j] == QLatin1Char('-'))) e += char(s_[j++].unicode());
      if (j < n && s_[j].isDigit() && s_[j].unicode() < 128) {
        while (j < n && s_[j].isDigit() && s_[j].unicode() < 128) e += char(s_[j++].unicode());
        digits += e;
        isFloat = true;
        i = j;
      }
    }
    if (i < n && (s_[i] == QLatin1Char('#') || s_[i] == QLatin1Char('!') || s_[i] == QLatin1Char('@'))) isFloat = true, ++i;
    else if (i < n && (s_[i] == QLatin1Char('%') || s_[i] == QLatin1Char('&')) && !isFloat) ++i;
    if (i < n && (s_[i].isLetter() || s_[i] == QLatin1Char('_'))) Fail(1025, i);
    double v = 0;
    if (digits.empty() || digits == ".") Fail(1002, start);
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ec == std::errc::result_out_of_range) Fail(1002, start);
    if (!isFloat && v <= 2147483647.0) return Variant::FromInteger(static_cast<int64_t>(v));
    if (std::isinf(v)) Fail(1002, start);
    return Variant(v);
  }

  // Date literals are written month/day/year in program text, whatever the locale.
  static bool ParseDateLiteral(const QString &text, double &out) {
    QString t = text.trimmed();
    QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return false;
    double date = 0, time = 0;
    int idx = 0;
    if (parts[0].contains(QLatin1Char('/')) || parts[0].count(QLatin1Char('-')) == 2) {
      QStringList d = parts[0].split(parts[0].contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('-'));
      if (d.size() != 3) return false;
      bool ok1, ok2, ok3;
      int a = d[0].toInt(&ok1), b = d[1].toInt(&ok2), c = d[2].toInt(&ok3);
      if (!ok1 || !ok2 || !ok3) return false;
      int y, m, day;
      if (a > 31) { y = a; m = b; day = c; }
      else { m = a; day = b; y = c; }
      if (m < 1 || m > 12 || day < 1 || day > 31) return false;
      try {
        date = SerialDate(y, m, day);
      } catch (const ScriptError &) {
        return false;
      }
      idx = 1;
    }
    if (idx < parts.size()) {
      double t2;
      if (!ParseDate(parts.mid(idx).join(QLatin1Char(' ')), t2) || t2 >= 1.0) return false;
      time = t2;
    }
    out = date >= 0 ? date + time : date - time;
    return true;
  }

  const QString &s_;
  int line_ = 1;
  int lineStart_ = 0;
};

// ---------------------------------------------------------------------------------------------

class Parser {
public:
  Parser(const QString &src, std::vector<Token> toks) : src_(src), t_(std::move(toks)) {}

  std::unique_ptr<Chunk> Program() {
    chunk_ = std::make_unique<Chunk>();
    chunk_->scope.global = true;
    scope_ = &chunk_->scope;
    for (;;) {
      SkipSeparators();
      if (Tok().kind == T::End) break;
      if (StartsProcedure()) {
        ParseProcedure();
        continue;
      }
      ParseStatement(chunk_->body);
      EndOfStatement();
    }
    return std::move(chunk_);
  }

  std::unique_ptr<Chunk> Expression() {
    chunk_ = std::make_unique<Chunk>();
    chunk_->scope.global = true;
    scope_ = &chunk_->scope;
    SkipSeparators();
    auto stmt = std::make_unique<AssignStmt>();
    stmt->line = Tok().line;
    SetTarget(*stmt, MakeName(QStringLiteral(" result"), Tok().line));
    Declare(QStringLiteral(" result"));
    stmt->value = ParseExpr();
    SkipSeparators();
    if (Tok().kind != T::End) Fail(1025);
    chunk_->body.push_back(std::move(stmt));
    return std::move(chunk_);
  }

private:
  const Token &Tok(int ahead = 0) const {
    size_t k = std::min(p_ + ahead, t_.size() - 1);
    return t_[k];
  }
  void Next() {
    if (p_ < t_.size() - 1) ++p_;
  }
  bool IsKw(const char *kw, int ahead = 0) const {
    const Token &t = Tok(ahead);
    return t.kind == T::Ident && t.lower == QLatin1String(kw);
  }
  bool IsOp(const char *op, int ahead = 0) const {
    const Token &t = Tok(ahead);
    return t.kind == T::Op && t.text == QLatin1String(op);
  }
  bool AcceptKw(const char *kw) {
    if (!IsKw(kw)) return false;
    Next();
    return true;
  }
  bool AcceptOp(const char *op) {
    if (!IsOp(op)) return false;
    Next();
    return true;
  }
  void ExpectKw(const char *kw, int error) {
    if (!AcceptKw(kw)) Fail(error);
  }
  void ExpectOp(const char *op, int error) {
    if (!AcceptOp(op)) Fail(error);
  }
  bool AtEndOfStatement() const {
    T k = Tok().kind;
    return k == T::Newline || k == T::Colon || k == T::End;
  }
  void EndOfStatement() {
    if (!AtEndOfStatement()) Fail(1025);
  }
  void SkipSeparators() {
    while (Tok().kind == T::Newline || Tok().kind == T::Colon) Next();
  }

  [[noreturn]] void Fail(int number) const {
    const Token &t = Tok();
    QStringList lines = src_.split(QLatin1Char('\n'));
    QString text = t.line - 1 < lines.size() ? lines[t.line - 1] : QString();
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    throw SyntaxError(number, CompileDescription(number), t.line, t.col, text);
  }

  QString Identifier() {
    const Token &t = Tok();
    if (t.kind != T::Ident || Reserved().contains(t.lower)) Fail(1010);
    QString name = t.text;
    Next();
    return name;
  }

  struct DepthGuard {
    Parser &p;
    explicit DepthGuard(Parser &parser) : p(parser) {
      if (++p.depth_ > kMaxNesting) p.Fail(1056);
    }
    ~DepthGuard() { --p.depth_; }
  };

  std::unique_ptr<NameExpr> MakeName(const QString &name, int line) {
    auto n = std::make_unique<NameExpr>();
    n->name = name;
    n->line = line;
    scope_->names.push_back(n.get());
    return n;
  }

  void Declare(const QString &name) {
    const QString lower = name.toLower();
    if (scope_->global) {
      for (const QString &g : chunk_->globalsDeclared)
        if (g == lower) Fail(1041);
      chunk_->globalsDeclared.push_back(lower);
    } else {
      if (scope_->locals.contains(lower)) Fail(1041);
      scope_->locals.insert(lower, scope_->count++);
    }
  }

  // ------------------------------------------------------------------- procedures

  bool StartsProcedure() const {
    int k = 0;
    if (IsKw("public", k) || IsKw("private", k)) ++k;
    if (Tok(k).kind == T::Ident && Tok(k).lower == QLatin1String("default")) ++k;
    return IsKw("sub", k) || IsKw("function", k);
  }

  void ParseProcedure() {
    if (IsKw("public") || IsKw("private")) Next();
    if (Tok().kind == T::Ident && Tok().lower == QLatin1String("default")) Next();
    const bool isFunction = IsKw("function");
    const int line = Tok().line;
    Next();
    auto proc = std::make_unique<Proc>();
    proc->isFunction = isFunction;
    proc->line = line;
    proc->name = Identifier();
    const QString lower = proc->name.toLower();
    for (const auto &other : chunk_->procs)
      if (other->name.toLower() == lower) Fail(1041);
    for (const QString &g : chunk_->globalsDeclared)
      if (g == lower) Fail(1041);
    proc->scope.proc = proc.get();
    Scope *outer = scope_;
    scope_ = &proc->scope;
    if (AcceptOp("(")) {
      if (!AcceptOp(")")) {
        for (;;) {
          Param param;
          if (AcceptKw("byval")) param.byRef = false;
          else AcceptKw("byref");
          param.name = Identifier();
          if (AcceptOp("(")) ExpectOp(")", 1006);
          Declare(param.name);
          proc->params.push_back(param);
          if (AcceptOp(",")) continue;
          ExpectOp(")", 1006);
          break;
        }
      }
    }
    if (isFunction) {
      if (scope_->locals.contains(lower)) Fail(1041);
      proc->resultSlot = scope_->count++;
      scope_->locals.insert(lower, proc->resultSlot);
    }
    EndOfStatement();
    proc_ = proc.get();
    proc->body = ParseBlock();
    proc_ = nullptr;
    ExpectKw("end", isFunction ? 1015 : 1016);
    ExpectKw(isFunction ? "function" : "sub", isFunction ? 1015 : 1016);
    EndOfStatement();
    scope_ = outer;
    chunk_->procs.push_back(std::move(proc));
  }

  // ------------------------------------------------------------------- blocks

  bool AtBlockEnd() const {
    if (Tok().kind == T::End) return true;
    if (Tok().kind != T::Ident) return false;
    const QString &w = Tok().lower;
    return w == QLatin1String("end") || w == QLatin1String("else") || w == QLatin1String("elseif") ||
           w == QLatin1String("next") || w == QLatin1String("loop") || w == QLatin1String("wend") ||
           w == QLatin1String("case");
  }

  Block ParseBlock() {
    DepthGuard guard(*this);
    Block block;
    for (;;) {
      SkipSeparators();
      if (AtBlockEnd()) break;
      if (StartsProcedure()) Fail(1024);
      ParseStatement(block);
      if (!AtBlockEnd()) EndOfStatement();
    }
    return block;
  }

  static void SetTarget(AssignStmt &s, ExprP target) {
    auto *name = dynamic_cast<NameExpr *>(target.get());
    if (name && name->args.empty() && !name->parens) s.plainTarget = name;
    s.target = std::move(target);
  }

  template <class S>
  std::unique_ptr<S> Make(int line) {
    auto s = std::make_unique<S>();
    s->line = line;
    return s;
  }

  // ------------------------------------------------------------------- statements

  void ParseStatement(Block &out) {
    const int line = Tok().line;
    if (Tok().kind != T::Ident) {
      if (IsOp(".") && !withVars_.empty()) {
        ParseAssignOrCall(out, false);
        return;
      }
      Fail(1024);
    }
    const QString w = Tok().lower;
    if (w == QLatin1String("dim") || ((w == QLatin1String("public") || w == QLatin1String("private")) && !IsKw("const", 1))) {
      Next();
      ParseDim(out, line, false);
    } else if (w == QLatin1String("public") || w == QLatin1String("private")) {
      Next();
      ParseStatement(out);
    } else if (w == QLatin1String("redim")) {
      Next();
      ParseDim(out, line, true);
    } else if (w == QLatin1String("const")) {
      Next();
      ParseConst(out, line);
    } else if (w == QLatin1String("erase")) {
      Next();
      auto s = Make<EraseStmt>(line);
      s->target = MakeName(Identifier(), line);
      out.push_back(std::move(s));
    } else if (w == QLatin1String("if")) {
      Next();
      out.push_back(ParseIf(line));
    } else if (w == QLatin1String("select")) {
      Next();
      out.push_back(ParseSelect(line));
    } else if (w == QLatin1String("for")) {
      Next();
      out.push_back(ParseFor(line));
    } else if (w == QLatin1String("do")) {
      Next();
      out.push_back(ParseDo(line));
    } else if (w == QLatin1String("while")) {
      Next();
      auto s = Make<DoStmt>(line);
      s->pre = DoStmt::Cond::While;
      s->cond = ParseExpr();
      EndOfStatement();
      ++doDepth_;
      s->body = ParseBlock();
      --doDepth_;
      ExpectKw("wend", 1018);
      out.push_back(std::move(s));
    } else if (w == QLatin1String("with")) {
      Next();
      auto s = Make<WithStmt>(line);
      const QString hidden = QStringLiteral(" with%1").arg(++withCount_);
      Declare(hidden);
      s->var = MakeName(hidden, line);
      s->object = ParseExpr();
      EndOfStatement();
      withVars_.push_back(hidden);
      s->body = ParseBlock();
      withVars_.pop_back();
      ExpectKw("end", 1014);
      ExpectKw("with", 1052);
      out.push_back(std::move(s));
    } else if (w == QLatin1String("set")) {
      Next();
      ParseAssignOrCall(out, true);
    } else if (w == QLatin1String("let")) {
      Next();
      ParseAssignOrCall(out, false);
    } else if (w == QLatin1String("call")) {
      Next();
      auto s = Make<CallStmt>(line);
      s->target = ParsePostfix();
      out.push_back(std::move(s));
    } else if (w == QLatin1String("exit")) {
      Next();
      auto s = Make<ExitStmt>(line);
      if (AcceptKw("for")) {
        if (forDepth_ == 0) Fail(1039);
        s->flow = Flow::ExitFor;
      } else if (AcceptKw("do")) {
        if (doDepth_ == 0) Fail(1039);
        s->flow = Flow::ExitDo;
      } else if (AcceptKw("sub")) {
        if (!proc_ || proc_->isFunction) Fail(1039);
      } else if (AcceptKw("function")) {
        if (!proc_ || !proc_->isFunction) Fail(1039);
      } else {
        Fail(1039);
      }
      out.push_back(std::move(s));
    } else if (w == QLatin1String("on")) {
      Next();
      if (!(Tok().kind == T::Ident && Tok().lower == QLatin1String("error"))) Fail(1002);
      Next();
      auto s = Make<OnErrorStmt>(line);
      if (Tok().kind == T::Ident && Tok().lower == QLatin1String("resume")) {
        Next();
        ExpectKw("next", 1002);
        s->resumeNext = true;
      } else if (Tok().kind == T::Ident && Tok().lower == QLatin1String("goto")) {
        Next();
        if (!(Tok().kind == T::Literal && Tok().value.isNumeric() && Tok().value.toDouble() == 0)) Fail(1002);
        Next();
      } else {
        Fail(1055);
      }
      out.push_back(std::move(s));
    } else if (w == QLatin1String("option")) {
      Next();
      if (!(Tok().kind == T::Ident && Tok().lower == QLatin1String("explicit"))) Fail(1002);
      Next();
      chunk_->optionExplicit = true;
    } else if (w == QLatin1String("class") || w == QLatin1String("property")) {
      Fail(1024);
    } else if (Reserved().contains(w) && w != QLatin1String("me")) {
      Fail(1024);
    } else {
      ParseAssignOrCall(out, false);
    }
  }

  void ParseDim(Block &out, int line, bool redim) {
    auto s = Make<DimStmt>(line);
    s->redim = redim;
    if (redim && AcceptKw("preserve")) s->preserve = true;
    for (;;) {
      DimStmt::Item item;
      const int nameLine = Tok().line;
      QString name = Identifier();
      if (!redim) Declare(name);
      else if (!scope_->global && !scope_->locals.contains(name.toLower()) && !IsKnownGlobal(name)) {
        // ReDim of a variable not declared yet declares it where it stands.
        Declare(name);
      }
      item.target = MakeName(name, nameLine);
      if (AcceptOp("(")) {
        item.isArray = true;
        if (!AcceptOp(")")) {
          for (;;) {
            item.bounds.push_back(ParseExpr());
            if (AcceptOp(",")) continue;
            ExpectOp(")", 1006);
            break;
          }
        } else if (redim) {
          Fail(1023);
        }
      } else if (redim) {
        Fail(1005);
      }
      s->items.push_back(std::move(item));
      if (!AcceptOp(",")) break;
    }
    out.push_back(std::move(s));
  }

  bool IsKnownGlobal(const QString &name) const {
    const QString lower = name.toLower();
    for (const QString &g : chunk_->globalsDeclared)
      if (g == lower) return true;
    return false;
  }

  void ParseConst(Block &out, int line) {
    for (;;) {
      const int nameLine = Tok().line;
      QString name = Identifier();
      Declare(name);
      ExpectOp("=", 1011);
      auto s = Make<AssignStmt>(line);
      SetTarget(*s, MakeName(name, nameLine));
      s->value = ParseExpr();
      out.push_back(std::move(s));
      if (!AcceptOp(",")) break;
    }
  }

  StmtP ParseIf(int line) {
    auto s = Make<IfStmt>(line);
    s->conds.push_back(ParseExpr());
    ExpectKw("then", 1017);
    if (Tok().kind == T::Newline || Tok().kind == T::End) {
      s->blocks.push_back(ParseBlock());
      for (;;) {
        if (AcceptKw("elseif")) {
          s->conds.push_back(ParseExpr());
          ExpectKw("then", 1017);
          EndOfStatement();
          s->blocks.push_back(ParseBlock());
          continue;
        }
        if (AcceptKw("else")) {
          if (IsKw("if")) Fail(1025);
          s->elseBlock = ParseBlock();
          if (IsKw("else") || IsKw("elseif")) Fail(1014);
        }
        break;
      }
      ExpectKw("end", 1014);
      ExpectKw("if", 1012);
      return s;
    }
    // Single-line form: statements separated by ':' up to an Else or the end of the line.
    DepthGuard guard(*this);
    s->blocks.push_back(ParseLineStatements());
    if (AcceptKw("else")) s->elseBlock = ParseLineStatements();
    if (IsKw("end") && IsKw("if", 1)) {
      Next();
      Next();
    }
    return s;
  }

  Block ParseLineStatements() {
    Block block;
    for (;;) {
      if (Tok().kind == T::Newline || Tok().kind == T::End || IsKw("else")) break;
      if (Tok().kind == T::Colon) {
        Next();
        continue;
      }
      ParseStatement(block);
      if (IsKw("else")) break;
      if (Tok().kind == T::Colon) continue;
      if (IsKw("end") && IsKw("if", 1)) break;
      EndOfStatement();
    }
    return block;
  }

  StmtP ParseSelect(int line) {
    ExpectKw("case", 1021);
    auto s = Make<SelectStmt>(line);
    s->subject = ParseExpr();
    EndOfStatement();
    SkipSeparators();
    while (AcceptKw("case")) {
      if (AcceptKw("else")) {
        if (Tok().kind == T::Colon) Next();
        s->hasElse = true;
        s->elseBlock = ParseBlock();
        break;
      }
      SelectStmt::Case c;
      for (;;) {
        SelectStmt::Test test;
        if (AcceptKw("is")) {
          test.kind = SelectStmt::Test::Kind::Is;
          static const std::pair<const char *, Op> cmp[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
          bool found = false;
          for (const auto &[text, op] : cmp)
            if (AcceptOp(text)) {
              test.op = op;
              found = true;
              break;
            }
          if (!found) Fail(1002);
          test.a = ParseExpr();
        } else {
          test.a = ParseExpr();
          if (AcceptKw("to")) {
            test.kind = SelectStmt::Test::Kind::Range;
            test.b = ParseExpr();
          }
        }
        c.tests.push_back(std::move(test));
        if (!AcceptOp(",")) break;
      }
      if (Tok().kind == T::Colon) Next();
      c.body = ParseBlock();
      s->cases.push_back(std::move(c));
    }
    ExpectKw("end", 1014);
    ExpectKw("select", 1022);
    return s;
  }

  StmtP ParseFor(int line) {
    if (AcceptKw("each")) {
      auto s = Make<ForEachStmt>(line);
      const int nameLine = Tok().line;
      s->var = MakeName(Identifier(), nameLine);
      ExpectKw("in", 1046);
      s->collection = ParseExpr();
      EndOfStatement();
      ++forDepth_;
      s->body = ParseBlock();
      --forDepth_;
      ExpectKw("next", 1020);
      if (Tok().kind == T::Ident && !Reserved().contains(Tok().lower)) Next();
      return s;
    }
    auto s = Make<ForStmt>(line);
    const int nameLine = Tok().line;
    s->var = MakeName(Identifier(), nameLine);
    ExpectOp("=", 1011);
    s->from = ParseExpr();
    ExpectKw("to", 1013);
    s->to = ParseExpr();
    if (Tok().kind == T::Ident && Tok().lower == QLatin1String("step")) {
      Next();
      s->step = ParseExpr();
    }
    EndOfStatement();
    ++forDepth_;
    s->body = ParseBlock();
    --forDepth_;
    ExpectKw("next", 1020);
    if (Tok().kind == T::Ident && !Reserved().contains(Tok().lower)) {
      if (Tok().lower != s->var->name.toLower()) Fail(1025);
      Next();
    }
    return s;
  }

  StmtP ParseDo(int line) {
    auto s = Make<DoStmt>(line);
    if (AcceptKw("while")) {
      s->pre = DoStmt::Cond::While;
      s->cond = ParseExpr();
    } else if (AcceptKw("until")) {
      s->pre = DoStmt::Cond::Until;
      s->cond = ParseExpr();
    }
    EndOfStatement();
    ++doDepth_;
    s->body = ParseBlock();
    --doDepth_;
    ExpectKw("loop", 1019);
    if (s->pre == DoStmt::Cond::None) {
      if (AcceptKw("while")) {
        s->post = DoStmt::Cond::While;
        s->cond = ParseExpr();
      } else if (AcceptKw("until")) {
        s->post = DoStmt::Cond::Until;
        s->cond = ParseExpr();
      }
    }
    return s;
  }

  void ParseAssignOrCall(Block &out, bool isSet) {
    const int line = Tok().line;
    bool lastParens = false;
    bool spacedParens = false;
    ExprP target = ParsePostfix(&lastParens, &spacedParens);
    if (AcceptOp("=")) {
      auto s = Make<AssignStmt>(line);
      SetTarget(*s, std::move(target));
      s->value = ParseExpr();
      s->isSet = isSet;
      out.push_back(std::move(s));
      return;
    }
    if (isSet) Fail(1011);
    auto s = Make<CallStmt>(line);
    const bool parensEndStatement = lastParens && AtEndOfStatementOrElse();
    if (!AtEndOfStatement() && !IsKw("else")) {
      ExprList *args = ArgsOf(target.get());
      if (!args) Fail(1025);
      ExprList list;
      if (lastParens && args->size() == 1) {
        // "name (a) + b, c": the parentheses belong to the first argument.
        auto paren = std::make_unique<Paren>();
        paren->line = line;
        paren->a = std::move(args->front());
        args->clear();
        list.push_back(ParseBinaryRest(std::move(paren), 1));
        while (AcceptOp(",")) list.push_back(ArgumentOrOmitted(false));
      } else {
        if (lastParens) Fail(1025);
        for (;;) {
          list.push_back(ArgumentOrOmitted(false));
          if (!AcceptOp(",")) break;
        }
      }
      EndOfStatementOrElse();
      *args = std::move(list);
    }
    (void)spacedParens;
    if (parensEndStatement) {
      // "Name(a)" as a statement: the parentheses make the one argument a value (by value).
      // Two or more arguments in parentheses need Call.
      ExprList *args = ArgsOf(target.get());
      if (args && args->size() >= 2) Fail(1044);
      if (args && args->size() == 1) {
        auto paren = std::make_unique<Paren>();
        paren->line = line;
        paren->a = std::move(args->front());
        args->front() = std::move(paren);
      }
    }
    s->target = std::move(target);
    out.push_back(std::move(s));
  }

  bool AtEndOfStatementOrElse() const { return AtEndOfStatement() || IsKw("else"); }
  void EndOfStatementOrElse() {
    if (!AtEndOfStatement() && !IsKw("else")) Fail(1025);
  }

  static ExprList *ArgsOf(Expr *e) {
    if (auto *n = dynamic_cast<NameExpr *>(e)) return &n->args;
    if (auto *m = dynamic_cast<MemberExpr *>(e)) return &m->args;
    return nullptr;
  }

  // ------------------------------------------------------------------- expressions

  static int Precedence(const Token &t, Op &op) {
    if (t.kind == T::Op) {
      const QString &s = t.text;
      if (s == QLatin1String("^")) { op = Op::Pow; return 14; }
      if (s == QLatin1String("*")) { op = Op::Mul; return 12; }
      if (s == QLatin1String("/")) { op = Op::Div; return 12; }
      if (s == QLatin1String("\\")) { op = Op::IntDiv; return 11; }
      if (s == QLatin1String("+")) { op = Op::Add; return 9; }
      if (s == QLatin1String("-")) { op = Op::Sub; return 9; }
      if (s == QLatin1String("&")) { op = Op::Concat; return 8; }
      if (s == QLatin1String("=")) { op = Op::Eq; return 7; }
      if (s == QLatin1String("<>")) { op = Op::Ne; return 7; }
      if (s == QLatin1String("<")) { op = Op::Lt; return 7; }
      if (s == QLatin1String(">")) { op = Op::Gt; return 7; }
      if (s == QLatin1String("<=")) { op = Op::Le; return 7; }
      if (s == QLatin1String(">=")) { op = Op::Ge; return 7; }
      return 0;
    }
    if (t.kind == T::Ident) {
      const QString &w = t.lower;
      if (w == QLatin1String("mod")) { op = Op::Mod; return 10; }
      if (w == QLatin1String("is")) { op = Op::Is; return 7; }
      if (w == QLatin1String("and")) { op = Op::And; return 5; }
      if (w == QLatin1String("or")) { op = Op::Or; return 4; }
      if (w == QLatin1String("xor")) { op = Op::Xor; return 3; }
      if (w == QLatin1String("eqv")) { op = Op::Eqv; return 2; }
      if (w == QLatin1String("imp")) { op = Op::Imp; return 1; }
    }
    return 0;
  }

  ExprP ParseExpr(int minPrec = 1) {
    DepthGuard guard(*this);
    ExprP lhs = ParseUnary();
    return ParseBinaryRest(std::move(lhs), minPrec);
  }

  ExprP ParseBinaryRest(ExprP lhs, int minPrec) {
    for (;;) {
      Op op;
      const int prec = Precedence(Tok(), op);
      if (prec == 0 || prec < minPrec) return lhs;
      const int line = Tok().line;
      Next();
      ExprP rhs = ParseExpr(prec + 1);
      auto b = std::make_unique<Binary>();
      b->line = line;
      b->op = op;
      b->hardA = dynamic_cast<Literal *>(lhs.get()) != nullptr;
      b->hardB = dynamic_cast<Literal *>(rhs.get()) != nullptr;
      b->a = std::move(lhs);
      b->b = std::move(rhs);
      lhs = std::move(b);
    }
  }

  // Unary minus and plus bind tighter than every binary operator, ^ included: -3 ^ 2 is 9.
  ExprP ParseUnary() {
    DepthGuard guard(*this);
    const int line = Tok().line;
    if (IsKw("not")) {
      Next();
      auto u = std::make_unique<Unary>();
      u->line = line;
      u->op = Op::Not;
      u->a = ParseExpr(7);
      return u;
    }
    if (IsOp("-")) {
      Next();
      ExprP operand = ParseUnary();
      if (auto *lit = dynamic_cast<Literal *>(operand.get()); lit && lit->value.isNumeric()) {
        try {
          lit->value = Negate(lit->value);
          return operand;
        } catch (const ScriptError &) {
        }
      }
      auto u = std::make_unique<Unary>();
      u->line = line;
      u->op = Op::Neg;
      u->a = std::move(operand);
      return u;
    }
    if (IsOp("+")) {
      Next();
      return ParseUnary();
    }
    return ParsePostfix();
  }

  // An argument left out between commas ("f(1, , 3)", "MsgBox x, , t"): an Empty value, which the
  // built-in functions take as the argument's default.
  ExprP OmittedArgument() {
    auto lit = std::make_unique<Literal>();
    lit->line = Tok().line;
    return lit;
  }
  // An argument, or an omitted one where the next token is one of the closers.
  ExprP ArgumentOrOmitted(bool closeParen) {
    if (IsOp(",") || (closeParen && IsOp(")"))) return OmittedArgument();
    return ParseExpr();
  }

  void ParseArgs(ExprList &args) {
    // The opening parenthesis has been read.
    if (AcceptOp(")")) return;
    for (;;) {
      args.push_back(ArgumentOrOmitted(true));
      if (AcceptOp(",")) continue;
      ExpectOp(")", 1006);
      return;
    }
  }

  ExprP ParsePostfix(bool *lastParens = nullptr, bool *spacedParens = nullptr) {
    DepthGuard guard(*this);
    const Token &t = Tok();
    const int line = t.line;
    ExprP e;
    if (t.kind == T::Literal) {
      auto lit = std::make_unique<Literal>();
      lit->line = line;
      lit->value = t.value;
      Next();
      return lit;
    }
    if (t.kind == T::Op && t.text == QLatin1String("(")) {
      Next();
      auto paren = std::make_unique<Paren>();
      paren->line = line;
      paren->a = ParseExpr();
      ExpectOp(")", 1006);
      e = std::move(paren);
    } else if (t.kind == T::Op && t.text == QLatin1String(".")) {
      if (withVars_.empty()) Fail(1023);
      e = MakeName(withVars_.back(), line);
      // The member name follows in the loop below.
    } else if (t.kind == T::Ident) {
      const QString &w = t.lower;
      auto literal = [&](Variant v) {
        auto lit = std::make_unique<Literal>();
        lit->line = line;
        lit->value = std::move(v);
        Next();
        return lit;
      };
      if (w == QLatin1String("true")) return literal(Variant(true));
      if (w == QLatin1String("false")) return literal(Variant(false));
      if (w == QLatin1String("empty")) return literal(Variant());
      if (w == QLatin1String("null")) return literal(Variant::Null());
      if (w == QLatin1String("nothing")) return literal(Variant::Nothing());
      if (Reserved().contains(w)) Fail(1023);
      auto name = MakeName(t.text, line);
      Next();
      if (IsOp("(")) {
        if (spacedParens) *spacedParens = Tok().space;
        Next();
        name->parens = true;
        ParseArgs(name->args);
        if (lastParens) *lastParens = true;
      }
      e = std::move(name);
    } else {
      Fail(1023);
    }
    // "a.b" continues the chain; " .b" after a complete operand starts a With member. An
    // argument list after a call or an element indexes (or calls the default member of) its
    // value: a(1)(0), Split(s, ",")(1), F()(1).
    const bool startsWithParen = t.kind == T::Op && t.text == QLatin1String("(");
    bool withMember = t.kind == T::Op && t.text == QLatin1String(".");
    // A chain nests as deeply as it is long: bound it like any nesting.
    for (int links = depth_;; ++links) {
      if (links > kMaxNesting) Fail(1056);
      if (IsOp(".") && (!Tok().space || withMember)) {
        withMember = false;
        Next();
        if (Tok().kind != T::Ident) Fail(1010);
        auto m = std::make_unique<MemberExpr>();
        m->line = line;
        m->object = std::move(e);
        m->name = Tok().text;
        Next();
        if (lastParens) *lastParens = false;
        if (IsOp("(")) {
          Next();
          ParseArgs(m->args);
          if (lastParens) *lastParens = true;
        }
        e = std::move(m);
        continue;
      }
      if (IsOp("(") && !startsWithParen) {
        Next();
        auto ix = std::make_unique<IndexExpr>();
        ix->line = line;
        ix->object = std::move(e);
        ParseArgs(ix->args);
        if (lastParens) *lastParens = false;
        e = std::move(ix);
        continue;
      }
      break;
    }
    if (IsOp("(")) Fail(1025);
    return e;
  }

  const QString &src_;
  std::vector<Token> t_;
  size_t p_ = 0;
  std::unique_ptr<Chunk> chunk_;
  Scope *scope_ = nullptr;
  Proc *proc_ = nullptr;
  int depth_ = 0;
  int forDepth_ = 0;
  int doDepth_ = 0;
  int withCount_ = 0;
  std::vector<QString> withVars_;
};

} // namespace

std::unique_ptr<Chunk> ParseProgram(const QString &code) {
  Lexer lexer(code);
  Parser parser(code, lexer.Run());
  return parser.Program();
}

std::unique_ptr<Chunk> ParseExpression(const QString &code) {
  Lexer lexer(code);
  Parser parser(code, lexer.Run());
  return parser.Expression();
}

} // namespace oxscript::vbs
