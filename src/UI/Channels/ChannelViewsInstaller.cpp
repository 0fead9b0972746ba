/*
 * Fills the two factories of the shell components, the inspector and the channel sheet, with
 * lambdas that build the channel and group widgets. The overload taking sources is lazy: the first
 * call of either factory turns the sources into services, and that result serves the later calls
 * too. Each of its calls then runs the other overload on a temporary ShellComponents and uses the
 * factory made there, so the choice of widget is written once. That other overload copies the
 * services into both lambdas, which leaves the objects behind the raw pointers to be kept alive
 * elsewhere.
 */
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
  // Made once, for the first window, and kept as long as the factories that use them.
  struct Owned {
    ChannelViewsSources sources;
    std::optional<ChannelViewsServices> services;
    std::unique_ptr<BonjourServicesSource> discovery;
    std::unique_ptr<SharingCallsLookup> lookup;

    // The first result is kept for good. A source that gave null on the first call is not asked
    // again, so neither factory may run before the sources can answer.
    const ChannelViewsServices& resolve() {
      if (services) return *services;
      ChannelViewsServices made;
      made.devices = sources.devices ? sources.devices() : nullptr;
      if (sources.discovery) {
        // A null result makes no wrapper, so the views get a null discovery pointer instead of a
        // source around nothing.
        if (auto shared = sources.discovery()) discovery = std::make_unique<BonjourServicesSource>(std::move(shared));
      }
      if (sources.runtime) lookup = std::make_unique<SharingCallsLookup>(*sources.runtime);
      // Borrowed from the unique_ptrs above: these pointers stay valid only while a copy of either
      // factory keeps this object alive.
      made.discovery = discovery.get();
      made.lookup = lookup.get();
      made.settings = sources.settings ? sources.settings : std::make_shared<QSettings>();
      services = made;
      return *services;
    }
  };
  // Shared for two reasons: std::function needs a copyable capture, which the unique_ptr members
  // rule out by value, and both factories must use the same resolved services.
  auto owned = std::make_shared<Owned>();
  owned->sources = std::move(sources);
  components.inspector = [owned](const MainWindowContext& context) -> QWidget* {
    ShellComponents made;
    // The argument type picks the overload for ready-made services, so this does not call itself.
    installChannelViews(made, owned->resolve());
    return made.inspector(context);
  };
  components.channelSheet = [owned](const ChannelConfigurationSheet& sheet, const MainWindowContext& context,
                                    std::function<void(const CommunicationItem&)> addItem) -> QDialog* {
    ShellComponents made;
    installChannelViews(made, owned->resolve());
    return made.channelSheet(sheet, context, std::move(addItem));
  };
}

void installChannelViews(ShellComponents& components, ChannelViewsServices services) {
  // Done before the captures below, so both factories hold the same settings object.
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
        // Stays empty for a new subscription or without a view model; otherwise the view gets the
        // group being configured.
        if (!sheet.newSubscription && context.viewModel) existing = context.viewModel->configuringGroup();
        return new NetworkGroupSubscriptionView(existing, context.dataController, services.discovery, services.lookup);
      }
    }
    // A kind without a case above gives the caller no dialog.
    return nullptr;
  };
}

}  // namespace quorvel
