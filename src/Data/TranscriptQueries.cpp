/*
 * Answers questions about a configuration and its transcript without changing either: which
 * channels an item stands for, which entries and keywords belong to it, which channels a target
 * means, and what its export looks like. The text exports build on each other:
 * `richTextTranscript` asks a short-lived TranscriptExporter, and the plain text and RTF forms are
 * made from its result, so they are empty in the same cases. JSON comes straight from the
 * exporter.
 */
#include "Data/TranscriptQueries.h"

#include "Data/RtfWriter.h"
#include "Data/SafeName.h"
#include "Data/TranscriptExporter.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace quorvel {

TranscriptQueries::TranscriptQueries(const SessionConfiguration& configuration, const QList<TranscriptEntryPtr>& entries,
                                     const ExportDateFormatter& dateFormatter)
    : configuration_(configuration), entries_(entries), dateFormatter_(dateFormatter) {}

// Asks for a set of one id, so a single channel and a group go through the same lookup.
QList<CommunicationChannel> TranscriptQueries::channelsFor(const QUuid& itemID) const {
  return configuration_.channels(QSet<QUuid>{itemID});
}

TranscriptQueries::ItemEntries TranscriptQueries::transcriptEntries(const QUuid& itemID,
                                                                    std::optional<qsizetype> limit) const {
  return transcriptEntries(configuration_, entries_, itemID, limit);
}

// Reads only its arguments, so it can also be given copies of the configuration and the entries.
TranscriptQueries::ItemEntries TranscriptQueries::transcriptEntries(const SessionConfiguration& configuration,
                                                                    const QList<TranscriptEntryPtr>& entries,
                                                                    const QUuid& itemID, std::optional<qsizetype> limit) {
  ItemEntries result;
  for (const auto& channel : configuration.channels(QSet<QUuid>{itemID})) result.channelsByID.insert(channel.id, channel);
  for (const auto& entry : entries) {
    if (result.channelsByID.contains(entry->channelID())) result.entries.append(entry);
  }
  // Keeps the end of the list: of 10 entries, a limit of 3 leaves the last 3 and a limit of 0
  // none. A negative limit counts as no limit. The channel map is not cut.
  if (limit && *limit >= 0 && *limit < result.entries.size()) result.entries = result.entries.last(*limit);
  return result;
}

// Merges keywords by their exact text, in falling precedence: the item's own, then those of a
// group's members, then those of the configuration. A keyword from a later source is added only
// when its text is new.
QList<Keyword> TranscriptQueries::keywords(const CommunicationItem& item) const {
  QList<Keyword> result;
  // Maps a text to its index in `result`. The indexes stay valid because keywords are only
  // appended or replaced in place.
  QHash<QString, qsizetype> positions;
  const auto put = [&](const Keyword& keyword, bool replace) {
    if (keyword.text.isEmpty()) return;
    const auto found = positions.constFind(keyword.text);
    if (found == positions.constEnd()) {
      positions.insert(keyword.text, result.size());
      result.append(keyword);
    } else if (replace) {
      // Among the item's own keywords the last one with a text wins but keeps the first one's
      // place: a1, b, a2 (a1 and a2 sharing a text) gives a2, b.
      result[*found] = keyword;
    }
  };
  for (const auto& keyword : item.keywords()) put(keyword, true);
  if (const auto* group = item.group()) {
    for (const auto& memberID : group->channels) {
      if (const auto member = configuration_.channel(memberID)) {
        for (const auto& keyword : member->keywords) put(keyword, false);
      }
    }
  }
  for (const auto& keyword : configuration_.keywords()) put(keyword, false);
  return result;
}

// An unknown id gives an empty list, without even the configuration's keywords.
QList<Keyword> TranscriptQueries::keywords(const QUuid& itemID) const {
  for (const auto& item : configuration_.channels()) {
    if (item.id() == itemID) return keywords(item);
  }
  return {};
}

// Turns a target into channel ids. A target that names nothing gives an empty list rather than
// falling back to the selected item; the selection counts only for a target that is none of the
// three kinds tested first.
QList<QUuid> TranscriptQueries::resolveTarget(const ChannelTarget& target,
                                              const std::optional<QUuid>& selectedItemID) const {
  QList<CommunicationChannel> channels;
  if (const auto* item = std::get_if<ChannelTarget::Item>(&target.value)) {
    channels = channelsFor(item->id);
  } else if (const auto* dynamic = std::get_if<ChannelTarget::Dynamic>(&target.value)) {
    const QLocale locale;
    const auto wanted = locale.toLower(dynamic->text);
    const auto& items = configuration_.channels();
    bool named = false;
    // Names are tried before positions, ignoring case, and the first match wins: with an item
    // called "2", the text "2" means that item and not the second one.
    for (const auto& candidate : items) {
      if (locale.toLower(candidate.name()) == wanted) {
        channels = channelsFor(candidate.id());
        named = true;
        break;
      }
    }
    // Static, so the pattern is built once and shared by later calls.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!named && number.match(dynamic->text).hasMatch()) {
      bool ok = false;
      const qlonglong position = dynamic->text.toLongLong(&ok);
      // Positions count from 1 over channels and groups alike, so "2" is items[1]. "0", "-1" and a
      // position past the end select nothing, and a number too large for 64 bits clears `ok`.
      if (ok && position >= 1 && position <= items.size()) channels = channelsFor(items[position - 1].id());
    }
  } else if (std::holds_alternative<ChannelTarget::All>(target.value)) {
    channels = configuration_.communicationChannels();
  } else if (selectedItemID) {
    // Without a selection the result stays empty.
    channels = channelsFor(*selectedItemID);
  }
  QList<QUuid> ids;
  for (const auto& channel : channels) ids.append(channel.id);
  return ids;
}

std::optional<AttributedText> TranscriptQueries::richTextTranscript(const std::optional<QUuid>& itemID) const {
  return TranscriptExporter(configuration_, entries_, dateFormatter_).richText(itemID);
}

std::optional<QByteArray> TranscriptQueries::jsonTranscript(const std::optional<QUuid>& itemID) const {
  return TranscriptExporter(configuration_, entries_, dateFormatter_).json(itemID);
}

std::optional<QByteArray> TranscriptQueries::plainTextTranscript(const std::optional<QUuid>& itemID) const {
  const auto text = richTextTranscript(itemID);
  if (!text) return std::nullopt;
  return text->plainText().toUtf8();
}

std::optional<QByteArray> TranscriptQueries::rtfTranscript(const std::optional<QUuid>& itemID) const {
  const auto text = richTextTranscript(itemID);
  if (!text) return std::nullopt;
  return writeRtf(*text);
}

std::optional<QString> TranscriptQueries::transcriptFileName(const std::optional<QUuid>& itemID) const {
  // Used only to look up the item, so the default date formatter will do.
  const auto item = TranscriptExporter(configuration_, entries_).item(itemID);
  if (!item) return std::nullopt;
  // The result carries no file extension: an item named "a/b" gives "Transcript a-b".
  return QStringLiteral("Transcript ") + safeName(item->name());
}

}  // namespace quorvel
