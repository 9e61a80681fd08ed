#pragma once
// What a test of the web update needs from the outside: the maker's Ed25519 key pair (made
// here) to sign descriptors, and a loopback HTTP server that hands out the descriptor and the
// files. Header-only; the test links OpenSSL's crypto library and Qt Network.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
// `drop` gets its headers and half of its bytes, then the connection closes. Slow servers: a
// path in `silent` is never answered; one in `trickle` gets headers that promise a megabyte and
// then one byte of it every trickleMs, never more; one in `hold` gets its headers and half of its
// bytes, and the rest only when the test calls Release(). requested() hears each request's path.
// Hang guards of a test may end every connection (Quiet), which also ends the trickling.
class UpdateServer : public QTcpServer {
public:
  UpdateServer() {
    connect(&ticks, &QTimer::timeout, this, [this] {
      for (const QPointer<QTcpSocket> &s : trickling)
        if (s) s->write("x", 1);
    });
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          request += s->readAll();
          if (!request.contains("\r\n\r\n")) return;
          const QByteArray path = request.split(' ').value(1);
          request.clear();
          if (requested) requested(path);
          if (quiet || silent.count(path.toStdString())) {
            if (quiet) s->abort();
            return;
          }
          if (trickle.count(path.toStdString())) {
            s->write("HTTP/1.0 200 OK\r\nContent-Length: 1048576\r\n\r\n");
            trickling.emplace_back(s);
            if (!ticks.isActive()) ticks.start(trickleMs);
            return;
          }
          if (hold.count(path.toStdString()) && files.count(path.toStdString())) {
            const std::string &body = files[path.toStdString()];
            s->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(qsizetype(body.size())) + "\r\n\r\n");
            s->write(body.data(), qsizetype(body.size() / 2));
            s->flush();
            held_.push_back({s, body.substr(body.size() / 2)});
            return;
          }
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
  // Sends the rest of every held reply.
  void Release() {
    for (auto &[socket, rest] : held_)
      if (socket) {
        socket->write(rest.data(), qsizetype(rest.size()));
        socket->flush();
        socket->disconnectFromHost();
      }
    held_.clear();
  }
  // Ends every connection now and answers none from now on.
  void Quiet() {
    quiet = true;
    ticks.stop();
    for (QTcpSocket *s : findChildren<QTcpSocket *>()) s->abort();
  }
  std::map<std::string, std::string> files;
  std::set<std::string> drop, silent, trickle, hold;
  int trickleMs = 200;
  std::function<void(const QByteArray &path)> requested;
  QByteArray request;

private:
  QTimer ticks;
  bool quiet = false;
  std::vector<QPointer<QTcpSocket>> trickling;
  std::vector<std::pair<QPointer<QTcpSocket>, std::string>> held_;
};

} // namespace oxtest
