/*
 * Passes the data controller's change signals on as the transcript source's own, connected signal
 * to signal with no code between. Turning translation on or off and changing its language both
 * come out as translationSettingsChanged().
 */
#include "UI/Transcript/DataControllerTranscriptSource.h"

namespace quorvel {

DataControllerTranscriptSource::DataControllerTranscriptSource(DataController* controller, QObject* parent)
    : TranscriptDataSource(parent), controller_(controller) {
  connect(controller, &DataController::configurationChanged, this, &TranscriptDataSource::configurationChanged);
  connect(controller, &DataController::translationEnableChanged, this,
          &TranscriptDataSource::translationSettingsChanged);
  connect(controller, &DataController::translationLanguageChanged, this,
          &TranscriptDataSource::translationSettingsChanged);
  connect(controller, &DataController::languageModeChanged, this, &TranscriptDataSource::languageModeChanged);
}

}  // namespace quorvel

#include "moc_DataControllerTranscriptSource.cpp"
