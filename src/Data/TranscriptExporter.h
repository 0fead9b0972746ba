#pragma once

#include "Data/AttributedText.h"
#include "Data/ExportDateFormatter.h"
#include "Model/SessionConfiguration.h"
#include "Transcript/TranscriptEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// The transcript of one channel or group for export, read from the active configuration
// and the transcript's entries at the moment of the call.
class TranscriptExporter {
 public:
  TranscriptExporter(const SessionConfiguration& configuration, const QList<TranscriptEntryPtr>& entries,
                     ExportDateFormatter dateFormatter = ExportDateFormatter());

  // The first item of the configuration with the id, channel or group.
  std::optional<CommunicationItem> item(const std::optional<QUuid>& itemID) const;

  // A channel's entries, or those of a group's members; transcript order, in-progress ones too.
  QList<TranscriptEntryPtr> exportEntries(const CommunicationItem& item) const;
  // Channel id to name: the channel itself, or each group member that names an item.
  QHash<QUuid, QString> exportChannelNames(const CommunicationItem& item) const;

  // Per entry: name and time, a line break, the text and two line breaks. None for no item
  // or no entries.
  std::optional<AttributedText> richText(const std::optional<QUuid>& itemID) const;
  // The compact JSON of the transcript export message. None for no item.
  std::optional<QByteArray> json(const std::optional<QUuid>& itemID) const;

 private:
  const SessionConfiguration& configuration_;
  const QList<TranscriptEntryPtr>& entries_;
  ExportDateFormatter dateFormatter_;
};

}  // namespace quorvel
