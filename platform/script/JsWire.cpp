#include "JsWire.h"

#include <cerrno>
#include <chrono>

#include <linux/futex.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace oxscript::jswire {

namespace {

// Arrays inside arrays deeper than this are refused (the engines make none so deep).
constexpr int kMaxDepth = 64;
constexpr size_t kMaxRank = 60;
// How long a waiting side keeps looking before it sleeps in poll().
constexpr auto kSpin = std::chrono::microseconds(50);

} // namespace

void Writer::Text(const QString &s) {
  U32(static_cast<uint32_t>(s.size()));
  Raw(s.constData(), static_cast<size_t>(s.size()) * sizeof(QChar));
}

void Writer::Members(const std::vector<MemberInfo> &members) {
  U32(static_cast<uint32_t>(members.size()));
  for (const MemberInfo &m : members) {
    Text(std::string_view(m.name));
    I32(m.id);
    I32(m.getArgs);
  }
}

void Writer::Value(const Variant &in) {
  const Variant &v = in.deref();
  if (const VbByteArray *b = v.byteArray()) {
    // Bytes go as an array of Byte values.
    U8(static_cast<uint8_t>(static_cast<int>(VarType::Array) & 0xFF));
    U8(static_cast<uint8_t>(b->ubound.size()));
    for (int ub : b->ubound) I32(ub);
    U8(0);
    const size_t n = VbArray::ElementCount(b->ubound);
    for (size_t i = 0; i < n; ++i) Value(b->at(i));
    return;
  }
  U8(static_cast<uint8_t>(static_cast<int>(v.type()) & 0xFF));
  switch (v.type()) {
  case VarType::Empty:
  case VarType::Null: return;
  case VarType::Boolean:
  case VarType::Byte:
  case VarType::Integer:
  case VarType::Long:
  case VarType::Error: I32(static_cast<int32_t>(v.rawInt())); return;
  case VarType::Single:
  case VarType::Double:
  case VarType::Date: F64(v.rawDouble()); return;
  case VarType::Currency: I64(v.rawInt()); return;
  case VarType::String: Text(v.rawString()); return;
  case VarType::Object:
    if (objects_) objects_->Write(*this, v.object());
    else U32(0);
    return;
  case VarType::Array: {
    const VbArray &a = *v.array();
    U8(static_cast<uint8_t>(a.ubound.size()));
    for (int ub : a.ubound) I32(ub);
    U8(a.fixed ? 1 : 0);
    for (const Variant &e : a.data) Value(e);
    return;
  }
  case VarType::Ref: return; // deref() above leaves none
  case VarType::ByteArray: return; // above
  }
}

QString Reader::Text() {
  const uint32_t n = U32();
  if (!ok || static_cast<size_t>(end_ - p_) / sizeof(QChar) < n) {
    ok = false;
    p_ = end_;
    return QString();
  }
  QString s(reinterpret_cast<const QChar *>(p_), static_cast<qsizetype>(n));
  p_ += static_cast<size_t>(n) * sizeof(QChar);
  return s;
}

std::vector<MemberInfo> Reader::Members() {
  std::vector<MemberInfo> out;
  const uint32_t n = U32();
  // Each member takes at least 12 bytes: a count beyond what is left is malformed.
  if (!ok || n > static_cast<size_t>(end_ - p_) / 12) {
    ok = false;
    return out;
  }
  out.reserve(n);
  for (uint32_t i = 0; i < n && ok; ++i) {
    MemberInfo m;
    m.name = Text().toStdString();
    m.id = I32();
    m.getArgs = I32();
    out.push_back(std::move(m));
  }
  return out;
}

Variant Reader::Value(int depth) {
  const uint8_t type = U8();
  if (!ok) return Variant();
  switch (static_cast<VarType>(type)) {
  case VarType::Empty: return Variant();
  case VarType::Null: return Variant::Null();
  case VarType::Boolean: return Variant(I32() != 0);
  case VarType::Byte: return Variant::Byte(I32() & 0xFF);
  case VarType::Integer: return Variant::Integer(static_cast<int16_t>(I32()));
  case VarType::Long:
  case VarType::Error: return Variant::Long(I32());
  case VarType::Single: return Variant::Single(F64());
  case VarType::Double: return Variant(F64());
  case VarType::Date: return Variant::Date(F64());
  case VarType::Currency: return Variant::CurrencyScaled(I64());
  case VarType::String: return Variant(Text());
  case VarType::Object:
    if (objects_) return Variant(objects_->Read(*this));
    U32();
    return Variant::Nothing();
  default: break;
  }
  if (type != (static_cast<int>(VarType::Array) & 0xFF) || depth >= kMaxDepth) {
    ok = false;
    return Variant();
  }
  const size_t rank = U8();
  if (rank > kMaxRank) {
    ok = false;
    return Variant();
  }
  auto a = std::make_shared<VbArray>();
  size_t count = rank ? 1 : 0;
  for (size_t k = 0; k < rank && ok; ++k) {
    const int ub = I32();
    if (ub < -1) ok = false;
    a->ubound.push_back(ub);
    count *= static_cast<size_t>(static_cast<int64_t>(ub) + 1);
    if (count > kMaxArrayElements) ok = false;
  }
  a->fixed = U8() != 0;
  // Every element takes at least one byte: a count beyond what is left is malformed.
  if (!ok || count > static_cast<size_t>(end_ - p_)) {
    ok = false;
    return Variant();
  }
  a->data.resize(count);
  for (size_t i = 0; i < count && ok; ++i) a->data[i] = Value(depth + 1);
  return ok ? Variant(a) : Variant();
}

bool SendFrame(int fd, Kind kind, const std::string &payload) {
  if (payload.size() > kMaxFrame) return false;
  char head[5];
  const uint32_t n = static_cast<uint32_t>(payload.size());
  std::memcpy(head, &n, 4);
  head[4] = static_cast<char>(kind);
  auto all = [fd](const char *p, size_t left) {
    while (left > 0) {
      const ssize_t sent = ::send(fd, p, left, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
          pollfd w{fd, POLLOUT, 0};
          ::poll(&w, 1, 100);
          continue;
        }
        return false;
      }
      p += sent;
      left -= static_cast<size_t>(sent);
    }
    return true;
  };
  return all(head, sizeof head) && all(payload.data(), payload.size());
}

bool FrameReader::Announced(uint32_t &n) const {
  if (buffer_.size() - at_ < 4) return false;
  std::memcpy(&n, buffer_.data() + at_, 4);
  return true;
}

bool FrameReader::Pump() {
  char chunk[65536];
  for (;;) {
    // The length is looked at as soon as it is there: a frame beyond the limit is refused
    // before its bytes pile up here.
    uint32_t n = 0;
    if (Announced(n)) {
      if (n > kMaxFrame || n > limit_) {
        tooLarge_ = true;
        return false;
      }
      // Room for the whole frame at once, so that its bytes are held once.
      if (buffer_.capacity() < at_ + 5 + n) buffer_.reserve(at_ + 5 + n);
    }
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      buffer_.append(chunk, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return false;
  }
}

bool FrameReader::Next(Frame &frame) {
  uint32_t n = 0;
  if (!Announced(n) || buffer_.size() - at_ < 5 || buffer_.size() - at_ - 5 < n) return false;
  frame.kind = static_cast<Kind>(buffer_[at_ + 4]);
  if (at_ == 0 && buffer_.size() == 5 + static_cast<size_t>(n)) {
    // The frame is all there is: its bytes move to the payload instead of being copied.
    buffer_.erase(0, 5);
    frame.payload = std::move(buffer_);
    buffer_ = std::string();
    return true;
  }
  frame.payload.assign(buffer_, at_ + 5, n);
  at_ += 5 + static_cast<size_t>(n);
  // The consumed part goes once it outweighs what is left.
  if (at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  } else if (at_ > buffer_.size() / 2) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  return true;
}

Received FrameReader::Wait(Frame &frame, int timeoutMs, size_t maxPayload) {
  limit_ = maxPayload;
  const auto start = std::chrono::steady_clock::now();
  const auto spinUntil = start + kSpin;
  for (;;) {
    if (Next(frame)) return Received::Frame;
    if (!Pump()) {
      if (tooLarge_) return Received::TooLarge;
      return Next(frame) ? Received::Frame : Received::Gone;
    }
    if (Next(frame)) return Received::Frame;
    const auto now = std::chrono::steady_clock::now();
    if (now < spinUntil) continue;
    int left = -1;
    if (timeoutMs >= 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
      if (spent >= timeoutMs) return Received::Nothing;
      left = static_cast<int>(timeoutMs - spent);
    }
    pollfd r{fd_, POLLIN, 0};
    if (::poll(&r, 1, left) < 0 && errno != EINTR) return Received::Gone;
  }
}

namespace {

// The futex calls on a word of the shared page (not private: two processes share it).
void FutexWake(std::atomic<uint32_t> &word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}
void FutexWait(std::atomic<uint32_t> &word, uint32_t expected, int timeoutMs) {
  timespec ts{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT, expected, timeoutMs < 0 ? nullptr : &ts, nullptr, 0);
}

// Whether the socket says the other side has gone (end of stream or an error).
bool SocketGone(int fd) {
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace

bool Channel::Send(Kind kind, const std::string &payload) {
  // The previous frame this way was taken before its answer came, so the mailbox is empty.
  const bool small = payload.size() <= kMailboxBytes;
  out_.kind = static_cast<uint32_t>(kind);
  out_.length = small ? static_cast<uint32_t>(payload.size()) : kOnSocket;
  if (small) std::memcpy(out_.data, payload.data(), payload.size());
  // Announced first: the receiver reads the socket while a large frame is written into it.
  out_.full.store(1, std::memory_order_seq_cst);
  if (out_.waiting.load(std::memory_order_seq_cst)) FutexWake(out_.full);
  return small || SendFrame(socket_, kind, payload);
}

Received Channel::Receive(Frame &frame, int timeoutMs, size_t maxPayload) {
  const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
  while (in_.full.load(std::memory_order_acquire) == 0) {
    if (std::chrono::steady_clock::now() < spinUntil) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      continue;
    }
    in_.waiting.store(1, std::memory_order_seq_cst);
    if (in_.full.load(std::memory_order_seq_cst) == 0) FutexWait(in_.full, 0, timeoutMs);
    in_.waiting.store(0, std::memory_order_seq_cst);
    if (in_.full.load(std::memory_order_acquire) != 0) break;
    return SocketGone(socket_) ? Received::Gone : Received::Nothing;
  }
  const Kind kind = static_cast<Kind>(in_.kind);
  const uint32_t length = in_.length;
  if (length == kOnSocket) {
    // The mailbox stays full until the whole frame is in: a wait that ends before goes on
    // with it next time.
    Frame big;
    const Received got = reader_.Wait(big, timeoutMs, maxPayload);
    if (got != Received::Frame) return got;
    if (big.kind != kind) return Received::Gone;
    frame.kind = kind;
    frame.payload = std::move(big.payload);
  } else if (length <= kMailboxBytes) {
    if (length > maxPayload) return Received::TooLarge;
    frame.kind = kind;
    frame.payload.assign(in_.data, length);
  } else {
    return Received::Gone; // broken wire
  }
  in_.full.store(0, std::memory_order_release);
  return Received::Frame;
}

} // namespace oxscript::jswire
