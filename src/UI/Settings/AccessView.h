#pragma once

#include "Data/AccessStatus.h"
#include "UI/Settings/SettingsServices.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace quorvel {

class DataController;

// The microphone and speech-recognition permissions: their state, a way to ask for each, and
// the way to the system settings. A granted microphone reads "Audio server unavailable" while
// the audio server does not answer. Re-reads both permissions whenever it is shown. (The helper
// engine recognises on its own: no voice-assistant or dictation service of the desktop is
// involved, so there are no such rows to point to.)
class AccessView : public QWidget {
  Q_OBJECT

 public:
  enum class Permission { microphone, speechRecognition };

  AccessView(DataController& dataController, SettingsServices services, QWidget* parent = nullptr);

  struct Row {
    QLabel* title = nullptr;
    QLabel* progress = nullptr;   // "Authorization in progress…"
    QPushButton* grant = nullptr;  // "Grant Access"
    QLabel* status = nullptr;     // the status's description
    QLabel* dot = nullptr;
  };
  const Row& row(Permission permission) const { return permission == Permission::microphone ? input_ : speech_; }
  bool isRequestInProgress(Permission permission) const;
  // The dot's colour name: "grey", "green", "orange" or "red" (orange too for a granted
  // microphone while the audio server does not answer).
  QString dotColorName(Permission permission) const;

  QWidget* permissionsFooter() const { return footer_; }
  // What to do while the audio server does not answer; hidden otherwise.
  QLabel* audioServerHelp() const { return serverHelp_; }
  QPushButton* openPrivacyButton() const { return openPrivacy_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Row makeRow(const QString& title, Permission permission, QLayout* layout);
  void grantAccess(Permission permission);
  void refresh();
  void refreshRow(Row& row, Permission permission);
  bool audioServerBlocksMicrophone() const;

  DataController& data_;
  SettingsServices services_;
  bool inputInProgress_ = false;
  bool speechInProgress_ = false;
  Row input_;
  Row speech_;
  QWidget* footer_;
  QLabel* serverHelp_;
  QPushButton* openPrivacy_;
};

}  // namespace quorvel
