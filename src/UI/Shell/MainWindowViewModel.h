#pragma once

#include "Data/ExportFormat.h"
#include "Model/CommunicationGroup.h"
#include "Model/CommunicationItem.h"
#include "Model/SessionConfiguration.h"
#include "UI/Shell/ChannelConfigurationSheet.h"
#include "UI/Shell/ExportDocument.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class DataController;
class FrontmostWindowObserver;

// The state of one window: what it shows, how its transcript is drawn, which sheet is up and
// how the window behaves. Persists nothing; the window keeps some properties equal to stored
// preferences. Each setter stores the value and signals only when it changed (a NaN font
// size always counts as a change; the sheet has no equality and always signals). Main thread.
class MainWindowViewModel : public QObject {
  Q_OBJECT

 public:
  // Receives the usage events the model sends; defaults to the analytics facade.
  using AnalyticsSink = std::function<void(const QString& event, const QVariantMap& properties)>;

  explicit MainWindowViewModel(std::optional<QUuid> selection = std::nullopt, AnalyticsSink analytics = {},
                               QObject* parent = nullptr);

  bool isFrontmost() const { return isFrontmost_; }
  void setIsFrontmost(bool value);
  // Keeps isFrontmost equal to what the window holding `view` reports, at once: a command that
  // arrives right after the window was shown or hidden meets the window as it is now. The
  // observer belongs to `view`.
  FrontmostWindowObserver* followFrontmostOf(QWidget* view);

  const std::optional<QUuid>& selection() const { return selection_; }
  void setSelection(std::optional<QUuid> value);

  const std::optional<QString>& fontName() const { return fontName_; }
  void setFontName(std::optional<QString> value);
  double fontSize() const { return fontSize_; }
  void setFontSize(double value);
  bool keepCurrent() const { return keepCurrent_; }
  void setKeepCurrent(bool value);
  bool showInspector() const { return showInspector_; }
  void setShowInspector(bool value);

  const std::optional<ChannelConfigurationSheet>& channelConfigurationSheet() const { return channelConfigurationSheet_; }
  void setChannelConfigurationSheet(std::optional<ChannelConfigurationSheet> value);
  const CommunicationGroup& configuringGroup() const { return configuringGroup_; }
  void setConfiguringGroup(CommunicationGroup value);

  bool showNewConfigurationAlert() const { return showNewConfigurationAlert_; }
  void setShowNewConfigurationAlert(bool value);
  bool showImportConfiguration() const { return showImportConfiguration_; }
  void setShowImportConfiguration(bool value);
  bool showContactSupportSheet() const { return showContactSupportSheet_; }
  void setShowContactSupportSheet(bool value);
  bool showExport() const { return showExport_; }
  void setShowExport(bool value);
  // Some sheet, alert or file dialog of this window is up.
  bool isSheetRunning() const { return isSheetRunning_; }

  bool floatingWindow() const { return floatingWindow_; }
  void setFloatingWindow(bool value);
  bool translucentWindow() const { return translucentWindow_; }
  void setTranslucentWindow(bool value);

  const std::shared_ptr<const ExportDocument>& exportDocument() const { return exportDocument_; }
  // Compared by identity.
  void setExportDocument(std::shared_ptr<const ExportDocument> value);

  // The sidebar's configure action: a group whose found member channels are all network
  // channels opens the network-group sheet for a copy of it; anything else is selected and
  // shown in the inspector.
  void configureItem(const CommunicationItem& item, const SessionConfiguration& configuration);
  // Builds the document for the current selection and opens the exporter.
  void exportTranscript(ExportFormat format, const DataController* dataController);

 signals:
  void isFrontmostChanged();
  void selectionChanged();
  void fontNameChanged();
  void fontSizeChanged();
  void keepCurrentChanged();
  void showInspectorChanged();
  void channelConfigurationSheetChanged();
  void configuringGroupChanged();
  void showNewConfigurationAlertChanged();
  void showImportConfigurationChanged();
  void showContactSupportSheetChanged();
  void showExportChanged();
  void isSheetRunningChanged();
  void floatingWindowChanged();
  void translucentWindowChanged();
  void exportDocumentChanged();

 private:
  template <class T>
  void assign(T& field, T value, void (MainWindowViewModel::*signal)());
  void updateSheetState();

  AnalyticsSink analytics_;
  bool isFrontmost_ = false;
  std::optional<QUuid> selection_;
  std::optional<QString> fontName_;
  double fontSize_ = 20;
  bool keepCurrent_ = true;
  bool showInspector_ = true;
  std::optional<ChannelConfigurationSheet> channelConfigurationSheet_;
  CommunicationGroup configuringGroup_;
  bool showNewConfigurationAlert_ = false;
  bool showImportConfiguration_ = false;
  bool isSheetRunning_ = false;
  bool floatingWindow_ = false;
  bool translucentWindow_ = false;
  bool showContactSupportSheet_ = false;
  std::shared_ptr<const ExportDocument> exportDocument_;
  bool showExport_ = false;
};

}  // namespace quorvel
