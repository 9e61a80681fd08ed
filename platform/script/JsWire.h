#pragma once
// The wire between the script host and its JScript worker process (jsworker/): frames of a kind
// and a payload, one at a time each way (a request, then its answer; a member call of the
// script, then its result). A frame of up to kMailboxBytes travels through a page of memory the
// two processes share (a mailbox each way: the receiver looks at it for a few microseconds before
// it sleeps on a futex), so that a script calling its host member by member pays about what a
// call within one process costs; a larger one travels over a stream socket, as a 32-bit length,
// the kind byte and the payload, announced in the mailbox. Both ends are programs of this system
// on one machine, so numbers travel in the machine's own byte order.
//
// Payload items: U8, I32, U32, F64, I64; a text as its length in UTF-16 units and the units; a
// value (Variant) as its VarType and its content: nothing for Empty and Null, I32 for Boolean,
// Byte, Integer and Long, F64 for Single, Double and Date, I64 for Currency (scaled), a text for
// String; an array as its rank, its upper bounds, whether it is fixed and its elements; an
// object as a handle (0 for Nothing) followed by what the receiving side's ObjectCodec reads.
//
// A reader never reads past its payload: a malformed or truncated payload sets Reader::ok to
// false and yields empty values; arrays beyond the engines' own limits are refused the same way.

#include "DispatchTarget.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oxscript::jswire {

enum class Kind : uint8_t {
  // host -> worker
  AddObject = 1, // U32 handle, text name, U8 global members, members (ObjectCodec format)
  ClearCode = 2,
  AddCode = 3,    // text code
  Run = 4,        // text name, U32 count, values
  Eval = 5,       // text expression
  HostReturn = 6, // value
  HostError = 7,  // I32 number, text description, text source
  // worker -> host
  HostCall = 20, // U32 handle, I32 member id, I32 InvokeKind, U32 count, values
  // The answers of a request, each followed by U8 1 when the request read the clock or
  // Math.random() (the host cannot run it again with the same outcome), else 0.
  Done = 21,     // value
  Failed = 22,   // I32 number, text description, text source, I32 line, I32 column, text line text
};

// The largest frame either side accepts (a payload beyond it ends the connection).
constexpr uint32_t kMaxFrame = 1u << 30;

class Writer;
class Reader;

// How objects cross: the sending side turns an object into a handle (and may write more after
// it), the receiving side turns the handle (and what follows) back into an object.
class ObjectCodec {
public:
  virtual ~ObjectCodec() = default;
  virtual void Write(Writer &w, const std::shared_ptr<IDispatchTarget> &object) = 0;
  virtual std::shared_ptr<IDispatchTarget> Read(Reader &r) = 0;
};

class Writer {
public:
  explicit Writer(ObjectCodec *objects = nullptr) : objects_(objects) {}
  void U8(uint8_t v) { Raw(&v, sizeof v); }
  void I32(int32_t v) { Raw(&v, sizeof v); }
  void U32(uint32_t v) { Raw(&v, sizeof v); }
  void F64(double v) { Raw(&v, sizeof v); }
  void I64(int64_t v) { Raw(&v, sizeof v); }
  void Text(const QString &s);
  void Text(std::string_view utf8) { Text(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))); }
  void Value(const Variant &v);
  void Members(const std::vector<MemberInfo> &members);
  const std::string &Bytes() const { return bytes_; }

private:
  void Raw(const void *p, size_t n) { bytes_.append(static_cast<const char *>(p), n); }
  std::string bytes_;
  ObjectCodec *objects_;
};

class Reader {
public:
  Reader(std::string_view bytes, ObjectCodec *objects = nullptr) : p_(bytes.data()), end_(bytes.data() + bytes.size()), objects_(objects) {}
  uint8_t U8() { return Get<uint8_t>(); }
  int32_t I32() { return Get<int32_t>(); }
  uint32_t U32() { return Get<uint32_t>(); }
  double F64() { return Get<double>(); }
  int64_t I64() { return Get<int64_t>(); }
  QString Text();
  Variant Value() { return Value(0); }
  std::vector<MemberInfo> Members();
  // False once anything was malformed or missing.
  bool ok = true;
  bool AtEnd() const { return p_ == end_; }

private:
  template <class T>
  T Get() {
    T v{};
    if (static_cast<size_t>(end_ - p_) < sizeof v) {
      ok = false;
      p_ = end_;
      return v;
    }
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    return v;
  }
  Variant Value(int depth);
  const char *p_, *end_;
  ObjectCodec *objects_;
};

// Writes one frame (all of it); false when the other side has gone.
bool SendFrame(int fd, Kind kind, const std::string &payload);

// A frame received.
struct Frame {
  Kind kind{};
  std::string payload;
};

// What a wait for a frame came to.
enum class Received {
  Frame,    // a whole frame
  Nothing,  // none (or not all of one) within the time: a later wait goes on with it
  Gone,     // the other side has gone or broke the wire
  TooLarge  // a frame beyond the size the receiver takes was announced (nothing of it is kept)
};

// Reads frames from a socket as they arrive.
class FrameReader {
public:
  // limit: the largest payload taken (a Wait sets its own).
  explicit FrameReader(int fd, size_t limit = kMaxFrame) : fd_(fd), limit_(limit) {}
  // Takes what the socket holds without waiting; false when the other side has gone or
  // announced a frame beyond the limit (TooLarge() tells which). Room for an announced frame
  // is made at once.
  bool Pump();
  // A complete frame received, if any. A frame that is all the reader holds is handed over
  // without a copy.
  bool Next(Frame &frame);
  // Waits up to timeoutMs (-1: for ever) for a complete frame whose payload is at most
  // maxPayload bytes, spinning for a short while before it sleeps (both ends answer each other
  // quickly while a script calls its host). What arrived of a frame stays for the next wait.
  Received Wait(Frame &frame, int timeoutMs, size_t maxPayload = kMaxFrame);
  bool TooLarge() const { return tooLarge_; }

private:
  // The announced payload length of the frame under way, or false when its head has not come.
  bool Announced(uint32_t &n) const;
  int fd_;
  std::string buffer_;
  size_t at_ = 0;
  size_t limit_;
  bool tooLarge_ = false;
};

// The shared page: the host's mailbox (frames the worker sends) and the worker's.
constexpr size_t kMailboxBytes = 60 * 1024;
struct Mailbox {
  std::atomic<uint32_t> full{0};    // 1 while a frame waits (the futex word)
  std::atomic<uint32_t> waiting{0}; // 1 while the receiver sleeps on it
  uint32_t kind = 0;
  uint32_t length = 0; // bytes in data, or kOnSocket: the frame follows on the socket
  char data[kMailboxBytes];
};
constexpr uint32_t kOnSocket = 0xFFFFFFFFu;
struct SharedPage {
  Mailbox toHost, toWorker;
  // Set by the worker as it dies because memory it asked for could not be had (see
  // jsworker/AllocationFailure.h), cleared by it as it takes each request.
  std::atomic<uint32_t> allocationFailed{0};
};

// One end of the connection: the socket and the shared page (mapped by the caller).
class Channel {
public:
  // host: this end is the host (it receives in toHost and sends to toWorker).
  Channel(int socket, SharedPage *page, bool host)
      : socket_(socket), reader_(socket), in_(host ? page->toHost : page->toWorker), out_(host ? page->toWorker : page->toHost) {}
  // Sends a frame; false when the other side has gone.
  bool Send(Kind kind, const std::string &payload);
  // Waits up to about timeoutMs (-1: for ever) for the next frame, whose payload may have at
  // most maxPayload bytes. A large frame that is still arriving when the time is up is taken
  // further by the next call, so a caller can wait in bounded slices and look at its limits
  // between them.
  Received Receive(Frame &frame, int timeoutMs, size_t maxPayload = kMaxFrame);
  int socket() const { return socket_; }

private:
  int socket_;
  FrameReader reader_;
  Mailbox &in_, &out_;
};

} // namespace oxscript::jswire
