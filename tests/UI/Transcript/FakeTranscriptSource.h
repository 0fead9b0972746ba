/*
 * Plays the application's part behind transcript views and builds the channels, keywords and
 * entries that tests feed it. Clears change the real transcript as well as being recorded or
 * counted, while marks and sends are only recorded. Setup may assign config directly, but a view
 * that already listens hears of a change only through the two setters, which emit the signals.
 */
#pragma once

#include "UI/Transcript/TranscriptDataSource.h"

#include <QHash>

#include <memory>
#include <vector>

namespace quorvel::test {

// The application's state for transcript views: a real transcript and configuration, with
// the clear, mark and send calls recorded.
class FakeTranscriptSource : public TranscriptDataSource {
 public:
  Transcript realTranscript;
  SessionConfiguration config;
  LanguageMode mode = LanguageMode::off;
  std::vector<QUuid> clearedItems;
  int clearAllCalls = 0;
  std::vector<std::optional<QUuid>> markedItems;
  std::vector<std::pair<QString, ChannelTarget>> sentTexts;

  const SessionConfiguration& configuration() const override { return config; }
  Transcript& transcript() override { return realTranscript; }
  // The item's own keywords come first, then those of the configuration; duplicates are kept.
  QList<Keyword> keywords(const CommunicationItem& item) const override {
    QList<Keyword> result = item.keywords();
    result += config.keywords();
    return result;
  }
  LanguageMode languageMode() const override { return mode; }
  // The id is recorded even if config finds no channels for it. A group's id has to be turned into
  // channel ids, because an entry carries the id of its channel.
  void clearTranscript(const QUuid& itemID) override {
    clearedItems.push_back(itemID);
    QList<QUuid> ids;
    for (const auto& channel : config.channels(QSet<QUuid>{itemID})) ids << channel.id;
    realTranscript.clearEntries(ids);
  }
  void clearAllTranscripts() override {
    ++clearAllCalls;
    realTranscript.clearAllEntries();
  }
  void markTranscriptSeen(const std::optional<QUuid>& itemID) override { markedItems.push_back(itemID); }
  void sendTextToChannel(const QString& text, const ChannelTarget& target) override {
    sentTexts.emplace_back(text, target);
  }

  // Stores before emitting, so a directly connected slot already reads the new configuration.
  void setConfiguration(SessionConfiguration configuration) {
    config = std::move(configuration);
    emit configurationChanged();
  }
  void setLanguageMode(LanguageMode newMode) {
    mode = newMode;
    emit languageModeChanged();
  }
};

inline CommunicationChannel makeChannel(const QString& name, bool typing = false) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  channel.typingEnabled = typing;
  return channel;
}

inline Keyword makeKeyword(const QString& text, bool highlight = true, QString replacement = {}, bool sensitive = false) {
  Keyword keyword;
  keyword.text = text;
  keyword.shouldHighlight = highlight;
  keyword.replacementText = std::move(replacement);
  keyword.isSensitive = sensitive;
  return keyword;
}

// The in-progress flag is set before the append, so whoever watches the transcript does not first
// see the entry as finished. The default date is worked out anew at each call.
inline TranscriptEntryPtr appendEntry(Transcript& transcript, const QUuid& channelID, const QString& text,
                                      bool inProgress = false, QDateTime date = QDateTime::currentDateTimeUtc()) {
  auto entry = TranscriptEntry::create(TranscriptEntrySource::audio, date, text, channelID);
  if (inProgress) entry->setInProgress(true);
  transcript.append(entry);
  return entry;
}

}  // namespace quorvel::test
