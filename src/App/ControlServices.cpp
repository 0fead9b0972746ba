#include "App/ControlServices.h"

#include "App/ShellCommandEffects.h"
#include "Control/ActivityLog.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Control/OSCHelper.h"
#include "Control/OscControlService.h"
#include "Data/DataController.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Transcript/TranscriptCommandHandler.h"
#include "UI/Transcript/TranscriptCommands.h"

#include <QApplication>
#include <QPointer>

namespace quorvel {

namespace {

// The selection of the frontmost main window, for commands aimed at "the selected channel".
std::optional<QUuid> frontmostSelection() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<MainWindow*>(widget);
    if (window && window->viewModel().isFrontmost()) return window->viewModel().selection();
  }
  return std::nullopt;
}

}  // namespace

ControlServices::ControlServices(ActorRuntime& runtime, QObject* parent)
    : QObject(parent),
      osc_(OSCHelper::create(runtime)),
      activityLog_(new ActivityLog(this)),
      commands_(new NativeOSCCommandHandler(this)),
      transcriptCommands_(new TranscriptCommandCenter(this)) {
  commands_->setSendReply(NativeOSCCommandHandler::replyThrough(osc_));
}

ControlServices::~ControlServices() = default;

std::unique_ptr<OscControl> ControlServices::makeOscControl() {
  return std::make_unique<OscControlService>(osc_, activityLog_, commands_);
}

void ControlServices::attach(DataController& dataController, ActionCenter& actions, TranscriptDataSource* transcripts) {
  QPointer<DataController> controller(&dataController);
  commands_->setConfigurationSource([controller]() -> const SessionConfiguration* {
    return controller ? &controller->configuration() : nullptr;
  });
  effects_ = std::make_shared<ShellCommandEffects>(&actions, transcriptCommands_);
  commands_->setEffects(effects_);
  transcriptCommandHandler_ = new TranscriptCommandHandler(transcripts, transcriptCommands_, frontmostSelection, this);
}

void ControlServices::shutdown() { osc_->shutdown(); }

}  // namespace quorvel
