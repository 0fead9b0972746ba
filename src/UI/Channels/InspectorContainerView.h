#pragma once

#include "UI/Channels/ChannelViewsServices.h"
#include "UI/Channels/InspectorDestination.h"
#include "Model/SessionConfiguration.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace quorvel {

class ChannelConfigurationView;
class DataController;
class GroupConfigurationView;
class IconPickerView;
class KeywordDetailsView;
class MainWindowViewModel;

// The main window's inspector column: the settings of the selected channel or group (a
// read-only summary for a group of network channels), and the keyword editor and icon picker
// opened from them with a back button. Follows the selection, the active configuration and
// the open sub-screen; a new selection always opens on its settings.
class InspectorContainerView : public QWidget {
  Q_OBJECT

 public:
  InspectorContainerView(DataController* data, MainWindowViewModel* viewModel, ChannelViewsServices services,
                         QWidget* parent = nullptr);

  const std::optional<InspectorDestination>& destination() const { return destination_; }
  void navigate(const InspectorDestination& destination);
  void back();

  // What shows now.
  bool showsPlaceholder() const { return stack_->currentWidget() == placeholder_; }
  ChannelConfigurationView* channelForm() const;
  GroupConfigurationView* groupForm() const;
  QWidget* networkGroupSummary() const;
  IconPickerView* iconPicker() const;
  KeywordDetailsView* keywordEditor() const;
  QWidget* placeholder() const { return placeholder_; }
  QPushButton* backButton() const { return backButton_; }
  QLabel* subScreenTitle() const { return subTitle_; }

  // A group whose resolved members are all network channels (and at least one resolves).
  static bool isNetworkGroup(const CommunicationGroup& group, const SessionConfiguration& configuration);

 private:
  void update();
  void showRoot(qsizetype index);
  void showSubScreen(qsizetype index);
  QWidget* makeNetworkGroupSummary(const CommunicationGroup& group);
  void setRoot(QWidget* widget, const QString& key);
  void setSub(QWidget* widget, const QString& key);

  QPointer<DataController> data_;
  QPointer<MainWindowViewModel> viewModel_;
  ChannelViewsServices services_;
  std::optional<InspectorDestination> destination_;
  QStackedWidget* stack_;
  QWidget* placeholder_;
  QScrollArea* rootScroll_;
  QWidget* root_ = nullptr;
  QString rootKey_;
  QWidget* subScreen_;
  QPushButton* backButton_;
  QLabel* subTitle_;
  QWidget* subContent_ = nullptr;
  QString subKey_;
  bool updating_ = false;
};

}  // namespace quorvel
