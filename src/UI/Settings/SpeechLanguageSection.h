#pragma once

#include "Platform/SystemCapabilities/SystemCapabilities.h"
#include "UI/Channels/SpeechConfigurationView.h"
#include "UI/Settings/SettingsServices.h"

#include <QComboBox>

namespace quorvel {

class DataController;
class LocaleStatusSummaryView;
class SpeechEngineRows;

// The General page's "Speech Processing" section: the speech language editor in its
// application-wide form, bound to the data controller's default language, with the engine
// rows first and, while the in-process engine is chosen, the asset status of the reserved
// languages after it.
class SpeechLanguageSection : public SpeechConfigurationView {
  Q_OBJECT

 public:
  SpeechLanguageSection(DataController& dataController, SystemCapabilities system, QWidget* parent = nullptr);
  SpeechLanguageSection(DataController& dataController, const SettingsServices& services, QWidget* parent = nullptr);

  SpeechEngineRows* engineRows() const { return engineRows_; }
  // Null where the in-process engine cannot run.
  LocaleStatusSummaryView* assetStatus() const { return assetStatus_; }

 private:
  void showAssetStatusForEngine();

  DataController& data_;
  SpeechEngineRows* engineRows_;
  LocaleStatusSummaryView* assetStatus_ = nullptr;
};

}  // namespace quorvel
