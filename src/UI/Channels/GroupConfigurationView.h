#pragma once

#include "Model/CommunicationGroup.h"
#include "Model/SessionConfiguration.h"
#include "UI/Channels/InspectorDestination.h"
#include "UI/Helpers/Binding.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace quorvel {

class DataController;
class GroupMemberList;
class ItemIdentityRows;
class KeywordListEditor;
class SensitiveTextField;

// The inspector's form for one group: name, colour, icon, members, network sharing with an
// optional group password, and keywords. Every control writes through the group handle.
class GroupConfigurationView : public QWidget {
  Q_OBJECT

 public:
  GroupConfigurationView(Binding<CommunicationGroup> group, InspectorNavigate navigate, DataController* data,
                         QWidget* parent = nullptr);

  // Re-reads the group, the configuration's channels and the settings.
  void refresh();

  ItemIdentityRows* identity() const { return identity_; }
  GroupMemberList* members() const { return members_; }
  // Why the group lacks members its machine shares; hidden when it lacks none.
  QLabel* note() const { return note_; }
  QGroupBox* sharingSection() const { return sharing_; }
  QCheckBox* shareSwitch() const { return share_; }
  QWidget* passwordRow() const { return passwordRow_; }
  SensitiveTextField* passwordField() const { return password_; }
  KeywordListEditor* keywords() const { return keywords_; }

 private:
  void write(const std::function<void(CommunicationGroup&)>& change);

  Binding<CommunicationGroup> group_;
  InspectorNavigate navigate_;
  QPointer<DataController> data_;
  ItemIdentityRows* identity_;
  GroupMemberList* members_;
  QLabel* note_;
  QGroupBox* sharing_;
  QCheckBox* share_;
  QWidget* passwordRow_;
  SensitiveTextField* password_;
  KeywordListEditor* keywords_;
};

}  // namespace quorvel
