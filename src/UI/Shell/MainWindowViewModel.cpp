/*
 * Holds one window's state and announces changes through signals. Most setters go through assign,
 * which stores first and then signals, so a slot reads the new value. The setters for sheets,
 * alerts and dialogs then call updateSheetState, which folds their five states into one flag.
 * configureItem and exportTranscript are built from these setters, and they prepare the data
 * before raising the flag that presents it.
 */
#include "UI/Shell/MainWindowViewModel.h"

#include "Diagnostics/Analytics.h"
#include "UI/Helpers/FrontmostWindowObserver.h"

#include <QPointer>

#include <cmath>

namespace quorvel {
namespace {

// For two doubles this plain overload wins over the template. Bools still pick the template, which
// is an exact match for them.
bool sameValue(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }
template <class T>
bool sameValue(const T& a, const T& b) { return a == b; }

}  // namespace

// The export document starts as an empty rich text one with no selection and no controller, so
// exportDocument() is non-null until a caller sets null.
MainWindowViewModel::MainWindowViewModel(std::optional<QUuid> selection, AnalyticsSink analytics, QObject* parent)
    : QObject(parent),
      analytics_(std::move(analytics)),
      configuringGroup_(QUuid::createUuid()),
      exportDocument_(std::make_shared<const ExportDocument>(ExportFormat::richText, std::nullopt, nullptr)) {
  // The floating and translucent setters call the sink without testing it, and calling an empty
  // std::function throws, so an empty one is replaced here.
  if (!analytics_) {
    analytics_ = [](const QString& event, const QVariantMap& properties) { Analytics::track(event, properties); };
  }
  setSelection(std::move(selection));
}

template <class T>
void MainWindowViewModel::assign(T& field, T value, void (MainWindowViewModel::*signal)()) {
  // The comparison must come before the move, which overwrites the old value.
  const bool changed = !sameValue(field, value);
  field = std::move(value);
  if (changed) emit(this->*signal)();
}

void MainWindowViewModel::setIsFrontmost(bool value) { assign(isFrontmost_, value, &MainWindowViewModel::isFrontmostChanged); }

FrontmostWindowObserver* MainWindowViewModel::followFrontmostOf(QWidget* view) {
  // Reports come while the window is shown, hidden or destroyed; a model already gone hears none.
  return new FrontmostWindowObserver(view, [model = QPointer<MainWindowViewModel>(this)](bool frontmost) {
    if (model) model->setIsFrontmost(frontmost);
  });
}
void MainWindowViewModel::setSelection(std::optional<QUuid> value) {
  assign(selection_, std::move(value), &MainWindowViewModel::selectionChanged);
}
void MainWindowViewModel::setFontName(std::optional<QString> value) {
  assign(fontName_, std::move(value), &MainWindowViewModel::fontNameChanged);
}
void MainWindowViewModel::setFontSize(double value) { assign(fontSize_, value, &MainWindowViewModel::fontSizeChanged); }
void MainWindowViewModel::setKeepCurrent(bool value) { assign(keepCurrent_, value, &MainWindowViewModel::keepCurrentChanged); }
void MainWindowViewModel::setShowInspector(bool value) {
  assign(showInspector_, value, &MainWindowViewModel::showInspectorChanged);
}

// The sheet's own signal goes out before the combined flag is updated. When this opens the first
// sheet, a slot on channelConfigurationSheetChanged still reads isSheetRunning() as false. The
// other sheet setters use the same order.
void MainWindowViewModel::setChannelConfigurationSheet(std::optional<ChannelConfigurationSheet> value) {
  channelConfigurationSheet_ = value;
  emit channelConfigurationSheetChanged();
  updateSheetState();
}

void MainWindowViewModel::setConfiguringGroup(CommunicationGroup value) {
  assign(configuringGroup_, std::move(value), &MainWindowViewModel::configuringGroupChanged);
}

void MainWindowViewModel::setShowNewConfigurationAlert(bool value) {
  assign(showNewConfigurationAlert_, value, &MainWindowViewModel::showNewConfigurationAlertChanged);
  updateSheetState();
}
void MainWindowViewModel::setShowImportConfiguration(bool value) {
  assign(showImportConfiguration_, value, &MainWindowViewModel::showImportConfigurationChanged);
  updateSheetState();
}
void MainWindowViewModel::setShowContactSupportSheet(bool value) {
  assign(showContactSupportSheet_, value, &MainWindowViewModel::showContactSupportSheetChanged);
  updateSheetState();
}
void MainWindowViewModel::setShowExport(bool value) {
  assign(showExport_, value, &MainWindowViewModel::showExportChanged);
  updateSheetState();
}

void MainWindowViewModel::setFloatingWindow(bool value) {
  assign(floatingWindow_, value, &MainWindowViewModel::floatingWindowChanged);
  // The event is sent on each call, even when the value stays the same and no signal is emitted.
  analytics_(QStringLiteral("floating_window"),
             {{QStringLiteral("enabled"), value ? QStringLiteral("floating") : QStringLiteral("standard")}});
}

void MainWindowViewModel::setTranslucentWindow(bool value) {
  assign(translucentWindow_, value, &MainWindowViewModel::translucentWindowChanged);
  analytics_(QStringLiteral("translucent_window"),
             {{QStringLiteral("enabled"), value ? QStringLiteral("translucent") : QStringLiteral("standard")}});
}

void MainWindowViewModel::setExportDocument(std::shared_ptr<const ExportDocument> value) {
  // The pointers are compared before the move empties value. A new document with equal contents
  // still counts as a change.
  const bool changed = value.get() != exportDocument_.get();
  exportDocument_ = std::move(value);
  if (changed) emit exportDocumentChanged();
}

// Recomputes the flag from all five states instead of counting openings, so repeated calls do no
// harm. If the export closes while the contact sheet is up, the result stays true and no signal is
// sent.
void MainWindowViewModel::updateSheetState() {
  const bool running = channelConfigurationSheet_.has_value() || showContactSupportSheet_ || showExport_ ||
                       showNewConfigurationAlert_ || showImportConfiguration_;
  assign(isSheetRunning_, running, &MainWindowViewModel::isSheetRunningChanged);
}

void MainWindowViewModel::configureItem(const CommunicationItem& item, const SessionConfiguration& configuration) {
  if (const auto* group = item.group()) {
    bool foundAny = false;
    bool allNetwork = true;
    for (const auto& memberID : group->channels) {
      const auto channel = configuration.channel(memberID);
      // Member IDs that the configuration does not know are skipped. A group of three IDs with one
      // unknown and two network channels still opens the group sheet.
      if (!channel) continue;
      foundAny = true;
      if (!std::holds_alternative<NetworkChannelSource>(channel->source)) allNetwork = false;
    }
    // With an empty group, or one whose members are all unknown, allNetwork is still true.
    // foundAny sends that case to the inspector instead.
    if (foundAny && allNetwork) {
      // The group is set before the sheet, so whoever reacts to the sheet signal finds the right
      // group.
      setConfiguringGroup(*group);
      setChannelConfigurationSheet(ChannelConfigurationSheet::networkGroup(false));
      return;
    }
  }
  setSelection(item.id());
  setShowInspector(true);
}

void MainWindowViewModel::exportTranscript(ExportFormat format, const DataController* dataController) {
  // The document is replaced before the flag is raised, so a slot on showExportChanged finds the
  // new one. If the flag was already up, only exportDocumentChanged is emitted.
  setExportDocument(std::make_shared<const ExportDocument>(format, selection_, dataController));
  setShowExport(true);
}

}  // namespace quorvel

#include "moc_MainWindowViewModel.cpp"
