#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace quorvel {

class UpdateManager;

// The settings window's "Updates" page: the running version, the update channel, a manual
// check, the two automatic-update switches and, when a check found one, the available update.
// Follows the update manager; the switches are read from it whenever the page is shown.
class UpdateSettingsView : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kNoFeedText =
      QStringLiteral("No update feed is set up on this system: new versions come with the system's packages.");

  explicit UpdateSettingsView(UpdateManager& manager, QWidget* parent = nullptr);

  QRadioButton* stableButton() const { return stable_; }
  QRadioButton* betaButton() const { return beta_; }
  QLabel* channelLine() const { return channelLine_; }
  QPushButton* checkButton() const { return check_; }
  QLabel* lastCheckedLine() const { return lastChecked_; }
  // Why "Check for Updates" cannot run (shown only then), and what automatic updates do here.
  QLabel* unavailableLine() const { return unavailable_; }
  QLabel* automaticUpdatesHelp() const { return automaticHelp_; }
  QCheckBox* automaticChecks() const { return automaticChecks_; }
  QCheckBox* automaticDownloads() const { return automaticDownloads_; }
  QGroupBox* availableUpdateSection() const { return available_; }
  QLabel* availableTitle() const { return availableTitle_; }
  QLabel* buildLine() const { return buildLine_; }
  QPushButton* installButton() const { return install_; }
  QLabel* releaseNotesLink() const { return releaseNotes_; }

  // "Version x" and "Build y" of the running application ("Unknown" when missing).
  static QString versionText();
  static QString buildText();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QPointer<UpdateManager> manager_;
  QRadioButton* stable_ = nullptr;
  QRadioButton* beta_ = nullptr;
  QLabel* channelLine_ = nullptr;
  QPushButton* check_ = nullptr;
  QLabel* lastChecked_ = nullptr;
  QLabel* unavailable_ = nullptr;
  QLabel* automaticHelp_ = nullptr;
  QCheckBox* automaticChecks_ = nullptr;
  QCheckBox* automaticDownloads_ = nullptr;
  QGroupBox* available_ = nullptr;
  QLabel* availableTitle_ = nullptr;
  QLabel* buildLine_ = nullptr;
  QPushButton* install_ = nullptr;
  QLabel* releaseNotes_ = nullptr;
};

}  // namespace quorvel
