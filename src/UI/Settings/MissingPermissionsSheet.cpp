/*
 * Presents the permission rows above a single button whose meaning depends on the current access.
 * The button's text and its action both come from bothAuthorized(), which reads the DataController
 * afresh, so no granted state is stored here. A change of either permission updates the button and
 * may close the sheet.
 */
#include "UI/Settings/MissingPermissionsSheet.h"

#include "Data/DataController.h"
#include "UI/Settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Both must be exactly authorized; every other status counts as missing.
bool bothAuthorized(const DataController& data) {
  return data.inputAccess() == AccessStatus::authorized && data.speechAccess() == AccessStatus::authorized;
}

}  // namespace

MissingPermissionsSheet::MissingPermissionsSheet(DataController& dataController, SettingsServices services,
                                                 QWidget* parent)
    : QDialog(parent), data_(dataController), services_(services.withDefaults()) {
  setWindowTitle(tr("System Access Permissions"));
  setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* title = SettingsControls::plainLabel(tr("System Access Permissions"));
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  font.setBold(true);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  access_ = new AccessView(data_, services_);
  layout->addWidget(access_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  action_ = new QPushButton;
  action_->setDefault(true);
  action_->setAutoDefault(true);
  buttons->addWidget(action_);
  layout->addLayout(buttons);

  connect(action_, &QPushButton::clicked, this, &MissingPermissionsSheet::act);
  connect(&data_, &DataController::inputAccessChanged, this, &MissingPermissionsSheet::permissionChanged);
  connect(&data_, &DataController::speechAccessChanged, this, &MissingPermissionsSheet::permissionChanged);
  // The signals report later changes only, so the first text and icon are set here.
  refreshButton();
}

void MissingPermissionsSheet::refreshButton() {
  if (bothAuthorized(data_)) {
    action_->setText(tr("Done"));
    action_->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  } else {
    action_->setText(tr("Quit"));
    action_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  }
}

void MissingPermissionsSheet::permissionChanged() {
  refreshButton();
  // With another engine the sheet stays open after both are granted, and the button, now "Done",
  // closes it.
  if (bothAuthorized(data_) && data_.speechEngine().isApple26()) accept();
}

void MissingPermissionsSheet::act() {
  // Checks the access again at the click instead of going by the button's text.
  if (bothAuthorized(data_)) {
    accept();
    return;
  }
  // Closes the sheet as rejected before asking the application to quit.
  reject();
  services_.quit();
}

}  // namespace quorvel

#include "moc_MissingPermissionsSheet.cpp"
