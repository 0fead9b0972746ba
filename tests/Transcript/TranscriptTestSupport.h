#pragma once

#include "Transcript/TranscriptKeywordSource.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QStringList>

namespace quorvel::test {

// Runs the state reports that entries queue for their delegate.
inline void runQueuedReports() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Stands in for the data controller: keyword texts per channel id.
class FakeKeywordSource : public QObject, public TranscriptKeywordSource {
  Q_OBJECT
  Q_INTERFACES(quorvel::TranscriptKeywordSource)

 public:
  void setKeywords(const QUuid& channelID, const QStringList& texts, bool sensitive = false) {
    QList<Keyword> keywords;
    for (const auto& text : texts) {
      Keyword keyword;
      keyword.text = text;
      keyword.isSensitive = sensitive;
      keywords.push_back(keyword);
    }
    m_keywords.insert(channelID, keywords);
  }

  QList<Keyword> transcriptKeywords(const QUuid& channelID) const override {
    return m_keywords.value(channelID);
  }

 private:
  QHash<QUuid, QList<Keyword>> m_keywords;
};

}  // namespace quorvel::test
