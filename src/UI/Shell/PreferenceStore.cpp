/*
 * Reads and writes typed preferences on top of QSettings. Reads go through rawValue, which picks
 * the stored or the registered value, and each typed reader then rejects what does not fit its
 * type. Writes go through write, which skips unchanged values and signals after the store has been
 * updated.
 */
#include "UI/Shell/PreferenceStore.h"

#include "UI/Shell/RegisteredDefaults.h"

#include <cmath>

namespace quorvel {

PreferenceStore::PreferenceStore(std::shared_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

QVariant PreferenceStore::rawValue(const QString& key) const {
  if (settings_->contains(key)) return settings_->value(key);
  return RegisteredDefaults::value(key);
}

// Looks only at the store, so a key that has just a registered default is reported as absent.
bool PreferenceStore::contains(const QString& key) const { return settings_->contains(key); }

bool PreferenceStore::boolValue(const QString& key, bool defaultValue) const {
  const QVariant value = rawValue(key);
  if (!value.isValid()) return defaultValue;
  // Accepts a real bool as well as the text that setBool writes. A number such as 1 matches
  // neither and gives the default.
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  const QString text = value.toString();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return defaultValue;
}

double PreferenceStore::doubleValue(const QString& key, double defaultValue) const {
  const QVariant value = rawValue(key);
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  const double number = value.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(number)) return defaultValue;
  return number;
}

std::optional<QString> PreferenceStore::stringValue(const QString& key) const {
  const QVariant value = rawValue(key);
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) return std::nullopt;
  return value.toString();
}

void PreferenceStore::write(const QString& key, const std::optional<QVariant>& value) {
  const bool had = settings_->contains(key);
  if (!value) {
    if (!had) return;
    settings_->remove(key);
  } else {
    // Values are compared as text, so a stored bool true equals "true" and is left alone. The had
    // test lets an empty string be written to an absent key, which would otherwise compare as
    // equal.
    if (had && settings_->value(key).toString() == value->toString()) return;
    settings_->setValue(key, *value);
  }
  emit valueChanged(key);
}

void PreferenceStore::setBool(const QString& key, bool value) {
  write(key, QVariant(value ? QStringLiteral("true") : QStringLiteral("false")));
}

void PreferenceStore::setDouble(const QString& key, double value) {
  // Seventeen significant digits let any finite double read back exactly.
  write(key, QVariant(QString::number(value, 'g', 17)));
}

void PreferenceStore::setString(const QString& key, const std::optional<QString>& value) {
  write(key, value ? std::optional<QVariant>(QVariant(*value)) : std::nullopt);
}

}  // namespace quorvel

#include "moc_PreferenceStore.cpp"
