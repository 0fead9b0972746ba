#include "UI/Channels/ChannelViewsInstaller.h"

#include "Data/DataController.h"
#include "UI/Channels/BonjourServicesSource.h"
#include "UI/Channels/InspectorContainerView.h"
#include "UI/Channels/NetworkGroupSubscriptionView.h"
#include "UI/Channels/NewChannelSheetView.h"
#include "UI/Channels/NewGroupSheetView.h"
#include "UI/Channels/SharingCallsLookup.h"
#include "UI/Shell/MainWindowViewModel.h"

namespace quorvel {

void installChannelViews(ShellComponents& components, ChannelViewsSources sources) {
  // Made once for the process; they live as long as the components that hold them.
  struct Owned {
    std::unique_ptr<BonjourServicesSource> discovery;
    std::unique_ptr<SharingCallsLookup> lookup;
  };
  auto owned = std::make_shared<Owned>();
  if (sources.discovery) owned->discovery = std::make_unique<BonjourServicesSource>(sources.discovery);
  if (sources.runtime) owned->lookup = std::make_unique<SharingCallsLookup>(*sources.runtime);
  ChannelViewsServices services;
  services.devices = sources.devices;
  services.discovery = owned->discovery.get();
  services.lookup = owned->lookup.get();
  services.settings = sources.settings;
  installChannelViews(components, services);
  // Keep the owned objects alive with the factories.
  auto inspector = components.inspector;
  components.inspector = [inspector, owned](const MainWindowContext& context) { return inspector(context); };
}

void installChannelViews(ShellComponents& components, ChannelViewsServices services) {
  if (!services.settings) services.settings = std::make_shared<QSettings>();
  components.inspector = [services](const MainWindowContext& context) -> QWidget* {
    return new InspectorContainerView(context.dataController, context.viewModel, services);
  };
  components.channelSheet = [services](const ChannelConfigurationSheet& sheet, const MainWindowContext& context,
                                       std::function<void(const CommunicationItem&)> addItem) -> QDialog* {
    switch (sheet.kind) {
      case ChannelConfigurationSheet::Kind::newChannel:
        return new NewChannelSheetView([addItem](const CommunicationChannel& channel) { addItem(channel); },
                                       context.dataController, services);
      case ChannelConfigurationSheet::Kind::newGroup:
        return new NewGroupSheetView([addItem](const CommunicationGroup& group) { addItem(group); },
                                     context.dataController);
      case ChannelConfigurationSheet::Kind::networkGroup: {
        std::optional<CommunicationGroup> existing;
        if (!sheet.newSubscription && context.viewModel) existing = context.viewModel->configuringGroup();
        return new NetworkGroupSubscriptionView(existing, context.dataController, services.discovery, services.lookup);
      }
    }
    return nullptr;
  };
}

}  // namespace quorvel
