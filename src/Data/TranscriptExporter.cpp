/*
 * Builds the export of one channel or group. `item` finds it by id, `exportEntries` picks the
 * entries of its channels, and `richText` or `json` lays them out; `richText` also takes the
 * speaker names from `exportChannelNames`. Nothing is cached, so each call reads the configuration
 * and the entries afresh.
 */
#include "Data/TranscriptExporter.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"
#include "DocumentSchema/MessageCodec.h"

#include <QSet>

namespace quorvel {

// The configuration and the entry list are kept as references, so both have to outlive the
// exporter; only the date formatter is its own.
TranscriptExporter::TranscriptExporter(const SessionConfiguration& configuration,
                                       const QList<TranscriptEntryPtr>& entries, ExportDateFormatter dateFormatter)
    : configuration_(configuration), entries_(entries), dateFormatter_(std::move(dateFormatter)) {}

std::optional<CommunicationItem> TranscriptExporter::item(const std::optional<QUuid>& itemID) const {
  if (!itemID) return std::nullopt;
  for (const auto& item : configuration_.channels()) {
    if (item.id() == *itemID) return item;
  }
  return std::nullopt;
}

// The loop runs over the transcript and not over the members, so entries keep their order and a
// member listed twice does not double them.
QList<TranscriptEntryPtr> TranscriptExporter::exportEntries(const CommunicationItem& item) const {
  const auto ids = item.channelIDs();
  const QSet<QUuid> channelIDs(ids.begin(), ids.end());
  QList<TranscriptEntryPtr> result;
  for (const auto& entry : entries_) {
    if (channelIDs.contains(entry->channelID())) result.append(entry);
  }
  return result;
}

// Relies on an item being either a channel or a group. A member id that matches no item gets no
// entry here, and `richText` then shows "Unknown".
QHash<QUuid, QString> TranscriptExporter::exportChannelNames(const CommunicationItem& item) const {
  QHash<QUuid, QString> names;
  if (const auto* channel = item.channel()) {
    names.insert(channel->id, channel->name);
    return names;
  }
  for (const auto& memberID : item.group()->channels) {
    if (names.contains(memberID)) continue;
    for (const auto& candidate : configuration_.channels()) {
      if (candidate.id() == memberID) {
        names.insert(memberID, candidate.name());
        break;
      }
    }
  }
  return names;
}

std::optional<AttributedText> TranscriptExporter::richText(const std::optional<QUuid>& itemID) const {
  const auto found = item(itemID);
  if (!found) return std::nullopt;

  const auto* channel = found->channel();
  // In a group export all names take the group's colour, not that of the member who spoke; with no
  // colour set they are black.
  const auto itemColor = channel ? channel->color : found->group()->color;
  const AttributedText::Style nameStyle{12.0, AttributedText::Weight::medium,
                                        itemColor.value_or(RgbaColor{0.0, 0.0, 0.0, 1.0})};
  const AttributedText::Style timeStyle{10.0, AttributedText::Weight::regular,
                                        RgbaColor{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0}};
  const AttributedText::Style textStyle{12.0, AttributedText::Weight::regular, std::nullopt};

  const auto names = exportChannelNames(*found);
  AttributedText text;
  for (const auto& entry : exportEntries(*found)) {
    const auto name = names.value(entry->channelID(), QStringLiteral("Unknown"));
    // Shown to a reader, not used as a file name: written as it is.
    text.append(name, nameStyle);
    text.append(QLatin1Char(' ') + dateFormatter_.format(entry->date()) + QLatin1Char('\n'), timeStyle);
    text.append(entry->text() + QStringLiteral("\n\n"), textStyle);
  }
  // Each entry adds at least its line breaks, so an empty text means that there were no entries.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Unlike `richText`, an item without entries still gives a result, with the channel rows alone.
std::optional<QByteArray> TranscriptExporter::json(const std::optional<QUuid>& itemID) const {
  const auto found = item(itemID);
  if (!found) return std::nullopt;

  QVTranscriptExport message;
  auto* transcript = message.mutable_transcript();
  for (const auto& entry : exportEntries(*found)) *transcript->add_entries() = entry->exportRecord();
  // Lists every channel item of the configuration, not just the exported ones; groups are left
  // out.
  for (const auto& candidate : configuration_.channels()) {
    const auto* channel = candidate.channel();
    if (!channel) continue;
    auto* row = message.add_channels();
    row->set_id(UuidRawValue::toStdString(channel->id));
    row->set_name(channel->name.toStdString());
  }

  auto encoded = MessageCodec::encodeJson(message);
  if (!encoded) {
    Logging::logger("Data Controller")
        ->error("Error exporting json transcript. {}", encoded.error().description().toStdString());
    // The caller gets the same empty result as for an unknown item; only the log tells the two
    // apart.
    return std::nullopt;
  }
  return QByteArray::fromStdString(*encoded);
}

}  // namespace quorvel
