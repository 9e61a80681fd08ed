#pragma once
// What a test of the web update needs from the outside: the maker's Ed25519 key pair (made
// here) to sign descriptors, and a loopback HTTP server that hands out the descriptor and the
// files. Header-only; the test links OpenSSL's crypto library and Qt Network.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace oxtest {

// An Ed25519 key pair: the public key as PEM, and signing.
struct KeyPair {
  KeyPair() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
  std::string PublicPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
  }
  std::string Sign(const std::string &message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
    size_t length = 64;
    std::string sig(64, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &length,
                   reinterpret_cast<const unsigned char *>(message.data()), message.size());
    return sig;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};

// A descriptor's body with its signature line.
inline std::string Signed(const KeyPair &k, const std::string &body) {
  return body + "signature=" + QByteArray::fromStdString(k.Sign(body)).toBase64().toStdString() + "\n";
}

// A minimal HTTP/1.0 server: GET of a known path answers 200 with its bytes; a path listed in
// `drop` gets its headers and half of its bytes, then the connection closes.
class UpdateServer : public QTcpServer {
public:
  UpdateServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          request += s->readAll();
          if (!request.contains("\r\n\r\n")) return;
          const QByteArray path = request.split(' ').value(1);
          request.clear();
          const auto it = files.find(path.toStdString());
          if (it == files.end()) {
            s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
          } else {
            const std::string &body = it->second;
            s->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(qsizetype(body.size())) + "\r\n\r\n");
            s->write(body.data(), drop.count(it->first) ? qsizetype(body.size() / 2) : qsizetype(body.size()));
          }
          s->flush();
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost);
  }
  QString Url(const std::string &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromStdString(path));
  }
  std::map<std::string, std::string> files;
  std::set<std::string> drop;
  QByteArray request;
};

} // namespace oxtest
