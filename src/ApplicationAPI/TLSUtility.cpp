/*
 * Creates a self-signed certificate with the openssl command-line tool and turns such an identity
 * into a TLS server context with the OpenSSL library. generateSelfSignedIdentity writes key and
 * certificate to files, reads the fingerprint, packs both into a PKCS#12 archive and returns its
 * bytes. makeServerContext unpacks those bytes with the same passphrase, so the two share no state
 * beyond what the caller carries from one to the other.
 */
#include "ApplicationAPI/TLSUtility.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace quorvel {

namespace {

// Takes the oldest entry of this thread's error queue and discards the rest, so a later call does
// not report them. The fallback serves when the queue is empty.
std::string lastOpenSSLError(const char* fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

QStringList toArguments(const std::vector<std::string>& arguments, std::size_t from) {
  QStringList out;
  for (std::size_t i = from; i < arguments.size(); ++i) out << QString::fromStdString(arguments[i]);
  return out;
}

}  // namespace

// A tool that starts but crashes or overruns its time also gives -1, so a caller that compares
// with 0 catches every failure.
int TLSUtility::runOpenSSL(const std::vector<std::string>& arguments, const std::string& input) {
  if (arguments.empty()) return -1;
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QString::fromStdString(arguments[0]), toArguments(arguments, 1));
  if (!process.waitForStarted(10000)) return -1;
  if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
  // Ends the tool's standard input after the bytes just written; a tool that reads to the end
  // would otherwise wait until the timeout.
  process.closeWriteChannel();
  if (!process.waitForFinished(120000)) {
    process.kill();
    // Gives the killed process time to end before its QProcess is destroyed.
    process.waitForFinished(5000);
    return -1;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::optional<TLSUtility::Identity> TLSUtility::generateSelfSignedIdentity(const std::string& passphrase,
                                                                           const std::string& openSSLPath) {
  // QTemporaryDir makes the folder 0700 and removes it with its contents on every path.
  QTemporaryDir folder(QDir::tempPath() + "/quorvel-tls-XXXXXX");
  if (!folder.isValid()) return std::nullopt;
  const std::string keyPath = folder.filePath("key.pem").toStdString();
  const std::string certPath = folder.filePath("cert.pem").toStdString();
  const std::string archivePath = folder.filePath("identity.p12").toStdString();

  // With -nodes the key file is not encrypted, so the pkcs12 step below can read it without asking
  // for a passphrase. The key stays in the temporary folder and leaves it only inside the archive.
  if (runOpenSSL({openSSLPath, "req", "-x509", "-newkey", "rsa:2048", "-keyout", keyPath, "-out", certPath,
                  "-days", "365", "-nodes", "-subj", "/CN=Quorvel API/O=Quorvel"}) != 0) {
    return std::nullopt;
  }

  std::string fingerprint;
  {
    // Needs its own process because runOpenSSL discards the output that is wanted here.
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromStdString(openSSLPath),
                  {"x509", "-in", QString::fromStdString(certPath), "-noout", "-fingerprint", "-sha256"});
    if (!process.waitForStarted(10000)) return std::nullopt;
    process.closeWriteChannel();
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // The tool prints a label, "=" and the digest, so "Fingerprint=AB:CD" with its line break
    // becomes "AB:CD".
    fingerprint = output.split('=').last().trimmed().toStdString();
  }

  // The tool reads the passphrase as one line from standard input; the added line break ends it
  // and is not part of it.
  if (runOpenSSL({openSSLPath, "pkcs12", "-export", "-in", certPath, "-inkey", keyPath, "-out", archivePath,
                  "-passout", "stdin"},
                 passphrase + "\n") != 0) {
    return std::nullopt;
  }
  QFile archive(QString::fromStdString(archivePath));
  if (!archive.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = archive.readAll();
  if (bytes.isEmpty()) return std::nullopt;
  return Identity{bytes.toStdString(), fingerprint};
}

tl::expected<std::shared_ptr<boost::asio::ssl::context>, std::string> TLSUtility::makeServerContext(
    const std::string& pkcs12, const std::string& passphrase) {
  // Errors left by earlier calls in this thread would otherwise be reported as the reason for a
  // failure here.
  ERR_clear_error();
  // d2i_PKCS12 moves the pointer it is given past what it has read, hence a separate variable.
  const auto* data = reinterpret_cast<const unsigned char*>(pkcs12.data());
  PKCS12* archive = d2i_PKCS12(nullptr, &data, static_cast<long>(pkcs12.size()));
  if (!archive) return tl::make_unexpected(lastOpenSSLError("the identity is not a PKCS#12 archive"));
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const int parsed = PKCS12_parse(archive, passphrase.c_str(), &key, &certificate, &chain);
  PKCS12_free(archive);
  // An archive can parse and still lack a key or a certificate. One of the pointers is then null,
  // which the free functions accept, and the fallback text may be the only description.
  if (!parsed || !key || !certificate) {
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    return tl::make_unexpected(lastOpenSSLError("the identity cannot be read with this passphrase"));
  }

  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  // Failures are collected here instead of returned at once, so that key, certificate and chain
  // are freed on every path below.
  std::string failure;
  if (SSL_CTX_use_certificate(native, certificate) != 1 || SSL_CTX_use_PrivateKey(native, key) != 1 ||
      SSL_CTX_check_private_key(native) != 1) {
    failure = lastOpenSSLError("the identity's key does not match its certificate");
  }
  // Stops at the first failure; chain is null when the archive brings no further certificates.
  for (int i = 0; failure.empty() && chain && i < sk_X509_num(chain); ++i) {
    if (SSL_CTX_add1_chain_cert(native, sk_X509_value(chain, i)) != 1) {
      failure = lastOpenSSLError("the identity's chain cannot be used");
    }
  }
  // The context holds its own references to the key and the certificates, so these can be released
  // even on success.
  EVP_PKEY_free(key);
  X509_free(certificate);
  sk_X509_pop_free(chain, X509_free);
  if (!failure.empty()) return tl::make_unexpected(failure);
  return context;
}

}  // namespace quorvel
