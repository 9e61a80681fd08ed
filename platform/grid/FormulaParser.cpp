/*
 * Turns formula text into a tree, and also finds or shifts the references in the text without
 * building a tree. Lexer cuts the text into tokens that remember their position; Parser reads them
 * with one token of lookahead, by recursive descent with precedence climbing for the binary
 * operators. MoveFormulaReferences and ListFormulaReferences run the same Lexer directly, so they
 * agree with the parser on what counts as a reference. Syntax errors stop the parse with a
 * message, whereas unknown names and impossible rows become nodes of the tree and surface on
 * evaluation.
 */
#include "FormulaParser.h"

#include "FormulaFunctions.h"
#include "GridText.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace oxgrid {

namespace {

// RefError is the literal "#REF!" and is a valid operand; Bad marks text that no rule accepts,
// which the parser rejects as unexpected.
enum class Tok { End, Number, Text, Ref, Name, Op, LParen, RParen, Semi, Colon, RefError, Bad };

struct Token {
  Tok kind = Tok::End;
  std::string text; // operator spelling, name (upper case), text literal
  double num = 0;
  int refCol = 0, refRow = 0; // Ref: 0-based letter index and 1-based row number
  bool refBad = false;        // Ref: row number 0 or too large
  size_t start = 0, end = 0;  // where the token stands in the text
};

bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigitC(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsAlpha(c) || IsDigitC(c) || c == '_' || c == '.'; }

// Keeps a reference to the string, which must outlive the Lexer. At the end of the text, Next
// returns End however often it is called.
class Lexer {
public:
  explicit Lexer(const std::string &s) : s_(s) {}

  // The next token, with its place in the text.
  Token Next() {
    while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ') ++pos_;
    // Taken after the blanks are skipped, so [start, end) covers the token's own characters and
    // callers can cut it out of the text.
    const size_t start = pos_;
    Token t = Scan();
    t.start = start;
    t.end = pos_;
    return t;
  }

private:
  Token Scan() {
    Token t;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (IsDigitC(c) || (c == '.' && pos_ + 1 < s_.size() && IsDigitC(s_[pos_ + 1]))) return Number();
    if (c == '"') return String();
    if (c == '$' || IsAlpha(c) || c == '_') return Word();
    if (c == '#' && RefErrorFollows()) {
      // "#REF!": a reference whose cells were deleted.
      pos_ += 5;
      t.kind = Tok::RefError;
      t.text = "#REF!";
      return t;
    }
    ++pos_;
    switch (c) {
    case '(': t.kind = Tok::LParen; return t;
    case ')': t.kind = Tok::RParen; return t;
    case ';': t.kind = Tok::Semi; return t;
    case ':': t.kind = Tok::Colon; return t;
    case '+': case '-': case '*': case '/': case '^': case '&': case '=': case '%':
      t.kind = Tok::Op;
      t.text = std::string(1, c);
      return t;
    case '<':
      t.kind = Tok::Op;
      t.text = "<";
      if (pos_ < s_.size() && (s_[pos_] == '=' || s_[pos_] == '>')) t.text += s_[pos_++];
      return t;
    case '>':
      t.kind = Tok::Op;
      t.text = ">";
      if (pos_ < s_.size() && s_[pos_] == '=') t.text += s_[pos_++];
      return t;
    default:
      t.kind = Tok::Bad;
      t.text = std::string(1, c);
      return t;
    }
  }

  bool RefErrorFollows() const {
    static constexpr std::string_view kRef = "#REF!";
    if (s_.size() - pos_ < kRef.size()) return false;
    for (size_t k = 0; k < kRef.size(); ++k)
      if (std::toupper(static_cast<unsigned char>(s_[pos_ + k])) != kRef[k]) return false;
    return true;
  }

  Token Number() {
    const size_t start = pos_;
    while (pos_ < s_.size() && IsDigitC(s_[pos_])) ++pos_;
    // A decimal comma cannot be confused with an argument separator, since arguments are separated
    // by ";". It needs a digit after it: in "1,A2" the comma is left behind and becomes a Bad
    // token.
    if (pos_ + 1 < s_.size() && (s_[pos_] == '.' || s_[pos_] == ',') && IsDigitC(s_[pos_ + 1])) {
      ++pos_;
      while (pos_ < s_.size() && IsDigitC(s_[pos_])) ++pos_;
    } else if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_; // "5." is five
    }
    // The exponent is taken only when digits follow it. "2e3" is one number, but "2e" gives the
    // number 2 and then the name "E", which the parser refuses.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t j = pos_ + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && IsDigitC(s_[j])) {
        while (j < s_.size() && IsDigitC(s_[j])) ++j;
        pos_ = j;
      }
    }
    Token t;
    t.kind = Tok::Number;
    std::string text = s_.substr(start, pos_ - start);
    if (!text.empty() && (text.back() == '.')) text.pop_back();
    double v = 0;
    if (!TryGridStrToFloat(text, v)) t.kind = Tok::Bad;
    t.num = v;
    t.text = text;
    return t;
  }

  Token String() {
    Token t;
    t.kind = Tok::Text;
    ++pos_;
    for (;;) {
      // A quote that is never closed makes the token Bad, with the quote itself as the text shown
      // in the message.
      if (pos_ >= s_.size()) {
        t.kind = Tok::Bad;
        t.text.assign(1, '"');
        return t;
      }
      const char c = s_[pos_++];
      if (c == '"') {
        // A doubled quote adds one quote and the literal goes on: "a""b" reads as a"b.
        if (pos_ < s_.size() && s_[pos_] == '"') {
          t.text += '"';
          ++pos_;
          continue;
        }
        return t;
      }
      t.text += c;
    }
  }

  // A cell reference ($)letters($)digits not followed by "(", or a name.
  Token Word() {
    const size_t start = pos_;
    size_t i = pos_;
    bool absCol = false;
    if (s_[i] == '$') ++i, absCol = true;
    const size_t lettersFrom = i;
    while (i < s_.size() && IsAlpha(s_[i])) ++i;
    const size_t letters = i - lettersFrom;
    if (i < s_.size() && s_[i] == '$') ++i;
    const size_t digitsFrom = i;
    while (i < s_.size() && IsDigitC(s_[i])) ++i;
    const size_t digits = i - digitsFrom;
    size_t after = i;
    while (after < s_.size() && s_[after] == ' ') ++after;
    // The look past blanks keeps function names that resemble cells apart from references:
    // LOG10(100) and LOG10 (100) are calls, while LOG10 alone is a cell.
    const bool isCall = after < s_.size() && s_[after] == '(';
    // Four letters, or a name character right after the digits, also rule out a reference, so
    // ABCD1 and A1B are names.
    const bool isRef = letters >= 1 && letters <= 3 && digits >= 1 && !isCall &&
                       (i >= s_.size() || !IsNameChar(s_[i]));
    Token t;
    if (isRef) {
      t.kind = Tok::Ref;
      int col = 0;
      // Letters are digits of base 26 running from 1 to 26. "AB" gives 1 * 26 + 2 = 28, hence the
      // 0-based index 27.
      for (size_t k = lettersFrom; k < lettersFrom + letters; ++k)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(s_[k])) - 'A' + 1);
      t.refCol = col - 1;
      long long row = 0;
      // Digits stop being added once row reaches 100000000, so it never exceeds 999999999 and fits
      // the int below, however many digits are typed. The limit check then marks it bad.
      for (size_t k = digitsFrom; k < i; ++k) row = row < 100000000 ? row * 10 + (s_[k] - '0') : row;
      t.refBad = row < 1 || row > 50000000;
      t.refRow = static_cast<int>(row);
      pos_ = i;
      return t;
    }
    // A "$" that starts no reference is given up as a single Bad character, and scanning resumes
    // right behind it.
    if (absCol) {
      t.kind = Tok::Bad;
      t.text = "$";
      pos_ = start + 1;
      return t;
    }
    // Starts over from the first character, because names may also hold "_" and "." and mix
    // letters with digits.
    i = start;
    while (i < s_.size() && IsNameChar(s_[i])) ++i;
    t.kind = Tok::Name;
    t.text = UpperText(s_.substr(start, i - start));
    pos_ = i;
    return t;
  }

  const std::string &s_;
  size_t pos_ = 0;
};

// Serves one parse: the constructor loads the first token, and every method expects cur_ to be the
// first token it has not yet consumed. A null NodePtr means that Fail has recorded a message, so
// callers just pass the null upwards.
class Parser {
public:
  Parser(const std::string &text, int fixedCols, int fixedRows)
      : lex_(text), fixedCols_(fixedCols), fixedRows_(fixedRows) {
    Advance();
  }

  ParseResult Run() {
    ParseResult r;
    auto tree = Expression(1);
    // A complete expression followed by further text is an error, as in "1 2" or "A1:B2:C3".
    if (tree && cur_.kind != Tok::End) Fail("unexpected '" + Spell(cur_) + "'");
    if (!message_.empty()) {
      r.message = message_;
      return r;
    }
    r.tree = std::move(tree);
    return r;
  }

private:
  using NodePtr = std::unique_ptr<FormulaNode>;

  void Advance() { cur_ = lex_.Next(); }
  NodePtr Fail(const std::string &m) {
    // Keeps the first message, which is the one closest to the cause.
    if (message_.empty()) message_ = m;
    return nullptr;
  }
  static std::string Spell(const Token &t) {
    switch (t.kind) {
    case Tok::End: return "end";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::Semi: return ";";
    case Tok::Colon: return ":";
    default: return t.text;
    }
  }

  // "%" gets 0, below every minPrec in use, so the binary loop never takes it; Percent consumes it
  // as a postfix sign.
  static int Precedence(const std::string &op) {
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") return 1;
    if (op == "&") return 2;
    if (op == "+" || op == "-") return 3;
    if (op == "*" || op == "/") return 4;
    if (op == "^") return 5;
    return 0;
  }
  static FormulaNode::Op OpOf(const std::string &op) {
    using O = FormulaNode::Op;
    if (op == "+") return O::Add;
    if (op == "-") return O::Sub;
    if (op == "*") return O::Mul;
    if (op == "/") return O::Div;
    if (op == "^") return O::Pow;
    if (op == "&") return O::Concat;
    if (op == "=") return O::Eq;
    if (op == "<>") return O::Ne;
    if (op == "<") return O::Lt;
    if (op == ">") return O::Gt;
    if (op == "<=") return O::Le;
    return O::Ge;
  }

  // Precedence climbing; every operator level is left-associative.
  NodePtr Expression(int minPrec) {
    // Bounds the recursion of the parser itself. The failure paths leave depth_ raised, which does
    // no harm because a failure ends the parse.
    if (++depth_ > kMaxFormulaDepth) return Fail("formula nested too deeply");
    NodePtr lhs = Unary();
    while (lhs && cur_.kind == Tok::Op && Precedence(cur_.text) >= minPrec) {
      const int prec = Precedence(cur_.text);
      auto node = std::make_unique<FormulaNode>();
      node->kind = FormulaNode::Kind::Binary;
      node->op = OpOf(cur_.text);
      Advance();
      // Asking for prec + 1 makes the level left-associative. In 8/2/2 the right side of the first
      // "/" accepts only level 5 and up, so it stops after 2; the loop then builds (8/2)/2.
      NodePtr rhs = Expression(prec + 1);
      if (!rhs) return nullptr;
      // Must be computed before lhs and rhs are moved into args, which leaves both null.
      node->depth = 1 + std::max(lhs->depth, rhs->depth);
      node->args.push_back(std::move(lhs));
      node->args.push_back(std::move(rhs));
      // A long chain such as 1+1+1 adds a tree level per operator without deepening the parser's
      // recursion, so it needs this second limit. With plain numbers, 999 operators reach depth
      // 1000 and pass; one more is refused.
      if (node->depth > kMaxTreeDepth) return Fail("formula too long");
      lhs = std::move(node);
    }
    --depth_;
    return lhs;
  }

  // Binds tighter than every binary operator, because Expression reads its operands through here.
  // That also allows a sign after an operator, as in 2^-1. In -50% the percent sign is applied
  // first and the negation after it.
  NodePtr Unary() {
    if (cur_.kind == Tok::Op && (cur_.text == "-" || cur_.text == "+")) {
      if (++depth_ > kMaxFormulaDepth) return Fail("formula nested too deeply");
      const bool neg = cur_.text == "-";
      Advance();
      NodePtr operand = Unary();
      --depth_;
      if (!operand) return nullptr;
      auto node = std::make_unique<FormulaNode>();
      node->kind = neg ? FormulaNode::Kind::Negate : FormulaNode::Kind::Plus;
      node->depth = 1 + operand->depth;
      node->args.push_back(std::move(operand));
      return node;
    }
    return Percent(Primary());
  }

  // An operand followed by "%" signs: each divides it by 100.
  NodePtr Percent(NodePtr operand) {
    // A null operand skips the loop and is returned as it is, which carries a failure of Primary
    // upwards.
    while (operand && cur_.kind == Tok::Op && cur_.text == "%") {
      Advance();
      auto node = std::make_unique<FormulaNode>();
      node->kind = FormulaNode::Kind::Percent;
      node->depth = 1 + operand->depth;
      node->args.push_back(std::move(operand));
      if (node->depth > kMaxTreeDepth) return Fail("formula too long");
      operand = std::move(node);
    }
    return operand;
  }

  NodePtr Reference(const Token &t) {
    auto node = std::make_unique<FormulaNode>();
    // A bad row does not fail the parse; the rest of the formula is still read and this operand
    // evaluates to #REF!.
    if (t.refBad) {
      node->kind = FormulaNode::Kind::Error;
      node->error = FormulaError::Ref;
      return node;
    }
    node->kind = FormulaNode::Kind::Cell;
    // refCol counts from 0 and refRow from 1, hence the - 1 on the row alone. With one fixed
    // column and one fixed row, B3 becomes column 1 + 1 = 2 and row 1 + 3 - 1 = 3.
    node->col = fixedCols_ + t.refCol;
    node->row = fixedRows_ + t.refRow - 1;
    return node;
  }

  NodePtr Primary() {
    // A copy, because Advance overwrites cur_ while the token is still needed.
    const Token t = cur_;
    switch (t.kind) {
    case Tok::Number: {
      Advance();
      auto node = std::make_unique<FormulaNode>();
      node->kind = FormulaNode::Kind::Number;
      node->num = t.num;
      return node;
    }
    case Tok::Text: {
      Advance();
      auto node = std::make_unique<FormulaNode>();
      node->kind = FormulaNode::Kind::Text;
      node->text = t.text;
      return node;
    }
    case Tok::Ref: {
      Advance();
      NodePtr first = Reference(t);
      if (cur_.kind != Tok::Colon) return first;
      Advance();
      if (cur_.kind != Tok::Ref) return Fail("a cell reference must follow ':'");
      NodePtr second = Reference(cur_);
      Advance();
      // Both corners are consumed before this test, so a bad corner turns the whole range into one
      // #REF! operand and parsing goes on behind it.
      if (first->kind == FormulaNode::Kind::Error) return first;
      if (second->kind == FormulaNode::Kind::Error) return second;
      auto node = std::make_unique<FormulaNode>();
      node->kind = FormulaNode::Kind::Range;
      // The corners are sorted, so B3:A1 yields the same node as A1:B3 and readers can rely on col
      // <= col2 and row <= row2.
      node->col = std::min(first->col, second->col);
      node->col2 = std::max(first->col, second->col);
      node->row = std::min(first->row, second->row);
      node->row2 = std::max(first->row, second->row);
      return node;
    }
    case Tok::RefError: {
      Advance();
      auto node = std::make_unique<FormulaNode>();
      node->kind = FormulaNode::Kind::Error;
      node->error = FormulaError::Ref;
      return node;
    }
    case Tok::Name: {
      Advance();
      // The parenthesis decides first, so TRUE( is parsed as a call and only a bare TRUE is the
      // number 1.
      if (cur_.kind == Tok::LParen) return Call(t.text);
      auto node = std::make_unique<FormulaNode>();
      if (t.text == "TRUE" || t.text == "FALSE") {
        node->kind = FormulaNode::Kind::Number;
        node->num = t.text == "TRUE" ? 1 : 0;
      } else {
        node->kind = FormulaNode::Kind::Error;
        node->error = FormulaError::Name;
      }
      return node;
    }
    case Tok::LParen: {
      Advance();
      NodePtr inner = Expression(1);
      if (!inner) return nullptr;
      if (cur_.kind != Tok::RParen) return Fail("')' expected");
      Advance();
      return inner;
    }
    case Tok::End: return Fail("unexpected end of formula");
    default: return Fail("unexpected '" + Spell(t) + "'");
    }
  }

  // Entered with cur_ on the opening parenthesis. The number of arguments is not compared with the
  // function's arity here.
  NodePtr Call(const std::string &name) {
    Advance(); // "("
    auto node = std::make_unique<FormulaNode>();
    node->kind = FormulaNode::Kind::Call;
    node->text = name;
    // Stays null when no built-in has the name. The parse still succeeds, and the name remains in
    // text.
    node->function = FindBuiltin(name);
    if (cur_.kind == Tok::RParen) {
      Advance();
      return node;
    }
    for (;;) {
      // The test runs at the start of each argument, so F(1;) has two arguments and F(;) has two
      // empty ones, whereas F() was handled above and has none.
      if (cur_.kind == Tok::Semi || cur_.kind == Tok::RParen) {
        // An empty argument: an empty text (MODEL uses it for a variable left at 0).
        auto empty = std::make_unique<FormulaNode>();
        empty->kind = FormulaNode::Kind::Text;
        node->args.push_back(std::move(empty));
      } else {
        NodePtr arg = Expression(1);
        if (!arg) return nullptr;
        node->depth = std::max(node->depth, 1 + arg->depth);
        if (node->depth > kMaxTreeDepth) return Fail("formula too long");
        node->args.push_back(std::move(arg));
      }
      if (cur_.kind == Tok::Semi) {
        Advance();
        continue;
      }
      if (cur_.kind == Tok::RParen) {
        Advance();
        return node;
      }
      return Fail("';' or ')' expected");
    }
  }

  Lexer lex_;
  Token cur_;
  int fixedCols_, fixedRows_;
  int depth_ = 0;
  std::string message_;
};

} // namespace

ParseResult ParseFormula(const std::string &text, int fixedCols, int fixedRows) {
  // The Lexer refers to body, so this local must live until Run has returned.
  const std::string body = IsFormulaText(text) ? text.substr(1) : text;
  return Parser(body, fixedCols, fixedRows).Run();
}

// Walks the tree from the root down and appends to out without clearing it. Repeated references
// are listed repeatedly, #REF! operands add nothing, and the rectangles are not clipped to any
// grid.
void CollectReferences(const FormulaNode &node, std::vector<GridRect> &out) {
  if (node.kind == FormulaNode::Kind::Cell) out.push_back({node.col, node.row, node.col, node.row});
  if (node.kind == FormulaNode::Kind::Range) out.push_back({node.col, node.row, node.col2, node.row2});
  for (const auto &a : node.args) CollectReferences(*a, out);
}

std::string MoveFormulaReferences(const std::string &formula, int dCol, int dRow) {
  if (!IsFormulaText(formula)) return formula;
  dCol = std::max(dCol, 0);
  dRow = std::max(dRow, 0);
  std::string out;
  out.reserve(formula.size() + 8);
  // Everything before this index has already been written to out. Text between references is
  // copied verbatim from here, so only the references themselves are ever rebuilt.
  size_t copied = 0;
  Lexer lex(formula);
  for (Token t = lex.Next(); t.kind != Tok::End; t = lex.Next()) {
    // Bad references are skipped without touching copied, so they come through as typed.
    if (t.kind != Tok::Ref || t.refBad) continue;
    // ($)letters($)digits: each part without "$" moves.
    size_t i = t.start;
    const bool absCol = formula[i] == '$';
    if (absCol) ++i;
    const size_t letters = i;
    while (i < t.end && IsAlpha(formula[i])) ++i;
    const bool absRow = formula[i] == '$';
    // Added in long long, since an int offset on top of the row or column could overflow int.
    const long long row = static_cast<long long>(t.refRow) + (absRow ? 0 : dRow);
    const long long col = static_cast<long long>(t.refCol) + (absCol ? 0 : dCol);
    out.append(formula, copied, t.start - copied);
    if (absCol) out += '$';
    // An unmoved part is copied from the source, which keeps its spelling: "a1" moved one row down
    // becomes "a2". Moving "=A$1+B2" by 1, 1 gives "=B$1+C3".
    out += col == t.refCol ? formula.substr(letters, i - letters) : ColumnLetters(static_cast<int>(std::min<long long>(col, 1 << 24)));
    if (absRow) out += '$';
    out += row == t.refRow ? formula.substr(i + (absRow ? 1 : 0), t.end - i - (absRow ? 1 : 0)) : std::to_string(row);
    copied = t.end;
  }
  out.append(formula, copied, std::string::npos);
  return out;
}

std::vector<FormulaReference> ListFormulaReferences(std::string_view formula, int fixedCols, int fixedRows) {
  std::vector<FormulaReference> out;
  if (!IsFormulaText(formula)) return out;
  // The Lexer needs a std::string that outlives it, and spanOf reads the same copy, so token
  // positions index into it directly.
  const std::string text(formula);
  Lexer lex(text);
  auto spanOf = [&](const Token &t) {
    ReferenceSpan s;
    s.start = t.start;
    s.end = t.end;
    s.col = fixedCols + t.refCol;
    s.row = fixedRows + t.refRow - 1;
    s.absCol = text[t.start] == '$';
    // The search starts behind the first character, so the "$" of the column is not taken for that
    // of the row. If none is found, npos is not below t.end and the result is false.
    s.absRow = text.find('$', t.start + 1) < t.end;
    s.bad = t.refBad;
    return s;
  };
  // The two tokens before the current one: a text right after "MODEL(" names a model column.
  Token prev1, prev2;
  for (Token t = lex.Next(); t.kind != Tok::End;) {
    // Reading one token ahead shows whether a ":" follows a cell, or whether a quoted text is the
    // whole argument. The token read last is carried over as the next t, so none is lost.
    Token next = lex.Next();
    if (t.kind == Tok::Ref) {
      FormulaReference r;
      r.first = spanOf(t);
      if (next.kind == Tok::Colon) {
        Token second = lex.Next();
        if (second.kind == Tok::Ref) {
          // The corners stay in written order, unlike in the parser's Range node, so that each
          // span still matches its place in the text.
          r.range = true;
          r.second = spanOf(second);
          second = lex.Next();
        }
        next = second; // after "A1:" no reference: a syntax error, the cell listed alone
      }
      out.push_back(r);
    } else if (t.kind == Tok::Text && prev1.kind == Tok::LParen && prev2.kind == Tok::Name && prev2.text == "MODEL" &&
               (next.kind == Tok::Semi || next.kind == Tok::RParen) && !t.text.empty() && t.text.size() <= 3 &&
               std::all_of(t.text.begin(), t.text.end(), [](char c) { return IsAlpha(c); })) {
      FormulaReference r;
      r.modelColumn = true;
      r.first.start = t.start;
      r.first.end = t.end;
      int col = 0;
      // The same base 26 count as for cell letters: with one fixed column, "AB" gives 28 and grid
      // column 1 + 28 - 1 = 28. The row keeps its default of 0.
      for (char c : t.text) col = col * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
      r.first.col = fixedCols + col - 1;
      out.push_back(r);
    }
    // prev1 must be handed to prev2 before t replaces it, or the name before the parenthesis would
    // be lost.
    prev2 = std::move(prev1);
    prev1 = std::move(t);
    t = std::move(next);
  }
  return out;
}

} // namespace oxgrid
