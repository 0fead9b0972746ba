#pragma once

#include "UI/Channels/ChannelViewsServices.h"
#include "UI/Shell/ShellComponents.h"

#include <functional>
#include <memory>

namespace quorvel {

class ActorRuntime;
class AudioDeviceWatching;
class BonjourDiscovery;

// What the channel and group views need from the application, asked for when the first main
// window is built (the data controller's services exist by then). Any of them may be missing
// or give nothing: no devices, no discovered machines, no network look-ups.
struct ChannelViewsSources {
  std::function<AudioDeviceWatching*()> devices;
  // The shared discovery of other sharing machines.
  std::function<std::shared_ptr<BonjourDiscovery>()> discovery;
  // Runs the one-shot calls to other machines.
  ActorRuntime* runtime = nullptr;
  // The user-defaults store; none: the default QSettings.
  std::shared_ptr<QSettings> settings;
};

// Fills the inspector pane and the channel and group sheets of every main window.
void installChannelViews(ShellComponents& components, ChannelViewsSources sources);
// The same with ready-made services (tests, or a caller that owns them). The services'
// objects must outlive every window.
void installChannelViews(ShellComponents& components, ChannelViewsServices services);

}  // namespace quorvel
