#include "ScriptVariant.h"

#include "DispatchTarget.h"
#include "FileHandle.h"
#include "SysUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace oxscript {

QString ErrorDescription(int number) {
  switch (number) {
  case 5: return QStringLiteral("Invalid procedure call or argument");
  case 6: return QStringLiteral("Overflow");
  case 7: return QStringLiteral("Out of memory");
  case 9: return QStringLiteral("Subscript out of range");
  case 10: return QStringLiteral("This array is fixed or temporarily locked");
  case 11: return QStringLiteral("Division by zero");
  case 13: return QStringLiteral("Type mismatch");
  case 28: return QStringLiteral("Out of stack space");
  case 35: return QStringLiteral("Sub or Function not defined");
  case 52: return QStringLiteral("Bad file name or number");
  case 53: return QStringLiteral("File not found");
  case 54: return QStringLiteral("Bad file mode");
  case 58: return QStringLiteral("File already exists");
  case 62: return QStringLiteral("Input past end of file");
  case 70: return QStringLiteral("Permission denied");
  case 76: return QStringLiteral("Path not found");
  case 91: return QStringLiteral("Object variable not set");
  case 92: return QStringLiteral("For loop not initialized");
  case 94: return QStringLiteral("Invalid use of Null");
  case 424: return QStringLiteral("Object required");
  case 429: return QStringLiteral("ActiveX component can't create object");
  case 438: return QStringLiteral("Object doesn't support this property or method");
  case 440: return QStringLiteral("Automation error");
  case 450: return QStringLiteral("Wrong number of arguments or invalid property assignment");
  case 451: return QStringLiteral("Object not a collection");
  case 500: return QStringLiteral("Variable is undefined");
  case 501: return QStringLiteral("Illegal assignment");
  case 505: return QStringLiteral("Invalid or unqualified reference");
  default: return QStringLiteral("Unknown runtime error");
  }
}

// Control does not come back from here. The conversions below rely on it: a switch case that ends
// in ThrowError needs no break and does not run on into the next case.
void ThrowError(int number) { throw ScriptError(number, ErrorDescription(number)); }

// ---------------------------------------------------------------------------------------------
// Arrays

size_t VbArray::ElementCount(const std::vector<int> &ubounds) {
  // No dimensions at all means no elements; without this line the product would stay at its
  // starting value of 1.
  if (ubounds.empty()) return 0;
  size_t n = 1;
  for (int ub : ubounds) {
    // A bound of -1 is allowed and makes a dimension of length 0, so the whole count becomes 0.
    // Bounds {2, 3} give 3 * 4 = 12.
    if (ub < -1) ThrowError(9);
    n *= static_cast<size_t>(ub + 1);
    // Tested after each dimension and not once at the end, so that the running product is known to
    // be within the limit before the next dimension multiplies it.
    if (n > kMaxArrayElements) ThrowError(7);
  }
  return n;
}

std::shared_ptr<VbArray> VbArray::Create(const std::vector<int> &ubounds) {
  const size_t n = ElementCount(ubounds);
  // Asked before anything is allocated, so that an array beyond the allowance raises error 7 while
  // the process has not grown yet.
  ReserveScriptMemory(n * sizeof(Variant));
  auto a = std::make_shared<VbArray>();
  a->ubound = ubounds;
  a->data.reserve(n);
  // The capacity for all n elements is already there, so growing piece by piece moves no element
  // built earlier.
  ForPieces(n, [&](size_t, size_t to) { a->data.resize(to); });
  return a;
}

// The first index runs fastest. With bounds {2, 3}, index (1, 2) gives 1 * 1 + 2 * 3 = 7. A wrong
// number of indexes raises error 9 just as an index outside its bounds does.
size_t VbArray::Offset(const int *index, int count) const {
  if (count != rank()) ThrowError(9);
  size_t off = 0, mul = 1;
  for (int k = 0; k < count; ++k) {
    if (index[k] < 0 || index[k] > ubound[k]) ThrowError(9);
    off += static_cast<size_t>(index[k]) * mul;
    mul *= static_cast<size_t>(ubound[k] + 1);
  }
  return off;
}

// ---------------------------------------------------------------------------------------------
// Memory of a running script

namespace {

struct MemoryAllowance {
  size_t base = 0;  // resident bytes of the process when the run began
  size_t limit = 0; // 0: no run on this thread
};
// Each thread has its own allowance, but what is measured against it is the resident memory of the
// whole process.
thread_local MemoryAllowance tAllowance;

// Checking costs a read of the process's statistics: only values of this size and more.
constexpr size_t kCheckedBytes = size_t(1) << 20;

size_t ResidentBytes() { return ResidentBytesOf(0); }

} // namespace

// A pid of 0 or less means this process. Every failure gives 0, which ReserveScriptMemory takes as
// no growth: it then compares only the size asked for with the limit.
size_t ResidentBytesOf(int pid) {
  char path[64];
  if (pid > 0)
    std::snprintf(path, sizeof path, "/proc/%d/statm", pid);
  else
    std::snprintf(path, sizeof path, "/proc/self/statm");
  const vcl::TFileHandle fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return 0;
  char buf[128];
  // One byte is left free for the terminating zero that strchr needs.
  const ssize_t n = ::read(fd.fd(), buf, sizeof buf - 1);
  if (n <= 0) return 0;
  buf[n] = 0;
  // "size resident shared ..." in pages.
  const char *p = std::strchr(buf, ' ');
  if (!p) return 0;
  unsigned long long pages = 0;
  std::from_chars(p + 1, buf + n, pages);
  static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return static_cast<size_t>(pages) * pageSize;
}

// A scope inside another one changes nothing: the base stays at the memory measured when the
// outermost run began, so nested runs share one allowance and do not each get a fresh one.
ScriptMemoryScope::ScriptMemoryScope(size_t allowanceBytes) : savedLimit_(tAllowance.limit) {
  if (savedLimit_ == 0) {
    tAllowance.base = ResidentBytes();
    tAllowance.limit = allowanceBytes;
  }
}

ScriptMemoryScope::~ScriptMemoryScope() {
  // The outermost scope saved 0, so this ends the checking; an inner one puts back the limit that
  // is already in force. The base may stay as it is, since it is not read while the limit is 0.
  tAllowance.limit = savedLimit_;
}

namespace {

struct WorkPoll {
  ScriptPollScope::Poll poll = nullptr;
  void *context = nullptr;
};
thread_local WorkPoll tWorkPoll;

} // namespace

// A poll already set on this thread stays in force, and the new one is then ignored. Poll and
// context are saved and restored as a pair, so scopes must end in the reverse order of their
// start.
ScriptPollScope::ScriptPollScope(Poll poll, void *context) : savedPoll_(tWorkPoll.poll), savedContext_(tWorkPoll.context) {
  if (!savedPoll_) tWorkPoll = {poll, context};
}

ScriptPollScope::~ScriptPollScope() { tWorkPoll = {savedPoll_, savedContext_}; }

void PollScriptWork() {
  if (tWorkPoll.poll) tWorkPoll.poll(tWorkPoll.context);
}

// Only checks, nothing is set aside, so the caller allocates right after it. With a limit of 100
// MB and 70 MB grown since the base, a request for 40 MB fails, because 70 is more than 100 - 40.
void ReserveScriptMemory(size_t bytes) {
  if (bytes < kCheckedBytes || tAllowance.limit == 0) return;
  // Has to come before the subtraction below: the sizes are unsigned, and limit - bytes would wrap
  // to a huge number. The test of now against base guards the other difference in the same way.
  if (bytes > tAllowance.limit) ThrowError(7);
  const size_t now = ResidentBytes();
  if (now > tAllowance.base && now - tAllowance.base > tAllowance.limit - bytes) ThrowError(7);
}

// ---------------------------------------------------------------------------------------------
// Numbers

double RoundHalfEven(double v) {
  double r = std::nearbyint(v); // the default rounding mode rounds halves to even
  // Exact halves are settled here without regard to the rounding mode in force: 2.5 has the even
  // floor 2 and gives 2, 3.5 has the odd floor 3 and gives 4, -2.5 has the floor -3 and gives -2.
  if (std::fabs(v - std::trunc(v)) == 0.5) {
    double f = std::floor(v);
    r = (std::fmod(f, 2.0) == 0.0) ? f : f + 1.0;
  }
  return r;
}

// The result holds a count of ten-thousandths: 2.5 is kept as 25000. The range test is written as
// a negation so that NaN, which fails every comparison, raises error 6 too and never reaches the
// cast.
Variant Variant::Currency(double v) {
  // As the language computes it: v times 10,000 in double, rounded halves to even. From 2^53 on a
  // double holds no longer every whole number (922,337,203,685,477 would come out as
  // 922,337,203,685,476.9664): there the product is taken in long double, where it is exact (v's
  // 53 bits times the 10 bits of 625), and rounded once.
  const double product = v * 10000.0;
  const long double scaled = std::fabs(product) < 9007199254740992.0
                                 ? static_cast<long double>(RoundHalfEven(product))
                                 : std::nearbyint(static_cast<long double>(v) * 10000.0L);
  // The range of the 64-bit count: -922,337,203,685,477.5808 to 922,337,203,685,477.5807.
  if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) ThrowError(6);
  return CurrencyScaled(static_cast<int64_t>(scaled));
}

// Rounds a Currency count to a multiple of unit, which is a count of ten-thousandths as well and
// must be above 0. With unit 10000, HalfEven takes 25000 (2.5) to 20000 and 35000 (3.5) to 40000.
int64_t CurrencyToMultiple(int64_t scaled, int64_t unit, CurrencyRounding how) {
  const __int128 x = scaled;
  __int128 q = x / unit, rest = x % unit;
  switch (how) {
  case CurrencyRounding::TowardZero: break;
  case CurrencyRounding::Down:
    // Division cuts towards zero, so a negative rest means that the quotient lies above the value:
    // -25000 gives -2 with rest -5000, and Down needs -3.
    if (rest < 0) --q;
    break;
  case CurrencyRounding::HalfEven: {
    const __int128 twice = 2 * (rest < 0 ? -rest : rest);
    // q % 2 is -1 for an odd negative quotient, hence the comparison with 0 and not with 1.
    if (twice > unit || (twice == unit && (q % 2) != 0)) q += rest < 0 ? -1 : 1;
    break;
  }
  }
  const __int128 r = q * unit;
  // Rounding can step past the 64-bit range: the largest count, 9223372036854775807, goes up to
  // 9223372036854780000 with unit 10000. The 128-bit product holds that, so it can be seen and
  // raised as error 6.
  if (r < std::numeric_limits<int64_t>::min() || r > std::numeric_limits<int64_t>::max()) ThrowError(6);
  return static_cast<int64_t>(r);
}

int64_t NegatedCurrency(int64_t scaled) {
  // The lowest count has no positive counterpart in 64 bits.
  if (scaled == std::numeric_limits<int64_t>::min()) ThrowError(6);
  return -scaled;
}

// Picks the narrowest type that holds v: 32767 is an Integer, 32768 a Long, 2147483648 a Double.
// Beyond 2^53 the Double may be only the nearest value.
Variant Variant::FromInteger(int64_t v) {
  if (v >= -32768 && v <= 32767) return Integer(static_cast<int>(v));
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return Long(static_cast<int>(v));
  return Variant(static_cast<double>(v));
}

// Goes by the stored type alone: text that holds a number, Empty and a Ref to a number all give
// false.
bool Variant::isNumeric() const {
  switch (t_) {
  case VarType::Boolean: case VarType::Byte: case VarType::Integer: case VarType::Long:
  case VarType::Single: case VarType::Double: case VarType::Currency: case VarType::Date:
    return true;
  default:
    return false;
  }
}

// This and the next two give out references to objects that live until the program ends, so the
// reference does not depend on the lifetime of a Variant.
const QString &Variant::EmptyString() {
  static const QString empty;
  return empty;
}
const std::shared_ptr<IDispatchTarget> &Variant::NoObject() {
  static const std::shared_ptr<IDispatchTarget> none;
  return none;
}
const std::shared_ptr<VbArray> &Variant::NoArray() {
  static const std::shared_ptr<VbArray> none;
  return none;
}

// A copy of the elements of a, made in pieces (ForPieces); unlocked.
static std::shared_ptr<VbArray> CopyElements(const VbArray &a) {
  auto copy = std::make_shared<VbArray>();
  copy->ubound = a.ubound;
  copy->fixed = a.fixed;
  const std::vector<Variant> &from = a.data;
  copy->data.reserve(from.size());
  ForPieces(from.size(), [&](size_t b, size_t e) { copy->data.insert(copy->data.end(), from.begin() + static_cast<ptrdiff_t>(b), from.begin() + static_cast<ptrdiff_t>(e)); });
  return copy;
}

// Builds the member in raw storage. t_ must already be the type of o, and no member may be alive
// here, since nothing is destroyed first. The default branch takes the value for an object, so
// only types with an owning member may come this way.
void Variant::CopyHeavy(const Variant &o) {
  switch (t_) {
  case VarType::String: new (&s_) QString(o.s_); break;
  case VarType::Array:
    if (o.a_ && o.a_->locks > 0) {
      // A locked array is not shared: the copy takes the elements as they are now.
      ReserveScriptMemory(o.a_->data.size() * sizeof(Variant));
      new (&a_) std::shared_ptr<VbArray>(CopyElements(*o.a_));
    } else {
      // Both values now point at the same elements; mutableArray makes the separate copy when one
      // of them is to be written.
      new (&a_) std::shared_ptr<VbArray>(o.a_);
    }
    break;
  case VarType::ByteArray: new (&b_) std::shared_ptr<const VbByteArray>(o.b_); break;
  default: new (&o_) std::shared_ptr<IDispatchTarget>(o.o_); break;
  }
}

// A locked array is moved like any other, without copying its elements, so nothing here can raise.
// The member of o is emptied but still alive: o must be destroyed in the normal way.
void Variant::MoveHeavy(Variant &&o) noexcept {
  switch (t_) {
  case VarType::String: new (&s_) QString(std::move(o.s_)); break;
  case VarType::Array: new (&a_) std::shared_ptr<VbArray>(std::move(o.a_)); break;
  case VarType::ByteArray: new (&b_) std::shared_ptr<const VbByteArray>(std::move(o.b_)); break;
  default: new (&o_) std::shared_ptr<IDispatchTarget>(std::move(o.o_)); break;
  }
}

void Variant::DestroyHeavy() noexcept {
  switch (t_) {
  case VarType::String: s_.~QString(); break;
  case VarType::Array: a_.~shared_ptr(); break;
  case VarType::ByteArray: b_.~shared_ptr(); break;
  default: o_.~shared_ptr(); break;
  }
  // Without this the tag would still name a member whose lifetime has ended.
  t_ = VarType::Empty;
  i_ = 0;
}

// The bounds count the bytes, so index ubound itself is a valid element with no byte behind it and
// reads as Empty. With bounds {4, 2} a column has 5 elements but 4 bytes: offset 7 is row 2,
// column 1, which is byte 2 + 4 * 1 = 6, and offset 4 is Empty.
Variant VbByteArray::at(size_t offset) const {
  const size_t n = static_cast<size_t>(ubound[0]);
  size_t i = offset, j = 0;
  if (rank() == 2) {
    i = offset % (n + 1);
    j = offset / (n + 1);
    if (j >= static_cast<size_t>(ubound[1])) return Variant();
  }
  if (i >= n) return Variant();
  return Variant::Byte(static_cast<unsigned char>(bytes[static_cast<qsizetype>(i + n * j)]));
}

// Keeps plain pointers into the value, so the value must outlive the reader and keep its array
// meanwhile. For a value that is no array nothing is set, and at() must not be called.
ArrayReader::ArrayReader(const Variant &value) {
  const Variant &v = value.deref();
  if (v.isArray() && v.array()) {
    values_ = v.array().get();
    ubound_ = &values_->ubound;
  } else if (const VbByteArray *b = v.byteArray()) {
    bytes_ = b;
    ubound_ = &b->ubound;
  }
}

Variant ArrayReader::at(size_t offset) const {
  // No range check here: the offset has to come from the bounds, as VbArray::Offset computes it.
  if (values_) return values_->data[offset];
  return bytes_->at(offset);
}

// Gives null for anything that is not an Array, also for a ByteArray or a Ref. The pointer belongs
// to this value and holds only as long as the value keeps the array.
VbArray *Variant::mutableArray() {
  if (t_ != VarType::Array || !a_) return nullptr;
  if (arrayShared()) a_ = CopyElements(*a_); // in pieces
  return a_.get();
}

static bool IsSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// Accepts spaces around the text and after the sign, so "- 5" is -5. out is written only on
// success.
bool Variant::ParseNumber(const QString &text, double &out) {
  int b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  if (b == e) return false;
  bool neg = false;
  if (text[b] == QLatin1Char('+') || text[b] == QLatin1Char('-')) {
    neg = text[b] == QLatin1Char('-');
    ++b;
    while (b < e && IsSpace(text[b])) ++b;
  }
  if (b == e) return false;
  if (e - b > 2 && text[b] == QLatin1Char('&') && (text[b + 1].toUpper() == QLatin1Char('H') || text[b + 1].toUpper() == QLatin1Char('O'))) {
    const int base = text[b + 1].toUpper() == QLatin1Char('H') ? 16 : 8;
    uint64_t v = 0;
    for (int i = b + 2; i < e; ++i) {
      bool ok = false;
      const int d = QStringView(text).mid(i, 1).toInt(&ok, base);
      if (!ok) return false;
      v = v * base + d;
      // Tested at every digit, so v is below 2^32 before each multiplication and cannot wrap in 64
      // bits, however many digits follow.
      if (v > 0xFFFFFFFFull) return false;
    }
    int32_t s = static_cast<int32_t>(static_cast<uint32_t>(v));
    // Up to four hex digits are read as a 16-bit number with sign: "&HFFFF" is -1, but "&H0FFFF",
    // with five digits, is 65535. Octal text is not treated this way.
    if (v <= 0xFFFF && e - b - 2 <= 4 && base == 16) s = static_cast<int16_t>(static_cast<uint16_t>(v));
    out = neg ? -double(s) : double(s);
    return true;
  }
  const QChar sep = QLatin1Char(vcl::DecimalSeparator());
  std::string ascii;
  ascii.reserve(e - b);
  bool digits = false, point = false, exp = false;
  for (int i = b; i < e; ++i) {
    QChar c = text[i];
    if (c.isDigit() && c.unicode() < 128) {
      ascii += char(c.unicode());
      digits = true;
    } else if ((c == QLatin1Char('.') || c == sep) && !point && !exp) {
      // from_chars knows only the point, whatever the locale, so the local separator is turned
      // into one. A second separator of either kind makes the text invalid.
      ascii += '.';
      point = true;
    } else if ((c == QLatin1Char('e') || c == QLatin1Char('E') || c == QLatin1Char('d') || c == QLatin1Char('D')) && digits && !exp) {
      // D is taken as an exponent sign like E: "1d3" is 1000.
      ascii += 'e';
      exp = true;
      if (i + 1 < e && (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'))) {
        ascii += char(text[i + 1].unicode());
        ++i;
      }
      // Refuses an exponent without digits, such as "1e" or "1e+".
      if (i + 1 >= e) return false;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  double v = 0;
  auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // A number too large for a double, such as "1e999", is reported as an error by from_chars, so
  // the text counts as no number.
  if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) return false;
  out = neg ? -v : v;
  return true;
}

double Variant::toDouble() const {
  switch (t_) {
  case VarType::Empty: return 0.0;
  case VarType::Boolean: case VarType::Byte: case VarType::Integer: case VarType::Long:
    return static_cast<double>(i_);
  case VarType::Currency: return static_cast<double>(i_) / 10000.0;
  case VarType::Single: case VarType::Double: case VarType::Date: return d_;
  case VarType::String: {
    double v;
    // Only a text that holds a number (IsNumeric): "True" or "12:30" is no number.
    if (ParseNumber(s_, v)) return v;
    ThrowError(13);
  }
  case VarType::Null: ThrowError(94);
  case VarType::Ref: return ref_->toDouble();
  default: ThrowError(13);
  }
}

int32_t Variant::toLong() const {
  if (t_ == VarType::Integer || t_ == VarType::Long || t_ == VarType::Byte || t_ == VarType::Boolean)
    return static_cast<int32_t>(i_);
  // Rounds before the range is tested: 2147483647.4 still fits, while 2147483647.5 becomes
  // 2147483648 and raises error 6.
  double r = RoundHalfEven(toDouble());
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) ThrowError(6);
  return static_cast<int32_t>(r);
}

int16_t Variant::toInteger() const {
  int32_t v = toLong();
  if (v < -32768 || v > 32767) ThrowError(6);
  return static_cast<int16_t>(v);
}

// Currency is tested by its count, so even 0.0001 (count 1) is true. Text is first compared with
// True and False in any case, then read as a number; other text raises error 13.
bool Variant::toBool() const {
  switch (t_) {
  case VarType::Empty: return false;
  case VarType::Boolean: case VarType::Byte: case VarType::Integer: case VarType::Long: case VarType::Currency:
    return i_ != 0;
  case VarType::Single: case VarType::Double: case VarType::Date: return d_ != 0.0;
  case VarType::String: {
    if (s_.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (s_.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    double v;
    if (ParseNumber(s_, v)) return v != 0.0;
    ThrowError(13);
  }
  case VarType::Null: ThrowError(94);
  case VarType::Ref: return ref_->toBool();
  default: ThrowError(13);
  }
}

double Variant::toDate() const {
  // Text goes to ParseDate alone: the number 45000 is a date, the text "45000" raises error 13.
  if (t_ == VarType::String) {
    double d;
    if (ParseDate(s_, d)) return d;
    ThrowError(13);
  }
  double v = toDouble();
  // The upper limit is one past the last day SerialDate accepts, so that any time on that day
  // still passes.
  if (v < -657434.0 || v >= 2958466.0) ThrowError(6);
  return v;
}

// Writes v with at most the given number of significant digits. to_chars does the rounding; its
// digits are then laid out anew: 1234.5 gives the digits 12345 and exponent 3, so the point goes
// after the fourth digit.
QString FormatDouble(double v, int digits) {
  if (v == 0.0) return QStringLiteral("0");
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("1.#INF") : QStringLiteral("-1.#INF");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  std::string s(buf, res.ptr);
  // s = [-]d.ddddde[+-]xx
  bool neg = s[0] == '-';
  if (neg) s.erase(0, 1);
  size_t epos = s.find('e');
  // This is the exponent after rounding: 9.9999999 at 7 digits has become 1.000000e+01 and comes
  // out as 10.
  int exp = std::stoi(s.substr(epos + 1));
  std::string mant;
  for (size_t i = 0; i < epos; ++i)
    if (s[i] != '.') mant += s[i];
  while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
  const char sep = vcl::DecimalSeparator();
  std::string out;
  // At 15 digits 1e14 is written out in full and 1e15 becomes 1E+15; on the small side 0.0001 is
  // still written out and 0.00001 becomes 1E-05.
  if (exp < -4 || exp >= digits) {
    out = mant.substr(0, 1);
    if (mant.size() > 1) {
      out += sep;
      out += mant.substr(1);
    }
    out += exp < 0 ? "E-" : "E+";
    std::string e = std::to_string(std::abs(exp));
    if (e.size() < 2) e = "0" + e;
    out += e;
  } else if (exp < 0) {
    out = "0";
    out += sep;
    out += std::string(static_cast<size_t>(-exp - 1), '0');
    out += mant;
  } else {
    if (mant.size() <= static_cast<size_t>(exp) + 1) {
      out = mant + std::string(static_cast<size_t>(exp) + 1 - mant.size(), '0');
    } else {
      out = mant.substr(0, static_cast<size_t>(exp) + 1);
      out += sep;
      out += mant.substr(static_cast<size_t>(exp) + 1);
    }
  }
  if (neg) out.insert(out.begin(), '-');
  return QString::fromLatin1(out);
}

QString Variant::toString() const {
  switch (t_) {
  case VarType::Empty: return QString();
  case VarType::Boolean: return i_ ? QStringLiteral("True") : QStringLiteral("False");
  case VarType::Byte: case VarType::Integer: case VarType::Long: return QString::number(i_);
  // The magnitude is taken in unsigned arithmetic because the lowest count cannot be negated as
  // int64_t. The sign is added apart, or -0.5, whose whole part is 0, would lose it.
  case VarType::Currency: {
    // Every digit of the count: the whole part and up to four decimals, no trailing zeros.
    const uint64_t magnitude = i_ < 0 ? 0 - static_cast<uint64_t>(i_) : static_cast<uint64_t>(i_);
    std::string out = (i_ < 0 ? "-" : "") + std::to_string(magnitude / 10000);
    // Adding 10000 keeps the leading zeros: a remainder of 50 becomes "10050", then "0050", and
    // "005" once the trailing zero is gone.
    std::string decimals = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    if (!decimals.empty()) out += vcl::DecimalSeparator() + decimals;
    return QString::fromLatin1(out);
  }
  case VarType::Single: return FormatDouble(d_, 7);
  case VarType::Double: return FormatDouble(d_);
  case VarType::Date: return FormatDate(d_);
  case VarType::String: return s_;
  case VarType::Null: ThrowError(94);
  case VarType::Ref: return ref_->toString();
  default: ThrowError(13);
  }
}

// Names Null and objects where toString raises an error; arrays still raise error 13.
QString Variant::toDisplayString() const {
  switch (t_) {
  case VarType::Null: return QStringLiteral("Null");
  case VarType::Object: return o_ ? o_->TypeName() : QStringLiteral("Nothing");
  case VarType::Ref: return ref_->toDisplayString();
  default: return toString();
  }
}

QString Variant::typeName() const {
  switch (t_) {
  case VarType::Empty: return QStringLiteral("Empty");
  case VarType::Null: return QStringLiteral("Null");
  case VarType::Boolean: return QStringLiteral("Boolean");
  case VarType::Byte: return QStringLiteral("Byte");
  case VarType::Integer: return QStringLiteral("Integer");
  case VarType::Long: return QStringLiteral("Long");
  case VarType::Single: return QStringLiteral("Single");
  case VarType::Double: return QStringLiteral("Double");
  case VarType::Currency: return QStringLiteral("Currency");
  case VarType::Date: return QStringLiteral("Date");
  case VarType::String: return QStringLiteral("String");
  case VarType::Object: return o_ ? o_->TypeName() : QStringLiteral("Nothing");
  case VarType::Array: return QStringLiteral("Variant()");
  case VarType::ByteArray: return QStringLiteral("Byte()");
  case VarType::Ref: return ref_->typeName();
  default: return QStringLiteral("Unknown");
  }
}

// ---------------------------------------------------------------------------------------------
// Dates: days since 30 December 1899 (day 0); the time is the fraction of the day.

double SerialDate(int year, int month, int day) {
  // Two-digit years: 29 becomes 2029, 30 becomes 1930.
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  const int64_t days = vcl::DateSerial(year, month, day);
  if (days < -657434 || days > 2958465) ThrowError(5);
  return static_cast<double>(days);
}

void SplitDate(double d, int &year, int &month, int &day) {
  // Fractions of a second are rounded so that 23:59:59.9999 stays on its day only below half.
  double days = std::trunc(d);
  double frac = std::fabs(d - days);
  // SplitTime wraps the same rounding to 00:00:00, so the day has to move on here: 1.999999 is day
  // 2 at midnight in both.
  if (std::round(frac * 86400.0) >= 86400.0) days += d < 0 ? -1 : 1;
  long long y = 0;
  vcl::SerialToDate(static_cast<long long>(days), y, month, day);
  year = static_cast<int>(y);
}

void SplitTime(double d, int &hour, int &minute, int &second) {
  double frac = std::fabs(d - std::trunc(d));
  int64_t secs = static_cast<int64_t>(std::round(frac * 86400.0)) % 86400;
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs / 60 % 60);
  second = static_cast<int>(secs % 60);
}

// Day 0 stands for no date: 0.5 gives "12:00:00", 2 gives "01/01/1900", 2.5 gives both parts, and
// 0 gives "00:00:00".
QString FormatDate(double d) {
  int y, m, dd, h, n, s;
  SplitDate(d, y, m, dd);
  SplitTime(d, h, n, s);
  const bool hasTime = h || n || s;
  const bool hasDate = std::trunc(d) != 0.0 || !hasTime;
  QString out;
  if (hasDate && !(std::trunc(d) == 0.0 && hasTime))
    out = QStringLiteral("%1/%2/%3").arg(dd, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(y, 4, 10, QLatin1Char('0'));
  if (std::trunc(d) == 0.0 && !hasTime) return QStringLiteral("00:00:00");
  if (hasTime) {
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
  }
  return out;
}

// Reads up to three numbers separated by one of seps; returns how many were read.
static int ReadParts(const QString &s, int &pos, int parts[3], const QString &seps) {
  // A part takes at most five digits, which keeps v far from overflow; a sixth stays unread for
  // the caller to refuse. The separator after a third part is left unread as well.
  int count = 0;
  while (count < 3) {
    int start = pos;
    int v = 0;
    while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128 && pos - start < 5) v = v * 10 + (s[pos++].unicode() - '0');
    if (pos == start) break;
    parts[count++] = v;
    if (pos < s.size() && seps.contains(s[pos]) && count < 3) {
      ++pos;
      continue;
    }
    break;
  }
  return count;
}

// Tries a date first, then a time in what is left. Text that does not start with a full date is
// read from its beginning as a time alone. out is written only on success.
bool ParseDate(const QString &text, double &out) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return false;
  int pos = 0;
  int p[3] = {0, 0, 0};
  double date = 0, time = 0;
  bool any = false;
  int save = pos;
  int n = ReadParts(s, pos, p, QStringLiteral("/.-"));
  if (n == 3 && pos <= s.size() && (pos == s.size() || s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('T'))) {
    int y, m, d;
    // A first number above 31 can only be a year: "2024-03-05" is read year first, "05/03/2024"
    // day first.
    if (p[0] > 31) { y = p[0]; m = p[1]; d = p[2]; }
    else { d = p[0]; m = p[1]; y = p[2]; }
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    try {
      date = SerialDate(y, m, d);
    } catch (const ScriptError &) {
      return false;
    }
    int yy, mm, dd;
    SplitDate(date, yy, mm, dd);
    // A day the month does not have, such as 31/4, shows here because the serial number splits
    // back into another day.
    if (dd != d) return false;
    any = true;
    while (pos < s.size() && (s[pos] == QLatin1Char(' ') || s[pos] == QLatin1Char('T'))) ++pos;
  } else {
    pos = save;
  }
  if (pos < s.size()) {
    int t[3] = {0, 0, 0};
    int k = ReadParts(s, pos, t, QStringLiteral(":"));
    // A single number is an hour only when something follows it: "10 PM" goes on, "10" is refused.
    if (k < 2 && !(k == 1 && pos < s.size())) return false;
    if (k < 1) return false;
    QString rest = s.mid(pos).trimmed().toUpper();
    int h = t[0];
    if (rest == QLatin1String("PM")) { if (h < 12) h += 12; }
    else if (rest == QLatin1String("AM")) { if (h == 12) h = 0; }
    else if (!rest.isEmpty()) return false;
    if (k < 2 && rest.isEmpty()) return false;
    if (h > 23 || t[1] > 59 || t[2] > 59) return false;
    time = (h * 3600 + t[1] * 60 + t[2]) / 86400.0;
    any = true;
  }
  if (!any) return false;
  // Before day 0 the time is taken away from the day, as SplitTime reads the fraction without its
  // sign: day -1 at 06:00 is -1.25.
  out = date >= 0 ? date + time : date - time;
  return true;
}

} // namespace oxscript
