/*
 * Extends the general speech language editor with engine rows in front and, where the newer engine
 * can run, an asset status view behind. The base class edits the language through a binding that
 * reads and writes the data controller directly. Controller signals drive the rest: a locale
 * change refreshes the editor, and an engine change shows or hides the status view.
 */
#include "UI/Settings/SpeechLanguageSection.h"

#include "Data/DataController.h"
#include "UI/Settings/LocaleStatusSummaryView.h"
#include "UI/Settings/SpeechEngineRows.h"

namespace quorvel {

namespace {

SettingsServices withSystem(SystemCapabilities system) {
  SettingsServices services;
  services.system = system;
  return services;
}

// Both lambdas hold the controller by reference, so it must outlive the binding and the view that
// uses it.
Binding<std::optional<LocaleIdentifier>> defaultLanguage(DataController& data) {
  return Binding<std::optional<LocaleIdentifier>>(
      [&data] { return data.speechLocale(); },
      [&data](const std::optional<LocaleIdentifier>& locale) { data.setSpeechLocale(locale); });
}

}  // namespace

SpeechLanguageSection::SpeechLanguageSection(DataController& dataController, SystemCapabilities system,
                                             QWidget* parent)
    : SpeechLanguageSection(dataController, withSystem(system), parent) {}

// The binding is made from the parameter, not from data_, because the base class is constructed
// before the members are.
SpeechLanguageSection::SpeechLanguageSection(DataController& dataController, const SettingsServices& services,
                                             QWidget* parent)
    : SpeechConfigurationView(true, defaultLanguage(dataController), dataController, parent),
      data_(dataController) {
  engineRows_ = new SpeechEngineRows(data_, services.system);
  addLeadingRow(engineRows_);
  if (services.system.isNewerSpeechEngineAvailable()) {
    assetStatus_ = new LocaleStatusSummaryView(data_, LocaleStatusSource{services.reservedLocaleStatuses,
                                                                         services.maximumReservedLocales});
    addTrailingRow(assetStatus_);
    connect(&data_, &DataController::speechEngineChanged, this, &SpeechLanguageSection::showAssetStatusForEngine);
    // The signal reports later changes only, so the first state is set by hand.
    showAssetStatusForEngine();
  }
  connect(&data_, &DataController::speechLocaleChanged, this, &SpeechLanguageSection::refresh);
}

// Runs only where the constructor created assetStatus_, which is why there is no null check.
void SpeechLanguageSection::showAssetStatusForEngine() {
  // Hiding it stops its polling; showing it again starts afresh.
  assetStatus_->setVisible(data_.speechEngine().isApple26());
}

}  // namespace quorvel

#include "moc_SpeechLanguageSection.cpp"
