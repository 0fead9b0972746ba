// GLib before Qt: Qt's `signals` keyword clashes with a GDBus field name.
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "ApplicationAPI/APIKeyStore.h"

#include "Logging/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <atomic>

namespace quorvel {

namespace {

// saveKey(), loadKey() and deleteKey() all pass this schema, so its name and both attribute names
// must stay as they are: with SECRET_SCHEMA_NONE the name takes part in matching, and items saved
// under another one would no longer be found. The entry with a null name ends the list.
const SecretSchema kSchema = {
    "com.quorvel.GenericPassword",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// What a Secret Service call came to. Only unavailable sends saveKey() and loadKey() on to the
// fallback file; failed covers other errors and a call that gave no result.
enum class Outcome { done, failed, unavailable };

// No Secret Service to talk to (no session bus, nobody owns the name): use the file.
bool isUnavailable(const GError* error) {
  if (!error) return false;
  // No session bus at all: connecting or auto-launching one failed.
  if (error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR || error->domain == G_SPAWN_EXIT_ERROR) {
    return true;
  }
  // Of the bus errors, those that mean nobody answers or can be started count; others, such as
  // access denied, stay failures and do not move the key to a file.
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Takes the pointer by reference because g_clear_error frees the error and sets it to null;
// isUnavailable() and the log line must therefore read it first. Without an error, ok decides.
Outcome outcomeOf(GError*& error, bool ok) {
  if (!error) return ok ? Outcome::done : Outcome::failed;
  const bool unavailable = isUnavailable(error);
  Logging::logger("Application API")->debug("Secret Service call failed: {}", error->message);
  g_clear_error(&error);
  return unavailable ? Outcome::unavailable : Outcome::failed;
}

void warnFallback(const std::string& path) {
  // exchange returns the old value, so of several threads saving at once just one sees false and
  // logs; later fallbacks in the same process stay quiet.
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    Logging::logger("Application API")
        ->warn("No Secret Service is running; the API key is kept in {} (readable only by this user)", path);
  }
}

}  // namespace

APIKeyStore::APIKeyStore() : APIKeyStore(Options{}) {}
APIKeyStore::APIKeyStore(Options options) : options_(std::move(options)) {}

std::string APIKeyStore::fallbackFilePath() const {
  QString directory = QString::fromStdString(options_.fallbackDirectory);
  if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString name = QString::fromStdString(options_.service + "." + options_.account + ".secret");
  return QDir(directory).filePath(name).toStdString();
}

bool APIKeyStore::saveKey(const std::string& key) const {
  // Both places are cleared first, because only one of them is written below and an older key in
  // the other would linger.
  deleteKey();
  if (options_.useSecretService) {
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, "Quorvel API key",
                                                   key.c_str(), nullptr, &error, "service",
                                                   options_.service.c_str(), "account", options_.account.c_str(),
                                                   nullptr);
    const Outcome outcome = outcomeOf(error, ok);
    // A service that answered with an error ends the save with false; the key is then not written
    // to the file.
    if (outcome != Outcome::unavailable) return outcome == Outcome::done;
  }
  const std::string path = fallbackFilePath();
  warnFallback(path);
  const QString file = QString::fromStdString(path);
  const QString directory = QFileInfo(file).absolutePath();
  if (!QDir().mkpath(directory)) return false;
  ::chmod(QFile::encodeName(directory).constData(), 0700);
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  // Owner-only before the key is written.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The result is not looked at here because QSaveFile remembers a write error and commit() then
  // returns false. Until commit() renames the temporary file, nothing appears under the final
  // name.
  out.write(key.data(), static_cast<qint64>(key.size()));
  return out.commit();
}

std::optional<std::string> APIKeyStore::loadKey() const {
  if (options_.useSecretService) {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", options_.service.c_str(),
                                               "account", options_.account.c_str(), nullptr);
    const Outcome outcome = outcomeOf(error, found != nullptr);
    if (outcome != Outcome::unavailable) {
      // Null means either no such item or a failed call; both give none, and the file is not
      // consulted.
      if (!found) return std::nullopt;
      std::string key(found);
      // libsecret's own function also wipes the memory. It runs before the UTF-8 test so that both
      // returns below have released the text.
      secret_password_free(found);
      if (!g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) return std::nullopt;
      return key;
    }
  }
  QFile in(QString::fromStdString(fallbackFilePath()));
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = in.readAll();
  if (!g_utf8_validate(bytes.constData(), bytes.size(), nullptr)) return std::nullopt;
  return bytes.toStdString();
}

bool APIKeyStore::deleteKey() const {
  bool gone = true;
  if (options_.useSecretService) {
    GError* error = nullptr;
    secret_password_clear_sync(&kSchema, nullptr, &error, "service", options_.service.c_str(), "account",
                               options_.account.c_str(), nullptr);
    // Clearing an item that does not exist is no failure.
    const Outcome outcome = outcomeOf(error, true);
    if (outcome == Outcome::failed) gone = false;
  }
  QFile file(QString::fromStdString(fallbackFilePath()));
  if (file.exists() && !file.remove()) gone = false;
  return gone;
}

}  // namespace quorvel
