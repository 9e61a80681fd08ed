// The update component against a loopback HTTP server of the test, with an Ed25519 key pair made
// here: a good update, a tampered file, a bad signature and a dropped connection; only the first
// changes the installation folder. Also the descriptor's own checks.
#include "Registry.h"
#include "UpdateDescriptor.h"
#include "WebUpdate.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <set>
#include <memory>

using namespace oxupdate;

namespace {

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

std::string Signed(const KeyPair &k, const std::string &body) {
  return body + "signature=" + QByteArray::fromStdString(k.Sign(body)).toBase64().toStdString() + "\n";
}

// A minimal HTTP/1.0 server: GET of a known path answers 200 with its bytes; a path listed in
// `drop` gets its headers and half of its bytes, then the connection closes.
class Server : public QTcpServer {
public:
  Server() {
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
  QString Url(const std::string &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QString::fromStdString(path)); }
  std::map<std::string, std::string> files;
  std::set<std::string> drop;
  QByteArray request;
};

class WebUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = QString::fromStdString(oxtest::TempRoot()) + QStringLiteral("/") +
           QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    install = root + QStringLiteral("/inst");
    QDir().mkpath(install + QStringLiteral("/HTML"));
    Write(install + QStringLiteral("/orvexia"), "old program");
    Write(install + QStringLiteral("/HTML/help.html"), "old help");
    Write(root + QStringLiteral("/update.pem"), keys.PublicPem());
    newProgram = std::string(300000, 'p') + "new program";
    server.files["/rx6/orvexia"] = newProgram;
    server.files["/rx6/HTML/help.html"] = "new help";
    body = "OrvexiaUpdate 1\nversion=6.0.1.0\ndate=01/02/2020 10:00:00\n"
           "file=orvexia\t" + std::to_string(newProgram.size()) + "\t" + Sha256Hex(newProgram) + "\n"
           "file=HTML/help.html\t8\t" + Sha256Hex("new help") + "\n";
    server.files["/rx6/update.txt"] = Signed(keys, body);
    w.URL = server.Url("/rx6/update.txt");
    w.PublicKeyFile = root + QStringLiteral("/update.pem");
    w.InstallDir = install;
    w.LogFileName = root + QStringLiteral("/WUPDATE.LOG");
    w.CurrentVersion = QStringLiteral("6.0.0.0");
    w.TimeoutMs = 5000;
    w.OnStatus = [this](const QString &text, int error, int status) { statuses.push_back({text, error, status}); };
    w.OnCustomValidate = [this](bool &allow) { allow = permit; };
  }
  static void Write(const QString &path, const std::string &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
  }
  static std::string Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
  }
  // The installation folder untouched and no staging left.
  void ExpectUnchanged() {
    EXPECT_EQ(Read(install + QStringLiteral("/orvexia")), "old program");
    EXPECT_EQ(Read(install + QStringLiteral("/HTML/help.html")), "old help");
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/.oxupdate-staging")));
    EXPECT_EQ(QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
  }
  struct Status {
    QString text;
    int error, status;
  };
  KeyPair keys;
  Server server;
  TWebUpdate w;
  QString root, install;
  std::string newProgram, body;
  std::vector<Status> statuses;
  bool permit = true;
};

} // namespace

TEST_F(WebUpdateTest, AGoodUpdateReplacesTheFilesAndRecordsTheDate) {
  std::vector<QString> downloaded;
  w.OnFileDownloaded = [&](const QString &f) { downloaded.push_back(f); };
  qint64 lastPosition = 0;
  w.OnFileProgress = [&](const QString &, qint64 size, qint64 position) {
    EXPECT_LE(position, size);
    lastPosition = position;
  };
  bool asked = false;
  w.OnAppRestart = [&](bool &allow) {
    asked = true;
    allow = true;
  };
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated) << (statuses.empty() ? "" : statuses.back().text.toStdString());
  EXPECT_EQ(Read(install + QStringLiteral("/orvexia")), newProgram);
  EXPECT_EQ(Read(install + QStringLiteral("/HTML/help.html")), "new help");
  EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/.oxupdate-staging")));
  EXPECT_EQ(downloaded, (std::vector<QString>{QStringLiteral("orvexia"), QStringLiteral("HTML/help.html")}));
  EXPECT_EQ(lastPosition, 8);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(w.RestartAllowed());
  EXPECT_EQ(statuses.back().status, StatusUpdated);
  reg::TRegistry r(reg::KEY_READ);
  r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Orvexia\\RX6\\update"));
  EXPECT_EQ(r.ReadString("LastDate").size(), 10u);
  EXPECT_EQ(r.ReadString("LastTime").size(), 8u);
  EXPECT_EQ(r.ReadString("LastURL"), w.URL.toStdString());
  EXPECT_NE(Read(w.LogFileName).find("6.0.1.0"), std::string::npos);
  // The same descriptor again: the recorded update makes the present version current.
  statuses.clear();
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::NoNewVersion);
  EXPECT_TRUE(statuses.back().text.contains(QStringLiteral("No new")));
}

TEST_F(WebUpdateTest, ATamperedFileIsDiscardedAndReported) {
  server.files["/rx6/HTML/help.html"] = "bad help"; // same size, other bytes
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
  EXPECT_NE(statuses.back().error, 0);
  EXPECT_TRUE(statuses.back().text.contains(QStringLiteral("HTML/help.html"))) << statuses.back().text.toStdString();
  // A longer file than the descriptor says is cut off and refused as well.
  server.files["/rx6/HTML/help.html"] = "new help and more";
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
}

TEST_F(WebUpdateTest, ABadSignatureChangesNothing) {
  KeyPair other;
  server.files["/rx6/update.txt"] = Signed(other, body);
  bool asked = false;
  w.OnCustomValidate = [&](bool &) { asked = true; };
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  EXPECT_FALSE(asked);
  ExpectUnchanged();
  EXPECT_EQ(statuses.back().text.toStdString(), "Подписът на описанието на обновяването е невалиден.");
  // A signed text changed afterwards fails the same way.
  std::string changed = Signed(keys, body);
  changed.replace(changed.find("6.0.1.0"), 7, "9.9.9.9");
  server.files["/rx6/update.txt"] = changed;
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
}

TEST_F(WebUpdateTest, ADroppedConnectionChangesNothing) {
  server.drop.insert("/rx6/orvexia");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
  EXPECT_NE(statuses.back().error, 0);
  // The log names the failure.
  EXPECT_NE(Read(w.LogFileName).find("orvexia"), std::string::npos);
}

TEST_F(WebUpdateTest, DeclinedOrOldVersionsAreNotDownloaded) {
  permit = false;
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Declined);
  ExpectUnchanged();
  permit = true;
  w.CurrentVersion = QStringLiteral("6.0.1.0");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::NoNewVersion);
  EXPECT_EQ(statuses.back().status, StatusNoNewVersion);
  ExpectUnchanged();
  // A server that does not answer the descriptor.
  w.URL = server.Url("/missing.txt");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  EXPECT_NE(statuses.back().error, 0);
}

TEST(UpdateDescriptor, ReadsOnlySignedWellFormedDescriptors) {
  KeyPair k;
  const std::string pem = k.PublicPem();
  const std::string good = "OrvexiaUpdate 1\r\nversion=6.1\r\ndate=01/02/2027 10:00:00\r\nfile=a/b.txt\t3\t" + Sha256Hex("abc") + "\r\n";
  UpdateDescriptor d;
  std::string error;
  ASSERT_TRUE(ReadSignedDescriptor(Signed(k, good), pem, d, error)) << error;
  EXPECT_EQ(d.Version, "6.1");
  ASSERT_EQ(d.Files.size(), 1u);
  EXPECT_EQ(d.Files[0].Path, "a/b.txt");
  EXPECT_EQ(d.Files[0].Size, 3u);
  // Paths that leave the installation folder, and other malformed lines, are refused even when
  // signed.
  for (const std::string &line :
       {std::string("file=../evil\t3\t") + Sha256Hex("abc"), std::string("file=/etc/passwd\t3\t") + Sha256Hex("abc"),
        std::string("file=a\\b\t3\t") + Sha256Hex("abc"), std::string("file=a//b\t3\t") + Sha256Hex("abc"),
        std::string("file=a\t-3\t") + Sha256Hex("abc"), std::string("file=a\t3\tXYZ"), std::string("color=red")}) {
    UpdateDescriptor keep;
    keep.Version = "keep";
    EXPECT_FALSE(ReadSignedDescriptor(Signed(k, good + line + "\n"), pem, keep, error)) << line;
    EXPECT_EQ(keep.Version, "keep");
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ReadSignedDescriptor(good, pem, d, error)); // no signature
  EXPECT_FALSE(ReadSignedDescriptor(Signed(k, good), "not a key", d, error));
  EXPECT_EQ(CompareVersions("6.0.10.0", "6.0.9.1"), 1);
  EXPECT_EQ(CompareVersions("6.1", "6.1.0.0"), 0);
  EXPECT_EQ(CompareVersions("6.01", "6.1"), 0);
  EXPECT_EQ(CompareVersions("5.9", "6"), -1);
}
