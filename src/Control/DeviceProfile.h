#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <tl/expected.hpp>
#include <vector>

namespace quorvel {

struct PatternArgumentDefinition {
  QString type;
  std::optional<std::vector<double>> range;
  std::optional<QString> unit;
  friend bool operator==(const PatternArgumentDefinition&, const PatternArgumentDefinition&) = default;
};

// One OSC address of a device; a braced part stands for a value.
struct PatternDefinition {
  QString address;
  QString description;
  std::vector<PatternArgumentDefinition> args;
  QStringList tags;
  friend bool operator==(const PatternDefinition&, const PatternDefinition&) = default;
};

// The OSC vocabulary of one device.
struct DeviceProfile {
  QString device;
  QString version;
  std::optional<std::uint16_t> defaultPort;
  QDateTime updated;
  std::vector<PatternDefinition> patterns;
  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

// One remembered OSC address.
struct AddressUsage {
  QString address;
  std::int64_t frequency = 1;
  QDateTime lastUsed;
  QSet<QUuid> destinationIDs;

  // A first pick: frequency 1, used now.
  static AddressUsage firstUse(const QString& address, const std::optional<QUuid>& destinationID);
  friend bool operator==(const AddressUsage&, const AddressUsage&) = default;
};

struct ProfileFormatError {
  QString message;
  QString description() const { return message; }
};

namespace DeviceProfileFormat {

// A JSON array of profiles. Every required member must be there with its type, ports within
// 0 to 65535, dates as "2024-05-01T12:00:00Z" or with a numeric offset (no fractions); anything
// else rejects the whole document.
tl::expected<std::vector<DeviceProfile>, ProfileFormatError> decodeProfiles(const QByteArray& json);

// The address history: one JSON object keyed by address; "lastUsed" in seconds since 2001-01-01 UTC.
tl::expected<QHash<QString, AddressUsage>, ProfileFormatError> decodeHistory(const QByteArray& json);
QByteArray encodeHistory(const QHash<QString, AddressUsage>& history);

}  // namespace DeviceProfileFormat
}  // namespace quorvel
