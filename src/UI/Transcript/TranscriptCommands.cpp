/*
 * Finds the channel id for a command's text, trying names first and positions second.
 */
#include "UI/Transcript/TranscriptCommands.h"

#include <QCollator>
#include <QRegularExpression>

namespace quorvel {

std::optional<QUuid> resolveDynamicChannel(const SessionConfiguration& configuration, const QString& text) {
  const QList<CommunicationItem>& items = configuration.channels();
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (const CommunicationItem& item : items) {
    if (collator.compare(item.name(), text) == 0) {
      if (item.isChannel()) return item.id();
      // The first item of that name settles the name search, even when it is no channel; a numeric
      // text still gets its try as a position.
      break;
    }
  }
  static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
  if (!number.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  // Positions count every item, channel or not, so "+3" means items[2]; ok is false on overflow.
  if (!ok || n < 1 || n > items.size()) return std::nullopt;
  const CommunicationItem& item = items[static_cast<qsizetype>(n - 1)];
  if (!item.isChannel()) return std::nullopt;
  return item.id();
}

}  // namespace quorvel

#include "moc_TranscriptCommands.cpp"
