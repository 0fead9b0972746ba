/*
 * Builds the settings window and keeps it in step with the view model and the data controller. A
 * sidebar click or a history button changes only the view model; its signals come back to
 * rebuildIfNeeded, which settles which page can be shown, makes it if it differs from the one on
 * screen, and puts it in the scroll area. Changes to the configuration or the OSC destinations
 * take the same path, because they can remove the object an editor is showing. refreshChrome then
 * matches the buttons and the sidebar selection to the view model.
 */
#include "UI/Settings/SettingsWindow.h"

#include "DocumentSchema/PlatformConversions.h"
#include "Data/DataController.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Settings/AccessView.h"
#include "UI/Settings/ApplicationAPISettingsPage.h"
#include "UI/Settings/ConfigurationPage.h"
#include "UI/Settings/GeneralSettingsPage.h"
#include "UI/Settings/KeywordPages.h"
#include "UI/Settings/OSCDestinationEditor.h"
#include "UI/Settings/OSCSettingsPage.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SharingSettingsPage.h"
#include "UI/Settings/SettingsViewModel.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

SettingsWindow::SettingsWindow(Context context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
  // Done before the first page is built, so the pages that take the services get the completed
  // set.
  context_.services = context_.services.withDefaults();
  setWindowTitle(tr("Settings"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  auto* layout = new QHBoxLayout(this);
  sidebar_ = new QListWidget;
  sidebar_->setAccessibleName(tr("Settings"));
  sidebar_->setMinimumWidth(kSidebarMinimumWidth);
  sidebar_->setMaximumWidth(kSidebarMaximumWidth);
  sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Row numbers double as indexes into kSettingsSidebarTabs, both in sidebarRowChanged and in
  // refreshChrome. Sorting the list or inserting other rows would select the wrong tabs.
  for (const auto tab : kSettingsSidebarTabs) {
    auto* item = new QListWidgetItem(title(tab));
    const QString symbol = systemImage(tab);
    // A symbol the set lacks leaves the row with its title alone.
    if (SymbolSet::contains(symbol)) item->setIcon(SymbolSet::paletteIcon(symbol, QPalette::WindowText));
    item->setData(Qt::UserRole, rawValue(tab));
    sidebar_->addItem(item);
  }
  layout->addWidget(sidebar_);
  sidebar_->resize(kSidebarIdealWidth, sidebar_->height());

  auto* detail = new QVBoxLayout;
  auto* toolbar = new QHBoxLayout;
  back_ = new QToolButton;
  back_->setArrowType(Qt::LeftArrow);
  back_->setToolTip(tr("Go Back"));
  back_->setAccessibleName(tr("Go Back"));
  back_->setAutoRaise(true);
  forward_ = new QToolButton;
  forward_->setArrowType(Qt::RightArrow);
  forward_->setToolTip(tr("Go Forward"));
  forward_->setAccessibleName(tr("Go Forward"));
  forward_->setAutoRaise(true);
  title_ = SettingsControls::plainLabel();
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  title_->setFont(titleFont);
  toolbar->addWidget(back_);
  toolbar->addWidget(forward_);
  toolbar->addSpacing(8);
  toolbar->addWidget(title_);
  toolbar->addStretch();
  detail->addLayout(toolbar);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  detail->addWidget(scroll_, 1);
  layout->addLayout(detail, 1);

  auto* viewModel = context_.viewModel;
  connect(back_, &QToolButton::clicked, viewModel, &SettingsViewModel::goBack);
  connect(forward_, &QToolButton::clicked, viewModel, &SettingsViewModel::goForward);
  connect(sidebar_, &QListWidget::currentRowChanged, this, &SettingsWindow::sidebarRowChanged);
  connect(viewModel, &SettingsViewModel::currentPageChanged, this, &SettingsWindow::rebuildIfNeeded);
  // Needed besides the page signal: the view model records history after announcing the page, so
  // on the first move the Back button can only be enabled by this later signal.
  connect(viewModel, &SettingsViewModel::backHistoryChanged, this, &SettingsWindow::refreshChrome);
  connect(viewModel, &SettingsViewModel::forwardHistoryChanged, this, &SettingsWindow::refreshChrome);
  connect(context_.dataController, &DataController::configurationChanged, this, &SettingsWindow::rebuildIfNeeded);
  connect(context_.dataController, &DataController::oscDestinationsChanged, this, &SettingsWindow::rebuildIfNeeded);
  // built_ is still false here, so this call gets past the early return and makes the first page.
  rebuildIfNeeded();
}

// The list reports row -1 when it has no current item.
void SettingsWindow::sidebarRowChanged(int row) {
  if (row < 0 || row >= static_cast<int>(kSettingsSidebarTabs.size())) return;
  const SettingsTab tab = kSettingsSidebarTabs[row];
  auto* viewModel = context_.viewModel;
  // An editor that belongs to this tab stays open instead of being replaced by the tab's page.
  if (tab == viewModel->currentPage().sidebarTab()) return;
  viewModel->setCurrentPage(SettingsPage::forTab(tab));
}

// Swaps a page whose object no longer exists for the page of its tab. The view model is left as it
// is, so if the object comes back, for instance with another configuration, the next change signal
// shows its editor again.
SettingsPage SettingsWindow::resolve(const SettingsPage& page) const {
  const auto& data = *context_.dataController;
  switch (page.kind) {
    case SettingsPage::Kind::keyword:
      for (const auto& keyword : data.configuration().keywords()) {
        if (keyword.id == page.id) return page;
      }
      return SettingsPage::forTab(SettingsTab::keywords);
    case SettingsPage::Kind::oscDestination:
      for (const auto& destination : data.oscDestinations()) {
        if (destination.id == page.id) return page;
      }
      return SettingsPage::forTab(SettingsTab::osc);
    case SettingsPage::Kind::automation:
      for (const auto& automation : data.configuration().automations()) {
        if (foundationUUID(automation.identifier()) == page.id) {
          // There is no built-in automation editor to fall back on, so without a factory even an
          // existing automation leads to the tab's page.
          return context_.pages.automationEditor ? page : SettingsPage::forTab(SettingsTab::automation);
        }
      }
      return SettingsPage::forTab(SettingsTab::automation);
    default: return page;
  }
}

// Compares with shown_, the page really on screen, rather than with the last page asked for. A
// data change that leaves the same page wanted therefore keeps its widget, with its scroll
// position and any half-typed text.
void SettingsWindow::rebuildIfNeeded() {
  const SettingsPage wanted = resolve(context_.viewModel->currentPage());
  // The pages follow the data controller themselves; only another page is built anew.
  if (built_ && wanted == shown_) {
    refreshChrome();
    return;
  }
  QString pageTitle;
  QWidget* page = makePage(wanted, pageTitle);
  SettingsPage shown = wanted;
  // The factory declined. The second makePage call also overwrites the title the first one set.
  if (!page && wanted.kind != SettingsPage::Kind::tab) {
    shown = SettingsPage::forTab(wanted.sidebarTab());
    // After a refusal shown_ holds the tab's page, so each later signal asks the factory again;
    // this check keeps the tab's page from being rebuilt every time.
    if (built_ && shown == shown_) {
      refreshChrome();
      return;
    }
    page = makePage(shown, pageTitle);
  }
  shown_ = shown;
  built_ = true;
  // setWidget() would delete the old page at once. Taking it out first and deleting it later lets
  // a page finish a handler of its own that led here.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  page_ = page;
  scroll_->setWidget(page);
  title_->setText(pageTitle);
  refreshChrome();
}

// Pages are made without a parent; the scroll area takes ownership when rebuildIfNeeded hands them
// over. Null means the page cannot be shown.
QWidget* SettingsWindow::makePage(const SettingsPage& page, QString& pageTitle) {
  switch (page.kind) {
    case SettingsPage::Kind::tab:
      pageTitle = title(page.tab);
      return makeTabPage(page.tab);
    case SettingsPage::Kind::configuration:
      pageTitle = tr("Configurations");
      return new ConfigurationPage(*context_.dataController, context_.services);
    case SettingsPage::Kind::automation:
      pageTitle.clear();
      return context_.pages.automationEditor ? context_.pages.automationEditor(page.id) : nullptr;
    case SettingsPage::Kind::keyword:
      pageTitle = tr("Edit Keyword");
      // A null from the factory is returned as it is, which leads to the tab's page and not to the
      // built-in editor.
      if (context_.pages.keywordEditor) return context_.pages.keywordEditor(page.id);
      return KeywordPages::makeKeywordEditor(*context_.dataController, page.id);
    case SettingsPage::Kind::oscDestination:
      pageTitle.clear();
      if (context_.pages.oscDestinationEditor) return context_.pages.oscDestinationEditor(page.id);
      return new OSCDestinationEditor(*context_.dataController, page.id, context_.oscServices);
  }
  return nullptr;
}

// Six tabs are built here without asking the tabPage factory. Automation and Updates reach it
// through the default case, and get the notice when it is unset or returns null.
QWidget* SettingsWindow::makeTabPage(SettingsTab tab) {
  auto& data = *context_.dataController;
  switch (tab) {
    case SettingsTab::general: {
      auto* general = new GeneralSettingsPage(data, *context_.viewModel, *context_.appearance,
                                              *context_.preferences, context_.services);
      // Runs before the page enters the scroll area, so the added sections are there when it first
      // appears.
      if (context_.pages.generalSections) context_.pages.generalSections(*general);
      return general;
    }
    case SettingsTab::applicationAPI: return new ApplicationAPISettingsPage(data, context_.services);
    case SettingsTab::privacy: return new AccessView(data, context_.services);
    case SettingsTab::osc: return new OSCSettingsPage(data, *context_.viewModel, context_.services);
    case SettingsTab::sharing: return new SharingSettingsPage(data, context_.services);
    case SettingsTab::keywords: return KeywordPages::makeKeywordsPage(data, *context_.viewModel);
    default: break;
  }
  if (context_.pages.tabPage) {
    if (QWidget* page = context_.pages.tabPage(tab)) return page;
  }
  auto* notice = SettingsControls::plainLabel(tr("These settings are not available in this version."));
  notice->setAlignment(Qt::AlignCenter);
  SettingsControls::makeSecondary(notice);
  return notice;
}

// Takes the tab from the view model's page, so the selection is right even where resolve() put a
// tab's page in place of an editor.
void SettingsWindow::refreshChrome() {
  auto* viewModel = context_.viewModel;
  back_->setEnabled(!viewModel->backHistory().isEmpty());
  forward_->setEnabled(!viewModel->forwardHistory().isEmpty());
  // The row follows the view model here, so the change must not be reported as a user's choice.
  const QSignalBlocker blocker(sidebar_);
  const auto tab = viewModel->currentPage().sidebarTab();
  for (int row = 0; row < sidebar_->count(); ++row) {
    if (kSettingsSidebarTabs[row] == tab) sidebar_->setCurrentRow(row);
  }
}

}  // namespace quorvel

#include "moc_SettingsWindow.cpp"
