#pragma once

#include "Data/AttributedText.h"
#include "Data/ChannelTarget.h"
#include "Data/ExportDateFormatter.h"
#include "Model/CommunicationChannel.h"
#include "Model/CommunicationItem.h"
#include "Model/Keyword.h"
#include "Model/SessionConfiguration.h"
#include "Transcript/TranscriptEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// What a configuration's items hold of a transcript, read without changing either: an item's
// channels, entries and keywords, the channels a target names, and the item's transcript as
// exported. Lives no longer than the configuration and entries it reads.
class TranscriptQueries {
 public:
  struct ItemEntries {
    QList<TranscriptEntryPtr> entries;
    QHash<QUuid, CommunicationChannel> channelsByID;
  };

  TranscriptQueries(const SessionConfiguration& configuration, const QList<TranscriptEntryPtr>& entries,
                    const ExportDateFormatter& dateFormatter);

  // The item's channels: itself, or a group's members.
  QList<CommunicationChannel> channelsFor(const QUuid& itemID) const;
  // The item's entries in transcript order, the latest `limit` of them when given.
  ItemEntries transcriptEntries(const QUuid& itemID, std::optional<qsizetype> limit = std::nullopt) const;
  // The same, for readers that hold a configuration and entries but no export settings.
  static ItemEntries transcriptEntries(const SessionConfiguration& configuration,
                                       const QList<TranscriptEntryPtr>& entries, const QUuid& itemID,
                                       std::optional<qsizetype> limit = std::nullopt);
  // The item's own keywords, then its members', then the configuration's; the first of a text wins
  // except that the item's own replace earlier ones.
  QList<Keyword> keywords(const CommunicationItem& item) const;
  QList<Keyword> keywords(const QUuid& itemID) const;
  // The channels a target names; the selected item's for a target that names none.
  QList<QUuid> resolveTarget(const ChannelTarget& target, const std::optional<QUuid>& selectedItemID) const;

  std::optional<AttributedText> richTextTranscript(const std::optional<QUuid>& itemID) const;
  std::optional<QByteArray> jsonTranscript(const std::optional<QUuid>& itemID) const;
  // Plain text (UTF-8) and RTF of the rich text; none when it has no entries.
  std::optional<QByteArray> plainTextTranscript(const std::optional<QUuid>& itemID) const;
  std::optional<QByteArray> rtfTranscript(const std::optional<QUuid>& itemID) const;
  // "Transcript <item name>", safe as a file name.
  std::optional<QString> transcriptFileName(const std::optional<QUuid>& itemID) const;

 private:
  const SessionConfiguration& configuration_;
  const QList<TranscriptEntryPtr>& entries_;
  const ExportDateFormatter& dateFormatter_;
};

}  // namespace quorvel
