#pragma once

#include "Data/ChannelTarget.h"
#include "Model/Keyword.h"
#include "Model/LanguageMode.h"
#include "Model/SessionConfiguration.h"
#include "Transcript/Transcript.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace quorvel {

// What the transcript views need of the application's state (the data controller provides
// it through DataControllerTranscriptSource). Main thread only.
class TranscriptDataSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~TranscriptDataSource() override = default;

  virtual const SessionConfiguration& configuration() const = 0;
  virtual Transcript& transcript() = 0;
  // The keywords that apply to an item: its own, then (for a group) its members', then the
  // configuration's; one per text.
  virtual QList<Keyword> keywords(const CommunicationItem& item) const = 0;
  virtual LanguageMode languageMode() const = 0;

  // Counted and announced by the source itself.
  virtual void clearTranscript(const QUuid& itemID) = 0;
  virtual void clearAllTranscripts() = 0;
  virtual void markTranscriptSeen(const std::optional<QUuid>& itemID) = 0;
  virtual void sendTextToChannel(const QString& text, const ChannelTarget& target) = 0;

 signals:
  void configurationChanged();
  // The translation switch or target language changed.
  void translationSettingsChanged();
  void languageModeChanged();
};

}  // namespace quorvel
