#pragma once
// The tree of a parsed VBScript program. The parser builds it once; the linker resolves every
// name to a slot (local or global variable), a procedure, a built-in function, a constant or a
// member of a host object before the first run, so evaluation does no name look-ups.
// Evaluation and execution are implemented in VbsRuntime.cpp.

#include "ScriptVariant.h"

#include <QHash>

#include <memory>
#include <span>
#include <vector>

namespace oxscript::vbs {

class Runtime;
struct Proc;

enum class Flow : uint8_t { Normal, ExitFor, ExitDo, ExitProc };

// Where the value of an expression can be read without evaluating it: a literal, or a
// variable read without arguments (set by the linker). Operators read such operands in place.
enum class Direct : uint8_t { No, Literal, Local, Global };

struct Expr {
  int line = 0;
  Direct direct = Direct::No;
  virtual ~Expr() = default;
  virtual Variant eval(Runtime &r) = 0;
  // Evaluates the expression into dest, which is left as it was when evaluation fails. dest
  // may be read by the expression itself (s = s + i).
  virtual void evalTo(Runtime &r, Variant &dest) { dest = eval(r); }
  // Evaluates the expression as a statement ("name args" or "Call name(args)").
  virtual void call(Runtime &r) { eval(r); }
  // Stores a value (Let, or Set when isSet).
  virtual void assign(Runtime &r, Variant value, bool isSet);
  // The storage the expression names, for arguments passed by reference; nullptr for values.
  // keep receives the array that holds the element, so that it outlives the call.
  virtual Variant *address(Runtime &, std::shared_ptr<VbArray> *) { return nullptr; }
};
using ExprP = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprP>;

struct Literal final : Expr {
  Variant value;
  Literal() { direct = Direct::Literal; }
  Variant eval(Runtime &) override { return value; }
};

enum class Op : uint8_t {
  Neg, Not, Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
  Eq, Ne, Lt, Gt, Le, Ge, Is, And, Or, Xor, Eqv, Imp
};

struct Unary final : Expr {
  Op op;
  ExprP a;
  Variant eval(Runtime &r) override;
};

// A number on the operators' quick path: Integer, Long or Double (and Boolean as the result of
// a comparison), held without a Variant.
struct Num {
  VarType t;
  union {
    int64_t i;
    double d;
  };
};

// How an operand of an operator is reached on the quick path (see Binary::Fast).
enum class FastKind : uint8_t { No, Read, Operator };

struct Binary final : Expr {
  Op op;
  bool hardA = false, hardB = false; // operand written as a literal (comparison rules)
  ExprP a, b;
  // Set by PrepareFast: each operand is read in place (a literal or a variable) or is itself
  // such an operator, parentheses looked through; fa / fb are the operands so reached.
  FastKind fastA = FastKind::No, fastB = FastKind::No;
  Expr *fa = nullptr, *fb = nullptr;
  Variant eval(Runtime &r) override;
  void evalTo(Runtime &r, Variant &dest) override;
  // The value as a number when every operand on the way is an Integer, Long or Double and the
  // operators are + - * / or comparisons without overflow or division by zero; false otherwise
  // (nothing changed: the operands read no calls, so evalTo may then work it out in full and
  // raise what it must). Only for an operator PrepareFast accepted.
  bool Fast(Runtime &r, Num &out) { return fast(*this, r, out); }
  bool (*fast)(Binary &, Runtime &, Num &) = nullptr; // Fast for this operator
};

// Marks the operators of e for the quick path; true when e can be read there (a literal, a
// variable, or an operator whose operands can). Call again whenever names are bound anew.
bool PrepareFast(Expr &e);

// A parenthesised expression: a value, never a reference.
struct Paren final : Expr {
  ExprP a;
  Variant eval(Runtime &r) override { return a->eval(r); }
};

using BuiltinFn = Variant (*)(Runtime &, std::span<Variant>);
struct BuiltinInfo {
  const char *name;
  int minArgs;
  int maxArgs;
  BuiltinFn fn;
};

// A name, with or without an argument list: a variable, an array element, a procedure call,
// a built-in function or constant, or a global member of a host object.
struct NameExpr final : Expr {
  enum class Kind : uint8_t { Unresolved, Local, Global, Proc, Builtin, Constant, HostMember, HostObject, Undefined };
  QString name;
  ExprList args;
  bool parens = false; // written with an argument list in parentheses
  Kind kind = Kind::Unresolved;
  int slot = 0;        // variable slot, host index
  int member = -1;     // host member id
  Variant *global = nullptr; // the global variable (Global kind); globals never move
  bool plain = false;        // a variable read without arguments (Local or Global kind)
  Proc *proc = nullptr;
  const BuiltinInfo *builtin = nullptr;
  Variant constant;

  Variant eval(Runtime &r) override;
  void call(Runtime &r) override;
  void assign(Runtime &r, Variant value, bool isSet) override;
  Variant *address(Runtime &r, std::shared_ptr<VbArray> *keep) override;
  // The variable slot (Local/Global kinds only); defined in VbsRuntime.h.
  inline Variant &variable(Runtime &r);
};

// value(args) after a call or an element: an element of the array it returned, or a call of the
// default member of the object it returned (a(1)(0), Split(s, ",")(1), F()(1)).
struct IndexExpr final : Expr {
  ExprP object;
  ExprList args;
  Variant eval(Runtime &r) override;
};

// obj.name or obj.name(args); inside With blocks ".name" reads the With block's hidden variable.
struct MemberExpr final : Expr {
  ExprP object;
  QString name;
  ExprList args;
  // Cache of the member id for the last object seen.
  std::weak_ptr<void> cacheObject;
  int cacheId = -1;

  Variant eval(Runtime &r) override;
  void call(Runtime &r) override;
  void assign(Runtime &r, Variant value, bool isSet) override;
  Variant invoke(Runtime &r, int kind, const Variant *value);
};

// An operator tree whose value is a Double whatever Integer, Long or Double its variables hold
// (s + i * 0.5: every +, - and * has an operand that is a Double, or is a /), worked out in
// doubles. An Integer or Long part of it (i * j) gives the same number in doubles as on the
// operators' own path (exact below 2^53, one rounding of the exact product above). Each operator
// is a function made for its operator and the kinds of its two operands, so a turn of a loop
// reads its variables and constants with no look-up and no Variant on the way.
struct DoubleKernel {
  struct Node;
  // Each function reads the locals of the running procedure (the global code's frame has none).
  using Fn = double (*)(const Node &, const Variant *locals);
  enum class Leaf : uint8_t { Local, Global, Constant, Node };
  struct Operand {
    Leaf leaf = Leaf::Constant;
    int slot = 0;               // Local
    std::ptrdiff_t offset = 0;  // Local: the slot in bytes from the first local
    Variant *global = nullptr;  // Global (globals never move)
    double value = 0;           // Constant
    const Node *node = nullptr; // Node
  };
  // The root's work in one: its value stored into the target variable; false (nothing
  // stored) when the value is not a finite number of the kernel.
  using Assign = bool (*)(const Node &, Variant *locals);
  struct Node {
    Fn fn = nullptr;
    Op op = Op::Add;
    Operand a, b;
    Assign assign = nullptr; // the root only
    Operand target;          // the root only: the variable assigned (Local or Global)
  };
  std::vector<Node> nodes; // operands before the operators that use them; the root last
  // Builds the kernel of "target = e" (e: literals, variables read in place, parentheses and
  // + - * /); false, with no nodes, when e is not such a tree or its value need not be a Double.
  bool Build(Expr &e, const NameExpr &target);
  // Stores the value into the target; false when a variable holds anything but an Integer,
  // Long or Double, or a step is not finite: the caller then works the value out in full,
  // which raises what it must.
  bool RunAssign(Variant *locals) const { return nodes.back().assign(nodes.back(), locals); }
};

// ---------------------------------------------------------------------------------------------
// Statements

struct Stmt {
  int line = 0;
  virtual ~Stmt() = default;
  virtual Flow exec(Runtime &r) = 0;
};
using StmtP = std::unique_ptr<Stmt>;
using Block = std::vector<StmtP>;

struct CallStmt final : Stmt {
  ExprP target;
  Flow exec(Runtime &r) override;
};

struct AssignStmt final : Stmt {
  ExprP target;
  ExprP value;
  bool isSet = false;
  NameExpr *plainTarget = nullptr; // the target when it is a bare name (no arguments)
  // Whether the value is an operator on literals and variables only (no calls that could move
  // the target), for the link it was worked out for.
  uint32_t checkedLink = 0;
  bool operatorWithoutCalls = false;
  Binary *directOperator = nullptr; // the value when both its operands are read in place
  Binary *fastOperator = nullptr;   // the value when it can be worked out on the quick path
  DoubleKernel doubleKernel;        // the value's kernel when it is always a Double
  Flow exec(Runtime &r) override;
  Flow ExecFull(Runtime &r); // exec but for the kernel's quick path
  // Works out the quick paths above for the names as now linked (once per link); false when the
  // target is not a variable read without arguments, which has none.
  bool Prepare(Runtime &r);
};

// Dim / ReDim [Preserve] of one or more variables, with bounds for arrays.
struct DimStmt final : Stmt {
  struct Item {
    std::unique_ptr<NameExpr> target;
    ExprList bounds;
    bool isArray = false; // written with parentheses (possibly empty: a dynamic array)
  };
  std::vector<Item> items;
  bool redim = false;
  bool preserve = false;
  Flow exec(Runtime &r) override;
};

struct EraseStmt final : Stmt {
  std::unique_ptr<NameExpr> target;
  Flow exec(Runtime &r) override;
};

struct IfStmt final : Stmt {
  std::vector<ExprP> conds;
  std::vector<Block> blocks; // one per condition
  Block elseBlock;
  Flow exec(Runtime &r) override;
};

struct SelectStmt final : Stmt {
  struct Test {
    enum class Kind : uint8_t { Value, Range, Is } kind = Kind::Value;
    Op op = Op::Eq;
    ExprP a, b;
  };
  struct Case {
    std::vector<Test> tests;
    Block body;
  };
  ExprP subject;
  std::vector<Case> cases;
  bool hasElse = false;
  Block elseBlock;
  Flow exec(Runtime &r) override;
};

// For counter = from To to [Step step]. The bounds and the step are evaluated once, on entry.
// The body runs as a list of steps made once per link: an assignment whose value has a kernel
// calls it directly, another assignment to a variable tries its quick paths, and every other
// statement runs through exec; anything a quick path does not take runs in full, as the tree
// walk would run it. A counter that is an Integer or Long with a whole step and a finite end is
// advanced and compared in place without a look at its Variant between the advance and the test;
// a body of such assignments only then runs in a loop of its own that counts its turns toward
// the time limit itself.
struct ForStmt final : Stmt {
  std::unique_ptr<NameExpr> var;
  ExprP from, to, step;
  Block body;
  // One statement of the body: Kernel, an assignment whose value has a kernel; Assign, another
  // assignment to a variable (not Set); Other, any other statement.
  struct Step {
    enum class Kind : uint8_t { Kernel, Assign, Other } kind = Kind::Other;
    int line = 0;
    Stmt *stmt = nullptr;
    AssignStmt *assign = nullptr;                 // Kernel and Assign
    DoubleKernel::Assign kernel = nullptr;        // Kernel: the root's store
    const DoubleKernel::Node *kernelRoot = nullptr;
  };
  std::vector<Step> steps; // the body's steps, for the link stepsLink
  uint32_t stepsLink = 0;
  bool onlyAssignments = false;            // every step is a Kernel or Assign step
  Step::Kind singleKind = Step::Kind::Other; // the kind of a body of one step
  Flow exec(Runtime &r) override;
  // One turn of the body through its steps: what ExecBlock(body) does.
  Flow RunSteps(Runtime &r);
};

struct ForEachStmt final : Stmt {
  std::unique_ptr<NameExpr> var;
  ExprP collection;
  Block body;
  Flow exec(Runtime &r) override;
};

struct DoStmt final : Stmt {
  enum class Cond : uint8_t { None, While, Until };
  Cond pre = Cond::None, post = Cond::None;
  ExprP cond;
  Block body;
  Flow exec(Runtime &r) override;
};

// With: the object is kept in a hidden variable (" with<n>") of the enclosing scope.
struct WithStmt final : Stmt {
  std::unique_ptr<NameExpr> var;
  ExprP object;
  Block body;
  Flow exec(Runtime &r) override;
};

// Exit For, Exit Do, Exit Sub/Function. Leaving a procedure by Exit while On Error Resume Next
// is in force there resets the Err object, as the language defines.
struct ExitStmt final : Stmt {
  Flow flow = Flow::ExitProc;
  Flow exec(Runtime &r) override;
};

struct OnErrorStmt final : Stmt {
  bool resumeNext = false;
  Flow exec(Runtime &r) override;
};

// ---------------------------------------------------------------------------------------------
// Scopes and procedures

// The variables of one procedure (or of the global code) and every name written in it.
struct Scope {
  bool global = false;
  Proc *proc = nullptr;
  QHash<QString, int> locals; // lower-cased name -> slot (procedures only)
  int count = 0;              // number of local slots
  std::vector<NameExpr *> names;
};

struct Param {
  QString name;
  bool byRef = true;
};

struct Proc {
  QString name;
  bool isFunction = false;
  int line = 0;
  std::vector<Param> params;
  int resultSlot = -1; // functions: the local slot of the result
  Scope scope;
  Block body;
};

// One piece of code added to the program: its global statements and its procedures.
struct Chunk {
  Block body;
  Scope scope;
  std::vector<std::unique_ptr<Proc>> procs;
  std::vector<QString> globalsDeclared; // lower-cased names declared with Dim/Const at global level
  bool optionExplicit = false;
};

} // namespace oxscript::vbs
