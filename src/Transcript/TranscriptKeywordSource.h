#pragma once

#include "Model/Keyword.h"

#include <QObject>
#include <QUuid>

#include <QList>

namespace quorvel {

// What the transcript asks of its owner to decide keyword matches. The data controller
// implements it (and declares Q_INTERFACES(quorvel::TranscriptKeywordSource)): the
// keywords that apply to the item of the active configuration whose id is the channel id
// (the item's own, a group's members', then the global ones), or none when the
// configuration has no such item.
class TranscriptKeywordSource {
 public:
  virtual ~TranscriptKeywordSource() = default;
  virtual QList<Keyword> transcriptKeywords(const QUuid& channelID) const = 0;
};

}  // namespace quorvel

Q_DECLARE_INTERFACE(quorvel::TranscriptKeywordSource, "com.quorvel.TranscriptKeywordSource")
