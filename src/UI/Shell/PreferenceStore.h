#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace quorvel {

// The user-defaults store as the windows see it: typed, sanitised reads, and a change signal
// for every write made through it, so that every window follows a preference another window
// changed. Reads fall back to the registered defaults, then to the caller's default.
// Main thread only.
class PreferenceStore : public QObject {
  Q_OBJECT

 public:
  explicit PreferenceStore(std::shared_ptr<QSettings> settings, QObject* parent = nullptr);

  QSettings& settings() { return *settings_; }

  bool contains(const QString& key) const;

  // "true"/"false" as the native store keeps them; anything else reads as the default.
  bool boolValue(const QString& key, bool defaultValue) const;
  // A value that is not a finite number reads as the default.
  double doubleValue(const QString& key, double defaultValue) const;
  // Absent reads as none.
  std::optional<QString> stringValue(const QString& key) const;

  // Each write notifies only when the stored value changes; none removes the key.
  void setBool(const QString& key, bool value);
  void setDouble(const QString& key, double value);
  void setString(const QString& key, const std::optional<QString>& value);

 signals:
  void valueChanged(const QString& key);

 private:
  QVariant rawValue(const QString& key) const;
  void write(const QString& key, const std::optional<QVariant>& value);

  std::shared_ptr<QSettings> settings_;
};

}  // namespace quorvel
