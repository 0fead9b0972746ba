/*
 * Builds log entries and turns their parts into text and back. make() sets the category, direction
 * and bounded summary, while the id and time come from the member initialisers at construction.
 * description() joins the rawValue() forms, and the two parsers search those same forms, so a
 * changed raw value needs no second edit there.
 */
#include "Control/ActivityLogEntry.h"

#include <QByteArrayView>
#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace quorvel {

ActivityLogEntry ActivityLogEntry::make(Category category, Direction direction, QString summary) {
  ActivityLogEntry entry;
  entry.category = category;
  entry.direction = direction;
  entry.summary = boundedSummary(summary);
  return entry;
}

QString ActivityLogEntry::boundedSummary(const QString& summary) {
  if (summary.size() <= kSummaryLimit) return summary;
  qsizetype characters = 0;
  // A surrogate pair counts once, by its high half: an emoji outside the basic plane is two units
  // but one character.
  for (QChar c : summary)
    if (!c.isLowSurrogate()) ++characters;
  const QString note = QStringLiteral("\u2026 (%1 characters)").arg(characters);
  // The note's length depends on the count: for 1000 plain characters it is 19 units, so 281 are
  // kept and the result is exactly 300.
  qsizetype kept = kSummaryLimit - note.size();
  // A cut between the halves of a pair drops the high half too, which leaves the result one unit
  // short of the limit.
  if (summary[kept - 1].isHighSurrogate()) --kept;
  // A new string: a cut-down copy of the original would keep its whole buffer.
  QString bounded(summary.constData(), kept);
  bounded += note;
  return bounded;
}

QUuid ActivityLogEntry::newId() {
  std::array<quint32, 4> words{};
  QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
  std::array<quint8, 16> bytes{};
  // The byte order of the words does not matter here, as the bits are random.
  std::memcpy(bytes.data(), words.data(), bytes.size());
  // Keeps the low four bits and sets the high four: 0xAB becomes 0x4B.
  bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);  // version 4
  // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
  bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

QString ActivityLogEntry::description() const {
  return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + rawValue(direction) +
         QLatin1Char(' ') + rawValue(category) + QStringLiteral("  ") + summary;
}

QString rawValue(ActivityLogEntry::Category category) {
  // Without a default case, compilers can warn when a new category has no text.
  switch (category) {
    case ActivityLogEntry::Category::osc: return QStringLiteral("OSC");
    case ActivityLogEntry::Category::midi: return QStringLiteral("MIDI");
    case ActivityLogEntry::Category::automation: return QStringLiteral("Auto");
    case ActivityLogEntry::Category::system: return QStringLiteral("System");
  }
  return {};
}

QString rawValue(ActivityLogEntry::Direction direction) {
  switch (direction) {
    case ActivityLogEntry::Direction::send: return QString(QChar(0x2192));
    case ActivityLogEntry::Direction::receive: return QString(QChar(0x2190));
    case ActivityLogEntry::Direction::internal: return QString(QChar(0x2699));
  }
  return {};
}

// The comparison is exact, so "osc" finds nothing while "OSC" does.
std::optional<ActivityLogEntry::Category> activityCategory(const QString& raw) {
  for (auto category : kAllActivityCategories)
    if (rawValue(category) == raw) return category;
  return std::nullopt;
}

std::optional<ActivityLogEntry::Direction> activityDirection(const QString& raw) {
  for (auto direction : kAllActivityDirections)
    if (rawValue(direction) == raw) return direction;
  return std::nullopt;
}

}  // namespace quorvel
