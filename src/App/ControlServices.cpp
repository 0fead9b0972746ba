/*
 * Builds the OSC, MIDI, automation and transcript command services and wires them together in
 * stages. The constructor makes the parts that need no data controller; the two make functions
 * then hand the automation engine and the OSC control service to their new owner. Once the
 * controller exists, attach() supplies the configuration, destinations and effects they work with.
 * The engine is tracked only by a guarded pointer, so code here tests it before use.
 */
#include "App/ControlServices.h"

#include "App/NotificationRouting.h"
#include "Automation/AutomationCommandEffects.h"
#include "Automation/AutomationExecutor.h"
#include "Automation/AutomationNotifications.h"
#include "Automation/AutomationsManager.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Control/OSCHelper.h"
#include "Control/OSCControlService.h"
#include "Control/PatternLibrary.h"
#include "Control/PatternLibrarySync.h"
#include "Control/QtHttpClient.h"
#include "Control/RtMidiTransport.h"
#include "Data/DataController.h"
#include "UI/Shell/FocusedViewModel.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Transcript/TranscriptCommandHandler.h"
#include "UI/Transcript/TranscriptCommands.h"

#include <QApplication>
#include <QSettings>

namespace quorvel {

namespace {

// What clear and mark aim at for "the selected channel": the selection of the frontmost main
// or secondary transcript window; with another window in front (settings, the activity log)
// or none, the data controller's selected item.
std::optional<QUuid> selectionForCommands(const QPointer<DataController>& controller) {
  // A frontmost transcript window decides even when nothing is selected in it: its empty selection
  // is returned as it is, and the controller's item is not tried.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    const auto window = focusedWindowOf(widget);
    if (window && window->viewModel && window->viewModel->isFrontmost()) return window->viewModel->selection();
  }
  return controller ? controller->selectedItemID() : std::nullopt;
}

}  // namespace

// Members are initialised in the order the header declares them, and the executor takes the
// notifications object, so that one must stay declared first. The settings are read here and must
// not be null.
ControlServices::ControlServices(ActorRuntime& runtime, std::shared_ptr<QSettings> settings, QObject* parent)
    : QObject(parent),
      osc_(OSCHelper::create(runtime)),
      midi_(MIDIHelper::create(runtime, std::make_unique<RtMidiTransport>(),
                               settings->value(QStringLiteral("disableMIDIOnStartup")).toBool())),
      activityLog_(new ActivityLog(this)),
      commands_(new NativeOSCCommandHandler(this)),
      notifications_(new AutomationNotifications(this)),
      executor_(AutomationExecutor::create(runtime, notifications_, std::make_shared<QtHttpClient>())),
      // No device-pattern service is configured by default: the library keeps its built-in profiles.
      patternLibrary_(new PatternLibrary(
          settings,
          std::make_unique<PatternLibrarySync>(settings->value(QStringLiteral("devicePatternServiceAddress")).toString(),
                                               std::make_shared<QtHttpClient>(), settings),
          PatternLibrary::kBundledProfilesPath, this)),
      transcriptCommands_(new TranscriptCommandCenter(this)) {
  commands_->setSendReply(NativeOSCCommandHandler::replyThrough(osc_));
}

ControlServices::~ControlServices() = default;

AutomationsManager* ControlServices::automations() const { return automations_.data(); }

// The caller owns the engine. Call this before attach(), which otherwise skips the engine's
// configuration, destinations and log, and the effects of the built-in commands.
std::unique_ptr<AutomationsManaging> ControlServices::makeAutomations() {
  auto manager = std::make_unique<AutomationsManager>(AutomationsManager::Dependencies{midi_, osc_, executor_});
  automations_ = manager.get();
  return manager;
}

std::unique_ptr<OSCControl> ControlServices::makeOscControl() {
  auto service = std::make_unique<OSCControlService>(osc_, activityLog_, commands_);
  // The caller owns the service and may keep it longer than this object, hence the guarded
  // pointer. The engine is looked up for each message, so it may be made after this service or be
  // destroyed before it.
  QPointer<ControlServices> self(this);
  // After the built-in commands, every received message goes to the automations' OSC triggers.
  service->setTriggerHandler([self](const OSCHelper::ReceivedMessage& received) {
    if (self && self->automations_) self->automations_->handleOSCMessage(received);
  });
  return service;
}

void ControlServices::attach(DataController& dataController, ActionCenter& actions, TranscriptDataSource* transcripts) {
  // The sources below are called later, possibly after the controller is gone; they then give null
  // or an empty list instead of touching a dead object.
  QPointer<DataController> controller(&dataController);
  auto configuration = [controller]() -> const SessionConfiguration* {
    return controller ? &controller->configuration() : nullptr;
  };
  commands_->setConfigurationSource(configuration);
  if (automations_) {
    automations_->setConfigurationSource(configuration);
    automations_->setDestinationsSource(
        [controller] { return controller ? controller->oscDestinations() : QList<OSCDestination>{}; });
    automations_->setActivityLog(activityLog_);
    commands_->setEffects(std::make_shared<AutomationCommandEffects>(notifications_, automations_.data()));
  }
  routeNotifications(*notifications_, actions, *transcriptCommands_);
  transcriptCommandHandler_ = new TranscriptCommandHandler(
      transcripts, transcriptCommands_, [controller] { return selectionForCommands(controller); }, this);
}

// Automations are cancelled first, while the OSC and MIDI helpers the engine was given are still
// open.
void ControlServices::shutdown() {
  executor_->cancelAll();
  osc_->shutdown();
  midi_->shutdown();
}

}  // namespace quorvel

#include "moc_ControlServices.cpp"
