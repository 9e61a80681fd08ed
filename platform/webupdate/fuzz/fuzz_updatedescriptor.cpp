// libFuzzer harness: the input is the body of an update descriptor. It is read twice: as it stands
// (unsigned, it must be refused) and signed here with a key made for the run, so that the reading
// after the signature check is reached. An accepted descriptor holds only safe relative paths,
// sizes within the limit and 64-digit digests, none into the update's own names; a refused one leaves the output untouched.
#include "UpdateDescriptor.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Key {
  Key() {
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(n));
    BIO_free(bio);
  }
  std::string Sign(const std::string &message) const {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    std::string sig(64, '\0');
    size_t length = 64;
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &length,
                   reinterpret_cast<const unsigned char *>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }
  EVP_PKEY *key = nullptr;
  std::string pem;
};

void Check(const std::string &bytes, const Key &k) {
  oxupdate::UpdateDescriptor d;
  d.Version = "untouched";
  std::string error;
  if (!oxupdate::ReadSignedDescriptor(bytes, k.pem, d, error)) {
    if (d.Version != "untouched" || error.empty()) __builtin_trap();
    return;
  }
  if (d.Files.empty() || d.Files.size() > static_cast<size_t>(oxupdate::kMaxFiles)) __builtin_trap();
  for (const auto &f : d.Files)
    if (!oxupdate::IsSafeRelativePath(f.Path) || oxupdate::IsUpdateOwnPath(f.Path) || f.Size > oxupdate::kMaxFileSize ||
        f.Sha256.size() != 64)
      __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  static const Key key;
  const std::string body(reinterpret_cast<const char *>(data), size);
  Check(body, key);
  const std::string line = body.empty() || body.back() == '\n' ? body : body + "\n";
  Check(line + "signature=" + QByteArray::fromStdString(key.Sign(line)).toBase64().toStdString() + "\n", key);
  return 0;
}
