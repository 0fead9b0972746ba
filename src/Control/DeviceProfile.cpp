/*
 * Reads device profiles and address history from JSON and writes the history back. The two
 * decoders call parse() and then check the document level by level; for profiles the readers are
 * profile(), pattern() and argument(). The first thing that does not fit throws a Failure, which
 * the decoder turns into a ProfileFormatError, so no partial result gets out. Required members
 * must be present with the right type, while unknown ones are ignored. Dates have two forms: text
 * in profiles, seconds counted from 2001 in the history.
 */
#include "Control/DeviceProfile.h"

#include "CommonHelpers/UuidRawValue.h"

#include <QHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace quorvel {

using nlohmann::json;

// With no destination given, the record starts with an empty set of ids.
AddressUsage AddressUsage::firstUse(const QString& address, const std::optional<QUuid>& destinationID) {
  AddressUsage usage;
  usage.address = address;
  usage.frequency = 1;
  usage.lastUsed = QDateTime::currentDateTimeUtc();
  if (destinationID) usage.destinationIDs.insert(*destinationID);
  return usage;
}

namespace DeviceProfileFormat {
namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200.0;

// Not derived from std::exception, so the decoders catch it on its own and pass its message on
// unchanged; their second handler covers what the JSON library throws.
struct Failure {
  QString message;
};

// The reference points into `object` and lasts no longer than the parsed document. A member that
// is present but null is returned too, and then fails the caller's type check.
const json& member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw Failure{QStringLiteral("missing \"%1\"").arg(QLatin1String(name))};
  return *it;
}

// `name` serves the error message alone; the value has already been looked up.
QString text(const json& value, const char* name) {
  if (!value.is_string()) throw Failure{QStringLiteral("\"%1\" is not a string").arg(QLatin1String(name))};
  return QString::fromStdString(value.get<std::string>());
}

QDateTime date(const json& value) {
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
  const QString raw = text(value, "updated");
  // Qt::ISODate also takes looser forms, such as a date without a time, so the pattern settles the
  // form first: seconds and a zone are required, fractions of a second refused. fromString() then
  // rejects impossible values such as month 13.
  QDateTime parsed = form.match(raw).hasMatch() ? QDateTime::fromString(raw, Qt::ISODate) : QDateTime();
  if (!parsed.isValid()) throw Failure{QStringLiteral("\"updated\" is not an internet date: %1").arg(raw)};
  // One zone for all results: "2024-01-01T02:00:00+02:00" becomes midnight UTC.
  return parsed.toUTC();
}

PatternArgumentDefinition argument(const json& object) {
  if (!object.is_object()) throw Failure{QStringLiteral("an argument is not an object")};
  PatternArgumentDefinition definition;
  definition.type = text(member(object, "type"), "type");
  // Absent and null mean the same and leave the default; an empty array assigns an empty list.
  if (auto it = object.find("range"); it != object.end() && !it->is_null()) {
    if (!it->is_array()) throw Failure{QStringLiteral("\"range\" is not an array")};
    std::vector<double> range;
    for (const auto& number : *it) {
      if (!number.is_number()) throw Failure{QStringLiteral("\"range\" holds a non-number")};
      range.push_back(number.get<double>());
    }
    definition.range = std::move(range);
  }
  if (auto it = object.find("unit"); it != object.end() && !it->is_null()) definition.unit = text(*it, "unit");
  return definition;
}

PatternDefinition pattern(const json& object) {
  if (!object.is_object()) throw Failure{QStringLiteral("a pattern is not an object")};
  PatternDefinition definition;
  definition.address = text(member(object, "address"), "address");
  definition.description = text(member(object, "description"), "description");
  const json& args = member(object, "args");
  if (!args.is_array()) throw Failure{QStringLiteral("\"args\" is not an array")};
  // Order matters: the definitions are kept in the order of the document's arguments.
  for (const auto& a : args) definition.args.push_back(argument(a));
  const json& tags = member(object, "tags");
  if (!tags.is_array()) throw Failure{QStringLiteral("\"tags\" is not an array")};
  for (const auto& t : tags) definition.tags << text(t, "tags");
  return definition;
}

DeviceProfile profile(const json& object) {
  if (!object.is_object()) throw Failure{QStringLiteral("a profile is not an object")};
  DeviceProfile result;
  result.device = text(member(object, "device"), "device");
  result.version = text(member(object, "version"), "version");
  if (auto it = object.find("defaultPort"); it != object.end() && !it->is_null()) {
    // A number written as 80.0 is a floating-point value to the library and is refused here.
    if (!it->is_number_integer()) throw Failure{QStringLiteral("\"defaultPort\" is not an integer")};
    // Read at 64 bits so that the range check sees the real number: 65616 is refused, where a
    // direct cast to 16 bits would turn it into 80.
    const auto port = it->get<std::int64_t>();
    if (port < 0 || port > 65535) throw Failure{QStringLiteral("\"defaultPort\" is out of range")};
    result.defaultPort = std::uint16_t(port);
  }
  result.updated = date(member(object, "updated"));
  const json& patterns = member(object, "patterns");
  if (!patterns.is_array()) throw Failure{QStringLiteral("\"patterns\" is not an array")};
  for (const auto& p : patterns) result.patterns.push_back(pattern(p));
  return result;
}

json parse(const QByteArray& bytes) {
  // Depth and size are bounded by the callers' body limits; parse errors come back as values.
  json document = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  // Empty input ends here as well, since it holds no JSON value.
  if (document.is_discarded()) throw Failure{QStringLiteral("not JSON")};
  return document;
}

}  // namespace

tl::expected<std::vector<DeviceProfile>, ProfileFormatError> decodeProfiles(const QByteArray& bytes) {
  try {
    const json document = parse(bytes);
    if (!document.is_array()) throw Failure{QStringLiteral("not an array of profiles")};
    std::vector<DeviceProfile> profiles;
    // One bad profile refuses the whole document, whereas an empty array is valid and gives an
    // empty list.
    for (const auto& element : document) profiles.push_back(profile(element));
    return profiles;
  } catch (const Failure& failure) {
    return tl::unexpected(ProfileFormatError{failure.message});
  } catch (const std::exception& e) {
    return tl::unexpected(ProfileFormatError{QString::fromUtf8(e.what())});
  }
}

tl::expected<QHash<QString, AddressUsage>, ProfileFormatError> decodeHistory(const QByteArray& bytes) {
  try {
    const json document = parse(bytes);
    if (!document.is_object()) throw Failure{QStringLiteral("not an object")};
    QHash<QString, AddressUsage> history;
    // The member names are data here, not a fixed set: each one becomes a key of the history.
    for (auto it = document.begin(); it != document.end(); ++it) {
      const json& entry = it.value();
      if (!entry.is_object()) throw Failure{QStringLiteral("an entry is not an object")};
      AddressUsage usage;
      usage.address = text(member(entry, "address"), "address");
      const json& frequency = member(entry, "frequency");
      if (!frequency.is_number_integer()) throw Failure{QStringLiteral("\"frequency\" is not an integer")};
      usage.frequency = frequency.get<std::int64_t>();
      const json& lastUsed = member(entry, "lastUsed");
      if (!lastUsed.is_number()) throw Failure{QStringLiteral("\"lastUsed\" is not a number")};
      // The shift comes before the scaling: 0.5 gives (0.5 + 978307200) * 1000 = 978307200500 ms.
      // Rounding, not truncating, keeps a sum that falls just below a whole millisecond from
      // losing one.
      usage.lastUsed = QDateTime::fromMSecsSinceEpoch(
          qint64(std::llround((lastUsed.get<double>() + kReferenceEpoch) * 1000.0)), Qt::UTC);
      const json& ids = member(entry, "destinationIDs");
      if (!ids.is_array()) throw Failure{QStringLiteral("\"destinationIDs\" is not an array")};
      for (const auto& id : ids) {
        // Either letter case is read, while encodeHistory() writes upper case, so ids may change
        // case in a round trip but not value.
        auto uuid = UuidRawValue::fromText(text(id, "destinationIDs"));
        if (!uuid) throw Failure{QStringLiteral("a destination id is not a UUID")};
        usage.destinationIDs.insert(*uuid);
      }
      // Stored under the member's name; the entry's own address is kept beside it without a
      // comparison, and encodeHistory() writes both back.
      history.insert(QString::fromStdString(it.key()), usage);
    }
    return history;
  } catch (const Failure& failure) {
    return tl::unexpected(ProfileFormatError{failure.message});
  } catch (const std::exception& e) {
    return tl::unexpected(ProfileFormatError{QString::fromUtf8(e.what())});
  }
}

QByteArray encodeHistory(const QHash<QString, AddressUsage>& history) {
  // Made an object explicitly: a default json value would write an empty history as null, which
  // decodeHistory() refuses, instead of {}.
  json document = json::object();
  for (auto it = history.constBegin(); it != history.constEnd(); ++it) {
    // An explicit array for the same reason: an entry without destinations must be written with []
    // and not null.
    json ids = json::array();
    for (const auto& id : it.value().destinationIDs) ids.push_back(UuidRawValue::toStdString(id));
    // The library turns a list of pairs that begin with strings into an object. lastUsed reverses
    // the reading in decodeHistory(): milliseconds to seconds first, then the shift back to 2001,
    // so 978307200500 ms becomes 0.5.
    document[it.key().toStdString()] = {
        {"address", it.value().address.toStdString()},
        {"frequency", it.value().frequency},
        {"lastUsed", double(it.value().lastUsed.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch},
        {"destinationIDs", ids},
    };
  }
  // The library keeps object members sorted by name, so their order in the output does not depend
  // on the hash's iteration order.
  return QByteArray::fromStdString(document.dump());
}

}  // namespace DeviceProfileFormat
}  // namespace quorvel
