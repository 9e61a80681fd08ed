#pragma once
// The value type of the script engines: a VBScript Variant.
//
// A Variant holds one of Empty, Null, Boolean, Byte, Integer (16 bit), Long (32 bit), Single,
// Double, Currency (64-bit integer scaled by 10000), Date (days since 30 December 1899, the
// fraction the time of day), String (UTF-16 through QString, so lengths and positions count
// characters as VBScript does), Object (a host or built-in object behind IDispatchTarget, or
// Nothing) and arrays of Variants of any rank. Arrays have value semantics (copy on write);
// objects are shared references. Byte arrays of other programs (arriving over the automation
// bus) are held one byte an element (VbByteArray), not as an array of Variants.
//
// The conversions follow VBScript's rules; a value that cannot be converted raises ScriptError
// with the run-time error number VBScript gives (13 "Type mismatch", 6 "Overflow", ...).

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace oxscript {

class IDispatchTarget;
class Variant;

// VarType() numbers as VBScript reports them.
enum class VarType : int {
  Empty = 0,
  Null = 1,
  Integer = 2,
  Long = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Object = 9,
  Error = 10,
  Boolean = 11,
  Byte = 17,
  Array = 8204, // vbArray + vbVariant
  ByteArray = 8209, // vbArray + vbByte: a VbByteArray
  Ref = -1,     // internal: a by-reference slot of the interpreter, never seen by scripts
};

// A run-time error of a script: the VBScript error number and its description.
class ScriptError : public std::runtime_error {
public:
  ScriptError(int number, const QString &description, const QString &source = QString())
      : std::runtime_error(description.toStdString()), number_(number), description_(description), source_(source) {}
  int number() const { return number_; }
  const QString &description() const { return description_; }
  // Where the error came from ("" for the engine's own run-time errors).
  const QString &source() const { return source_; }

private:
  int number_;
  QString description_;
  QString source_;
};

// The standard run-time errors (number and VBScript's description).
[[noreturn]] void ThrowError(int number);
QString ErrorDescription(int number);

// The memory a script may take. A string longer than kMaxStringLength characters, an array of
// more than kMaxArrayElements elements, and any value that would take the process more than
// the run's allowance above where it stood when the script started, are refused with error 7
// "Out of memory" before the memory is taken: well before the machine runs short.
constexpr qsizetype kMaxStringLength = qsizetype(1) << 27;  // 256 MB of UTF-16
constexpr size_t kMaxArrayElements = size_t(1) << 24;       // 512 MB of elements
constexpr size_t kDefaultScriptMemory = size_t(1) << 30;    // allowance of one run: 1 GB

// Error 7 for a string of n characters.
inline void CheckStringLength(qsizetype n) {
  if (n > kMaxStringLength) ThrowError(7);
}
// Resident memory of a process in bytes (pid 0: this one; 0 when the system does not tell).
size_t ResidentBytesOf(int pid);
// Called before a value of `bytes` bytes is made: error 7 when it would take the process beyond
// the allowance of the script running on this thread (values below a megabyte are not checked;
// outside a run only the limits above apply).
void ReserveScriptMemory(size_t bytes);
// The allowance of one run of a script on this thread, measured from the memory the process
// uses when the scope opens. Scopes nest (a script that runs another script).
class ScriptMemoryScope {
public:
  explicit ScriptMemoryScope(size_t allowanceBytes);
  ~ScriptMemoryScope();
  ScriptMemoryScope(const ScriptMemoryScope &) = delete;
  ScriptMemoryScope &operator=(const ScriptMemoryScope &) = delete;

private:
  size_t savedLimit_;
};

// Large allocations and copies are done in pieces of kWorkPiece elements, and between pieces
// the running script's poll (the stop flag and the time limit, see ScriptPollScope) is called,
// so that they count toward the clock as they happen: a limit or a stop ends a long fill or copy
// in the middle, not after it. ForPieces calls piece(from, to) over [0, n) that way.
constexpr size_t kWorkPiece = size_t(1) << 16;
void PollScriptWork();
template <class F>
void ForPieces(size_t n, F &&piece) {
  for (size_t from = 0; from < n; from += kWorkPiece) {
    if (from) PollScriptWork();
    piece(from, std::min(n, from + kWorkPiece));
  }
}
// The poll of the script running on this thread, for PollScriptWork (it may raise to end the
// script). Scopes nest; the outermost run's poll holds.
class ScriptPollScope {
public:
  using Poll = void (*)(void *context);
  ScriptPollScope(Poll poll, void *context);
  ~ScriptPollScope();
  ScriptPollScope(const ScriptPollScope &) = delete;
  ScriptPollScope &operator=(const ScriptPollScope &) = delete;

private:
  Poll savedPoll_;
  void *savedContext_;
};

// An array: upper bounds per dimension (lower bounds are always 0) and the elements in
// column-major order (the first index runs fastest), as VBScript's arrays store them.
struct VbArray {
  std::vector<int> ubound; // empty: a dynamic array without elements yet
  bool fixed = false;      // declared with its size (Dim a(3)): ReDim refuses it
  std::vector<Variant> data;
  // References to elements in use (an element passed by reference to a call that runs), each
  // holding the array. While there are any the array is locked: ReDim and Erase refuse it with
  // error 10, and it is never shared (a copy of its Variant copies the elements), so every write
  // goes to the one array those references point into.
  int locks = 0;

  int rank() const { return static_cast<int>(ubound.size()); }
  // Creates an array with the given upper bounds (each >= -1): error 9 for a bound below -1,
  // error 7 beyond kMaxArrayElements elements. Large arrays are made in pieces (ForPieces).
  static std::shared_ptr<VbArray> Create(const std::vector<int> &ubounds);
  // The number of elements of an array with these bounds, with the same errors as Create.
  static size_t ElementCount(const std::vector<int> &ubounds);
  // Flat index of the element, raising error 9 "Subscript out of range" for a bad index.
  size_t Offset(const int *index, int count) const;
};

// An array of bytes held one byte an element ("Byte()"), read only: a Variant of type ByteArray.
// It has the automation's layout: upper bounds as VbArray's, of which the slots below the bounds
// hold the bytes (first index fastest, `bytes` holds exactly those) and a slot at a bound (the
// spare last element) is Empty.
struct VbByteArray {
  std::vector<int> ubound; // rank 1 or 2
  QByteArray bytes;

  int rank() const { return static_cast<int>(ubound.size()); }
  // The element at a flat offset of VbArray's order (over every slot, the spare ones included).
  Variant at(size_t offset) const;
};

// Reading the elements of an array of either kind (an array of Variants or of bytes). A value
// that is no array gives a view with rank 0.
class ArrayReader {
public:
  explicit ArrayReader(const Variant &value);
  int rank() const { return ubound_ ? static_cast<int>(ubound_->size()) : 0; }
  const std::vector<int> &ubound() const { return *ubound_; }
  Variant at(size_t offset) const;

private:
  const VbArray *values_ = nullptr;
  const VbByteArray *bytes_ = nullptr;
  const std::vector<int> *ubound_ = nullptr;
};

class Variant {
public:
  Variant() : i_(0) {}
  Variant(const Variant &o) : t_(o.t_) {
    if (IsHeavy(t_)) CopyHeavy(o);
    else i_ = o.i_;
  }
  Variant(Variant &&o) noexcept : t_(o.t_) {
    if (IsHeavy(t_)) MoveHeavy(std::move(o));
    else i_ = o.i_;
  }
  Variant &operator=(const Variant &o) {
    if (this != &o) {
      if (!IsHeavy(t_) && !IsHeavy(o.t_)) {
        t_ = o.t_;
        i_ = o.i_;
      } else {
        Variant copy(o);
        *this = std::move(copy);
      }
    }
    return *this;
  }
  Variant &operator=(Variant &&o) noexcept {
    if (this == &o) return *this;
    if (!IsHeavy(t_)) {
      t_ = o.t_;
      if (IsHeavy(t_)) MoveHeavy(std::move(o));
      else i_ = o.i_;
    } else {
      // o may live inside what this variant owns (an element of its array): take it first.
      Variant taken(std::move(o));
      DestroyHeavy();
      t_ = taken.t_;
      if (IsHeavy(t_)) MoveHeavy(std::move(taken));
      else i_ = taken.i_;
    }
    return *this;
  }
  ~Variant() {
    if (IsHeavy(t_)) DestroyHeavy();
  }

  Variant(bool b) : t_(VarType::Boolean), i_(b ? -1 : 0) {}
  Variant(int v) : t_(VarType::Long), i_(v) {}
  Variant(double v) : t_(VarType::Double), d_(v) {}
  Variant(const QString &s) : t_(VarType::String), s_(s) {}
  Variant(QString &&s) : t_(VarType::String), s_(std::move(s)) {}
  Variant(const char *s) : t_(VarType::String), s_(QString::fromUtf8(s)) {}
  Variant(std::shared_ptr<IDispatchTarget> o) : t_(VarType::Object), o_(std::move(o)) {}
  Variant(std::shared_ptr<VbArray> a) : t_(VarType::Array), a_(std::move(a)) {}
  Variant(std::shared_ptr<const VbByteArray> b) : t_(VarType::ByteArray), b_(std::move(b)) {}

  static Variant Null() { Variant v; v.t_ = VarType::Null; return v; }
  static Variant Integer(int v) { Variant r; r.t_ = VarType::Integer; r.i_ = v; return r; }
  static Variant Long(int v) { Variant r; r.t_ = VarType::Long; r.i_ = v; return r; }
  static Variant Byte(int v) { Variant r; r.t_ = VarType::Byte; r.i_ = v; return r; }
  static Variant Single(double v) { Variant r; r.t_ = VarType::Single; r.d_ = static_cast<float>(v); return r; }
  static Variant Date(double v) { Variant r; r.t_ = VarType::Date; r.d_ = v; return r; }
  // Currency from its value (rounded to 4 decimals, banker's rounding); error 6 when too large.
  static Variant Currency(double v);
  static Variant CurrencyScaled(int64_t scaled) { Variant r; r.t_ = VarType::Currency; r.i_ = scaled; return r; }
  static Variant Nothing() { return Variant(std::shared_ptr<IDispatchTarget>()); }
  static Variant Ref(Variant *target) { Variant r; r.t_ = VarType::Ref; r.ref_ = target; return r; }
  // The smallest integer type holding v (Integer, Long) or a Double beyond Long's range.
  static Variant FromInteger(int64_t v);

  VarType type() const { return t_; }
  bool isEmpty() const { return t_ == VarType::Empty; }
  bool isNull() const { return t_ == VarType::Null; }
  bool isString() const { return t_ == VarType::String; }
  bool isObject() const { return t_ == VarType::Object; }
  bool isArray() const { return t_ == VarType::Array; }
  bool isByteArray() const { return t_ == VarType::ByteArray; }
  bool isRef() const { return t_ == VarType::Ref; }
  // Boolean, Byte, Integer, Long, Single, Double, Currency or Date.
  bool isNumeric() const;
  bool isIntegral() const { return t_ == VarType::Integer || t_ == VarType::Long || t_ == VarType::Byte || t_ == VarType::Boolean; }

  // Raw access for the interpreter's fast paths (valid only for the matching types).
  int64_t rawInt() const { return i_; }
  double rawDouble() const { return d_; }
  Variant *refTarget() const { return ref_; }
  // The text of a String (an empty text for other types).
  const QString &rawString() const { return t_ == VarType::String ? s_ : EmptyString(); }
  // The object of an Object (null for Nothing and other types).
  const std::shared_ptr<IDispatchTarget> &object() const { return t_ == VarType::Object ? o_ : NoObject(); }
  // The array of an Array (null for other types).
  const std::shared_ptr<VbArray> &array() const { return t_ == VarType::Array ? a_ : NoArray(); }
  // The bytes of a ByteArray (null for other types).
  const VbByteArray *byteArray() const { return t_ == VarType::ByteArray ? b_.get() : nullptr; }
  // The array for writing: copies it first when it is shared (copy on write). The holders of
  // the array's locks do not count as sharing it.
  VbArray *mutableArray();
  // Whether this is an array with elements held by reference (locked): it is never shared, a
  // copy of the variant copies its elements.
  bool lockedArray() const { return t_ == VarType::Array && a_ && a_->locks > 0; }
  // Whether mutableArray would copy the array.
  bool arrayShared() const { return t_ == VarType::Array && a_ && a_.use_count() > 1 + a_->locks; }
  // Stores an integral or floating-point value in place (for loop counters): no allocation,
  // whatever the variant held before.
  void setLong(int32_t v) {
    if (t_ != VarType::Long) Reset(VarType::Long);
    i_ = v;
  }
  void setInteger(int16_t v) {
    if (t_ != VarType::Integer) Reset(VarType::Integer);
    i_ = v;
  }
  void setDouble(double v) {
    if (t_ != VarType::Double) Reset(VarType::Double);
    d_ = v;
  }

  // Conversions with VBScript's rules (CDbl, CLng, CBool, CStr, ...). Null and objects raise
  // error 94 "Invalid use of Null" / 13 "Type mismatch" as VBScript does.
  double toDouble() const;
  int32_t toLong() const;   // banker's rounding, error 6 outside the Long range
  int16_t toInteger() const; // banker's rounding, error 6 outside the Integer range
  bool toBool() const;
  QString toString() const;
  double toDate() const;
  // Text for output sinks: like toString, but Null gives "Null" and objects their type name.
  QString toDisplayString() const;
  // The number a string holds, when it holds one (VBScript's IsNumeric for strings).
  static bool ParseNumber(const QString &s, double &out);
  // Follows a by-reference slot to its target.
  const Variant &deref() const { return t_ == VarType::Ref ? *ref_ : *this; }

  // VBScript's TypeName.
  QString typeName() const;

private:
  // Types whose payload owns memory (a text, an array or an object reference).
  static bool IsHeavy(VarType t) {
    return t == VarType::String || t == VarType::Object || t == VarType::Array || t == VarType::ByteArray;
  }
  static const QString &EmptyString();
  static const std::shared_ptr<IDispatchTarget> &NoObject();
  static const std::shared_ptr<VbArray> &NoArray();
  void CopyHeavy(const Variant &o);
  void MoveHeavy(Variant &&o) noexcept;
  void DestroyHeavy() noexcept;
  void Reset(VarType t) {
    if (IsHeavy(t_)) DestroyHeavy();
    t_ = t;
  }

  VarType t_ = VarType::Empty;
  union {
    int64_t i_;
    double d_;
    Variant *ref_;
    QString s_;
    std::shared_ptr<VbArray> a_;
    std::shared_ptr<IDispatchTarget> o_;
    std::shared_ptr<const VbByteArray> b_;
  };
};

// Number and date texts as VBScript writes them: up to 15 significant digits (7 for Single), an
// exponent "E+20"/"E-05" below 1e-4 and from 1e15 on, the process-wide decimal separator.
QString FormatDouble(double v, int digits = 15);
// Date texts: "dd/mm/yyyy", "hh:nn:ss" or both, as the rest of the system writes them.
QString FormatDate(double d);
// Days since 30 December 1899 for a calendar date; months and days out of range roll over as
// DateSerial does. Raises error 5 outside the years 100..9999.
double SerialDate(int year, int month, int day);
void SplitDate(double d, int &year, int &month, int &day);
void SplitTime(double d, int &hour, int &minute, int &second);
// Reads a date, time or date-and-time text ("dd/mm/yyyy", "yyyy-mm-dd", "hh:nn[:ss]").
bool ParseDate(const QString &s, double &out);
// VBScript's banker's rounding to an integral value.
double RoundHalfEven(double v);
// A Currency count of ten-thousandths at a multiple of unit (10,000 for whole numbers): toward
// zero (Fix), down (Int) or to the nearest, halves to even (Round); error 6 beyond the range.
enum class CurrencyRounding { TowardZero, Down, HalfEven };
int64_t CurrencyToMultiple(int64_t scaled, int64_t unit, CurrencyRounding how);
// -scaled; error 6 for the lowest Currency, whose opposite is beyond the range.
int64_t NegatedCurrency(int64_t scaled);

} // namespace oxscript
