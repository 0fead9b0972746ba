/*
 * Builds the automation list page and the editor page and hooks both into the settings window's
 * page factories. Both pages reach the session configuration through the same kind of binding,
 * which asks the data controller for its current value on a read and hands it a whole
 * configuration on a write. They redraw on the controller's configurationChanged signal. Deleting,
 * test runs and leaving the page are handed to the editor as callbacks.
 */
#include "UI/Automations/AutomationSettingsPages.h"

#include "Automation/AutomationsManager.h"
#include "Data/DataController.h"
#include "UI/Automations/AutomationDetailsView.h"
#include "UI/Automations/AutomationSettingsView.h"
#include "UI/Automations/ConfigurationAutomations.h"
#include "UI/Automations/EditedAutomation.h"
#include "UI/Automations/Messages/MIDIEndpointList.h"
#include "UI/Settings/SettingsViewModel.h"

#include <QTimer>

namespace quorvel {

namespace {

Binding<SessionConfiguration> activeConfiguration(DataController* data) {
  // The QPointer lets the binding outlive the controller: from then on a read yields a default
  // configuration and a write does nothing.
  QPointer<DataController> guarded(data);
  return Binding<SessionConfiguration>(
      [guarded] { return guarded ? guarded->configuration() : SessionConfiguration(); },
      [guarded](const SessionConfiguration& configuration) {
        if (guarded) guarded->setConfiguration(configuration);
      });
}

}  // namespace

QWidget* AutomationSettingsPages::makeListPage(const Context& context) {
  auto* page = new AutomationSettingsView(context.automationsManager, activeConfiguration(context.dataController),
                                          *context.viewModel);
  QObject::connect(context.dataController, &DataController::configurationChanged, page, &AutomationSettingsView::refresh);
  return page;
}

QWidget* AutomationSettingsPages::makeEditorPage(const Context& context, const QUuid& automationID) {
  DataController* data = context.dataController;
  if (ConfigurationAutomations::indexOf(data->configuration(), automationID) < 0) return nullptr;
  const auto configuration = activeConfiguration(data);

  AutomationDetailsView::Actions actions;
  // Reads the configuration at the moment of deletion, so that edits made since the page was
  // opened survive when the whole of it is written back.
  actions.onDelete = [configuration](const Automation& automation) {
    SessionConfiguration current = configuration.get();
    ConfigurationAutomations::removeAll(current, automation.id);
    configuration.set(current);
  };
  QPointer<AutomationsManager> manager(context.automationsManager);
  // The inner lambda holds its own copy of the automation, so the deferred run uses it as it stood
  // at the click.
  actions.onTestAutomation = [manager](const Automation& automation) {
    // Started after the click has been handled; the page does not wait for the run.
    QTimer::singleShot(0, manager, [manager, automation] {
      if (manager) manager->performActions(automation, std::nullopt, true);
    });
  };
  QPointer<SettingsViewModel> viewModel(context.viewModel);
  actions.dismiss = [viewModel] {
    if (viewModel) viewModel->setCurrentPage(SettingsPage::forTab(SettingsTab::automation));
  };

  AutomationEditorEnvironment environment;
  environment.dataController = data;
  environment.patternLibrary = context.patternLibrary;
  auto* endpoints = context.midi ? MIDIEndpointList::forHelper(context.midi) : nullptr;
  environment.midiEndpoints = endpoints;
  auto* editor = new AutomationDetailsView(EditedAutomation::binding(configuration, automationID),
                                           context.automationsManager, configuration, std::move(actions),
                                           environment);
  // The device lists live as long as the page that shows them.
  if (endpoints) endpoints->setParent(editor);
  // With the editor as context object the connection ends when the editor is destroyed, so the
  // captured raw pointer is not used after that.
  QObject::connect(data, &DataController::configurationChanged, editor, [editor, data, automationID] {
    // A deleted automation's page is about to be replaced by the list; nothing to show.
    if (ConfigurationAutomations::indexOf(data->configuration(), automationID) >= 0) editor->refresh();
  });
  return editor;
}

void AutomationSettingsPages::install(SettingsPageFactories& pages, Context context) {
  // The previous tab factory is copied before it is replaced, and it still answers for the other
  // tabs; if there was none, they get a null page.
  auto previous = pages.tabPage;
  pages.tabPage = [context, previous](SettingsTab tab) -> QWidget* {
    if (tab == SettingsTab::automation) return makeListPage(context);
    return previous ? previous(tab) : nullptr;
  };
  pages.automationEditor = [context](const QUuid& id) { return makeEditorPage(context, id); };
}

}  // namespace quorvel
