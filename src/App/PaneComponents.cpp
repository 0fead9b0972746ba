/*
 * Builds the factories that give each window its sidebar, its transcript pane and its
 * unavailable-devices dialog. Each factory shares ownership of the sources, which therefore live
 * at least as long as the components do. The sidebar and the window's view model keep each other's
 * selection in step through a pair of connections, while the transcript pane reaches the same
 * model through a MainWindowTranscriptState. A factory reads its window's model and data
 * controller from the context it is called with.
 */
#include "App/PaneComponents.h"

#include "App/DataControllerSidebarSource.h"
#include "App/ControlServices.h"
#include "App/MainWindowTranscriptState.h"
#include "Data/DataController.h"
#include "UI/Settings/SettingsWindows.h"
#include "UI/Shell/ChannelConfigurationSheet.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/UnavailableDevicesAlert.h"
#include "UI/Sidebar/ChannelsOutlineView.h"
#include "UI/Transcript/DataControllerTranscriptSource.h"
#include "UI/Transcript/TranscriptPane.h"
#include "UI/Transcript/TranscriptView.h"

namespace quorvel {
namespace {

// The switch has no default, so a compiler can warn when an enumerator is added. The return after
// it covers a value outside the enumerators.
ChannelConfigurationSheet sheetFor(ChannelsOutlineView::Sheet sheet) {
  using Sheet = ChannelsOutlineView::Sheet;
  switch (sheet) {
    case Sheet::newChannel: return ChannelConfigurationSheet::newChannel();
    case Sheet::newGroup: return ChannelConfigurationSheet::newGroup();
    case Sheet::newNetworkGroup: return ChannelConfigurationSheet::networkGroup(true);
  }
  return ChannelConfigurationSheet::newChannel();
}

}  // namespace

ShellComponents makePaneComponents(std::shared_ptr<PaneSources> sources) {
  ShellComponents components;
  components.sidebar = [sources](const MainWindowContext& context) -> QWidget* {
    auto* view = new ChannelsOutlineView(sources->sidebar.get());
    auto* model = context.viewModel;
    auto* data = context.dataController;
    // The connection below reports later changes only, so the current selection is copied once by
    // hand.
    view->setSelection(model->selection());
    // This connection and the next form a loop, which ends only because a setter given the value
    // it already has stays silent; keep that in mind when changing either. The view is the context
    // object here, so the connection goes with the view.
    QObject::connect(model, &MainWindowViewModel::selectionChanged, view,
                     [view, model] { view->setSelection(model->selection()); });
    QObject::connect(view, &ChannelsOutlineView::selectionChanged, model,
                     [model](const std::optional<QUuid>& id) { model->setSelection(id); });
    QObject::connect(view, &ChannelsOutlineView::configureRequested, model,
                     [model, data](const CommunicationItem& item) {
                       model->configureItem(item, data->configuration());
                     });
    QObject::connect(view, &ChannelsOutlineView::sheetRequested, model,
                     [model](ChannelsOutlineView::Sheet sheet) {
                       model->setChannelConfigurationSheet(sheetFor(sheet));
                     });
    // Copied, because the lambda runs after this call has returned and must not refer to the
    // context.
    auto open = context.openWindow;
    QObject::connect(view, &ChannelsOutlineView::openInNewWindowRequested, view,
                     [open](const std::optional<QUuid>& id) {
                       if (open) open(QStringLiteral("transcript-view"), id);
                     });
    return view;
  };
  components.transcript = [sources](const MainWindowContext& context) -> QWidget* {
    // Lives with the window's view model; the pane holds it weakly.
    auto* state = new MainWindowTranscriptState(context.viewModel, context.viewModel);
    auto* pane = new TranscriptPane(sources->transcript.get(), state);
    pane->setKeywordSheetFactory([data = context.dataController](const QString& text, const std::optional<QUuid>& destination,
                                                                 QWidget* parent) {
      return makeAddKeywordSheet(*data, text, destination, parent);
    });
    // Looked at when the pane is made: a pane made while control is null gets no commands, and
    // setting it later does not reach that pane.
    if (sources->control) {
      pane->transcriptView()->setCommands(&sources->control->transcriptCommands(),
                                          sources->control->transcriptCommandHandler());
    }
    return pane;
  };
  // Reads the device watch when shown: it exists once the data controller does.
  components.unavailableDevicesSheet = [sources](const MainWindowContext& context) -> QDialog* {
    return UnavailableDevicesAlert::factory(sources->devices)(context);
  };
  return components;
}

}  // namespace quorvel
