#pragma once

#include "UI/Settings/OSCDestinationEditor.h"
#include "UI/Settings/SettingsPage.h"
#include "UI/Settings/SettingsServices.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class AppearanceManager;
class DataController;
class GeneralSettingsPage;
class PreferenceStore;
class SettingsViewModel;

// The pages other modules make for the settings window. A factory returns null when it
// cannot show its page (an editor whose object is gone): the window then shows the tab's own
// page. A missing tab page shows a short notice.
struct SettingsPageFactories {
  // Automation and Updates.
  std::function<QWidget*(SettingsTab)> tabPage;
  std::function<QWidget*(const QUuid& automationID)> automationEditor;
  // Only asked for objects that exist (automations and keywords of the active configuration).
  // The keyword and destination factories replace this module's own editors.
  std::function<QWidget*(const QUuid& keywordID)> keywordEditor;
  // Replaces this module's own destination editor.
  std::function<QWidget*(const QUuid& destinationID)> oscDestinationEditor;
  // Adds the speech, translation and other sections to a new General page.
  std::function<void(GeneralSettingsPage&)> generalSections;
};

// The content of the "Settings" window: the sidebar of tabs, back and forward buttons, and
// the page the view model names. Owns no settings; it routes.
class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 700;
  static constexpr int kMinimumHeight = 500;
  static constexpr int kSidebarMinimumWidth = 200;
  static constexpr int kSidebarIdealWidth = 220;
  static constexpr int kSidebarMaximumWidth = 250;

  struct Context {
    DataController* dataController = nullptr;
    SettingsViewModel* viewModel = nullptr;
    AppearanceManager* appearance = nullptr;
    PreferenceStore* preferences = nullptr;
    SettingsServices services;
    SettingsPageFactories pages;
    // What the OSC destination editor tests and reads health and device profiles with.
    OSCDestinationEditor::Services oscServices;
  };

  explicit SettingsWindow(Context context, QWidget* parent = nullptr);

  QListWidget* sidebar() const { return sidebar_; }
  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }
  // The navigation title of the page shown ("General", "Configurations"; empty for editors).
  QLabel* pageTitle() const { return title_; }
  QWidget* currentPageWidget() const { return page_; }
  // The page actually shown: an editor's page, or the tab's page when its object is gone.
  const SettingsPage& shownPage() const { return shown_; }

 private:
  void rebuildIfNeeded();
  QWidget* makePage(const SettingsPage& page, QString& title);
  QWidget* makeTabPage(SettingsTab tab);
  SettingsPage resolve(const SettingsPage& page) const;
  void refreshChrome();
  void sidebarRowChanged(int row);

  Context context_;
  QListWidget* sidebar_;
  QToolButton* back_;
  QToolButton* forward_;
  QLabel* title_;
  QScrollArea* scroll_;
  QPointer<QWidget> page_;
  SettingsPage shown_;
  bool built_ = false;
};

}  // namespace quorvel
