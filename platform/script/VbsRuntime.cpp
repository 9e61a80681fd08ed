#include "VbsRuntime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "VbsBuiltinObjects.h"
#include "VbsOperators.h"
#include "VbsParser.h"

namespace oxscript::vbs {

namespace {

const QString kRuntimeSource = QStringLiteral("VBScript runtime error");
const QString kCompileSource = QStringLiteral("VBScript compilation error");

// Arguments of host and built-in calls, and indices, live on the stack up to this count.
constexpr size_t kInlineArgs = 8;
// Procedures with up to this many locals (parameters included) keep them on the stack.
constexpr size_t kInlineLocals = 12;

struct ArgBuffer {
  Variant inline_[kInlineArgs];
  std::vector<Variant> heap;
  Variant *data = inline_;
  explicit ArgBuffer(size_t n) {
    if (n > kInlineArgs) {
      heap.resize(n);
      data = heap.data();
    }
  }
};

// The array of v for writing. A shared array is copied first: that copy counts as work and
// takes memory.
VbArray *MutableArray(Runtime &r, Variant &v) {
  if (v.arrayShared()) {
    const size_t n = v.array()->data.size();
    r.PollWork(n);
    ReserveScriptMemory(n * sizeof(Variant));
  }
  return v.mutableArray();
}

// The arrays whose elements a call takes by reference, locked while the call runs (see
// VbArray::locks): writes through those references and to the arrays' other elements all go
// to the same array, and ReDim or Erase of them raise error 10.
class ElementLocks {
public:
  ElementLocks() = default;
  ElementLocks(const ElementLocks &) = delete;
  ElementLocks &operator=(const ElementLocks &) = delete;
  ~ElementLocks() {
    for (const std::shared_ptr<VbArray> &a : held_) --a->locks;
  }
  void Add(std::shared_ptr<VbArray> a) {
    if (!a) return;
    ++a->locks;
    held_.push_back(std::move(a));
  }

private:
  std::vector<std::shared_ptr<VbArray>> held_;
};

ScriptError Named(int number, const QString &name) {
  return ScriptError(number, ErrorDescription(number) + QStringLiteral(": '") + name + QLatin1Char('\''));
}

// The indices (or bounds) written in an argument list, on the stack up to kInlineArgs of them.
class Indices {
public:
  Indices(Runtime &r, ExprList &args) : n_(args.size()) {
    if (n_ > kInlineArgs) {
      heap_.resize(n_);
      data_ = heap_.data();
    }
    for (size_t i = 0; i < n_; ++i) {
      Variant tmp;
      const Variant &d = Operand(*args[i], r, tmp).deref();
      if (d.type() == VarType::Integer || d.type() == VarType::Long) {
        data_[i] = static_cast<int>(d.rawInt());
        continue;
      }
      if (d.isNull()) ThrowError(94);
      data_[i] = d.toLong();
    }
  }
  const int *data() const { return data_; }
  int size() const { return static_cast<int>(n_); }
  std::vector<int> vector() const { return std::vector<int>(data_, data_ + n_); }

private:
  size_t n_;
  int inline_[kInlineArgs];
  std::vector<int> heap_;
  int *data_ = inline_;
};

} // namespace

bool Truth(const Variant &v) {
  const Variant &d = v.deref();
  if (d.type() == VarType::Boolean) return d.rawInt() != 0;
  if (d.isNull()) return false;
  return d.toBool();
}

// ---------------------------------------------------------------------------------------------
// Expressions

void Expr::assign(Runtime &, Variant, bool) { ThrowError(501); }

Variant Unary::eval(Runtime &r) {
  Variant v = a->eval(r);
  return op == Op::Neg ? Negate(v) : Not(v);
}

void Binary::evalTo(Runtime &r, Variant &dest) {
  // The left operand is read in place only when the right one cannot change it.
  Variant tx, ty;
  const Variant &x = a->direct == Direct::Literal || (a->direct != Direct::No && b->direct != Direct::No) ? Operand(*a, r, tx)
                                                                                                             : (tx = a->eval(r));
  const Variant &y = Operand(*b, r, ty);
  // FastApply reads both operands before it writes dest.
  if (FastApply(op, x, y, dest)) return;
  if (op == Op::Concat || op == Op::Add) {
    // Strings grow here: count the work of joining long ones.
    const Variant &dx = x.deref(), &dy = y.deref();
    if (dx.isString() || dy.isString()) r.PollWork(static_cast<size_t>(dx.rawString().size() + dy.rawString().size()));
  }
  dest = Apply(op, x, y, hardA, hardB);
}

namespace {

// A literal or a variable, read in place (direct operands only).
[[gnu::always_inline]] inline const Variant &ReadInPlace(Expr &e, Runtime &r) {
  return e.direct == Direct::Literal ? static_cast<Literal &>(e).value : static_cast<NameExpr &>(e).variable(r);
}

[[gnu::always_inline]] inline bool FastOperand(FastKind how, Expr *e, Runtime &r, Num &n) {
  if (how == FastKind::Read) return ToNum(ReadInPlace(*e, r), n);
  return how == FastKind::Operator && static_cast<Binary *>(e)->Fast(r, n);
}

// Binary::Fast for one operator: the operator's switch folds away.
template <Op O>
bool FastAt(Binary &b, Runtime &r, Num &out) {
  Num x, y;
  return FastOperand(b.fastA, b.fa, r, x) && FastOperand(b.fastB, b.fb, r, y) && FastNum(O, x, y, out);
}

bool (*FastFunction(Op op))(Binary &, Runtime &, Num &) {
  switch (op) {
  case Op::Add: return &FastAt<Op::Add>;
  case Op::Sub: return &FastAt<Op::Sub>;
  case Op::Mul: return &FastAt<Op::Mul>;
  case Op::Div: return &FastAt<Op::Div>;
  case Op::Eq: return &FastAt<Op::Eq>;
  case Op::Ne: return &FastAt<Op::Ne>;
  case Op::Lt: return &FastAt<Op::Lt>;
  case Op::Gt: return &FastAt<Op::Gt>;
  case Op::Le: return &FastAt<Op::Le>;
  case Op::Ge: return &FastAt<Op::Ge>;
  default: return nullptr;
  }
}

} // namespace

bool PrepareFast(Expr &e) {
  if (e.direct != Direct::No) return true;
  if (auto *p = dynamic_cast<Paren *>(&e)) return PrepareFast(*p->a);
  auto *b = dynamic_cast<Binary *>(&e);
  if (!b) return false;
  b->fast = FastFunction(b->op);
  auto operand = [](Expr &x, FastKind &how, Expr *&reached) {
    Expr *inner = &x;
    while (auto *p = dynamic_cast<Paren *>(inner)) inner = p->a.get();
    const bool ok = PrepareFast(*inner);
    how = !ok ? FastKind::No : inner->direct != Direct::No ? FastKind::Read : FastKind::Operator;
    reached = ok ? inner : nullptr;
    return ok;
  };
  const bool okA = operand(*b->a, b->fastA, b->fa);
  const bool okB = operand(*b->b, b->fastB, b->fb);
  if (!okA || !okB) b->fast = nullptr;
  return b->fast != nullptr;
}

Variant Binary::eval(Runtime &r) {
  Variant out;
  evalTo(r, out);
  return out;
}

Variant IndexExpr::eval(Runtime &r) {
  const Variant v = object->eval(r);
  return r.Index(v.deref(), args);
}

Variant NameExpr::eval(Runtime &r) {
  if (plain) return variable(r);
  switch (kind) {
  case Kind::Local:
  case Kind::Global: {
    Variant &v = variable(r);
    if (args.empty()) {
      if (parens && !v.isArray()) ThrowError(13);
      return v;
    }
    return r.Index(v, args);
  }
  case Kind::Proc: return r.CallProc(proc, args);
  case Kind::Builtin: return r.CallBuiltin(builtin, args);
  case Kind::Constant:
    if (!args.empty()) ThrowError(13);
    return constant;
  case Kind::HostMember: return r.Invoke(r.host(slot).object.get(), member, InvokeKind::PropertyGet, args, nullptr);
  case Kind::HostObject:
    if (!args.empty()) throw Named(438, name);
    return Variant(r.host(slot).object);
  case Kind::Undefined: throw Named(500, name);
  case Kind::Unresolved: break;
  }
  ThrowError(5);
}

void NameExpr::call(Runtime &r) {
  switch (kind) {
  case Kind::HostMember: r.Invoke(r.host(slot).object.get(), member, InvokeKind::Method, args, nullptr); return;
  case Kind::Local:
  case Kind::Global: {
    Variant &v = variable(r);
    if (v.isObject() && args.empty()) return;
    if (!v.isArray()) throw Named(13, name);
    eval(r);
    return;
  }
  default: eval(r);
  }
}

static void CheckAssignable(const Variant &value, bool isSet) {
  if (isSet) {
    if (!value.isObject()) ThrowError(424);
  } else if (value.isObject()) {
    ThrowError(value.object() ? 438 : 91);
  }
}

void NameExpr::assign(Runtime &r, Variant value, bool isSet) {
  switch (kind) {
  case Kind::Local:
  case Kind::Global: {
    CheckAssignable(value, isSet);
    Variant &v = variable(r);
    if (args.empty()) {
      if (parens) ThrowError(13);
      v = std::move(value);
      return;
    }
    if (!v.isArray()) ThrowError(13);
    const Indices idx(r, args);
    Variant &target = variable(r); // evaluating the indices may have changed the variable
    if (!target.isArray()) ThrowError(13);
    VbArray *a = MutableArray(r, target);
    a->data[a->Offset(idx.data(), idx.size())] = std::move(value);
    return;
  }
  case Kind::HostMember: r.Invoke(r.host(slot).object.get(), member, InvokeKind::PropertyPut, args, &value); return;
  case Kind::Undefined: throw Named(500, name);
  default: throw Named(501, name);
  }
}

Variant *NameExpr::address(Runtime &r, std::shared_ptr<VbArray> *keep) {
  if (kind != Kind::Local && kind != Kind::Global) return nullptr;
  Variant &v = variable(r);
  if (args.empty()) return parens ? nullptr : &v;
  if (!v.isArray()) return nullptr;
  const Indices idx(r, args);
  Variant &target = variable(r);
  if (!target.isArray()) ThrowError(13);
  VbArray *a = MutableArray(r, target);
  size_t off = a->Offset(idx.data(), idx.size());
  if (keep) *keep = target.array();
  return &a->data[off];
}

Variant MemberExpr::invoke(Runtime &r, int kind, const Variant *value) {
  Variant o = object->eval(r);
  if (!o.isObject()) ThrowError(424);
  const std::shared_ptr<IDispatchTarget> &target = o.object();
  if (!target) ThrowError(91);
  int id;
  if (cacheId >= 0 && cacheObject.lock().get() == static_cast<void *>(target.get())) {
    id = cacheId;
  } else {
    id = target->GetMemberId(name);
    if (id < 0) throw Named(438, name);
    cacheObject = target;
    cacheId = id;
  }
  return r.Invoke(target.get(), id, static_cast<InvokeKind>(kind), args, value);
}

Variant MemberExpr::eval(Runtime &r) { return invoke(r, static_cast<int>(InvokeKind::PropertyGet), nullptr); }
void MemberExpr::call(Runtime &r) { invoke(r, static_cast<int>(InvokeKind::Method), nullptr); }
void MemberExpr::assign(Runtime &r, Variant value, bool isSet) {
  if (isSet && !value.isObject()) ThrowError(424);
  invoke(r, static_cast<int>(InvokeKind::PropertyPut), &value);
}

// ---------------------------------------------------------------------------------------------
// Statements

Flow CallStmt::exec(Runtime &r) {
  target->call(r);
  return Flow::Normal;
}

// True when evaluating e runs no procedure, function or member: literals, variables read without
// arguments, and operators on them.
static bool WithoutCalls(Expr &e) {
  if (e.direct != Direct::No) return true;
  if (auto *b = dynamic_cast<Binary *>(&e)) return WithoutCalls(*b->a) && WithoutCalls(*b->b);
  if (auto *u = dynamic_cast<Unary *>(&e)) return WithoutCalls(*u->a);
  if (auto *p = dynamic_cast<Paren *>(&e)) return WithoutCalls(*p->a);
  return false;
}

namespace {

using Kernel = DoubleKernel;
constexpr double kNotInKernel = std::numeric_limits<double>::quiet_NaN();

// A variable's number for the kernel; NaN (which every later step carries on) for anything but
// an Integer, Long or Double. A by-reference slot is followed (its target is never one itself).
[[gnu::always_inline]] inline double KernelNumber(const Variant *v) {
  VarType t = v->type();
  if (t == VarType::Ref) [[unlikely]] {
    v = v->refTarget();
    t = v->type();
  }
  if (t == VarType::Double) [[likely]]
    return v->rawDouble();
  if (t == VarType::Long || t == VarType::Integer) return static_cast<double>(v->rawInt());
  return kNotInKernel;
}

// The variable of a Local or Global operand or target.
template <Kernel::Leaf L>
[[gnu::always_inline]] inline Variant *KernelVariable(const Kernel::Operand &o, const Variant *locals) {
  static_assert(L == Kernel::Leaf::Local || L == Kernel::Leaf::Global);
  if constexpr (L == Kernel::Leaf::Local) return const_cast<Variant *>(reinterpret_cast<const Variant *>(reinterpret_cast<const char *>(locals) + o.offset));
  else return o.global;
}

template <Kernel::Leaf L>
[[gnu::always_inline]] inline double KernelOperand(const Kernel::Operand &o, const Variant *locals) {
  if constexpr (L == Kernel::Leaf::Constant) return o.value;
  else if constexpr (L == Kernel::Leaf::Node) return o.node->fn(*o.node, locals);
  else return KernelNumber(KernelVariable<L>(o, locals));
}

template <Op O>
[[gnu::always_inline]] inline double KernelApply(double x, double y) {
  if constexpr (O == Op::Add) return x + y;
  else if constexpr (O == Op::Sub) return x - y;
  else if constexpr (O == Op::Mul) return x * y;
  // x / 0 raises an error, and x / overflow must not come out finite: both in full.
  else return y == 0.0 || !std::isfinite(y) ? kNotInKernel : x / y;
}

template <Op O, Kernel::Leaf A, Kernel::Leaf B>
double KernelStep(const Kernel::Node &n, const Variant *locals) {
  // The node operand first: nothing is kept across its call.
  const double y = KernelOperand<B>(n.b, locals);
  return KernelApply<O>(KernelOperand<A>(n.a, locals), y);
}

// Stores a finite value into the variable v (a by-reference slot followed).
[[gnu::always_inline]] inline bool KernelStore(Variant *v, double d) {
  if (!std::isfinite(d)) return false;
  if (v->isRef()) [[unlikely]]
    v = v->refTarget();
  v->setDouble(d);
  return true;
}

template <Op O, Kernel::Leaf A, Kernel::Leaf B, Kernel::Leaf T>
bool KernelAssign(const Kernel::Node &n, Variant *locals) {
  return KernelStore(KernelVariable<T>(n.target, locals), KernelStep<O, A, B>(n, locals));
}

// KernelAssign for a target that is also the left operand (s = s + x): the variable is found once.
template <Op O, Kernel::Leaf T, Kernel::Leaf B>
bool KernelUpdate(const Kernel::Node &n, Variant *locals) {
  const double y = KernelOperand<B>(n.b, locals);
  Variant *v = KernelVariable<T>(n.target, locals);
  if (v->isRef()) [[unlikely]]
    v = v->refTarget();
  return KernelStore(v, KernelApply<O>(KernelNumber(v), y));
}

// Calls f with the leaf kind as a compile-time constant.
template <class F>
auto WithLeaf(Kernel::Leaf leaf, F &&f) {
  using L = Kernel::Leaf;
  switch (leaf) {
  case L::Local: return f(std::integral_constant<L, L::Local>{});
  case L::Global: return f(std::integral_constant<L, L::Global>{});
  case L::Constant: return f(std::integral_constant<L, L::Constant>{});
  case L::Node: break;
  }
  return f(std::integral_constant<L, L::Node>{});
}

template <class F>
auto WithKernelOp(Op op, F &&f) {
  switch (op) {
  case Op::Add: return f(std::integral_constant<Op, Op::Add>{});
  case Op::Sub: return f(std::integral_constant<Op, Op::Sub>{});
  case Op::Mul: return f(std::integral_constant<Op, Op::Mul>{});
  default: return f(std::integral_constant<Op, Op::Div>{});
  }
}

// How a part of a kernel's tree is typed: not in the kernel, a number whose type depends on the
// variables (Integer, Long or Double), or always a Double.
enum class KernelType : uint8_t { No, Number, Double };

// Adds the operators of e to nodes (children first) and describes e as an operand; a child
// node is named by its index until Build has placed every node.
KernelType AddKernelNodes(Expr &e, std::vector<Kernel::Node> &nodes, Kernel::Operand &out) {
  if (e.direct == Direct::Literal) {
    const Variant &v = static_cast<Literal &>(e).value;
    out.leaf = Kernel::Leaf::Constant;
    if (v.type() == VarType::Double) {
      out.value = v.rawDouble();
      return KernelType::Double;
    }
    if (v.type() != VarType::Integer && v.type() != VarType::Long) return KernelType::No;
    out.value = static_cast<double>(v.rawInt());
    return KernelType::Number;
  }
  if (e.direct == Direct::Local || e.direct == Direct::Global) {
    auto &n = static_cast<NameExpr &>(e);
    out.leaf = e.direct == Direct::Local ? Kernel::Leaf::Local : Kernel::Leaf::Global;
    out.slot = n.slot;
    out.offset = static_cast<std::ptrdiff_t>(n.slot) * static_cast<std::ptrdiff_t>(sizeof(Variant));
    out.global = n.global;
    return KernelType::Number;
  }
  if (auto *p = dynamic_cast<Paren *>(&e)) return AddKernelNodes(*p->a, nodes, out);
  auto *b = dynamic_cast<Binary *>(&e);
  if (!b || (b->op != Op::Add && b->op != Op::Sub && b->op != Op::Mul && b->op != Op::Div)) return KernelType::No;
  Kernel::Node node;
  const KernelType ta = AddKernelNodes(*b->a, nodes, node.a);
  if (ta == KernelType::No) return ta;
  const KernelType tb = AddKernelNodes(*b->b, nodes, node.b);
  if (tb == KernelType::No) return tb;
  node.fn = WithKernelOp(b->op, [&](auto o) {
    return WithLeaf(node.a.leaf, [&](auto x) {
      return WithLeaf(node.b.leaf, [&](auto y) -> Kernel::Fn { return &KernelStep<o.value, x.value, y.value>; });
    });
  });
  node.op = b->op;
  nodes.push_back(node);
  out = {};
  out.leaf = Kernel::Leaf::Node;
  out.slot = static_cast<int>(nodes.size() - 1);
  return b->op == Op::Div || ta == KernelType::Double || tb == KernelType::Double ? KernelType::Double : KernelType::Number;
}

} // namespace

bool DoubleKernel::Build(Expr &e, const NameExpr &target) {
  nodes.clear();
  Operand root;
  if ((target.kind != NameExpr::Kind::Local && target.kind != NameExpr::Kind::Global) || AddKernelNodes(e, nodes, root) != KernelType::Double ||
      root.leaf != Leaf::Node) {
    nodes.clear();
    return false;
  }
  // The root stores its value itself: made for its operator, its operands and the target.
  Node &top = nodes.back();
  top.target.leaf = target.kind == NameExpr::Kind::Local ? Leaf::Local : Leaf::Global;
  top.target.slot = target.slot;
  top.target.offset = static_cast<std::ptrdiff_t>(target.slot) * static_cast<std::ptrdiff_t>(sizeof(Variant));
  top.target.global = target.global;
  const bool update = top.a.leaf == top.target.leaf && (top.a.leaf == Leaf::Local ? top.a.slot == top.target.slot : top.a.global == top.target.global);
  if (update) {
    top.assign = WithKernelOp(top.op, [&](auto o) {
      return WithLeaf(top.b.leaf, [&](auto y) -> Assign {
        if (top.target.leaf == Leaf::Local) return &KernelUpdate<o.value, Leaf::Local, y.value>;
        return &KernelUpdate<o.value, Leaf::Global, y.value>;
      });
    });
  } else {
    top.assign = WithKernelOp(top.op, [&](auto o) {
      return WithLeaf(top.a.leaf, [&](auto x) {
        return WithLeaf(top.b.leaf, [&](auto y) -> Assign {
          if (top.target.leaf == Leaf::Local) return &KernelAssign<o.value, x.value, y.value, Leaf::Local>;
          return &KernelAssign<o.value, x.value, y.value, Leaf::Global>;
        });
      });
    });
  }
  // The nodes no longer move: name the children by address.
  for (Node &n : nodes)
    for (Operand *o : {&n.a, &n.b})
      if (o->leaf == Leaf::Node) o->node = &nodes[static_cast<size_t>(o->slot)];
  return true;
}

// The statement's quick paths, once its names are linked (not Set): a value that is always a
// Double (s = s + i * 0.5) through its kernel, other operators on numbers (s = s + i) without a
// Variant on the way, a literal or variable (s = 0.5, s = t) copied in place. False, with nothing
// changed, when the value must be worked out in full (Empty, a text, an overflow, an object).
[[gnu::always_inline]] inline bool AssignQuick(AssignStmt &s, Runtime &r) {
  if (!s.doubleKernel.nodes.empty()) return s.doubleKernel.RunAssign(r.frame()->locals);
  if (s.fastOperator) {
    Num n;
    if (!s.fastOperator->Fast(r, n)) return false;
    StoreNum(n, s.plainTarget->variable(r));
    return true;
  }
  if (s.value->direct == Direct::No) return false;
  const Variant &v = ReadInPlace(*s.value, r);
  if (v.isObject()) return false;
  s.plainTarget->variable(r) = v;
  return true;
}

Flow AssignStmt::exec(Runtime &r) {
  // A loop's usual statement in a few instructions; the rest, and the first time after names
  // were bound anew, in ExecFull.
  if (!isSet && checkedLink == r.linkGeneration() && AssignQuick(*this, r)) return Flow::Normal;
  return ExecFull(r);
}

bool AssignStmt::Prepare(Runtime &r) {
  if (!plainTarget || (plainTarget->kind != NameExpr::Kind::Local && plainTarget->kind != NameExpr::Kind::Global)) return false;
  if (checkedLink != r.linkGeneration()) {
    checkedLink = r.linkGeneration();
    auto *op = dynamic_cast<Binary *>(value.get());
    operatorWithoutCalls = op && WithoutCalls(*value);
    directOperator = op && op->a->direct != Direct::No && op->b->direct != Direct::No ? op : nullptr;
    fastOperator = op && PrepareFast(*op) ? op : nullptr;
    if (!op || !doubleKernel.Build(*value, *plainTarget)) doubleKernel.nodes.clear();
  }
  return true;
}

[[gnu::noinline]] Flow AssignStmt::ExecFull(Runtime &r) {
  if (plainTarget && (plainTarget->kind == NameExpr::Kind::Local || plainTarget->kind == NameExpr::Kind::Global)) {
    if (checkedLink != r.linkGeneration()) {
      Prepare(r);
      // exec tried the quick paths only with the names linked.
      if (!isSet && AssignQuick(*this, r)) return Flow::Normal;
    }
    if (!isSet && directOperator) {
      // The loops' usual statement (s = s + i): operands and result in place.
      Variant &dest = plainTarget->variable(r);
      Variant tx, ty;
      if (FastApply(directOperator->op, Operand(*directOperator->a, r, tx), Operand(*directOperator->b, r, ty), dest)) return Flow::Normal;
      directOperator->evalTo(r, dest);
      return Flow::Normal;
    }
    if (!isSet && operatorWithoutCalls) {
      // An operator's result is never an object, and nothing the value reads can move the
      // variable: the result goes straight into it.
      value->evalTo(r, plainTarget->variable(r));
      return Flow::Normal;
    }
    Variant v = value->eval(r);
    if (isSet || v.isObject()) CheckAssignable(v, isSet);
    plainTarget->variable(r) = std::move(v);
    return Flow::Normal;
  }
  target->assign(r, value->eval(r), isSet);
  return Flow::Normal;
}

Flow DimStmt::exec(Runtime &r) {
  for (Item &item : items) {
    if (!item.isArray) continue;
    if (item.target->kind != NameExpr::Kind::Local && item.target->kind != NameExpr::Kind::Global) throw Named(501, item.target->name);
    const std::vector<int> ub = Indices(r, item.bounds).vector();
    Variant &v = item.target->variable(r);
    if (!redim && v.isArray()) continue; // declared once; a Dim met again keeps the array
    if (redim && v.isArray() && (v.array()->fixed || v.array()->locks > 0)) ThrowError(10);
    r.PollWork(VbArray::ElementCount(ub));
    auto a = VbArray::Create(ub);
    if (!redim) {
      a->fixed = !ub.empty();
      v = Variant(a);
      continue;
    }
    if (preserve && v.isArray() && v.array()->rank() > 0) {
      const VbArray &old = *v.array();
      if (old.rank() != a->rank()) ThrowError(9);
      for (int k = 0; k + 1 < a->rank(); ++k)
        if (old.ubound[static_cast<size_t>(k)] != a->ubound[static_cast<size_t>(k)]) ThrowError(9);
      // Only the last dimension may change: the elements keep their flat positions.
      const size_t n = std::min(old.data.size(), a->data.size());
      ForPieces(n, [&](size_t from, size_t to) { std::copy(old.data.begin() + static_cast<ptrdiff_t>(from), old.data.begin() + static_cast<ptrdiff_t>(to), a->data.begin() + static_cast<ptrdiff_t>(from)); });
    }
    v = Variant(a);
  }
  return Flow::Normal;
}

Flow EraseStmt::exec(Runtime &r) {
  if (target->kind != NameExpr::Kind::Local && target->kind != NameExpr::Kind::Global) ThrowError(13);
  Variant &v = target->variable(r);
  if (!v.isArray()) ThrowError(13);
  if (v.array()->locks > 0) ThrowError(10);
  r.PollWork(v.array()->data.size());
  if (v.array()->fixed) {
    VbArray *a = MutableArray(r, v);
    for (Variant &e : a->data) e = Variant();
  } else {
    v = Variant(VbArray::Create({}));
  }
  return Flow::Normal;
}

Flow IfStmt::exec(Runtime &r) {
  for (size_t i = 0; i < conds.size(); ++i)
    if (r.Condition(*conds[i]).value_or(true)) return r.ExecBlock(blocks[i]);
  return r.ExecBlock(elseBlock);
}

Flow SelectStmt::exec(Runtime &r) {
  const Variant subj = subject->eval(r);
  for (Case &c : cases) {
    for (Test &t : c.tests) {
      bool match = false;
      const bool hard = dynamic_cast<Literal *>(t.a.get()) != nullptr;
      bool isNull;
      switch (t.kind) {
      case Test::Kind::Value: {
        int cmp = Compare(subj, t.a->eval(r), false, isNull, false, hard);
        match = !isNull && cmp == 0;
        break;
      }
      case Test::Kind::Range: {
        int lo = Compare(subj, t.a->eval(r), false, isNull, false, hard);
        if (isNull || lo < 0) break;
        int hi = Compare(subj, t.b->eval(r), false, isNull, false, dynamic_cast<Literal *>(t.b.get()) != nullptr);
        match = !isNull && hi <= 0;
        break;
      }
      case Test::Kind::Is:
        match = Truth(Apply(t.op, subj, t.a->eval(r), false, hard));
        break;
      }
      if (match) return r.ExecBlock(c.body);
    }
  }
  return r.ExecBlock(elseBlock);
}

namespace {

std::atomic<bool> compiledLoops{true};

// Adds a whole step to a counter c of type t, an Integer or a Long, into v. The counter keeps
// its type while the value fits: Integer (unless the step is a Long), then Long, then Double;
// false when it became a Double.
[[gnu::always_inline]] inline bool StepWhole(Variant &c, VarType t, int64_t step, bool longStep, int64_t &v) {
  v = c.rawInt() + step;
  const bool fitsLong = v == static_cast<int32_t>(v);
  // A Long first: a long loop's counter is one after 32,767 turns.
  if (t == VarType::Long) [[likely]] {
    if (!fitsLong) [[unlikely]] {
      c.setDouble(static_cast<double>(v));
      return false;
    }
    c.setLong(static_cast<int32_t>(v));
  } else if (!longStep && v == static_cast<int16_t>(v)) {
    c.setInteger(static_cast<int16_t>(v));
  } else if (fitsLong) {
    c.setLong(static_cast<int32_t>(v));
  } else {
    c.setDouble(static_cast<double>(v));
    return false;
  }
  return true;
}

// A For loop once its bounds and step are known.
struct ForLoopState {
  Variant *counter = nullptr;
  Variant stepValue;
  double end = 0, stepD = 0;
  bool intStep = false, longStep = false;
  int64_t stepInt = 0;
  // An Integer or Long counter with a whole step is compared as a whole number: past the end
  // means past floor(end) going up, below ceil(end) going down.
  bool wholeEnd = false;
  int64_t endWhole = 0;

  // Whether the loop runs another turn with the counter as it stands.
  bool GoesOn() const {
    const Variant &c = *counter;
    if (wholeEnd && (c.type() == VarType::Long || c.type() == VarType::Integer)) return !(stepInt >= 0 ? c.rawInt() > endWhole : c.rawInt() < endWhole);
    const double cv = c.isIntegral() ? static_cast<double>(c.rawInt()) : c.toDouble();
    return !(stepD >= 0 ? cv > end : cv < end);
  }
  // Adds the step: StepWhole for an Integer or Long counter and a whole step, the rules of +
  // otherwise.
  void Advance() {
    Variant &cur = *counter;
    int64_t next;
    if (intStep && (cur.type() == VarType::Integer || cur.type() == VarType::Long)) StepWhole(cur, cur.type(), stepInt, longStep, next);
    else cur = Apply(Op::Add, cur, stepValue);
  }
};

// An assignment step whose quick path did not take the value: the statement in full, as exec
// runs it then.
[[gnu::noinline]] void StepInFull(const ForStmt::Step &s, Runtime &r) {
  r.SetLine(s.line);
  s.assign->ExecFull(r);
}

// An assignment step's quick path (Kernel or Assign); false when the statement must run in full.
template <ForStmt::Step::Kind K>
[[gnu::always_inline]] inline bool QuickStep(const ForStmt::Step &s, Runtime &r, Variant *locals) {
  if constexpr (K == ForStmt::Step::Kind::Kernel) return s.kernel(*s.kernelRoot, locals);
  else return AssignQuick(*s.assign, r);
}

// An assignment step: its quick paths, or the statement in full.
[[gnu::noinline]] void AssignStep(AssignStmt &s, Runtime &r) {
  if (!AssignQuick(s, r)) s.ExecFull(r);
}

inline bool IsWhole(VarType t) { return t == VarType::Integer || t == VarType::Long; }

// The counter of a loop with a whole step and a whole end while it is an Integer or Long, as it
// was stored: its value, the end and the step.
template <bool Up>
struct WholeCounter {
  Variant &c;
  int64_t v;
  const int64_t end, step;
  const bool longStep;
  explicit WholeCounter(ForLoopState &loop) : c(*loop.counter), v(c.rawInt()), end(loop.endWhole), step(loop.stepInt), longStep(loop.longStep) {}
  bool Past() const { return Up ? v > end : v < end; }
  // StepWhole on the counter of type t; false when it became a Double.
  bool Step(VarType t) { return StepWhole(c, t, step, longStep, v); }
};

// Turns of a loop with a whole step and a whole end while its counter is an Integer or Long
// (GoesOn and Advance with what they test known): the counter is advanced in place and compared
// as it was stored. True when the loop has ended, with its flow in out; false, at the test of a
// turn, when the counter is no longer an Integer or Long.
template <bool Up>
[[gnu::noinline]] bool RunWhole(ForStmt &s, Runtime &r, ForLoopState &loop, Flow &out) {
  if (!IsWhole(loop.counter->type())) return false;
  WholeCounter<Up> n(loop);
  for (;;) {
    if (n.Past()) break;
    const Flow f = s.RunSteps(r);
    if (f != Flow::Normal) {
      out = f == Flow::ExitFor ? Flow::Normal : f;
      return true;
    }
    r.Poll();
    r.SetLine(s.line);
    const VarType t = n.c.type();
    if (!IsWhole(t)) [[unlikely]] {
      loop.Advance();
      return false;
    }
    if (!n.Step(t)) return false;
  }
  out = Flow::Normal;
  return true;
}

// RunWhole for a body of assignments to variables only (Kernel and Assign steps). Such a body
// cannot change the frame or On Error (a procedure it calls has a frame of its own), and reads
// the line only where a quick path does not take the value (StepInFull sets it), so the line is
// set where something may read it: before a Charge that may end the script and on leaving. The
// turns are counted here and handed to the runtime in one Charge when the clock is due (every
// kStepsPerClock turns at most, as often as Poll looks at the clock), which looks at the stop
// flag too. A turn in which a statement ran in full (it may call procedures and host objects,
// and take long) ends with a Charge of its own: the stop flag is looked at after it as Poll
// would, and what the statement counted itself is taken up. So only turns of quick paths alone,
// a few nanoseconds each, go unchecked, for at most kStepsPerClock of them. Single: a body of
// one step of that kind; Other: a body of steps of both kinds.
template <bool Up, ForStmt::Step::Kind Single>
[[gnu::noinline]] bool RunQuick(ForStmt &s, Runtime &r, ForLoopState &loop, Flow &out) {
  using Kind = ForStmt::Step::Kind;
  if (!IsWhole(loop.counter->type())) return false;
  WholeCounter<Up> n(loop);
  Variant *const locals = r.frame()->locals;
  const ForStmt::Step *const first = s.steps.data(), *const last = first + s.steps.size();
  uint64_t left = r.StepsToClock(), taken = 0;
  auto inFull = [&](const ForStmt::Step &k) {
    r.AddSteps(taken);
    taken = 0;
    StepInFull(k, r);
    // The turn ends with a Charge, which looks at the stop flag as Poll does.
    left = 1;
  };
  bool ended = false;
  for (;;) {
    if (n.Past()) {
      ended = true;
      break;
    }
    if constexpr (Single != Kind::Other) {
      if (!QuickStep<Single>(*first, r, locals)) [[unlikely]]
        inFull(*first);
    } else {
      for (const ForStmt::Step *k = first; k != last; ++k) {
        if (k->kind == Kind::Kernel ? QuickStep<Kind::Kernel>(*k, r, locals) : QuickStep<Kind::Assign>(*k, r, locals)) [[likely]]
          continue;
        inFull(*k);
      }
    }
    if (++taken == left) [[unlikely]] {
      r.SetLine(last[-1].line);
      r.Charge(taken);
      taken = 0;
      left = r.StepsToClock();
    }
    const VarType t = n.c.type();
    if (!IsWhole(t)) [[unlikely]] {
      r.AddSteps(taken);
      taken = 0;
      r.SetLine(s.line);
      loop.Advance();
      break;
    }
    if (!n.Step(t)) break;
  }
  r.AddSteps(taken);
  r.SetLine(s.line);
  out = Flow::Normal;
  return ended;
}

// Turns while the counter is an Integer or Long, by the kind of the body (see RunWhole).
template <bool Up>
bool RunCounted(ForStmt &s, Runtime &r, ForLoopState &loop, Flow &out) {
  using K = ForStmt::Step::Kind;
  // Under On Error Resume Next the body runs through RunSteps, which catches its errors.
  if (!s.onlyAssignments || r.frame()->resumeNext) return RunWhole<Up>(s, r, loop, out);
  if (s.singleKind == K::Kernel) return RunQuick<Up, K::Kernel>(s, r, loop, out);
  if (s.singleKind == K::Assign) return RunQuick<Up, K::Assign>(s, r, loop, out);
  return RunQuick<Up, K::Other>(s, r, loop, out);
}

} // namespace

void SetCompiledLoops(bool on) { compiledLoops.store(on, std::memory_order_relaxed); }

Flow ForStmt::RunSteps(Runtime &r) {
  if (r.frame()->resumeNext) return r.ExecResuming(body, 0);
  const size_t n = steps.size();
  for (size_t i = 0; i < n; ++i) {
    const Step &s = steps[i];
    // A kernel that takes the value neither fails nor reads the line: the line is set for what
    // may fail or read it.
    if (s.kind == Step::Kind::Kernel && s.kernel(*s.kernelRoot, r.frame()->locals)) continue;
    r.SetLine(s.line);
    if (s.kind != Step::Kind::Other) {
      if (s.kind == Step::Kind::Kernel) s.assign->ExecFull(r);
      else AssignStep(*s.assign, r);
      continue;
    }
    const Flow f = s.stmt->exec(r);
    if (f != Flow::Normal) return f;
    // Only On Error changes this, and only in the frame it runs in: assignments cannot.
    if (r.frame()->resumeNext) return r.ExecResuming(body, i + 1);
  }
  if (n) r.SetLine(steps[n - 1].line);
  return Flow::Normal;
}

Flow ForStmt::exec(Runtime &r) {
  Variant start = from->eval(r);
  const Variant endValue = to->eval(r);
  ForLoopState loop;
  loop.stepValue = step ? step->eval(r) : Variant::Integer(1);
  if (start.isNull() || endValue.isNull() || loop.stepValue.isNull()) ThrowError(94);
  loop.end = endValue.toDouble();
  loop.stepD = loop.stepValue.toDouble();
  var->assign(r, std::move(start), false);
  std::shared_ptr<VbArray> keep;
  loop.counter = var->address(r, &keep);
  if (!loop.counter) ThrowError(13);
  loop.intStep = loop.stepValue.isIntegral();
  loop.stepInt = loop.intStep ? loop.stepValue.rawInt() : 0;
  loop.longStep = loop.stepValue.type() == VarType::Long;
  constexpr double kWhole = 4.0e18;
  loop.wholeEnd = loop.intStep && loop.end > -kWhole && loop.end < kWhole;
  loop.endWhole = !loop.wholeEnd ? 0 : static_cast<int64_t>(loop.stepD >= 0 ? std::floor(loop.end) : std::ceil(loop.end));

  // Off (for the tests): the tree walk, statement by statement.
  const bool compiled = compiledLoops.load(std::memory_order_relaxed);
  if (compiled && stepsLink != r.linkGeneration()) {
    steps.clear();
    for (StmtP &st : body) {
      Step s;
      s.line = st->line;
      s.stmt = st.get();
      auto *a = dynamic_cast<AssignStmt *>(st.get());
      if (a && !a->isSet && a->Prepare(r)) {
        s.assign = a;
        s.kind = Step::Kind::Assign;
        if (!a->doubleKernel.nodes.empty()) {
          s.kind = Step::Kind::Kernel;
          s.kernelRoot = &a->doubleKernel.nodes.back();
          s.kernel = s.kernelRoot->assign;
        }
      }
      steps.push_back(s);
    }
    onlyAssignments = !steps.empty() && std::none_of(steps.begin(), steps.end(), [](const Step &s) { return s.kind == Step::Kind::Other; });
    singleKind = steps.size() == 1 ? steps[0].kind : Step::Kind::Other;
    stepsLink = r.linkGeneration();
  }
  const bool single = body.size() == 1;
  for (;;) {
    if (compiled && loop.wholeEnd) {
      Flow out;
      if (loop.stepInt >= 0 ? RunCounted<true>(*this, r, loop, out) : RunCounted<false>(*this, r, loop, out)) return out;
    }
    if (!loop.GoesOn()) break;
    const Flow f = compiled ? RunSteps(r) : single ? r.ExecSingle(body) : r.ExecBlock(body);
    if (f == Flow::ExitFor) break;
    if (f != Flow::Normal) return f;
    r.Poll();
    r.SetLine(line);
    loop.Advance();
  }
  return Flow::Normal;
}

Flow ForEachStmt::exec(Runtime &r) {
  const Variant coll = collection->eval(r);
  // An array is visited as it stood when the loop began: the loop holds it, so a change by the
  // body copies it first (copy on write) instead of the loop copying every element up front.
  std::shared_ptr<VbArray> array;
  std::vector<Variant> items;
  if (coll.deref().isArray()) {
    array = coll.deref().array();
  } else if (coll.deref().isObject()) {
    if (!coll.deref().object()) ThrowError(91);
    items = coll.deref().object()->Enumerate();
  } else {
    ThrowError(451);
  }
  const size_t n = array ? array->data.size() : items.size();
  for (size_t i = 0; i < n; ++i) {
    Variant item = array ? array->data[i] : std::move(items[i]);
    const bool isObj = item.isObject();
    var->assign(r, std::move(item), isObj);
    const Flow f = r.ExecBlock(body);
    if (f == Flow::ExitFor) break;
    if (f != Flow::Normal) return f;
    r.Poll();
  }
  return Flow::Normal;
}

Flow DoStmt::exec(Runtime &r) {
  for (;;) {
    if (pre != Cond::None) {
      r.SetLine(line);
      const std::optional<bool> c = r.Condition(*cond);
      if (c && (pre == Cond::While) != *c) break;
    }
    const Flow f = r.ExecBlock(body);
    if (f == Flow::ExitDo) break;
    if (f != Flow::Normal) return f;
    r.Poll();
    if (post != Cond::None) {
      const bool c = Truth(cond->eval(r));
      if ((post == Cond::While) != c) break;
    }
  }
  return Flow::Normal;
}

Flow WithStmt::exec(Runtime &r) {
  Variant obj = object->eval(r);
  if (!obj.isObject()) ThrowError(424);
  var->variable(r) = std::move(obj);
  Flow f;
  try {
    f = r.ExecBlock(body);
  } catch (...) {
    var->variable(r) = Variant();
    throw;
  }
  var->variable(r) = Variant();
  return f;
}

Flow ExitStmt::exec(Runtime &r) {
  if (flow == Flow::ExitProc && r.frame() && r.frame()->resumeNext) r.err() = Runtime::ErrState();
  return flow;
}

Flow OnErrorStmt::exec(Runtime &r) {
  r.frame()->resumeNext = resumeNext;
  r.err() = Runtime::ErrState();
  return Flow::Normal;
}

// ---------------------------------------------------------------------------------------------
// Runtime

Runtime::Runtime() : errObject_(std::make_shared<ErrObject>(*this)) {}
Runtime::~Runtime() = default;

std::optional<bool> Runtime::Condition(Expr &cond) {
  if (!frame_->resumeNext) return Truth(cond.eval(*this));
  try {
    return Truth(cond.eval(*this));
  } catch (const ScriptError &e) {
    SetErr(e);
    return std::nullopt;
  }
}

void Runtime::SetErr(const ScriptError &e) {
  err_.number = e.number();
  err_.description = e.description();
  err_.source = e.source().isEmpty() ? kRuntimeSource : e.source();
}

Flow Runtime::ExecResuming(Block &block, size_t from) {
  for (size_t i = from; i < block.size(); ++i) {
    Stmt *s = block[i].get();
    line_ = s->line;
    if (!frame_->resumeNext) {
      const Flow f = s->exec(*this);
      if (f != Flow::Normal) return f;
    } else {
      try {
        const Flow f = s->exec(*this);
        if (f != Flow::Normal) return f;
      } catch (const ScriptError &e) {
        SetErr(e);
      }
    }
  }
  return Flow::Normal;
}

void Runtime::EnterCall() {
  char here;
  if (!stackBase_) stackBase_ = &here;
  const size_t used = stackBase_ > &here ? static_cast<size_t>(stackBase_ - &here) : 0;
  if (depth_ >= kMaxCallDepth || used > kMaxStackBytes) ThrowError(28);
  ++depth_;
}

Variant Runtime::CallProc(Proc *proc, ExprList &args) {
  if (args.size() != proc->params.size()) throw Named(450, proc->name);
  Poll();
  const size_t n = static_cast<size_t>(proc->scope.count);
  // The locals of small procedures live on the stack.
  Variant inlineLocals[kInlineLocals];
  std::unique_ptr<Variant[]> heapLocals;
  if (n > kInlineLocals) heapLocals.reset(new Variant[n]);
  Variant *locals = heapLocals ? heapLocals.get() : inlineLocals;
  ElementLocks locked;
  for (size_t i = 0; i < args.size(); ++i) {
    Variant *addr = nullptr;
    if (proc->params[i].byRef) {
      std::shared_ptr<VbArray> hold;
      addr = args[i]->address(*this, &hold);
      locked.Add(std::move(hold));
    }
    locals[i] = addr ? Variant::Ref(addr) : args[i]->eval(*this);
  }
  EnterCall();
  Frame frame;
  frame.locals = locals;
  Frame *saved = frame_;
  const int savedLine = line_;
  frame_ = &frame;
  try {
    ExecBlock(proc->body);
  } catch (...) {
    frame_ = saved;
    LeaveCall();
    throw;
  }
  frame_ = saved;
  LeaveCall();
  line_ = savedLine;
  return proc->isFunction ? std::move(locals[static_cast<size_t>(proc->resultSlot)]) : Variant();
}

namespace {

// The result of a call that was lent locked arrays: a locked array it gives back is given as a
// copy (a locked array is never shared).
Variant Unlent(Variant result) {
  if (!result.lockedArray()) return result;
  return Variant(static_cast<const Variant &>(result));
}

} // namespace

Variant Runtime::CallBuiltin(const BuiltinInfo *fn, ExprList &args) {
  const int n = static_cast<int>(args.size());
  if (n < fn->minArgs || n > fn->maxArgs) throw Named(450, QString::fromLatin1(fn->name));
  ArgBuffer buf(args.size());
  size_t work = 0;
  bool lent = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const Variant *held = nullptr;
    if (args[i]->direct == Direct::Local || args[i]->direct == Direct::Global)
      held = &static_cast<NameExpr &>(*args[i]).variable(*this);
    if (held && held->lockedArray()) {
      // A locked array (elements of it are held by reference) is lent, not copied: the
      // functions only read their arguments.
      buf.data[i] = Variant(held->array());
      lent = true;
    } else {
      buf.data[i] = args[i]->eval(*this);
    }
    const Variant &d = buf.data[i].deref();
    if (d.isString()) work += static_cast<size_t>(d.rawString().size());
    else if (d.isArray()) work += d.array()->data.size();
  }
  // The functions work in proportion to the texts and arrays they are given.
  if (work >= kElementsPerStep) PollWork(work);
  Variant result = fn->fn(*this, std::span<Variant>(buf.data, args.size()));
  // A function that gives a lent array back gives a copy of it: a locked array is never shared.
  if (lent) result = Unlent(std::move(result));
  return result;
}

Variant Runtime::Invoke(IDispatchTarget *target, int id, InvokeKind kind, ExprList &args, const Variant *putValue) {
  const size_t n = args.size() + (putValue ? 1 : 0);
  ArgBuffer buf(n);
  Variant *addrInline[kInlineArgs];
  std::vector<Variant *> addrHeap;
  Variant **addr = addrInline;
  if (args.size() > kInlineArgs) {
    addrHeap.resize(args.size());
    addr = addrHeap.data();
  }
  ElementLocks locked;
  // The locked arrays given whole (elements of them are held by reference): lent to the member,
  // and never replaced in their variables afterwards.
  std::vector<std::pair<size_t, const VbArray *>> lent;
  for (size_t i = 0; i < args.size(); ++i) {
    std::shared_ptr<VbArray> hold;
    addr[i] = args[i]->address(*this, &hold);
    locked.Add(std::move(hold));
    if (addr[i] && addr[i]->lockedArray()) {
      buf.data[i] = Variant(addr[i]->array());
      lent.emplace_back(i, addr[i]->array().get());
    } else {
      buf.data[i] = addr[i] ? *addr[i] : args[i]->eval(*this);
    }
  }
  if (putValue) buf.data[n - 1] = *putValue;
  Variant result;
  try {
    result = target->Invoke(id, kind, std::span<Variant>(buf.data, n));
  } catch (const ScriptError &) {
    throw;
  } catch (const std::exception &e) {
    throw ScriptError(440, QString::fromUtf8(e.what()));
  }
  // A member that wants to give a locked array another value cannot: error 10, as for ReDim.
  for (const auto &[i, array] : lent)
    if (!buf.data[i].isArray() || buf.data[i].array().get() != array) ThrowError(10);
  for (size_t i = 0; i < args.size(); ++i) {
    if (!addr[i]) continue;
    if (std::any_of(lent.begin(), lent.end(), [i](const auto &l) { return l.first == i; })) continue;
    *addr[i] = std::move(buf.data[i]);
  }
  // A result that is a lent array is a copy of it.
  if (!lent.empty()) result = Unlent(std::move(result));
  return result;
}

Variant Runtime::Index(const Variant &value, ExprList &args) {
  if (value.isArray()) {
    const Indices idx(*this, args);
    if (!value.isArray()) ThrowError(13); // the indices changed the variable
    const VbArray &a = *value.array();
    return a.data[a.Offset(idx.data(), idx.size())];
  }
  if (value.isObject()) {
    if (!value.object()) ThrowError(91);
    int id = value.object()->GetMemberId(QString());
    if (id < 0) ThrowError(438);
    return Invoke(value.object().get(), id, InvokeKind::PropertyGet, args, nullptr);
  }
  ThrowError(13);
}

bool Runtime::Slow() {
  const auto now = std::chrono::steady_clock::now();
  if (control_->pumpEvents && now - lastPump_ > std::chrono::milliseconds(100)) {
    lastPump_ = now;
    control_->pumpEvents();
    if (control_->stop && control_->stop->load()) return true;
  }
  return control_->timeoutMs > 0 && now - started_ > std::chrono::milliseconds(control_->timeoutMs);
}

void Runtime::PollAbort() {
  if (control_->stop && control_->stop->load()) throw ScriptAbort{QStringLiteral("Script interrupted")};
  throw ScriptAbort{QStringLiteral("Script time-out expired")};
}

// ---------------------------------------------------------------------------------------------
// Linking

int Runtime::NewGlobal(const QString &lower) {
  auto it = globalIndex_.find(lower);
  if (it != globalIndex_.end()) return *it;
  const int slot = static_cast<int>(globals_.size());
  globals_.emplace_back();
  globalIndex_.insert(lower, slot);
  return slot;
}

void Runtime::Resolve(NameExpr *n, Scope &scope, const Chunk &chunk) {
  const QString lower = n->name.toLower();
  n->kind = NameExpr::Kind::Unresolved;
  n->plain = false;
  n->direct = Direct::No;
  if (!scope.global) {
    const bool recursive = scope.proc && n->parens && scope.proc->isFunction && lower == scope.proc->name.toLower();
    auto it = scope.locals.find(lower);
    if (it != scope.locals.end() && !recursive) {
      n->kind = NameExpr::Kind::Local;
      n->slot = *it;
      n->plain = n->args.empty() && !n->parens;
      n->direct = n->plain ? Direct::Local : Direct::No;
      return;
    }
  }
  if (auto it = globalIndex_.find(lower); it != globalIndex_.end()) {
    n->kind = NameExpr::Kind::Global;
    n->slot = *it;
    n->global = &globals_[static_cast<size_t>(*it)];
    n->plain = n->args.empty() && !n->parens;
    n->direct = n->plain ? Direct::Global : Direct::No;
    return;
  }
  if (auto it = procs_.find(lower); it != procs_.end()) {
    n->kind = NameExpr::Kind::Proc;
    n->proc = *it;
    return;
  }
  for (size_t h = 0; h < hosts_.size(); ++h) {
    if (!hosts_[h].globalMembers) continue;
    const int id = hosts_[h].object->GetMemberId(n->name);
    if (id >= 0) {
      n->kind = NameExpr::Kind::HostMember;
      n->slot = static_cast<int>(h);
      n->member = id;
      return;
    }
  }
  for (size_t h = 0; h < hosts_.size(); ++h) {
    if (hosts_[h].name.toLower() == lower) {
      n->kind = NameExpr::Kind::HostObject;
      n->slot = static_cast<int>(h);
      return;
    }
  }
  if (lower == QLatin1String("err")) {
    n->kind = NameExpr::Kind::Constant;
    n->constant = Variant(std::static_pointer_cast<IDispatchTarget>(errObject_));
    return;
  }
  if (FindConstant(lower, n->constant)) {
    n->kind = NameExpr::Kind::Constant;
    return;
  }
  if (const BuiltinInfo *fn = FindBuiltin(lower)) {
    n->kind = NameExpr::Kind::Builtin;
    n->builtin = fn;
    return;
  }
  if (chunk.optionExplicit) {
    n->kind = NameExpr::Kind::Undefined;
    return;
  }
  if (scope.global) {
    n->kind = NameExpr::Kind::Global;
    n->slot = NewGlobal(lower);
    n->global = &globals_[static_cast<size_t>(n->slot)];
  } else {
    n->kind = NameExpr::Kind::Local;
    n->slot = scope.count++;
    scope.locals.insert(lower, n->slot);
  }
  n->plain = n->args.empty() && !n->parens;
  n->direct = !n->plain ? Direct::No : scope.global ? Direct::Global : Direct::Local;
}

void Runtime::Link() {
  ++linkGeneration_;
  procs_.clear();
  for (auto &chunk : chunks_) {
    for (const QString &g : chunk->globalsDeclared) NewGlobal(g);
    for (auto &proc : chunk->procs) procs_.insert(proc->name.toLower(), proc.get());
  }
  // Global code first: its implicit variables are globals that procedures see.
  for (auto &chunk : chunks_)
    for (NameExpr *n : chunk->scope.names) Resolve(n, chunk->scope, *chunk);
  for (auto &chunk : chunks_)
    for (auto &proc : chunk->procs)
      for (NameExpr *n : proc->scope.names) Resolve(n, proc->scope, *chunk);
}

// ---------------------------------------------------------------------------------------------
// Entry points

void Runtime::Fail(const ScriptError &e) {
  ScriptErrorInfo info;
  info.number = e.number();
  info.description = e.description();
  info.source = e.source().isEmpty() ? kRuntimeSource : e.source();
  info.line = line_;
  throw EScriptError(info);
}

template <class F>
Variant Runtime::Guarded(F &&body) {
  std::optional<ScriptMemoryScope> memory;
  std::optional<ScriptPollScope> poll;
  if (running_ == 0) {
    char here;
    stackBase_ = &here;
    depth_ = 0;
    tick_ = 0;
    nextClock_ = kStepsPerClock;
    started_ = lastPump_ = std::chrono::steady_clock::now();
    topFrame_.resumeNext = false;
    frame_ = &topFrame_;
    memory.emplace(control_ ? control_->memoryLimit : kDefaultScriptMemory);
    // Long allocations and copies look at the clock and the stop flag as they go.
    poll.emplace([](void *self) { static_cast<Runtime *>(self)->PollNow(); }, this);
  }
  ++running_;
  struct Leave {
    int &n;
    ~Leave() { --n; }
  } leave{running_};
  try {
    return body();
  } catch (const ScriptError &e) {
    Fail(e);
  } catch (const ScriptAbort &a) {
    ScriptErrorInfo info;
    info.number = kErrInterrupted;
    info.description = a.description;
    info.source = kRuntimeSource;
    info.line = line_;
    throw EScriptError(info);
  } catch (const std::bad_alloc &) {
    Fail(ScriptError(7, ErrorDescription(7)));
  }
}

static void RefuseWhileRunning(int running) {
  if (running > 0) {
    ScriptErrorInfo info;
    info.number = 5;
    info.description = QStringLiteral("The script host is busy running a script");
    info.source = QStringLiteral("VBScript runtime error");
    throw EScriptError(info);
  }
}

void Runtime::AddObject(const QString &name, std::shared_ptr<IDispatchTarget> object, bool globalMembers) {
  RefuseWhileRunning(running_);
  for (Host &h : hosts_) {
    if (h.name.compare(name, Qt::CaseInsensitive) == 0) {
      h.object = std::move(object);
      h.globalMembers = globalMembers;
      Link();
      return;
    }
  }
  hosts_.push_back(Host{name, std::move(object), globalMembers});
  Link();
}

void Runtime::ClearCode() {
  RefuseWhileRunning(running_);
  chunks_.clear();
  procs_.clear();
  globals_.clear();
  globalIndex_.clear();
  err_ = ErrState();
}

// A syntax error as the script error the facade reports.
[[noreturn]] static void ThrowCompileError(const SyntaxError &e) {
  ScriptErrorInfo info;
  info.number = e.number();
  info.description = e.description();
  info.source = kCompileSource;
  info.line = e.line();
  info.column = e.column();
  info.text = e.lineText();
  throw EScriptError(info);
}

void Runtime::AddCode(const QString &code) {
  RefuseWhileRunning(running_);
  std::unique_ptr<Chunk> chunk;
  try {
    chunk = ParseProgram(code);
  } catch (const SyntaxError &e) {
    ThrowCompileError(e);
  }
  chunks_.push_back(std::move(chunk));
  Link();
  Chunk *added = chunks_.back().get();
  Guarded([&] {
    ExecBlock(added->body);
    return Variant();
  });
}

Variant Runtime::Run(const QString &name, std::vector<Variant> args) {
  RefuseWhileRunning(running_);
  auto it = procs_.find(name.toLower());
  if (it == procs_.end()) {
    ScriptErrorInfo info;
    info.number = 35;
    info.description = ErrorDescription(35) + QStringLiteral(": '") + name + QLatin1Char('\'');
    info.source = kRuntimeSource;
    throw EScriptError(info);
  }
  Proc *proc = *it;
  ExprList argExprs;
  for (Variant &a : args) {
    auto lit = std::make_unique<Literal>();
    lit->value = std::move(a);
    argExprs.push_back(std::move(lit));
  }
  line_ = proc->line;
  return Guarded([&] { return CallProc(proc, argExprs); });
}

Variant Runtime::Eval(const QString &expression) {
  RefuseWhileRunning(running_);
  std::unique_ptr<Chunk> chunk;
  try {
    chunk = ParseExpression(expression);
  } catch (const SyntaxError &e) {
    ThrowCompileError(e);
  }
  // The expression is linked against the program like global code, without keeping it.
  for (const QString &g : chunk->globalsDeclared) NewGlobal(g);
  for (NameExpr *n : chunk->scope.names) Resolve(n, chunk->scope, *chunk);
  ++linkGeneration_;
  const int slot = globalIndex_.value(QStringLiteral(" result"));
  Variant out = Guarded([&] {
    ExecBlock(chunk->body);
    return globals_[static_cast<size_t>(slot)];
  });
  globals_[static_cast<size_t>(slot)] = Variant();
  return out;
}

} // namespace oxscript::vbs
