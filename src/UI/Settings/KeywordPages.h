#pragma once

#include <QUuid>
#include <QWidget>

namespace quorvel {

class DataController;
class SettingsViewModel;

// The Keywords tab and the editor of one global keyword of the active configuration, made from
// the keyword editors the channel forms use. Both follow the active configuration.
struct KeywordPages {
  // The global keywords; opening one moves the window to its page.
  static QWidget* makeKeywordsPage(DataController& dataController, SettingsViewModel& viewModel);
  // The editor of a global keyword; null when the active configuration has no keyword with the id.
  static QWidget* makeKeywordEditor(DataController& dataController, const QUuid& keywordID);
};

}  // namespace quorvel
