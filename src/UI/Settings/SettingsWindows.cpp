/*
 * Creates the module's windows and sheets for callers, which get them as plain QWidget or QDialog
 * pointers and show them themselves.
 */
#include "UI/Settings/SettingsWindows.h"

#include "UI/Settings/ActivityLogWindow.h"
#include "UI/Settings/AddKeywordSheet.h"
#include "UI/Settings/MissingPermissionsSheet.h"

namespace quorvel {

QWidget* makeSettingsWindow(DataController& dataController, SettingsViewModel& viewModel,
                            AppearanceManager& appearance, PreferenceStore& preferences,
                            OSCDestinationEditor::Services osc, SettingsServices services,
                            SettingsPageFactories pages) {
  // The context keeps pointers to the four objects passed by reference, so they must outlive the
  // window. The services and factories are moved in and belong to it.
  SettingsWindow::Context context;
  context.dataController = &dataController;
  context.viewModel = &viewModel;
  context.appearance = &appearance;
  context.preferences = &preferences;
  context.services = std::move(services);
  context.pages = std::move(pages);
  context.oscServices = std::move(osc);
  return new SettingsWindow(std::move(context));
}

QWidget* makeActivityLogWindow(ActivityLog& log) { return new ActivityLogWindow(log); }

QDialog* makeAddKeywordSheet(DataController& dataController, const QString& text,
                             const std::optional<QUuid>& defaultDestination, QWidget* parent) {
  auto* sheet = new AddKeywordSheet(dataController, text, defaultDestination, parent);
  // Closing frees the sheet, so a caller must not use its pointer afterwards.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Blocks input to the parent window and its ancestors, not the whole application. Qt applies a
  // modality when the window is shown, so it is set before the caller does that.
  sheet->setWindowModality(Qt::WindowModal);
  return sheet;
}

QDialog* makePermissionsSheet(DataController& dataController, QWidget* parent, SettingsServices services) {
  return new MissingPermissionsSheet(dataController, std::move(services), parent);
}

}  // namespace quorvel
