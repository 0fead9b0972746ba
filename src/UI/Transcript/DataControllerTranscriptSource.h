/*
 * Adapts the data controller to the interface the transcript views read and command through. Each
 * override forwards straight to the controller, and nothing is cached here, so every call reflects
 * the controller's present state.
 */
#pragma once

#include "Data/DataController.h"
#include "UI/Transcript/TranscriptDataSource.h"

#include <QPointer>

namespace quorvel {

// The transcript views' view of the application's data controller.
class DataControllerTranscriptSource : public TranscriptDataSource {
  Q_OBJECT

 public:
  explicit DataControllerTranscriptSource(DataController* controller, QObject* parent = nullptr);

  const SessionConfiguration& configuration() const override { return controller_->configuration(); }
  Transcript& transcript() override { return controller_->transcript(); }
  QList<Keyword> keywords(const CommunicationItem& item) const override { return controller_->queries().keywords(item); }
  LanguageMode languageMode() const override { return controller_->languageMode(); }
  void clearTranscript(const QUuid& itemID) override { controller_->clearTranscript(itemID); }
  void clearAllTranscripts() override { controller_->clearAllTranscripts(); }
  void markTranscriptSeen(const std::optional<QUuid>& itemID) override { controller_->markTranscriptSeen(itemID); }
  void sendTextToChannel(const QString& text, const ChannelTarget& target) override {
    controller_->sendTextToChannel(text, target);
  }

 private:
  // Not owned. It turns null when the controller is destroyed, and the overrides use it directly,
  // so the controller must be alive at every call.
  QPointer<DataController> controller_;
};

}  // namespace quorvel
