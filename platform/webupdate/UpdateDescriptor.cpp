/*
 * Turns the raw bytes of a signed text into an UpdateDescriptor, or refuses them with a Bulgarian
 * message. ReadSignedDescriptor splits off the signature line, has VerifyEd25519 check the bytes
 * before it, and only then parses those bytes line by line. Each line goes through the small
 * syntax checks and the two path rules, and the first one that fails ends the reading.
 * CompareVersions and Sha256Hex stand apart from that path. The functions share no mutable state.
 */
#include "UpdateDescriptor.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>

#include <algorithm>
#include <memory>

namespace oxupdate {

namespace {

constexpr std::string_view kHeader = "OrvexiaUpdate 1";
constexpr std::string_view kSignature = "signature=";

// An empty string passes, so the caller checks the length as well. Upper-case digits are refused
// because the digest is later compared as text with lower-case hex.
bool IsHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsVersion(std::string_view v) {
  if (v.empty() || v.size() > 40 || v.front() == '.' || v.back() == '.') return false;
  for (size_t i = 0; i < v.size(); ++i) {
    // Reading v[i + 1] stays in range: the last character is known not to be a dot.
    if (v[i] == '.' && v[i + 1] == '.') return false;
    if (v[i] != '.' && (v[i] < '0' || v[i] > '9')) return false;
  }
  return true;
}

// Checks the shape, not the calendar: "99/99/2027 10:30:00" passes.
bool IsDate(std::string_view d) {
  // dd/mm/yyyy hh:nn:ss
  if (d.size() != 19) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    const char c = d[i];
    const bool sep = i == 2 || i == 5 ? c == '/' : i == 10 ? c == ' ' : i == 13 || i == 16 ? c == ':' : c >= '0' && c <= '9';
    if (!sep) return false;
  }
  return true;
}

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

} // namespace

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.size() > 255 || path.front() == '/') return false;
  // The bytes are taken as unsigned, so those of UTF-8 letters (0x80 and up) do not count as
  // negative and fall below 0x20.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
  size_t from = 0;
  // With <= a trailing slash still yields a last, empty part: for "a/" from becomes 2, equal to
  // the size, and the path is refused.
  while (from <= path.size()) {
    const size_t to = path.find('/', from);
    const std::string_view part = path.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    if (part.empty() || part == "." || part == "..") return false;
    if (to == std::string_view::npos) break;
    from = to + 1;
  }
  return true;
}

bool IsUpdateOwnPath(std::string_view path) {
  const std::string_view first = path.substr(0, path.find('/'));
  return first == ".backup" || first.substr(0, 10) == ".oxupdate-";
}

int CompareVersions(std::string_view a, std::string_view b) {
  auto parts = [](std::string_view v) {
    std::vector<std::string_view> out;
    size_t from = 0;
    while (from <= v.size()) {
      const size_t to = std::min(v.find('.', from), v.size());
      std::string_view p = v.substr(from, to - from);
      // Leading zeros do not count.
      while (p.size() > 1 && p.front() == '0') p.remove_prefix(1);
      out.push_back(p.empty() ? std::string_view("0") : p);
      from = to + 1;
    }
    return out;
  };
  const auto x = parts(a), y = parts(b);
  for (size_t k = 0; k < std::max(x.size(), y.size()); ++k) {
    const std::string_view p = k < x.size() ? x[k] : std::string_view("0"), q = k < y.size() ? y[k] : std::string_view("0");
    // A longer run of digits is the larger number.
    if (p.size() != q.size()) return p.size() < q.size() ? -1 : 1;
    // At equal length the order of the characters is the order of the numbers.
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (unsigned int k = 0; k < length; ++k) {
    // High half first: the byte 0xA3 becomes "a3".
    out += hex[digest[k] >> 4];
    out += hex[digest[k] & 15];
  }
  return out;
}

bool VerifyEd25519(std::string_view publicKeyPem, std::string_view message, std::string_view signature,
                   std::string &error) {
  // The BIO reads the caller's memory without copying it, and the length is passed because a
  // string_view need not end in a zero.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())),
                                                &BIO_free);
  PKey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  // A readable key of another type is refused too, else its own algorithm would decide what counts
  // as a valid signature.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    error = "Публичният ключ за проверка на обновяванията не може да бъде прочетен.";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 takes no separate digest, hence the null type, and OpenSSL verifies it in one call
  // over the whole message.
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
  if (!ok) error = "Подписът на описанието на обновяването е невалиден.";
  return ok;
}

bool ReadSignedDescriptor(std::string_view bytes, std::string_view publicKeyPem, UpdateDescriptor &out,
                          std::string &error) {
  const std::string bad = "Описанието на обновяването е повредено: ";
  // The signature line: the last line, after everything it signs.
  size_t at = bytes.rfind(std::string("\n") + std::string(kSignature));
  if (at == std::string_view::npos) {
    error = bad + "липсва подпис.";
    return false;
  }
  // Steps past the line feed, which thereby belongs to the signed bytes.
  ++at;
  const std::string_view signedPart = bytes.substr(0, at);
  std::string_view sigLine = bytes.substr(at + kSignature.size());
  while (!sigLine.empty() && (sigLine.back() == '\n' || sigLine.back() == '\r')) sigLine.remove_suffix(1);
  // Once the trailing line ends are stripped, one still inside means that more text follows the
  // signature.
  if (sigLine.find_first_of("\r\n") != std::string_view::npos || sigLine.size() > 200) {
    error = bad + "подписът не е последният ред.";
    return false;
  }
  const QByteArray::FromBase64Result sig =
      QByteArray::fromBase64Encoding(QByteArray(sigLine.data(), static_cast<qsizetype>(sigLine.size())),
                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!sig || sig.decoded.size() != 64) {
    error = bad + "подписът не е 64 байта в base64.";
    return false;
  }
  // Has to stay ahead of the parsing below, which may then rely on text the key holder signed.
  if (!VerifyEd25519(publicKeyPem, signedPart, std::string_view(sig.decoded.constData(), 64), error)) return false;

  // Filled apart from out, so that a refusal halfway leaves the caller's descriptor untouched.
  UpdateDescriptor d;
  size_t from = 0;
  int line = 0;
  while (from < signedPart.size()) {
    // Finds a line feed each time, since signedPart ends with one.
    size_t to = signedPart.find('\n', from);
    std::string_view text = signedPart.substr(from, to - from);
    from = to + 1;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Counts the header and blank lines too, so the number in a message matches the line in the
    // text.
    const std::string where = "ред " + std::to_string(++line) + ".";
    if (line == 1) {
      if (text != kHeader) {
        error = bad + "непознат формат.";
        return false;
      }
      continue;
    }
    if (text.empty()) continue;
    const size_t eq = text.find('=');
    // Without "=" the whole line becomes the key and the value is empty, which none of the
    // branches below accepts.
    const std::string_view key = text.substr(0, eq), value = eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
    if (key == "version" && IsVersion(value)) {
      d.Version = value;
    } else if (key == "date" && IsDate(value)) {
      d.Date = value;
    } else if (key == "file") {
      // A missing tab carries npos on to the later ones. In "a/b\t12\t<digest>" t1 is 3 and t2 is
      // 6, so the size is the 2 characters from 4, and t3 is npos.
      const size_t t1 = value.find('\t'), t2 = t1 == std::string_view::npos ? t1 : value.find('\t', t1 + 1);
      const size_t t3 = t2 == std::string_view::npos ? t2 : value.find('\t', t2 + 1);
      UpdateFile f;
      // The fourth field, when there, is the program mark "x".
      if (t2 == std::string_view::npos || (t3 != std::string_view::npos && value.substr(t3 + 1) != "x")) {
        error = bad + where;
        return false;
      }
      f.Path = value.substr(0, t1);
      const std::string_view size = value.substr(t1 + 1, t2 - t1 - 1);
      f.Sha256 = value.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1);
      f.Executable = t3 != std::string_view::npos;
      // At most 12 digits fit in 64 bits, so std::stoull cannot throw; the real limit,
      // kMaxFileSize, is tested next.
      bool digits = !size.empty() && size.size() <= 12;
      for (char c : size) digits = digits && c >= '0' && c <= '9';
      if (digits) f.Size = std::stoull(std::string(size));
      if (!IsSafeRelativePath(f.Path) || !digits || f.Size > kMaxFileSize || f.Sha256.size() != 64 || !IsHex(f.Sha256) ||
          static_cast<int>(d.Files.size()) >= kMaxFiles) {
        error = bad + where;
        return false;
      }
      // These names are taken inside the staging folder, where old files wait in .backup and the
      // journal lies beside the downloads.
      if (IsUpdateOwnPath(f.Path)) {
        error = bad + "пътят " + f.Path + " е запазен за самото обновяване.";
        return false;
      }
      // Paths are compared byte by byte. A second entry of the same path could not be staged, as
      // the download creates its file with O_EXCL.
      for (const UpdateFile &g : d.Files)
        if (g.Path == f.Path) {
          error = bad + "файлът " + f.Path + " е посочен два пъти.";
          return false;
        }
      d.Files.push_back(std::move(f));
    } else {
      // Unknown keys end here, as do a version or date whose value failed its check.
      error = bad + where;
      return false;
    }
  }
  if (d.Version.empty() || d.Date.empty() || d.Files.empty()) {
    error = bad + "липсват версия, дата или файлове.";
    return false;
  }
  out = std::move(d);
  return true;
}

} // namespace oxupdate
