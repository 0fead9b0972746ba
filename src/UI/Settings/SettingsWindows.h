#pragma once

#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/SettingsWindow.h"

#include <QDialog>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace quorvel {

class ActivityLog;
class AppearanceManager;
class DataController;
class PreferenceStore;
class SettingsViewModel;

// The windows this module gives the shell.
// The "Settings" window (identifier "settings"), on the page the view model names.
QWidget* makeSettingsWindow(DataController& dataController, SettingsViewModel& viewModel,
                            AppearanceManager& appearance, PreferenceStore& preferences,
                            OSCDestinationEditor::Services osc = {}, SettingsServices services = {},
                            SettingsPageFactories pages = {});
// The "Activity Log" window (identifier "activity-log"): all categories, no search.
QWidget* makeActivityLogWindow(ActivityLog& log);
// "Add Keyword", made from selected transcript text; the default destination is the channel the
// text came from or the selected item (none: the global keywords). Deletes itself when closed.
QDialog* makeAddKeywordSheet(DataController& dataController, const QString& text,
                             const std::optional<QUuid>& defaultDestination, QWidget* parent);
// The sheet a main window presents while a permission is missing.
QDialog* makePermissionsSheet(DataController& dataController, QWidget* parent, SettingsServices services = {});

}  // namespace quorvel
