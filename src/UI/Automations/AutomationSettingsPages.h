#pragma once

#include "UI/Settings/SettingsWindow.h"

#include <QPointer>

#include <memory>

namespace quorvel {

class AutomationsManager;
class DataController;
class MIDIHelper;
class PatternLibrary;
class SettingsViewModel;

// Puts the automation list into the settings window's Automation tab and the automation
// editor into its automation pages. Both edit the data controller's active configuration and
// follow its changes.
struct AutomationSettingsPages {
  struct Context {
    DataController* dataController = nullptr;
    AutomationsManager* automationsManager = nullptr;
    SettingsViewModel* viewModel = nullptr;
    // Address completion in the OSC editors; may be null.
    PatternLibrary* patternLibrary = nullptr;
    // The MIDI devices the MIDI editors offer; may be null.
    std::shared_ptr<MIDIHelper> midi;
  };

  // Keeps the factories' other tab pages; replaces the automation editor factory.
  static void install(SettingsPageFactories& pages, Context context);

  static QWidget* makeListPage(const Context& context);
  // Null when the active configuration has no automation with the id.
  static QWidget* makeEditorPage(const Context& context, const QUuid& automationID);
};

}  // namespace quorvel
