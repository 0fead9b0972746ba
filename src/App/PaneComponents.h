#pragma once

#include "App/DataControllerSidebarSource.h"
#include "UI/Shell/ShellComponents.h"
#include "UI/Transcript/DataControllerTranscriptSource.h"

#include <memory>

namespace quorvel {

class AudioDeviceWatching;
class BonjourDiscovery;
class ControlServices;

// The application-wide sources the window panes read, made once the data controller exists.
struct PaneSources {
  AudioDeviceWatching* devices = nullptr;
  ControlServices* control = nullptr;
  std::shared_ptr<BonjourDiscovery> discovery;
  std::unique_ptr<DataControllerTranscriptSource> transcript;
  std::unique_ptr<DataControllerSidebarSource> sidebar;
};

// The panes of every main and transcript window (sidebar, transcript, unavailable devices),
// as the application makes them over `sources`.
ShellComponents makePaneComponents(std::shared_ptr<PaneSources> sources);

}  // namespace quorvel
