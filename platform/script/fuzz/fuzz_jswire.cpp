// libFuzzer harness: the host's reading of what its JScript worker process sends (JsWire.h).
// The input is split into frames as the host splits a stream; each payload is read as a value,
// as member lists, texts and numbers, with objects named by handles. Whatever the bytes, the
// reader stays inside the payload, refuses arrays beyond the engines' limits before allocating
// them, and gives up (ok = false) on anything malformed.

#include "JsWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace oxscript;
using namespace oxscript::jswire;

// Objects by handle: handles 1..3 name an object, others are malformed.
class Objects final : public ObjectCodec {
public:
  void Write(Writer &w, const std::shared_ptr<IDispatchTarget> &) override { w.U32(0); }
  std::shared_ptr<IDispatchTarget> Read(Reader &r) override {
    const uint32_t handle = r.U32();
    if (handle > 3) r.ok = false;
    return nullptr;
  }
};

void ReadPayload(const std::string &payload) {
  Objects objects;
  Reader values(payload, &objects);
  while (values.ok && !values.AtEnd()) values.Value();
  Reader mixed(payload, &objects);
  mixed.U32();
  mixed.Text();
  mixed.Members();
  mixed.I32();
  mixed.Value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A stream of frames through a socket pair, read as the host reads its worker.
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  // No frame is longer than the input: room is made for no more.
  FrameReader reader(sv[0], size);
  size_t sent = 0;
  Frame frame;
  while (sent < size) {
    const ssize_t n = ::send(sv[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
    if (!reader.Pump()) break;
    while (reader.Next(frame)) ReadPayload(frame.payload);
  }
  ::close(sv[1]);
  reader.Pump();
  while (reader.Next(frame)) ReadPayload(frame.payload);
  ::close(sv[0]);
  // The bytes as one payload too.
  ReadPayload(std::string(reinterpret_cast<const char *>(data), size));
  return 0;
}
